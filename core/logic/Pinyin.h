#pragma once

#include <QByteArray>
#include <QString>

/** Pinyin initials of Chinese text, through its GB2312/GBK bytes: 李四 gives "LS". */

/// The upper-case initial of each GB2312 character of the text; ASCII passes through in upper case.
QString transGB2PY(const QString& text);

/// The form kept for searching by initials (NAMEPY, COMPANYPY and the like): transGB2PY, trimmed, upper case.
QString searchInitials(const QString& text);

/// The initials of GBK bytes: GB2312 characters become a letter, other double-byte characters drop out,
/// single bytes pass through.
QByteArray GetPYStr(const QByteArray& text);

/// The initial letter of one GB2312 character, or 0 when it has none.
char GetPYChar(unsigned char lead, unsigned char trail);

#pragma once

#include <QString>
#include <QStringList>

/**
 * The rules every compose window shares: the length counter and the question about texts sent in parts (both
 * by the sending rule of the PDU routines), the salutation styles of the group send with the marks "?%?" and
 * "[积分]", and the numbers a message may be queued for.
 */
namespace SmsCompose {

/// "(中文：n/70)" for a text that goes as UCS2 (n in UTF-16 units), else "(英文：n/160)" (n in septets).
QString counterText(const QString& text);
/// True when the text goes as more than one message.
bool goesInParts(const QString& text);
/// The question asked before such a text is queued ("中文短信内容超过70字将分批发送，继续吗？" or the 160 one).
QString partsQuestion(const QString& text);

/// "不能发送消息。\n\r\n\r必须填写短信内容。"
QString emptyTextWarning();

inline const QString kSalutationMark = QStringLiteral("?%?");
inline const QString kWideSalutationMark = QStringLiteral("？％？");
inline const QString kPointsMark = QStringLiteral("[积分]");

/// The salutation styles of the style box, index 0 ("无称呼") to 11 ("仅姓").
QStringList salutationStyles();
enum Style {
    NoSalutation = 0,
    NameOnly,
    NamePosition,
    NameMissMister,
    SurnamePosition,
    SurnameMissMister,
    NameMadamMister,
    SurnameMadamMister,
    SurnameSisterMister,
    PositionOnly,
    GivenNameOnly,
    SurnameOnly,
};

/** The person a group text is written to, as staged. */
struct Addressee
{
    QString name;
    QString position;
    QString sex; // "男", "女" or anything else
    QString nickname;
    QString points; // "12.50"
};

/// The salutation of one person in a style from 1 to 11; with `nicknameFirst` a nickname that is not blank
/// wins over every style. Surname and given name split after the first character (a whole code point).
QString salutation(int style, const Addressee& who, bool nicknameFirst);
/// The text as this person gets it: every "?%?" replaced by the salutation (style 0 leaves the text), then
/// every "[积分]" by the points.
QString personalise(const QString& text, int style, const Addressee& who, bool nicknameFirst);

/// A number a message may be queued for: 11 digits, optionally after "+86" or "86".
bool isMobileNumber(const QString& number);
/// "手机号码必须为11位数字:" + the number.
QString badNumberWarning(const QString& number);

} // namespace SmsCompose

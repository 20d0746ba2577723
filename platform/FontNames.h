#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QFontComboBox;

/**
 * The Windows Chinese font names the program stores ("宋体", "黑体", "楷体", "微软雅黑"…) stand for CJK fonts
 * installed here, and printouts and PDFs are written in one font that holds both Chinese and digits and whose PDF
 * text reads back as written.
 */
namespace FontNames {

/// Makes every Windows Chinese font name that the system lacks stand for an installed CJK font (once; at start).
void install();
/// The installed families a Windows name stands for, the preferred first; empty for other names.
QStringList substitutesOf(const QString& windowsName);
/// The font of printouts and PDFs ("宋体", as the program's forms have it) at a size in points.
QFont documentFont(qreal pointSize = 10);
/// Shows a stored family name in a font box as stored, also a Windows name that stands for another font here, so
/// that what the box gives back is the name that was stored.
void showFamily(QFontComboBox* box, const QString& family);

} // namespace FontNames

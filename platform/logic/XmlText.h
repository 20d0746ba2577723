#pragma once

#include <QString>

class QXmlStreamReader;

/**
 * XML that a user or another program may leave in the program's folders (settings, the sender block, phone downloads,
 * the area table, workbooks): the text of an element gathered without recursion, however deep the elements inside it
 * go. The files themselves are read within bounds (TextFiles::readBounded).
 */
namespace XmlText {

/// How deep elements may nest inside an element whose text is read.
inline constexpr int kMaxDepth = 64;
/// The longest text an element may hold, in characters.
inline constexpr qsizetype kMaxTextLength = 1 << 20;

/// The text of the current start element and of every element inside it, as readElementText with
/// IncludeChildElements gives it, read in a loop. Elements nested deeper than `maxDepth` below it, or a text longer
/// than `maxLength` (`tooLong` set), raise an error on the reader; the reader is then past its end and the text is
/// empty.
QString elementText(
    QXmlStreamReader& xml, int maxDepth = kMaxDepth, qsizetype maxLength = kMaxTextLength, bool* tooLong = nullptr);

} // namespace XmlText

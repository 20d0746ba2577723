#pragma once

#include <QString>

/** What poppler's tools read from a PDF file the program printed. */
namespace PdfTools {

/// The text of every page (pdftotext), or of page `page` (1 for the first), in Unicode form KC.
QString text(const QString& file, int page = 0);
int pages(const QString& file);
/// Whether the first page is wider than high.
bool landscape(const QString& file);

} // namespace PdfTools

#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

/** What poppler's tools read from a PDF file the program printed. */
namespace PdfTools {

/// The text of every page (pdftotext), or of page `page` (1 for the first), in Unicode form KC.
QString text(const QString& file, int page = 0);
/// The text as a reader copies it out of the file (pdftotext), not normalised: a character the file maps back to a
/// compatibility form (the Kangxi radical ⾓ for 角) stays that form.
QString rawText(const QString& file, int page = 0);
/// The names of the fonts the file uses (pdffonts), without their subset prefix ("AR PL UMing CN").
QStringList fonts(const QString& file);
int pages(const QString& file);
/// Whether the first page is wider than high.
bool landscape(const QString& file);

/** A word pdftotext found, with its box in points from the page's top left corner. */
struct Word
{
    int page = 0; // 1 for the first
    QString text;
    QRectF box;
};
/// Every word of every page (pdftotext -bbox), or of page `page`; texts in Unicode form KC.
QList<Word> words(const QString& file, int page = 0);
/// The first word containing `text` (on any page when `page` is 0); an empty word when none does.
Word find(const QString& file, const QString& text, int page = 0);
/// The size of the first page in points.
QSizeF pageSize(const QString& file);
/// The number of pictures the file holds (pdfimages -list).
int images(const QString& file);
/// Millimetres in points.
inline double points(double mm)
{
    return mm * 72.0 / 25.4;
}

} // namespace PdfTools

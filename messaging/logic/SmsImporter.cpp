/*
 * Reads one column of a workbook sheet and stores its texts as templates in a category. run()
 * first collects all texts and over-long rows, and writes to the database only when no row was too
 * long.
 */
#include "messaging/logic/SmsImporter.h"

#include "messaging/logic/SmsLibrary.h"


namespace SmsImporter {

int defaultColumn(const QStringList& titles)
{
    // Gives -1 when no title equals the label.
    return int(titles.indexOf(kFieldLabel));
}

Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, int column, int categoryId)
{
    Outcome outcome;
    QStringList titles;
    QStringList texts;
    QString readError;
    const bool read = Workbook::forEachRecord(
        book, sheet, &titles,
        [&](int sheetRow, const Workbook::Row& cells) {
            const QString text = cells.value(column).text.trimmed();
            if (text.isEmpty()) {
                // Blank cells are counted and skipped; they do not stop the import.
                ++outcome.emptyRows;
                return true;
            }
            // Characters as the user counts them: an emoji is one, not two.
            if (text.toUcs4().size() > SmsLibrary::kImportMaxLength) {
                // Returning true after this keeps the reading going, so the user sees every
                // over-long row at once.
                outcome.errorLines
                    << QStringLiteral("第%1行：\n%2超过长度：%3").arg(sheetRow).arg(titles.value(column), text);
                return true;
            }
            texts << text;
            return true;
        },
        &readError);
    if (!read) {
        outcome.error = readError;
        return outcome;
    }
    if (!outcome.errorLines.isEmpty())
        return outcome;
    outcome.imported = SmsLibrary::importTemplates(db, categoryId, texts, &outcome.error);
    // A negative count means failure; it is turned into 0 so that callers never see it.
    outcome.ok = outcome.imported >= 0;
    if (!outcome.ok)
        outcome.imported = 0;
    return outcome;
}

} // namespace SmsImporter

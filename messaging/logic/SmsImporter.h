#pragma once

#include "platform/logic/Workbook.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * Message templates from a workbook sheet: one column holds the texts. Every row is checked (200 characters
 * at most); rows without a text are dropped; the texts go into one category all or nothing.
 */
namespace SmsImporter {

/// The label of the one field a column can feed.
inline const QString kFieldLabel = QStringLiteral("短信内容");

/// The column whose title is "短信内容", else -1.
int defaultColumn(const QStringList& titles);

struct Outcome
{
    bool ok = false;
    int imported = 0;
    int emptyRows = 0;
    /// "第" n "行：" and the row's faults, by the sheet's own row numbers; nothing was written when any.
    QStringList errorLines;
    /// A reading or database failure (nothing was written).
    QString error;
};

/// Reads the sheet once and adds the trimmed texts of `column` to the category in one transaction.
Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, int column, int categoryId);

} // namespace SmsImporter

#pragma once

#include "platform/logic/Workbook.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

/**
 * Providers from a workbook sheet: each sheet title that equals one of the 18 provider titles or column names
 * (without case) feeds that column, the last such title winning. Every row is checked before anything is written
 * (lengths, and numbers the workbook keeps only to 15 digits), errors carry the sheet's own row numbers, and the
 * providers are appended all or none in one transaction.
 */
namespace ProviderImporter {

/// For each provider column (Providers::columns() order) the sheet column matched to it, or -1.
QVector<int> match(const QStringList& titles);

/// A cell as the provider gets it: texts trimmed; whole numbers as their digits (a telephone 13800138000, never
/// "1.38e10"); `tooLong` set for a number of more than 15 digits, which the workbook cannot hold exactly.
QString cellText(const Workbook::Cell& cell, bool* tooLong = nullptr);

/// What to do with providers whose name is on file already or came earlier in the sheet.
enum class Repeats { Ask, Skip, Import };

struct Outcome
{
    bool ok = false;
    int appended = 0;
    int emptyRows = 0;
    int skipped = 0; // repeated names left out
    QStringList errorLines; // "第" n "行：" and the row's faults; nothing was written when any
    QStringList repeatedNames; // with Repeats::Ask: the rows whose name repeats; nothing was written when any
    QString error;
};

using Progress = std::function<void(int rowsDone)>;

Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, Repeats repeats, const Progress& progress = {});

} // namespace ProviderImporter

#pragma once

#include "platform/logic/Workbook.h"

#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QWidget;
class QStandardItemModel;

/**
 * The steps every spreadsheet import shares: a workbook opened with its sheets listed, a sheet read once for its
 * column titles and row count with its first rows shown in a preview, and the messages of what cannot be read.
 */
namespace SheetPreview {

struct Sheet
{
    QStringList titles;
    int rows = 0;
};

/// Asks for the workbook to import ("请选择要导入的Excel文件"); empty when the user cancelled.
QString chooseWorkbook(QWidget* parent);

/// Opens a workbook and lists its sheets in the box, the first one chosen. Null after the messages: "Error code:009"
/// and `notWorkbook` for a file that is no workbook, "Error code:009" and the refusal for a file that cannot be read
/// or is refused (damaged beyond reading, past the format's bounds), "Error code:008" for one without sheets,
/// `unnamedSheet` for one whose first sheet has no name.
std::unique_ptr<Workbook::Reader> openWorkbook(
    const QString& path, QComboBox* sheetBox, const QString& notWorkbook, const QString& unnamedSheet);

/// Items of a list for a message, each followed by `separator`: a list longer than `shown` keeps its first items, "…"
/// and its last item, with the count, so that the box stays on the screen ("1 2 3 … 16383 （共16383个）").
QString shortList(const QStringList& items, const QString& separator = QStringLiteral(" "), int shown = 12);

/// "无法读取文件：<file>\n<cause>": the message for a workbook that cannot be read.
QString refusal(const QString& path, const QString& cause);

/// Reads the sheet into the preview (at most `previewRows` rows, fewer for a wide sheet); false after the message was
/// shown (the refusal when the file is refused while its sheet is read).
bool read(Workbook::Reader& book, int index, QStandardItemModel* preview, int previewRows, Sheet* sheet);

/// What an import did, for `reportImport`.
struct ImportOutcome
{
    bool ok = false;
    int imported = 0;
    int emptyRows = 0;
    QStringList errorLines; // "第" n "行：" and the row's faults; nothing was written when any
    QString error; // a reading or database failure
};

/// Writes an import's error lines to "ErrorInfo.txt" where every import writes it; the file written, or empty after
/// the message. `where` gets the line that names the file when it is not in the application folder.
QString writeErrorInfo(const QStringList& lines, QString* where = nullptr);

/// Says how an import went: refused rows written to "ErrorInfo.txt" and opened, a failure, or the counts (the
/// count label set when empty rows were left out). True when rows were imported.
bool reportImport(const ImportOutcome& outcome, QLabel* countLabel);

} // namespace SheetPreview

#pragma once

#include "platform/logic/Workbook.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class QStandardItemModel;

/**
 * The steps every spreadsheet import shares: a workbook opened with its sheets listed, a sheet read once for its
 * column titles and row count with its first rows shown in a preview, and the messages of what cannot be read.
 */
namespace SheetPreview {

/// Asks for the workbook to import ("请选择要导入的Excel文件"); empty when the user cancelled.
QString chooseWorkbook(QWidget* parent);

/// Items of a list for a message, each followed by `separator`: a list longer than `shown` keeps its first items, "…"
/// and its last item, with the count, so that the box stays on the screen ("1 2 3 … 16383 （共16383个）").
QString shortList(const QStringList& items, const QString& separator = QStringLiteral(" "), int shown = 12);

/// "无法读取文件：<file>\n<cause>": the message for a workbook that cannot be read.
QString refusal(const QString& path, const QString& cause);

/// How an import window reads its workbooks, and what it says of one it cannot read.
struct Options
{
    /// After "Error code:009", for a file that is no workbook; `irregular` for one named ".xlsx" (empty: the same).
    QString notWorkbook;
    QString irregular;
    /// After "Error code:008" (no sheet at all), or for a first sheet without a name.
    QString unnamedSheet;
    /// Rows of the preview at most (fewer for a wide sheet).
    int previewRows = 1000;
    /// Values merged over several rows reach each row.
    bool spreadMerged = false;
    /// A sheet whose title row has a blank cell among its used columns is refused ("存在空标题：").
    bool refuseBlankTitles = false;
};

/**
 * The workbook side of an import window: the file chosen, its sheets in the sheet box, the sheet read with its
 * count in the label and its first rows in the preview. Reading runs on a worker while the window answers, under
 * the progress window with a working cancel after a moment: a cancel leaves everything as it was, a file or sheet
 * that cannot be read leaves nothing of it (after the message).
 */
class SheetSource
{
public:
    /// `changed` runs after every read that was not cancelled: another sheet on show, or none.
    SheetSource(QWidget* owner, QLineEdit* fileBox, QComboBox* sheetBox, QStandardItemModel* preview,
        QLabel* countLabel, Options options, std::function<void()> changed);
    ~SheetSource();
    SheetSource(const SheetSource&) = delete;
    SheetSource& operator=(const SheetSource&) = delete;

    /// Opens a workbook and reads its first sheet; false when it was refused or cancelled.
    bool openWorkbook(const QString& path);
    /// Reads another sheet of the workbook, by its place in the sheet box; false when refused or cancelled (the
    /// sheet box then shows the sheet read before).
    bool openSheet(int index);
    /// Forgets the workbook: nothing chosen, nothing shown.
    void clear();

    Workbook::Reader* book() const { return m_book.get(); }
    /// The sheet read, -1 when none.
    int sheet() const { return m_sheet; }
    const QStringList& titles() const { return m_titles; }
    int rows() const { return m_rows; }
    /// While a read runs (the window must stay open).
    bool isReading() const { return m_reading; }

    /// What one read found, on the worker.
    struct Read;

private:
    bool run(const QString& path, Workbook::Reader* book, int index, Read* read);
    // Shows what a read found and tells the window; says why a read stopped short. True when a sheet is on show.
    bool finish(Read& read, const QString& path);
    void showSheet(Read& read);
    void clearSheet();

    QWidget* m_owner;
    QLineEdit* m_fileBox;
    QComboBox* m_sheetBox;
    QStandardItemModel* m_preview;
    QLabel* m_countLabel;
    Options m_options;
    std::function<void()> m_changed;
    std::unique_ptr<Workbook::Reader> m_book;
    int m_sheet = -1;
    QStringList m_titles;
    int m_rows = 0;
    bool m_reading = false;
};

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

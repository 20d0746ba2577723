#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

/**
 * The one reader of spreadsheet workbooks for every import: .xlsx from its zip archive and its XML, read
 * row by row without holding the sheet, and legacy .xls (BIFF) through freexl in a reader program of its own
 * (OrvaneXlsReader, beside the program), started with a time and a memory limit, so that a damaged file that
 * brings freexl down ends that program, not this one. The kind of file is told by its content, not by its name.
 * Files beyond the format's grid or beyond sane sizes are refused, never read in part.
 *
 *     QString error;
 *     auto book = Workbook::open(path, &error);            // null with the reason when unreadable
 *     const QStringList sheets = book->sheetNames();
 *     book->forEachRow(0, [](int sheetRow, const Workbook::Row& cells) {
 *         // cells[0] is column A; sheetRow is the row number the spreadsheet program shows
 *         return true;                                      // false stops the walk
 *     }, &error);
 */
namespace Workbook {

/** One cell as read: its kind, the text a user sees, and the typed value. */
struct Cell
{
    enum class Type { Empty, Text, Number, DateTime, Boolean, Error };

    Type type = Type::Empty;
    /// Numbers in their shortest form ("12.5", "6901234567890"), dates "yyyy-MM-dd" (with " HH:mm:ss" when the
    /// time is not midnight), booleans "TRUE"/"FALSE", errors as the spreadsheet writes them ("#DIV/0!").
    QString text;
    /// Number and Boolean (1 or 0).
    double number = 0;
    /// DateTime: cells whose number format shows a date or a time.
    QDateTime dateTime;

    /// No value, or a text that is empty.
    bool isEmpty() const { return type == Type::Empty || (type == Type::Text && text.isEmpty()); }
    /// A number of more than 15 digits: the workbook keeps 15, so an 18-digit identity number or a long account
    /// number typed as a number has lost its last digits already. Its text is in E+ notation ("1.10101199001011E+17")
    /// so that nobody takes it for the number that was typed.
    bool lostDigits() const;

    static Cell fromText(const QString& text);
    static Cell fromNumber(double value);
    /// Empty when the moment is not valid.
    static Cell fromDateTime(const QDateTime& moment);
};

/// The grid of an .xlsx sheet: A..XFD and 1,048,576 rows. (An .xls sheet has 256 columns and 65,536 rows.)
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxRows = 1048576;
/// Inflated size of one part of an .xlsx archive: a sheet, the shared strings, any other part.
inline constexpr qint64 kMaxSheetPartBytes = qint64(512) << 20;
inline constexpr qint64 kMaxStringsPartBytes = qint64(128) << 20;
inline constexpr qint64 kMaxOtherPartBytes = qint64(16) << 20;
/// One text, tag or comment inside a part, in bytes, and one cell's text in characters.
inline constexpr qint64 kMaxXmlRunBytes = qint64(1) << 20;
inline constexpr int kMaxTextLength = 1 << 20;
/// How deep the elements of a part may nest (a sheet's cells lie some eight levels down).
inline constexpr int kMaxXmlDepth = 64;

/// Merged ranges of one sheet, and the cells (rows times titles) of the records of one sheet.
inline constexpr int kMaxMergedRanges = 100000;
inline constexpr qint64 kMaxSheetCells = 20000000;

/** Cells merged into one: rows and columns as the sheet counts them (from 1), the value in the first. */
struct MergedRange
{
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0; // 0 for column A
    int lastColumn = 0;
};

/// What kind of failure an error is.
enum class Failure {
    None,
    NotWorkbook, // the content is no workbook this reader knows
    Damaged, // a workbook whose sheets or parts cannot be read
    Refused, // the file cannot be read, or is beyond the bounds above, or its reader program failed
};

/// The cells of one row; index 0 is column A. Trailing empty cells may be left out.
using Row = QVector<Cell>;
/// Gets each row that holds at least one value, with the row number the sheet shows (1 for its first row);
/// answers false to stop.
using RowVisitor = std::function<bool(int sheetRow, const Row& cells)>;
/// How far a walk got, of how much (0: not known); answers false to stop.
using Progress = std::function<bool(qint64 done, qint64 total)>;

/** An open workbook. */
class Reader
{
public:
    virtual ~Reader();
    /// The sheets in the order the workbook lists them.
    virtual QStringList sheetNames() const = 0;
    /// Walks the rows of a sheet in order; false with the reason when the sheet cannot be read (rows handed
    /// over before the fault stay handed over) or when the visitor stopped (error left empty).
    virtual bool forEachRow(int sheet, const RowVisitor& visit, QString* error = nullptr) = 0;

    /// The file read.
    QString path() const { return m_path; }
    /// The kind of the last walk's failure.
    Failure failure() const { return m_failure; }
    /// Rows handed over hold at most this many cells; cells further right are left out (a row whose values are
    /// all there still comes). forEachRecord narrows it to its titles.
    void setRowWidth(int columns) { m_rowWidth = columns < 0 ? 0 : columns; }
    int rowWidth() const { return m_rowWidth; }
    /// The merged cells of a sheet; false with the reason (and the failure's kind) when the sheet cannot be read or
    /// holds more than kMaxMergedRanges.
    virtual bool mergedRanges(int sheet, QVector<MergedRange>* ranges, QString* error = nullptr);
    /// With this set, forEachRecord gives each row inside a merged range the value of the range's first cell in the
    /// range's first column (a company merged over the rows of its people), leaving its other columns empty.
    void setSpreadMerged(bool spread) { m_spreadMerged = spread; }
    bool spreadsMerged() const { return m_spreadMerged; }
    /// Told, as a walk of a sheet (forEachRow, mergedRanges) goes on, how far it got in the reader's own measure
    /// (total 0 while unknown); answering false stops the walk as a visitor's false does.
    void setProgress(Progress progress) { m_progress = std::move(progress); }

protected:
    friend bool forEachRecord(Reader&, int, QStringList*, const RowVisitor&, QString*);

    explicit Reader(const QString& path)
        : m_path(path)
    { }
    void setFailure(Failure failure) { m_failure = failure; }
    bool reportProgress(qint64 done, qint64 total) const { return !m_progress || m_progress(done, total); }

private:
    QString m_path;
    Failure m_failure = Failure::None;
    int m_rowWidth = kMaxColumns;
    bool m_spreadMerged = false;
    Progress m_progress;
};

/// Opens a workbook; null with the reason (and its kind) when the file is missing, unreadable, beyond the
/// bounds, or no workbook this reader knows.
std::unique_ptr<Reader> open(const QString& path, QString* error = nullptr, Failure* failure = nullptr);

/**
 * A sheet whose first row holding a value gives the column titles: an empty title becomes "F" and its column
 * number ("F3"), as the spreadsheet drivers name it. Each later row comes with as many cells as there are titles,
 * merged values spread down when the reader is set so. A sheet whose records would hold more than kMaxSheetCells
 * cells is refused once it passes the bound.
 */
bool forEachRecord(Reader& reader, int sheet, QStringList* titles, const RowVisitor& visit, QString* error = nullptr);

/// "A" for 0, "Z" for 25, "AA" for 26.
QString columnName(int index);
/// The column of a cell reference ("C12" gives 2), -1 when it names none or one past XFD.
int columnOf(QStringView reference);
/// The folder-and-name of the .xls reader program: beside the program (the application folder or the folder
/// of the running executable), else in $ORVANE_APP_DIR; empty when none is found.
QString xlsReaderProgram();
/// A serial day number as a moment, in the 1900 date system (with its day 60, 29 February 1900, that never
/// was) or the 1904 one.
QDateTime fromSerial(double serial, bool date1904 = false);
/// Whether a number format shows a date or a time: a built-in format id, or the code of a custom format.
bool isDateFormat(int numFmtId, const QString& formatCode = {});

} // namespace Workbook

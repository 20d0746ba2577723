#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

/**
 * The one reader of spreadsheet workbooks for every import: .xlsx from its zip archive and its XML, read
 * row by row without holding the sheet, and legacy .xls (BIFF) through freexl. The kind of file is told by
 * its content, not by its name.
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
};

/// The cells of one row; index 0 is column A. Trailing empty cells may be left out.
using Row = QVector<Cell>;
/// Gets each row that holds at least one value, with the row number the sheet shows (1 for its first row);
/// answers false to stop.
using RowVisitor = std::function<bool(int sheetRow, const Row& cells)>;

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
};

/// Opens a workbook; null with the reason when the file is missing or is no workbook this reader knows.
std::unique_ptr<Reader> open(const QString& path, QString* error = nullptr);

/**
 * A sheet whose first row holding a value gives the column titles: an empty title becomes "F" and its column
 * number ("F3"), as the spreadsheet drivers name it. Each later row comes with as many cells as there are titles.
 */
bool forEachRecord(Reader& reader, int sheet, QStringList* titles, const RowVisitor& visit, QString* error = nullptr);

/// "A" for 0, "Z" for 25, "AA" for 26.
QString columnName(int index);
/// The column of a cell reference ("C12" gives 2), -1 when it names none.
int columnOf(const QString& reference);
/// A serial day number as a moment, in the 1900 date system (with its day 60, 29 February 1900, that never
/// was) or the 1904 one.
QDateTime fromSerial(double serial, bool date1904 = false);
/// Whether a number format shows a date or a time: a built-in format id, or the code of a custom format.
bool isDateFormat(int numFmtId, const QString& formatCode = {});

} // namespace Workbook

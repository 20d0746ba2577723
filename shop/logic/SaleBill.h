#pragma once

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/**
 * A printed sale bill: the layout files of the program's own bill styles (text files of page size, margins,
 * header lines bound to the sale's columns and the bill variables, a lines table and footer lines) and the data a
 * bill shows. Drawing is the printer's business (BillPrinter); this part links no widgets.
 */
namespace SaleBill {

enum class Align { Left, Center, Right };

/** One text line above or below the lines table; `[Name]` or `[Name:date]` stand for a value. */
struct TextLine
{
    QString text; // cells separated by a tab share the width equally
    Align align = Align::Left;
    bool bold = false;
    double pointSize = 9;
};

/** One column of the lines table. */
struct Column
{
    QString title;
    QString field; // a column of the bill's line rows, or "RowNo" for the position
    double widthMm = 20;
    Align align = Align::Left;
    int decimals = -1; // -1: text as stored
};

/** A text placed on the page (a cheque's boxes): its top left corner in millimetres from the paper's corner. */
struct Field
{
    QString name; // the value it shows
    double xMm = 0;
    double yMm = 0;
    double pointSize = 12;
    bool bold = false;
    // A box of that size (0: to the paper's right edge, one line high); long texts wrap inside it.
    double widthMm = 0;
    double heightMm = 0;
    Align align = Align::Left;
    QString family; // empty: the printer's default font
};

struct Layout
{
    QSizeF pageMm {240, 140};
    QMarginsF marginsMm {10, 8, 10, 8};
    double pointSize = 9; // the table's text
    QList<TextLine> header; // repeated on every page
    QList<Column> columns;
    QList<TextLine> footer; // after the last line
    QList<Field> fields; // placed texts: a form printed 1:1 on the whole paper (no lines table needed)
    QString background; // a picture of the printed form (full path), drawn under the fields in the preview only
};

/// Reads a layout file; nothing (with the error) when it is missing, holds neither a lines table nor placed fields, or
/// holds a number out of its range (a size, margin, position, font size or decimals; the error names the line).
std::optional<Layout> readLayout(const QString& file, QString* error = nullptr);
/// True when the file reads as a layout with a lines table: a bill's. A cheque's or a waybill's placed fields alone
/// print no bill.
bool isBillLayout(const QString& file);
/// What a file that is no bill layout is refused with.
QString notABillLayout(const QString& file);
/// Writes the page size and margins into a layout file, keeping everything else.
bool writePage(const QString& file, const QSizeF& pageMm, const QMarginsF& marginsMm, QString* error = nullptr);

/** What one bill shows: the sale with its customer, its lines in entry order, and the bill variables. */
struct Data
{
    QVariantMap master; // keys in lower case: the sale's columns, the customer's (the sale wins), CustomShow
    QList<QVariantMap> lines; // keys in lower case: the line's columns, then its goods' (the line wins)
    QVariantMap variables; // keys in lower case: LogUserName, HZMoney, CompanyName, CompanyTel, CompanyAddress
};

/// The company lines of a bill: `CompanyTel` = "电话：" tel + three blanks (when set) followed by "传真：" fax (when
/// set), `CompanyAddress` = "地址：" address when set.
QVariantMap companyVariables(const QString& name, const QString& address, const QString& tel, const QString& fax);
/// "（人民币大写）：" + the capital numerals of the rounded total, or nothing when the total is not a number.
QString capitalTotal(const QVariant& saleMoney);

/// Loads one bill; nothing (with the error) when the sale does not exist. `company` comes from companyVariables.
std::optional<Data> load(const QSqlDatabase& db, const QString& saleNo, const QString& userName,
    const QVariantMap& company, QString* error = nullptr);

/// A `[Name]` text with its values: doubles with two decimals, `:date` the date part of a date.
QString expand(const QString& text, const Data& data);
/// A line's cell as the table shows it.
QString cell(const Column& column, const QVariantMap& line, int rowNo);

/// The lines as the clipboard's JSON text under "qvsaledata": barcode as a JSON string, numbers with two decimals
/// and a point, one object per line joined by a comma and CR LF.
QString linesJson(const QList<QVariantMap>& lines);

} // namespace SaleBill

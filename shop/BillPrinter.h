#pragma once

#include "shop/logic/SaleBill.h"

#include <QString>

class QPainter;
class QPrinter;
class QWidget;

/**
 * Draws sale and purchase bills with a painter from the program's own layout files: the header on every page, the lines
 * table flowing over as many pages as it needs, the footer after the last line. Printing never changes the sale.
 */
namespace BillPrinter {

/// Sets the printer's page size and margins from the layout.
void applyPage(QPrinter* printer, const SaleBill::Layout& layout);
/// Draws one bill, starting on the printer's current page; `firstPage` false starts a new page first.
bool draw(QPrinter* printer, const SaleBill::Layout& layout, const SaleBill::Data& data, bool firstPage = true,
    QString* error = nullptr);

/// Draws the placed fields of a layout with their values (by field name) on one page, 1:1 from the paper's corner.
bool drawFields(QPrinter* printer, const SaleBill::Layout& layout, const QVariantMap& values, QString* error = nullptr);
/// The same on the current page of an open painter (a job of many pages); `withBackground` draws the layout's
/// picture of the form under the fields. A field without a value is left out.
void paintFields(QPainter& painter, QPrinter* printer, const SaleBill::Layout& layout, const QVariantMap& values,
    bool withBackground);
/// Whether the painter draws the pages of a print preview rather than paper or a file.
bool isPreview(const QPainter& painter);

/** Where one print goes. */
enum class Output {
    Preview, // the print preview
    PrinterDialog, // the printer dialog, then the printer
    Direct, // the default printer, without dialog
};

/// The bill variables of the company as `s_CompanyName` holds them.
QVariantMap companyVariables();

/**
 * Prints one saved sale with a layout file of the application folder. A missing file shows
 * "不存在报表文件，请到官方网站下载完整版软件安装到原目录。"; any other failure "您可能没有正确安装打印机！" with the
 * reason. False when nothing was printed.
 */
bool printSale(QWidget* owner, const QString& layoutFile, const QString& saleNo, Output output);

/// Prints every sale in turn, one bill loaded and drawn at a time, onto one print job (`printer` set up by the
/// caller). A missing file and failures are reported per sale as printSale does; answers the bills printed.
int printSales(QPrinter* printer, const QString& layoutFile, const QStringList& saleNumbers);

/// The same for a saved purchase ("BuyBill.rmf": BuyBill's data).
bool printPurchase(QWidget* owner, const QString& layoutFile, const QString& buyNo, Output output);
int printPurchases(QPrinter* printer, const QString& layoutFile, const QStringList& buyNumbers);

/**
 * "打印设置": the page set-up of a layout file; OK writes the chosen page size and margins into it. A missing file
 * shows the missing-file message.
 */
bool pageSetup(QWidget* owner, const QString& layoutFile);

/// Ctrl+1: the lines of a saved sale on the clipboard as JSON ("复制完成。"); nothing for a sale without lines.
bool copyLines(const QString& saleNo);

} // namespace BillPrinter

namespace BillPrinter {
/// Sends every print that would go to a printer into this PDF file instead (empty: the printer); the tests' way to
/// read what was printed.
void setOutputFile(const QString& pdfFile);
/// Points a printer at that file when one is set.
void prepare(QPrinter* printer);
} // namespace BillPrinter

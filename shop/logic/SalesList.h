#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

/**
 * The sales list's query: saved sales joined with their customers under the list's filters, every typed text a
 * bound LIKE pattern. The filter itself (not SQL text) is what other windows are handed.
 */
namespace SalesList {

struct Filter
{
    QDate begin; // invalid: no bound
    QDate end;
    QString remark; // each text: contains, after trimming; empty adds nothing
    QString howSend;
    QString phone; // mobile or telephone
    QString howPay;
    QString salesperson;
    QString customer; // name or company
    int customId = 0; // 0: every customer
    bool unpaidOnly = false;
    bool greenOnly = false; // sales with a line without cost; keeps only the customer filter
};

struct Statement
{
    QString sql;
    QVariantList values;
};

/// The list's select: the shown columns in the list's order (`CustomShow` and `grossProfit` among them), then the
/// sale's other columns and the customer's points; sales whose customer is gone are kept, shown as missing.
Statement select(const Filter& filter);
/// The same sales for counting them and summing the footers (`SaleMoney`, `RECIEVEMONEY`, `NOTRECIEVEMONEY`,
/// `mrefDef2`, `grossProfit`) without reading each sale's customer; empty when the filter asks for a customer's text.
Statement countSelect(const Filter& filter);
/// The filter's conditions on S_SaleMaster alone, and on S_CustomInfo alone (the sale's customer; none when no
/// customer's text is given), each a run of " and …" to append to a where clause: a query of the lines of the listed
/// sales takes them without listing the sales.
Statement saleConditions(const Filter& filter);
Statement customerConditions(const Filter& filter);
/// The default order.
QString defaultOrder();

} // namespace SalesList

#pragma once

#include "shop/logic/ShopSql.h"

#include <QDate>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

/**
 * The sales and expense statistics: per goods item, per customer, per province and city, per month and per expense
 * item, and one customer's lines. Every figure follows the rules of the profit analysis: a line whose cost is missing
 * counts with a cost of 0, a line whose goods item or a sale whose customer, directory or province is missing is
 * still counted, under "(无)", and an empty text and NULL are one "empty". The statistics only read.
 */
namespace SalesStats {

using Statement = ShopSql::Statement;

/** Whole days; an invalid date leaves that side open. */
struct Range
{
    QDate begin;
    QDate end;
};

/** The goods of the monthly sales: each text, trimmed, must equal the goods item's; empty texts ask nothing. */
struct GoodsKey
{
    QString goodsNo;
    QString goodsName;
    QString size; // StrDef1
    bool isEmpty() const;
    GoodsKey trimmed() const;
};

/// The label of a missing goods item, customer, directory, province or city.
QString noneLabel();

/// Per goods item ("商品销售统计"): GoodsLibId, GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsPrice, saleNum, SaleSumMoney,
/// BenMoney.
Statement goodsSales(const Range& range);

/// Per customer ("客户销售统计"): CustomId (null for sales without customer), nodeName, CustomCompany, CustomName,
/// MobileNo, ContactTel, NowPoint, totalCount, SaleSumMoney, SaleProfit (the gross profit of the lines), sumRecieve,
/// sumNotRecieve.
Statement customerSales(const Range& range);

/// One customer's goods (hover panel, printed summary): goodsNo, GoodsName, StrDef1 (the line's), GoodsUnit,
/// mySumAmount, saleSlavePrice, mySumMoney; a null id means the sales without customer.
Statement customerGoods(const QVariant& customId, const Range& range);
QString customerGoodsOrder();

/// The first and last sale time of a customer ("yyyy-MM-dd HH:mm:ss"), both empty when he has none.
QPair<QString, QString> saleSpan(const QSqlDatabase& db, const QVariant& customId, QString* error = nullptr);

/// Per province ("省份销售统计"): provinceKey (the stored text, '' for empty), province (its label), CustomCount, saleCount,
/// thesaleMoney. A sale whose customer is missing counts under the empty province.
Statement provinces(const Range& range);
/// Per city of one province key (as `provinces` answers it): cityKey, city, CustomCount, saleCount, thesaleMoney.
Statement cities(const QString& provinceKey, const Range& range);

/// The months from the begin's through the end's, each with its sales lines ("月份销售统计"): TempMonthId ("yyyy-MM"),
/// totoalMoney (null without lines), showMonth, totalCount, totoalMoney1. No rows when a date is missing or the
/// begin comes after the end.
Statement monthlySales(const Range& range, const GoodsKey& goods);
/// The same over the expenses whose item name contains `name` (trimmed; empty: all).
Statement monthlyExpenses(const Range& range, const QString& name);
/// The number of goods items the key names.
int goodsMatching(const QSqlDatabase& db, const GoodsKey& goods, QString* error = nullptr);

/// Per expense item ("支出项目统计"): payoutKey (the stored name, '' for empty), payoutname (its label), countPay,
/// totalMoney.
Statement expenseItems(const Range& range);

/// One customer's sale lines ("客户销售明细查询"): SaleDate, CustomShow, GoodsName, StrDef1, SaleSlaveAmount, SaleSlavePrice,
/// SaleSlaveMoney, HowSend, HowPay, SendDate, SaleSlaveID, unpaid (1 when the sale is not fully paid).
Statement customerLines(const QVariant& customId, const Range& range);
QString customerLinesOrder();
/// Its chart: one point per sale time, SaleDate and saleSumMoney (the lines' money, unrounded), in time order.
Statement customerChart(const QVariant& customId, const Range& range);

} // namespace SalesStats

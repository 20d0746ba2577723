#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

/**
 * The queries over purchases: the purchase list, its lines and their sums per goods item, under one filter object
 * that the windows hand each other (never SQL text). Every typed text is a bound LIKE pattern; purchases of a
 * provider deleted since stay listed, shown as "(无)".
 */
namespace BuyList {

struct Filter
{
    QDate begin; // invalid: no bound
    QDate end;
    int providerId = 0; // a list limited to one provider; 0: every provider
    QString provider; // provider name contains, after trimming
    QString remark; // purchase remark contains, after trimming
    bool unpaidOnly = false; // no paid date (empty or none)
    // The line query's own boxes.
    QString goodsName; // contains, after trimming
    QString goodsNo; // contains, after trimming
    int goodsLibId = 0; // one goods item's purchase history
};

struct Statement
{
    QString sql;
    QVariantList values;
};

/// The name a purchase of a deleted provider shows.
QString missingProvider();

/// The purchase list: every purchase column and `GProviderName`.
Statement purchases(const Filter& filter);
/// The same purchases for counting them and summing the footers (`BuyMoney`, `PAYMONEY`, `NOTPAY`) without reading
/// each purchase's provider; empty when the filter asks for a provider's name.
Statement countPurchases(const Filter& filter);
/// The list's order: newest first.
QString purchasesOrder();

/// The purchase lines: `BuySlaveID`, `BuyNo`, `BuyDate`, `GProviderName`, `GoodsNo`, `GoodsName`, `GoodsSize`,
/// `BuySlaveAmount`, `BuySlavePrice`, `BuySlaveMoney`, `BuySubject`.
Statement lines(const Filter& filter);
/// Newest purchase first, the lines of one purchase together in their order.
QString linesOrder();

/// Sums per goods item (two items of the same number, name and size stay two rows): `GoodsLibId`, `GoodsNo`,
/// `GoodsName`, `GoodsSize`, `SUMBUYAMOUNT`, `SUMBUYMONEY`.
Statement summary(const Filter& filter);

/// The sums of some columns of a statement's rows in one pass (the footers of a window): "sum(a), sum(b)".
Statement sums(const Statement& rows, const QStringList& columns);
/// Runs sums(): each sum rounded to `decimals`, written as the footers show them ("0.00"); empty texts on failure.
QStringList sumTexts(
    const QSqlDatabase& db, const Statement& rows, const QStringList& columns, const QList<int>& decimals);

} // namespace BuyList

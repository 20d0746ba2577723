#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

/** The customer of a sale as the sale entry shows him. */
struct SaleCustomer
{
    int customId = -1;
    QString name;
    QString company;
    double nowPoint = 0;
    QString directory; // the name of his directory
    QString cardKind; // AlarmContent: "无", "身份识别" or "充值扣款"
    QString cardPass;
    double remainMoney = 0;
    int priceType = 0; // MyInt1

    /// Company followed by name; a customer whose both are empty counts as none.
    QString shown() const { return company + name; }
    bool isChosen() const { return customId > 0 && !shown().isEmpty(); }

    /// Reads a customer; false when there is none (error empty) or the query failed (error set).
    static bool load(const QSqlDatabase& db, int customId, SaleCustomer* customer, QString* error = nullptr);
};

/** What the sale entry and its satellites read of sales. */
namespace SaleQueries {

/// Whether exactly one customer has this id (the quick sale's walk-in customer); false also on an error.
bool customerExists(const QSqlDatabase& db, const QString& customId, QString* error = nullptr);

/// The fee button's caption of a sale: "费用(" count "笔" sum "元)".
QString feeCaption(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);

/// The statement of a customer's sale lines (TFShowCustomSaleList), with the bound values of the filters: the
/// goods name and number as parts (empty: no condition), newest first.
QString customerLinesSql(const QString& goodsName, const QString& goodsNo, QVariantList* values, int customId);
/// The distinct names of the goods a customer bought, sorted.
QStringList customerGoodsNames(const QSqlDatabase& db, int customId, QString* error = nullptr);

} // namespace SaleQueries

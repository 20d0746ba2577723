#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

/** A goods item as a sale line takes it from S_GoodsLib. */
struct SaleGoodsItem
{
    int goodsLibId = -1;
    QString goodsNo;
    QString goodsBar;
    QString goodsName;
    QString unit;
    QString size; // StrDef1
    QString saleRemark; // StrDef2: the default remark of sale lines
    double points = 0; // GoodsPoint per unit
    QVariant cost; // BuyNowPrice
    QVariant priceDecimals; // IntDef1, null when not set
    double retailPrice = 0; // GoodsPrice
    double wholesalePrice = 0; // RealDef1
    double keyCustomerPrice = 0; // DaySale

    bool isValid() const { return goodsLibId > 0; }
    /// The list price of a price type: 0 retail, 1 wholesale, 2 key customer.
    double priceFor(int priceType) const;
};

/**
 * How the sale entry finds goods: by goods number, name, pinyin short name or bar code, exactly and as a part,
 * every value bound and LIKE patterns escaped; and the customer's last price of a goods item.
 */
namespace SaleGoods {

enum class Field { GoodsNo, GoodsName, Pinyin, Bar };
enum class Match { Exact, Contains };

/// How many goods match; -1 when the query failed.
int count(const QSqlDatabase& db, Field field, Match match, const QString& text, QString* error = nullptr);
/// The first goods item whose field equals the text (invalid when none).
SaleGoodsItem findExact(const QSqlDatabase& db, Field field, const QString& text, QString* error = nullptr);
SaleGoodsItem byId(const QSqlDatabase& db, int goodsLibId, QString* error = nullptr);

/// Whether a typed product text is looked up as a name: any character outside ASCII (a Chinese name, or part of
/// one); plain ASCII text is taken as pinyin initials.
bool isNameText(const QString& text);

/**
 * The customer's last unit price of a goods item, as the "上次单价" column shows it: of the newest sale line of
 * that customer and goods, the amount divided by the quantity when the quantity is above 0, else the price; empty
 * when he never bought it.
 */
QString lastPrice(const QSqlDatabase& db, int customId, int goodsLibId, QString* error = nullptr);

} // namespace SaleGoods

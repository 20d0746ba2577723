#pragma once

#include "shop/logic/SaleBill.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <optional>

/**
 * What a printed purchase bill shows, for the layouts of SaleBill's format ("BuyBill.rmf"): the purchase with its
 * provider (a provider deleted since leaves the provider fields empty, the bill still prints), its lines with their
 * goods in entry order, and the bill variables.
 */
namespace BuyBill {

inline const QString kLayoutFile = QStringLiteral("BuyBill.rmf");

/**
 * Loads one bill; nothing (with the error) when the purchase does not exist. Master keys: the purchase's columns,
 * then the provider's, and `ProviderShow` (number and name). Line keys: the line's columns, then its goods', and
 * `GoodsSize` (the goods' size, 规格型号), `QuantityText` and `PriceText` written with the quantity decimals and the
 * purchase's price format. Variables: `LogUserName`, `HZMoney`, and those of `company`.
 */
std::optional<SaleBill::Data> load(const QSqlDatabase& db, const QString& buyNo, const QString& userName,
    const QVariantMap& company, int quantityDecimals, QString* error = nullptr);

} // namespace BuyBill

#pragma once

#include <QString>

/**
 * The retail settings file "retailconfig.ini" of the application folder, as the goods windows read it: the
 * decimals of quantities and the switch that silences the warnings about goods without a cost price. Every
 * key is optional; a missing file reads as the defaults. Each reader reads the file when it needs a value.
 */
namespace RetailConfig {

inline const QString kFileName = QStringLiteral("retailconfig.ini");

/// `OTHER` `AmountDec`, 2 when missing or not a whole number.
int amountDec(const QString& appPath);
/// `OTHER` `ProfitChk`: true (any non-zero number) switches the missing-cost warnings off.
bool profitChk(const QString& appPath);
/// Writes `OTHER` `ProfitChk` as 1 or 0.
bool setProfitChk(const QString& appPath, bool silenced);

/// The decimals that a value of `AmountDec` gives quantities: 0 for 0, 3 for 3, 2 for anything else.
int quantityDecimals(int amountDec);
/// The display format of quantities: "0", "0.000" or "0.00".
QString quantityFormat(int amountDec);

} // namespace RetailConfig

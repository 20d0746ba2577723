#pragma once

#include <QString>

class QSqlDatabase;

/** Money amounts: rounding to cents and writing in Chinese capital numerals. */

/// Rounds to two decimals, halves away from zero, as seen through the double value of the amount.
double SSWR(double r);

/// An amount as the windows show money: thousands separated by commas and two decimals whatever the locale,
/// after `currency` ("￥"): 12345.5 gives "￥12,345.50".
QString FormatMoney(double amount, const QString& currency = {});

/// The amount, rounded to cents, in capital numerals for bills and cheques: 1005.07 gives "壹仟零伍圆零柒分",
/// 0 "零圆整", 0.01 "壹分". Amounts with more than thirteen integer digits (and NaN or infinity) give an empty text.
QString GetCmoney(double amount);

/// Makes SSWR available to SQL on a connection as sswr(x) (null stays null), so that totals written by one
/// statement round exactly as the program does.
bool registerMoneyFunctions(const QSqlDatabase& db);

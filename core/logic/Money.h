#pragma once

#include <QString>

class QSqlDatabase;

/** Money amounts: rounding to cents and writing in Chinese capital numerals. */

/// Rounds to two decimals, halves away from zero, as seen through the double value of the amount.
double SSWR(double r);

/// The amount in capital numerals for bills and cheques: 1005.07 gives "壹仟零伍圆零柒分".
/// Amounts with more than thirteen integer digits (and NaN or infinity) give an empty text.
QString GetCmoney(double amount);

/// Makes SSWR available to SQL on a connection as sswr(x) (null stays null), so that totals written by one
/// statement round exactly as the program does.
bool registerMoneyFunctions(const QSqlDatabase& db);

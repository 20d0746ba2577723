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

/** The amount of a cheque in capitals, as the cheque's "金额大写" box writes it, and in figures. */
struct CheckMoney
{
    enum class Status {
        Ok,
        NotANumber, // the box holds something else than an amount in plain digits ("1e3", "12a")
        TooManyDecimals, // more than two digits after the point: no cent to write them in
        Negative, // a cheque pays no negative amount
        TooLarge, // more than thirteen digits before the point
    };
    Status status = Status::Ok;
    QString text; // "壹仟零伍元整"; empty unless Ok
    QString figures; // the same amount in figures with two decimals ("1005.00"); empty unless Ok
};

/// The figures of the "金额小写" box (without its first "￥" and every ",", empty meaning 0) in the capitals of a
/// cheque: 1005 gives "壹仟零伍元整", 10.5 "壹拾元零伍角", 0.05 "伍分", 0 "零元整", 100000000 "壹亿元整". Only plain
/// digits with at most two decimals are an amount; negative amounts and amounts of more than thirteen integer
/// digits are refused.
CheckMoney GetCheckMoney(const QString& figures);
/// The year of a cheque's date in capital digits, thousands first: 2024 gives "贰零贰肆".
QString GetCheckYear(int year);
/// A month or day of a cheque's date in capitals: 3 gives "零叁", 10 "零壹拾", 12 "壹拾贰", 20 "零贰拾", 31 "叁拾壹".
QString GetCheckMonthDay(int value);

/// Makes SSWR available to SQL on a connection as sswr(x) (null stays null), so that totals written by one
/// statement round exactly as the program does.
bool registerMoneyFunctions(const QSqlDatabase& db);

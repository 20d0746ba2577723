#pragma once

#include "customers/logic/CustomerQueries.h"

#include <QDate>
#include <QString>
#include <QStringList>

/** The inputs of the user-named field search, as typed. */
struct FieldSearchInputs
{
    QStringList myFields; // MyField1 … MyField9, in order (fewer entries: the rest empty)
    QString ageFrom; // "年龄大于等于"
    QString ageTo; // "小于等于"
    QDate endFrom; // service end on or after (invalid: no bound)
};

/**
 * The conditions of the user-named field search, every value bound. Ages count by calendar year of the birthday,
 * both bounds inclusive: "年龄大于等于" A keeps those born in the year (this year − A) or earlier.
 */
namespace FieldSearch {

enum class Problem { None, AgeFrom, AgeTo };

struct Result
{
    SqlCondition condition;
    Problem problem = Problem::None;
};

/// Appends the inputs' conditions to `base`; stops at an age that is not a whole number.
Result build(const SqlCondition& base, const FieldSearchInputs& inputs, const QDate& today);

/// The captions of MyField1 … MyField9 from S_MyField (empty text where a row or its caption is missing).
QStringList captions(const QSqlDatabase& db, QString* error = nullptr);

} // namespace FieldSearch

#include "customers/logic/FieldSearch.h"

#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace FieldSearch {

namespace {

// The year of an age; kept inside the years a date text can hold.
int birthYear(const QDate& today, int age)
{
    return qBound(1, today.year() - age, 9999);
}

bool wholeNumber(const QString& text, int* value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < 0)
        return false;
    *value = int(qMin<qlonglong>(v, 100000));
    return true;
}

} // namespace

Result build(const SqlCondition& base, const FieldSearchInputs& inputs, const QDate& today)
{
    Result r {base, Problem::None};
    for (int i = 0; i < 9 && i < inputs.myFields.size(); ++i) {
        const QString t = inputs.myFields.at(i).trimmed();
        if (t.isEmpty())
            continue;
        r.condition += {QStringLiteral(" and MyField%1 like ?").arg(i + 1) + Db::likeEscape(), {Db::likeContains(t)}};
    }
    // A customer without a birthday has no age: neither bound keeps him.
    if (const QString a = inputs.ageFrom.trimmed(); !a.isEmpty()) {
        int age = 0;
        if (!wholeNumber(a, &age))
            return {base, Problem::AgeFrom};
        r.condition += {QStringLiteral(" and CustomBirth > '' and CustomBirth <= ?"),
            {QStringLiteral("%1-12-31 23:59:59").arg(birthYear(today, age), 4, 10, QLatin1Char('0'))}};
    }
    if (const QString b = inputs.ageTo.trimmed(); !b.isEmpty()) {
        int age = 0;
        if (!wholeNumber(b, &age))
            return {base, Problem::AgeTo};
        r.condition += {QStringLiteral(" and CustomBirth >= ?"),
            {QStringLiteral("%1-01-01 00:00:00").arg(birthYear(today, age), 4, 10, QLatin1Char('0'))}};
    }
    if (inputs.endFrom.isValid())
        r.condition
            += {QStringLiteral(" and endDate >= ?"), {inputs.endFrom.toString(QStringLiteral("yyyy-MM-dd 00:00:00"))}};
    return r;
}

QStringList captions(const QSqlDatabase& db, QString* error)
{
    QStringList out(9);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MyFieldName, MyFieldShow FROM S_MyField"))) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return out;
    }
    while (q.next()) {
        const QString name = q.value(0).toString();
        // The label is chosen by the last character of the field name, as "MyField3" → label 3.
        const int n = name.right(1).toInt();
        if (n >= 1 && n <= 9)
            out[n - 1] = q.value(1).toString();
    }
    return out;
}

} // namespace FieldSearch

#include "followup/logic/HistoryQueries.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

namespace HistoryQueries {

namespace {

// The columns both lists show, customers' and the row's own.
const QString kColumns = QStringLiteral(
    "S_CustomHistory.CHistoryID, S_CustomHistory.CustomId, S_CustomHistory.recTime, S_CustomInfo.CustomName, "
    "S_CustomInfo.CustomCompany, S_CustomInfo.mobileNo, S_CustomInfo.ContactTel, S_CustomHistory.recSubject, ");

class Conditions
{
public:
    // Texts of the customer's own columns: the customers are read first when any is typed.
    void customerContains(const QString& typed, const QStringList& columns)
    {
        if (!typed.trimmed().isEmpty())
            m_onCustomers = true;
        contains(typed, columns);
    }
    // A typed text found anywhere in one of the columns, "%" and "_" taken as themselves.
    void contains(const QString& typed, const QStringList& columns)
    {
        const QString text = typed.trimmed();
        if (text.isEmpty())
            return;
        QStringList alternatives;
        for (const QString& column : columns) {
            alternatives << column + QStringLiteral(" like ?") + Db::likeEscape();
            m_values << Db::likeContains(text);
        }
        m_sql += alternatives.size() == 1 ? QStringLiteral(" and ") + alternatives.first()
                                          : QStringLiteral(" and (") + alternatives.join(QStringLiteral(" or ")) + ')';
    }
    // Whole days: from the first day's 0:00:00 to before the day after the last.
    void days(const QString& column, const QDate& first, const QDate& last)
    {
        if (first.isValid()) {
            m_sql += QStringLiteral(" and ") + column + QStringLiteral(" >= ?");
            m_values << DbDates::bind(first);
        }
        if (last.isValid()) {
            m_sql += QStringLiteral(" and ") + column + QStringLiteral(" < ?");
            m_values << DbDates::bind(last.addDays(1));
        }
    }
    const QString& sql() const { return m_sql; }
    const QVariantList& values() const { return m_values; }
    bool onCustomers() const { return m_onCustomers; }

private:
    bool m_onCustomers = false;
    QString m_sql;
    QVariantList m_values;
};

QString dateColumn(DateField field)
{
    return field == DateField::ReminderDate ? QStringLiteral("S_CustomHistory.nextTime")
                                            : QStringLiteral("S_CustomHistory.recTime");
}

Conditions contactConditions(const ContactFilter& f)
{
    Conditions c;
    c.contains(f.nextContent, {QStringLiteral("S_CustomHistory.NextContent")});
    c.customerContains(f.company, {QStringLiteral("S_CustomInfo.CustomCompany")});
    c.customerContains(f.name, {QStringLiteral("S_CustomInfo.CustomName")});
    c.contains(f.subject, {QStringLiteral("S_CustomHistory.recSubject")});
    c.customerContains(f.province, {QStringLiteral("S_CustomInfo.CustomProvince")});
    c.customerContains(f.address, {QStringLiteral("S_CustomInfo.CompanyAddress")});
    c.customerContains(f.city, {QStringLiteral("S_CustomInfo.CustomCity")});
    c.contains(f.whoDo, {QStringLiteral("S_CustomHistory.whoDo")});
    c.contains(f.howDo, {QStringLiteral("S_CustomHistory.howDo")});
    c.customerContains(f.phone, {QStringLiteral("S_CustomInfo.mobileNo"), QStringLiteral("S_CustomInfo.ContactTel")});
    c.days(dateColumn(f.dateField), f.first, f.last);
    return c;
}

// Rows of existing customers only: a record of a deleted customer is never listed.
const QString kFrom = QStringLiteral(
    " from S_CustomHistory join S_CustomInfo on S_CustomInfo.CustomId = S_CustomHistory.CustomId where ");
// The customers a text finds are few: read first, they lead to their rows by the customer index, where the
// other way would read every row of the history.
const QString kFromCustomers = QStringLiteral(
    " from S_CustomInfo cross join S_CustomHistory on S_CustomInfo.CustomId = S_CustomHistory.CustomId where ");

QString from(const Conditions& c)
{
    return c.onCustomers() ? kFromCustomers : kFrom;
}
const QString kContactsOnly = QStringLiteral("S_CustomHistory.recNo <> 'notice' and S_CustomHistory.recNo <> 'remark'");
} // namespace

bool isEmpty(const ContactFilter& filter)
{
    return contactConditions(filter).sql().isEmpty();
}

Statement contactSearch(const ContactFilter& filter)
{
    const Conditions c = contactConditions(filter);
    return {QStringLiteral("select ") + kColumns
            + QStringLiteral("S_CustomHistory.whoDo, S_CustomHistory.howDo, S_CustomHistory.isDone, "
                             "S_CustomHistory.recContent, S_CustomHistory.nextTime, S_CustomHistory.NextContent, "
                             "S_CustomInfo.CustomNo, S_CustomInfo.CompanyAddress, S_CustomInfo.CustomProvince, "
                             "S_CustomInfo.CustomCity, S_CustomHistory.nextTime as THEDT, "
                             "S_CustomHistory.nextTime as THETM, S_CustomHistory.recSubject as lastSubject, "
                             "S_CustomHistory.howDo as lastHowDo, S_CustomHistory.NextContent as remindContent")
            + from(c) + kContactsOnly + c.sql(),
        c.values()};
}

QString contactOrder(DateField dateField)
{
    // The key breaks ties in the direction of the index, so that the first page reads the index backwards.
    return dateField == DateField::ReminderDate ? QStringLiteral("nextTime DESC, CHistoryID DESC")
                                                : QStringLiteral("recTime DESC, CHistoryID DESC");
}

Statement countStatement(const ContactFilter& filter)
{
    if (isEmpty(filter)) {
        // The whole history of existing customers, counted per customer on the customer index (one look-up per
        // customer, not one per record), less their reminders and memos (few, on the recNo index): the join over
        // every row would read the whole table.
        return {QStringLiteral("select (select coalesce(sum((select count(*) from S_CustomHistory "
                               "where S_CustomHistory.CustomId = S_CustomInfo.CustomId)), 0) from S_CustomInfo) "
                               "- (select count(*) ")
                + kFrom + QStringLiteral("S_CustomHistory.recNo in ('notice', 'remark'))"),
            {}};
    }
    const Statement s = contactSearch(filter);
    return {QStringLiteral("select count(*) from (") + s.sql + ')', s.values};
}

int countContacts(const QSqlDatabase& db, const ContactFilter& filter, QString* error)
{
    const Statement s = countStatement(filter);
    const QVariant n = Db::scalar(db, s.sql, s.values, error);
    return n.isValid() ? n.toInt() : -1;
}

Statement memoSearch(const MemoFilter& f)
{
    Conditions c;
    c.contains(f.remark, {QStringLiteral("S_CustomHistory.recContent")});
    c.customerContains(f.company, {QStringLiteral("S_CustomInfo.CustomCompany")});
    c.customerContains(f.name, {QStringLiteral("S_CustomInfo.CustomName")});
    c.contains(f.subject, {QStringLiteral("S_CustomHistory.recSubject")});
    c.customerContains(f.province, {QStringLiteral("S_CustomInfo.CustomProvince")});
    c.customerContains(f.address, {QStringLiteral("S_CustomInfo.CompanyAddress")});
    c.customerContains(f.city, {QStringLiteral("S_CustomInfo.CustomCity")});
    c.customerContains(f.phone, {QStringLiteral("S_CustomInfo.mobileNo"), QStringLiteral("S_CustomInfo.ContactTel")});
    c.days(QStringLiteral("S_CustomHistory.recTime"), f.first, f.last);
    return {QStringLiteral("select ") + kColumns
            + QStringLiteral("S_CustomHistory.recContent, S_CustomInfo.CustomNo, S_CustomInfo.CompanyAddress, "
                             "S_CustomInfo.CustomProvince, S_CustomInfo.CustomCity, S_CustomHistory.NextContent")
            + from(c) + QStringLiteral("S_CustomHistory.recNo = 'remark'") + c.sql(),
        c.values()};
}

QString memoOrder()
{
    return QStringLiteral("recTime DESC, CHistoryID DESC");
}

} // namespace HistoryQueries

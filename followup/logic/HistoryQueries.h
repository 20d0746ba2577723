#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The SQL of the contact-history search and the memo search: contact records (or memo notes) of existing
 * customers with their customers' columns, filtered by typed texts (trimmed, matched literally anywhere in the
 * column) and whole days of the record date or the reminder date. Every value is bound.
 */
namespace HistoryQueries {

/** A select and its bound values, without order. */
struct Statement
{
    QString sql;
    QVariantList values;
};

enum class DateField {
    RecordDate, // recTime
    ReminderDate, // nextTime
};

/** The boxes of the contact-history search, as typed. */
struct ContactFilter
{
    QString nextContent; // "提醒内容"
    QString company; // "公司名称"
    QString name; // "客户姓名"
    QString subject; // "记录摘要"
    QString province; // "省份"
    QString address; // "单位地址"
    QString city; // "城市"
    QString whoDo; // "经手人"
    QString howDo; // "处理意见"
    QString phone; // "手机或电话": mobile or telephone
    DateField dateField = DateField::RecordDate;
    QDate first; // invalid: no lower bound
    QDate last; // invalid: no upper bound
};

/** The boxes of the memo search, as typed. */
struct MemoFilter
{
    QString remark; // "备注"
    QString company;
    QString name;
    QString subject;
    QString province;
    QString address;
    QString city;
    QString phone;
    QDate first;
    QDate last;
};

/// The contact records a filter finds. The reminder date and time are the columns THEDT and THETM (nextTime under
/// other names, so that sorting on them follows time); recSubject, howDo and NextContent come again as lastSubject,
/// lastHowDo and remindContent for the reminder-date list's own titles.
Statement contactSearch(const ContactFilter& filter);
/// The order the list opens in: newest record date, or latest reminder date (records without one last).
QString contactOrder(DateField dateField);
/// The statement that counts the rows of contactSearch; without any condition it counts on indexes alone.
Statement countStatement(const ContactFilter& filter);
/// The number of rows of contactSearch; -1 with the error on failure.
int countContacts(const QSqlDatabase& db, const ContactFilter& filter, QString* error = nullptr);

/// The memo notes a filter finds, newest first by memoOrder().
Statement memoSearch(const MemoFilter& filter);
QString memoOrder();

/// Whether a filter sets any condition at all.
bool isEmpty(const ContactFilter& filter);

} // namespace HistoryQueries

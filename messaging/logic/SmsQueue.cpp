/*
 * Writes composed messages into Ready_sms as rows and changes a row's text only while it still
 * waits. Both queueing functions give SmsSqlText::execEach a statement and a lambda that binds one
 * row, so a list goes in whole or not at all. lookUp builds the kind of Recipient that
 * queueRecipients stores, in a read of its own outside that transaction. editText trusts the row
 * count of its own update and reads the state only afterwards, to explain a miss.
 */
#include "messaging/logic/SmsQueue.h"

#include "core/logic/PhoneTexts.h"
#include "messaging/logic/ReadyQueue.h"
#include "messaging/logic/SmsSql.h"
#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SmsQueue {

namespace {
const QString kUnknown = QStringLiteral("未知");

QString withoutSemicolons(QString text)
{
    return text.remove(QLatin1Char(';'));
}
} // namespace

Recipient lookUp(const QSqlDatabase& db, const QString& number, QString* error)
{
    // These defaults also come back when the query fails, since next() is then false; the result
    // alone does not tell a failure from an unknown number.
    Recipient r {number, kUnknown, kUnknown, GetMobileCarrier(number)};
    // When several customers share the number, the lowest CustomId wins. The inner join passes
    // over a customer whose NodeId has no S_ClassType row.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select S_ClassType.NodeName, S_CustomInfo.CustomName, S_CustomInfo.MobileType "
                       "from S_CustomInfo join S_ClassType on S_CustomInfo.NodeId = S_ClassType.ClassId "
                       "where S_CustomInfo.mobileNo = ? order by S_CustomInfo.CustomId limit 1"),
        {number}, error);
    if (q.next()) {
        r.nodeName = q.value(0).toString();
        r.customName = q.value(1).toString();
        // A null or empty MobileType keeps the carrier found by prefix.
        if (!q.value(2).toString().isEmpty())
            r.carrier = q.value(2).toString();
    }
    r.nodeName = withoutSemicolons(r.nodeName);
    r.customName = withoutSemicolons(r.customName);
    r.carrier = withoutSemicolons(r.carrier);
    return r;
}

int queueRecipients(const QSqlDatabase& db, const QString& text, const QList<Recipient>& recipients, QString* error)
{
    return SmsSqlText::execEach(db,
        QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, priorType, "
                       "WhoSend) values (?, ?, ?, ?, ?, 0, '默认')"),
        int(recipients.size()),
        [&](QSqlQuery& q, int i) {
            // Values fill the placeholders by position, so these calls must keep the order of the
            // column list.
            const Recipient& r = recipients.at(i);
            q.addBindValue(text);
            q.addBindValue(r.number);
            q.addBindValue(r.nodeName);
            q.addBindValue(r.customName);
            q.addBindValue(r.carrier);
        },
        error);
}

int queueNumbers(const QSqlDatabase& db, const QString& text, const QStringList& numbers, QString* error)
{
    return SmsSqlText::execEach(db, QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo) values (?, ?)"),
        int(numbers.size()),
        [&](QSqlQuery& q, int i) {
            q.addBindValue(text);
            q.addBindValue(numbers.at(i));
        },
        error);
}

int waiting(const QSqlDatabase& db)
{
    return ReadyQueue::count(db);
}

EditResult editText(const QSqlDatabase& db, qint64 readySmsId, const QString& text, QString* error)
{
    // State test and write are one statement, so no run can take the row between them.
    QSqlQuery q = Db::query(db,
        QStringLiteral("update Ready_sms set SmsInfo = ? where ReadySmsId = ? and coalesce(SendState, 0) = ?"),
        {text, readySmsId, int(ReadyQueue::Waiting)}, error);
    if (!q.isActive())
        return EditResult::Failed;
    if (q.numRowsAffected() > 0)
        return EditResult::Saved;
    QString problem;
    const QVariant state
        = Db::scalar(db, QStringLiteral("select coalesce(SendState, 0) from Ready_sms where ReadySmsId = ?"),
            {readySmsId}, &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return EditResult::Failed;
    }
    // No row gives an invalid value. A row that exists counts as taken, whatever its state reads
    // by now.
    return state.isValid() ? EditResult::InFlight : EditResult::Gone;
}

QStringList numberListQuestions(const QString& number)
{
    // A wrong length does not end the checks, and a repeated character is asked about again:
    // "1-2-3" gives three questions, one for its length and two for the dashes.
    QStringList questions;
    if (number.size() != 11)
        questions << QStringLiteral("手机号码%1不是11位，返回检查吗？").arg(number);
    for (const QChar c : number) {
        // This form of arg() fills both markers in one pass, so a "%2" inside the number stays as
        // typed.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            questions << QStringLiteral("手机号码%1包含非数字%2，返回检查吗？").arg(number, QString(c));
    }
    return questions;
}

} // namespace SmsQueue

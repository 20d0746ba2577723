/*
 * Reads the envelope queue joined to its customers, turns a row into the texts of a layout and
 * takes rows off. forEachQueued does the reading, and removeWithoutAddress builds on it: it first
 * collects the ids of rows without an address and then deletes them in one transaction. The
 * salutation chosen by the caller enters through values(), which asks prefix() for the text.
 */
#include "shop/logic/Envelopes.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>

namespace Envelopes {

QString styleName(Salutation style)
{
    switch (style) {
    case Salutation::None:
        return QStringLiteral("无称呼");
    case Salutation::Position:
        return QStringLiteral("职位");
    case Salutation::MissOrMister:
        break;
    }
    return QStringLiteral("小姐或先生");
}

QString prefix(Salutation style, const QString& customSex, const QString& customPosition)
{
    switch (style) {
    case Salutation::None:
        return {};
    case Salutation::Position:
        return customPosition;
    case Salutation::MissOrMister:
        break;
    }
    // A sex that is neither of the two words, an empty one included, gives no salutation rather
    // than a guessed one.
    if (customSex == QStringLiteral("男"))
        return QStringLiteral("先生");
    if (customSex == QStringLiteral("女"))
        return QStringLiteral("小姐");
    return {};
}

// The join to S_CustomInfo is an inner one, so a queue row whose customer is gone is not listed;
// clear() deletes such rows too.
QString queueSelect()
{
    // A left join: a customer without a directory (or whose directory is gone) stays in the queue.
    return QStringLiteral(
        "select coalesce(S_ClassType.NodeName, '') as nodeName, S_CustomInfo.CustomName, S_CustomInfo.CustomSex, "
        "S_CustomInfo.CustomPosition, S_CustomInfo.CustomCompany, S_CustomInfo.CompanyAddress, "
        "S_CustomInfo.postCode, S_CustomInfo.CustomPart, S_CustomInfo.customType, S_CustomInfo.mobileNo, "
        "S_CustomInfo.ContactTel, S_CustomInfo.customId, S_PrintCoverTemp.PrintCoverTempID "
        "from S_PrintCoverTemp join S_CustomInfo on S_CustomInfo.customId = S_PrintCoverTemp.customId "
        "left join S_ClassType on S_ClassType.ClassId = S_CustomInfo.nodeId");
}

const QStringList& fieldNames()
{
    // These must stay the same as the keys values() fills, or a layout field would find no text.
    static const QStringList names {QStringLiteral("yzbm"), QStringLiteral("sjdz"), QStringLiteral("sjgs"),
        QStringLiteral("sjrsj"), QStringLiteral("ch"), QStringLiteral("sjr")};
    return names;
}

QVariantMap values(const QSqlRecord& row, Salutation style)
{
    const auto text = [&row](const char* field) { return row.value(QString::fromLatin1(field)).toString(); };
    return {{QStringLiteral("yzbm"), text("postCode")}, {QStringLiteral("sjdz"), text("CompanyAddress")},
        {QStringLiteral("sjgs"), text("CustomCompany")}, {QStringLiteral("sjrsj"), text("mobileNo")},
        {QStringLiteral("ch"), prefix(style, text("CustomSex"), text("CustomPosition"))},
        {QStringLiteral("sjr"), text("CustomName")}};
}

bool forEachQueued(
    const QSqlDatabase& db, int limit, const std::function<bool(const QSqlRecord&)>& visit, QString* error)
{
    QSqlQuery q(db);
    // Has to be set before exec; it lets Qt drop each record after it is read instead of caching
    // the result.
    q.setForwardOnly(true);
    QString sql = queueSelect() + QStringLiteral(" order by S_PrintCoverTemp.PrintCoverTempID");
    // A limit of 0 is passed on and visits nothing; a negative one leaves the clause out.
    if (limit >= 0)
        sql += QStringLiteral(" limit %1").arg(limit);
    if (!q.exec(sql)) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return false;
    }
    while (q.next()) {
        // A visitor that stops early is a success, not a read failure.
        if (!visit(q.record()))
            return true;
    }
    // next() returns false both at the end and on an error, so lastError() tells a finished queue
    // from a broken read.
    if (q.lastError().isValid()) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return false;
    }
    return true;
}

int queuedCount(const QSqlDatabase& db)
{
    // Uses the same inner join as queueSelect, so the count leaves out rows whose customer is
    // gone, as the list does.
    return Db::scalar(db,
        QStringLiteral("select count(*) from S_PrintCoverTemp join S_CustomInfo "
                       "on S_CustomInfo.customId = S_PrintCoverTemp.customId"))
        .toInt();
}

bool remove(const QSqlDatabase& db, int printCoverTempId, QString* error)
{
    return Db::exec(
        db, QStringLiteral("delete from S_PrintCoverTemp where PrintCoverTempID = ?"), {printCoverTempId}, error);
}

int removeWithoutAddress(const QSqlDatabase& db, QString* error)
{
    // The rows drawn red, by the same test: SQLite's trim() keeps a full-width blank ("\u3000").
    QList<int> blank;
    // The ids are gathered before the first delete, so no row is removed while the select is still
    // stepping through the table.
    const bool read = forEachQueued(
        db, -1,
        [&blank](const QSqlRecord& row) {
            if (addressMissing(row.value(QStringLiteral("CompanyAddress"))))
                blank << row.value(QStringLiteral("PrintCoverTempID")).toInt();
            return true;
        },
        error);
    if (!read)
        return -1;
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return -1;
    }
    // One failed delete leaves before the commit, so a partly emptied queue is not committed.
    for (int id : std::as_const(blank)) {
        if (!remove(db, id, error))
            return -1;
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return -1;
    }
    // 0 means that no row lacked an address; failures have returned -1 before this.
    return int(blank.size());
}

bool clear(const QSqlDatabase& db, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_PrintCoverTemp"), {}, error);
}

bool addressMissing(const QVariant& companyAddress)
{
    // A NULL address converts to an empty string and so counts as missing.
    return companyAddress.toString().trimmed().isEmpty();
}

} // namespace Envelopes

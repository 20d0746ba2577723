/*
 * Keeps the lookup table S_CustomPhone in step with S_CustomInfo and answers which customers a
 * caller's number belongs to. The database's own triggers put customer ids on a waiting list,
 * S_CustomPhoneDirty; update() takes ids off it and replaces their numbers in the same
 * transaction, so an id leaves the list only together with its fresh rows. customersOf() reads the
 * lookup table alone and never the waiting list, so changes not yet taken in by update() do not
 * show in its answer.
 */
#include "customers/logic/CustomerPhones.h"

#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace CustomerPhones {

namespace {

struct Trigger
{
    const char* name;
    const char* sql;
};

// The update trigger lists both the old and the new id: if CustomId itself changes, the rows
// stored under the old id must be cleared as well. It fires when a statement sets one of the three
// columns, even to the same value. "or ignore" lets a customer already waiting be listed again
// without failing the user's write.
const Trigger kTriggers[] = {
    {"TR_CustomInfo_PhoneInsert",
        "CREATE TRIGGER TR_CustomInfo_PhoneInsert AFTER INSERT ON S_CustomInfo BEGIN "
        "INSERT OR IGNORE INTO S_CustomPhoneDirty (CustomId) VALUES (new.CustomId); END"},
    {"TR_CustomInfo_PhoneUpdate",
        "CREATE TRIGGER TR_CustomInfo_PhoneUpdate AFTER UPDATE OF mobileNo, ContactTel, CustomId ON S_CustomInfo "
        "BEGIN INSERT OR IGNORE INTO S_CustomPhoneDirty (CustomId) VALUES (old.CustomId); "
        "INSERT OR IGNORE INTO S_CustomPhoneDirty (CustomId) VALUES (new.CustomId); END"},
    {"TR_CustomInfo_PhoneDelete",
        "CREATE TRIGGER TR_CustomInfo_PhoneDelete AFTER DELETE ON S_CustomInfo BEGIN "
        "INSERT OR IGNORE INTO S_CustomPhoneDirty (CustomId) VALUES (old.CustomId); END"},
};

// Returns false so that callers can report and leave in one statement; a null `error` is allowed.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// These codes are stored in S_CustomPhone.Kind and read back by kindOf(), so the two must change
// together, and rows already stored keep the old codes until they are read again.
int kindCode(PhoneNumbers::Kind kind)
{
    switch (kind) {
    case PhoneNumbers::Kind::Mobile:
        return 0;
    case PhoneNumbers::Kind::Landline:
        return 1;
    case PhoneNumbers::Kind::Other:
        return 2;
    }
    return 2;
}

PhoneNumbers::Kind kindOf(int code)
{
    switch (code) {
    case 0:
        return PhoneNumbers::Kind::Mobile;
    case 1:
        return PhoneNumbers::Kind::Landline;
    default:
        return PhoneNumbers::Kind::Other;
    }
}

} // namespace

// Looks for each trigger by name only; the SQL stored under that name is not compared with
// kTriggers.
bool isPrepared(const QSqlDatabase& db)
{
    for (const Trigger& t : kTriggers) {
        const int count
            = Db::scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'trigger' and name = ?"),
                {QString::fromLatin1(t.name)})
                  .toInt();
        if (count == 0)
            return false;
    }
    return true;
}

// One missing trigger is enough to recreate all three. Emptying S_CustomPhone also removes numbers
// of customers deleted while no trigger was there to list them; the numbers come back only with
// the next update().
bool prepare(const QSqlDatabase& db, QString* error)
{
    if (isPrepared(db))
        return true;
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    for (const Trigger& t : kTriggers) {
        if (!Db::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QString::fromLatin1(t.name)), {}, &problem)
            || !Db::exec(db, QString::fromLatin1(t.sql), {}, &problem))
            return fail(error, problem);
    }
    // Numbers written while the triggers were missing are unknown: every customer is read again.
    if (!Db::exec(db, QStringLiteral("delete from S_CustomPhone"), {}, &problem)
        || !Db::exec(db,
            QStringLiteral("insert or ignore into S_CustomPhoneDirty (CustomId) select CustomId from S_CustomInfo"), {},
            &problem))
        return fail(error, problem);
    if (!tx.commit())
        return fail(error, tx.error());
    return true;
}

int pending(const QSqlDatabase& db)
{
    return Db::scalar(db, QStringLiteral("select count(*) from S_CustomPhoneDirty")).toInt();
}

bool update(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, QString* error, int* updated, int most)
{
    if (updated)
        *updated = 0;
    // Asked before the transaction starts, so the usual case of an empty list takes no write lock.
    if (!Db::scalar(db, QStringLiteral("select exists (select 1 from S_CustomPhoneDirty)")).toBool())
        return true;
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    // Under the write lock nobody adds to the list: the customers read here are the first `most` of it.
    const QString listed = QStringLiteral("(select CustomId from S_CustomPhoneDirty order by CustomId limit %1)")
                               .arg(most > 0 ? most : -1);
    // The left join keeps listed customers that no longer exist, with null numbers: they still
    // have to be counted and taken off the list. `listed` is used three times and must pick the
    // same ids each time, hence its fixed order; a limit of -1 means no limit in SQLite.
    QSqlQuery changed = Db::query(db,
        QStringLiteral("select d.CustomId, c.mobileNo, c.ContactTel from S_CustomPhoneDirty d "
                       "left join S_CustomInfo c on c.CustomId = d.CustomId where d.CustomId in ")
            + listed,
        {}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    QSqlQuery insert(db);
    if (!insert.prepare(
            QStringLiteral("insert into S_CustomPhone (CustomId, Phone, AreaCode, Kind) values (?, ?, ?, ?)")))
        return fail(error, Db::errorText(db, insert.lastError()));
    // The old rows go before the new ones are inserted, so a number the customer no longer has
    // does not survive.
    if (!Db::exec(db, QStringLiteral("delete from S_CustomPhone where CustomId in ") + listed, {}, &problem))
        return fail(error, problem);
    int count = 0;
    while (changed.next()) {
        ++count;
        if (changed.value(1).isNull() && changed.value(2).isNull())
            continue; // deleted, or no numbers
        const QVariant id = changed.value(0);
        // A number standing in both the mobile and the telephone field is stored once.
        QList<PhoneNumbers::Number> numbers = PhoneNumbers::numbersIn(changed.value(1).toString(), areas);
        for (const PhoneNumbers::Number& n : PhoneNumbers::numbersIn(changed.value(2).toString(), areas)) {
            if (!numbers.contains(n))
                numbers << n;
        }
        for (const PhoneNumbers::Number& n : numbers) {
            // Longer runs of digits are left out of the index; the customer's other numbers are
            // still stored.
            if (n.number.size() > 32)
                continue;
            insert.bindValue(0, id);
            insert.bindValue(1, n.number);
            insert.bindValue(2, n.areaCode);
            insert.bindValue(3, kindCode(n.kind));
            if (!insert.exec())
                return fail(error, Db::errorText(db, insert.lastError()));
        }
    }
    // Ends the read of S_CustomPhoneDirty before rows are deleted from that same table.
    changed.finish();
    if (!Db::exec(db, QStringLiteral("delete from S_CustomPhoneDirty where CustomId in ") + listed, {}, &problem))
        return fail(error, problem);
    if (!tx.commit())
        return fail(error, tx.error());
    // Set only after the commit, so a failed run reports 0; deleted customers and those without
    // numbers are included.
    if (updated)
        *updated = count;
    return true;
}

// An empty list means either nobody or a failed query; only `error` tells them apart.
QList<int> customersOf(const QSqlDatabase& db, const PhoneNumbers::Number& caller, QString* error)
{
    QList<int> ids;
    if (caller.isEmpty())
        return ids;
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CustomId, AreaCode, Kind from S_CustomPhone where Phone = ? order by CustomId"),
        {caller.number}, &problem);
    if (!problem.isEmpty()) {
        fail(error, problem);
        return ids;
    }
    while (q.next()) {
        // The query has compared the digits alone, so the caller's number stands for the stored
        // one here; matches() then decides with the area code and kind. A customer can have
        // several rows with the same digits, for instance under two area codes, and is listed
        // once.
        const PhoneNumbers::Number stored {kindOf(q.value(2).toInt()), q.value(1).toString(), caller.number};
        const int id = q.value(0).toInt();
        if (PhoneNumbers::matches(caller, stored) && !ids.contains(id))
            ids << id;
    }
    return ids;
}

} // namespace CustomerPhones

/*
 * Writes call records, contacts and received messages from a phone into the database, skipping
 * those already there. The three write functions share one course: bring the number index up to
 * date, open a transaction, prepare the statements, check a row for a duplicate before inserting
 * it, and commit at the end. Numbers are compared through PhoneNumbers, so differently written
 * forms can match, and customers are looked up through firstCustomer. An error that ends a batch
 * goes through failed, which clears the count of added rows; a message row that cannot be inserted
 * is only counted.
 */
#include "messaging/logic/PhoneImports.h"

#include "core/logic/PhoneTexts.h"
#include "core/logic/Pinyin.h"
#include "customers/logic/CustomerPhones.h"
#include "customers/logic/CustomerRecord.h"
#include "messaging/logic/TelRecords.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QMultiHash>
#include <QSqlError>
#include <QSqlQuery>

using PhoneNumbers::Number;
using PhoneRecords::Contact;

namespace PhoneImports {

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool prepare(QSqlQuery& query, const QString& sql, QString* error)
{
    if (query.prepare(sql))
        return true;
    return fail(error, Db::describe(query.lastError().text(), {}));
}

// Numbers of one batch, found again whatever their formatting.
class NumberSet
{
public:
    void add(const Number& n, const QString& tag = {})
    {
        // Empty numbers are left out here and refused in contains, so two contacts without a
        // number never count as the same one.
        if (!n.isEmpty())
            m_numbers.insert(tag + QLatin1Char('|') + n.number, n);
    }
    bool contains(const Number& n, const QString& tag = {}) const
    {
        if (n.isEmpty())
            return false;
        // The key holds the tag and the number but no area code, so it only narrows the search and
        // several entries can share it; PhoneNumbers::matches decides.
        const auto range = m_numbers.equal_range(tag + QLatin1Char('|') + n.number);
        for (auto it = range.first; it != range.second; ++it) {
            if (PhoneNumbers::matches(n, it.value()))
                return true;
        }
        return false;
    }

private:
    QMultiHash<QString, Number> m_numbers;
};

// A value cut to what its column holds, never inside a surrogate pair.
QString fitted(const QString& column, const QString& value)
{
    const int max = CustomerRecord::rule(column).maxLength;
    if (max <= 0 || value.size() <= max)
        return value;
    // With a limit of 5 and a surrogate pair at positions 4 and 5, counted from 0, the cut moves
    // to 4 and the whole pair goes.
    int cut = max;
    if (value.at(cut - 1).isHighSurrogate())
        --cut;
    return value.left(cut);
}

// A batch that fails writes nothing (its transaction is rolled back).
template<class Result> Result failed(Result result, const QString& error)
{
    result.ok = false;
    result.error = error;
    result.added = 0;
    // Only a result type with a stored list has flags to clear; after a rollback none of them may
    // remain set.
    if constexpr (requires { result.stored; })
        result.stored.fill(false);
    return result;
}

int firstCustomer(const QSqlDatabase& db, const Number& n, QString* error)
{
    // -1 stands both for no customer and for a failed lookup, so callers must look at the error
    // text as well.
    const QList<int> ids = CustomerPhones::customersOf(db, n, error);
    return ids.isEmpty() ? -1 : ids.first();
}

} // namespace

Number numberOf(const QString& text, const PhoneNumbers::AreaCodeSet& areas)
{
    const QList<Number> numbers = PhoneNumbers::numbersIn(text, areas);
    return numbers.isEmpty() ? Number() : numbers.first();
}

bool prepareNumberIndex(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, QString* error)
{
    // update runs only once prepare has succeeded. The write functions call this ahead of their
    // own transaction, so the rollback of a failed batch does not cover it.
    return CustomerPhones::prepare(db, error) && CustomerPhones::update(db, areas, error);
}

// ---------------------------------------------------------------------------------------------------------------
// Calls

QString callKindText(CallKind kind)
{
    switch (kind) {
    case CallKind::Dialled:
        return QStringLiteral("手机去电");
    case CallKind::Received:
        return QStringLiteral("手机来电");
    case CallKind::Missed:
        return QStringLiteral("未接手机来电");
    }
    return {};
}

CallKind callKindOf(int type, const QString& duration)
{
    // The duration matters only for type 1: with "0" the call is missed, with "35" received. Type
    // 2 is dialled even with "0", and any other type ends up as missed.
    if (type == 2)
        return CallKind::Dialled;
    if (type == 1 && duration != QLatin1String("0"))
        return CallKind::Received;
    return CallKind::Missed;
}

CallNumber analyseCallNumber(const QString& number, const PhoneNumbers::AreaCodeSet& areas)
{
    QString n = number.trimmed();
    for (const QChar c : {QChar(u' '), QChar(u'-'), QChar(u'('), QChar(u')')})
        n.remove(c);
    Number found = PhoneNumbers::normalise(n, areas);
    // Digits dialled in front can hide the real number. Five of them before an 11-digit mobile
    // number make 16 characters: the last 11 are tried first, then the last 12, and the first form
    // recognised wins. From 13 characters on, either tail really drops something.
    if (found.kind == PhoneNumbers::Kind::Other && n.size() >= 13) {
        for (const int tail : {11, 12}) {
            const Number shorter = PhoneNumbers::normalise(n.right(tail), areas);
            if (shorter.kind != PhoneNumbers::Kind::Other) {
                found = shorter;
                break;
            }
        }
    }
    CallNumber result;
    result.number = found;
    switch (found.kind) {
    case PhoneNumbers::Kind::Mobile:
        result.mobile = found.number;
        break;
    case PhoneNumbers::Kind::Landline:
        result.areaCode = found.areaCode;
        result.landline = found.number;
        break;
    // An unrecognised number keeps its original text, separators included, in the landline field;
    // only the blanks around it go.
    case PhoneNumbers::Kind::Other:
        result.landline = number.trimmed();
        break;
    }
    return result;
}

QString durationText(const QString& seconds)
{
    if (seconds.isEmpty() || seconds == QLatin1String("0"))
        return QStringLiteral("0");
    // elapsedText is handed milliseconds: "65" becomes 65000. Text that is not a whole number
    // converts to 0.
    return TelRecords::elapsedText(seconds.toLongLong() * 1000);
}

CallsWritten writeCalls(
    const QSqlDatabase& db, const QList<Call>& calls, const PhoneNumbers::AreaCodeSet& areas, const Progress& progress)
{
    CallsWritten result;
    const auto failWith = [&result](const QString& error) { return failed(result, error); };
    QString error;
    if (!prepareNumberIndex(db, areas, &error))
        return failWith(error);
    Db::Transaction tx(db);
    if (!tx.isActive())
        return failWith(tx.error());
    // near fetches candidates by time alone. The numbers are compared in code, because
    // userDefField1 holds them as the phone gave them.
    QSqlQuery near(db);
    QSqlQuery insert(db);
    if (!prepare(near,
            QStringLiteral("select userDefField1 from S_TelRecord where userDefField10 >= ? and userDefField10 <= ?"),
            &error)
        || !prepare(insert,
            QStringLiteral("insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField3, "
                           "userDefField4, userDefField5, userDefField10, userDefField7, RecordTime) "
                           "values (?, ?, ?, ?, ?, ?, ?, '1', ?)"),
            &error))
        return failWith(error);

    for (qsizetype i = 0; i < calls.size(); ++i) {
        const Call& call = calls.at(i);
        const CallNumber analysed = analyseCallNumber(call.number, areas);
        // Less than 68 seconds apart, earlier or later; rows of this batch are in the table already.
        near.addBindValue(DbDates::bind(call.time.addSecs(-67)));
        // Both ends are inclusive: a call at 10:00:00 is compared with rows from 09:58:53 to
        // 10:01:07.
        near.addBindValue(DbDates::bind(call.time.addSecs(67)));
        if (!near.exec())
            return failWith(Db::errorText(db, near.lastError()));
        bool duplicate = false;
        while (!duplicate && near.next()) {
            const Number stored = analyseCallNumber(near.value(0).toString(), areas).number;
            duplicate
                = PhoneNumbers::matches(analysed.number, stored) || PhoneNumbers::matches(stored, analysed.number);
        }
        // Ends the read, so that no open cursor is left while inserting.
        near.finish();
        if (duplicate) {
            ++result.duplicates;
        } else {
            const int customId = firstCustomer(db, analysed.number, &error);
            if (!error.isEmpty())
                return failWith(error);
            // The order follows the insert's columns: seven values, then the literal '1' for
            // userDefField7, which takes no value here, then the duration for RecordTime. The raw
            // number goes to userDefField1, the text the duplicate check reads later. A caller who
            // is no customer is stored with CustomId -1.
            for (const QVariant& v : QVariantList {customId, call.number, callKindText(call.kind), analysed.areaCode,
                     analysed.landline, analysed.mobile, DbDates::bind(call.time), durationText(call.duration)})
                insert.addBindValue(v);
            if (!insert.exec())
                return failWith(Db::errorText(db, insert.lastError()));
            ++result.added;
        }
        if (progress)
            progress(int(i) + 1, int(calls.size()));
    }
    if (!tx.commit())
        return failWith(tx.error());
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Contacts

ContactsWritten writeContacts(const QSqlDatabase& db, const QList<Contact>& contacts, int classId,
    const PhoneNumbers::AreaCodeSet& areas, const QDate& today, const Progress& progress)
{
    using namespace PhoneRecords;
    ContactsWritten result;
    const auto failWith = [&result](const QString& error) { return failed(result, error); };
    QString error;
    if (!prepareNumberIndex(db, areas, &error))
        return failWith(error);
    Db::Transaction tx(db);
    if (!tx.isActive())
        return failWith(tx.error());

    // The insert is generated from this list, one placeholder for each name. The values further
    // down must keep the same order and length, and columns[n] there picks the width limit by
    // position, so a column added in the middle shifts those indexes.
    const QStringList columns = {QStringLiteral("nodeId"), QStringLiteral("CustomBirth"),
        QStringLiteral("CustomCompany"), QStringLiteral("CustomPosition"), QStringLiteral("MyField10"),
        QStringLiteral("CustomName"), QStringLiteral("ContactTel"), QStringLiteral("mobileNo"),
        QStringLiteral("MobileType"), QStringLiteral("contactFax"), QStringLiteral("CompanyAddress"),
        QStringLiteral("CustomCity"), QStringLiteral("CustomProvince"), QStringLiteral("ContactEmail"),
        QStringLiteral("customweb"), QStringLiteral("MyField11"), QStringLiteral("curDate"), QStringLiteral("NAMEPY"),
        QStringLiteral("COMPANYPY")};
    QSqlQuery insert(db);
    QSqlQuery sameName(db);
    QSqlQuery nameOnly(db);
    // Customers stored before this batch: rows it adds never make later rows of it duplicates by name alone.
    const qint64 storedBefore
        = Db::scalar(db, QStringLiteral("select coalesce(max(CustomId), 0) from S_CustomInfo"), {}, &error)
              .toLongLong();
    if (!error.isEmpty())
        return failWith(error);
    if (!prepare(insert,
            QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
                .arg(columns.join(QLatin1Char(',')),
                    QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
            &error)
        || !prepare(
            sameName, QStringLiteral("select ContactTel, mobileNo from S_CustomInfo where CustomName = ?"), &error)
        || !prepare(nameOnly,
            QStringLiteral("select 1 from S_CustomInfo where CustomName = ? and CustomId <= ? "
                           "and coalesce(trim(mobileNo), '') = '' and coalesce(trim(ContactTel), '') = '' limit 1"),
            &error))
        return failWith(error);

    // Numbers of the rows added in this run, in two sets because a mobile number identifies a
    // contact by itself, while another phone number does so only together with the name.
    NumberSet batchMobiles;
    NumberSet batchNamePhones;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts.at(i);
        const QString mobile = c[MobileNo].trimmed();
        const QString name = c[CustomName].trimmed();
        // The usual phone, else the work phone, else the home phone.
        QString phone;
        // Only this first non-empty phone serves the duplicate check; the stored ContactTel gets
        // all three.
        for (const int field : {int(NomalTel), int(WorkTel), int(HomeTel)}) {
            if (phone.isEmpty())
                phone = c[field].trimmed();
        }
        const Number mobileNumber = numberOf(mobile, areas);
        bool duplicate = false;
        // A mobile text, when there is one, decides alone: the same name with another mobile
        // number is another customer. Without it, name and phone decide together, or the name
        // alone if there is no phone. A contact whose mobile text holds no number, or who has
        // neither mobile nor name, is added unchecked.
        if (!mobile.isEmpty()) {
            if (!mobileNumber.isEmpty()) {
                duplicate = batchMobiles.contains(mobileNumber) || firstCustomer(db, mobileNumber, &error) >= 0;
                if (!error.isEmpty())
                    return failWith(error);
            }
        } else if (!name.isEmpty() && !phone.isEmpty()) {
            const Number phoneNumber = numberOf(phone, areas);
            if (!phoneNumber.isEmpty()) {
                const QString tag = name.toCaseFolded();
                duplicate = batchNamePhones.contains(phoneNumber, tag);
                // Customers of that name are few (the name is indexed): their phone fields are read as numbers.
                if (!duplicate) {
                    sameName.addBindValue(name);
                    if (!sameName.exec())
                        return failWith(Db::errorText(db, sameName.lastError()));
                }
                while (!duplicate && sameName.isActive() && sameName.next()) {
                    // The space keeps the end of ContactTel from running straight into mobileNo.
                    const QString fields
                        = sameName.value(0).toString() + QLatin1Char(' ') + sameName.value(1).toString();
                    for (const Number& n : PhoneNumbers::numbersIn(fields, areas)) {
                        if (PhoneNumbers::matches(phoneNumber, n) || PhoneNumbers::matches(n, phoneNumber)) {
                            duplicate = true;
                            break;
                        }
                    }
                }
                sameName.finish();
            }
        } else if (!name.isEmpty() && phone.isEmpty()) {
            // A name without any number is the stored customer of that name who has no number either: the same
            // phone book imported again adds nobody twice.
            nameOnly.addBindValue(name);
            // With 40 as the highest CustomId before the run, two new people of one name without
            // numbers are both added, say as 41 and 42. On the next import the limit is 42 and
            // both are skipped.
            nameOnly.addBindValue(storedBefore);
            if (!nameOnly.exec())
                return failWith(Db::errorText(db, nameOnly.lastError()));
            duplicate = nameOnly.next();
            nameOnly.finish();
        }
        if (duplicate) {
            ++result.duplicates;
        } else {
            QStringList tels;
            for (const int field : {int(NomalTel), int(WorkTel), int(HomeTel)}) {
                if (!c[field].trimmed().isEmpty())
                    tels << c[field].trimmed();
            }
            QString carrier;
            // The normalised form is preferred for the carrier lookup, as the raw text may hold
            // more than the bare number; text not recognised as a mobile number is looked up as it
            // is.
            if (!mobile.isEmpty())
                carrier = GetMobileCarrier(mobileNumber.isMobile() ? mobileNumber.number : mobile);
            // A birthday that does not parse is stored as NULL and does not stop the row.
            const QDateTime birth = DbDates::parse(c[Birthday]);
            const QVariantList values = {classId, birth.isValid() ? DbDates::bind(birth) : QVariant(),
                fitted(columns[2], c[CompanyName]), fitted(columns[3], c[Position]), fitted(columns[4], c[Nickname]),
                fitted(columns[5], name), fitted(columns[6], tels.join(QLatin1Char(' '))), fitted(columns[7], mobile),
                carrier, fitted(columns[9], c[CustomFax]), fitted(columns[10], c[Street]), fitted(columns[11], c[City]),
                fitted(columns[12], c[State]), fitted(columns[13], c[Email]), fitted(columns[14], c[Web]),
                fitted(columns[15], c[Notes]), DbDates::bind(today), fitted(columns[17], searchInitials(name)),
                fitted(columns[18], searchInitials(c[CompanyName]))};
            for (const QVariant& v : values)
                insert.addBindValue(v);
            if (!insert.exec())
                return failWith(Db::errorText(db, insert.lastError()));
            ++result.added;
            // Only rows really inserted enter the sets, under the same choice of key as in the
            // check above; a duplicate already has its counterpart there or in the database.
            if (!mobile.isEmpty())
                batchMobiles.add(mobileNumber);
            else if (!name.isEmpty() && !phone.isEmpty())
                batchNamePhones.add(numberOf(phone, areas), name.toCaseFolded());
        }
        if (progress)
            progress(int(i) + 1, int(contacts.size()));
    }
    if (!tx.commit())
        return failWith(tx.error());
    return result;
}

// Gives the indexes into rows, ascending, of the contacts the phone already holds. The phone's
// list is turned into two number sets first, so a row needs hash lookups and no walk over all
// phone contacts.
QList<int> alreadyOnPhone(
    const QList<Contact>& rows, const QList<Contact>& phone, const PhoneNumbers::AreaCodeSet& areas)
{
    using namespace PhoneRecords;
    NumberSet mobiles;
    NumberSet namedWorkPhones;
    for (const Contact& c : phone) {
        // A phone contact with a mobile text is known by that alone; its work phone is not
        // entered, so a row sharing only name and work phone with it is not found.
        if (!c[MobileNo].trimmed().isEmpty()) {
            mobiles.add(numberOf(c[MobileNo], areas));
        } else if (!c[WorkTel].trimmed().isEmpty() && !c[CustomName].trimmed().isEmpty()) {
            namedWorkPhones.add(numberOf(c[WorkTel], areas), c[CustomName].trimmed());
        }
    }
    QList<int> found;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Contact& r = rows.at(i);
        const QString name = r[CustomName].trimmed();
        // A row without a mobile number gives an empty Number, for which contains returns false,
        // leaving the work phone test. The names must agree exactly there, apart from blanks
        // around them.
        if (mobiles.contains(numberOf(r[MobileNo], areas))
            || (!name.isEmpty() && namedWorkPhones.contains(numberOf(r[WorkTel], areas), name)))
            found << int(i);
    }
    return found;
}

// ---------------------------------------------------------------------------------------------------------------
// Received messages

QString storedSender(const QString& sender, const PhoneNumbers::AreaCodeSet& areas)
{
    const QString s = sender.trimmed();
    const Number n = PhoneNumbers::normalise(s, areas);
    if (n.isMobile()) {
        // The short form is used only if prefix and number make up the whole text:
        // "+8613800138000" becomes "13800138000", while other text stays as received, trimmed.
        // These spellings of one sender thus become one for the duplicate check and the senders
        // cache.
        for (const QLatin1String prefix : {QLatin1String("+86"), QLatin1String("86"), QLatin1String("")}) {
            if (s == prefix + n.number)
                return n.number;
        }
    }
    return s;
}

QString senderCarrier(const QString& sender, bool serviceAsXiaolingtong)
{
    // This test must come before the general lookup to win over it; with the flag off, numbers
    // starting with 106 go to the lookup as well.
    if (serviceAsXiaolingtong && sender.startsWith(QLatin1String("106")))
        return QStringLiteral("小灵通");
    return GetMobileCarrier(sender);
}

MessagesWritten writeMessages(const QSqlDatabase& db, const QList<Message>& messages,
    const PhoneNumbers::AreaCodeSet& areas, bool serviceAsXiaolingtong, const Progress& progress)
{
    MessagesWritten result;
    // One flag for each input message, at the same index; true means the message is in the table,
    // whether added now or found there.
    result.stored = QList<bool>(messages.size(), false);
    const auto failWith = [&result](const QString& error) { return failed(result, error); };
    QString error;
    if (!prepareNumberIndex(db, areas, &error))
        return failWith(error);
    Db::Transaction tx(db);
    if (!tx.isActive())
        return failWith(tx.error());
    QSqlQuery same(db);
    QSqlQuery customer(db);
    QSqlQuery insert(db);
    // collate binary compares the text exactly, so messages differing only in case are two
    // messages.
    if (!prepare(same,
            QStringLiteral("select 1 from Receive_Sms where MobileNo = ? and sms_time = ? "
                           "and sms_content = ? collate binary limit 1"),
            &error)
        || !prepare(customer,
            QStringLiteral("select t.nodeName, c.CustomName, c.CustomCompany, c.MobileType from S_CustomInfo c "
                           "left join S_ClassType t on t.ClassId = c.nodeId where c.CustomId = ?"),
            &error)
        || !prepare(insert,
            QStringLiteral("insert into Receive_Sms (MobileNo, sms_time, sms_content, MobileType, nodeName, "
                           "CustomName, CustomCompany) values (?, ?, ?, ?, ?, ?, ?)"),
            &error))
        return failWith(error);

    struct Sender
    {
        QString carrier;
        QString node;
        QString name;
        QString company;
    };
    QHash<QString, Sender> senders;
    const QString unknown = QStringLiteral("未知");
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message& m = messages.at(i);
        const QString sender = storedSender(m.sender, areas);
        // Sender and time are both part of the duplicate key; a message lacking either enters no
        // count and its stored flag stays false.
        if (sender.isEmpty() || !m.time.isValid())
            continue;
        // The same bound value serves the check and the insert, so a message imported again meets
        // an equal sms_time.
        const QVariant time = DbDates::bind(m.time);
        same.addBindValue(sender);
        same.addBindValue(time);
        same.addBindValue(m.text);
        // Runs inside the transaction, so a message repeated within this batch is found once its
        // first copy is inserted.
        if (!same.exec())
            return failWith(Db::errorText(db, same.lastError()));
        const bool duplicate = same.next();
        same.finish();
        if (duplicate) {
            ++result.duplicates;
            result.stored[i] = true;
        } else {
            auto found = senders.find(sender);
            if (found == senders.end()) {
                Sender s {senderCarrier(sender, serviceAsXiaolingtong), unknown, unknown, unknown};
                const int id = firstCustomer(db, PhoneNumbers::normalise(sender, areas), &error);
                if (!error.isEmpty())
                    return failWith(error);
                customer.addBindValue(id);
                if (id >= 0 && customer.exec() && customer.next())
                    s = {customer.value(3).toString(), customer.value(0).toString(), customer.value(1).toString(),
                        customer.value(2).toString()};
                customer.finish();
                found = senders.insert(sender, s);
            }
            for (const QVariant& v :
                QVariantList {sender, time, m.text, found->carrier, found->node, found->name, found->company})
                insert.addBindValue(v);
            // A row that cannot be written is counted; the others go on.
            if (insert.exec()) {
                ++result.added;
                result.stored[i] = true;
            } else {
                ++result.failed;
                // The first row error is kept for the caller while ok is left as it was; the
                // separate local error is for failures that end the batch.
                if (result.error.isEmpty())
                    result.error = Db::errorText(db, insert.lastError());
            }
        }
        if (progress)
            progress(int(i) + 1, int(messages.size()));
    }
    // A failed commit turns all stored flags back to false, overriding what the loop marked.
    if (!tx.commit())
        return failWith(tx.error());
    return result;
}

} // namespace PhoneImports

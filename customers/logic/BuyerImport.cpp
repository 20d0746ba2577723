/*
 * Turns rows of an order export into customers, adding new buyers and recognising known ones by
 * their telephone numbers. requiredFields(), lengthFaults() and titleFilter() let a caller check
 * and narrow the rows; importBuyers() then does the writing. It reads each row through buyerOf(),
 * looks for the buyer among the stored customers and then among those added in this run, and
 * either appends him or, on request, fills his empty e-mail and Wangwang account. Rows are written
 * in chunks, one transaction per chunk and a savepoint around each row's writes, so a bad row
 * costs only itself and a failed commit only its chunk.
 */
#include "customers/logic/BuyerImport.h"

#include "customers/logic/AreaAids.h"
#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerImport.h"
#include "customers/logic/CustomerPhones.h"
#include "platform/logic/CsvTable.h"
#include "platform/logic/Database.h"

#include <QHash>
#include <QSqlQuery>

namespace BuyerImport {

namespace {

// The space at the end is part of the title looked up, as it is in two of the required titles.
const QString kTitle = QStringLiteral("宝贝标题 ");

// Removes every apostrophe, not just a leading one, and trims afterwards so that blanks behind it
// go too: "' 0571" becomes "0571".
QString withoutApostrophes(QString text)
{
    text.remove(QLatin1Char('\''));
    return text.trimmed();
}

/** The new customers of this import, found as CheckRepeatTaobao finds stored ones. */
class Accepted
{
public:
    // Files the customer under each number of both his mobile and his telephone, so one id may
    // stand in several lists and one list may hold several ids.
    void add(int id, const Buyer& b, const PhoneNumbers::AreaCodeSet& areas)
    {
        QList<PhoneNumbers::Number> numbers = PhoneNumbers::numbersIn(b.mobile, areas);
        numbers << PhoneNumbers::numbersIn(b.tel, areas);
        for (const PhoneNumbers::Number& n : numbers)
            m_byNumber[n.number].append({n, id, b.name});
    }

    // Needed after a rollback: the ids no longer exist, and later rows with the same numbers would
    // otherwise count as duplicates of customers that were never stored. Lists left empty do no
    // harm, as first() finds nothing in them.
    void drop(const QList<int>& ids)
    {
        for (auto it = m_byNumber.begin(); it != m_byNumber.end(); ++it)
            it->removeIf([&ids](const Entry& e) { return ids.contains(e.id); });
    }

    int find(const Buyer& b, const PhoneNumbers::AreaCodeSet& areas) const
    {
        // A mobile number decides alone: if it matches nobody, the telephone is not tried as well.
        // Without a mobile, the telephone counts only together with the name. 0 means no match.
        if (!b.mobile.isEmpty())
            return first(PhoneNumbers::numbersIn(b.mobile, areas), nullptr);
        const QString part = ShopBuyers::telephonePart(b.tel);
        if (b.name.isEmpty() || !ShopBuyers::telephonePartUsable(part))
            return 0;
        QList<PhoneNumbers::Number> numbers = PhoneNumbers::numbersIn(part, areas);
        // Pieces shorter than five characters are too short to identify a telephone.
        numbers.removeIf([](const PhoneNumbers::Number& n) { return n.number.size() < 5; });
        return first(numbers, &b.name);
    }

private:
    struct Entry
    {
        PhoneNumbers::Number number;
        int id;
        QString name;
    };

    // With a name given, number and name must both fit, the name regardless of case. Of several
    // matches the smallest id wins, so 812 and 805 give 805 whatever the order of the entries.
    int first(const QList<PhoneNumbers::Number>& numbers, const QString* name) const
    {
        int found = 0;
        for (const PhoneNumbers::Number& n : numbers) {
            for (const Entry& e : m_byNumber.value(n.number)) {
                // The hash key only narrows the search to equal `number` fields; matches()
                // compares the whole Number and has the last word.
                if (!PhoneNumbers::matches(n, e.number))
                    continue;
                if (name && e.name.compare(*name, Qt::CaseInsensitive) != 0)
                    continue;
                if (found == 0 || e.id < found)
                    found = e.id;
            }
        }
        return found;
    }

    QHash<QString, QList<Entry>> m_byNumber;
};

/** The area codes of cities, read from "city.xml" once per city. */
class CityCodes
{
public:
    explicit CityCodes(QString file)
        : m_file(std::move(file))
    { }

    // Also remembers cities that were not found, with an empty code, so a city missing from the
    // file is searched for once and not again for each buyer.
    QString of(const QString& city)
    {
        if (city.isEmpty() || m_file.isEmpty())
            return {};
        const auto known = m_codes.constFind(city);
        if (known != m_codes.constEnd())
            return *known;
        // The export writes "杭州市" where the area table has "杭州": looked up as the card looks a city up.
        AreaEntry entry;
        QString code;
        // The name as written is tried first and the shortened key second; when both are the same,
        // the second search is skipped.
        const QString key = AreaAids::cityKey(city);
        if (AreaAids::findCity(m_file, city, &entry) == AreaAids::Lookup::Found
            || (key != city && AreaAids::findCity(m_file, key, &entry) == AreaAids::Lookup::Found))
            code = entry.areaCode;
        m_codes.insert(city, code);
        return code;
    }

private:
    QString m_file;
    QHash<QString, QString> m_codes;
};

// Serves all three steps around a row: "savepoint buyer", "release buyer" and "rollback to buyer".
// They must run on the connection that holds the open transaction.
bool savepoint(const QSqlDatabase& db, const char* what, QString* error)
{
    return Db::exec(db, QString::fromLatin1(what), {}, error);
}

QString failureLine(const Buyer& b)
{
    return QStringLiteral("订单编号：") + b.orderNo + QStringLiteral("，会员名：") + b.member
        + QStringLiteral("，姓名：") + b.name + QStringLiteral("，手机：") + b.mobile;
}

// Appends a customer; its id, or 0 with the error text.
int append(const QSqlDatabase& db, const Buyer& b, int nodeId, const QString& areaCode, QString* error)
{
    QStringList columns {QStringLiteral("nodeId")};
    QVariantList values {nodeId};
    // An empty field is left out of the INSERT altogether, so the column gets its default and not
    // an empty text. Name and value are added together, which keeps both lists the same length.
    const auto put = [&](const char* column, const QString& value) {
        if (value.isEmpty())
            return;
        columns << QString::fromLatin1(column);
        values << value;
    };
    put("StrDef3", b.member);
    put("ContactEmail", b.email);
    put("CustomName", b.name);
    put("mobileNo", b.mobile);
    put("ContactTel", b.tel);
    put("CustomProvince", b.address.province);
    put("CustomCity", b.address.city);
    put("CUSTOMREGION", b.address.district);
    put("postCode", b.address.postCode);
    put("CompanyAddress", b.address.address);
    put("userDefField3", areaCode);
    // One mark per column: a buyer with only a member name and a mobile gives
    // "(nodeId,StrDef3,mobileNo) values (?,?,?)".
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
                       .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        *error = Db::errorText(db, q.lastError());
        return 0;
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    if (!q.exec()) {
        *error = Db::errorText(db, q.lastError());
        return 0;
    }
    return q.lastInsertId().toInt();
}

// Fills an empty e-mail and Wangwang account; how many of each were filled, or false with the error text.
bool fill(const QSqlDatabase& db, int customId, const Buyer& b, int* emails, int* wangwangs, QString* error)
{
    // Nothing to fill counts as success. The WHERE clause protects what is stored: the value is
    // written only where the column is NULL, empty or blank, and the counter rises only if a row
    // really changed.
    const auto one = [&](const char* column, const QString& value, int* counter) {
        if (value.isEmpty())
            return true;
        QSqlQuery q(db);
        if (!q.prepare(
                QStringLiteral("update S_CustomInfo set %1 = ? where CustomId = ? and trim(coalesce(%1, '')) = ''")
                    .arg(QString::fromLatin1(column)))) {
            *error = Db::errorText(db, q.lastError());
            return false;
        }
        q.addBindValue(value);
        q.addBindValue(customId);
        if (!q.exec()) {
            *error = Db::errorText(db, q.lastError());
            return false;
        }
        *counter += q.numRowsAffected() > 0 ? 1 : 0;
        return true;
    };
    // If the e-mail fails, the account is not tried. If the account fails, the e-mail is written
    // already, and the caller's savepoint takes it back.
    return one("ContactEmail", b.email, emails) && one("StrDef3", b.member, wangwangs);
}

} // namespace

const QStringList& requiredFields()
{
    static const QStringList fields {QStringLiteral("买家会员名"), QStringLiteral("买家支付宝账号"),
        QStringLiteral("收货地址 "), QStringLiteral("收货人姓名"), QStringLiteral("联系电话 "),
        QStringLiteral("联系手机")};
    return fields;
}

// Gives the first required title the table lacks, in the order of requiredFields(), or an empty
// string when all are there.
QString missingField(const CsvTable& table)
{
    for (const QString& f : requiredFields()) {
        if (table.column(f) < 0)
            return f;
    }
    return {};
}

Buyer buyerOf(const CsvTable& table, int row)
{
    Buyer b;
    b.orderNo = table.value(row, QStringLiteral("订单编号")).trimmed();
    b.member = table.value(row, QStringLiteral("买家会员名")).trimmed();
    const QString alipay = table.value(row, QStringLiteral("买家支付宝账号")).trimmed();
    // An Alipay account can be an e-mail address or a telephone number; only one with an "@" is
    // taken as the e-mail.
    if (alipay.contains(QLatin1Char('@')))
        b.email = alipay;
    b.name = table.value(row, QStringLiteral("收货人姓名")).trimmed();
    b.mobile = withoutApostrophes(table.value(row, QStringLiteral("联系手机")));
    b.tel = withoutApostrophes(table.value(row, QStringLiteral("联系电话 ")));
    b.address = ShopBuyers::splitCsvAddress(table.value(row, QStringLiteral("收货地址 ")));
    return b;
}

QStringList lengthFaults(const QSqlDatabase& db, const CsvTable& table, const QList<int>& rows)
{
    // The sizes the workbook import and the card hold the columns to.
    QHash<QString, int> sizes;
    // Keyed in lower case, and looked up that way below, so the spelling of the column names here
    // need not match that of the import fields.
    for (const CustomerImport::Field& f : CustomerImport::fields(db))
        sizes.insert(f.column.toLower(), f.maxLength);
    const QString address = QStringLiteral("收货地址");
    QStringList lines;
    for (const int row : rows) {
        const Buyer b = buyerOf(table, row);
        // The entries refer to the strings of `b` and do not copy them, so the table must not
        // outlive the buyer of this row.
        const struct
        {
            const char* column;
            QString title;
            const QString& value;
        } values[] = {
            {"StrDef3", QStringLiteral("买家会员名"), b.member},
            {"ContactEmail", QStringLiteral("买家支付宝账号"), b.email},
            {"CustomName", QStringLiteral("收货人姓名"), b.name},
            {"ContactTel", QStringLiteral("联系电话"), b.tel},
            {"mobileNo", QStringLiteral("联系手机"), b.mobile},
            {"CustomProvince", address + QStringLiteral("中的省份"), b.address.province},
            {"CustomCity", address + QStringLiteral("中的城市"), b.address.city},
            {"CUSTOMREGION", address + QStringLiteral("中的区县"), b.address.district},
            {"postCode", address + QStringLiteral("中的邮编"), b.address.postCode},
            {"CompanyAddress", address, b.address.address},
        };
        QStringList faults;
        for (const auto& v : values) {
            const int size = sizes.value(QString::fromLatin1(v.column).toLower(), 0);
            // A column that is unknown or has no limit gives 0 and is not checked. A value exactly
            // at its limit passes: with 20 allowed, 20 is fine and 21 is reported.
            if (size > 0 && v.value.size() > size)
                faults << v.title + QStringLiteral("超过长度（最多%1个字）：").arg(size) + v.value;
        }
        if (!faults.isEmpty())
            lines << QStringLiteral("第%1行：\n").arg(table.lineOf(row)) + faults.join(QLatin1Char('\n'))
                    + QLatin1Char('\n');
    }
    return lines;
}

// With `holding` true the rows whose title contains the keyword are kept, with false the others.
// If the title column is missing, no row counts as containing it: true then keeps nothing and
// false keeps everything.
QList<int> titleFilter(const CsvTable& table, const QList<int>& rows, const QString& keyword, bool holding)
{
    QList<int> kept;
    const int column = table.column(kTitle);
    for (const int row : rows) {
        const bool holds = column >= 0 && table.cell(row, column).contains(keyword, Qt::CaseInsensitive);
        if (holds == holding)
            kept << row;
    }
    return kept;
}

Result importBuyers(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, const CsvTable& table,
    const QList<int>& rows, const Options& options)
{
    Result result;
    const auto warn = [&options](const QString& text) {
        if (options.warn)
            options.warn(text);
    };
    QString problem;
    // The stored customers are matched through their number index, which must be current before the first row.
    if (!CustomerPhones::prepare(db, &problem) || !CustomerPhones::update(db, areas, &problem)) {
        // Without a current number index known buyers could not be recognised, so nothing is
        // imported and every row is reported as failed.
        for (const int row : rows) {
            ++result.rows;
            ++result.failed;
            result.failures << failureLine(buyerOf(table, row));
        }
        warn(QStringLiteral("保存出错！\r\n") + problem);
        return result;
    }
    CityCodes cities(options.cityXml);
    Accepted accepted;
    // At least 1, because with 0 the inner loop would never advance and the outer one never end.
    const int chunk = std::max(1, options.chunk);
    const int total = int(rows.size());
    int next = 0;
    // `next` runs on across the chunks: 250 rows in chunks of 100 make three transactions, of 100,
    // 100 and 50 rows. Chunks committed earlier stay, whatever happens later.
    while (next < total && !result.stopped) {
        Db::Transaction tx(db);
        if (!tx.isActive()) {
            // Without a transaction none of the remaining rows can be written; they are all
            // counted as failed and the import ends.
            for (; next < total; ++next) {
                ++result.rows;
                ++result.failed;
                result.failures << failureLine(buyerOf(table, rows.at(next)));
            }
            warn(QStringLiteral("保存出错！\r\n") + tx.error());
            break;
        }
        // What this chunk did, undone in the counts when its commit fails.
        QList<int> chunkIds;
        QStringList chunkLines;
        int chunkEmails = 0;
        int chunkWangwangs = 0;
        const int end = std::min(total, next + chunk);
        for (; next < end; ++next) {
            const Buyer b = buyerOf(table, rows.at(next));
            ++result.rows;
            QString error;
            int existing = 0;
            if (const auto stored = ShopBuyers::CheckRepeatTaobao(db, areas, b.name, b.mobile, b.tel, &error))
                existing = stored->customId;
            // The number index is updated before the loop and after it, not in between, so buyers
            // added by this run are looked for in `accepted`. This is what catches the second
            // order of a new buyer.
            if (existing == 0 && error.isEmpty())
                existing = accepted.find(b, areas);
            // Comes before the test of `existing`: after a failed lookup 0 does not mean that the
            // buyer is new, and appending him could store him twice.
            if (!error.isEmpty()) {
                ++result.failed;
                result.failures << failureLine(b);
                warn(QStringLiteral("保存出错！\r\n") + error);
            } else if (existing != 0) {
                ++result.duplicates;
                if (options.fillRepeat && (!b.email.isEmpty() || !b.member.isEmpty())) {
                    int emails = 0;
                    int wangwangs = 0;
                    // The savepoint makes both columns change or neither. If this fails, the row
                    // still counts as a duplicate and only a warning is given.
                    if (savepoint(db, "savepoint buyer", &error) && fill(db, existing, b, &emails, &wangwangs, &error)
                        && savepoint(db, "release buyer", &error)) {
                        chunkEmails += emails;
                        chunkWangwangs += wangwangs;
                    } else {
                        // Errors of the clean-up go to a separate string so that the warning shows
                        // the first cause. Rolling back to a savepoint leaves it in place, hence
                        // the release after it.
                        QString ignored;
                        savepoint(db, "rollback to buyer", &ignored);
                        savepoint(db, "release buyer", &ignored);
                        warn(QStringLiteral("更新Email和旺旺账号出错！\r\n") + error);
                    }
                }
            } else {
                int id = 0;
                if (savepoint(db, "savepoint buyer", &error)) {
                    id = append(db, b, options.nodeId, cities.of(b.address.city), &error);
                    // A row whose savepoint cannot be released is treated like a failed insert: id
                    // 0 leads to the rollback below.
                    if (id != 0 && !savepoint(db, "release buyer", &error))
                        id = 0;
                }
                if (id != 0) {
                    // The id is held for the chunk only, since its commit may still fail.
                    // `accepted` learns of the buyer at once, so that the next rows of the same
                    // chunk find him.
                    chunkIds << id;
                    chunkLines << failureLine(b);
                    accepted.add(id, b, areas);
                } else {
                    QString ignored;
                    savepoint(db, "rollback to buyer", &ignored);
                    savepoint(db, "release buyer", &ignored);
                    ++result.failed;
                    result.failures << failureLine(b);
                    warn(QStringLiteral("保存出错！\r\n") + error);
                }
            }
            if (options.progress && !options.progress(next + 1, total)) {
                // The break skips the loop's own increment, so the row just finished is counted
                // here. Stopping does not undo it: the chunk so far is still committed below.
                ++next;
                result.stopped = true;
                break;
            }
        }
        QString error;
        // Initials and carrier of the new customers are written in the chunk's transaction. A
        // chunk without new customers goes straight to the commit, which may still hold filled
        // fields.
        if (chunkIds.isEmpty() || CustomerBook::refreshDerived(db, chunkIds, CustomerBook::Derived::Both, &error)) {
            if (tx.commit()) {
                // Only now do the chunk's new customers and filled fields enter the result; before
                // the commit they could still be lost.
                result.imported += int(chunkIds.size());
                result.newIds << chunkIds;
                result.emails += chunkEmails;
                result.wangwangs += chunkWangwangs;
                continue;
            }
            error = tx.error();
        }
        // Reached when the refresh or the commit failed. The chunk's new customers are taken back,
        // forgotten in `accepted` and reported as failed, and the loop goes on with the next
        // chunk.
        tx.rollback();
        accepted.drop(chunkIds);
        result.failed += int(chunkIds.size());
        result.failures << chunkLines;
        warn(QStringLiteral("保存出错！\r\n") + error);
    }
    // The new customers' numbers join the index, so that the next capture finds them at once.
    CustomerPhones::update(db, areas, &problem);
    return result;
}

} // namespace BuyerImport

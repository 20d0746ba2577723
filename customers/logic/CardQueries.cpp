/*
 * Reads and writes what a customer card shows around the customer row itself: directories, types,
 * user-named fields, activity counts, history and sales. The functions that take a database run
 * their SQL at once. Those that return a BoundQuery touch no database and only pair a statement
 * with its values, which must stand in the order of the question marks. The count texts are made
 * in two steps: counts fills a CustomerCounts, and the button functions format it. Nothing is
 * remembered between calls, so each answer reflects the tables at that moment.
 */
#include "customers/logic/CardQueries.h"

#include "platform/logic/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace {
// Sets ok to false on a failure and never back to true, so counts can pass one flag through
// several calls and a later success does not hide an earlier failure. The caller must start it as
// true.
int countOf(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error, bool* ok)
{
    QString failure;
    const QVariant v = Db::scalar(db, sql, values, &failure);
    if (!failure.isEmpty()) {
        *ok = false;
        if (error)
            *error = failure;
    }
    return v.toInt();
}

// A statement's own select of the sale lines, without the search conditions.
const QString kSaleFrom = QStringLiteral(
    " from S_SaleMaster, S_CustomInfo, S_SaleSlave, S_GoodsLib where S_SaleMaster.CustomID = S_CustomInfo.CustomID "
    "and S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    "and S_CustomInfo.CustomId = ?");
} // namespace

namespace CardQueries {

bool directories(const QSqlDatabase& db, QList<DirectoryRow>* rows, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db, QStringLiteral("select ClassId, NodeName, prentId from S_ClassType"), {}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    // Cleared only once the query has succeeded, so after a failure the caller still has the list
    // he passed in.
    rows->clear();
    while (q.next()) {
        DirectoryRow row;
        row.id = q.value(0).toInt();
        row.name = q.value(1).toString();
        const int parent = q.value(2).toInt();
        // A directory that names itself as parent becomes top-level: id 7 with parent 7 gives 0,
        // while id 7 with parent 3 keeps 3. An empty parent reads as 0 as well. Without this, a
        // walk up the parents would never leave such a directory.
        row.parentId = parent == row.id ? 0 : parent;
        rows->append(row);
    }
    return true;
}

QStringList customTypes(const QSqlDatabase& db)
{
    QStringList types;
    QSqlQuery q = Db::query(db, QStringLiteral("select CustomType from S_CustomType order by TypeId"));
    while (q.next())
        types << q.value(0).toString();
    return types;
}

QList<FieldCaption> fieldCaptions(const QSqlDatabase& db)
{
    QList<FieldCaption> fields;
    QSqlQuery q = Db::query(
        db, QStringLiteral("select MyFieldName, MyFieldShow, IsShow, MyFieldID, MyFieldDefault from S_MyField"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        // Only the last character of the name counts: a name ending in "3" gives 3. One ending in
        // "10" gives 0, as does one ending in a letter, and the range check below drops both.
        const int number = name.right(1).toInt();
        if (number < 1 || number > 9)
            continue;
        fields.append(
            {number, q.value(1).toString(), q.value(2).toInt() != 0, q.value(3).toInt(), q.value(4).toString()});
    }
    // The select has no order of its own, and shownFieldsLeadTheRest depends on the order of the
    // list. The stable sort leaves rows with the same number as the query gave them.
    std::stable_sort(
        fields.begin(), fields.end(), [](const FieldCaption& a, const FieldCaption& b) { return a.number < b.number; });
    return fields;
}

// One pass that remembers whether a hidden field has gone by. Shown, shown, hidden gives true;
// shown, hidden, shown gives false at the third. An empty list and one with all fields hidden give
// true.
bool shownFieldsLeadTheRest(const QList<FieldCaption>& fields)
{
    bool hiddenSeen = false;
    for (const FieldCaption& f : fields) {
        if (!f.shown)
            hiddenSeen = true;
        else if (hiddenSeen)
            return false;
    }
    return true;
}

// The text in problem carries the state: while it is empty the work goes on, and the first
// failure, be it the start, an update or the commit, ends in the rollback.
bool saveFieldCaptions(const QSqlDatabase& db, const QList<FieldCaption>& fields, QString* error)
{
    Db::Transaction tx(db);
    QString problem = tx.error();
    for (const FieldCaption& f : fields) {
        if (!problem.isEmpty())
            break;
        // Only the caption and the visibility are written. The row is found by its id, so the
        // number and the default caption of the struct have no effect here.
        Db::exec(db, QStringLiteral("update S_MyField set MyFieldShow = ?, IsShow = ? where MyFieldID = ?"),
            {f.caption, f.shown ? 1 : 0, f.id}, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (problem.isEmpty())
        return true;
    tx.rollback();
    if (error)
        *error = problem;
    return false;
}

bool counts(const QSqlDatabase& db, int customId, const QString& mobile, CustomerCounts* c, QString* error)
{
    bool ok = true;
    *c = {};
    // Messages are logged by telephone number, not by customer, so they can be counted only with a
    // number. Without one both counts stay at the 0 set by the reset above.
    if (!mobile.isEmpty()) {
        c->sentSms
            = countOf(db, QStringLiteral("select count(*) from S_SmsLog where MobileNo = ?"), {mobile}, error, &ok);
        c->receivedSms
            = countOf(db, QStringLiteral("select count(*) from Receive_Sms where MobileNo = ?"), {mobile}, error, &ok);
    }
    c->calls
        = countOf(db, QStringLiteral("select count(*) from S_TelRecord where CustomId = ?"), {customId}, error, &ok);
    QString failure;
    // An aggregate without "group by" gives one row even for a customer without sales: count 0 and
    // a null sum, which becomes "0" below. So hasSales can be true beside a saleCount of "0".
    QSqlQuery q
        = Db::query(db, QStringLiteral("select count(*), round(sum(SaleMoney)) from S_SaleMaster where CustomId = ?"),
            {customId}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    if (q.next()) {
        c->hasSales = true;
        c->saleCount = q.value(0).isNull() ? QStringLiteral("0") : QString::number(q.value(0).toLongLong());
        // The fixed format with no decimals keeps large sums readable: 1234567 gives "1234567",
        // where the default format would give "1.23457e+06".
        c->saleSum = q.value(1).isNull() ? QStringLiteral("0") : QString::number(q.value(1).toDouble(), 'f', 0);
    }
    // The sales may have been read well and the result still be false, when one of the counts
    // before them failed.
    return ok;
}

// A count of "3" and a sum of "1200" give "销售记录(3笔1200元)".
QString saleButtonText(const CustomerCounts& c)
{
    return QStringLiteral("销售记录(") + c.saleCount + QStringLiteral("笔") + c.saleSum + QStringLiteral("元)");
}

QString saleButtonHint(const CustomerCounts& c)
{
    return QStringLiteral("销售记录一共") + c.saleCount + QStringLiteral("笔，总计") + c.saleSum + QStringLiteral("元");
}

// An id counts only with both quotes and the comma after it: "3","12", gives 3 and 12, but without
// the last comma only 3. Repeated ids are kept, and other text is passed over.
QList<int> belongIds(const QString& myDbField3)
{
    static const QRegularExpression token(QStringLiteral("\"(\\d+)\","));
    QList<int> ids;
    for (auto it = token.globalMatch(myDbField3); it.hasNext();)
        ids << it.next().captured(1).toInt();
    return ids;
}

QString belongNames(const QString& myDbField3, const QMap<int, QString>& names)
{
    QString line;
    for (int id : belongIds(myDbField3)) {
        // The slash depends on text already in the line, not on the position. If the second of
        // three directories is unknown, the line reads "A//C"; if the first is unknown, it begins
        // with the second name and has no slash in front.
        if (!line.isEmpty())
            line += QLatin1Char('/');
        line += names.value(id);
    }
    return line;
}

// S_CustomHistory holds three kinds of entry, told apart by recNo: "notice" goes to
// specialReminders, "remark" to memos and other values come here. A null recNo satisfies neither
// comparison, so such a row appears in none of the three.
BoundQuery contactRecords(int customId)
{
    return {QStringLiteral("select CHistoryID, recTime, whoDo, recSubject, howDo, isDone, nextTime, NextContent, recNo "
                           "from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' and CustomId = ?"),
        {customId}};
}

BoundQuery specialReminders(int customId)
{
    return {QStringLiteral("select CHistoryID, whoDo, nextTime, howDo, recSubject, recContent from S_CustomHistory "
                           "where recNo = 'notice' and CustomId = ?"),
        {customId}};
}

BoundQuery memos(int customId)
{
    return {QStringLiteral("select CHistoryID, recTime, recSubject, recContent, NextContent from S_CustomHistory "
                           "where recNo = 'remark' and CustomId = ?"),
        {customId}};
}

// The joins are inner ones, so a sale line appears only while its sale, its customer and its goods
// all exist.
BoundQuery saleLines(int customId, const QString& goodsName, const QString& goodsNo)
{
    BoundQuery q;
    // The columns in the order the card shows them; the line's key last.
    q.sql
        = QStringLiteral("select S_SaleMaster.SaleDate, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, S_GoodsLib.StrDef1, "
                         "S_SaleSlave.SaleSlaveAmount, S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, "
                         "S_SaleSlave.SaleSlaveMoney, S_SaleMaster.SendDate, S_SaleSlave.SaleSlaveId")
        + kSaleFrom;
    // The shared "from" part ends with the question mark for the customer, so his id must be the
    // first value. Each search text below adds its condition and its value together, which keeps
    // the two in step.
    q.values << customId;
    // The search texts are taken literally: instr knows no wildcards.
    if (!goodsName.isEmpty()) {
        q.sql += QStringLiteral(" and instr(lower(S_GoodsLib.GoodsName), lower(?)) > 0");
        q.values << goodsName;
    }
    if (!goodsNo.isEmpty()) {
        q.sql += QStringLiteral(" and instr(lower(S_GoodsLib.GoodsNo), lower(?)) > 0");
        q.values << goodsNo;
    }
    return q;
}

QStringList goodsNames(const QSqlDatabase& db, int customId)
{
    QStringList names;
    // The goods bought, found through the keys first: a customer with many lines sorts his goods, not his lines.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select distinct GoodsName from S_GoodsLib where GoodsLibId in (select GoodsLibId from "
                       "S_SaleSlave where SaleNo in (select SaleNo from S_SaleMaster where CustomID = ?)) "
                       "order by GoodsName"),
        {customId});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Looks both ways: for "ABC" it finds "ABCD", which holds it, and "AB", which it holds. A name of
// the same length could match only by being equal, so the length test removes the company itself.
// The length is taken in code points because QString counts a character outside the basic plane as
// two.
BoundQuery similarCompanies(const QString& company)
{
    // The values are bound and instr takes them as plain text: quotes and "%" are characters of a name.
    return {QStringLiteral("select distinct CustomCompany from S_CustomInfo where length(CustomCompany) > 0 "
                           "and (instr(CustomCompany, ?) > 0 or instr(?, CustomCompany) > 0) "
                           "and length(CustomCompany) <> ?"),
        {company, company, int(company.toUcs4().size())}};
}

// Matches the exact company text only; longer and shorter forms of the name come from
// similarCompanies.
BoundQuery sameCompany(const QString& company, int customId)
{
    // By id: a colleague who has the customer's name is still a colleague.
    return {QStringLiteral(
                "select CustomId, CustomName, CustomSex, CustomAge, CustomPosition, CustomPart, customType, "
                "mobileNo, ContactTel, ContactEmail from S_CustomInfo where CustomCompany = ? and CustomId <> ?"),
        {company, customId}};
}

// The statement has no condition, so the index is set in every row of S_ComSetup.
bool saveFaceNum(const QSqlDatabase& db, int index, QString* error)
{
    return Db::exec(db, QStringLiteral("update S_ComSetup set faceNum = ?"), {index}, error);
}

} // namespace CardQueries

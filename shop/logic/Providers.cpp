/*
 * Maps provider records to S_GoodsProvider and back, with the list from columns() deciding which
 * fields are read, checked and written. select() turns the search boxes into SQL text plus a list
 * of bound values, and order() names the sort columns separately. load() fills a Provider that
 * save() can take back; its id decides between update and insert. remove() tests purchases and
 * deletes inside one transaction, so its counts stand only once the commit has succeeded.
 */
#include "shop/logic/Providers.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace Providers {

const QList<Column>& columns()
{
    // Built once on first use and shared by reference afterwards. Names and titles are unique, but
    // labels are not: "开户银行" and "账号" each occur twice, for the company and the personal account.
    // Look a column up by name or title, not by label.
    static const QList<Column> list {
        {QStringLiteral("GProviderNo"), QStringLiteral("编号"), QStringLiteral("供应商编号"), 20},
        {QStringLiteral("GProviderName"), QStringLiteral("供应商名称"), QStringLiteral("供应商名称"), 200},
        {QStringLiteral("GProviderLink"), QStringLiteral("联系人"), QStringLiteral("联系人"), 100},
        {QStringLiteral("GTel"), QStringLiteral("联系电话"), QStringLiteral("联系电话"), 200},
        {QStringLiteral("GMobileNo"), QStringLiteral("手机号码"), QStringLiteral("手机号码"), 100},
        {QStringLiteral("GWhatSale"), QStringLiteral("主营产品"), QStringLiteral("主营产品"), 255},
        {QStringLiteral("GFax"), QStringLiteral("传真"), QStringLiteral("传真"), 200},
        {QStringLiteral("GEmail"), QStringLiteral("电子邮件"), QStringLiteral("电子邮件"), 255},
        {QStringLiteral("GWeb"), QStringLiteral("公司主页"), QStringLiteral("网址"), 255},
        {QStringLiteral("GProviderAdd"), QStringLiteral("供应商地址"), QStringLiteral("供应商地址"), 255},
        {QStringLiteral("GRemark"), QStringLiteral("备注"), QStringLiteral("备注"), kRemarkLength},
        {QStringLiteral("StrDef2"), QStringLiteral("公司账户名称"), QStringLiteral("公司账户"), 100},
        {QStringLiteral("GOpenBank"), QStringLiteral("对公开户银行"), QStringLiteral("开户银行"), 255},
        {QStringLiteral("GBankID"), QStringLiteral("对公账号"), QStringLiteral("账号"), 255},
        {QStringLiteral("GRateID"), QStringLiteral("税号"), QStringLiteral("税号"), 255},
        {QStringLiteral("GbankName"), QStringLiteral("个人账户名"), QStringLiteral("账户名"), 255},
        {QStringLiteral("StrDef1"), QStringLiteral("个人开户银行"), QStringLiteral("开户银行"), 100},
        {QStringLiteral("GbankCard"), QStringLiteral("个人账号"), QStringLiteral("账号"), 255},
    };
    return list;
}

Statement select(const Search& s)
{
    Statement st;
    st.sql = QStringLiteral("select * from S_GoodsProvider");
    QStringList conditions;
    // Turns one search box into one condition. Each "?" is written together with its value, so
    // st.values stays in the order of the marks; a blank box adds neither.
    const auto add = [&](const QString& text, const QStringList& names) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        QStringList parts;
        for (const QString& name : names) {
            parts << name + QStringLiteral(" like ?") + Db::likeEscape();
            st.values << Db::likeContains(t);
        }
        // The brackets are needed because "and" binds tighter than "or". A name and a phone
        // together give "GProviderName like ? and (GMobileNo like ? or GTel like ?)", each mark
        // followed by the escape clause, with three values; the phone text is bound twice.
        conditions << (parts.size() > 1 ? QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')')
                                        : parts.first());
    };
    add(s.name, {QStringLiteral("GProviderName")});
    add(s.link, {QStringLiteral("GProviderLink")});
    add(s.phone, {QStringLiteral("GMobileNo"), QStringLiteral("GTel")});
    add(s.whatSale, {QStringLiteral("GWhatSale")});
    add(s.address, {QStringLiteral("GProviderAdd")});
    add(s.remark, {QStringLiteral("GRemark")});
    // With all boxes blank there is no "where", and the statement lists the whole table.
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return st;
}

QString order()
{
    return QStringLiteral("GProviderNo, GProviderName");
}

std::optional<Provider> load(const QSqlDatabase& db, int id, QString* error)
{
    QSqlQuery q = Db::query(db, QStringLiteral("select * from S_GoodsProvider where GProviderID = ?"), {id}, error);
    // A failed query and an unknown id both end here, so only the error text can tell them apart.
    if (!q.next())
        return std::nullopt;
    Provider p;
    p.id = id;
    // Values are stored as strings, so a NULL in the database becomes an empty text, and save()
    // would write it back as one.
    for (const Column& c : columns())
        p.values.insert(c.name, q.value(c.name).toString());
    return p;
}

bool save(const QSqlDatabase& db, Provider& provider, QString* error)
{
    QStringList names;
    QVariantList values;
    // All columns are checked before any SQL runs. A column absent from provider.values reads as
    // an empty text and is written as such, so callers must pass the full set, not just the
    // changed fields.
    for (const Column& c : columns()) {
        const QString text = provider.values.value(c.name).toString();
        // The length is counted in UTF-16 units, and a text of exactly maxLength passes: 20 for
        // GProviderNo is accepted, 21 is refused.
        if (text.size() > c.maxLength) {
            if (error)
                *error = QStringLiteral("%1不能超过%2个字。").arg(c.label).arg(c.maxLength);
            return false;
        }
        names << c.name;
        values << text;
    }
    if (provider.id > 0) {
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral(" = ?");
        // The id is bound last because its mark stands in the "where", after all the "set" marks.
        values << provider.id;
        // A local text is used so that a failure is noticed even when the caller passes no error
        // pointer.
        QString failure;
        QSqlQuery q = Db::query(db,
            QStringLiteral("update S_GoodsProvider set %1 where GProviderID = ?").arg(sets.join(QStringLiteral(", "))),
            values, &failure);
        // An update that runs without error but hits no row means the provider was deleted
        // meanwhile; it is reported as a failure so that the edit is not silently lost.
        if (failure.isEmpty() && q.numRowsAffected() != 1)
            failure = QStringLiteral("该供应商已经不存在。");
        if (!failure.isEmpty() && error)
            *error = failure;
        return failure.isEmpty();
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("insert into S_GoodsProvider (%1) values (%2)")
            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    // From here the same object counts as stored, so saving it again updates the row instead of
    // inserting a second one.
    provider.id = q.lastInsertId().toInt();
    return true;
}

int purchaseCount(const QSqlDatabase& db, int id, QString* error)
{
    return Db::scalar(db, QStringLiteral("select count(*) from S_BuyMaster where GProviderID = ?"), {id}, error)
        .toInt();
}

DeleteResult remove(const QSqlDatabase& db, const QList<int>& ids)
{
    DeleteResult result;
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    // An id given twice is deleted and counted once, because the second lookup finds no row.
    for (const int id : ids) {
        // The name is fetched along with the purchase test so that a refusal can be reported by
        // name. The id is bound twice, once for each mark.
        QSqlQuery q = Db::query(db,
            QStringLiteral("select GProviderName, exists (select 1 from S_BuyMaster where GProviderID = ?) "
                           "from S_GoodsProvider where GProviderID = ?"),
            {id, id}, &result.error);
        if (!result.error.isEmpty())
            return result;
        if (!q.next())
            continue; // gone already
        if (q.value(1).toInt() != 0) {
            result.refused << q.value(0).toString();
            continue;
        }
        // Ends the select before the delete touches the same table.
        q.finish();
        if (!Db::exec(db, QStringLiteral("delete from S_GoodsProvider where GProviderID = ?"), {id}, &result.error))
            return result;
        ++result.deleted;
    }
    if (!transaction.commit()) {
        result.error = transaction.error();
        // Nothing was kept, so the count made in the loop must not be reported.
        result.deleted = 0;
        return result;
    }
    // Refused providers do not make the result fail; callers look at `refused` as well.
    result.ok = true;
    return result;
}

// Joins the two without a separator: "001" and "ABC" give "001ABC".
QString shown(const QString& number, const QString& name)
{
    return number + name;
}

} // namespace Providers

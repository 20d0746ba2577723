/*
 * Loads and stores one company record, with both directions choosing the row of lowest rowid so
 * that a save changes the row a read returns. The field order is repeated in the select, the value
 * list and both write statements, and must stay the same in all of them.
 */
#include "core/logic/CompanyData.h"

#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace CompanyData {

std::optional<Company> read(const QSqlDatabase& db, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CompanyName, CompanyAddress, CompanyTel, CompanyFax, StrDef1, CompanyRemark "
                       "from S_CompanyName order by rowid limit 1"),
        {}, error);
    // An inactive query means the select failed; an empty table leaves it active and yields a
    // blank company instead.
    if (!q.isActive())
        return std::nullopt;
    Company c;
    if (q.next()) {
        c.name = q.value(0).toString();
        c.address = q.value(1).toString();
        c.tel = q.value(2).toString();
        c.fax = q.value(3).toString();
        c.email = q.value(4).toString();
        c.remark = q.value(5).toString();
    }
    return c;
}

bool save(const QSqlDatabase& db, const Company& c, QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // One list serves the update and the insert, whose placeholders are bound by position.
    const QVariantList values {c.name, c.address, c.tel, c.fax, c.email, c.remark};
    QSqlQuery update(db);
    // On an empty table min(rowid) is null and matches nothing, so zero rows are affected and the
    // insert below runs.
    update.prepare(QStringLiteral("update S_CompanyName set CompanyName = ?, CompanyAddress = ?, CompanyTel = ?, "
                                  "CompanyFax = ?, StrDef1 = ?, CompanyRemark = ? "
                                  "where rowid = (select min(rowid) from S_CompanyName)"));
    for (const QVariant& v : values)
        update.addBindValue(v);
    if (!update.exec()) {
        if (error)
            *error = Db::errorText(db, update.lastError());
        return false;
    }
    // No row yet: the one row is made now.
    if (update.numRowsAffected() != 1
        && !Db::exec(db,
            QStringLiteral("insert into S_CompanyName (CompanyName, CompanyAddress, CompanyTel, CompanyFax, StrDef1, "
                           "CompanyRemark) values (?, ?, ?, ?, ?, ?)"),
            values, error))
        return false;
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace CompanyData

/*
 * Stores the message categories and their template texts with SQL whose values are bound. Adding
 * and renaming a category share one routine, which trims the name, checks it against the other
 * categories and writes it in one transaction. The id decides between a new row and a change: a
 * negative one for a category, zero or less for a template. Failures come back as -1, false or
 * Failed, with the reason in the optional error text.
 */
#include "messaging/logic/SmsLibrary.h"

#include "messaging/logic/SmsSql.h"
#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SmsLibrary {

QList<Category> categories(const QSqlDatabase& db, QString* error)
{
    // A failed query gives an empty list just as an empty table does; only `error` tells the two
    // apart.
    QList<Category> list;
    QSqlQuery q = Db::query(db, QStringLiteral("select ClassId, ClassName from S_SmsClass order by ClassName, ClassId"),
        {}, error);
    while (q.next())
        list << Category {q.value(0).toInt(), q.value(1).toString()};
    return list;
}

std::optional<Category> category(const QSqlDatabase& db, int id)
{
    QSqlQuery q = Db::query(db, QStringLiteral("select ClassId, ClassName from S_SmsClass where ClassId = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return Category {q.value(0).toInt(), q.value(1).toString()};
}

bool nameTaken(const QSqlDatabase& db, const QString& name, int exceptId)
{
    // Both sides are trimmed and the row with `exceptId` is left out, so a category can be renamed
    // to another spelling of its own name, such as "news" to "News".
    return Db::scalar(db,
               QStringLiteral("select count(*) from S_SmsClass where trim(ClassName) = ? collate nocase and ClassId <> ?"),
               {name.trimmed(), exceptId})
               .toInt()
        > 0;
}

namespace {

NameResult writeName(const QSqlDatabase& db, int id, const QString& name, int* newId, QString* error)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return NameResult::Empty;
    Db::Transaction tx(db);
    // `problem` keeps the first failure: the later steps run only while it is empty, so a failed
    // start, write or commit all leave through the one Failed exit below.
    QString problem = tx.error();
    if (problem.isEmpty() && nameTaken(db, trimmed, id))
        return NameResult::Taken;
    QSqlQuery q = problem.isEmpty()
        ? Db::query(db,
            id < 0 ? QStringLiteral("insert into S_SmsClass (ClassName) values (?)")
                   : QStringLiteral("update S_SmsClass set ClassName = ? where ClassId = ?"),
            id < 0 ? QVariantList {trimmed} : QVariantList {trimmed, id}, &problem)
        : QSqlQuery();
    // Set before the commit, so the new id counts only when the result is Saved.
    if (problem.isEmpty() && newId && id < 0)
        *newId = q.lastInsertId().toInt();
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return NameResult::Failed;
    }
    return NameResult::Saved;
}

} // namespace

NameResult addCategory(const QSqlDatabase& db, const QString& name, int* id, QString* error)
{
    return writeName(db, -1, name, id, error);
}

NameResult renameCategory(const QSqlDatabase& db, int id, const QString& name, QString* error)
{
    return writeName(db, id, name, nullptr, error);
}

bool hasTemplates(const QSqlDatabase& db, int categoryId)
{
    return Db::scalar(db, QStringLiteral("select count(*) from S_Sms where ClassId = ?"), {categoryId}).toInt() > 0;
}

bool deleteCategory(const QSqlDatabase& db, int categoryId, QString* error)
{
    // The test and the deletion in one statement: a template added meanwhile keeps its category.
    QSqlQuery q = Db::query(db,
        QStringLiteral("delete from S_SmsClass where ClassId = ? and not exists "
                       "(select 1 from S_Sms where S_Sms.ClassId = S_SmsClass.ClassId)"),
        {categoryId}, error);
    // False covers a category with templates, an unknown id and a failed statement alike.
    return q.isActive() && q.numRowsAffected() > 0;
}

QString templatesSelect(int categoryId, QVariantList* values)
{
    QString sql = QStringLiteral("select SmsId, ClassId, smsContent from S_Sms");
    // 0 filters like any other id; only a negative one lists all categories. The value is
    // appended, so it has to match the placeholder's place in the final SQL.
    if (categoryId >= 0) {
        sql += QStringLiteral(" where ClassId = ?");
        *values << categoryId;
    }
    return sql;
}

std::optional<Template> templateOf(const QSqlDatabase& db, int smsId)
{
    QSqlQuery q
        = Db::query(db, QStringLiteral("select SmsId, ClassId, smsContent from S_Sms where SmsId = ?"), {smsId});
    if (!q.next())
        return std::nullopt;
    return Template {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
}

int saveTemplate(const QSqlDatabase& db, const Template& t, QString* error)
{
    if (t.id <= 0) {
        QSqlQuery q = Db::query(db, QStringLiteral("insert into S_Sms (ClassId, smsContent) values (?, ?)"),
            {t.categoryId, t.content}, error);
        return q.isActive() ? q.lastInsertId().toInt() : -1;
    }
    QSqlQuery q = Db::query(db, QStringLiteral("update S_Sms set ClassId = ?, smsContent = ? where SmsId = ?"),
        {t.categoryId, t.content, t.id}, error);
    return q.isActive() ? t.id : -1;
}

int deleteTemplates(const QSqlDatabase& db, const QList<qint64>& smsIds, QString* error)
{
    QSqlQuery q = Db::query(db, QStringLiteral("delete from S_Sms where ") + SmsSqlText::inIds(QStringLiteral("SmsId")),
        {SmsSqlText::idArray(smsIds)}, error);
    // 0 means the statement ran and no id matched, -1 that it failed.
    return q.isActive() ? q.numRowsAffected() : -1;
}

int importTemplates(const QSqlDatabase& db, int categoryId, const QStringList& contents, QString* error)
{
    return SmsSqlText::execEach(db, QStringLiteral("insert into S_Sms (ClassId, smsContent) values (?, ?)"),
        int(contents.size()),
        [&](QSqlQuery& q, int i) {
            // Bound in the order of the placeholders, category first. The texts go in as given:
            // trimming and the length limit are up to the caller.
            q.addBindValue(categoryId);
            q.addBindValue(contents.at(i));
        },
        error);
}

} // namespace SmsLibrary

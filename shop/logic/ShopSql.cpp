/*
 * Builds SQLite conditions as text with their bound values beside them: `contains` and `dayRange`
 * go through `where`, which keeps both in step, and the free functions return fragments to embed.
 */
#include "shop/logic/ShopSql.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QDateTime>

namespace ShopSql {

void Statement::where(const QString& condition, const QVariantList& conditionValues)
{
    // The statement must already have a where clause, because the condition is joined on with
    // "and"; values follow the order of the question marks.
    sql += QStringLiteral(" and ") + condition;
    values += conditionValues;
}

void Statement::contains(const QString& column, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    where(column + QStringLiteral(" like ?") + Db::likeEscape(), {Db::likeContains(t)});
}

void Statement::dayRange(const QString& column, const QDate& begin, const QDate& end)
{
    if (begin.isValid())
        where(column + QStringLiteral(" >= ?"), {dayStart(begin)});
    if (end.isValid())
        where(column + QStringLiteral(" <= ?"), {dayEnd(end)});
}

QString monthKey(const QString& column)
{
    return QStringLiteral("strftime('%Y-%m', %1)").arg(column);
}

QString joinTexts(const QStringList& columns)
{
    QStringList parts;
    // SQLite's || yields NULL as soon as one part is NULL, so each column is wrapped first.
    for (const QString& column : columns)
        parts << QStringLiteral("coalesce(%1, '')").arg(column);
    return parts.join(QStringLiteral(" || "));
}

QString isBlank(const QString& column)
{
    return QStringLiteral("coalesce(%1, '') = ''").arg(column);
}

QString notBlank(const QString& column)
{
    return QStringLiteral("coalesce(%1, '') <> ''").arg(column);
}

QString dayStart(const QDate& day)
{
    return DbDates::text(QDateTime(day, QTime(0, 0)));
}

QString dayEnd(const QDate& day)
{
    return DbDates::text(QDateTime(day, QTime(23, 59, 59)));
}

} // namespace ShopSql

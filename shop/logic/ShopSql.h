#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

/**
 * Pieces of SQL that the shop's lists and statistics share, written in SQLite's dialect: Jet's `&`, `+` on texts,
 * `format(d,'mm')` and one-argument `isNull` are accepted by SQLite but answer wrongly, so these stand in for them.
 * Every value the user typed is bound.
 */
namespace ShopSql {

/** A statement with its bound values, built up condition by condition. */
struct Statement
{
    QString sql;
    QVariantList values;

    /// Appends " and <condition>" with its values.
    void where(const QString& condition, const QVariantList& conditionValues = {});
    /// " and <column> like ? escape '\'" for a text that must occur anywhere in the column; nothing for a text
    /// that is empty once trimmed.
    void contains(const QString& column, const QString& text);
    /// The whole days from `begin` (its 0:00:00) to `end` (its 23:59:59); an invalid date adds no bound.
    void dayRange(const QString& column, const QDate& begin, const QDate& end);
};

/// The month of a date column as "yyyy-MM".
QString monthKey(const QString& column);
/// Texts joined, a NULL part read as empty (Jet joins with `&` and `+`, both wrong in SQLite).
QString joinTexts(const QStringList& columns);
/// True when a text column holds nothing: NULL and '' alike.
QString isBlank(const QString& column);
QString notBlank(const QString& column);

/// The bound text of the first and the last second of a day.
QString dayStart(const QDate& day);
QString dayEnd(const QDate& day);

} // namespace ShopSql

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * Column values as edit records keep them, by the kind of column: dates as QDateTime, reals as double,
 * integers as qlonglong, booleans as bool, texts as QString. An empty text and a null count as the same.
 */
namespace FieldValues {

enum class Kind { Text, Date, Real, Integer, Bool };

/// Null, invalid, or an empty text.
bool isEmpty(const QVariant& v);
/// Whether two values of a column are the same for the user (empty and absent are).
bool same(Kind kind, const QVariant& a, const QVariant& b);
/// A value read from the database as a record keeps it (null stays null).
QVariant fromDb(Kind kind, const QVariant& raw);
/// A value as it is bound to SQL: dates as the database's text, empty numbers as null.
QVariant toDb(Kind kind, const QVariant& value);

} // namespace FieldValues

/**
 * The columns of one row as loaded and as edited since: what changed, what to write, how to go back.
 * Column names compare without case.
 */
class EditedValues
{
public:
    using KindOf = FieldValues::Kind (*)(const QString& column);
    explicit EditedValues(KindOf kindOf)
        : m_kindOf(kindOf)
    { }

    void clear();
    /// A value as it is on file: loaded and saved alike.
    void setLoaded(const QString& column, const QVariant& value);
    QVariant value(const QString& column) const { return m_values.value(key(column)); }
    void setValue(const QString& column, const QVariant& value) { m_values.insert(key(column), value); }
    QVariant savedValue(const QString& column) const { return m_saved.value(key(column)); }
    /// Columns whose value differs from the saved one, as lower-case names in order.
    QStringList modifiedColumns() const;
    /// Every value is on file now.
    void markSaved() { m_saved = m_values; }
    /// Every value back to the saved one.
    void revert() { m_values = m_saved; }

private:
    static QString key(const QString& column) { return column.toLower(); }

    KindOf m_kindOf;
    QHash<QString, QVariant> m_values; // by lower-case column name
    QHash<QString, QVariant> m_saved;
};

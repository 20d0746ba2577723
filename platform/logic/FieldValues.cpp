#include "platform/logic/FieldValues.h"

#include "platform/logic/DbDates.h"

namespace FieldValues {

bool isEmpty(const QVariant& v)
{
    return v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

bool same(Kind kind, const QVariant& a, const QVariant& b)
{
    const bool emptyA = isEmpty(a);
    const bool emptyB = isEmpty(b);
    if (emptyA || emptyB)
        return emptyA && emptyB;
    switch (kind) {
    case Kind::Date:
        return DbDates::fromValue(a) == DbDates::fromValue(b);
    case Kind::Real:
        return a.toDouble() == b.toDouble();
    case Kind::Integer:
        return a.toLongLong() == b.toLongLong();
    case Kind::Bool:
        return a.toBool() == b.toBool();
    case Kind::Text:
        break;
    }
    return a.toString() == b.toString();
}

QVariant fromDb(Kind kind, const QVariant& raw)
{
    if (raw.isNull())
        return {};
    switch (kind) {
    case Kind::Date: {
        const QDateTime d = DbDates::fromValue(raw);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Kind::Real:
        return raw.toDouble();
    case Kind::Integer:
        return raw.toLongLong();
    case Kind::Bool:
        return raw.toInt() != 0 || raw.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case Kind::Text:
        break;
    }
    return raw.toString();
}

QVariant toDb(Kind kind, const QVariant& value)
{
    switch (kind) {
    case Kind::Date:
        return DbDates::bind(DbDates::fromValue(value));
    case Kind::Bool:
        return value.isNull() ? QVariant() : QVariant(value.toBool() ? 1 : 0);
    case Kind::Real:
    case Kind::Integer:
        return isEmpty(value) ? QVariant() : value;
    case Kind::Text:
        break;
    }
    return value.isNull() ? QVariant() : QVariant(value.toString());
}

} // namespace FieldValues

void EditedValues::clear()
{
    m_values.clear();
    m_saved.clear();
}

void EditedValues::setLoaded(const QString& column, const QVariant& value)
{
    m_values.insert(key(column), value);
    m_saved.insert(key(column), value);
}

QStringList EditedValues::modifiedColumns() const
{
    QStringList changed;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (!FieldValues::same(m_kindOf(it.key()), it.value(), m_saved.value(it.key())))
            changed << it.key();
    }
    changed.sort();
    return changed;
}

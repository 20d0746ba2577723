#pragma once

#include "platform/logic/FieldValues.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * One row of S_CustomInfo: every column as loaded and as edited since, so that the card can tell
 * whether it holds unsaved changes and the save writes only what changed.
 */
class CustomerRecord
{
public:
    using Kind = FieldValues::Kind;

    /// How a column is edited: its kind, and for a text its greatest length (0: no limit) and caption.
    struct ColumnRule
    {
        QString name;
        Kind kind = Kind::Text;
        int maxLength = 0;
        QString caption;
    };

    CustomerRecord();

    /// The columns of S_CustomInfo in table order, as the database names them.
    static QStringList columns(const QSqlDatabase& db);
    /// The rule of a column (case ignored); a text without limit for a column not listed.
    static ColumnRule rule(const QString& column);

    /// Loads customer `customId`; false when there is none (error empty) or the query failed (error set).
    bool load(const QSqlDatabase& db, int customId, QString* error = nullptr);
    /// Starts a new customer: every column empty, id -1.
    void clear();

    int customId() const { return m_customId; }
    bool isNew() const { return m_customId < 0; }

    /// The value of a column (case ignored): text as QString, dates as QDateTime, numbers as double or int.
    QVariant value(const QString& column) const;
    QString text(const QString& column) const;
    QDateTime dateTime(const QString& column) const;
    QDate date(const QString& column) const { return dateTime(column).date(); }
    void setValue(const QString& column, const QVariant& value);

    /// The value as loaded or last saved.
    QVariant savedValue(const QString& column) const;
    /// Columns whose value differs from the saved one (an empty text equals an absent one).
    QStringList modifiedColumns() const;
    bool isModified() const { return !modifiedColumns().isEmpty(); }

    /// After a successful write: the record is on file with this id and these values.
    void markSaved(int customId);
    /// Every column back to the saved value.
    void revert();

    /// Whether two values of a column are the same for the user (empty and absent are).
    static bool sameValue(const QString& column, const QVariant& a, const QVariant& b);
    /// A value read from the database as this record keeps it.
    static QVariant fromDb(const QString& column, const QVariant& raw);
    /// A value as it is bound to SQL.
    static QVariant toDb(const QString& column, const QVariant& value);

private:
    static FieldValues::Kind kindOf(const QString& column) { return rule(column).kind; }

    int m_customId = -1;
    EditedValues m_fields {&CustomerRecord::kindOf};
};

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
 * One row of S_GoodsLib as loaded and as edited since, so that an editor can tell whether it holds unsaved
 * changes and the save writes only the columns the user changed.
 */
class GoodsRecord
{
public:
    using Kind = FieldValues::Kind;

    /// How a column is kept: its kind, and for a text its greatest length and caption.
    struct ColumnRule
    {
        QString name;
        Kind kind = Kind::Text;
        int maxLength = 0;
        QString caption;
    };

    /// The rules of the columns, in table order; a column not listed is a text without limit.
    static const QList<ColumnRule>& rules();
    static ColumnRule rule(const QString& column);

    /// Loads goods item `goodsLibId`; false when there is none (error empty) or the query failed (error set).
    bool load(const QSqlDatabase& db, int goodsLibId, QString* error = nullptr);
    /// Starts a new goods item of a type with the editor's defaults: stock, sold amount, points, purchase price
    /// and cost 0, warning stock 1, two price decimals, on sale from `today`.
    void startNew(int goodsTypeId, const QDate& today);

    int goodsLibId() const { return m_id; }
    bool isNew() const { return m_id < 0; }

    /// Texts as QString, numbers as double or qlonglong, dates as QDateTime; null when empty.
    QVariant value(const QString& column) const;
    QString text(const QString& column) const;
    /// A number column, 0 when empty.
    double number(const QString& column) const;
    bool isEmpty(const QString& column) const;
    void setValue(const QString& column, const QVariant& value);

    QVariant savedValue(const QString& column) const;
    /// Columns whose value differs from the saved one (an empty text equals an absent one).
    QStringList modifiedColumns() const;
    bool isModified() const { return !modifiedColumns().isEmpty(); }

    /// After a successful write: the record is on file with this id and these values.
    void markSaved(int goodsLibId);

    static bool sameValue(const QString& column, const QVariant& a, const QVariant& b);
    /// A value read from the database as the record keeps it.
    static QVariant fromDb(const QString& column, const QVariant& raw);
    /// A value as it is bound to SQL (dates as text, empty numbers as null).
    static QVariant toDb(const QString& column, const QVariant& value);

private:
    static FieldValues::Kind kindOf(const QString& column) { return rule(column).kind; }

    int m_id = -1;
    EditedValues m_fields {&GoodsRecord::kindOf};
};

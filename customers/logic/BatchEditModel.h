#pragma once

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/logic/PagedQueryModel.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

/**
 * The customers of a condition as an editable table: rows are read page by page as the paged model does, and what
 * the user types is kept apart, by customer and column, until it is saved. Saving writes only the cells that were
 * edited, in one transaction, with the initials and carrier that follow from them.
 */
class BatchEditModel : public PagedQueryModel
{
    Q_OBJECT
public:
    struct Column
    {
        const char* field;
        const char* title;
        bool readOnly;
    };
    /// The columns in the order shown (the customer's id comes first and is not one of them).
    static const QList<Column>& columns();

    explicit BatchEditModel(QObject* parent = nullptr);
    ~BatchEditModel() override;

    /// Shows the customers that the condition (appended to the customer list's base query) finds.
    bool open(const QSqlDatabase& db, const SqlCondition& condition);

    int customIdAt(int row) const;
    bool hasEdits() const { return !m_edits.isEmpty(); }
    /// Cells edited and not saved.
    int editedCells() const;
    /// The value typed for a customer's column; invalid when that cell was not edited.
    QVariant editedValue(int customId, const QString& field) const;

    /// Writes every edited cell in one transaction; on failure nothing is written and the edits stay. `progress` is
    /// asked between rows and may stop the save, which then writes nothing (`cancelled` set, no error).
    bool save(QString* error, const CustomerBook::Progress& progress = {}, bool* cancelled = nullptr);
    /// Customers with edited cells.
    int editedRows() const { return int(m_edits.size()); }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// The texts of the choice column "销售价类型".
    static QString priceKindText(const QVariant& stored);

signals:
    /// A typed value was refused; the text says why.
    void editRefused(const QString& message);

private:
    bool isReadOnly(const QString& field) const;
    /// The value to keep for a typed text, or the reason it cannot be kept.
    bool parse(const QString& field, const QVariant& typed, QVariant* value, QString* problem) const;

    QSqlDatabase m_db;
    QHash<int, QHash<QString, QVariant>> m_edits; // customer id -> lower-case field -> value as written
};

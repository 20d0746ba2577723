#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>

class PagedQueryModel;

/**
 * The goods of the batch edit as an editable table: rows are read page by page from the database, the cells the
 * user changes are kept apart by goods id until the save, which checks every changed row by the goods editor's
 * rules and writes only the changed rows, in one transaction. Rows cannot be added or removed here.
 */
class GoodsBatchModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
        bool editable;
    };
    /// The grid's columns in their designed order.
    static const QList<Column>& columns();

    explicit GoodsBatchModel(QObject* parent = nullptr);
    ~GoodsBatchModel() override;

    /// Lists all goods (-1) or the goods filed directly under one type; drops unsaved changes.
    bool setTypeFilter(const QSqlDatabase& db, int typeId);
    PagedQueryModel* source() const { return m_source; }
    QString fieldName(int column) const;
    int columnOfField(const QString& field) const;
    int goodsLibIdAt(int row) const;

    /// Rows with changes not yet saved.
    int changedRows() const { return int(m_edits.size()); }

    /** The first changed row that fails a check. */
    struct Fault
    {
        int goodsLibId = -1;
        int row = -1; // in the current order, -1 when not found
        QString field;
        QString message;
    };
    /// Checks every changed row (editor rules; empty numbers become 0; a renamed item gets a new pinyin short
    /// name unless that was typed too) and writes them all in one transaction. False with the fault (a failed
    /// check) or the error text; nothing is written then.
    bool save(Fault* fault, QString* error);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QVariant rawValue(int row, int column) const;

    QSqlDatabase m_db;
    PagedQueryModel* m_source = nullptr;
    QHash<int, QHash<QString, QVariant>> m_edits; // goods id -> lower-case field -> value (null: emptied)
};

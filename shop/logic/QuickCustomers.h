#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QVector>

/**
 * The customers of the quick customer pick: every customer's search key (the stored pinyin initials of name and
 * company and the upper-cased customer number) held compactly in memory in the order of the book, the current
 * matches of a typed text, and the columns shown ("客户姓名", "单位名称", "城市", "客户编号"), read for the
 * rows on show from the database by id.
 */
class QuickCustomersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColName, ColCompany, ColCity, ColNo, ColumnCount };

    explicit QuickCustomersModel(const QSqlDatabase& db, QObject* parent = nullptr);

    /// Reads every customer's key; false with the error text.
    bool load(QString* error = nullptr);
    /// Keeps the customers whose name initials, company initials or customer number contain the text (upper-cased);
    /// an empty text keeps all.
    void setFilter(const QString& text);

    int customerCount() const { return int(m_ids.size()); }
    /// The customer id of a row of the matches, -1 when there is none.
    int customIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Shown
    {
        QString name;
        QString company;
        QString city;
        QString number;
    };
    const Shown* shown(int row) const;

    QSqlDatabase m_db;
    QVector<int> m_ids;
    QVector<QByteArray> m_keys; // "NAMEPY\nCOMPANYPY\nCUSTOMNO", upper case, UTF-8
    QVector<int> m_matches; // positions in m_ids
    bool m_all = true;
    mutable QHash<int, Shown> m_shown; // by customer id, the rows read for display
};

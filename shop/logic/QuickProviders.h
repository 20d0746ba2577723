#pragma once

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

/**
 * The providers of the quick provider pick, all held in memory (a shop has some hundreds): each with its number in
 * upper case and the pinyin initials of its name, and the matches of a typed text in the order of the book.
 */
class QuickProvidersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColNo, ColName, ColumnCount };

    explicit QuickProvidersModel(const QSqlDatabase& db, QObject* parent = nullptr);

    /// Reads every provider; false with the error text.
    bool load(QString* error = nullptr);
    /// Keeps the providers whose name initials or number contain the text (upper-cased); an empty text keeps all.
    void setFilter(const QString& text);
    int providerCount() const { return int(m_all.size()); }
    /// The provider id of a row of the matches, -1 when there is none.
    int providerIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        int id = 0;
        QString number; // upper case
        QString name;
        QString initials; // upper case
    };
    QSqlDatabase m_db;
    QVector<Row> m_all;
    QVector<int> m_matches; // positions in m_all
};

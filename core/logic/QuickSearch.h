#pragma once

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QString>

#include <vector>

/**
 * The quick search of the main window: a copy of ten columns of every customer, searched in memory on every
 * keystroke. The copy knows when the customers changed: triggers of its own connection count the writes of the
 * searched columns, SQLite's data version tells the commits of other connections, and a switch to another
 * database or a restore opens the connection anew.
 */
class QuickSearchCache
{
public:
    struct Row
    {
        int customId = 0;
        QString customNo; // upper case
        QString name; // trimmed
        QString company; // trimmed
        QString city;
        QString mobile;
        QString tel;
        QString qq;
        // The searched texts in their order, upper case (Latin letters only), apart by a character nobody types.
        QString haystack;
    };

    /// Reads every customer again; false with the error text.
    bool load(const QSqlDatabase& db, QString* error = nullptr);
    /// True when the customers may have changed since the load (or nothing was loaded from this connection).
    bool isStale(const QSqlDatabase& db) const;
    /// Marks the copy stale whatever the database says (the connection was opened anew).
    void invalidate() { m_loaded = false; }

    /// The rows whose initials, number, phones, QQ, name or company hold `text` (Latin letters without case);
    /// every row for an empty text.
    std::vector<int> search(const QString& text) const;

    const Row& row(int index) const { return m_rows[size_t(index)]; }
    int size() const { return int(m_rows.size()); }

    /// Upper-cases the Latin letters only, as the search compares.
    static QString latinUpper(const QString& text);

private:
    struct Stamp
    {
        QString connection;
        qint64 writes = -1;
        qint64 dataVersion = -1;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static bool watch(const QSqlDatabase& db, QString* error);
    static Stamp stampOf(const QSqlDatabase& db);

    std::vector<Row> m_rows;
    Stamp m_stamp;
    bool m_loaded = false;
};

/** The hits of the quick search as the drop-down grid shows them: indices into the copy, never copies of rows. */
class QuickSearchModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, Company, NamePy, City, CustomNo, CompanyPy, CustomId, Mobile, Tel, QQ, ColumnCount };

    explicit QuickSearchModel(const QuickSearchCache* cache, QObject* parent = nullptr);

    void setHits(std::vector<int> hits);
    int customIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QuickSearchCache* m_cache;
    std::vector<int> m_hits;
};

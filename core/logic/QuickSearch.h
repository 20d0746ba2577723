#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <vector>

class QSqlQuery;

/**
 * The quick search of the main window: a copy of ten columns of every customer, searched in memory on every
 * keystroke. The copy is read on a connection of its own (off the window thread) and then follows the table: the
 * customers written on the window's connection are read again one by one (temporary triggers of that connection
 * note their numbers), and commits of other connections (SQLite's data version) or many rows written at once ask for
 * a new copy, as does a switch to another database or a restore, which opens the connection anew.
 *
 * The texts of all customers lie in one string, each row holding where its own begin and how long each is: a book of
 * a hundred thousand customers keeps a fifth of the memory that a string per text would, and the copy is taken over
 * (and the one before let go) on the window thread in a few allocations.
 */
class QuickSearchCache
{
public:
    /// The texts of a customer, in the order they lie in the copy's string: the searched ones first (upper case,
    /// Latin letters only, each followed by a character nobody types), then those only shown.
    enum Field {
        NamePy,
        CompanyPy,
        CustomNo, // upper case
        Tel,
        Mobile,
        QQ,
        NameUpper,
        CompanyUpper,
        Name, // trimmed
        Company, // trimmed
        City,
        FieldCount
    };
    static constexpr int kSearchedFields = Name;

    /** One customer: his number and where his texts lie in the copy's string. */
    struct Row
    {
        int customId = 0;
        quint32 at = 0; // the first character of his texts
        std::array<quint16, FieldCount> length {};
    };
    /** A copy as read: the customers, the string that holds their texts and where each customer's row is. */
    struct Rows
    {
        std::vector<Row> rows;
        QString text;
        QHash<int, int> positions; // customer number to its row
    };

    /// Reads every customer, on any thread with a connection of that thread; false with the error text.
    static bool read(const QSqlDatabase& db, Rows* rows, QString* error = nullptr);

    /// What the copy needs to follow the table.
    enum class Follow {
        Nothing,
        Patch, // rows written on the watched connection: read them again (patch)
        Reload, // a new copy (markReload, read elsewhere, take)
    };
    Follow follow(const QSqlDatabase& db) const;
    /// Reads again the customers written on the watched connection since the copy was made; false with the error.
    bool patch(const QSqlDatabase& db, QString* error = nullptr);
    /// Watches the writes of this connection (the window's) and marks where a new copy starts: what was committed
    /// before is in a copy read from now on. False with the error text.
    bool markReload(const QSqlDatabase& db, QString* error = nullptr);
    /// Takes a copy read after markReload.
    void take(Rows rows);
    /// Reads a copy at once on the watched connection itself (markReload, read, take).
    bool load(const QSqlDatabase& db, QString* error = nullptr);
    bool isLoaded() const { return m_loaded; }
    /// Asks for a new copy whatever the database says (the connection was opened anew).
    void invalidate() { m_loaded = false; }

    /// The rows whose initials, number, phones, QQ, name or company hold `text` (Latin letters without case);
    /// every row for an empty text.
    std::vector<int> search(const QString& text) const;

    int customIdAt(int index) const { return m_copy.rows[size_t(index)].customId; }
    /// A text of the customer of a row.
    QString field(int index, Field which) const;
    int size() const { return int(m_copy.rows.size()); }
    /// Characters the copy's string holds, those of rows replaced since included (what it costs).
    qsizetype textSize() const { return m_copy.text.size(); }

    /// Upper-cases the Latin letters only, as the search compares.
    static QString latinUpper(const QString& text);

private:
    struct Stamp
    {
        QString connection;
        qint64 dataVersion = -1;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static bool watch(const QSqlDatabase& db, QString* error);
    static Stamp stampOf(const QSqlDatabase& db);
    /// Appends the customer of the query's row to a copy.
    static void append(const QSqlQuery& q, Rows* copy);
    static qsizetype searchedLength(const Row& row);
    static void indexRows(Rows* copy);
    QStringView view(const Row& row, Field which) const;
    /// Writes the copy's string anew with only the texts of its rows, once rows replaced since waste half of it.
    void compactIfWasteful();

    Rows m_copy;
    qsizetype m_wasted = 0; // characters of rows replaced or removed since the string was written
    Stamp m_stamp;
    Stamp m_nextStamp;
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

#pragma once

#include "platform/logic/MoneyRule.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class ReportRunner;

/**
 * A read-only table over a query that holds only the pages of rows being looked at: the row count
 * comes from count(*), rows from pages kept in a small cache (LIMIT/OFFSET, or by their keys once a worker read them
 * in order), sorting is ORDER BY in SQL. Memory stays flat however many rows the query has and however far the user
 * scrolls.
 */
class PagedQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// How a column's values are shown.
    enum class Format {
        Text,
        Number, // decimals set by setDecimals
        Date, // yyyy-MM-dd
        DateTime, // yyyy-MM-dd HH:mm:ss
        YesNo, // 是 / 否
        Money, // two decimals by the money rule
    };

    explicit PagedQueryModel(QObject* parent = nullptr);
    ~PagedQueryModel() override;

    /// A SELECT without ORDER BY or LIMIT; values bound in order. `keyColumn` keeps paging stable under sorting.
    /// `knownRowCount` is the number of rows when the caller knows it already (-1: counted here).
    bool setQuery(const QSqlDatabase& db, const QString& select, const QVariantList& values = {},
        const QString& keyColumn = {}, int knownRowCount = -1);
    /// A lighter statement of the next query's rows for counting them and summing the sum fields (each under its
    /// name): the next setQuery or setQueryCountedApart counts from it, until the query after.
    void setCountSelect(const QString& select, const QVariantList& values);
    /// As setQuery, for a query whose rows take long to count: the fields now and no rows; a worker on a connection of
    /// its own counts the rows and sums the sum fields in one statement, then the model resets with them and tells
    /// counted() (or queryFailed). Another query before the answer drops it.
    bool setQueryCountedApart(
        const QSqlDatabase& db, const QString& select, const QVariantList& values = {}, const QString& keyColumn = {});
    /// While the worker of setQueryCountedApart counts.
    bool isCounting() const { return m_counting; }
    /// Runs the same query again (after changes), keeping the order.
    bool refresh();
    void clear();
    QString lastError() const { return m_error; }

    /// The ORDER BY clause used when no column is sorted (may be empty).
    void setDefaultOrder(const QString& orderBy);
    /// Sorts by a field of the query; an empty field goes back to the default order.
    void sortByField(const QString& field, Qt::SortOrder order);
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    /// Adds a first column that shows the position of each row, 1 for the first.
    void setRowNumberColumn(const QString& title);
    bool hasRowNumberColumn() const { return !m_rowNumberTitle.isEmpty(); }

    void setTitle(const QString& field, const QString& title);
    void setFormat(const QString& field, Format format, int decimals = 2);
    /// Shows a field's values through a function of the caller (grid and exports alike).
    void setFormatter(const QString& field, std::function<QString(const QVariant&)> formatter);
    /// Shows a field in the grid as a check box, ticked where `ticked` answers true, that the user cannot change;
    /// exports and printouts keep the field's text.
    void setCheckColumn(const QString& field, std::function<bool(const QVariant&)> ticked);
    QString fieldName(int column) const;
    int columnOfField(const QString& field) const;
    QString title(int column) const;

    /// The raw value of a row's field (null when the row is out of range).
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int column) const;
    /// The text as shown in the grid.
    QString displayText(int row, int column) const;
    /// The row whose field holds the value (first match in the current order), or -1; counted in SQL.
    int findRow(const QString& field, const QVariant& value) const;
    /// The text of the query as set (without order).
    QString selectText() const { return m_select; }
    QVariantList boundValues() const { return m_values; }
    /// The query as the rows are read, in the current order.
    QString orderedSelectText() const { return orderedSelect(); }

    /// Fields totalled over the whole query (the grid's footer sums): counted with the rows in one statement, once per
    /// query; sorting keeps them.
    void addSumField(const QString& field);
    QStringList sumFields() const { return m_sumFields; }
    /// The exact totals of summed fields, by field in lower case; those not summed for this query yet are summed
    /// now, together in one statement. A field the query lacks has no total.
    FooterTotals totals(const QStringList& fields) const;
    /// Totals of sum fields that were summed with the rows elsewhere (a worker, as setQuery's known row count), by
    /// field: kept as if summed here, until the next query (sorting keeps them).
    void setKnownTotals(const FooterTotals& totals);

    /// An aggregate (sum, count, min, max, avg) of a field over the whole query.
    QVariant aggregate(const QString& function, const QString& field) const;
    /// Walks every row in the current order with a forward-only query; the visitor returns false to stop.
    /// False when reading failed (lastError says why).
    bool forEachRow(const std::function<bool(int row, const QSqlRecord&)>& visitor) const;
    QString formatValue(const QVariant& value, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    /// A query of at least `rows` rows with a key column is sorted by a chosen field on a worker with a connection of
    /// its own: it reads the keys in the new order, and the pages are then read by their keys. Until the keys come the
    /// rows show blank (isSorting); another sort or query drops them. Off unless set: a window that reads rows right
    /// after it sorts keeps sorting in SQL.
    void setSortApartFrom(int rows) { m_sortApartFrom = rows; }
    /// Rows from which a sort of a joined list takes the window noticeably long in SQL.
    static constexpr int kManyRows = 20000;
    bool isSorting() const { return m_sorting; }

    /// Pages past the first are read by their rows' keys: once a query of more than a page is set, counted or put in
    /// another order, a worker with a connection of its own reads every row's key in that order, and a page is then
    /// read by its keys instead of walking every row before it (OFFSET). Until the keys come, data() shows those rows
    /// blank and they fill when the keys come, while value() reads them at once. A query without a unique key column
    /// (or that a worker cannot read) keeps paging by OFFSET. DataGrid turns it on for the model it shows.
    void setPagesByKeys(bool on);
    bool pagesByKeys() const { return m_pagesByKeys; }
    /// While the worker reads the keys of the rows in the order shown.
    bool isReadingKeys() const { return m_readingKeys; }
    /// A row that data() shows blank until the worker's keys come (or its sort ends).
    bool isRowPending(int row) const;
    /// Sets up the workers' connections as the caller's own (the SQL functions the query calls).
    void setWorkerSetUp(std::function<void(const QSqlDatabase&)> setUp) { m_workerSetUp = std::move(setUp); }

    /// Rows fetched per page and pages kept (tests use small figures).
    void setPageSize(int rows, int pagesKept = 8);
    int cachedPages() const { return int(m_pages.size()); }

signals:
    void queryFailed(const QString& error);
    /// Reading rows for the view failed (a damaged file, a lost disk): told once per query, after the read.
    void readFailed(const QString& error);
    /// The rows of a query set by setQueryCountedApart are counted (rowCount holds them).
    void counted();
    /// A sort on the worker began, or ended (its rows are shown, or it failed and the rows are read in SQL order).
    void sortingChanged(bool sorting);
    /// The keys of every row came from the worker (setPagesByKeys); pages are read by them from now on.
    void keysRead();

private:
    struct SortedKeys;
    struct Page
    {
        QVector<QVector<QVariant>> rows;
        quint64 lastUse = 0;
    };

    // How a column is shown, looked up once per column rather than by name for every cell.
    struct ColumnWay
    {
        Format format = Format::Text;
        int decimals = 0;
        std::function<QString(const QVariant&)> formatter;
        std::function<bool(const QVariant&)> check;
    };
    const ColumnWay& wayOf(int column) const;

    QString orderedSelect() const;
    const QVector<QVariant>* rowValues(int row) const;
    int fieldIndex(int column) const; // index into m_fields, -1 for the row number
    bool runCount();
    // Fields of the query among `fields` whose totals are not known yet.
    QStringList unsummed(const QStringList& fields) const;
    // One statement: SELECT [count(*),] the sums of `fields` FROM the query; the totals kept.
    bool runSums(const QStringList& fields, bool withCount) const;
    void dropCounting();
    // Marks the sort for the worker when the query and its order call for it (within a model reset); runSortApart
    // starts it once the reset ended, or else the reading of the keys ahead.
    void beginSortApart();
    void runSortApart();
    // Starts the worker on the keys of the rows shown, when pages are read by keys and more than one is wanted.
    void readKeysAhead();
    // Runs the worker over the rows' keys in the current order, for the sort (m_sorting) or ahead (m_readingKeys).
    void readKeys();
    // The worker's keys came ahead (or it could not read them: the pages walk with OFFSET).
    void keysCameAhead(const std::shared_ptr<const SortedKeys>& keys, const QString& error);
    // Tells the views that every row may look different (blank rows filled).
    void tellAllChanged();
    void dropSorting();
    // Emits sortingChanged when the state changed since last told.
    void tellSorting();
    QStringList orderTerms() const;
    // Reads a page by the keys of its rows; false with the error when reading failed.
    bool readPageByKeys(int pageNo, Page* page, QString* error) const;

    QSqlDatabase m_db;
    QString m_select;
    QVariantList m_values;
    QString m_countSelect; // counted and summed from, when not the query itself
    QVariantList m_countValues;
    QString m_nextCountSelect;
    QVariantList m_nextCountValues;
    QString m_keyColumn;
    QString m_defaultOrder;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QStringList m_fields;
    QHash<QString, QString> m_titles;
    QHash<QString, QPair<Format, int>> m_formats;
    QHash<QString, std::function<QString(const QVariant&)>> m_formatters;
    QHash<QString, std::function<bool(const QVariant&)>> m_checkColumns;
    QString m_rowNumberTitle;
    mutable QVector<ColumnWay> m_ways; // by column; emptied when fields, formats or checks change
    int m_rowCount = 0;
    QStringList m_sumFields;
    mutable FooterTotals m_totals; // by field in lower case, for the query as set
    bool m_counting = false;
    ReportRunner* m_counter = nullptr; // counts the query of setQueryCountedApart
    ReportRunner* m_sorter = nullptr; // reads the keys in the order shown
    bool m_sorting = false;
    bool m_toldSorting = false;
    bool m_pagesByKeys = false;
    bool m_readingKeys = false;
    bool m_keysRefused = false; // the worker could not give the keys of this query: OFFSET it is
    int m_sortApartFrom = std::numeric_limits<int>::max();
    // The rows' keys in the order shown, when sorted apart or read ahead: whole numbers kept as such, other keys as
    // texts.
    struct SortedKeys
    {
        std::vector<qint64> numbers;
        QStringList texts;
        size_t size() const { return texts.isEmpty() ? numbers.size() : size_t(texts.size()); }
        QVariant at(size_t i) const { return texts.isEmpty() ? QVariant(numbers[i]) : QVariant(texts[qsizetype(i)]); }
        QString text(size_t i) const { return texts.isEmpty() ? QString::number(numbers[i]) : texts[qsizetype(i)]; }
        bool unique() const;
    };
    std::shared_ptr<const SortedKeys> m_sortedKeys;
    std::function<void(const QSqlDatabase&)> m_workerSetUp;
    int m_pageSize = 200;
    int m_pagesKept = 8;
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_useCounter = 0;
    mutable QString m_error;
    mutable bool m_readFailureTold = false;
};

/*
 * Serves an SQL query as a table model that holds only a few pages of rows at a time. A query is
 * set and counted first, on this thread or by a worker; data() then reaches the rows through
 * value() and rowValues(), which reads a missing page by LIMIT and OFFSET, or by key once a worker
 * has read the ordered keys. Changes of query or order stop the workers and drop the pages, since
 * page numbers mean other rows afterwards. Flags for counting, sorting and key reading decide
 * which of these paths is open.
 */
#include "platform/logic/PagedQueryModel.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/ReportRunner.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

PagedQueryModel::PagedQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

PagedQueryModel::~PagedQueryModel() = default;

// Both figures are kept at 1 or more: rowValues() divides by the page size and evicts from a cache
// it takes to be non-empty. The pages go because their numbers depend on the size.
void PagedQueryModel::setPageSize(int rows, int pagesKept)
{
    m_pageSize = qMax(1, rows);
    m_pagesKept = qMax(1, pagesKept);
    m_pages.clear();
}

// Replaces the query and counts its rows on this thread, unless knownRowCount is 0 or more and is
// taken as it stands. Known totals are cleared here, so setKnownTotals() comes after this call. On
// failure the model is left with no rows and queryFailed is emitted after the reset.
bool PagedQueryModel::setQuery(const QSqlDatabase& db, const QString& select, const QVariantList& values,
    const QString& keyColumn, int knownRowCount)
{
    beginResetModel();
    dropCounting();
    dropSorting();
    m_db = db;
    m_select = select.trimmed();
    m_values = values;
    // The separate count statement serves one query only: taking it out here keeps it from being
    // used for the next one.
    m_countSelect = std::exchange(m_nextCountSelect, QString()).trimmed();
    m_countValues = std::exchange(m_nextCountValues, QVariantList());
    m_keyColumn = keyColumn;
    m_pages.clear();
    m_fields.clear();
    m_ways.clear();
    m_totals.clear();
    m_rowCount = 0;
    m_error.clear();
    m_readFailureTold = false;
    bool ok = true;
    // The field names come from the statement itself, without fetching a row.
    QSqlQuery probe(m_db);
    // Text is appended to the select here and in orderedSelect(), so it must not end in a
    // semicolon or a LIMIT of its own.
    if (!probe.prepare(m_select + QStringLiteral(" LIMIT 0"))) {
        m_error = Db::errorText(m_db, probe.lastError());
        ok = false;
    } else {
        for (const QVariant& v : m_values)
            probe.addBindValue(v);
        if (!probe.exec()) {
            m_error = Db::errorText(m_db, probe.lastError());
            ok = false;
        } else {
            const QSqlRecord rec = probe.record();
            for (int i = 0; i < rec.count(); ++i)
                m_fields << rec.fieldName(i);
        }
    }
    if (ok && knownRowCount >= 0)
        m_rowCount = knownRowCount;
    else if (ok)
        ok = runCount();
    // The sorting flag is set before endResetModel(), because views ask for rows as soon as the
    // reset ends and would otherwise make rowValues() sort the big list on this thread. The worker
    // starts, and signals go out, after the reset.
    if (!ok)
        m_rowCount = 0;
    else
        beginSortApart();
    endResetModel();
    runSortApart();
    if (!ok)
        emit queryFailed(m_error);
    return ok;
}

// Call it before setQuery(), which takes the statement over together with its values; later calls
// have no effect on the query in hand.
void PagedQueryModel::setCountSelect(const QString& select, const QVariantList& values)
{
    m_nextCountSelect = select;
    m_nextCountValues = values;
}

// The old sums are dropped first, so that unsummed() names all the sum fields again and they are
// read together with the count.
bool PagedQueryModel::runCount()
{
    m_totals.clear();
    return runSums(unsummed(m_sumFields), true);
}

// Picks the fields that still need a sum, in the query's own spelling. Unknown names are skipped
// and doubles dropped: asked for "Qty" and "qty" with no total in hand, it answers one name.
QStringList PagedQueryModel::unsummed(const QStringList& fields) const
{
    QStringList missing;
    for (const QString& field : fields) {
        const int index = fieldIndex(columnOfField(field));
        if (index >= 0 && !m_totals.contains(field.toLower())
            && !missing.contains(m_fields[index], Qt::CaseInsensitive))
            missing << m_fields[index];
    }
    return missing;
}

// Reads the sums, and the row count if asked, in one pass over the count statement or else the
// select. On an error m_error is set and the count and totals stay as they were.
bool PagedQueryModel::runSums(const QStringList& fields, bool withCount) const
{
    if (m_select.isEmpty() || (fields.isEmpty() && !withCount))
        return true;
    const bool apart = !m_countSelect.isEmpty();
    const ReportResult::Counted c = ReportResult::countAndSum(
        m_db, apart ? m_countSelect : m_select, apart ? m_countValues : m_values, fields, withCount);
    if (!c.error.isEmpty()) {
        m_error = c.error;
        return false;
    }
    // The method is const so that totals() can fetch sums lazily; only runCount() asks for the
    // count, and so changes the number of rows.
    if (withCount)
        const_cast<PagedQueryModel*>(this)->m_rowCount = c.rows;
    for (auto it = c.totals.cbegin(); it != c.totals.cend(); ++it)
        m_totals.insert(it.key(), it.value());
    return true;
}

// True means only that the statement was accepted: the model has 0 rows until the worker answers.
// The answer then resets the model with the real count and emits counted(), which also follows a
// failure, after queryFailed. A query replaced meanwhile emits neither.
bool PagedQueryModel::setQueryCountedApart(
    const QSqlDatabase& db, const QString& select, const QVariantList& values, const QString& keyColumn)
{
    if (!setQuery(db, select, values, keyColumn, 0))
        return false;
    if (!m_counter) {
        m_counter = new ReportRunner(this);
        connect(m_counter, &ReportRunner::failed, this, [this](const QString& error) {
            m_counting = false;
            m_error = error;
            emit queryFailed(m_error);
            emit counted();
        });
    }
    // Set before the worker runs: it keeps totals() from summing on this thread and holds back
    // sorting and key reading while the row count is not yet known.
    m_counting = true;
    const bool apart = !m_countSelect.isEmpty();
    const QString text = apart ? m_countSelect : m_select;
    const QVariantList bound = apart ? m_countValues : values;
    const QStringList fields = unsummed(m_sumFields);
    // The statement, values and fields are captured as copies, so the worker does not touch the
    // model's members while this thread may change them.
    m_counter->run(
        db,
        [text, bound, fields, setUp = m_workerSetUp](const QSqlDatabase& own) {
            if (setUp)
                setUp(own);
            return ReportResult::countAndSum(own, text, bound, fields);
        },
        [this](const ReportResult::Counted& answer) {
            m_counting = false;
            if (!answer.error.isEmpty()) {
                m_error = answer.error;
                emit queryFailed(m_error);
                emit counted();
                return;
            }
            // A second reset, since the row count jumps from 0 to the real figure. The counting
            // flag is already off, so beginSortApart() can judge the list by its size.
            beginResetModel();
            m_rowCount = answer.rows;
            m_totals = answer.totals;
            m_pages.clear();
            beginSortApart();
            endResetModel();
            runSortApart();
            emit counted();
        });
    return true;
}

void PagedQueryModel::dropCounting()
{
    // A count still running belongs to an older query: its statement stops and its answer never comes.
    if (m_counter)
        m_counter->stop();
    m_counting = false;
}

void PagedQueryModel::addSumField(const QString& field)
{
    if (!m_sumFields.contains(field, Qt::CaseInsensitive))
        m_sumFields << field;
}

// Totals are keyed by lower-case field name; unsummed() finds them here and leaves these fields
// out of the SQL.
void PagedQueryModel::setKnownTotals(const FooterTotals& totals)
{
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        m_totals.insert(it.key().toLower(), it.value());
}

// The answer is keyed by lower-case name. A field is simply absent when it is unknown, when its
// sum failed, or while the worker still counts.
FooterTotals PagedQueryModel::totals(const QStringList& fields) const
{
    // While a worker counts, its answer brings the sums.
    if (!m_counting)
        runSums(unsummed(fields), false);
    FooterTotals found;
    for (const QString& field : fields) {
        const auto it = m_totals.constFind(field.toLower());
        if (it != m_totals.constEnd())
            found.insert(field.toLower(), *it);
    }
    return found;
}

// Counts again on the calling thread, even if the query was first counted apart, and replaces
// totals given by setKnownTotals(). Fields, formats and the chosen order stay.
bool PagedQueryModel::refresh()
{
    if (m_select.isEmpty())
        return false;
    beginResetModel();
    dropCounting();
    dropSorting();
    m_pages.clear();
    m_readFailureTold = false;
    const bool ok = runCount();
    if (!ok)
        m_rowCount = 0;
    else
        beginSortApart();
    endResetModel();
    runSortApart();
    if (!ok)
        emit queryFailed(m_error);
    return ok;
}

// Titles, formats and the chosen sort field survive, and apply to the next query that has fields
// of those names.
void PagedQueryModel::clear()
{
    beginResetModel();
    dropCounting();
    dropSorting();
    m_select.clear();
    m_values.clear();
    m_countSelect.clear();
    m_countValues.clear();
    m_fields.clear();
    m_ways.clear();
    m_totals.clear();
    m_pages.clear();
    m_rowCount = 0;
    endResetModel();
    tellSorting();
}

// The text goes into ORDER BY as it is, unquoted, so it must be SQL written by the program. It has
// effect only while no sort field is chosen.
void PagedQueryModel::setDefaultOrder(const QString& orderBy)
{
    if (orderBy == m_defaultOrder)
        return;
    beginResetModel();
    m_defaultOrder = orderBy;
    m_pages.clear();
    // Keys read in the default order are in another order now.
    if (m_sortField.isEmpty())
        dropSorting();
    endResetModel();
    readKeysAhead();
}

// An empty field goes back to the default order. The order of the steps is that of setQuery():
// flag before the end of the reset, worker after it.
void PagedQueryModel::sortByField(const QString& field, Qt::SortOrder order)
{
    // Only names of the query's own fields reach the SQL text.
    if (!field.isEmpty() && !m_fields.contains(field, Qt::CaseInsensitive))
        return;
    // The rows in hand are in that order already.
    if (field == m_sortField && order == m_sortOrder)
        return;
    beginResetModel();
    m_sortField = field;
    m_sortOrder = order;
    m_pages.clear();
    dropSorting();
    beginSortApart();
    endResetModel();
    runSortApart();
}

void PagedQueryModel::sort(int column, Qt::SortOrder order)
{
    const int index = fieldIndex(column);
    if (index >= 0)
        sortByField(m_fields[index], order);
}

// The chosen field wins over the default order, and the key column comes last. With field "price"
// descending and key "id" the terms are price DESC, then id: rows of equal price keep one fixed
// order, so none is repeated or lost between two OFFSET pages.
QStringList PagedQueryModel::orderTerms() const
{
    QStringList terms;
    if (!m_sortField.isEmpty())
        terms << Db::quotedName(m_sortField)
                + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
    else if (!m_defaultOrder.isEmpty())
        terms << m_defaultOrder;
    if (!m_keyColumn.isEmpty())
        terms << Db::quotedName(m_keyColumn);
    return terms;
}

QString PagedQueryModel::orderedSelect() const
{
    const QStringList terms = orderTerms();
    if (terms.isEmpty())
        return m_select;
    return m_select + QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// Only decides and sets the flag; runSortApart() starts the work. The key must be among the
// query's fields, because the pages are later fetched by it, and a list still being counted has no
// size to judge yet.
void PagedQueryModel::beginSortApart()
{
    // A chosen field of a big list: ORDER BY … LIMIT would sort every row again for each page, on the window thread.
    m_sorting
        = !m_sortField.isEmpty() && columnOfField(m_keyColumn) >= 0 && !m_counting && m_rowCount >= m_sortApartFrom;
}

// To be called after the reset has ended, since tellSorting() emits. The last call does nothing
// while a sort runs, as readKeysAhead() checks the flag.
void PagedQueryModel::runSortApart()
{
    if (m_sorting)
        readKeys();
    tellSorting();
    readKeysAhead();
}

// Switching it off stops no reading under way, and keys already in hand stay in use until the
// order or query changes.
void PagedQueryModel::setPagesByKeys(bool on)
{
    m_pagesByKeys = on;
    if (on)
        readKeysAhead();
}

void PagedQueryModel::readKeysAhead()
{
    // One page is read at once wherever it lies; past it, OFFSET would walk every row before the page on this thread.
    if (!m_pagesByKeys || m_sorting || m_readingKeys || m_sortedKeys || m_keysRefused || m_counting
        || m_select.isEmpty() || m_rowCount <= m_pageSize || columnOfField(m_keyColumn) < 0)
        return;
    // Set before readKeys(), which looks at this flag to decide whether repeated keys are refused
    // and which way the answer goes.
    m_readingKeys = true;
    readKeys();
}

// Lets a worker read the key column of the whole query in display order. It serves two cases told
// apart by m_readingKeys: a sort the user waits for, with the rows blank and the model reset at
// the end, and keys read ahead, which end in keysCameAhead(). Callers have made sure that the key
// column exists, so orderTerms() is not empty.
void PagedQueryModel::readKeys()
{
    if (!m_sorter) {
        m_sorter = new ReportRunner(this);
        connect(m_sorter, &ReportRunner::failed, this, [this](const QString& error) {
            if (m_readingKeys) {
                keysCameAhead(nullptr, error);
                return;
            }
            // The rows are read in SQL order instead.
            beginResetModel();
            m_sorting = false;
            m_pages.clear();
            endResetModel();
            tellSorting();
            m_error = error;
            emit readFailed(m_error);
        });
    }
    struct Answer
    {
        std::shared_ptr<SortedKeys> keys = std::make_shared<SortedKeys>();
        QString error;
    };
    // The order is applied outside the wrapped select, so its terms must be names the select puts
    // out; otherwise the statement fails and paging goes on by OFFSET.
    const QString sql = QStringLiteral("SELECT %1 FROM (").arg(Db::quotedName(m_keyColumn)) + m_select
        + QStringLiteral(") ORDER BY ") + orderTerms().join(QStringLiteral(", "));
    // Ahead, a key that names two rows would show one of them twice: such a query keeps paging by OFFSET.
    const bool unique = m_readingKeys;
    m_sorter->run(
        m_db,
        [sql, unique, values = m_values, setUp = m_workerSetUp](const QSqlDatabase& db) {
            Answer a;
            if (setUp)
                setUp(db);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            bool ok = q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
            SortedKeys& keys = *a.keys;
            while (ok && q.next()) {
                const QVariant key = q.value(0);
                const int type = key.metaType().id();
                // Whole-number keys are kept as plain 64-bit integers, which take far less room
                // than texts. Once one key is of another type the list changes over for good: 7,
                // 8, then "A1" becomes "7", "8", "A1", in the same order.
                if (keys.texts.isEmpty() && (type == QMetaType::LongLong || type == QMetaType::Int)) {
                    keys.numbers.push_back(key.toLongLong());
                    continue;
                }
                // A key that is no whole number: every key as a text.
                if (keys.texts.isEmpty()) {
                    keys.texts.reserve(qsizetype(keys.numbers.size()) + 1);
                    for (const qint64 n : keys.numbers)
                        keys.texts << QString::number(n);
                    keys.numbers = {};
                }
                keys.texts << key.toString();
            }
            if (q.lastError().isValid())
                a.error = Db::errorText(db, q.lastError());
            // This text is not shown to the user: uniqueness is checked only when reading ahead,
            // and keysCameAhead() swallows the reason.
            if (a.error.isEmpty() && unique && !keys.unique())
                a.error = QStringLiteral("keys repeat");
            return a;
        },
        [this](const Answer& a) {
            if (m_readingKeys) {
                keysCameAhead(a.keys, a.error);
                return;
            }
            // The rows go from blank to sorted in one reset. The flag falls even after an error,
            // or the rows would stay blank for good.
            beginResetModel();
            m_sorting = false;
            m_pages.clear();
            // Unsorted, the rows are read in SQL order.
            if (a.error.isEmpty()) {
                m_sortedKeys = a.keys;
                // The keys are newer than the count, so their number is the one that fits the rows
                // now.
                m_rowCount = int(a.keys->size());
            }
            endResetModel();
            tellSorting();
            if (!a.error.isEmpty()) {
                m_error = a.error;
                emit readFailed(m_error);
            }
        });
}

// Leaves the stored order alone, as it is the display order: numbers are sorted in a copy, where
// equal ones become neighbours (5, 3, 5 gives 3, 5, 5: not unique), and texts are checked against
// a set.
bool PagedQueryModel::SortedKeys::unique() const
{
    if (!texts.isEmpty()) {
        QSet<QString> seen;
        seen.reserve(texts.size());
        for (const QString& key : texts) {
            if (seen.contains(key))
                return false;
            seen.insert(key);
        }
        return true;
    }
    std::vector<qint64> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.cbegin(), sorted.cend()) == sorted.cend();
}

// Ends a reading ahead. A refusal is remembered until dropSorting(), so the same failing read is
// not started again and again. In every case the views are told, because rows drawn blank while
// the keys were read can now be shown.
void PagedQueryModel::keysCameAhead(const std::shared_ptr<const SortedKeys>& keys, const QString& error)
{
    m_readingKeys = false;
    if (!error.isEmpty() || !keys) {
        // Not told: the pages are read as before, and a fault of the file shows when they are.
        m_keysRefused = true;
        tellAllChanged();
        return;
    }
    if (int(keys->size()) != m_rowCount) {
        // Rows came or went since they were counted: the keys hold them as they are now.
        beginResetModel();
        m_sortedKeys = keys;
        m_rowCount = int(keys->size());
        m_pages.clear();
        endResetModel();
    } else {
        // The pages in hand are the same rows in the same order.
        m_sortedKeys = keys;
        tellAllChanged();
    }
    emit keysRead();
}

// An empty model has no valid corner indexes to report, hence the check.
void PagedQueryModel::tellAllChanged()
{
    if (m_rowCount > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
}

// While keys are read ahead only the first page is read by OFFSET; pages already in hand still
// show. With pages of 100, row 40 is not pending, while row 250 lies on page 2 and is, unless that
// page is cached.
bool PagedQueryModel::isRowPending(int row) const
{
    if (m_sorting)
        return true;
    if (!m_readingKeys)
        return false;
    const int pageNo = row / m_pageSize;
    return pageNo > 0 && !m_pages.contains(pageNo);
}

void PagedQueryModel::dropSorting()
{
    // A sort or keys still being read belong to an older order or query: their answer never comes.
    if (m_sorter)
        m_sorter->stop();
    m_sorting = false;
    m_readingKeys = false;
    m_keysRefused = false;
    // Dropping the pointer sends rowValues() back to paging by OFFSET. Callers clear the pages
    // themselves, and those that may end a sort call tellSorting() after their reset.
    m_sortedKeys.reset();
}

// Compares with what was last told, so a sort replaced by another sort emits nothing and listeners
// see only real changes.
void PagedQueryModel::tellSorting()
{
    if (m_sorting == m_toldSorting)
        return;
    m_toldSorting = m_sorting;
    emit sortingChanged(m_sorting);
}

// Fetches one page by naming its keys, so that a late page costs no walk over the rows before it.
// Page 2 of 100 rows takes keys 200 to 299. A page past the last key stays empty and is no error.
bool PagedQueryModel::readPageByKeys(int pageNo, Page* page, QString* error) const
{
    const SortedKeys& keys = *m_sortedKeys;
    const size_t first = size_t(pageNo) * size_t(m_pageSize);
    const size_t end = std::min(keys.size(), first + size_t(m_pageSize));
    if (first >= end)
        return true;
    const int keyIndex = fieldIndex(columnOfField(m_keyColumn));
    QStringList marks;
    // The query's own values come first, as their marks stand in the inner select, before the
    // marks of the keys.
    QVariantList values = m_values;
    for (size_t i = first; i < end; ++i) {
        marks << QStringLiteral("?");
        values << keys.at(i);
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT * FROM (") + m_select
        + QStringLiteral(") WHERE %1 IN (%2)").arg(Db::quotedName(m_keyColumn), marks.join(QLatin1Char(','))));
    for (const QVariant& v : std::as_const(values))
        q.addBindValue(v);
    ok = ok && q.exec();
    // IN gives the rows in no promised order, so they are gathered by the text of their key and
    // put in order below.
    QHash<QString, QVector<QVariant>> found;
    const int n = int(m_fields.size());
    while (ok && q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        found.insert(row[keyIndex].toString(), row);
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = Db::errorText(m_db, q.lastError());
        return false;
    }
    // In the order of the keys; a row gone meanwhile shows blank.
    for (size_t i = first; i < end; ++i)
        page->rows.append(found.value(keys.text(i), QVector<QVariant>(n)));
    return true;
}

// The column shifts all the fields by one, so the cached ways, which go by column number, are
// built anew.
void PagedQueryModel::setRowNumberColumn(const QString& title)
{
    beginResetModel();
    m_rowNumberTitle = title;
    m_ways.clear();
    endResetModel();
}

// Kept by lower-case field name and apart from the query, so titles may be set before it and
// outlast it.
void PagedQueryModel::setTitle(const QString& field, const QString& title)
{
    m_titles.insert(field.toLower(), title);
    const int column = columnOfField(field);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

// Emits no change signal: a view already showing the column draws the new format only when it next
// asks for the data. Emptying m_ways makes wayOf() rebuild its table.
void PagedQueryModel::setFormat(const QString& field, Format format, int decimals)
{
    m_formats.insert(field.toLower(), qMakePair(format, decimals));
    m_ways.clear();
}

// A formatter takes precedence over setFormat() for the same field, and it is also called for null
// values.
void PagedQueryModel::setFormatter(const QString& field, std::function<QString(const QVariant&)> formatter)
{
    m_formatters.insert(field.toLower(), std::move(formatter));
    m_ways.clear();
}

void PagedQueryModel::setCheckColumn(const QString& field, std::function<bool(const QVariant&)> ticked)
{
    m_checkColumns.insert(field.toLower(), std::move(ticked));
    m_ways.clear();
}

// Gathers each column's format, formatter and tick rule once, so that drawing a cell needs no
// lookups by name. The reference holds only until the table is emptied by a setter or a new query.
const PagedQueryModel::ColumnWay& PagedQueryModel::wayOf(int column) const
{
    static const ColumnWay plain;
    if (m_ways.isEmpty() && !m_fields.isEmpty()) {
        m_ways.resize(columnCount());
        for (int c = 0; c < m_ways.size(); ++c) {
            const QString field = fieldName(c).toLower();
            // The row-number column has no field and keeps the plain way.
            if (field.isEmpty())
                continue;
            ColumnWay& way = m_ways[c];
            const auto format = m_formats.constFind(field);
            if (format != m_formats.constEnd()) {
                way.format = format->first;
                way.decimals = format->second;
            }
            way.formatter = m_formatters.value(field);
            way.check = m_checkColumns.value(field);
        }
    }
    return column >= 0 && column < m_ways.size() ? m_ways[column] : plain;
}

// Turns a view column into a place in m_fields. With a row-number column, column 3 is field 2 and
// column 0 gives -1, as does anything out of range.
int PagedQueryModel::fieldIndex(int column) const
{
    const int index = hasRowNumberColumn() ? column - 1 : column;
    return index >= 0 && index < m_fields.size() ? index : -1;
}

QString PagedQueryModel::fieldName(int column) const
{
    const int index = fieldIndex(column);
    return index >= 0 ? m_fields[index] : QString();
}

int PagedQueryModel::columnOfField(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return hasRowNumberColumn() ? i + 1 : i;
    }
    return -1;
}

QString PagedQueryModel::title(int column) const
{
    if (hasRowNumberColumn() && column == 0)
        return m_rowNumberTitle;
    const QString field = fieldName(column);
    return m_titles.value(field.toLower(), field);
}

// Finds a row's values, reading its page if it is not cached. With pages of 100, row 250 is at
// place 50 of page 2, read with OFFSET 200. The pointer belongs to the cache and is good only
// until a page is evicted or the pages are cleared, so it is used at once and not kept.
const QVector<QVariant>* PagedQueryModel::rowValues(int row) const
{
    // While the worker sorts, the rows show blank rather than sorting on this thread.
    if (row < 0 || row >= m_rowCount || m_sorting)
        return nullptr;
    const int pageNo = row / m_pageSize;
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end()) {
        // The page unused for longest makes room. At least one page is kept by setPageSize(), so
        // there is one to compare when the limit is reached.
        if (m_pages.size() >= m_pagesKept) {
            auto oldest = m_pages.begin();
            for (auto p = m_pages.begin(); p != m_pages.end(); ++p) {
                if (p->lastUse < oldest->lastUse)
                    oldest = p;
            }
            m_pages.erase(oldest);
        }
        Page page;
        QString problem;
        if (m_sortedKeys) {
            readPageByKeys(pageNo, &page, &problem);
        } else {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            if (q.prepare(orderedSelect() + QStringLiteral(" LIMIT ? OFFSET ?"))) {
                for (const QVariant& v : m_values)
                    q.addBindValue(v);
                // Bound after the query's values, because their marks stand at the end of the
                // statement.
                q.addBindValue(m_pageSize);
                q.addBindValue(pageNo * m_pageSize);
                if (q.exec()) {
                    const int n = q.record().count();
                    while (q.next()) {
                        QVector<QVariant> values(n);
                        for (int i = 0; i < n; ++i)
                            values[i] = q.value(i);
                        page.rows.append(values);
                    }
                }
            }
            if (q.lastError().isValid())
                problem = Db::errorText(m_db, q.lastError());
        }
        if (!problem.isEmpty()) {
            // The page stays empty in the cache: the view shows blank rows, and the user hears why once.
            m_error = problem;
            // Told once per query or refresh, not once per page. The signal is queued because this
            // code runs inside a view's call to data(), where a listener that opens a box would
            // interrupt the drawing.
            if (!m_readFailureTold) {
                m_readFailureTold = true;
                QMetaObject::invokeMethod(
                    const_cast<PagedQueryModel*>(this),
                    [model = const_cast<PagedQueryModel*>(this), error = m_error] { emit model->readFailed(error); },
                    Qt::QueuedConnection);
            }
        }
        // A failed page is stored as well: without it, each cell drawn would run the failing
        // statement again.
        it = m_pages.insert(pageNo, page);
    }
    it->lastUse = ++m_useCounter;
    const int offset = row - pageNo * m_pageSize;
    // A page may be shorter than the count promised when rows have gone since; the missing ones
    // answer null and show blank.
    return offset < it->rows.size() ? &it->rows[offset] : nullptr;
}

// The row number is worked out from the row itself, so it is there even while the row's page
// cannot be read.
QVariant PagedQueryModel::value(int row, int column) const
{
    const int index = fieldIndex(column);
    if (index < 0)
        return hasRowNumberColumn() && column == 0 ? QVariant(row + 1) : QVariant();
    const QVector<QVariant>* values = rowValues(row);
    return values && index < values->size() ? values->at(index) : QVariant();
}

QVariant PagedQueryModel::value(int row, const QString& field) const
{
    const int column = columnOfField(field);
    return column >= 0 ? value(row, column) : QVariant();
}

// Tries the formatter first, then shows null as blank, then applies the format. A value the format
// cannot read, such as a word in a number column, is shown as its plain text rather than hidden.
QString PagedQueryModel::formatValue(const QVariant& v, int column) const
{
    const ColumnWay& way = wayOf(column);
    if (way.formatter)
        return way.formatter(v);
    if (v.isNull() || !v.isValid())
        return QString();
    switch (way.format) {
    case Format::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QString::number(d, 'f', way.decimals) : v.toString();
    }
    case Format::Date: {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
    }
    case Format::DateTime: {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? DbDates::text(t) : v.toString();
    }
    case Format::YesNo:
        // A text that is no number converts to 0 and so shows as no.
        return v.toInt() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    case Format::Money: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? MoneyRule::text(d) : v.toString();
    }
    case Format::Text:
        break;
    }
    return v.toString();
}

QString PagedQueryModel::displayText(int row, int column) const
{
    if (hasRowNumberColumn() && column == 0)
        return QString::number(row + 1);
    return formatValue(value(row, column), column);
}

// Answers the zero-based row of the first match in the order shown, or -1. It tries the sorted
// keys, then a window function in SQL, and walks all the rows only when that statement fails.
int PagedQueryModel::findRow(const QString& field, const QVariant& wanted) const
{
    const int column = columnOfField(field);
    if (column < 0 || m_select.isEmpty())
        return -1;
    const QString name = Db::quotedName(m_fields[fieldIndex(column)]);
    // Sorted apart, a key's row is its place among the keys.
    if (m_sortedKeys && field.compare(m_keyColumn, Qt::CaseInsensitive) == 0) {
        const SortedKeys& keys = *m_sortedKeys;
        if (keys.texts.isEmpty()) {
            bool integer = false;
            // The conversion must succeed as well: a text that is no number converts to 0 and
            // would otherwise match a real key 0.
            const qint64 key = wanted.toLongLong(&integer);
            const auto at = std::find(keys.numbers.cbegin(), keys.numbers.cend(), key);
            return integer && at != keys.numbers.cend() ? int(at - keys.numbers.cbegin()) : -1;
        }
        return int(keys.texts.indexOf(wanted.toString()));
    }
    // The position under the same order as the pages, without walking the rows.
    const QStringList terms = orderTerms();
    const QString over = terms.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", "));
    QVariantList values = m_values;
    // Bound last, since its mark follows the wrapped select.
    values << wanted;
    QString error;
    // min() takes the first row when the value occurs more than once. Row numbers start at 1 and
    // model rows at 0, so position 1 is answered as row 0, and null (no match) as -1.
    const QVariant position = Db::scalar(m_db,
        QStringLiteral("SELECT min(r) FROM (SELECT %1 AS k, row_number() OVER (%2) AS r FROM (").arg(name, over)
            + m_select + QStringLiteral(")) WHERE k = ?"),
        values, &error);
    if (error.isEmpty())
        return position.isNull() || !position.isValid() ? -1 : position.toInt() - 1;
    // An order the wrapped query cannot name: walk the rows.
    int found = -1;
    const int index = fieldIndex(column);
    forEachRow([&](int row, const QSqlRecord& rec) {
        // The text comparison also finds a value stored under another type, such as the number 12
        // for a wanted "12".
        if (rec.value(index) == wanted || rec.value(index).toString() == wanted.toString()) {
            found = row;
            return false;
        }
        return true;
    });
    return found;
}

// Both names go into the SQL text, so the function must be in the list and the field among the
// query's own; otherwise the answer is an invalid value. Nothing is cached: each call runs over
// the whole query.
QVariant PagedQueryModel::aggregate(const QString& function, const QString& field) const
{
    static const QStringList allowed = {QStringLiteral("sum"), QStringLiteral("count"), QStringLiteral("min"),
        QStringLiteral("max"), QStringLiteral("avg")};
    if (!allowed.contains(function.toLower()) || !m_fields.contains(field, Qt::CaseInsensitive) || m_select.isEmpty())
        return {};
    return Db::scalar(m_db,
        QStringLiteral("SELECT %1(%2) FROM (").arg(function, Db::quotedName(field)) + m_select + QLatin1Char(')'),
        m_values);
}

// Runs the query afresh in SQL order, past the page cache, so a long walk does not push out the
// pages on screen. False means a read error, kept in m_error; a visitor that stops early by
// returning false still gives true.
bool PagedQueryModel::forEachRow(const std::function<bool(int, const QSqlRecord&)>& visitor) const
{
    if (m_select.isEmpty())
        return true;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    bool ok = q.prepare(orderedSelect());
    for (const QVariant& v : m_values)
        q.addBindValue(v);
    ok = ok && q.exec();
    int row = 0;
    while (ok && q.next()) {
        if (!visitor(row++, q.record()))
            return true;
    }
    if (q.lastError().isValid()) {
        m_error = Db::errorText(m_db, q.lastError());
        return false;
    }
    return true;
}

// A valid parent is a cell, and cells of a table have no children.
int PagedQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int PagedQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size()) + (hasRowNumberColumn() ? 1 : 0);
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const
{
    // While the worker sorts or reads the keys of a row's page, the row is blank: no text that a format makes of
    // nothing, no boxes.
    if (!index.isValid() || isRowPending(index.row()))
        return {};
    const ColumnWay& way = wayOf(index.column());
    if (way.check) {
        switch (role) {
        // A tick column shows only its box: the display text is empty so that the raw value does
        // not stand beside it, while the edit role below still gives that value.
        case Qt::CheckStateRole:
            return way.check(value(index.row(), index.column())) ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::DisplayRole:
            return QString();
        default:
            break;
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return value(index.row(), index.column());
    // Figures are set to the right so that their decimals line up; the row number follows them.
    case Qt::TextAlignmentRole: {
        if (way.format == Format::Number || way.format == Format::Money
            || (hasRowNumberColumn() && index.column() == 0))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    // Rows are numbered from 1 for the reader, whatever page they lie on.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

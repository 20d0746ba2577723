/*
 * Keeps an ordered list of event numbers as a table model and fetches the events behind them from
 * the calendar store when a cell needs one. Two caches hang on that list: a number-to-row table,
 * rebuilt on demand, and a few pages of events that are found by row and so go stale when rows
 * shift. Code that changes the list has to bring both up to date before it tells the views, which
 * may ask for cells at once. The store's signals remove rows or drop the pages.
 */
#include "followup/logic/PendingReminders.h"

#include "platform/logic/Clock.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace {
constexpr int kPageRows = 20; // about a screen of rows: each may be a read of its own from the disk
// With 20 rows a page, at most 160 events are held at a time.
constexpr int kPagesKept = 8;
} // namespace

PendingReminderModel::PendingReminderModel(CalendarStore& store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
    connect(&store, &CalendarStore::eventsRemoved, this, &PendingReminderModel::remove);
    // One listed number among the changed ones is enough: the whole cache goes and the rows are
    // repainted once, hence the return inside the loop.
    connect(&store, &CalendarStore::eventsChanged, this, [this](const QList<int>& ids) {
        for (int id : ids) {
            if (contains(id)) {
                dropPages();
                refreshTexts();
                return;
            }
        }
    });
    connect(&store, &CalendarStore::reloaded, this, [this] {
        dropPages();
        refreshTexts();
    });
}

PendingReminderModel::~PendingReminderModel() = default;

void PendingReminderModel::append(const QList<int>& recordIds)
{
    if (recordIds.isEmpty())
        return;
    // A list filled from empty, by a check's numbers in order (each once): one reset, cheaper for a view than as
    // many inserted rows, and the number table is made when first asked for.
    const bool rising = std::adjacent_find(recordIds.cbegin(), recordIds.cend(), std::greater_equal<int>())
        == recordIds.cend();
    // The search above looks for a neighbour that is not greater than the one before, so finding
    // none proves the numbers distinct. 3, 5, 5 has such a pair and takes the slower path, which
    // drops the repeat.
    if (m_ids.isEmpty() && rising) {
        beginResetModel();
        m_ids = recordIds;
        dropPages();
        reindex();
        endResetModel();
        return;
    }
    const int first = int(m_ids.size());
    rows(); // the number table, made now if it was not yet
    QList<int> added;
    for (int id : recordIds) {
        // The number table takes each row at once, so a number twice in the call is added once.
        if (m_rows.contains(id))
            continue;
        // The row is the old length plus what this call has added so far: in a list of 40 the
        // first new number gets row 40, the next 41.
        m_rows.insert(id, first + int(added.size()));
        added << id;
    }
    if (added.isEmpty())
        return;
    // The last page may have been partly filled.
    m_pages.remove(first / kPageRows);
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_ids += added;
    endInsertRows();
}

void PendingReminderModel::remove(const QList<int>& recordIds)
{
    QSet<int> gone;
    // The set drops numbers not listed and merges repeats, so its size is the true count of rows
    // to go.
    for (int id : recordIds) {
        if (contains(id))
            gone.insert(id);
    }
    if (gone.isEmpty())
        return;
    dropPages();
    // A single row is announced as a removal, which lets a view keep its selection and position;
    // several may lie scattered, and one reset covers them.
    if (gone.size() == 1) {
        const int row = rowOf(*gone.cbegin());
        beginRemoveRows({}, row, row);
        m_ids.removeAt(row);
        reindex();
        endRemoveRows();
        return;
    }
    beginResetModel();
    m_ids.removeIf([&](int id) { return gone.contains(id); });
    reindex();
    endResetModel();
}

void PendingReminderModel::clear()
{
    if (m_ids.isEmpty())
        return;
    beginResetModel();
    m_ids.clear();
    reindex();
    dropPages();
    endResetModel();
}

void PendingReminderModel::setVariant(Reminders::RowVariant variant)
{
    if (m_variant == variant)
        return;
    // The cached pages stay, since the variant only affects the wording that is made per cell.
    m_variant = variant;
    refreshTexts();
}

void PendingReminderModel::refreshTexts()
{
    if (!m_ids.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_ids.size()) - 1, ColumnCount - 1), {Qt::DisplayRole});
}

const QHash<int, int>& PendingReminderModel::rows() const
{
    if (!m_indexed) {
        m_rows.reserve(m_ids.size());
        for (int row = 0; row < m_ids.size(); ++row)
            m_rows.insert(m_ids[row], row);
        m_indexed = true;
    }
    return m_rows;
}

void PendingReminderModel::reindex()
{
    m_rows.clear();
    // An empty table is already right for an empty list; otherwise the next lookup rebuilds it, so
    // several changes in a row cost one rebuild.
    m_indexed = m_ids.isEmpty();
}

void PendingReminderModel::dropPages()
{
    m_pages.clear();
}

// The pointer leads into the page cache, so use it before the next call that may evict or drop a
// page. It is null for a row out of range or an event the store did not deliver.
const CalendarEvent* PendingReminderModel::eventAt(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    const int page = row / kPageRows;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        // The cache is full: the page with the lowest use count, the one untouched for longest,
        // makes room.
        if (m_pages.size() >= kPagesKept) {
            auto oldest = m_pages.begin();
            for (auto p = m_pages.begin(); p != m_pages.end(); ++p) {
                if (p->lastUse < oldest->lastUse)
                    oldest = p;
            }
            m_pages.erase(oldest);
        }
        // Row 47 belongs to page 2, which asks for rows 40 to 59; mid() stops at the end of a
        // shorter list.
        const QList<int> ids = m_ids.mid(qsizetype(page) * kPageRows, kPageRows);
        QString error;
        Page fresh;
        fresh.events = m_store.readEvents(ids, &error);
        if (!error.isEmpty())
            qWarning("The pending reminders could not be read: %s", qPrintable(error));
        m_rowsRead += int(fresh.events.size());
        it = m_pages.insert(page, fresh);
    }
    it->lastUse = ++m_useCounter;
    const auto e = it->events.constFind(m_ids[row]);
    return e == it->events.constEnd() ? nullptr : &*e;
}

QString PendingReminderModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_ids.size() || column < 0 || column >= ColumnCount)
        return {};
    // Answered from the list alone, so the number shows without a read, even when the event is
    // gone.
    if (column == EventNumber)
        return QString::number(m_ids[row]);
    if (column == Spare)
        return {};
    const CalendarEvent* e = eventAt(row);
    if (!e)
        return {};
    // The column is used as an index into the row's texts, so the order of the Column enum must
    // match the list that noticeRow returns.
    return Reminders::noticeRow(*e, Clock::now(), m_variant).value(column);
}

int PendingReminderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int PendingReminderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PendingReminderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return cell(index.row(), index.column());
}

QVariant PendingReminderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case EventNumber:
        return QStringLiteral(" ");
    case Subject:
        return QStringLiteral("主题");
    case DueText:
        return QStringLiteral("到期时间");
    default:
        return QString();
    }
}

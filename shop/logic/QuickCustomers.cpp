/*
 * Lets a user narrow the customer book by typing, searching keys in memory and fetching display
 * texts only when a view asks for them. load() fills m_ids and m_keys in parallel, and setFilter()
 * scans the keys and records matching positions. A view row goes through customIdAt() to an id,
 * and data() looks that id up through shown(), which reads a block of neighbours on a miss. While
 * m_all is set, rows are positions in m_ids directly and m_matches stays empty.
 */
#include "shop/logic/QuickCustomers.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>

namespace {
// Rows read together when a row not yet read is shown.
constexpr int kReadAhead = 64;
// Display rows kept before the cache starts again.
constexpr int kShownLimit = 4096;
} // namespace

QuickCustomersModel::QuickCustomersModel(const QSqlDatabase& db, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{ }

bool QuickCustomersModel::load(QString* error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select CustomId, NAMEPY, COMPANYPY, CustomNo from S_CustomInfo order by CustomId"))) {
        if (error)
            *error = Db::errorText(m_db, q.lastError());
        return false;
    }
    // The reset starts only after the query has succeeded, so a failed load leaves the former rows
    // and filter in place.
    beginResetModel();
    m_ids.clear();
    m_keys.clear();
    m_shown.clear();
    while (q.next()) {
        m_ids.append(q.value(0).toInt());
        QByteArray key = q.value(1).toString().trimmed().toUpper().toUtf8();
        // The line break keeps the fields apart: with initials "AB" and company "CD", typing "BC"
        // finds nothing.
        key += '\n';
        key += q.value(2).toString().trimmed().toUpper().toUtf8();
        key += '\n';
        key += q.value(3).toString().toUpper().toUtf8();
        m_keys.append(key);
    }
    m_matches.clear();
    // Loading drops the filter, so a text still typed has to be passed to setFilter() again.
    m_all = true;
    endResetModel();
    return true;
}

void QuickCustomersModel::setFilter(const QString& text)
{
    const QByteArray needle = text.toUpper().toUtf8();
    beginResetModel();
    m_matches.clear();
    // A text with a line break could match across two fields of a key, so it is treated like an
    // empty one and shows everybody.
    m_all = needle.isEmpty() || needle.contains('\n');
    if (!m_all) {
        for (int i = 0; i < m_keys.size(); ++i) {
            // Comparing bytes is enough, since a valid UTF-8 text can only match at character
            // boundaries.
            if (m_keys.at(i).contains(needle))
                m_matches.append(i);
        }
    }
    endResetModel();
}

int QuickCustomersModel::customIdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_ids.at(m_all ? row : m_matches.at(row));
}

int QuickCustomersModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_all ? m_ids.size() : m_matches.size());
}

int QuickCustomersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The pointer leads into m_shown and holds only until that hash is next changed, so data() copies
// the field out at once. Null means the row does not exist.
const QuickCustomersModel::Shown* QuickCustomersModel::shown(int row) const
{
    const int id = customIdAt(row);
    if (id < 0)
        return nullptr;
    auto it = m_shown.constFind(id);
    if (it != m_shown.constEnd())
        return &*it;
    // Emptied before the block is collected, so the neighbours dropped here are read again below.
    // As a block has at most 80 rows, the cache can grow to 4176 entries before it is cleared.
    if (m_shown.size() > kShownLimit)
        m_shown.clear();
    // The rows around it are read with it, as a grid shows them.
    QVariantList ids;
    QStringList marks;
    // Row 100 reads rows 84 to 163; row 5 reads 0 to 68. The row itself is in the range and not
    // cached, so the "in" list is never empty.
    for (int r = std::max(0, row - kReadAhead / 4); r < std::min(rowCount(), row + kReadAhead); ++r) {
        const int other = customIdAt(r);
        if (!m_shown.contains(other)) {
            ids << other;
            marks << QStringLiteral("?");
        }
    }
    QSqlQuery q = Db::query(m_db,
        QStringLiteral("select CustomId, CustomName, CustomCompany, CustomCity, CustomNo from S_CustomInfo "
                       "where CustomId in (%1)")
            .arg(marks.join(QLatin1Char(','))),
        ids);
    while (q.next()) {
        m_shown.insert(q.value(0).toInt(),
            {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString()});
    }
    // If the customer was deleted since load() or the query failed, a blank entry is stored. The
    // row then shows empty and is not queried again at every repaint, until the cache is cleared.
    it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        it = m_shown.insert(id, Shown {});
    return &*it;
}

QVariant QuickCustomersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Shown* s = shown(index.row());
    if (!s)
        return {};
    switch (index.column()) {
    case ColName:
        return s->name;
    case ColCompany:
        return s->company;
    case ColCity:
        return s->city;
    case ColNo:
        return s->number;
    default:
        return {};
    }
}

QVariant QuickCustomersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles follow the order of the Column enum.
    static const char* const titles[ColumnCount] = {"客户姓名", "单位名称", "城市", "客户编号"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

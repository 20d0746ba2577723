/*
 * Offers the provider book for picking by typed text, with rows and display texts both held in
 * memory. load() fills m_all, and setFilter() rebuilds m_matches as positions in it. Every view
 * row passes through m_matches, which after loading simply lists all positions, so no separate
 * unfiltered state is needed.
 */
#include "shop/logic/QuickProviders.h"

#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"

#include <QSqlQuery>

QuickProvidersModel::QuickProvidersModel(const QSqlDatabase& db, QObject* parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{ }

bool QuickProvidersModel::load(QString* error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select GProviderID, GProviderNo, GProviderName from S_GoodsProvider "
                               "order by GProviderID"))) {
        if (error)
            *error = Db::errorText(m_db, q.lastError());
        return false;
    }
    // Reached only when the query worked; after a failure the earlier rows and matches remain.
    beginResetModel();
    m_all.clear();
    m_matches.clear();
    while (q.next()) {
        Row r;
        r.id = q.value(0).toInt();
        // Upper-cased once here, so filtering needs no conversion per row; the list shows this
        // upper-case form too.
        r.number = q.value(1).toString().toUpper();
        r.name = q.value(2).toString();
        r.initials = searchInitials(r.name);
        m_all.append(r);
    }
    // Starts with every provider matched, which discards a filter set before the load.
    for (int i = 0; i < m_all.size(); ++i)
        m_matches.append(i);
    endResetModel();
    return true;
}

void QuickProvidersModel::setFilter(const QString& text)
{
    const QString needle = text.toUpper();
    beginResetModel();
    m_matches.clear();
    for (int i = 0; i < m_all.size(); ++i) {
        const Row& r = m_all.at(i);
        // Typing "a1" becomes "A1" and finds the number "SA10". The full name is not searched,
        // only its initials.
        if (needle.isEmpty() || r.initials.contains(needle) || r.number.contains(needle))
            m_matches.append(i);
    }
    endResetModel();
}

int QuickProvidersModel::providerIdAt(int row) const
{
    // The bounds are those of the matches, not of m_all, as `row` is a view row.
    return row >= 0 && row < m_matches.size() ? m_all.at(m_matches.at(row)).id : -1;
}

int QuickProvidersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_matches.size());
}

int QuickProvidersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuickProvidersModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper end is tested.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_matches.size())
        return {};
    const Row& r = m_all.at(m_matches.at(index.row()));
    return index.column() == ColNo ? r.number : r.name;
}

QVariant QuickProvidersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == ColNo ? QStringLiteral("供应商编号") : QStringLiteral("供应商名称");
    return QAbstractTableModel::headerData(section, orientation, role);
}

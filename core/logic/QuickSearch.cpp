#include "core/logic/QuickSearch.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>

namespace {
// Between the searched texts: no typed text holds it, so no hit spans two of them.
constexpr QChar kApart = QChar(0x1F);

// Counts the writes of the searched columns on this connection; the temporary objects go with the connection.
const char* const kWatch[] = {
    "create temp table if not exists quick_search_writes (n integer not null)",
    "insert into quick_search_writes (n) select 0 where not exists (select 1 from quick_search_writes)",
    "create temp trigger if not exists quick_search_insert after insert on S_CustomInfo "
    "begin update quick_search_writes set n = n + 1; end",
    "create temp trigger if not exists quick_search_delete after delete on S_CustomInfo "
    "begin update quick_search_writes set n = n + 1; end",
    "create temp trigger if not exists quick_search_update after update of CustomId, CustomNo, CustomName, "
    "CustomCompany, CustomCity, mobileNo, ContactTel, userDefField1, NAMEPY, COMPANYPY on S_CustomInfo "
    "begin update quick_search_writes set n = n + 1; end",
};
} // namespace

QString QuickSearchCache::latinUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

bool QuickSearchCache::watch(const QSqlDatabase& db, QString* error)
{
    for (const char* sql : kWatch) {
        if (!Db::exec(db, QString::fromLatin1(sql), {}, error))
            return false;
    }
    return true;
}

QuickSearchCache::Stamp QuickSearchCache::stampOf(const QSqlDatabase& db)
{
    Stamp s;
    s.connection = db.connectionName() + QLatin1Char('|') + Db::fileOf(db);
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select n from temp.quick_search_writes")) && q.next())
        s.writes = q.value(0).toLongLong();
    if (q.exec(QStringLiteral("pragma data_version")) && q.next())
        s.dataVersion = q.value(0).toLongLong();
    return s;
}

bool QuickSearchCache::isStale(const QSqlDatabase& db) const
{
    if (!m_loaded)
        return true;
    const Stamp now = stampOf(db);
    // Without its counter the connection was opened anew (a switch or a restore).
    return now.writes < 0 || !(now == m_stamp);
}

bool QuickSearchCache::load(const QSqlDatabase& db, QString* error)
{
    m_loaded = false;
    m_rows.clear();
    if (!watch(db, error))
        return false;
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CustomId, CustomNo, CustomName, CustomCompany, CustomCity, mobileNo, ContactTel, "
                       "userDefField1, NAMEPY, COMPANYPY from S_CustomInfo"),
        {}, &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    q.setForwardOnly(true);
    while (q.next()) {
        Row r;
        r.customId = q.value(0).toInt();
        r.customNo = latinUpper(q.value(1).toString());
        r.name = q.value(2).toString().trimmed();
        r.company = q.value(3).toString().trimmed();
        r.city = q.value(4).toString();
        r.mobile = q.value(5).toString();
        r.tel = q.value(6).toString();
        r.qq = q.value(7).toString();
        const QString parts[]
            = {latinUpper(q.value(8).toString().trimmed()), latinUpper(q.value(9).toString().trimmed()), r.customNo,
                r.tel, r.mobile, r.qq, latinUpper(r.name), latinUpper(r.company)};
        qsizetype length = 0;
        for (const QString& p : parts)
            length += p.size() + 1;
        r.haystack.reserve(length);
        for (const QString& p : parts) {
            r.haystack += p;
            r.haystack += kApart;
        }
        r.haystack.squeeze();
        m_rows.push_back(std::move(r));
    }
    m_rows.shrink_to_fit();
    m_stamp = stampOf(db);
    m_loaded = true;
    return true;
}

std::vector<int> QuickSearchCache::search(const QString& text) const
{
    QString needle = latinUpper(text);
    needle.remove(kApart);
    std::vector<int> hits;
    if (needle.isEmpty()) {
        hits.resize(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            hits[i] = int(i);
        return hits;
    }
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (matcher.indexIn(m_rows[i].haystack) >= 0)
            hits.push_back(int(i));
    }
    return hits;
}

QuickSearchModel::QuickSearchModel(const QuickSearchCache* cache, QObject* parent)
    : QAbstractTableModel(parent)
    , m_cache(cache)
{ }

void QuickSearchModel::setHits(std::vector<int> hits)
{
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}

int QuickSearchModel::customIdAt(int row) const
{
    if (row < 0 || row >= int(m_hits.size()))
        return -1;
    return m_cache->row(m_hits[size_t(row)]).customId;
}

int QuickSearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_hits.size());
}

int QuickSearchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuickSearchModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_hits.size()))
        return {};
    const QuickSearchCache::Row& r = m_cache->row(m_hits[size_t(index.row())]);
    switch (index.column()) {
    case Name:
        return r.name;
    case Company:
        return r.company;
    case NamePy:
        return r.haystack.section(kApart, 0, 0);
    case City:
        return r.city;
    case CustomNo:
        return r.customNo;
    case CompanyPy:
        return r.haystack.section(kApart, 1, 1);
    case CustomId:
        return r.customId;
    case Mobile:
        return r.mobile;
    case Tel:
        return r.tel;
    case QQ:
        return r.qq;
    default:
        return {};
    }
}

QVariant QuickSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[]
        = {"客户姓名", "单位名称", "NAMEPY", "城市", "客户编号", "COMPANYPY", "CUSTOMID", "手机号码", "联系电话", "QQ"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

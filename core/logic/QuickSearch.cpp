#include "core/logic/QuickSearch.h"

#include "platform/logic/Database.h"

#include <QSet>
#include <QSqlQuery>

namespace {
// Between the searched texts: no typed text holds it, so no hit spans two of them.
constexpr QChar kApart = QChar(0x1F);
// More customers written at once on the window's connection are read in a new copy rather than one by one.
constexpr int kMostPatched = 2000;

// Notes the customers written on this connection; the temporary objects go with the connection.
const char* const kWatch[] = {
    "create temp table if not exists quick_search_written (id integer not null)",
    "drop trigger if exists temp.quick_search_insert",
    "drop trigger if exists temp.quick_search_delete",
    "drop trigger if exists temp.quick_search_update",
    "create temp trigger quick_search_insert after insert on S_CustomInfo "
    "begin insert into quick_search_written (id) values (new.CustomId); end",
    "create temp trigger quick_search_delete after delete on S_CustomInfo "
    "begin insert into quick_search_written (id) values (old.CustomId); end",
    "create temp trigger quick_search_update after update of CustomId, CustomNo, CustomName, "
    "CustomCompany, CustomCity, mobileNo, ContactTel, userDefField1, NAMEPY, COMPANYPY on S_CustomInfo "
    "begin insert into quick_search_written (id) values (old.CustomId); "
    "insert into quick_search_written (id) select new.CustomId where new.CustomId <> old.CustomId; end",
};

const QString kColumns = QStringLiteral("CustomId, CustomNo, CustomName, CustomCompany, CustomCity, mobileNo, "
                                        "ContactTel, userDefField1, NAMEPY, COMPANYPY");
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
    if (q.exec(QStringLiteral("pragma data_version")) && q.next())
        s.dataVersion = q.value(0).toLongLong();
    return s;
}

QuickSearchCache::Row QuickSearchCache::rowOf(const QSqlQuery& q)
{
    Row r;
    r.customId = q.value(0).toInt();
    r.customNo = latinUpper(q.value(1).toString());
    r.name = q.value(2).toString().trimmed();
    r.company = q.value(3).toString().trimmed();
    r.city = q.value(4).toString();
    r.mobile = q.value(5).toString();
    r.tel = q.value(6).toString();
    r.qq = q.value(7).toString();
    const QString parts[] = {latinUpper(q.value(8).toString().trimmed()), latinUpper(q.value(9).toString().trimmed()),
        r.customNo, r.tel, r.mobile, r.qq, latinUpper(r.name), latinUpper(r.company)};
    qsizetype length = 0;
    for (const QString& p : parts)
        length += p.size() + 1;
    r.haystack.reserve(length);
    for (const QString& p : parts) {
        r.haystack += p;
        r.haystack += kApart;
    }
    r.haystack.squeeze();
    return r;
}

bool QuickSearchCache::read(const QSqlDatabase& db, Rows* rows, QString* error)
{
    rows->clear();
    QString problem;
    QSqlQuery q
        = Db::query(db, QStringLiteral("select ") + kColumns + QStringLiteral(" from S_CustomInfo"), {}, &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    q.setForwardOnly(true);
    while (q.next())
        rows->push_back(rowOf(q));
    rows->shrink_to_fit();
    return true;
}

QuickSearchCache::Follow QuickSearchCache::follow(const QSqlDatabase& db) const
{
    if (!m_loaded)
        return Follow::Reload;
    // Another connection's commit, or the connection opened anew (its temporary table is gone with it).
    if (!(stampOf(db) == m_stamp))
        return Follow::Reload;
    const QVariant written = Db::scalar(db, QStringLiteral("select count(*) from temp.quick_search_written"));
    if (!written.isValid())
        return Follow::Reload;
    if (written.toInt() == 0)
        return Follow::Nothing;
    return written.toInt() > kMostPatched ? Follow::Reload : Follow::Patch;
}

bool QuickSearchCache::patch(const QSqlDatabase& db, QString* error)
{
    QString problem;
    QSet<int> written;
    {
        QSqlQuery ids
            = Db::query(db, QStringLiteral("select distinct id from temp.quick_search_written"), {}, &problem);
        while (ids.next())
            written.insert(ids.value(0).toInt());
    }
    QHash<int, Row> now;
    if (problem.isEmpty()) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select ") + kColumns
                + QStringLiteral(" from S_CustomInfo where CustomId in (select id from temp.quick_search_written)"),
            {}, &problem);
        while (q.next()) {
            Row r = rowOf(q);
            now.insert(r.customId, std::move(r));
        }
    }
    if (!problem.isEmpty() || !Db::exec(db, QStringLiteral("delete from temp.quick_search_written"), {}, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    bool removed = false;
    for (int id : std::as_const(written)) {
        const auto at = m_positions.constFind(id);
        const auto found = now.find(id);
        if (found == now.end()) {
            if (at != m_positions.constEnd()) {
                m_rows[size_t(*at)].customId = -1;
                removed = true;
            }
        } else if (at != m_positions.constEnd()) {
            m_rows[size_t(*at)] = std::move(*found);
        } else {
            m_positions.insert(id, int(m_rows.size()));
            m_rows.push_back(std::move(*found));
        }
    }
    if (removed) {
        std::erase_if(m_rows, [](const Row& r) { return r.customId == -1; });
        indexRows();
    }
    return true;
}

bool QuickSearchCache::markReload(const QSqlDatabase& db, QString* error)
{
    if (!watch(db, error) || !Db::exec(db, QStringLiteral("delete from temp.quick_search_written"), {}, error))
        return false;
    m_nextStamp = stampOf(db);
    return true;
}

void QuickSearchCache::take(Rows rows)
{
    m_rows = std::move(rows);
    indexRows();
    m_stamp = m_nextStamp;
    m_loaded = true;
}

void QuickSearchCache::indexRows()
{
    m_positions.clear();
    m_positions.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_positions.insert(m_rows[i].customId, int(i));
}

bool QuickSearchCache::load(const QSqlDatabase& db, QString* error)
{
    Rows rows;
    if (!markReload(db, error) || !read(db, &rows, error))
        return false;
    take(std::move(rows));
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

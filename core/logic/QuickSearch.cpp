#include "core/logic/QuickSearch.h"

#include "platform/logic/Database.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringMatcher>

#include <limits>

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

void QuickSearchCache::append(const QSqlQuery& q, Rows* copy)
{
    Row r;
    r.customId = q.value(0).toInt();
    r.at = quint32(copy->text.size());
    const QString name = q.value(2).toString().trimmed();
    const QString company = q.value(3).toString().trimmed();
    const QString mobile = q.value(5).toString();
    const QString tel = q.value(6).toString();
    const QString qq = q.value(7).toString();
    const QString texts[FieldCount] = {latinUpper(q.value(8).toString().trimmed()),
        latinUpper(q.value(9).toString().trimmed()), latinUpper(q.value(1).toString()), tel, mobile, qq,
        latinUpper(name), latinUpper(company), name, company, q.value(4).toString()};
    for (int f = 0; f < FieldCount; ++f) {
        // A text longer than a row can say is kept as far as it can: no customer's field comes near it.
        const QStringView text = QStringView(texts[f]).left(std::numeric_limits<quint16>::max());
        r.length[size_t(f)] = quint16(text.size());
        copy->text += text;
        if (f < kSearchedFields)
            copy->text += kApart;
    }
    copy->rows.push_back(r);
}

qsizetype QuickSearchCache::searchedLength(const Row& row)
{
    qsizetype length = kSearchedFields;
    for (int f = 0; f < kSearchedFields; ++f)
        length += row.length[size_t(f)];
    return length;
}

QStringView QuickSearchCache::view(const Row& row, Field which) const
{
    qsizetype at = row.at;
    for (int f = 0; f < which; ++f)
        at += row.length[size_t(f)] + (f < kSearchedFields ? 1 : 0);
    return QStringView(m_copy.text).mid(at, row.length[size_t(which)]);
}

QString QuickSearchCache::field(int index, Field which) const
{
    return view(m_copy.rows[size_t(index)], which).toString();
}

bool QuickSearchCache::read(const QSqlDatabase& db, Rows* rows, QString* error)
{
    rows->rows.clear();
    rows->text.clear();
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
        append(q, rows);
    rows->rows.shrink_to_fit();
    rows->text.squeeze();
    indexRows(rows);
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
    // The rows read again go to the end of the copy's string; the texts they replace are left there until it is
    // written anew.
    QHash<int, Row> now;
    if (problem.isEmpty()) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select ") + kColumns
                + QStringLiteral(" from S_CustomInfo where CustomId in (select id from temp.quick_search_written)"),
            {}, &problem);
        while (q.next()) {
            Rows one;
            append(q, &one);
            Row r = one.rows.front();
            r.at += quint32(m_copy.text.size());
            m_copy.text += one.text;
            now.insert(r.customId, r);
        }
    }
    if (!problem.isEmpty() || !Db::exec(db, QStringLiteral("delete from temp.quick_search_written"), {}, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    const auto wasted = [](const Row& r) {
        qsizetype chars = searchedLength(r);
        for (int f = kSearchedFields; f < FieldCount; ++f)
            chars += r.length[size_t(f)];
        return chars;
    };
    bool removed = false;
    for (int id : std::as_const(written)) {
        const auto at = m_copy.positions.constFind(id);
        const auto found = now.constFind(id);
        if (found == now.constEnd()) {
            if (at != m_copy.positions.constEnd()) {
                m_wasted += wasted(m_copy.rows[size_t(*at)]);
                m_copy.rows[size_t(*at)].customId = -1;
                removed = true;
            }
        } else if (at != m_copy.positions.constEnd()) {
            m_wasted += wasted(m_copy.rows[size_t(*at)]);
            m_copy.rows[size_t(*at)] = *found;
        } else {
            m_copy.positions.insert(id, int(m_copy.rows.size()));
            m_copy.rows.push_back(*found);
        }
    }
    if (removed) {
        std::erase_if(m_copy.rows, [](const Row& r) { return r.customId == -1; });
        indexRows(&m_copy);
    }
    compactIfWasteful();
    return true;
}

void QuickSearchCache::compactIfWasteful()
{
    if (m_wasted * 2 < m_copy.text.size())
        return;
    QString text;
    text.reserve(m_copy.text.size() - m_wasted);
    for (Row& r : m_copy.rows) {
        qsizetype chars = searchedLength(r);
        for (int f = kSearchedFields; f < FieldCount; ++f)
            chars += r.length[size_t(f)];
        const quint32 at = quint32(text.size());
        text += QStringView(m_copy.text).mid(r.at, chars);
        r.at = at;
    }
    m_copy.text = std::move(text);
    m_wasted = 0;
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
    m_copy = std::move(rows);
    m_wasted = 0;
    m_stamp = m_nextStamp;
    m_loaded = true;
}

void QuickSearchCache::indexRows(Rows* copy)
{
    copy->positions.clear();
    copy->positions.reserve(qsizetype(copy->rows.size()));
    for (size_t i = 0; i < copy->rows.size(); ++i)
        copy->positions.insert(copy->rows[i].customId, int(i));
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
    const std::vector<Row>& rows = m_copy.rows;
    if (needle.isEmpty()) {
        hits.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            hits[i] = int(i);
        return hits;
    }
    const QStringMatcher matcher(needle, Qt::CaseSensitive);
    const QStringView all(m_copy.text);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (matcher.indexIn(all.mid(rows[i].at, searchedLength(rows[i]))) >= 0)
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
    return m_cache->customIdAt(m_hits[size_t(row)]);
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
    const int row = m_hits[size_t(index.row())];
    using F = QuickSearchCache::Field;
    switch (index.column()) {
    case Name:
        return m_cache->field(row, F::Name);
    case Company:
        return m_cache->field(row, F::Company);
    case NamePy:
        return m_cache->field(row, F::NamePy);
    case City:
        return m_cache->field(row, F::City);
    case CustomNo:
        return m_cache->field(row, F::CustomNo);
    case CompanyPy:
        return m_cache->field(row, F::CompanyPy);
    case CustomId:
        return m_cache->customIdAt(row);
    case Mobile:
        return m_cache->field(row, F::Mobile);
    case Tel:
        return m_cache->field(row, F::Tel);
    case QQ:
        return m_cache->field(row, F::QQ);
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

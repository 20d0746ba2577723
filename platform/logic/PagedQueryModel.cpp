#include "platform/logic/PagedQueryModel.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/WorkerJob.h"

#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

/// What one statement over a query counted and summed.
struct Counted
{
    int rows = -1; // -1: not counted
    FooterTotals totals; // by field in lower case
    QString error;
};

// SELECT [count(*),] the exact sums of `fields` FROM the query; the floating-point totals when the exact ones go
// beyond 64 bits of millionths ("integer overflow").
Counted countAndSum(const QSqlDatabase& db, const QString& select, const QVariantList& values,
    const QStringList& fields, bool withCount)
{
    Counted c;
    for (const bool exact : {true, false}) {
        if (!exact && fields.isEmpty())
            break;
        QStringList terms;
        if (withCount)
            terms << QStringLiteral("count(*)");
        for (const QString& field : fields)
            terms << (exact ? ExactSum::sumSql(Db::quotedName(field))
                            : QStringLiteral("total(%1)").arg(Db::quotedName(field)));
        QString error;
        QSqlQuery q = Db::query(db,
            QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + select
                + QLatin1Char(')'),
            values, &error);
        if (!error.isEmpty() || !q.next()) {
            if (exact)
                c.error = error.isEmpty() ? Db::errorText(db, q.lastError()) : error;
            continue;
        }
        int i = 0;
        if (withCount)
            c.rows = q.value(i++).toInt();
        for (const QString& field : fields) {
            const QVariant v = q.value(i++);
            c.totals.insert(field.toLower(), exact ? ExactSum::fromUnits(v.toLongLong()) : ExactSum::of(v.toDouble()));
        }
        c.error.clear();
        return c;
    }
    return c;
}

} // namespace

PagedQueryModel::PagedQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

PagedQueryModel::~PagedQueryModel() = default;

void PagedQueryModel::setPageSize(int rows, int pagesKept)
{
    m_pageSize = qMax(1, rows);
    m_pagesKept = qMax(1, pagesKept);
    m_pages.clear();
}

bool PagedQueryModel::setQuery(const QSqlDatabase& db, const QString& select, const QVariantList& values,
    const QString& keyColumn, int knownRowCount)
{
    beginResetModel();
    dropCounting();
    m_db = db;
    m_select = select.trimmed();
    m_values = values;
    m_keyColumn = keyColumn;
    m_pages.clear();
    m_fields.clear();
    m_totals.clear();
    m_rowCount = 0;
    m_error.clear();
    m_readFailureTold = false;
    bool ok = true;
    // The field names come from the statement itself, without fetching a row.
    QSqlQuery probe(m_db);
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
    if (!ok)
        m_rowCount = 0;
    endResetModel();
    if (!ok)
        emit queryFailed(m_error);
    return ok;
}

bool PagedQueryModel::runCount()
{
    m_totals.clear();
    return runSums(unsummed(m_sumFields), true);
}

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

bool PagedQueryModel::runSums(const QStringList& fields, bool withCount) const
{
    if (m_select.isEmpty() || (fields.isEmpty() && !withCount))
        return true;
    const Counted c = countAndSum(m_db, m_select, m_values, fields, withCount);
    if (!c.error.isEmpty()) {
        m_error = c.error;
        return false;
    }
    if (withCount)
        const_cast<PagedQueryModel*>(this)->m_rowCount = c.rows;
    for (auto it = c.totals.cbegin(); it != c.totals.cend(); ++it)
        m_totals.insert(it.key(), it.value());
    return true;
}

bool PagedQueryModel::setQueryCountedApart(
    const QSqlDatabase& db, const QString& select, const QVariantList& values, const QString& keyColumn)
{
    if (!setQuery(db, select, values, keyColumn, 0))
        return false;
    m_counting = true;
    const int generation = m_generation;
    const QString file = Db::fileOf(db);
    const QString text = m_select;
    const QStringList fields = unsummed(m_sumFields);
    auto answer = std::make_shared<Counted>();
    auto* job = new WorkerJob(
        [file, text, values, fields, answer](const WorkerJob::Progress&) {
            QString error;
            const bool read = Db::readApart(
                file,
                [&](const QSqlDatabase& own, QString* failure) {
                    *answer = countAndSum(own, text, values, fields, true);
                    *failure = answer->error;
                    return answer->error.isEmpty();
                },
                &error);
            if (!read)
                answer->error = error;
            return read;
        },
        this);
    connect(job, &WorkerJob::finished, this, [this, job, answer, generation] {
        job->deleteLater();
        if (generation != m_generation)
            return;
        m_counting = false;
        if (!answer->error.isEmpty()) {
            m_error = answer->error;
            emit queryFailed(m_error);
            emit counted();
            return;
        }
        beginResetModel();
        m_rowCount = answer->rows;
        m_totals = answer->totals;
        m_pages.clear();
        endResetModel();
        emit counted();
    });
    job->start();
    return true;
}

void PagedQueryModel::dropCounting()
{
    // An answer still on its way belongs to an older query.
    ++m_generation;
    m_counting = false;
}

void PagedQueryModel::addSumField(const QString& field)
{
    if (!m_sumFields.contains(field, Qt::CaseInsensitive))
        m_sumFields << field;
}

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

bool PagedQueryModel::refresh()
{
    if (m_select.isEmpty())
        return false;
    beginResetModel();
    dropCounting();
    m_pages.clear();
    m_readFailureTold = false;
    const bool ok = runCount();
    if (!ok)
        m_rowCount = 0;
    endResetModel();
    if (!ok)
        emit queryFailed(m_error);
    return ok;
}

void PagedQueryModel::clear()
{
    beginResetModel();
    dropCounting();
    m_select.clear();
    m_values.clear();
    m_fields.clear();
    m_totals.clear();
    m_pages.clear();
    m_rowCount = 0;
    endResetModel();
}

void PagedQueryModel::setDefaultOrder(const QString& orderBy)
{
    if (orderBy == m_defaultOrder)
        return;
    beginResetModel();
    m_defaultOrder = orderBy;
    m_pages.clear();
    endResetModel();
}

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
    endResetModel();
}

void PagedQueryModel::sort(int column, Qt::SortOrder order)
{
    const int index = fieldIndex(column);
    if (index >= 0)
        sortByField(m_fields[index], order);
}

QString PagedQueryModel::orderedSelect() const
{
    QStringList terms;
    if (!m_sortField.isEmpty())
        terms << Db::quotedName(m_sortField)
                + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
    else if (!m_defaultOrder.isEmpty())
        terms << m_defaultOrder;
    if (!m_keyColumn.isEmpty())
        terms << Db::quotedName(m_keyColumn);
    if (terms.isEmpty())
        return m_select;
    return m_select + QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

void PagedQueryModel::setRowNumberColumn(const QString& title)
{
    beginResetModel();
    m_rowNumberTitle = title;
    endResetModel();
}

void PagedQueryModel::setTitle(const QString& field, const QString& title)
{
    m_titles.insert(field.toLower(), title);
    const int column = columnOfField(field);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

void PagedQueryModel::setFormat(const QString& field, Format format, int decimals)
{
    m_formats.insert(field.toLower(), qMakePair(format, decimals));
}

void PagedQueryModel::setFormatter(const QString& field, std::function<QString(const QVariant&)> formatter)
{
    m_formatters.insert(field.toLower(), std::move(formatter));
}

void PagedQueryModel::setCheckColumn(const QString& field, std::function<bool(const QVariant&)> ticked)
{
    m_checkColumns.insert(field.toLower(), std::move(ticked));
}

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

const QVector<QVariant>* PagedQueryModel::rowValues(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return nullptr;
    const int pageNo = row / m_pageSize;
    auto it = m_pages.find(pageNo);
    if (it == m_pages.end()) {
        if (m_pages.size() >= m_pagesKept) {
            auto oldest = m_pages.begin();
            for (auto p = m_pages.begin(); p != m_pages.end(); ++p) {
                if (p->lastUse < oldest->lastUse)
                    oldest = p;
            }
            m_pages.erase(oldest);
        }
        Page page;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.prepare(orderedSelect() + QStringLiteral(" LIMIT ? OFFSET ?"))) {
            for (const QVariant& v : m_values)
                q.addBindValue(v);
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
        if (q.lastError().isValid()) {
            // The page stays empty in the cache: the view shows blank rows, and the user hears why once.
            m_error = Db::errorText(m_db, q.lastError());
            if (!m_readFailureTold) {
                m_readFailureTold = true;
                QMetaObject::invokeMethod(
                    const_cast<PagedQueryModel*>(this),
                    [model = const_cast<PagedQueryModel*>(this), error = m_error] { emit model->readFailed(error); },
                    Qt::QueuedConnection);
            }
        }
        it = m_pages.insert(pageNo, page);
    }
    it->lastUse = ++m_useCounter;
    const int offset = row - pageNo * m_pageSize;
    return offset < it->rows.size() ? &it->rows[offset] : nullptr;
}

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

QString PagedQueryModel::formatValue(const QVariant& v, int column) const
{
    if (!m_formatters.isEmpty()) {
        const auto custom = m_formatters.constFind(fieldName(column).toLower());
        if (custom != m_formatters.constEnd())
            return (*custom)(v);
    }
    if (v.isNull() || !v.isValid())
        return QString();
    const auto format = m_formats.value(fieldName(column).toLower(), qMakePair(Format::Text, 0));
    switch (format.first) {
    case Format::Number: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QString::number(d, 'f', format.second) : v.toString();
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

int PagedQueryModel::findRow(const QString& field, const QVariant& wanted) const
{
    const int column = columnOfField(field);
    if (column < 0 || m_select.isEmpty())
        return -1;
    const QString name = Db::quotedName(m_fields[fieldIndex(column)]);
    // The position under the same order as the pages, without walking the rows.
    QStringList terms;
    if (!m_sortField.isEmpty())
        terms << Db::quotedName(m_sortField)
                + (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
    else if (!m_defaultOrder.isEmpty())
        terms << m_defaultOrder;
    if (!m_keyColumn.isEmpty())
        terms << Db::quotedName(m_keyColumn);
    const QString over = terms.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", "));
    QVariantList values = m_values;
    values << wanted;
    QString error;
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
        if (rec.value(index) == wanted || rec.value(index).toString() == wanted.toString()) {
            found = row;
            return false;
        }
        return true;
    });
    return found;
}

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
    if (!index.isValid())
        return {};
    if (!m_checkColumns.isEmpty()) {
        const auto check = m_checkColumns.constFind(fieldName(index.column()).toLower());
        if (check != m_checkColumns.constEnd()) {
            switch (role) {
            case Qt::CheckStateRole:
                return (*check)(value(index.row(), index.column())) ? Qt::Checked : Qt::Unchecked;
            case Qt::TextAlignmentRole:
                return int(Qt::AlignCenter);
            case Qt::DisplayRole:
                return QString();
            default:
                break;
            }
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole:
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const auto format = m_formats.value(fieldName(index.column()).toLower(), qMakePair(Format::Text, 0));
        if (format.first == Format::Number || format.first == Format::Money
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
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

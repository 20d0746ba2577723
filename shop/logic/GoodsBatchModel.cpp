/*
 * Puts an editable layer over a paged goods query. Cells are read through rawValue, which prefers
 * an unsaved edit to the database value; setData adds or withdraws edits, and save checks them all
 * before it writes. Edits are filed under the goods id and not the row number, so they stay with
 * their goods when sorting moves the rows. setTypeFilter must come first, as it supplies both the
 * query and the connection that save uses.
 */
#include "shop/logic/GoodsBatchModel.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/logic/GoodsImporter.h"
#include "shop/logic/GoodsRules.h"


// The position in this list is the view's column number, so fieldName, flags and setData all
// follow its order.
const QList<GoodsBatchModel::Column>& GoodsBatchModel::columns()
{
    static const QList<Column> list = [] {
        QList<Column> c;
        const auto add = [&c](const char* field, const char* title, bool editable) {
            c.append({QString::fromLatin1(field), QString::fromUtf8(title), editable});
        };
        add("GoodsNo", "货号", true);
        add("GoodsName", "产品名称", true);
        add("StrDef1", "规格型号", true);
        add("GoodsUnit", "单位", true);
        add("GoodsPrice", "零售单价", true);
        add("RealDef1", "批发单价", true);
        add("LastPrice", "进货单价", true);
        add("GoodsStock", "目前库存", true);
        add("GoodsPoint", "积分", true);
        add("BuyNowPrice", "成本单价", true);
        add("riskyStock", "预警库存", true);
        add("GoodsBar", "条码", true);
        add("GoodsRemark", "备注", true);
        add("StrDef3", "陈列位置", true);
        add("SaleAmount", "已销数量", false);
        add("LastSaleDate", "最后销售日期", false);
        add("BeginUpDate", "上架日期", false);
        add("GOODSPY", "拼音简称", true);
        return c;
    }();
    return list;
}

GoodsBatchModel::GoodsBatchModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(new PagedQueryModel(this))
{
    // Far rows are read by their keys, not by walking every goods before them (no grid shows the source itself).
    m_source->setPagesByKeys(true);
    // The row count and the unedited cells come from the source, so its resets have to be this
    // model's resets too; otherwise a view would keep rows the source has dropped.
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, &GoodsBatchModel::beginResetModel);
    connect(m_source, &QAbstractItemModel::modelReset, this, &GoodsBatchModel::endResetModel);
}

GoodsBatchModel::~GoodsBatchModel() = default;

// The edits go before the query runs, so they are lost even when it fails and false comes back.
bool GoodsBatchModel::setTypeFilter(const QSqlDatabase& db, int typeId)
{
    m_db = db;
    m_edits.clear();
    if (typeId == -1)
        return m_source->setQuery(db, QStringLiteral("select * from S_GoodsLib"), {}, QStringLiteral("GoodsLibId"));
    return m_source->setQuery(
        db, QStringLiteral("select * from S_GoodsLib where GoodsTypeId = ?"), {typeId}, QStringLiteral("GoodsLibId"));
}

QString GoodsBatchModel::fieldName(int column) const
{
    return column >= 0 && column < columns().size() ? columns()[column].field : QString();
}

int GoodsBatchModel::columnOfField(const QString& field) const
{
    for (int i = 0; i < columns().size(); ++i) {
        if (columns()[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Answers -1 for a row without an id; setData refuses such a row, so no edit is filed under -1.
int GoodsBatchModel::goodsLibIdAt(int row) const
{
    const QVariant id = m_source->value(row, QStringLiteral("GoodsLibId"));
    return id.isValid() && !id.isNull() ? id.toInt() : -1;
}

int GoodsBatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->rowCount();
}

int GoodsBatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant GoodsBatchModel::rawValue(int row, int column) const
{
    const QString field = fieldName(column);
    const auto edited = m_edits.constFind(goodsLibIdAt(row));
    // The edit is tested for presence, not for a value: a null edit means the user emptied the
    // cell, and it must hide the stored value.
    if (edited != m_edits.constEnd()) {
        const auto cell = edited->constFind(field.toLower());
        if (cell != edited->constEnd())
            return *cell;
    }
    return GoodsRecord::fromDb(field, m_source->value(row, field));
}

QVariant GoodsBatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString field = fieldName(index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QVariant v = rawValue(index.row(), index.column());
        if (v.isNull())
            return QString();
        switch (GoodsRecord::rule(field).kind) {
        case GoodsRecord::Kind::Real:
            // The grid shows two decimals but the editor gets up to 15 digits: 12.3456 shows as
            // 12.35 and opens as 12.3456, so confirming it unchanged does not round the value.
            return role == Qt::DisplayRole ? QString::number(v.toDouble(), 'f', 2) : QString::number(v.toDouble(), 'g', 15);
        case GoodsRecord::Kind::Date:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
        default:
            return v.toString();
        }
    }
    if (role == Qt::TextAlignmentRole && GoodsRecord::rule(field).kind == GoodsRecord::Kind::Real)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool GoodsBatchModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !columns()[index.column()].editable)
        return false;
    const int id = goodsLibIdAt(index.row());
    if (id < 0)
        return false;
    const QString field = fieldName(index.column());
    QVariant typed;
    const QString text = value.toString();
    if (GoodsRecord::rule(field).kind == GoodsRecord::Kind::Real) {
        if (!text.trimmed().isEmpty()) {
            const auto n = GoodsImporter::parseNumber(text);
            if (!n)
                return false; // the cell keeps its value
            typed = *n;
        }
    } else if (!text.isEmpty()) {
        typed = text;
    }
    // The comparison is with the stored value, not the previous edit: a price changed from 5 to 6
    // and back to 5 leaves no edit behind.
    const QVariant original = GoodsRecord::fromDb(field, m_source->value(index.row(), field));
    QHash<QString, QVariant>& edits = m_edits[id];
    if (GoodsRecord::sameValue(field, typed, original))
        edits.remove(field.toLower());
    else
        edits.insert(field.toLower(), typed);
    // Looking up m_edits[id] created an entry; an empty one left behind would be counted by
    // changedRows and written by save.
    if (edits.isEmpty())
        m_edits.remove(id);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags GoodsBatchModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && columns()[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GoodsBatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns().size())
        return columns()[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void GoodsBatchModel::sort(int column, Qt::SortOrder order)
{
    m_source->sortByField(fieldName(column), order);
}

// Works in two passes: the changed rows are loaded and checked before the transaction opens, then
// written inside it. Rows come in hash order, so with several faulty rows the one reported need
// not be the topmost. On failure the edits stay, and the user can correct them and save again.
bool GoodsBatchModel::save(Fault* fault, QString* error)
{
    QList<GoodsRecord> records;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
        GoodsRecord record;
        QString problem;
        if (!record.load(m_db, it.key(), &problem))
            continue; // deleted meanwhile: nothing to write
        for (auto cell = it->constBegin(); cell != it->constEnd(); ++cell) {
            QVariant v = cell.value();
            if (v.isNull() && GoodsRecord::rule(cell.key()).kind == GoodsRecord::Kind::Real)
                v = 0.0;
            record.setValue(cell.key(), v);
        }
        // Defaults go in after the edits and before the check, so the check judges the record that
        // will be written.
        GoodsRules::fillDefaults(record);
        const GoodsRules::Fault f = GoodsRules::check(record);
        if (!f.isNone()) {
            if (fault)
                *fault = {it.key(), m_source->findRow(QStringLiteral("GoodsLibId"), it.key()), f.column, f.message};
            return false;
        }
        records << record;
    }
    Db::Transaction transaction(m_db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // A row that fails to write returns without a commit, so the rows written before it are undone
    // as well.
    for (GoodsRecord& record : records) {
        const GoodsRules::SaveResult r = GoodsRules::write(m_db, record);
        if (!r.saved) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // Cleared before the refresh, so that cells read again come from the database and not from
    // edits already saved.
    m_edits.clear();
    m_source->refresh();
    return true;
}

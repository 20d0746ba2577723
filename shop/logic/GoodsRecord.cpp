/*
 * Keeps a goods row as a set of column values beside their saved state, with one rule table
 * deciding how each column is treated. Loading converts raw values by the column's kind, edits go
 * through setValue, and modifiedColumns reports the difference that a later write uses. A negative
 * id marks a record not yet on file. After a write, markSaved must be called so that the current
 * values become the saved ones.
 */
#include "shop/logic/GoodsRecord.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlRecord>

namespace {
using Kind = GoodsRecord::Kind;
} // namespace

// Built once, on first use. The order matters beyond display: the checks in GoodsRules walk this
// list and stop at the first fault, and an insert names its columns in this order. A number column
// with an empty caption, such as WeekSale, is left out of the ledger limit check, and a text's
// caption appears in the message about its length.
const QList<GoodsRecord::ColumnRule>& GoodsRecord::rules()
{
    static const QList<ColumnRule> list = [] {
        QList<ColumnRule> s;
        const auto add = [&s](const char* name, Kind kind, int length, const char* caption) {
            s.append({QString::fromLatin1(name), kind, length, QString::fromUtf8(caption)});
        };
        add("GoodsLibId", Kind::Integer, 0, "");
        add("GoodsTypeId", Kind::Integer, 0, "所属类别");
        add("GoodsNo", Kind::Text, 40, "货号");
        add("GoodsName", Kind::Text, 255, "产品名称");
        add("GoodsBar", Kind::Text, 100, "条码");
        add("GoodsUnit", Kind::Text, 10, "单位");
        add("GoodsPrice", Kind::Real, 0, "默认零售价");
        add("GoodsStock", Kind::Real, 0, "目前库存");
        add("BuyNowPrice", Kind::Real, 0, "成本单价");
        add("LastPrice", Kind::Real, 0, "进货单价");
        add("SaleAmount", Kind::Real, 0, "已销数量");
        add("BeginUpDate", Kind::Date, 0, "上架日期");
        add("GoodsPoint", Kind::Real, 0, "每件送积分");
        add("DaySale", Kind::Real, 0, "默认大客户价");
        add("WeekSale", Kind::Real, 0, "");
        add("MonthSale", Kind::Real, 0, "");
        add("riskyStock", Kind::Real, 0, "预警库存数");
        add("GoodsRemark", Kind::Text, 255, "备注");
        add("GoodsPic", Kind::Text, 255, "产品图片");
        add("StrDef1", Kind::Text, 100, "规格型号");
        add("StrDef2", Kind::Text, 100, "销售单备注");
        add("StrDef3", Kind::Text, 100, "陈列位置");
        add("StrDef4", Kind::Text, 100, "");
        add("IntDef1", Kind::Integer, 0, "销售价小数位数");
        add("IntDef2", Kind::Integer, 0, "");
        add("IntDef3", Kind::Integer, 0, "");
        add("RealDef1", Kind::Real, 0, "默认批发价");
        add("LastSaleDate", Kind::Date, 0, "最后销售日期");
        add("GOODSPY", Kind::Text, 100, "拼音简称");
        return s;
    }();
    return list;
}

// Lookup ignores case but the result carries the table's spelling, so goodsstock returns the rule
// named GoodsStock. The index stores positions in the rule list, which stays valid because that
// list never changes after it is built.
GoodsRecord::ColumnRule GoodsRecord::rule(const QString& column)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < rules().size(); ++i)
            h.insert(rules()[i].name.toLower(), i);
        return h;
    }();
    const auto it = index.constFind(column.toLower());
    return it == index.constEnd() ? ColumnRule {column, Kind::Text, 0, column} : rules()[*it];
}

bool GoodsRecord::load(const QSqlDatabase& db, int goodsLibId, QString* error)
{
    // The failure is caught locally so that the test below works even when the caller passes no
    // error pointer. A caller's error text is overwritten either way and is empty after a query
    // that succeeded.
    QString failure;
    QSqlQuery q = Db::query(db, QStringLiteral("select * from S_GoodsLib where GoodsLibId = ?"), {goodsLibId}, &failure);
    if (error)
        *error = failure;
    if (!failure.isEmpty() || !q.next())
        return false;
    // Cleared only once a row has been found, so a failed load leaves the record's previous values
    // and id in place.
    m_fields.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m_fields.setLoaded(rec.fieldName(i), fromDb(rec.fieldName(i), rec.value(i)));
    m_id = goodsLibId;
    return true;
}

// The id of -1 is what later sends the record to an insert. Each default has the type its column's
// kind expects: qlonglong for integers, double for reals and a QDateTime at midnight for the date.
void GoodsRecord::startNew(int goodsTypeId, const QDate& today)
{
    m_id = -1;
    m_fields.clear();
    setValue(QStringLiteral("GoodsTypeId"), qlonglong(goodsTypeId));
    for (const char* column : {"GoodsStock", "GoodsPoint", "SaleAmount", "LastPrice", "BuyNowPrice"})
        setValue(QString::fromLatin1(column), 0.0);
    setValue(QStringLiteral("riskyStock"), 1.0);
    setValue(QStringLiteral("IntDef1"), qlonglong(2));
    setValue(QStringLiteral("BeginUpDate"), QDateTime(today, QTime(0, 0)));
    // The defaults are what a new row is saved with; they count as unsaved until then.
}

QVariant GoodsRecord::value(const QString& column) const
{
    return m_fields.value(column);
}

// Dates take the DbDates form instead of QVariant's own conversion. A null value gives an empty
// string, which is what the required-field checks test for.
QString GoodsRecord::text(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return {};
    if (rule(column).kind == Kind::Date)
        return DbDates::text(v.toDateTime());
    return v.toString();
}

double GoodsRecord::number(const QString& column) const
{
    return value(column).toDouble();
}

bool GoodsRecord::isEmpty(const QString& column) const
{
    return FieldValues::isEmpty(value(column));
}

// Every empty value is stored as a null QVariant, the same form fromDb gives an empty value on
// file, so clearing an already empty column does not look like an edit.
void GoodsRecord::setValue(const QString& column, const QVariant& value)
{
    m_fields.setValue(column, FieldValues::isEmpty(value) ? QVariant() : value);
}

QVariant GoodsRecord::savedValue(const QString& column) const
{
    return m_fields.savedValue(column);
}

QStringList GoodsRecord::modifiedColumns() const
{
    return m_fields.modifiedColumns();
}

void GoodsRecord::markSaved(int goodsLibId)
{
    m_id = goodsLibId;
    // The id is set before the fields are marked saved; in the other order it would remain as a
    // modified column.
    m_fields.setValue(QStringLiteral("GoodsLibId"), qlonglong(goodsLibId));
    m_fields.markSaved();
}

// The column's kind picks the comparison, so values should be compared here rather than with the
// plain QVariant operator.
bool GoodsRecord::sameValue(const QString& column, const QVariant& a, const QVariant& b)
{
    return FieldValues::same(rule(column).kind, a, b);
}

QVariant GoodsRecord::fromDb(const QString& column, const QVariant& raw)
{
    // An empty text on file is no value either.
    return FieldValues::isEmpty(raw) ? QVariant() : FieldValues::fromDb(rule(column).kind, raw);
}

QVariant GoodsRecord::toDb(const QString& column, const QVariant& value)
{
    return FieldValues::toDb(rule(column).kind, value);
}

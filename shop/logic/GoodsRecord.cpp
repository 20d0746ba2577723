#include "shop/logic/GoodsRecord.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlRecord>

namespace {
using Kind = GoodsRecord::Kind;

bool isEmptyValue(const QVariant& v)
{
    return v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}
} // namespace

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
    QString failure;
    QSqlQuery q = Db::query(db, QStringLiteral("select * from S_GoodsLib where GoodsLibId = ?"), {goodsLibId}, &failure);
    if (error)
        *error = failure;
    if (!failure.isEmpty() || !q.next())
        return false;
    m_values.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m_values.insert(key(rec.fieldName(i)), fromDb(rec.fieldName(i), rec.value(i)));
    m_saved = m_values;
    m_id = goodsLibId;
    return true;
}

void GoodsRecord::startNew(int goodsTypeId, const QDate& today)
{
    m_id = -1;
    m_values.clear();
    m_saved.clear();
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
    return m_values.value(key(column));
}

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
    return isEmptyValue(value(column));
}

void GoodsRecord::setValue(const QString& column, const QVariant& value)
{
    m_values.insert(key(column), isEmptyValue(value) ? QVariant() : value);
}

QVariant GoodsRecord::savedValue(const QString& column) const
{
    return m_saved.value(key(column));
}

QStringList GoodsRecord::modifiedColumns() const
{
    QStringList changed;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (!sameValue(it.key(), it.value(), m_saved.value(it.key())))
            changed << it.key();
    }
    changed.sort();
    return changed;
}

void GoodsRecord::markSaved(int goodsLibId)
{
    m_id = goodsLibId;
    m_values.insert(key(QStringLiteral("GoodsLibId")), qlonglong(goodsLibId));
    m_saved = m_values;
}

bool GoodsRecord::sameValue(const QString& column, const QVariant& a, const QVariant& b)
{
    const bool emptyA = isEmptyValue(a);
    const bool emptyB = isEmptyValue(b);
    if (emptyA || emptyB)
        return emptyA && emptyB;
    switch (rule(column).kind) {
    case Kind::Date:
        return DbDates::fromValue(a) == DbDates::fromValue(b);
    case Kind::Real:
        return a.toDouble() == b.toDouble();
    case Kind::Integer:
        return a.toLongLong() == b.toLongLong();
    case Kind::Text:
        break;
    }
    return a.toString() == b.toString();
}

QVariant GoodsRecord::fromDb(const QString& column, const QVariant& raw)
{
    if (isEmptyValue(raw))
        return {};
    switch (rule(column).kind) {
    case Kind::Date: {
        const QDateTime d = DbDates::fromValue(raw);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Kind::Real:
        return raw.toDouble();
    case Kind::Integer:
        return raw.toLongLong();
    case Kind::Text:
        break;
    }
    return raw.toString();
}

QVariant GoodsRecord::toDb(const QString& column, const QVariant& value)
{
    if (isEmptyValue(value))
        return {};
    switch (rule(column).kind) {
    case Kind::Date:
        return DbDates::bind(DbDates::fromValue(value));
    case Kind::Real:
        return value.toDouble();
    case Kind::Integer:
        return value.toLongLong();
    case Kind::Text:
        break;
    }
    return value.toString();
}

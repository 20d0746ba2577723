/*
 * Decides whether a goods record may be saved, fills what the user left out, and writes it as an
 * insert or a partial update. The checks only read the record and return the first fault. Neither
 * write nor save runs the checks or fillDefaults, so a caller that needs them must call them
 * beforehand. The counter list is shared by the defaults, the update and the repair command in
 * GoodsQueries.
 */
#include "shop/logic/GoodsRules.h"

#include "core/logic/Money.h"
#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "shop/logic/LedgerLimit.h"

namespace GoodsRules {

namespace {
using Kind = Fault::Kind;

Fault fault(Kind kind, const char* column, const QString& message)
{
    return {kind, QString::fromLatin1(column), message};
}
} // namespace

// A column added here is also filled with 0 by fillDefaults, kept from null by write and repaired
// by fillEmptyCounters.
const QStringList& counterColumns()
{
    static const QStringList columns {QStringLiteral("GoodsStock"), QStringLiteral("SaleAmount"),
        QStringLiteral("GoodsPoint"), QStringLiteral("riskyStock")};
    return columns;
}

// With a warning stock of 1, a stock of 1 is low and 2 is not. A warning stock of 0 switches the
// test off, even for a negative stock.
bool isLowStock(double stock, double riskyStock)
{
    return riskyStock > 0 && stock <= riskyStock;
}

// The outer parentheses let the test be chained with others. A null warning stock matches nothing.
QString lowStockSql()
{
    return QStringLiteral("(riskyStock > 0 and coalesce(GoodsStock, 0) <= riskyStock)");
}

bool isCostMissing(const QVariant& cost)
{
    return SSWR(cost.toDouble()) == 0;
}

// A stored 4 gives 4, while 0, 7, null or a text that is no number give 2.
int priceDecimals(const QVariant& intDef1)
{
    bool ok = false;
    const int n = intDef1.toInt(&ok);
    return ok && n >= 3 && n <= 6 ? n : 2;
}

Fault checkBeforeCost(const GoodsRecord& record)
{
    if (record.text(QStringLiteral("GoodsName")).isEmpty())
        return fault(Kind::NameEmpty, "GoodsName", QStringLiteral("请填写产品名称！"));
    if (record.text(QStringLiteral("GoodsUnit")).isEmpty())
        return fault(Kind::UnitEmpty, "GoodsUnit", QStringLiteral("请填写单位！"));
    if (record.isEmpty(QStringLiteral("GoodsPrice")))
        return fault(Kind::PriceEmpty, "GoodsPrice", QStringLiteral("请填写零售单价！"));
    // A negative retail price is no price either.
    if (record.number(QStringLiteral("GoodsPrice")) <= 0)
        return fault(Kind::PriceNotPositive, "GoodsPrice", QStringLiteral("请填写零售单价。"));
    // A new record has every captioned real column checked, an existing one only those that
    // changed. Goods whose stock on file already exceeds the limit can therefore still be renamed.
    const QStringList changed = record.modifiedColumns();
    for (const GoodsRecord::ColumnRule& r : GoodsRecord::rules()) {
        if (r.kind != GoodsRecord::Kind::Real || r.caption.isEmpty()
            || !(record.isNew() || changed.contains(r.name, Qt::CaseInsensitive)))
            continue;
        if (const QString why = LedgerLimit::refusal(r.caption, record.number(r.name)); !why.isEmpty())
            return {Kind::TooLarge, r.name, why};
    }
    return {};
}

// A cost equal to the price passes and an empty cost counts as 0. With a price of 10, a cost of 12
// is refused.
Fault checkFromCost(const GoodsRecord& record)
{
    if (record.number(QStringLiteral("BuyNowPrice")) > record.number(QStringLiteral("GoodsPrice")))
        return fault(Kind::CostAbovePrice, "BuyNowPrice", QStringLiteral("成本单价不能大于零售价。"));
    for (const GoodsRecord::ColumnRule& r : GoodsRecord::rules()) {
        if (r.kind != GoodsRecord::Kind::Text || r.maxLength <= 0)
            continue;
        // QString counts UTF-16 units, so a common Chinese character counts as one, not as its
        // three UTF-8 bytes. A unit of 10 characters fits its column and 11 do not.
        const int length = int(record.text(r.name).size());
        if (length > r.maxLength) {
            return {Kind::TooLong, r.name,
                r.caption + QStringLiteral("最多只能填写") + QString::number(r.maxLength) + QStringLiteral("个字，现在是")
                    + QString::number(length) + QStringLiteral("个字，请修改后再保存。")};
        }
    }
    return {};
}

Fault check(const GoodsRecord& record)
{
    const Fault first = checkBeforeCost(record);
    return first.isNone() ? checkFromCost(record) : first;
}

// Must run before write, because marking the record saved removes the difference between old and
// new name that is tested here. On a new record there is no saved name, so a typed one counts as a
// rename.
void fillDefaults(GoodsRecord& record)
{
    for (const QString& column : counterColumns()) {
        if (record.isEmpty(column))
            record.setValue(column, 0.0);
    }
    const QString name = QStringLiteral("GoodsName");
    const QString pinyin = QStringLiteral("GOODSPY");
    const bool renamed = !GoodsRecord::sameValue(name, record.value(name), record.savedValue(name));
    const bool pinyinTyped = !GoodsRecord::sameValue(pinyin, record.value(pinyin), record.savedValue(pinyin));
    if (renamed && !pinyinTyped)
        record.setValue(pinyin, transGB2PY(record.text(name)));
}

SaveResult write(const QSqlDatabase& db, GoodsRecord& record)
{
    SaveResult result;
    if (record.isNew()) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        // Empty columns are left out, so the database's own column defaults apply to them. The id
        // is left out because the database assigns it and it is read back after the insert.
        for (const GoodsRecord::ColumnRule& r : GoodsRecord::rules()) {
            if (r.name == QLatin1String("GoodsLibId") || record.isEmpty(r.name))
                continue;
            names << r.name;
            marks << QStringLiteral("?");
            values << GoodsRecord::toDb(r.name, record.value(r.name));
        }
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_GoodsLib (%1) values (%2)")
                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values, &result.error);
        if (!result.error.isEmpty())
            return result;
        record.markSaved(q.lastInsertId().toInt());
        result.saved = true;
        return result;
    }
    QStringList sets;
    QVariantList values;
    const QStringList changed = record.modifiedColumns();
    for (const QString& column : changed) {
        const GoodsRecord::ColumnRule r = GoodsRecord::rule(column);
        if (r.name.compare(QLatin1String("GoodsLibId"), Qt::CaseInsensitive) == 0)
            continue;
        sets << Db::quotedName(r.name) + QStringLiteral(" = ?");
        values << GoodsRecord::toDb(r.name, record.value(r.name));
    }
    // Counters the user left alone keep what sales and purchases wrote meanwhile, but are never left empty.
    for (const QString& counter : counterColumns()) {
        if (!changed.contains(counter.toLower()))
            sets << QStringLiteral("%1 = coalesce(%1, 0)").arg(counter);
    }
    // The id comes last because its question mark stands in the where part, after those of the set
    // list.
    values << record.goodsLibId();
    if (!Db::exec(db,
            QStringLiteral("update S_GoodsLib set %1 where GoodsLibId = ?").arg(sets.join(QStringLiteral(", "))),
            values, &result.error))
        return result;
    record.markSaved(record.goodsLibId());
    result.saved = true;
    return result;
}

SaveResult save(const QSqlDatabase& db, GoodsRecord& record)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive())
        return {false, transaction.error()};
    // Writing marks the record saved before the commit is known to succeed. If the commit fails,
    // this copy brings back the old id and the unsaved changes, so a new record is new again and
    // can be saved once more.
    const GoodsRecord before = record;
    SaveResult result = write(db, record);
    if (!result.saved)
        return result;
    if (!transaction.commit()) {
        record = before;
        return {false, transaction.error()};
    }
    return result;
}

} // namespace GoodsRules

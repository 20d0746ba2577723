/*
 * Turns the rows of a workbook sheet into new rows of S_GoodsLib, all of them or none. autoMap
 * matches the sheet's titles to the goods fields, giving one column number per field; run takes
 * such a mapping, checks each record with checkRow and inserts it inside one transaction. The
 * first fault stops the writing but not the checking, so the outcome can list faults from the
 * whole sheet. The field list, the FieldIndex enum, the mapping and the checked values share one
 * order.
 */
#include "shop/logic/GoodsImporter.h"

#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/LedgerLimit.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace GoodsImporter {

namespace {
// Indexes into fields(), the mapping and RowCheck::values; a field added or moved here must be
// added or moved at the same place in fields(), or one field would be checked as another.
enum FieldIndex {
    Name,
    No,
    Unit,
    Price,
    Bar,
    Point,
    Stock,
    Risky,
    BeginDate,
    Remark,
    LastPrice,
    Size,
    Cost,
    Wholesale
};

QString cellText(const Workbook::Row& cells, int column)
{
    return column >= 0 && column < cells.size() ? cells[column].text.trimmed() : QString();
}

// A goods number as the library's NOCASE collation compares it: ASCII letters without case.
QString numberKey(const QString& number)
{
    QString key = number;
    for (QChar& c : key) {
        // Only A to Z change, so "Ab-É1" becomes "ab-É1"; toLower would also fold É and report
        // numbers as repeated that the library holds apart.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return key;
}

/** Goods numbers of the sheet met before: in the library (through its index) or on an earlier row. */
class RepeatedNumbers
{
public:
    explicit RepeatedNumbers(const QSqlDatabase& db)
        : m_inLibrary(db)
    { }

    bool prepare(QString* error)
    {
        if (m_inLibrary.prepare(QStringLiteral("select 1 from S_GoodsLib where GoodsNo = ? limit 1")))
            return true;
        *error = m_inLibrary.lastError().text();
        return false;
    }

    /// Whether the row's goods number repeats; a repeat is noted in `notes`. Asked before the row is written, so
    /// that the library holds only what was there before and the earlier rows.
    bool check(int sheetRow, const QString& number, QStringList* notes, QString* error)
    {
        if (number.isEmpty())
            return false;
        const QString key = numberKey(number);
        // The sheet is asked before the library, because run may already have inserted the earlier
        // row and the library would then be named instead. Repeats point to the first row: with
        // one number on rows 3, 5 and 9, both 5 and 9 name row 3.
        const auto earlier = m_firstRowOf.constFind(key);
        if (earlier != m_firstRowOf.constEnd()) {
            *notes << QStringLiteral("第%1行：货号%2，与第%3行相同")
                          .arg(QString::number(sheetRow), number, QString::number(*earlier));
            return true;
        }
        m_firstRowOf.insert(key, sheetRow);
        m_inLibrary.addBindValue(number);
        // A failed query also answers true, so that the caller does not write the row; the error
        // text tells it from a repeat.
        if (!m_inLibrary.exec()) {
            *error = m_inLibrary.lastError().text();
            return true;
        }
        const bool found = m_inLibrary.next();
        m_inLibrary.finish();
        if (found)
            *notes << QStringLiteral("第%1行：货号%2，商品库中已有").arg(QString::number(sheetRow), number);
        return found;
    }

private:
    QSqlQuery m_inLibrary;
    QHash<QString, int> m_firstRowOf; // goods number key → the sheet row that had it first
};
} // namespace

const QVector<Field>& fields()
{
    static const QVector<Field> list = [] {
        const auto f
            = [](const char* label, const char* column, Kind kind, int length, bool required, QStringList titles) {
                  return Field {QString::fromUtf8(label), QString::fromLatin1(column), kind, length, required, titles};
              };
        return QVector<Field> {
            f("产品名称", "GoodsName", Kind::Text, 125, true, {QStringLiteral("品名规格"), QStringLiteral("产品名称")}),
            f("货号", "GoodsNo", Kind::Text, 40, true, {QStringLiteral("货号")}),
            f("单位", "GoodsUnit", Kind::Text, 10, true, {QStringLiteral("单位")}),
            f("零售单价", "GoodsPrice", Kind::Number, 0, true, {QStringLiteral("零售单价")}),
            f("条码", "GoodsBar", Kind::Text, 100, false, {QStringLiteral("条码")}),
            f("积分", "GoodsPoint", Kind::Number, 0, false, {QStringLiteral("积分")}),
            f("目前库存", "GoodsStock", Kind::Number, 0, false, {QStringLiteral("目前库存")}),
            f("预警库存", "riskyStock", Kind::Number, 0, false, {QStringLiteral("预警库存")}),
            f("上架日期", "BeginUpDate", Kind::Date, 0, false, {QStringLiteral("上架日期")}),
            f("备注", "GoodsRemark", Kind::Text, 250, false, {QStringLiteral("备注")}),
            f("进货单价", "LastPrice", Kind::Number, 0, false,
                {QStringLiteral("进货单价"), QStringLiteral("库存单价")}),
            f("规格型号", "StrDef1", Kind::Text, 100, false, {QStringLiteral("规格型号")}),
            f("成本单价", "BuyNowPrice", Kind::Number, 0, false, {QStringLiteral("成本单价")}),
            f("批发单价", "RealDef1", Kind::Number, 0, false, {QStringLiteral("批发单价")}),
        };
    }();
    return list;
}

// Gives one entry per field, -1 where the sheet has no matching title. Titles must match exactly,
// and a field's earlier title wins: a sheet with both 品名规格 and 产品名称 takes the name from the first,
// wherever the columns stand.
QVector<int> autoMap(const QStringList& titles)
{
    QVector<int> mapping;
    for (const Field& f : fields()) {
        int chosen = -1;
        for (const QString& title : f.autoTitles) {
            chosen = int(titles.indexOf(title));
            if (chosen >= 0)
                break;
        }
        mapping << chosen;
    }
    return mapping;
}

// Commas are accepted only as proper thousands groups: "1,234.50" gives 1234.5, while "12,34"
// keeps its comma and fails the plain pattern. A number beyond the range of a double, such as
// "1e400", passes the pattern but fails at the conversion. Empty text is no number, not 0.
std::optional<double> parseNumber(const QString& text)
{
    QString t = text.trimmed();
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (grouped.match(t).hasMatch())
        t.remove(QLatin1Char(','));
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDateTime> parseDate(const QString& text)
{
    const QDateTime d = DbDates::parse(text.trimmed());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<double> numberOf(const Workbook::Cell& cell)
{
    if (cell.type == Workbook::Cell::Type::Number)
        return cell.number;
    return parseNumber(cell.text);
}

std::optional<QDateTime> dateOf(const Workbook::Cell& cell)
{
    if (cell.type == Workbook::Cell::Type::DateTime)
        return cell.dateTime;
    return parseDate(cell.text);
}

// Checks each mapped cell by its kind, then the fields a goods item needs. Every field adds one
// value, even when its cell is faulty or unmapped, so FieldIndex stays valid on the values.
RowCheck checkRow(const Workbook::Row& cells, const QVector<int>& mapping, const QStringList& titles)
{
    RowCheck check;
    const QVector<Field>& list = fields();
    // Messages go in front, so the last fault found is listed first: with a name too long and the
    // unit missing, the unit comes before the name.
    const auto note = [&check](const QString& message) { check.messages.prepend(message); };
    for (int i = 0; i < list.size(); ++i) {
        const Field& f = list[i];
        const int column = mapping.value(i, -1);
        const QString v = cellText(cells, column);
        const QString title = titles.value(column);
        QVariant value;
        if (column >= 0 && !v.isEmpty()) {
            const Workbook::Cell& cell = cells[column];
            switch (f.kind) {
            case Kind::Text:
                if (v.size() > f.maxLength)
                    note(title + QStringLiteral("超过长度：") + v);
                value = v;
                break;
            case Kind::Number:
                if (const auto n = numberOf(cell)) {
                    value = *n;
                    if (const QString why = LedgerLimit::refusal(title, *n); !why.isEmpty())
                        note(why.chopped(1) + QLatin1Char(':') + v);
                } else {
                    note(title + QStringLiteral("不是数字:") + v);
                }
                break;
            case Kind::Date:
                if (const auto d = dateOf(cell))
                    value = DbDates::text(*d);
                else
                    note(title + QStringLiteral("日期格式错误:") + v);
                break;
            }
        } else if (column >= 0 && f.kind == Kind::Number) {
            value = 0.0; // an empty number is 0, never text
        }
        check.values << value;
    }
    // A row without name, goods number and unit counts as empty and skips the required fields.
    // Faults found above stay in the messages: such a row with "abc" as its price still reports
    // it.
    check.empty = cellText(cells, mapping.value(Name)).isEmpty() && cellText(cells, mapping.value(No)).isEmpty()
        && cellText(cells, mapping.value(Unit)).isEmpty();
    if (check.empty)
        return check;
    // What the goods editor requires of every goods item.
    for (int i : {Name, Unit}) {
        // An unmapped field has no title in the sheet, so its label from fields() names it. An
        // empty goods number is not reported here.
        if (cellText(cells, mapping.value(i)).isEmpty())
            note(titles.value(mapping.value(i), list[i].label) + QStringLiteral("不能为空"));
    }
    const QString price = cellText(cells, mapping.value(Price));
    // An unreadable price has no valid value and was reported above, so only a real number is
    // compared: "0" and "-3" are refused, "abc" gets no second message.
    if (price.isEmpty())
        note(titles.value(mapping.value(Price), list[Price].label) + QStringLiteral("不能为空"));
    else if (check.values[Price].isValid() && check.values[Price].toDouble() <= 0)
        note(titles.value(mapping.value(Price)) + QStringLiteral("必须大于0:") + price);
    return check;
}

// Each return before the commit leaves the database unchanged. Rows are counted in appended as
// they are inserted, so a failure has to set it back to 0.
Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, const QVector<int>& mapping, int typeId,
    const QDate& today, const Progress& progress, Repeats repeats)
{
    Outcome outcome;
    const QVector<Field>& list = fields();
    // This is also the binding order: the type, the 14 fields, then three columns the sheet does
    // not supply. That makes 18 placeholders, and the values below must be appended in the same
    // order.
    QStringList columns {QStringLiteral("GoodsTypeId")};
    for (const Field& f : list)
        columns << f.column;
    columns << QStringLiteral("SaleAmount") << QStringLiteral("IntDef1") << QStringLiteral("GOODSPY");
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");

    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        outcome.error = transaction.error();
        return outcome;
    }
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into S_GoodsLib (%1) values (%2)")
                            .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        outcome.error = Db::errorText(db, insert.lastError());
        return outcome;
    }
    RepeatedNumbers repeatedNumbers(db);
    if (repeats == Repeats::Refuse && !repeatedNumbers.prepare(&outcome.error))
        return outcome;
    const QString todayText = DbDates::text(today);
    // Unmapped columns take the goods editor's defaults for a new goods item.
    const auto fallback = [&](int field) -> QVariant {
        switch (field) {
        case Point:
        case Stock:
        case LastPrice:
        case Cost:
            return 0.0;
        case Risky:
            return 1.0;
        case BeginDate:
            return todayText;
        default:
            return {};
        }
    };
    QStringList titles;
    QString readError;
    int rows = 0;
    const bool read = Workbook::forEachRecord(
        book, sheet, &titles,
        [&](int sheetRow, const Workbook::Row& cells) {
            const RowCheck check = checkRow(cells, mapping, titles);
            if (!check.messages.isEmpty())
                outcome.errorLines << QStringLiteral("第%1行：\n").arg(sheetRow)
                        + check.messages.join(QStringLiteral("\n"));
            // Empty rows count too, so the callback comes at records 500, 1000 and so on, whatever
            // was written.
            if (progress && ++rows % 500 == 0)
                progress(rows);
            if (check.empty) {
                ++outcome.emptyRows;
                return true;
            }
            // The repeat check stands first so that short-circuiting cannot skip it: after an
            // earlier fault it still runs and lists later repeats. Once a fault is noted the
            // transaction can no longer be committed, so further inserts would be wasted.
            if ((repeats == Repeats::Refuse
                    && repeatedNumbers.check(
                        sheetRow, check.values[No].toString(), &outcome.repeatedNumbers, &outcome.error))
                || !outcome.repeatedNumbers.isEmpty() || !outcome.errorLines.isEmpty() || !outcome.error.isEmpty())
                return true; // keep checking, writing stops
            QVariantList values {typeId};
            for (int i = 0; i < list.size(); ++i) {
                const QVariant v = check.values[i];
                // An unmapped risky stock becomes 1, but an empty cell in a mapped column gives 0,
                // as checkRow already set it. An empty date falls back to today even when its
                // column is mapped; an empty text stays null.
                values << (mapping.value(i, -1) < 0 || (v.isNull() && list[i].kind == Kind::Date) ? fallback(i) : v);
            }
            values << 0.0 << 2 << transGB2PY(check.values[Name].toString());
            for (const QVariant& v : values)
                insert.addBindValue(v);
            if (!insert.exec())
                outcome.error = Db::errorText(db, insert.lastError());
            else
                ++outcome.appended;
            return true;
        },
        &readError);
    // A database error met earlier is kept in preference to the reading error.
    if (!read && outcome.error.isEmpty())
        outcome.error = readError;
    if (!read || !outcome.error.isEmpty() || !outcome.errorLines.isEmpty() || !outcome.repeatedNumbers.isEmpty()) {
        outcome.appended = 0;
        return outcome; // the transaction rolls back
    }
    if (!transaction.commit()) {
        outcome.appended = 0;
        outcome.error = transaction.error();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace GoodsImporter

/*
 * Turns a layout text file into checked page sizes, text lines, columns and placed fields, gathers
 * one sale's rows into maps keyed in lower case, and formats both into the texts a bill shows.
 * readLayout sends its numbers through one Numbers object, which remembers the first refusal while
 * reading goes on with defaults; the layout is rejected at the end. load fills Data from two
 * joined queries, and expand and cell look values up there after lowering the case of the name
 * they are given. The database is only read, and writePage alone changes a file.
 */
#include "shop/logic/SaleBill.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace SaleBill {

namespace {

// Anything but "center" or "right", whatever its case or surrounding blanks, gives Left, so a
// missing or misspelt alignment does not make a layout fail.
Align alignOf(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("center"))
        return Align::Center;
    if (t == QLatin1String("right"))
        return Align::Right;
    return Align::Left;
}

/**
 * The numbers of one layout file, each held to its range: a text that is no number keeps the default, a number
 * outside the range (infinite and NaN ones too) is refused, the first one named with its file and line.
 */
class Numbers
{
public:
    Numbers(const IniFile& ini, const QString& file)
        : m_ini(ini)
        , m_file(file)
    { }

    // Section and key serve only to locate the entry for the error, as the text may be one part of
    // a split value. For a font size (1 to 400, default 9), "abc" gives 9, "12" gives 12, and
    // "500" is refused but gives 9 as well, so a refusal shows in error() and not in the result.
    double read(const QString& section, const QString& key, const QString& text, const QString& what, double fallback,
        double min, double max)
    {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return fallback;
        // NaN compares false with both bounds, so without the isfinite test the text "nan" would
        // pass as in range.
        if (!std::isfinite(v) || v < min || v > max) {
            refuse(section, key, what, text, QStringLiteral("%1至%2").arg(min).arg(max));
            return fallback;
        }
        return v;
    }
    // For keys whose whole value is the number, as in the page section.
    double read(
        const QString& section, const QString& key, const QString& what, double fallback, double min, double max)
    {
        return read(section, key, m_ini.readString(section, key), what, fallback, min, max);
    }
    /// Decimals: a whole number from 0 to kMaxDecimals, -1 (the text as stored) when empty or no number.
    int decimals(const QString& section, const QString& key, const QString& text)
    {
        const double v = read(section, key, text, QStringLiteral("小数位数"), -1, 0, kMaxDecimals);
        // A missing or refused value arrives as -1 and skips this test. "2" passes, "2.5" is in
        // range but not whole; a written "-1" already failed the range, so text as stored is asked
        // for by leaving the part empty.
        if (v >= 0 && v != std::floor(v)) {
            refuse(section, key, QStringLiteral("小数位数"), text, QStringLiteral("0至%1的整数").arg(kMaxDecimals));
            return -1;
        }
        return int(v);
    }
    /// An item of a list section (a line, a column, a field) numbered past kMaxItems.
    bool withinItems(const QString& section, const QString& key, int number)
    {
        // The calling loops stop on false. The refusal is recorded by then, so item 1001 fails the
        // whole layout instead of just cutting the list short.
        if (number <= kMaxItems)
            return true;
        refuse(section, key, QStringLiteral("项目"), key, QStringLiteral("每节最多%1项").arg(kMaxItems));
        return false;
    }
    /// A size that must be at least the other: the margins within the page.
    void requireBelow(const QString& section, const QString& key, double value, double bound, const QString& what)
    {
        // Equality is refused too: margins of 120 and 120 on a 240 mm page leave no room to print.
        if (value >= bound)
            refuse(section, key, what, QString::number(value), QStringLiteral("小于%1").arg(bound));
    }

    const QString& error() const { return m_error; }

private:
    void refuse(
        const QString& section, const QString& key, const QString& what, const QString& text, const QString& range)
    {
        // Later refusals are dropped, so the message names a single entry to correct.
        if (!m_error.isEmpty())
            return;
        const int line = m_ini.lineOf(section, key);
        // The arg() with several texts fills its markers in one pass, so a "%1" inside the file
        // name or the stored text is not taken for a marker. Without a positive line number,
        // section and key name the entry.
        m_error = QStringLiteral("报表文件“%1”%2的%3“%4”超出范围（%5），请修改后再打印。")
                      .arg(QFileInfo(m_file).fileName(),
                          line > 0 ? QStringLiteral("第%1行").arg(line) : QStringLiteral("[%1] %2").arg(section, key),
                          what, text.trimmed().left(40), range);
    }

    static constexpr int kMaxDecimals = 10;
    // A layout places some dozens of items; thousands are no layout of the program's.
    static constexpr int kMaxItems = 1000;
    // A reference, not a copy: the IniFile must outlive this object, as it does in readLayout,
    // where it is declared first.
    const IniFile& m_ini;
    QString m_file;
    QString m_error;
};

// The bounds of a layout's numbers, in millimetres and points.
constexpr double kMaxPaperMm = 2000;
constexpr double kMinPaperMm = 10;
constexpr double kMinPoints = 1;
constexpr double kMaxPoints = 400;

// "align;bold;size;text": the text may itself hold semicolons.
TextLine textLine(const QString& value, Numbers& numbers, const QString& section, const QString& key)
{
    TextLine line;
    const QStringList parts = value.split(QLatin1Char(';'));
    // Fewer than four parts means plain text in the default style: "A;B" is shown as it stands,
    // left aligned at 9 points.
    if (parts.size() < 4) {
        line.text = value;
        return line;
    }
    line.align = alignOf(parts[0]);
    line.bold = parts[1].trimmed().compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
    line.pointSize = numbers.read(section, key, parts[2], QStringLiteral("字号"), 9, kMinPoints, kMaxPoints);
    // Joins again what the split took apart: "center;bold;12;A;B" has five parts, and the text is
    // "A;B". A typed backslash and t become a real tab, which separates cells.
    line.text = parts.mid(3).join(QLatin1Char(';')).replace(QLatin1String("\\t"), QLatin1String("\t"));
    return line;
}

QList<TextLine> textLines(const IniFile& ini, const QString& section, Numbers& numbers)
{
    QList<TextLine> lines;
    // The numbering must have no gap: with Line1 and Line3 present, only Line1 is read.
    for (int i = 1; ini.valueExists(section, QStringLiteral("Line%1").arg(i)); ++i) {
        const QString key = QStringLiteral("Line%1").arg(i);
        if (!numbers.withinItems(section, key, i))
            break;
        lines << textLine(ini.readString(section, key), numbers, section, key);
    }
    return lines;
}

// With two decimals the limit is 0.005: -0.004 prints "0.00", -0.006 prints "-0.01".
// QString::number writes a point in any locale, which linesJson relies on.
QString number(double v, int decimals)
{
    // No "-0.00" for what rounds to zero.
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0;
    return QString::number(v, 'f', decimals);
}

QString shown(const QVariant& value, bool dateOnly)
{
    // Tested first, because a null double would otherwise print as "0.00".
    if (value.isNull())
        return {};
    // Cuts by length, whatever the type: "2024-05-01 10:20:30" gives "2024-05-01".
    if (dateOnly)
        return value.toString().left(10);
    if (value.typeId() == QMetaType::Double)
        return number(value.toDouble(), 2);
    return value.toString();
}

// Copies the columns from `from` up to, but not including, `to`. A key already in the map stays,
// even with a null value, so the order of copying decides which table wins a shared column name.
void putRecord(QVariantMap& map, const QSqlQuery& q, int from, int to)
{
    const QSqlRecord r = q.record();
    for (int i = from; i < to; ++i) {
        const QString key = r.fieldName(i).toLower();
        if (!map.contains(key))
            map.insert(key, q.value(i));
    }
}

// In a row of "select a.*, b.*", the column count of the first table is the position where the
// second one begins.
int columnCount(const QSqlDatabase& db, const QString& table)
{
    return db.record(table).count();
}

} // namespace

// A returned layout holds only numbers within their ranges. `error` may be null and is written on
// failure only.
std::optional<Layout> readLayout(const QString& file, QString* error)
{
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。");
        return std::nullopt;
    }
    const IniFile ini(file);
    if (!ini.error().isEmpty()) {
        if (error)
            *error = ini.error();
        return std::nullopt;
    }
    Numbers numbers(ini, file);
    Layout layout;
    const QString page = QStringLiteral("Page");
    const auto pageNumber = [&](const char* key, const QString& what, double fallback, double min, double max) {
        return numbers.read(page, QString::fromLatin1(key), what, fallback, min, max);
    };
    layout.pageMm = QSizeF(pageNumber("Width", QStringLiteral("纸张宽度"), 240, kMinPaperMm, kMaxPaperMm),
        pageNumber("Height", QStringLiteral("纸张高度"), 140, kMinPaperMm, kMaxPaperMm));
    layout.marginsMm = QMarginsF(pageNumber("Left", QStringLiteral("左边距"), 10, 0, kMaxPaperMm),
        pageNumber("Top", QStringLiteral("上边距"), 8, 0, kMaxPaperMm),
        pageNumber("Right", QStringLiteral("右边距"), 10, 0, kMaxPaperMm),
        pageNumber("Bottom", QStringLiteral("下边距"), 8, 0, kMaxPaperMm));
    // Checks the sum but reports it under the key "Right": Left 300 and Right 10 on a 240 mm page
    // are refused as 310, even when Left is the entry to correct.
    numbers.requireBelow(page, QStringLiteral("Right"), layout.marginsMm.left() + layout.marginsMm.right(),
        layout.pageMm.width(), QStringLiteral("左右边距之和"));
    numbers.requireBelow(page, QStringLiteral("Bottom"), layout.marginsMm.top() + layout.marginsMm.bottom(),
        layout.pageMm.height(), QStringLiteral("上下边距之和"));
    layout.pointSize = pageNumber("FontSize", QStringLiteral("字号"), 9, kMinPoints, kMaxPoints);
    const QString background = ini.readString(page, QStringLiteral("Background")).trimmed();
    // A relative picture path counts from the layout file's folder, not from the working
    // directory; an absolute one stays as it is.
    if (!background.isEmpty())
        layout.background = QFileInfo(file).dir().absoluteFilePath(background);
    layout.header = textLines(ini, QStringLiteral("Header"), numbers);
    layout.footer = textLines(ini, QStringLiteral("Footer"), numbers);
    // "title;field;width;align;decimals"
    const QString lines = QStringLiteral("Lines");
    for (int i = 1; ini.valueExists(lines, QStringLiteral("Column%1").arg(i)); ++i) {
        const QString key = QStringLiteral("Column%1").arg(i);
        if (!numbers.withinItems(lines, key, i))
            break;
        // Parts left off read as empty text through value() and take their defaults:
        // "Name;GoodsName;45" gives a 45 mm column, left aligned, with decimals -1.
        const QStringList parts = ini.readString(lines, key).split(QLatin1Char(';'));
        Column c;
        c.title = parts.value(0);
        c.field = parts.value(1).trimmed();
        c.widthMm = numbers.read(lines, key, parts.value(2), QStringLiteral("列宽"), 20, 0, kMaxPaperMm);
        c.align = alignOf(parts.value(3));
        c.decimals = numbers.decimals(lines, key, parts.value(4));
        // An entry without a field name is dropped only after its numbers were read, so a number
        // out of range in it still refuses the file.
        if (!c.field.isEmpty())
            layout.columns << c;
    }
    // "name;x;y;points;bold;width;height;align;font", millimetres from the paper's top left corner; the parts after
    // "bold" may be left off.
    const QString fieldsSection = QStringLiteral("Fields");
    for (int i = 1; ini.valueExists(fieldsSection, QStringLiteral("Field%1").arg(i)); ++i) {
        const QString key = QStringLiteral("Field%1").arg(i);
        if (!numbers.withinItems(fieldsSection, key, i))
            break;
        const QStringList parts = ini.readString(fieldsSection, key).split(QLatin1Char(';'));
        // Positions may be negative, down to -2000, to shift a text past the paper's edge; width
        // and height start at 0, which is also their default and stands for an open box.
        const auto mm = [&](int part, const QString& what, double min) {
            return numbers.read(fieldsSection, key, parts.value(part), what, 0, min, kMaxPaperMm);
        };
        Field f;
        f.name = parts.value(0).trimmed();
        f.xMm = mm(1, QStringLiteral("横向位置"), -kMaxPaperMm);
        f.yMm = mm(2, QStringLiteral("纵向位置"), -kMaxPaperMm);
        f.pointSize
            = numbers.read(fieldsSection, key, parts.value(3), QStringLiteral("字号"), 12, kMinPoints, kMaxPoints);
        f.bold = parts.value(4).trimmed().compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
        f.widthMm = mm(5, QStringLiteral("宽度"), 0);
        f.heightMm = mm(6, QStringLiteral("高度"), 0);
        f.align = alignOf(parts.value(7));
        f.family = parts.value(8).trimmed();
        if (!f.name.isEmpty())
            layout.fields << f;
    }
    // Asked before the test for emptiness, so a layout with a bad number is refused with the
    // entry's place and not as a foreign format.
    if (!numbers.error().isEmpty()) {
        if (error)
            *error = numbers.error();
        return std::nullopt;
    }
    if (layout.columns.isEmpty() && layout.fields.isEmpty()) {
        if (error)
            *error = notABillLayout(file);
        return std::nullopt;
    }
    return layout;
}

bool isBillLayout(const QString& file)
{
    // Reads the whole file, so one with a number out of range is no bill layout either. The reason
    // is dropped here; readLayout gives it.
    const std::optional<Layout> layout = readLayout(file);
    return layout && !layout->columns.isEmpty();
}

QString notABillLayout(const QString& file)
{
    return QStringLiteral("报表文件“%1”不是本程序的单据格式。").arg(QFileInfo(file).fileName());
}

// Nothing is checked here: sizes outside the ranges of readLayout would make it refuse the file
// afterwards. Values are rounded to one decimal, 209.96 to "210.0".
bool writePage(const QString& file, const QSizeF& pageMm, const QMarginsF& marginsMm, QString* error)
{
    IniFile ini(file);
    const QString page = QStringLiteral("Page");
    const auto mm = [](double v) { return QString::number(v, 'f', 1); };
    // The chain stops at the first failed write; the keys after it are not attempted.
    const bool ok = ini.writeString(page, QStringLiteral("Width"), mm(pageMm.width()))
        && ini.writeString(page, QStringLiteral("Height"), mm(pageMm.height()))
        && ini.writeString(page, QStringLiteral("Left"), mm(marginsMm.left()))
        && ini.writeString(page, QStringLiteral("Top"), mm(marginsMm.top()))
        && ini.writeString(page, QStringLiteral("Right"), mm(marginsMm.right()))
        && ini.writeString(page, QStringLiteral("Bottom"), mm(marginsMm.bottom()));
    if (!ok && error)
        *error = QStringLiteral("无法写入文件“%1”。").arg(file);
    return ok;
}

QVariantMap companyVariables(const QString& name, const QString& address, const QString& tel, const QString& fax)
{
    QString phones;
    if (!tel.isEmpty())
        phones = QStringLiteral("电话：") + tel + QStringLiteral("   ");
    if (!fax.isEmpty())
        phones += QStringLiteral("传真：") + fax;
    // The keys are in lower case because expand looks them up that way.
    return {{QStringLiteral("companyname"), name}, {QStringLiteral("companytel"), phones},
        {QStringLiteral("companyaddress"), address.isEmpty() ? QString() : QStringLiteral("地址：") + address}};
}

QString capitalTotal(const QVariant& saleMoney)
{
    bool ok = false;
    // A null total leaves `ok` false and so gives no text, unlike a stored 0, which is converted.
    const double total = saleMoney.isNull() ? 0 : saleMoney.toString().toDouble(&ok);
    if (!ok)
        return {};
    return QStringLiteral("（人民币大写）：") + GetCmoney(SSWR(total));
}

std::optional<Data> load(
    const QSqlDatabase& db, const QString& saleNo, const QString& userName, const QVariantMap& company, QString* error)
{
    Data data;
    const int saleColumns = columnCount(db, QStringLiteral("S_SaleMaster"));
    // The left join keeps a sale whose customer record is gone; the customer's columns are then
    // null and CustomShow is empty.
    QSqlQuery master = Db::query(db,
        QStringLiteral("select S_SaleMaster.*, S_CustomInfo.*, coalesce(S_CustomInfo.CustomCompany, '') || "
                       "coalesce(S_CustomInfo.CustomName, '') as CustomShow from S_SaleMaster left join S_CustomInfo "
                       "on S_CustomInfo.CustomId = S_SaleMaster.CustomId where S_SaleMaster.SaleNo = ?"),
        {saleNo}, error);
    if (!master.next()) {
        // Keeps the text of a failed query; only a query that ran and found no row reports the
        // sale as gone.
        if (error && error->isEmpty())
            *error = QStringLiteral("该销售单已不存在。");
        return std::nullopt;
    }
    // The sale's columns go in first, so its own CustomId stays even when the joined customer has
    // none.
    putRecord(data.master, master, 0, saleColumns);
    putRecord(data.master, master, saleColumns, master.record().count());

    const int lineColumns = columnCount(db, QStringLiteral("S_SaleSlave"));
    QSqlQuery lines = Db::query(db,
        QStringLiteral("select S_SaleSlave.*, S_GoodsLib.* from S_SaleSlave left join S_GoodsLib on "
                       "S_GoodsLib.GoodsLibId = S_SaleSlave.GoodsLibId where S_SaleSlave.SaleNo = ? "
                       "order by S_SaleSlave.SaleSlaveId"),
        {saleNo}, error);
    // A failed query and a sale without lines both yield no rows; the error text tells them apart.
    if (error && !error->isEmpty())
        return std::nullopt;
    while (lines.next()) {
        QVariantMap line;
        putRecord(line, lines, 0, lineColumns);
        putRecord(line, lines, lineColumns, lines.record().count());
        data.lines << line;
    }
    data.variables = company;
    data.variables.insert(QStringLiteral("logusername"), userName);
    const QString capital = capitalTotal(data.master.value(QStringLiteral("salemoney")));
    if (!capital.isEmpty())
        data.variables.insert(QStringLiteral("hzmoney"), capital);
    return data;
}

QString expand(const QString& text, const Data& data)
{
    // A name starts with an ASCII letter or underscore, so texts such as "[1]" or "[金额]" are left
    // as they stand.
    static const QRegularExpression placeholder(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)(:date)?\\]"));
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        const QString key = m.captured(1).toLower();
        // A bill variable hides a sale column of the same name. A name found in neither gives a
        // null value and so an empty text.
        const QVariant value = data.variables.contains(key) ? data.variables.value(key) : data.master.value(key);
        // Values go straight to the output and are not scanned again, so brackets inside a
        // customer's name are printed as they are.
        out += shown(value, !m.captured(2).isEmpty());
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

QString cell(const Column& column, const QVariantMap& line, int rowNo)
{
    if (column.field.compare(QLatin1String("RowNo"), Qt::CaseInsensitive) == 0)
        return QString::number(rowNo);
    const QVariant value = line.value(column.field.toLower());
    if (value.isNull())
        return {};
    if (column.decimals >= 0) {
        // Goes through the text form, so a number stored as text is formatted too: "3.5" with two
        // decimals gives "3.50". Text that is no number is shown unchanged.
        bool ok = false;
        const double v = value.toString().toDouble(&ok);
        return ok ? number(v, column.decimals) : value.toString();
    }
    // Without set decimals a double still gets two; other types show their stored text.
    return shown(value, false);
}

QString linesJson(const QList<QVariantMap>& lines)
{
    const auto fixed = [](const QVariant& v) { return number(v.toDouble(), 2); };
    QStringList objects;
    for (const QVariantMap& line : lines) {
        // The barcode as a JSON string, quotes and backslashes escaped.
        QString bar = QString::fromUtf8(QJsonDocument(QJsonArray {line.value(QStringLiteral("goodsbar")).toString()})
                                            .toJson(QJsonDocument::Compact));
        // Strips the array's brackets: ["690"] becomes "690" with its quotes, which is why the
        // template has none around %1.
        bar = bar.mid(1, bar.size() - 2);
        objects << QStringLiteral("{\"bar\":%1 ,\"price\":%2, \"amount\":%3,\"salemoney\":%4,\"point\":%5}")
                       .arg(bar, fixed(line.value(QStringLiteral("saleslaveprice"))),
                           fixed(line.value(QStringLiteral("saleslaveamount"))),
                           fixed(line.value(QStringLiteral("saleslavemoney"))),
                           fixed(line.value(QStringLiteral("saleslavepoint"))));
    }
    return QStringLiteral("{\"qvsaledata\":[") + objects.join(QStringLiteral(",\r\n")) + QStringLiteral("]}");
}

} // namespace SaleBill

/*
 * Reads one worksheet and appends its rows to S_CustomInfo in one transaction, all or none.
 * fields() lists the columns that can be filled, autoMap() pairs them with the sheet's titles, and
 * run() takes a mapping with one entry per field in that same order. For each record run() merges
 * columns, checks and converts the mapped cells, looks for repeats in the sheet and, through
 * OnFile, in the table, then inserts. A faulty row or a database error ends the writing, while
 * later rows are still checked so that their faults can be listed together. Derived columns are
 * filled just before the commit.
 */
#include "customers/logic/CustomerImport.h"

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerPhones.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace CustomerImport {

namespace {

// The built-in description of one importable column, which fields() turns into a Field after
// applying what the database says about sizes and labels.
struct Default
{
    // Goes unquoted into the insert statement of run(), so it must be a real column name of
    // S_CustomInfo.
    const char* column;
    const char* label;
    Kind kind;
    // Longest text accepted, in QString characters; 0 for numbers and dates, whose checks do not
    // read it.
    int length;
    bool sizedByColumn; // the declared size of the column in this database wins
};

// The order is part of the contract: fields() numbers the entries from 1 and run() reads the
// mapping by position. Moving or inserting an entry changes what an existing mapping points to.
const Default kDefaults[] = {
    {"CustomCompany", "公司名称", Kind::Text, 100, true},
    {"CustomName", "姓名", Kind::Text, 40, true},
    {"CustomSex", "性别", Kind::Text, 6, false},
    {"CustomPart", "所在部门", Kind::Text, 20, false},
    {"CustomPosition", "职务", Kind::Text, 20, true},
    {"mobileNo", "手机号码", Kind::Text, 200, true},
    {"MobileType", "号码类型", Kind::Text, 10, false},
    {"ContactTel", "联系电话", Kind::Text, 100, false},
    {"contactFax", "公司传真", Kind::Text, 100, false},
    {"CompanyAddress", "公司地址", Kind::Text, 100, true},
    {"postCode", "邮政编码", Kind::Text, 10, false},
    {"CustomProvince", "省份", Kind::Text, 50, false},
    {"CustomCity", "城市", Kind::Text, 40, false},
    {"ContactEmail", "E-mail", Kind::Text, 100, false},
    {"customweb", "网址", Kind::Text, 100, false},
    {"customType", "客户类型", Kind::Text, 16, false},
    {"curDate", "登记日期", Kind::Date, 0, false},
    {"beginDate", "入会开始日期", Kind::Date, 0, false},
    {"endDate", "入会结束日期", Kind::Date, 0, false},
    {"fee", "费用", Kind::Number, 0, false},
    {"CustomNo", "客户编号", Kind::Text, 20, true},
    {"CustomBirth", "客户生日", Kind::Date, 0, false},
    {"PersonId", "身份证号码", Kind::Text, 30, false},
    {"CustomWork", "归属业务员", Kind::Text, 20, false},
    {"CustomAge", "年龄", Kind::Text, 5, false},
    {"CustomMemo", "备注", Kind::Text, 4000, false},
    {"userDefField1", "OICQ", Kind::Text, 50, false},
    {"userDefField2", "MSN", Kind::Text, 50, false},
    {"userDefField3", "电话区号", Kind::Text, 50, false},
    {"MyField1", "自定义字段1", Kind::Text, 255, false},
    {"MyField2", "自定义字段2", Kind::Text, 255, false},
    {"MyField3", "自定义字段3", Kind::Text, 255, false},
    {"MyField4", "自定义字段4", Kind::Text, 255, false},
    {"MyField5", "自定义字段5", Kind::Text, 255, false},
    {"MyField6", "自定义字段6", Kind::Text, 255, false},
    {"MyField7", "自定义字段7", Kind::Text, 255, false},
    {"MyField8", "自定义字段8", Kind::Text, 255, false},
    {"MyField9", "自定义字段9", Kind::Text, 255, false},
    {"StrDef1", "家庭地址", Kind::Text, 255, false},
    {"NowPoint", "当前积分", Kind::Number, 0, false},
    {"totalPoint", "历史总积分", Kind::Number, 0, false},
    {"StrDef3", "淘宝旺旺", Kind::Text, 255, false},
    {"CUSTOMREGION", "区县", Kind::Text, 200, false},
    {"MyField11", "客户关注", Kind::Text, 255, false},
    {"MyField10", "昵称", Kind::Text, 255, false},
};

// The declared sizes of S_CustomInfo's text columns ("VARCHAR(40)" gives 40), by column name in lower case.
QHash<QString, int> declaredSizes(const QSqlDatabase& db)
{
    QHash<QString, int> sizes;
    QSqlQuery q = Db::query(db, QStringLiteral("pragma table_info(S_CustomInfo)"));
    // Needs digits alone between the brackets, so a type such as DECIMAL(10,2) or a plain TEXT
    // gives no entry and the built-in length stays in force.
    static const QRegularExpression size(QStringLiteral("\\((\\d+)\\)"));
    while (q.next()) {
        const auto m = size.match(q.value(2).toString());
        if (m.hasMatch())
            sizes.insert(q.value(1).toString().toLower(), m.captured(1).toInt());
    }
    return sizes;
}

// An Excel day number: from 1 (1900-01-01) to 2958465 (9999-12-31).
std::optional<QDateTime> serialDate(double serial)
{
    // The upper bound is exclusive at the next whole day, so a time on the last day, such as
    // 2958465.75, still passes.
    if (!std::isfinite(serial) || serial < 1 || serial >= 2958466)
        return std::nullopt;
    const QDateTime d = Workbook::fromSerial(serial);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Text cells go through parseNumber, so a number typed as text, "1,250", counts as 1250. A date
// cell gives nothing, which run() reports as a fault in a number column.
std::optional<double> numberOf(const Workbook::Cell& cell)
{
    if (cell.type == Workbook::Cell::Type::Number)
        return cell.number;
    if (cell.type == Workbook::Cell::Type::Text)
        return parseNumber(cell.text);
    return std::nullopt;
}

// A number is taken as an Excel day number, not as digits of a date: 20240305 lies beyond the last
// valid day and gives nothing, so run() reports a date fault.
std::optional<QDateTime> dateOf(const Workbook::Cell& cell)
{
    if (cell.type == Workbook::Cell::Type::DateTime)
        return cell.dateTime;
    if (cell.type == Workbook::Cell::Type::Number)
        return serialDate(cell.number);
    if (cell.type == Workbook::Cell::Type::Text)
        return parseDate(cell.text);
    return std::nullopt;
}

// The numbers written in a mobile or telephone cell; a text without any is matched as it is written.
QStringList numberKeys(const QList<PhoneNumbers::Number>& numbers)
{
    // Keys for comparing rows of the sheet by equality. A telephone number carries its area code
    // in front, so equal local numbers of two cities stay different.
    QStringList keys;
    for (const PhoneNumbers::Number& n : numbers)
        keys << (n.isMobile() ? n.number : n.areaCode + QLatin1Char('-') + n.number);
    return keys;
}

// One matching pair is enough; an empty list on either side matches nothing.
bool anyMatch(const QList<PhoneNumbers::Number>& wanted, const QList<PhoneNumbers::Number>& stored)
{
    for (const PhoneNumbers::Number& w : wanted) {
        for (const PhoneNumbers::Number& s : stored) {
            if (PhoneNumbers::matches(w, s))
                return true;
        }
    }
    return false;
}

/** Customers on file with a mobile number or a name and telephone, each looked up through an index. */
class OnFile
{
public:
    OnFile(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas)
        : m_db(db)
        , m_areas(areas)
        , m_byName(db)
        , m_mobileOf(db)
        , m_byMobileText(db)
    { }

    // Must succeed before the two lookups, which just bind and run these statements again for each
    // row.
    bool prepare(QString* error)
    {
        if (m_byName.prepare(QStringLiteral("select ContactTel from S_CustomInfo where CustomName = ?"))
            && m_mobileOf.prepare(QStringLiteral("select mobileNo from S_CustomInfo where CustomId = ?"))
            && m_byMobileText.prepare(QStringLiteral("select 1 from S_CustomInfo where mobileNo = ? limit 1")))
            return true;
        *error = Db::errorText(m_db, m_byName.lastError().isValid() ? m_byName.lastError() : m_mobileOf.lastError());
        return false;
    }

    /// Whether a customer's mobile field holds one of these numbers (the phone index finds the candidates).
    bool hasMobile(const QString& text, const QList<PhoneNumbers::Number>& numbers, QString* error)
    {
        // A text without a readable number cannot be looked up in the phone index, so it is
        // compared with the whole mobile field as stored.
        if (numbers.isEmpty()) {
            m_byMobileText.addBindValue(text);
            if (!m_byMobileText.exec())
                return fail(m_byMobileText, error);
            const bool found = m_byMobileText.next();
            m_byMobileText.finish();
            return found;
        }
        for (const PhoneNumbers::Number& n : numbers) {
            // An empty id list can mean nobody found or a failed lookup; the separate message
            // tells the two apart.
            QString problem;
            const QList<int> ids = CustomerPhones::customersOf(m_db, n, &problem);
            if (!problem.isEmpty()) {
                *error = problem;
                return false;
            }
            // The index holds the telephone field's numbers too: only the mobile field counts here.
            for (int id : ids) {
                m_mobileOf.addBindValue(id);
                if (!m_mobileOf.exec())
                    return fail(m_mobileOf, error);
                // An id from the index whose customer no longer exists yields an empty text, which
                // matches nothing.
                const QString stored = m_mobileOf.next() ? m_mobileOf.value(0).toString() : QString();
                m_mobileOf.finish();
                if (anyMatch({n}, PhoneNumbers::numbersIn(stored, m_areas)))
                    return true;
            }
        }
        return false;
    }

    /// Whether a customer of this name (without case) has this telephone. Customers appended earlier in the same
    /// transaction are seen too.
    bool hasNameAndTel(
        const QString& name, const QString& tel, const QList<PhoneNumbers::Number>& numbers, QString* error)
    {
        // The name is compared by the database, so whether case counts follows the collation of
        // the CustomName column.
        m_byName.addBindValue(name);
        if (!m_byName.exec())
            return fail(m_byName, error);
        bool found = false;
        while (!found && m_byName.next()) {
            const QString stored = m_byName.value(0).toString().trimmed();
            // Without a readable number the trimmed texts are compared without case; otherwise one
            // shared number is enough, however it is written.
            found = numbers.isEmpty() ? stored.compare(tel, Qt::CaseInsensitive) == 0
                                      : anyMatch(numbers, PhoneNumbers::numbersIn(stored, m_areas));
        }
        m_byName.finish();
        return found;
    }

private:
    // Answers false so that a lookup can return it directly. False also means "not found", so
    // callers must look at `error` before trusting the answer.
    bool fail(const QSqlQuery& q, QString* error)
    {
        *error = Db::errorText(m_db, q.lastError());
        return false;
    }

    QSqlDatabase m_db;
    // Held by reference: the set must outlive this object. In run() it belongs to the caller's
    // options.
    const PhoneNumbers::AreaCodeSet& m_areas;
    QSqlQuery m_byName;
    QSqlQuery m_mobileOf;
    QSqlQuery m_byMobileText;
};

// A cell that holds one mobile number and nothing else but blanks, dashes, brackets or a country code
// ("+86 139 0000 4444"): the number itself, as the rest of the program reads and classifies it; empty otherwise.
QString wholeMobile(const QString& text, const PhoneNumbers::AreaCodeSet& areas)
{
    // The pattern turns away cells with other words in them, such as a number followed by a name;
    // the size check below turns away cells with two numbers. Both then keep the text as typed.
    static const QRegularExpression onlyNumber(QStringLiteral(R"(^[+0-9\s\-().]+$)"));
    if (!onlyNumber.match(text).hasMatch())
        return {};
    const QList<PhoneNumbers::Number> numbers = PhoneNumbers::numbersIn(text, areas);
    return numbers.size() == 1 && numbers.first().isMobile() ? numbers.first().number : QString();
}

// Compares with case, so the name must be spelled as in kDefaults; -1 when there is no such field.
int fieldOf(const QVector<Field>& fields, const char* column)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].column == QLatin1String(column))
            return i;
    }
    return -1;
}

} // namespace

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("字符");
    case Kind::Number:
        return QStringLiteral("数字");
    case Kind::Date:
        return QStringLiteral("日期");
    }
    return {};
}

QVector<Field> fields(const QSqlDatabase& db)
{
    // Sizes and labels are looked up by column name in lower case, so the spelling in the database
    // need not match kDefaults.
    const QHash<QString, int> sizes = declaredSizes(db);
    QHash<QString, QString> ownLabels;
    QSqlQuery q = Db::query(db, QStringLiteral("select MyFieldName, MyFieldShow from S_MyField"));
    while (q.next()) {
        // A blank caption in S_MyField is passed over, which leaves the built-in label in use.
        const QString show = q.value(1).toString().trimmed();
        if (!show.isEmpty())
            ownLabels.insert(q.value(0).toString().trimmed().toLower(), show);
    }
    QVector<Field> out;
    int index = 0;
    for (const Default& d : kDefaults) {
        Field f {++index, QString::fromLatin1(d.column), QString::fromUtf8(d.label), d.kind, d.length};
        const QString key = f.column.toLower();
        // With CustomName declared as VARCHAR(60), the limit becomes 60 in place of 40. Without a
        // declared size the built-in length stays.
        if (d.sizedByColumn && sizes.contains(key))
            f.maxLength = sizes.value(key);
        f.label = ownLabels.value(key, f.label);
        out << f;
    }
    return out;
}

// Gives one entry per field, the index of its title or -1. The leftmost matching title wins, and a
// title is not used up by a match. With the built-in labels, the titles "姓名", "公司名称" give 1 for
// the first field (公司名称) and 0 for the second (姓名).
QVector<int> autoMap(const QVector<Field>& fields, const QStringList& titles)
{
    QVector<int> mapping;
    for (const Field& f : fields) {
        int chosen = -1;
        for (int t = 0; t < titles.size() && chosen < 0; ++t) {
            const QString title = titles[t].trimmed();
            if (title == f.label || title == f.column)
                chosen = t;
        }
        mapping << chosen;
    }
    return mapping;
}

std::optional<double> parseNumber(const QString& text)
{
    QString t = text.trimmed();
    // Commas are removed just where they separate groups of three: "1,234.50" becomes 1234.50,
    // while "12,34" keeps its comma and fails the next pattern.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (grouped.match(t).hasMatch())
        t.remove(QLatin1Char(','));
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble reads the C locale, whatever the user's is
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDateTime> parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Lets through year-first dates with an optional time, so DbDates::parse is not asked about
    // bare numbers or day-first texts. The pattern checks the shape alone; a day such as
    // 2024-02-30 gets past it and is left to the parser.
    static const QRegularExpression written(
        QStringLiteral(R"(^\d{4}[-/]\d{1,2}[-/]\d{1,2}(?:[ T]+\d{1,2}:\d{1,2}(?::\d{1,2})?)?$)"));
    if (!written.match(t).hasMatch())
        return std::nullopt;
    const QDateTime d = DbDates::parse(t);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Replaces the target cell with one "title:text" line per source column, so the target may itself
// be a source. Merges run in order: a later one that reads an earlier target gets the merged text.
// Empty source cells still contribute their title.
void applyMerges(QVector<Workbook::Cell>* cells, const QVector<Merge>& merges, const QStringList& titles)
{
    for (const Merge& m : merges) {
        if (m.target < 0 || m.target >= cells->size())
            continue;
        QStringList parts;
        for (int c : m.columns) {
            if (c >= 0 && c < cells->size())
                parts << titles.value(c) + QLatin1Char(':') + cells->at(c).text;
        }
        (*cells)[m.target] = Workbook::Cell::fromText(parts.join(QStringLiteral("\r\n")));
    }
}

// `ok` becomes true after the commit and nowhere else. On the other ways out, `cancelled`, `error`
// or `errorLines` gives the reason, and no customers are reported as imported.
Outcome run(const QSqlDatabase& db, Workbook::Reader& book, int sheet, const Options& options, const Progress& progress)
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    const QVector<Field> list = fields(db);
    struct Mapped
    {
        int field;
        int column;
    };
    QVector<Mapped> mapped;
    // names, marks and the values bound per row must keep the same order: the directory first,
    // then the mapped fields in list order.
    QStringList names {QStringLiteral("nodeId")};
    QStringList marks {QStringLiteral("?")};
    for (int i = 0; i < list.size(); ++i) {
        // A mapping shorter than the field list leaves the remaining fields unmapped.
        const int column = options.mapping.value(i, -1);
        if (column < 0)
            continue;
        mapped.append({i, column});
        names << list[i].column;
        marks << QStringLiteral("?");
    }
    // These are positions in the field list, present even if the field is not mapped. Its text
    // then stays empty and the repeat check that needs it is skipped.
    const int mobileField = fieldOf(list, "mobileNo");
    const int nameField = fieldOf(list, "CustomName");
    const int telField = fieldOf(list, "ContactTel");
    const bool byMobile = options.repeats == Repeats::Mobile || options.repeats == Repeats::Both;
    const bool byNameAndTel = options.repeats == Repeats::NameAndTel || options.repeats == Repeats::Both;

    // The phone index must hold every customer on file before it is asked.
    if (byMobile) {
        QString error;
        if (!CustomerPhones::prepare(db, &error) || !CustomerPhones::update(db, options.areas, &error)) {
            outcome.error = error;
            return outcome;
        }
    }
    // Bringing the phone index up to date counts as time spent on finding repeats.
    outcome.dedupeMs += clock.restart();

    // Opened after the phone index is ready; everything from here to the commit belongs together,
    // and an early return leaves without committing.
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        outcome.error = transaction.error();
        return outcome;
    }
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
                            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        outcome.error = Db::errorText(db, insert.lastError());
        return outcome;
    }
    OnFile onFile(db, options.areas);
    if (!onFile.prepare(&outcome.error))
        return outcome;

    QSet<QString> sheetMobiles; // the mobile numbers of the rows before
    QStringList titles;
    QString readError;
    // Time spent inside the callback, taken off the whole walk later to get the time for reading
    // alone.
    qint64 visitorNs = 0;
    qint64 checkNs = 0;
    qint64 dedupeNs = 0;
    qint64 writeNs = 0;
    QElapsedTimer walk;
    walk.start();
    const bool read = Workbook::forEachRecord(
        book, sheet, &titles,
        [&](int sheetRow, const Workbook::Row& record) {
            QElapsedTimer step;
            step.start();
            const qint64 entered = walk.nsecsElapsed();
            // Each return from the callback goes through this; a plain return would book the row's
            // checking and writing as reading time.
            const auto leave = [&](bool goOn) {
                visitorNs += walk.nsecsElapsed() - entered;
                return goOn;
            };
            ++outcome.read;
            // Asked at every hundredth record, so a cancel takes effect at the next multiple of
            // 100 or at the final question before the commit.
            if (progress && outcome.read % 100 == 0 && !progress(outcome.read, options.expectedRows, false)) {
                outcome.cancelled = true;
                return leave(false);
            }
            // A copy, because merging overwrites cells and the record is handed over as const.
            Workbook::Row cells = record;
            applyMerges(&cells, options.merges, titles);

            // Check and convert every mapped cell; the row's faults are listed last field first.
            QStringList faults;
            QVariantList values;
            QString joined;
            // Indexed by field, unlike `values`, which follows the mapped columns. The repeat
            // checks can so find a field's text by its position.
            QVector<QString> texts(list.size());
            for (const Mapped& m : mapped) {
                const Field& f = list[m.field];
                const Workbook::Cell cell = cells.value(m.column);
                QString v = cell.text.trimmed();
                const QString title = titles.value(m.column);
                // Collected before an all-zero date is cleared, so a row holding nothing but
                // "0000-00-00" does not count as empty.
                joined += v;
                QVariant value;
                const auto fault = [&](const char* what) { faults.prepend(title + QString::fromUtf8(what) + v); };
                // Tested before the kinds, since digits that Excel has dropped cannot be recovered
                // from the cell, even for a text column.
                if (cell.lostDigits()) {
                    faults.prepend(title
                        + QStringLiteral("的数字超过15位，Excel只保存了前15位：%1。请把该列设为文本格式后重新输入。")
                              .arg(v));
                } else if (f.kind == Kind::Text) {
                    if (v.size() > f.maxLength)
                        fault("超过长度：");
                    // An empty cell leaves the value invalid, which is bound as NULL and not as an
                    // empty text.
                    if (!v.isEmpty())
                        value = v;
                    if (m.field == mobileField) {
                        // Just the stored value is normalised; the repeat checks work from the
                        // text as typed, which numbersIn reads for itself.
                        if (const QString whole = wholeMobile(v, options.areas); !whole.isEmpty())
                            value = whole;
                    }
                } else if (f.kind == Kind::Number && !v.isEmpty()) {
                    // Limits the written length, not the amount: "1,250.00" has 8 characters and
                    // passes as 1250, while "12345.678" has 9 and is a fault.
                    if (v.size() > 8)
                        fault("数字太大了:");
                    const std::optional<double> n = numberOf(cell);
                    if (!n)
                        fault("不是数字:");
                    else
                        value = *n;
                } else if (f.kind == Kind::Date && !v.isEmpty()) {
                    // An all-zero date is no date.
                    if (v.startsWith(QLatin1String("0000"))) {
                        v.clear();
                    } else if (const std::optional<QDateTime> d = dateOf(cell)) {
                        value = DbDates::bind(*d);
                    } else {
                        fault("日期格式错误:");
                    }
                }
                texts[m.field] = v;
                // Appended even when invalid, so that each mapped column has a value for its
                // placeholder.
                values << value;
            }
            checkNs += step.nsecsElapsed();
            if (joined.isEmpty()) {
                ++outcome.emptyRows;
                return leave(true);
            }
            if (!faults.isEmpty()) {
                // From the first entry here on, no further row is inserted, and the rows inserted
                // before it are not committed.
                outcome.errorLines << QStringLiteral("第%1行：\n").arg(sheetRow) + faults.join(QLatin1Char('\n'))
                        + QLatin1Char('\n');
                return leave(true);
            }
            // After a fault or a failure every row is still checked, and nothing more is written.
            if (!outcome.errorLines.isEmpty() || !outcome.error.isEmpty())
                return leave(true);

            // Restarted so that checking time is not counted again as time for finding repeats.
            step.restart();
            const QString mobile = mobileField >= 0 ? texts[mobileField] : QString();
            const QString name = nameField >= 0 ? texts[nameField] : QString();
            const QString tel = telField >= 0 ? texts[telField] : QString();
            bool repeated = false;
            if (byMobile && !mobile.isEmpty()) {
                const QList<PhoneNumbers::Number> numbers = PhoneNumbers::numbersIn(mobile, options.areas);
                QStringList keys = numberKeys(numbers);
                // The prefix keeps such a text from being taken for a number key; lower case makes
                // the comparison within the sheet ignore case.
                if (keys.isEmpty())
                    keys << QStringLiteral("text:") + mobile.toLower();
                // The first row with a mobile number is kept, later rows with it are left out.
                const bool earlier
                    = std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return sheetMobiles.contains(k); });
                // Done after `earlier` is worked out, or each row would find its own numbers. The
                // keys of a dropped row are remembered as well: if row 1 has A, row 2 A and B, and
                // row 3 B, then rows 2 and 3 are both left out.
                for (const QString& k : std::as_const(keys))
                    sheetMobiles.insert(k);
                if (earlier) {
                    ++outcome.repeatedInSheet;
                    dedupeNs += step.nsecsElapsed();
                    return leave(true);
                }
                repeated = onFile.hasMobile(mobile, numbers, &outcome.error);
            }
            // Needs both a name and a telephone; a row lacking either is not compared this way.
            if (!repeated && byNameAndTel && !name.isEmpty() && !tel.isEmpty())
                repeated = onFile.hasNameAndTel(name, tel, PhoneNumbers::numbersIn(tel, options.areas), &outcome.error);
            dedupeNs += step.nsecsElapsed();
            // Comes before `repeated` is used, because a failed lookup also answers false and the
            // row would otherwise be inserted as new.
            if (!outcome.error.isEmpty())
                return leave(true);
            if (repeated) {
                ++outcome.repeated;
                return leave(true);
            }

            step.restart();
            // Same order as the column names: the directory first, then the mapped values.
            insert.addBindValue(options.classId);
            for (const QVariant& v : std::as_const(values))
                insert.addBindValue(v);
            if (!insert.exec()) {
                // The walk goes on after a failed insert, so faults in later rows are still
                // listed.
                outcome.error = Db::errorText(db, insert.lastError());
            } else {
                // Kept for refreshDerived, which needs to know the customers written here.
                outcome.customIds << insert.lastInsertId().toInt();
                ++outcome.imported;
            }
            writeNs += step.nsecsElapsed();
            return leave(true);
        },
        &readError);
    outcome.readMs = (walk.nsecsElapsed() - visitorNs) / 1000000;
    outcome.checkMs = checkNs / 1000000;
    outcome.dedupeMs += dedupeNs / 1000000;
    // Clears what was counted for rows that are not committed. The numbers of rows read, empty and
    // repeated stay, as they describe the sheet.
    const auto nothingWritten = [&outcome] {
        outcome.imported = 0;
        outcome.customIds.clear();
        return outcome;
    };
    // Checked before the result of the walk, so that a stop asked for by the user is not reported
    // as an unreadable sheet.
    if (outcome.cancelled)
        return nothingWritten();
    // A database error from within the walk is kept in preference to the reader's message.
    if (!read && outcome.error.isEmpty())
        outcome.error = readError.isEmpty() ? QStringLiteral("工作表无法读取。") : readError;
    if (!outcome.error.isEmpty() || !outcome.errorLines.isEmpty())
        return nothingWritten();
    // A cancel asked for after the last look is still taken; from here on there is none.
    if (progress && !progress(outcome.read, outcome.read, true)) {
        outcome.cancelled = true;
        return nothingWritten();
    }

    // Restarted so that the write time gains just the derived columns and the commit, not the
    // walk.
    clock.restart();
    // Has to run before the commit: it works in this transaction, so a failure here gives up the
    // inserted rows too.
    if (!CustomerBook::refreshDerived(db, outcome.customIds, CustomerBook::Derived::Both, &outcome.error))
        return nothingWritten();
    if (!transaction.commit()) {
        outcome.error = transaction.error();
        return nothingWritten();
    }
    // The inserts, measured row by row, plus the derived columns and the commit.
    outcome.writeMs = writeNs / 1000000 + clock.elapsed();
    outcome.ok = true;
    return outcome;
}

} // namespace CustomerImport

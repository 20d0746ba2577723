/*
 * Shows the customers of a condition as a paged table and lays the user's typed values over the
 * stored ones. The base class reads the rows; m_edits holds the changes by customer id and
 * lower-case column name, so an edit stays with its customer and not with a row position.
 * setData() checks a typed text through parse() and keeps it only if it differs from the stored
 * value, and data() shows the kept value in place of the stored one. save() turns m_edits into
 * UPDATE statements in one transaction, has the derived fields refreshed there too, and clears
 * m_edits only after the commit.
 */
#include "customers/logic/BatchEditModel.h"

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerRecord.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/FieldValues.h"
#include "platform/logic/Registry.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {
using Kind = FieldValues::Kind;

// The alias open() gives the id in its SELECT; customIdAt() reads the id back under this name, so
// the two must agree.
const QString kKey = QStringLiteral("CustomId");
const QString kRetail = QStringLiteral("零售价");
const QString kWholesale = QStringLiteral("批发价");

// The callers do not ask this for MyInt1: setData() and save() treat that column as Integer
// themselves.
Kind kindOf(const QString& field)
{
    return CustomerRecord::rule(field).kind;
}

// Tries the database's own form first, then the user's short date format, then three fixed
// patterns, and takes the first that fits. A day found by a pattern becomes local midnight, so
// "2024.3.5" ends as 5 March 2024, 00:00. Text that fits nothing gives an invalid QDateTime.
QDateTime parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime d = DbDates::parse(t);
    if (d.isValid())
        return d;
    for (const QString& format :
        {ShortDateFormat::get(), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy.M.d")}) {
        const QDate day = QDate::fromString(t, format);
        if (day.isValid())
            return DbDates::local(day, QTime(0, 0));
    }
    return {};
}
} // namespace

// The list drives the SELECT, the titles, the edit check and the UPDATE. The field names go into
// the SQL as they stand, so they must be real columns of S_CustomInfo. The third value is
// readOnly: true on curDate, AlarmDate, endDate and CustomBirth keeps those four from being typed
// into.
const QList<BatchEditModel::Column>& BatchEditModel::columns()
{
    static const QList<Column> list = {
        {"CustomProvince", "省份", false},
        {"CustomCity", "城市", false},
        {"CUSTOMREGION", "区县", false},
        {"CustomName", "姓名", false},
        {"CustomSex", "性别", false},
        {"CustomAge", "年龄", false},
        {"MyField10", "昵称", false},
        {"CustomNo", "客户编号", false},
        {"CustomCompany", "公司名称", false},
        {"CustomPart", "所在部门", false},
        {"CustomPosition", "职务", false},
        {"customType", "客户类型", false},
        {"mobileNo", "手机号码", false},
        {"ContactTel", "联系电话", false},
        {"curDate", "登记日期", true},
        {"MyInt1", "销售价类型", false},
        {"NowPoint", "当前积分", false},
        {"totalPoint", "历史总积分", false},
        {"ContactEmail", "E-mail", false},
        {"CompanyAddress", "公司地址", false},
        {"CustomMemo", "备注", false},
        {"AlarmDate", "最后交流日期", true},
        {"beginDate", "入会开始日期", false},
        {"endDate", "入会结束日期", true},
        {"fee", "费用", false},
        {"CustomBirth", "客户生日", true},
        {"PersonId", "身份证号码", false},
        {"userDefField1", "OICQ", false},
        {"userDefField2", "MSN", false},
        {"userDefField3", "电话区号", false},
        {"customweb", "网址", false},
        {"contactFax", "公司传真", false},
        {"CustomWork", "归属业务员", false},
        {"postCode", "邮政编码", false},
        {"MobileType", "号码类型", false},
        {"MyField1", "自定义字段1", false},
        {"MyField2", "自定义字段2", false},
        {"MyField3", "自定义字段3", false},
        {"MyField4", "自定义字段4", false},
        {"MyField5", "自定义字段5", false},
        {"MyField6", "自定义字段6", false},
        {"MyField7", "自定义字段7", false},
        {"MyField8", "自定义字段8", false},
        {"MyField9", "自定义字段9", false},
        {"StrDef3", "淘宝旺旺", false},
    };
    return list;
}

BatchEditModel::BatchEditModel(QObject* parent)
    : PagedQueryModel(parent)
{
    for (const Column& c : columns())
        setTitle(QLatin1String(c.field), QString::fromUtf8(c.title));
    for (const char* field : {"NowPoint", "totalPoint"})
        setFormat(QLatin1String(field), Format::Number, 2);
    setFormat(QStringLiteral("fee"), Format::Money);
    for (const char* field : {"curDate", "AlarmDate", "beginDate", "endDate", "CustomBirth"})
        setFormat(QLatin1String(field), Format::Date);
    setFormatter(QStringLiteral("MyInt1"), &BatchEditModel::priceKindText);
}

BatchEditModel::~BatchEditModel() = default;

// No value and empty text stay blank. Of the rest only 1 reads as 批发价; 0, other numbers and text
// that is no number (toInt() gives 0) read as 零售价.
QString BatchEditModel::priceKindText(const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid() || stored.toString().isEmpty())
        return {};
    return stored.toInt() == 1 ? kWholesale : kRetail;
}

// Drops unsaved edits before the query runs, so they are gone even if it fails. The condition's
// SQL is put directly behind the join in the WHERE clause, so it has to be empty or go on from
// there, for instance with " AND ...".
bool BatchEditModel::open(const QSqlDatabase& db, const SqlCondition& condition)
{
    m_db = db;
    m_edits.clear();
    QStringList fields {QStringLiteral("S_CustomInfo.CustomId AS CustomId")};
    for (const Column& c : columns())
        fields << QStringLiteral("S_CustomInfo.%1 AS %1").arg(QLatin1String(c.field));
    // The join is an inner one: a customer whose NodeId has no row in S_ClassType does not appear.
    const QString select = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
        + QStringLiteral(" FROM S_CustomInfo, S_ClassType WHERE S_CustomInfo.NodeId = S_ClassType.ClassId")
        + condition.sql;
    return setQuery(db, select, condition.values, kKey);
}

int BatchEditModel::customIdAt(int row) const
{
    const QVariant id = value(row, kKey);
    // -1 stands for a row without a usable id; setData() refuses to keep an edit for it.
    return id.isValid() && !id.isNull() ? id.toInt() : -1;
}

int BatchEditModel::editedCells() const
{
    int n = 0;
    for (const auto& cells : m_edits)
        n += int(cells.size());
    return n;
}

QVariant BatchEditModel::editedValue(int customId, const QString& field) const
{
    const auto row = m_edits.constFind(customId);
    if (row == m_edits.constEnd())
        return {};
    // Keys in m_edits are lower case, so the caller may write the column name in any case.
    return row->value(field.toLower());
}

bool BatchEditModel::isReadOnly(const QString& field) const
{
    for (const Column& c : columns()) {
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return c.readOnly;
    }
    return true; // the id and anything not listed
}

Qt::ItemFlags BatchEditModel::flags(const QModelIndex& index) const
{
    // Only the editable flag is added here; setData() checks isReadOnly() again, so a call that
    // ignores the flags cannot change a locked column.
    Qt::ItemFlags f = PagedQueryModel::flags(index);
    if (index.isValid() && !isReadOnly(fieldName(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BatchEditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return PagedQueryModel::data(index, role);
    // Without edits the id of the row need not be looked up for each cell painted.
    if (!m_edits.isEmpty()) {
        const auto row = m_edits.constFind(customIdAt(index.row()));
        const QString field = fieldName(index.column()).toLower();
        // Asks contains() and not whether the value is valid: a number or date the user cleared is
        // kept as an invalid QVariant and must still cover the stored one.
        if (row != m_edits.constEnd() && row->contains(field))
            return formatValue(row->value(field), index.column());
    }
    // The editor starts from the text shown, which is also what it gives back.
    if (role == Qt::EditRole)
        return displayText(index.row(), index.column());
    return PagedQueryModel::data(index, role);
}

// On true, `value` holds what is to be stored, with an invalid QVariant for a cleared number, date
// or price kind. On false only `problem` is set, and the caller must not use `value`.
bool BatchEditModel::parse(const QString& field, const QVariant& typed, QVariant* value, QString* problem) const
{
    const CustomerRecord::ColumnRule rule = CustomerRecord::rule(field);
    // Messages name the column as the grid titles it.
    const QString caption = title(columnOfField(field));
    const QString text = typed.toString();
    // Handled ahead of the column rules because the user sees words while the column stores a
    // number: "批发价" or "1" becomes 1, "零售价" or "0" becomes 0.
    if (field.compare(QLatin1String("MyInt1"), Qt::CaseInsensitive) == 0) {
        if (text.isEmpty())
            *value = QVariant();
        else if (text == kRetail || text == QLatin1String("0"))
            *value = 0;
        else if (text == kWholesale || text == QLatin1String("1"))
            *value = 1;
        else {
            *problem = QStringLiteral("销售价类型只能是“零售价”或“批发价”。");
            return false;
        }
        return true;
    }
    // Every kind but Text returns from inside the switch; Text goes on to the length check below
    // it.
    switch (rule.kind) {
    case Kind::Real: {
        const QString t = text.trimmed();
        if (t.isEmpty()) {
            *value = QVariant();
            return true;
        }
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok) {
            *problem = caption + QStringLiteral("必须是数字：") + t;
            return false;
        }
        *value = d;
        return true;
    }
    case Kind::Integer: {
        const QString t = text.trimmed();
        if (t.isEmpty()) {
            *value = QVariant();
            return true;
        }
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok) {
            *problem = caption + QStringLiteral("必须是整数：") + t;
            return false;
        }
        *value = n;
        return true;
    }
    case Kind::Date: {
        if (text.trimmed().isEmpty()) {
            *value = QVariant();
            return true;
        }
        const QDateTime d = parseDate(text);
        if (!d.isValid()) {
            *problem = caption + QStringLiteral("不是一个日期：") + text.trimmed();
            return false;
        }
        *value = d;
        return true;
    }
    case Kind::Bool:
        *value = typed.toBool();
        return true;
    case Kind::Text:
        break;
    }
    // Counts code points and not QChars, so a character outside the basic plane, such as an emoji,
    // counts as one and not two. A maxLength of 0 means no limit.
    const int length = int(text.toUcs4().size());
    if (rule.maxLength > 0 && length > rule.maxLength) {
        *problem = caption + QStringLiteral("最多只能填写") + QString::number(rule.maxLength)
            + QStringLiteral("个字，现在是") + QString::number(length) + QStringLiteral("个字。");
        return false;
    }
    // An emptied cell is written as an empty text, not as no value.
    *value = text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
    return true;
}

// Returns true also when the typed value equals the stored one; false means that nothing was kept.
// Only a text parse() refuses raises editRefused, the other refusals are silent.
bool BatchEditModel::setData(const QModelIndex& index, const QVariant& typed, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString field = fieldName(index.column());
    if (isReadOnly(field))
        return false;
    const int id = customIdAt(index.row());
    if (id < 0)
        return false;
    QVariant value;
    QString problem;
    if (!parse(field, typed, &value, &problem)) {
        emit editRefused(problem);
        return false;
    }
    const Kind kind = field.compare(QLatin1String("MyInt1"), Qt::CaseInsensitive) == 0 ? Kind::Integer : kindOf(field);
    // Reads the stored value through the base class and not through data(), which would give back
    // an earlier edit of the same cell.
    const QVariant stored = FieldValues::fromDb(kind, PagedQueryModel::value(index.row(), index.column()));
    const QString key = field.toLower();
    // Typing the stored value back is no edit: that cell is not written.
    if (FieldValues::same(kind, stored, value) && (kind != Kind::Text || stored.toString() == value.toString())) {
        auto row = m_edits.find(id);
        if (row != m_edits.end()) {
            // A customer whose last edit is taken back leaves m_edits altogether; otherwise
            // hasEdits() and editedRows() would still count him and save() would build an UPDATE
            // without columns.
            row->remove(key);
            if (row->isEmpty())
                m_edits.erase(row);
        }
    } else {
        m_edits[id].insert(key, value);
    }
    // Sent in both cases, since a cell whose edit was just removed has to show the stored value
    // again.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool BatchEditModel::save(QString* error, const CustomerBook::Progress& progress, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (m_edits.isEmpty())
        return true;
    QString problem;
    bool stopped = false;
    const int total = int(m_edits.size());
    int done = 0;
    {
        // If the transaction could not begin, its error is in `problem` already and the loop below
        // does not run. The block ends the transaction's life before refresh() is called.
        Db::Transaction tx(m_db);
        problem = tx.error();
        QList<int> renamed;
        QList<int> renumbered;
        // Customers with the same columns edited share one prepared statement: 500 rows where only
        // the city changed need one prepare and 500 executions.
        QHash<QString, std::shared_ptr<QSqlQuery>> statements; // by the set of columns written
        for (auto row = m_edits.cbegin(); row != m_edits.cend() && problem.isEmpty(); ++row, ++done) {
            // Asked before rows 0, 50, 100 and so on, so a save of 120 customers can be stopped at
            // three points, the first before anything is written.
            if (progress && done % 50 == 0 && !progress(done, total)) {
                stopped = true;
                break;
            }
            // A QHash gives its keys in no fixed order. Sorting makes equal column sets yield the
            // same `shape`, and it fixes the order in which the placeholders are written and later
            // bound.
            QStringList names = row->keys();
            names.sort();
            const QString shape = names.join(QLatin1Char(','));
            std::shared_ptr<QSqlQuery>& q = statements[shape];
            if (!q) {
                q = std::make_shared<QSqlQuery>(m_db);
                QStringList sets;
                for (const QString& name : std::as_const(names)) {
                    // Only names of the listed columns reach the statement.
                    for (const Column& c : columns()) {
                        if (name.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                            sets << QLatin1String(c.field) + QStringLiteral(" = ?");
                    }
                }
                // For customcity and customname this gives "SET CustomCity = ?, CustomName = ?
                // WHERE CustomId = ?". The values must be bound in that order, with the id last.
                if (!q->prepare(QStringLiteral("UPDATE S_CustomInfo SET ") + sets.join(QStringLiteral(", "))
                        + QStringLiteral(" WHERE CustomId = ?"))) {
                    problem = Db::errorText(m_db, q->lastError());
                    break;
                }
            }
            for (const QString& name : std::as_const(names)) {
                const Kind kind = name == QLatin1String("myint1") ? Kind::Integer : kindOf(name);
                q->addBindValue(FieldValues::toDb(kind, row->value(name)));
            }
            q->addBindValue(row.key());
            if (!q->exec()) {
                problem = Db::errorText(m_db, q->lastError());
                break;
            }
            // Names and companies are what the initials follow from; these customers are collected
            // here and refreshed in one go after the loop.
            if (row->contains(QStringLiteral("customname")) || row->contains(QStringLiteral("customcompany")))
                renamed << row.key();
            // A carrier the user typed himself stays as typed.
            if (row->contains(QStringLiteral("mobileno")) && !row->contains(QStringLiteral("mobiletype")))
                renumbered << row.key();
        }
        // Releases the prepared statements before the commit or rollback, so that none of them is
        // still open on the connection then.
        statements.clear();
        // Runs inside the same transaction, so edited fields and derived ones are stored together
        // or not at all. A failure shows in `problem`, which then leads to the rollback.
        if (problem.isEmpty() && !stopped)
            CustomerBook::refreshDerived(m_db, renamed, CustomerBook::Derived::Initials, &problem);
        if (problem.isEmpty() && !stopped)
            CustomerBook::refreshDerived(m_db, renumbered, CustomerBook::Derived::Carrier, &problem);
        if (problem.isEmpty() && !stopped && !tx.commit())
            problem = tx.error();
        if (!problem.isEmpty() || stopped)
            tx.rollback();
    }
    // A stop by the user is told apart from a failure: `cancelled` is set, `error` stays
    // untouched, and the edits are kept for another try.
    if (stopped) {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    // The closing call reports completion only; its answer is ignored because the commit is done.
    if (progress)
        progress(total, total);
    // From here the database holds the values, so the edits go first and the rows are then
    // refreshed to show what was stored.
    m_edits.clear();
    refresh();
    return true;
}

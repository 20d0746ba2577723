/*
 * Offers the birthday and reminder fields of many customers for editing and writes them together
 * on save(). A row's values come from the database, are completed by derived() and then overlaid
 * by withCommands() with the choices made for all rows; a row edited by hand is instead held whole
 * in m_touched under its customer id. Display and saving follow the same rule, so what the grid
 * shows is what gets written. open() comes first: it sets the database, calendar and date the rest
 * relies on and drops earlier edits.
 */
#include "customers/logic/BatchBirthModel.h"

#include "core/logic/CustomerCalendar.h"
#include "customers/logic/AreaAids.h"
#include "customers/logic/CustomerRecord.h"
#include "customers/logic/CustomerSave.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace {

const QString kKey = QStringLiteral("CustomId");
// Rows read and written at a time when saving.
constexpr int kSaveChunk = 2000;
// Rows between two looks at the progress (and its cancel button).
constexpr int kProgressStep = 50;

// The order must match kFieldNames and the arrays in storedOf() and save(), where a field's
// position is also its bit in the update mask.
enum Field { Kind, Lead, PersonId, Birthday, CnYear, CnMonth, CnDay, FieldCount };
const char* const kFieldNames[FieldCount]
    = {"userDefField5", "userDefField4", "PersonId", "CustomBirth", "CnBirthYear", "CnBirthMonth", "CnBirthDay"};

// A result of -1 means the field cannot be edited here; flags(), data() and setData() all decide
// by it.
int fieldOf(const QString& name)
{
    for (int f = 0; f < FieldCount; ++f) {
        if (name.compare(QLatin1String(kFieldNames[f]), Qt::CaseInsensitive) == 0)
            return f;
    }
    return -1;
}

// Tries the stored form first, then the user's short date format, then three fixed ones. The
// single "M" and "d" take one or two digits, so 2001-2-3 and 2001-12-13 both fit. If nothing fits,
// the date is invalid.
QDate parseDay(const QString& text)
{
    const QString t = text.trimmed();
    const QDateTime stored = DbDates::parse(t);
    if (stored.isValid())
        return stored.date();
    for (const QString& format :
        {ShortDateFormat::get(), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy.M.d")}) {
        const QDate day = QDate::fromString(t, format);
        if (day.isValid())
            return day;
    }
    return {};
}

// In memory 0 stands for no lunar value; the database gets null for it, which storedOf() reads
// back as 0.
QVariant lunarValue(int n)
{
    return n > 0 ? QVariant(n) : QVariant();
}

} // namespace

// open() builds its select from this list, and save() reads CustomName from that same select, so
// that column must stay. Entries marked true must be the ones fieldOf() knows, because editing
// goes by fieldOf().
const QList<BatchBirthModel::Column>& BatchBirthModel::columns()
{
    static const QList<Column> list = {
        {"userDefField5", "生日提醒", true},
        {"userDefField4", "提前几天提醒", true},
        {"PersonId", "身份证号码", true},
        {"CustomBirth", "公历生日", true},
        {"CnBirthYear", "农历生日年", true},
        {"CnBirthMonth", "农历生日月", true},
        {"CnBirthDay", "农历生日日", true},
        {"CustomName", "姓名", false},
        {"CustomSex", "性别", false},
        {"CustomPosition", "职务", false},
        {"CustomAge", "年龄", false},
        {"customType", "客户类型", false},
        {"CustomNo", "客户编号", false},
        {"CustomCompany", "单位名称", false},
        {"CompanyAddress", "单位地址", false},
        {"mobileNo", "手机号码", false},
        {"ContactTel", "联系电话", false},
        {"CustomProvince", "省份", false},
        {"CustomCity", "城市", false},
        {"curDate", "登记日期", false},
    };
    return list;
}

const QString& BatchBirthModel::noReminder()
{
    static const QString text = QStringLiteral("不提醒");
    return text;
}

const QString& BatchBirthModel::solarReminder()
{
    return CustomerSave::kSolarReminder;
}

const QString& BatchBirthModel::lunarReminder()
{
    return CustomerSave::kLunarReminder;
}

// No reminder can be stored in three ways: null, empty text or the words themselves. The new value
// goes last, as its placeholder follows those of the given condition.
SqlCondition BatchBirthModel::withoutReminder(const SqlCondition& condition)
{
    SqlCondition c = condition;
    c.sql += QStringLiteral(" and (S_CustomInfo.userDefField5 is null or length(S_CustomInfo.userDefField5) = 0 "
                            "or S_CustomInfo.userDefField5 = ?)");
    c.values << noReminder();
    return c;
}

BatchBirthModel::BatchBirthModel(QObject* parent)
    : PagedQueryModel(parent)
{
    for (const Column& c : columns())
        setTitle(QLatin1String(c.field), QString::fromUtf8(c.title));
    setFormat(QStringLiteral("curDate"), Format::Date);
}

BatchBirthModel::~BatchBirthModel() = default;

bool BatchBirthModel::open(
    const QSqlDatabase& db, const SqlCondition& condition, CustomerCalendar* calendar, const QDate& today)
{
    m_db = db;
    m_calendar = calendar;
    m_today = today;
    // Edits, commands and cached rows are keyed by customer or meant for the whole list, so they
    // would otherwise carry over into the next one.
    m_touched.clear();
    m_allKinds.reset();
    m_allLeads.reset();
    m_derivedCache.clear();
    QStringList fields {QStringLiteral("S_CustomInfo.CustomId AS CustomId")};
    for (const Column& c : columns())
        fields << QStringLiteral("S_CustomInfo.%1 AS %1").arg(QLatin1String(c.field));
    // The condition is appended to an existing WHERE, so it must be empty or begin with "and". The
    // join leaves out customers whose NodeId has no matching class.
    const QString select = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
        + QStringLiteral(" FROM S_CustomInfo, S_ClassType WHERE S_CustomInfo.NodeId = S_ClassType.ClassId")
        + condition.sql;
    return setQuery(db, select, condition.values, kKey);
}

// Answers -1 when the row has no id, which setData() takes as a refusal.
int BatchBirthModel::customIdAt(int row) const
{
    const QVariant id = value(row, kKey);
    return id.isValid() && !id.isNull() ? id.toInt() : -1;
}

// Takes the values in the order of Field, whether they come from the model's rows or from the
// query in save(). Nulls become empty text, an invalid date or 0.
BatchBirthModel::Birth BatchBirthModel::storedOf(const QVector<QVariant>& v) const
{
    Birth b;
    b.kind = v.value(Kind).toString();
    b.lead = v.value(Lead).toString();
    b.personId = v.value(PersonId).toString();
    const QDateTime birth = DbDates::fromValue(v.value(Birthday));
    b.birth = birth.isValid() ? birth.date() : QDate();
    b.cnYear = v.value(CnYear).toInt();
    b.cnMonth = v.value(CnMonth).toInt();
    b.cnDay = v.value(CnDay).toInt();
    return b;
}

BatchBirthModel::Birth BatchBirthModel::stored(int row) const
{
    QVector<QVariant> v(FieldCount);
    for (int f = 0; f < FieldCount; ++f)
        v[f] = value(row, QLatin1String(kFieldNames[f]));
    return storedOf(v);
}

// Without a birthday or a calendar the lunar fields stay as they are; otherwise all three are
// replaced together.
void BatchBirthModel::setLunar(Birth& row) const
{
    if (!row.birth.isValid() || !m_calendar)
        return;
    // Outside the lunar table there are no lunar fields.
    const LunarDay lunar = m_calendar->lunarOf(row.birth);
    row.cnYear = lunar.year;
    row.cnMonth = lunar.month;
    row.cnDay = lunar.day;
}

// Completes a row without touching the database. A valid number supplies the birthday only where
// none is stored, and the lunar date follows from it. A row with a birthday but no number gets its
// lunar date computed anew. With both stored, nothing changes.
BatchBirthModel::Birth BatchBirthModel::derived(const Birth& stored) const
{
    Birth row = stored;
    bool fromNumber = false;
    const QString number = row.personId.trimmed();
    if (!number.isEmpty() && !row.birth.isValid() && AreaAids::idCardLengthOk(number)) {
        const QDate birth = AreaAids::birthFromIdCard(number, m_today);
        if (birth.isValid()) {
            row.birth = birth;
            fromNumber = true;
        }
    }
    // A stored birthday beside a number keeps its lunar fields.
    if (number.isEmpty() || fromNumber)
        setLunar(row);
    return row;
}

// The choices for all rows pass over customers without a birthday, since there is no day to remind
// of. A choice not yet made leaves the row's own value.
BatchBirthModel::Birth BatchBirthModel::withCommands(Birth row) const
{
    if (!row.birth.isValid())
        return row;
    if (m_allKinds)
        row.kind = *m_allKinds;
    if (m_allLeads)
        row.lead = *m_allLeads;
    return row;
}

// A touched row is returned as it is, because setAllKinds() and setAllLeads() have already written
// into it. The cache holds rows before the commands are applied, so a new command needs no
// clearing of it.
BatchBirthModel::Birth BatchBirthModel::current(int row) const
{
    const int id = customIdAt(row);
    const auto touched = m_touched.constFind(id);
    if (touched != m_touched.constEnd())
        return *touched;
    auto cached = m_derivedCache.constFind(id);
    if (cached == m_derivedCache.constEnd()) {
        // Only the rows looked at lately are kept.
        if (m_derivedCache.size() > 4096)
            m_derivedCache.clear();
        cached = m_derivedCache.insert(id, derived(stored(row)));
    }
    return withCommands(*cached);
}

// The choice is kept as a rule, so it also reaches rows never shown. Touched rows are changed on
// the spot, which lets a later edit by hand win: after choosing the solar reminder for all, one
// row set to "不提醒" keeps that.
void BatchBirthModel::setAllKinds(const QString& kind)
{
    m_allKinds = kind;
    for (Birth& b : m_touched) {
        if (b.birth.isValid())
            b.kind = kind;
    }
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Works like setAllKinds(). The range of 0 to 18 is checked in edit() and not here, so the caller
// must pass a number within it.
void BatchBirthModel::setAllLeads(int days)
{
    m_allLeads = QString::number(days);
    for (Birth& b : m_touched) {
        if (b.birth.isValid())
            b.lead = *m_allLeads;
    }
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int BatchBirthModel::fieldColumn(const QString& field) const
{
    return fieldOf(field);
}

// Absent dates and lunar values of 0 are shown as blanks rather than as zeros.
QVariant BatchBirthModel::shown(const Birth& row, const QString& field) const
{
    switch (fieldOf(field)) {
    case Kind:
        return row.kind;
    case Lead:
        return row.lead;
    case PersonId:
        return row.personId;
    case Birthday:
        return row.birth.isValid() ? row.birth.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    case CnYear:
        return row.cnYear > 0 ? QString::number(row.cnYear) : QString();
    case CnMonth:
        return row.cnMonth > 0 ? QString::number(row.cnMonth) : QString();
    case CnDay:
        return row.cnDay > 0 ? QString::number(row.cnDay) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags BatchBirthModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = PagedQueryModel::flags(index);
    if (index.isValid() && fieldColumn(fieldName(index.column())) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BatchBirthModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const QString field = fieldName(index.column());
        if (fieldColumn(field) >= 0)
            return shown(current(index.row()), field);
        // Read-only columns give an editor the same text they display.
        if (role == Qt::EditRole)
            return displayText(index.row(), index.column());
    }
    return PagedQueryModel::data(index, role);
}

// Changes the caller's copy of the row. False means the copy must be dropped; true means it is to
// be kept, even where a message was emitted on the way.
bool BatchBirthModel::edit(Birth& row, const QString& field, const QVariant& typed)
{
    const QString text = typed.toString().trimmed();
    switch (fieldOf(field)) {
    case Kind:
        if (!text.isEmpty() && text != noReminder() && text != solarReminder() && text != lunarReminder()) {
            emit editRefused(QStringLiteral("生日提醒只能是“不提醒”、“公历提醒”或“农历提醒”。"));
            return false;
        }
        row.kind = text;
        return true;
    case Lead: {
        bool ok = false;
        const int days = text.toInt(&ok);
        // Empty text is allowed and clears the lead; 18 is accepted and 19 refused.
        if (!text.isEmpty() && (!ok || days < 0 || days > 18)) {
            emit editRefused(QStringLiteral("请输入0-18之间的数字！"));
            return false;
        }
        row.lead = text;
        return true;
    }
    // The number is kept whatever the check says, and the outcome goes out by signal together with
    // the earlier birthday. Only a valid number with a different birthday changes the date and the
    // lunar fields.
    case PersonId: {
        row.personId = text;
        const QDate before = row.birth;
        if (text.isEmpty()) {
            emit personIdChecked(IdOutcome::Cleared, {}, before);
            return true;
        }
        if (!AreaAids::idCardLengthOk(text)) {
            emit personIdChecked(IdOutcome::WrongLength, {}, before);
            return true;
        }
        const QDate birth = AreaAids::birthFromIdCard(text, m_today);
        if (!birth.isValid()) {
            emit personIdChecked(IdOutcome::Invalid, {}, before);
            return true;
        }
        if (birth == before) {
            emit personIdChecked(IdOutcome::Same, birth, before);
            return true;
        }
        row.birth = birth;
        setLunar(row);
        emit personIdChecked(before.isValid() ? IdOutcome::Replaced : IdOutcome::Set, birth, before);
        return true;
    }
    case Birthday: {
        // Emptying the birthday clears only the solar date; number and lunar fields stay.
        if (text.isEmpty()) {
            row.birth = QDate();
            return true;
        }
        const QDate day = parseDay(text);
        if (!day.isValid()) {
            emit editRefused(QStringLiteral("公历生日不是一个日期：") + text);
            return false;
        }
        row.birth = day;
        setLunar(row);
        return true;
    }
    case CnYear:
    case CnMonth:
    case CnDay: {
        bool ok = false;
        // For empty text ok stays false, so the test below looks at the text first.
        const int n = text.isEmpty() ? 0 : text.toInt(&ok);
        if (!text.isEmpty() && (!ok || n < 0)) {
            emit editRefused(QStringLiteral("农历日期必须是数字：") + text);
            return false;
        }
        const int f = fieldOf(field);
        (f == CnYear ? row.cnYear : f == CnMonth ? row.cnMonth : row.cnDay) = n;
        // The three parts are typed one at a time, so an incomplete lunar date is accepted
        // silently and the solar birthday waits for the last part.
        if (row.cnYear <= 0 || row.cnMonth <= 0 || row.cnDay <= 0)
            return true;
        const QDate day = m_calendar ? m_calendar->solarOf(row.cnYear, row.cnMonth, row.cnDay) : QDate();
        // The typed part is kept although the date does not exist, so the user can go on to
        // correct the others; the solar birthday keeps its former value meanwhile.
        if (!day.isValid()) {
            emit editRefused(
                QStringLiteral("该日期不是个合法的农历日期：%1-%2-%3").arg(row.cnYear).arg(row.cnMonth).arg(row.cnDay));
            return true;
        }
        row.birth = day;
        return true;
    }
    default:
        return false;
    }
}

bool BatchBirthModel::setData(const QModelIndex& index, const QVariant& typed, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString field = fieldName(index.column());
    const int id = customIdAt(index.row());
    if (fieldColumn(field) < 0 || id < 0)
        return false;
    // Editing starts from the row as shown, so the derived values and commands are stored with it
    // and the entry in m_touched is complete.
    Birth row = current(index.row());
    if (!edit(row, field, typed))
        return false;
    m_touched.insert(id, row);
    // One edit can alter the birthday and the lunar fields as well, so the whole row is announced.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// Goes through every customer of the list, not just the edited ones, because derived values and
// commands apply to rows nobody opened. Fields and reminders are written in one transaction: an
// error or a cancellation undoes them all.
BatchBirthModel::SaveResult BatchBirthModel::save(const QString& dateFormat, const CustomerBook::Progress& progress)
{
    SaveResult result;
    if (!m_calendar) {
        result.ok = false;
        result.error = CustomerCalendar::missing();
        return result;
    }
    const int total = rowCount();
    const QDate today = Clock::today();
    QString problem;
    Db::Transaction tx(m_db);
    problem = tx.error();
    // Remembers that the transaction began, so that the calendar is told of a rollback only in
    // that case.
    const bool remindersTouched = problem.isEmpty();
    // Rows changing the same fields share one prepared statement. If kind and lead differ, bits 0
    // and 1 give mask 3 and the statement sets userDefField5 and userDefField4.
    QHash<quint32, std::shared_ptr<QSqlQuery>> updates; // by the columns a row changes
    QSqlQuery read(m_db);
    read.setForwardOnly(true);
    // Continues after the last id instead of by offset, because written rows may drop out of the
    // condition and an offset would then skip others. With 5000 customers the reads bring 2000,
    // 2000, 1000 and none, which ends the loop.
    if (problem.isEmpty()
        && !read.prepare(QStringLiteral("SELECT * FROM (") + selectText()
            + QStringLiteral(") WHERE CustomId > ? ORDER BY CustomId LIMIT %1").arg(kSaveChunk)))
        problem = Db::errorText(m_db, read.lastError());
    int lastId = -1;
    int done = 0;
    struct Pending
    {
        int id;
        QString name;
        Birth before;
    };
    while (problem.isEmpty() && !result.cancelled) {
        // A chunk is read whole before it is written: the rows written leave the condition.
        for (const QVariant& v : boundValues())
            read.addBindValue(v);
        // Bound last, since the placeholder for the id stands after those of the inner select.
        read.addBindValue(lastId);
        if (!read.exec()) {
            problem = Db::errorText(m_db, read.lastError());
            break;
        }
        QList<Pending> chunk;
        while (read.next()) {
            const QSqlRecord rec = read.record();
            QVector<QVariant> v(FieldCount);
            for (int f = 0; f < FieldCount; ++f)
                v[f] = rec.value(QLatin1String(kFieldNames[f]));
            chunk.append({rec.value(kKey).toInt(), rec.value(QStringLiteral("CustomName")).toString(), storedOf(v)});
        }
        if (read.lastError().isValid()) {
            problem = Db::errorText(m_db, read.lastError());
            break;
        }
        // Ends the read before the updates start, and leaves the statement ready for the next
        // chunk.
        read.finish();
        if (chunk.isEmpty())
            break;
        QList<ReminderRequest> reminders;
        for (const Pending& p : std::as_const(chunk)) {
            // Asked before rows 0, 50, 100 and so on. The break leaves the chunk, and the
            // cancelled flag then ends the outer loop.
            if (done % kProgressStep == 0 && progress && !progress(done, total)) {
                result.cancelled = true;
                break;
            }
            lastId = p.id;
            ++done;
            const auto touched = m_touched.constFind(p.id);
            // The same rule as in current(), but starting from the values just read, as this loop
            // goes by id and not by model row.
            const Birth after = touched != m_touched.constEnd() ? *touched : withCommands(derived(p.before));
            const QVariant values[FieldCount] = {after.kind, after.lead, after.personId,
                after.birth.isValid() ? DbDates::bind(after.birth) : QVariant(), lunarValue(after.cnYear),
                lunarValue(after.cnMonth), lunarValue(after.cnDay)};
            // Compared in the form held in memory, so a stored null and an empty text or 0 count
            // as equal and cause no write.
            const bool differs[FieldCount] = {after.kind != p.before.kind, after.lead != p.before.lead,
                after.personId != p.before.personId, after.birth != p.before.birth, after.cnYear != p.before.cnYear,
                after.cnMonth != p.before.cnMonth, after.cnDay != p.before.cnDay};
            quint32 mask = 0;
            for (int f = 0; f < FieldCount; ++f) {
                if (differs[f])
                    mask |= 1u << f;
            }
            // An unchanged row needs no update but still goes on to the reminder below.
            if (mask != 0) {
                std::shared_ptr<QSqlQuery>& q = updates[mask];
                if (!q) {
                    QStringList sets;
                    for (int f = 0; f < FieldCount; ++f) {
                        if (mask & (1u << f))
                            sets << QLatin1String(kFieldNames[f]) + QStringLiteral(" = ?");
                    }
                    q = std::make_shared<QSqlQuery>(m_db);
                    if (!q->prepare(QStringLiteral("UPDATE S_CustomInfo SET ") + sets.join(QStringLiteral(", "))
                            + QStringLiteral(" WHERE CustomId = ?"))) {
                        problem = Db::errorText(m_db, q->lastError());
                        break;
                    }
                }
                for (int f = 0; f < FieldCount; ++f) {
                    if (mask & (1u << f))
                        q->addBindValue(values[f]);
                }
                q->addBindValue(p.id);
                if (!q->exec()) {
                    problem = Db::errorText(m_db, q->lastError());
                    break;
                }
                ++result.rowsWritten;
            }
            // Rows of any other kind keep the reminders they have.
            if (after.kind != solarReminder() && after.kind != lunarReminder())
                continue;
            // Carries just the reminder kind, the lead and the birthday; the customer's id and
            // name are passed separately.
            CustomerRecord record;
            record.setValue(QStringLiteral("userDefField5"), after.kind);
            record.setValue(QStringLiteral("userDefField4"), after.lead);
            record.setValue(QStringLiteral("CustomBirth"),
                after.birth.isValid() ? QVariant(DbDates::local(after.birth, QTime(0, 0))) : QVariant());
            ReminderRequest request = CustomerSave::birthdayReminder(record, p.id, p.name, today, dateFormat);
            if (request.create) {
                // The batch's reminders run from 0:01 to 0:30 of the day.
                request.begin = QDateTime(request.begin.date(), QTime(0, 1));
                request.end = QDateTime(request.begin.date(), QTime(0, 30));
            }
            // Requests that create nothing are handed to the calendar too, but only created
            // reminders are counted.
            if (request.create)
                ++result.reminders;
            reminders.append(request);
        }
        // The chunk's reminders go to the calendar together.
        if (problem.isEmpty() && !result.cancelled)
            m_calendar->writeAll(m_db, reminders, &problem);
    }
    // The statements are released before the transaction ends, since one still open can hinder a
    // commit or rollback.
    read.finish();
    updates.clear();
    // A failed commit becomes an ordinary problem and takes the rollback path below.
    if (problem.isEmpty() && !result.cancelled && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty() || result.cancelled) {
        tx.rollback();
        // The calendar took part in the transaction through writeAll(), so it is told once the
        // database has been rolled back.
        if (remindersTouched)
            m_calendar->rolledBack();
        // A cancellation is not an error: ok stays true, cancelled is set, and the counts return
        // to 0 because nothing was kept.
        result.ok = problem.isEmpty();
        result.error = problem;
        result.rowsWritten = 0;
        result.reminders = 0;
        return result;
    }
    // Fills the bar at the end: with 120 rows the last report in the loop was at 100. The answer
    // is ignored, as the commit is already done.
    if (progress)
        progress(total, total);
    return result;
}

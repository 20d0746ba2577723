/*
 * Keeps a calendar's events in memory over a SQLite table, writes back what has changed and
 * signals the reminders that have come due. A load first pages the armed alarms into the light map
 * m_alarms; whole events follow when a caller asks for the range, or singly into m_extra. m_saved
 * holds each held event as the table last had it, so postEvents() can tell inserts, updates and
 * untouched rows apart. A running load fills its own Load object and is swapped in at the end, so
 * methods that depend on complete data call ensureLoaded() first. A timer checks the alarms each
 * minute.
 */
#include "followup/logic/CalendarStore.h"

#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {
// Returns false so that a caller can store the text and leave in one statement; a null error just
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Reads flags stored as text: "true" in any case, the Chinese yes, or an integer other than zero,
// so "-1" is true while "0" and "false" are not. Null is false.
bool boolOf(const QVariant& value)
{
    if (value.isNull())
        return false;
    const QString text = value.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("是")
        || text.toInt() != 0;
}

// Seconds of the wall clock: a day is 86400 seconds whatever the zone does, as the calendar's dates count.
qint64 wallSeconds(const QDate& day, int secondOfDay)
{
    // Julian day times 86400 plus the second of the day: 1970-01-01 is day 2440588, so 00:15 on it
    // gives 210866803200 + 900. The product needs 64 bits.
    return day.toJulianDay() * 86400 + secondOfDay;
}

qint64 wallSeconds(const QDateTime& moment)
{
    // An invalid moment becomes 0, far before any current date, so an alarm without a snooze time
    // compares as no longer snoozed.
    return moment.isValid() ? wallSeconds(moment.date(), moment.time().msecsSinceStartOfDay() / 1000) : 0;
}

// How long before its start an event alerts: 2 with Hours gives 7200, 1 with Days gives 86400. Any
// other type counts as minutes, so 15 gives 900.
qint64 leadSeconds(int advance, int type)
{
    switch (type) {
    case CalendarEvent::Hours:
        return qint64(advance) * 3600;
    case CalendarEvent::Days:
        return qint64(advance) * 86400;
    default:
        return qint64(advance) * 60;
    }
}

// The columns read and written for an event, in the order of readEvent() and bindEvent().
const QString kColumns = QStringLiteral("StartTime, EndTime, ResourceID, Description, Notes, Category, "
                                        "AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, "
                                        "SnoozeTime, RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, "
                                        "UserField1, UserField2, UserField3, UserField4, UserField5, UserField6, "
                                        "UserField7, UserField8, UserField9");

/**
 * A statement on the connection's own sqlite3 handle: the calendar reads and writes tens of thousands of rows at a
 * time, which the driver's per-value variants would make many times slower.
 */
class RawStatement
{
public:
    // A failed constructor does not throw: m_statement stays null, m_error holds the text, and
    // next() and run() then return false. Callers learn of the failure through error().
    RawStatement(const QSqlDatabase& db, const QString& sql)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        // The type name is checked before the cast below, because the variant's bytes may be read
        // as an sqlite3 pointer only when the driver really put one there.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
            m_error = QStringLiteral("没有打开的数据库");
            return;
        }
        // The handle is borrowed: the driver goes on owning the connection, and this object
        // finalizes only its statement. It must therefore be gone before the connection is closed.
        m_db = *static_cast<sqlite3* const*>(handle.data());
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
            m_error = Db::describe(
                QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sqlite3_db_filename(m_db, "main")));
    }
    RawStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
        : RawStatement(db, sql)
    {
        // Parameters count from 1 and list entries from 0, so the values must stand in the order
        // of the question marks. A failed prepare skips the loop.
        for (int i = 0; i < values.size() && m_statement; ++i)
            bind(i + 1, values[i]);
    }
    // Finalizing a null statement does nothing, so this also fits an object whose prepare failed.
    ~RawStatement() { sqlite3_finalize(m_statement); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // False means either the end of the rows or a failure, so a reading loop must look at error()
    // afterwards before it takes its result as complete.
    bool next()
    {
        if (!m_statement)
            return false;
        const int step = sqlite3_step(m_statement);
        if (step == SQLITE_ROW)
            return true;
        if (step != SQLITE_DONE)
            m_error = Db::describe(
                QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sqlite3_db_filename(m_db, "main")));
        return false;
    }
    const QString& error() const { return m_error; }

    int integer(int column) const { return sqlite3_column_int(m_statement, column); }
    bool boolean(int column) const
    {
        // Text goes through boolOf() because SQLite's own conversion would read "true" as 0. A
        // NULL column falls through to the integer read and gives false.
        if (sqlite3_column_type(m_statement, column) == SQLITE_TEXT)
            return boolOf(text(column));
        return sqlite3_column_int64(m_statement, column) != 0;
    }
    QString text(int column) const
    {
        // The text is fetched before its length: fetching may convert the value to UTF-8, and the
        // byte count must be that of the converted text.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
    }
    QDateTime dateTime(int column) const
    {
        int day = 0;
        int second = 0;
        if (!dayAndSecond(column, &day, &second))
            return {};
        // The largest second of a day is 86399, so the product in milliseconds still fits an int.
        return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(second * 1000));
    }
    /// Wall-clock seconds of a date column; 0 for none.
    qint64 wall(int column) const
    {
        int day = 0;
        int second = 0;
        return dayAndSecond(column, &day, &second) ? qint64(day) * 86400 + second : 0;
    }

    void bind(int index, const QVariant& v)
    {
        // Integers and booleans are bound as numbers and the remaining types as text, because
        // SQLite compares the two differently where a column has no type affinity.
        if (v.isNull()) {
            sqlite3_bind_null(m_statement, index);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool) {
            sqlite3_bind_int64(m_statement, index, v.toLongLong());
        } else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the buffer dies at the end of
            // this block, before the statement is stepped.
            sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    void bind(int index, const QString& text)
    {
        // The length is in bytes, two for each UTF-16 unit, and binding the string's own form
        // saves a conversion to UTF-8 here.
        sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    // The stored date form, written without the general date formatter (thousands of events at a time).
    void bind(int index, const QDateTime& moment)
    {
        // An invalid moment is stored as NULL, which dayAndSecond() reads back as no date.
        if (!moment.isValid()) {
            sqlite3_bind_null(m_statement, index);
            return;
        }
        const QDate d = moment.date();
        const QTime t = moment.time();
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
            t.hour(), t.minute(), t.second());
        sqlite3_bind_text(m_statement, index, text, n, SQLITE_TRANSIENT);
    }
    /// Runs a writing statement and makes it ready for the next values.
    bool run()
    {
        // Without a statement the text from the failed prepare stays in m_error for the caller.
        if (!m_statement)
            return false;
        // The result is kept while the statement is reset, so it can be used again after a failure
        // as well. Clearing the bindings keeps one event's values from reaching the next row.
        const int step = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (step != SQLITE_DONE) {
            m_error = Db::describe(
                QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sqlite3_db_filename(m_db, "main")));
            return false;
        }
        return true;
    }

private:
    // "yyyy-MM-dd HH:mm:ss" (or its date) as stored; other forms through the shared date reader.
    bool dayAndSecond(int column, int* day, int* second) const
    {
        // Gives false for NULL and for a value no reader understands. The common text form is
        // parsed digit by digit without building a QString, which counts when a load reads
        // thousands of rows.
        const int type = sqlite3_column_type(m_statement, column);
        if (type == SQLITE_NULL)
            return false;
        if (type == SQLITE_TEXT) {
            const auto* t = sqlite3_column_text(m_statement, column);
            const int n = sqlite3_column_bytes(m_statement, column);
            const auto num = [t](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i) {
                    // The -1 is outside the limits of a month, day, hour, minute or second, so a
                    // stray character in one of those fields sends the value on to the shared
                    // reader.
                    if (t[i] < '0' || t[i] > '9')
                        return -1;
                    v = v * 10 + (t[i] - '0');
                }
                return v;
            };
            if ((n == 19 || n == 10) && t[4] == '-' && t[7] == '-') {
                const QDate d(num(0, 4), num(5, 2), num(8, 2));
                // A date without a time means midnight. With 19 characters the hour starts at 11,
                // the minute at 14 and the second at 17, so "2024-03-01 09:30:00" gives second
                // 34200.
                const int h = n == 19 ? num(11, 2) : 0;
                const int m = n == 19 ? num(14, 2) : 0;
                const int s = n == 19 ? num(17, 2) : 0;
                if (d.isValid() && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) {
                    *day = int(d.toJulianDay());
                    *second = h * 3600 + m * 60 + s;
                    return true;
                }
            }
        }
        const QVariant value
            = type == SQLITE_TEXT ? QVariant(text(column)) : QVariant(sqlite3_column_double(m_statement, column));
        const QDateTime moment = DbDates::fromValue(value);
        if (!moment.isValid())
            return false;
        *day = int(moment.date().toJulianDay());
        *second = moment.time().msecsSinceStartOfDay() / 1000;
        return true;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    QString m_error;
};

// Must equal the number of names in kColumns and of comparisons in changedColumns(), and may not
// pass 32, the bits of the change mask.
constexpr int kColumnCount = 25;

// Binds the value of column `column` of kColumns (0 StartTime … 24 UserField9) to parameter `index`.
void bindColumn(RawStatement& w, int index, const CalendarEvent& e, int column)
{
    switch (column) {
    case 0:
        return w.bind(index, e.StartTime);
    case 1:
        return w.bind(index, e.EndTime);
    case 2:
        return w.bind(index, qint64(e.ResourceID));
    case 3:
        return w.bind(index, e.Description);
    case 4:
        return w.bind(index, e.Note);
    case 5:
        return w.bind(index, qint64(e.Category));
    case 6:
        return w.bind(index, qint64(e.AllDayEvent ? 1 : 0));
    case 7:
        return w.bind(index, e.AlarmWavPath);
    case 8:
        // Stored as exactly 1 or 0, since the alarm pass of a load selects its rows with "AlarmSet
        // = 1".
        return w.bind(index, qint64(e.AlarmSet ? 1 : 0));
    case 9:
        return w.bind(index, qint64(e.AlarmAdv));
    case 10:
        return w.bind(index, qint64(e.AlarmAdvType));
    case 11:
        return w.bind(index, e.SnoozeTime);
    case 12:
        return w.bind(index, qint64(e.RepeatCode));
    case 13:
        return w.bind(index, e.RepeatRangeEnd);
    case 14:
        return w.bind(index, qint64(e.CustInterval));
    default:
        // Columns 15 to 24 are the ten user fields, so 15 gives UserField[0] and 24 gives
        // UserField[9]. A column added before them shifts this offset.
        return w.bind(index, e.UserField[std::size_t(column - 15)]);
    }
}

// The columns of kColumns in which two events differ, one bit each.
quint32 changedColumns(const CalendarEvent& a, const CalendarEvent& b)
{
    // The comparisons stand in the order of kColumns, because postEvents() turns bit c into the
    // name of column c. A swapped pair would write the wrong column.
    const bool differs[kColumnCount]
        = {a.StartTime != b.StartTime, a.EndTime != b.EndTime, a.ResourceID != b.ResourceID,
            a.Description != b.Description, a.Note != b.Note, a.Category != b.Category, a.AllDayEvent != b.AllDayEvent,
            a.AlarmWavPath != b.AlarmWavPath, a.AlarmSet != b.AlarmSet, a.AlarmAdv != b.AlarmAdv,
            a.AlarmAdvType != b.AlarmAdvType, a.SnoozeTime != b.SnoozeTime, a.RepeatCode != b.RepeatCode,
            a.RepeatRangeEnd != b.RepeatRangeEnd, a.CustInterval != b.CustInterval, a.UserField[0] != b.UserField[0],
            a.UserField[1] != b.UserField[1], a.UserField[2] != b.UserField[2], a.UserField[3] != b.UserField[3],
            a.UserField[4] != b.UserField[4], a.UserField[5] != b.UserField[5], a.UserField[6] != b.UserField[6],
            a.UserField[7] != b.UserField[7], a.UserField[8] != b.UserField[8], a.UserField[9] != b.UserField[9]};
    // An event whose StartTime and AlarmSet alone differ gives 1 + 256 = 257; two equal events
    // give 0.
    quint32 mask = 0;
    for (int c = 0; c < kColumnCount; ++c) {
        if (differs[c])
            mask |= 1u << c;
    }
    return mask;
}

// A row of "select RecordID, <kColumns>".
CalendarEvent readEvent(const RawStatement& q)
{
    // RecordID is column 0 of the row, so each field sits one place after its index in kColumns:
    // StartTime is 1 here and 0 in bindColumn().
    CalendarEvent e;
    e.RecordID = q.integer(0);
    e.StartTime = q.dateTime(1);
    e.EndTime = q.dateTime(2);
    e.ResourceID = q.integer(3);
    e.Description = q.text(4);
    e.Note = q.text(5);
    e.Category = q.integer(6);
    e.AllDayEvent = q.boolean(7);
    e.AlarmWavPath = q.text(8);
    e.AlarmSet = q.boolean(9);
    e.AlarmAdv = q.integer(10);
    e.AlarmAdvType = q.integer(11);
    e.SnoozeTime = q.dateTime(12);
    e.RepeatCode = q.integer(13);
    e.RepeatRangeEnd = q.dateTime(14);
    e.CustInterval = q.integer(15);
    // User fields begin at 15 in kColumns, hence at 16 in the row.
    for (int i = 0; i < 10; ++i)
        e.UserField[std::size_t(i)] = q.text(16 + i);
    return e;
}

// This order is what readEvent() relies on. Each caller appends its own condition after the
// trailing space.
const QString kSelectEvents = QStringLiteral("select RecordID, ") + kColumns + QStringLiteral(" from Events ");

// "MM-dd" of a moment, as the stored text holds it from its sixth character.
QString monthDay(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("MM-dd"));
}

// Gives "?,?,?" for 3 and nothing for 0, so callers pass at least one id to get a filled list.
QString placeholders(qsizetype count)
{
    QString text;
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

// Rows a statement of a load reads: in slices the number follows how long the last statement took (a database
// file not yet in the system's cache is read a page at a time), at once it is large.
constexpr int kMostRowsPerStatement = 1024;
// The first statement of each pass in slices starts this small and grows when the reads prove
// quick.
constexpr int kFewestRowsPerStatement = 8;
// SQLite limits the parameters of one statement, so longer lists of ids are read in parts: 1200
// ids take statements of 500, 500 and 200.
constexpr int kIdsPerStatement = 500;
} // namespace

// Stands for "no date" in a new event. As a snooze time it lies long past and holds no alarm back,
// and as a repeat range end it lies before any current range.
QDateTime calendarZeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Days step back by the calendar and keep the time of day, while hours and minutes are subtracted
// as seconds. An unknown type counts as minutes, as in leadSeconds().
QDateTime CalendarEvent::alarmTime() const
{
    switch (AlarmAdvType) {
    case Hours:
        return StartTime.addSecs(-qint64(AlarmAdv) * 3600);
    case Days:
        return StartTime.addDays(-AlarmAdv);
    default:
        return StartTime.addSecs(-qint64(AlarmAdv) * 60);
    }
}

/** A load in progress: what it has read so far, and where each of its three passes stands. */
struct CalendarStore::Load
{
    // The order matters: continueLoad() reaches the next pass by adding one.
    enum Pass { Alarms, RangeOnce, RangeRepeating, Done };
    Pass pass = Alarms;
    bool readsAlarms = true; // a load that starts with the alarms replaces everything the store held
    bool readsRange = true; // the events of the range are read too (else when first asked for)
    QString lastStart; // key of the passes read in start order
    // Breaks ties between equal start times in the first two passes and is the whole key of the
    // repeating pass.
    int lastId = 0;
    QList<CalendarEvent> events;
    // Place of each id in events, by which the repeating pass recognises what the pass before it
    // has already read.
    QHash<int, qsizetype> positions;
    std::map<int, Alarm> alarms;
    // True while a timer shot for the next slice is pending, so that loadSlice() does not queue a
    // second one.
    bool scheduled = false;
    int rowsPerStatement = kFewestRowsPerStatement;
};

CalendarStore::CalendarStore(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{
    // Single shot, because onAlarmTimer() works out a new wait each time to land on the full
    // minute.
    m_alarmTimer.setSingleShot(true);
    connect(&m_alarmTimer, &QTimer::timeout, this, &CalendarStore::onAlarmTimer);
}

// Defined here, where Load is a complete type, because destroying the pointer to it needs the full
// definition.
CalendarStore::~CalendarStore() = default;

QSqlDatabase CalendarStore::database() const
{
    return Db::connection(m_connectionName);
}

// The order is fixed: the load filters by the resource found here, and beginLoad() refuses to run
// before m_connected is set. Where loads run in slices, true means that the load has started, not
// that it is complete.
bool CalendarStore::connectStore(QString* error)
{
    m_connected = false;
    if (!seedRecordIds(error) || !selectResource(error))
        return false;
    m_connected = true;
    m_lastCheckDay = Clock::today();
    // Active date and last checked day start out equal, which is how followToday() knows that the
    // range should move along with the days.
    m_activeDate = m_lastCheckDay;
    if (!beginLoad(true, error))
        return false;
    if (m_alarmTimerEnabled)
        scheduleNextCheck(500);
    return true;
}

// Makes sure the counter row for nextId() exists. A row already there is left alone, so numbers
// handed out earlier are not given again.
bool CalendarStore::seedRecordIds(QString* error)
{
    const QSqlDatabase db = database();
    QString err;
    const QVariant rows = Db::scalar(db, QStringLiteral("select count(*) from RecordIDS"), {}, &err);
    if (!rows.isValid())
        return fail(error, err);
    if (rows.toInt() > 0)
        return true;
    QSqlQuery events = Db::query(db, QStringLiteral("SELECT max(recordID) as MaxEventID from Events"), {}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    // Over an empty table max() still returns one row, holding NULL, which becomes 0; the first id
    // is then 1. With 41 as the highest event the next id is 42.
    const int maxEvent = events.next() ? events.value(QStringLiteral("maxEventID")).toInt() : 0;
    QSqlQuery resources
        = Db::query(db, QStringLiteral("SELECT max(ResourceID) as MaxResourceID from Resources"), {}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    const int maxResource = resources.next() ? resources.value(QStringLiteral("MaxResourceID")).toInt() : 0;
    return Db::exec(
        db, QStringLiteral("insert into RecordIDS(ResourceID,EventID) values(?,?)"), {maxResource, maxEvent}, error);
}

// Takes the first resource described as "Admin". Its id filters each later load and is given to
// new events; without such a resource the connection fails.
bool CalendarStore::selectResource(QString* error)
{
    QString err;
    QSqlQuery q = Db::query(database(), QStringLiteral("select * from Resources"), {}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    m_resourceId = 0;
    while (q.next()) {
        if (q.value(QStringLiteral("Description")).toString() == QLatin1String("Admin")) {
            m_resourceId = q.value(QStringLiteral("ResourceID")).toInt();
            return true;
        }
    }
    return fail(error, QStringLiteral("没有资源 Admin"));
}

// Raises the counter first and then reads it back, so a counter at 41 returns 42. A failure
// returns -1, and a table name other than RESOURCES in any case draws from the event counter.
int CalendarStore::nextId(const QString& tableName, QString* error)
{
    const bool resources = tableName.toUpper() == QLatin1String("RESOURCES");
    const QString column = resources ? QStringLiteral("ResourceID") : QStringLiteral("EventID");
    const QSqlDatabase db = database();
    if (!Db::exec(db, QStringLiteral("update RecordIDS set %1 = %1 + 1").arg(column), {}, error))
        return -1;
    QString err;
    QSqlQuery q = Db::query(db, QStringLiteral("select * from RecordIDS"), {}, &err);
    if (!q.next()) {
        fail(error, err.isEmpty() ? QStringLiteral("RecordIDS 没有记录") : err);
        return -1;
    }
    return q.value(column).toInt();
}

// The values are listed in the order of the question marks, with start and resource bound twice
// because both halves of the condition use them. Without a range only the resource filters.
QString CalendarStore::filterCriteria(
    bool useRange, const QDateTime& start, const QDateTime& end, int resourceId, QVariantList* values)
{
    if (!useRange) {
        *values = {resourceId};
        return QStringLiteral("ResourceID = ?");
    }
    // A repeating event is loaded for every range that begins on or before its range end.
    *values = {DbDates::bind(start), DbDates::bind(end), resourceId, DbDates::bind(start), resourceId};
    return QStringLiteral("((StartTime >= ?) and (EndTime <= ?) and (ResourceID = ?)) "
                          "or ((RepeatCode > 0) and (RepeatRangeEnd >= ?) and (ResourceID = ?))");
}

// Together with rangeEnd() this spans whole days on both sides of the active date, 2 * kDayBuffer
// + 1 in all with the date itself.
QDateTime CalendarStore::rangeStart() const
{
    return QDateTime(m_activeDate.addDays(-kDayBuffer), QTime(0, 0));
}

QDateTime CalendarStore::rangeEnd() const
{
    return QDateTime(m_activeDate.addDays(kDayBuffer), QTime(23, 59, 59));
}

// Repeats in memory the condition of the alarm pass in continueLoad(). The two must change
// together, or an alarm would come or go depending on whether it was loaded or tracked.
bool CalendarStore::watched(const CalendarEvent& e) const
{
    // The armed events of the range filter: only these can alert.
    if (!e.AlarmSet || !e.StartTime.isValid() || e.ResourceID != m_resourceId)
        return false;
    return (e.StartTime >= rangeStart() && e.EndTime <= rangeEnd())
        || (e.RepeatCode > 0 && e.RepeatRangeEnd >= rangeStart());
}

bool CalendarStore::inRange(const CalendarEvent& e) const
{
    if (e.ResourceID != m_resourceId)
        return false;
    const QDateTime a = rangeStart();
    const QDateTime b = rangeEnd();
    if (e.StartTime >= a && e.EndTime <= b)
        return true;
    if (e.RepeatCode <= 0 || e.RepeatRangeEnd < a || e.StartTime > b)
        return false;
    // Other repeat codes count as in range without working out their occurrences. The two yearly
    // codes are narrowed further, as the repeating pass does in SQL.
    if (e.RepeatCode != 5 && e.RepeatCode != 6)
        return true;
    // A yearly event occurs in the range when its month and day fall into it.
    for (int year = a.date().year(); year <= b.date().year(); ++year) {
        // Each year is tried because the range may cross the new year: from 20 December 2024 to 20
        // January 2025 an event of 5 January misses in 2024 and hits in 2025. A 29 February is
        // invalid in a common year and is skipped.
        const QDate day(year, e.StartTime.date().month(), e.StartTime.date().day());
        if (day.isValid() && day >= a.date() && day <= b.date())
            return true;
    }
    return false;
}

// Keeps m_alarms in step with one event. A start at 10:00 with 15 minutes' advance gives a due
// time of 09:45, and an event that is disarmed or moved out of the range loses its entry.
void CalendarStore::track(const CalendarEvent& e)
{
    if (watched(e)) {
        m_alarms[e.RecordID]
            = Alarm {wallSeconds(e.StartTime) - leadSeconds(e.AlarmAdv, e.AlarmAdvType), wallSeconds(e.SnoozeTime)};
    } else {
        m_alarms.erase(e.RecordID);
    }
}

bool CalendarStore::setActiveDate(const QDate& date, QString* error)
{
    m_activeDate = date;
    // The first load replaces the alarms and rereads the range if it was there; loadRange() then
    // reads it just in the case where it was not.
    return loadEvents(error) && loadRange(error);
}

// Replaces what the store holds, so changes not yet written by postEvents() are lost.
bool CalendarStore::loadEvents(QString* error)
{
    return beginLoad(false, error);
}

bool CalendarStore::loadRange(QString* error)
{
    if (!m_connected || m_rangeLoaded)
        return true;
    // A running load is finished first, because the assignment below would otherwise throw away
    // the alarms it has collected.
    ensureLoaded();
    m_load = std::make_unique<Load>();
    m_load->pass = Load::RangeOnce;
    // Without the alarm pass the load adds to the store instead of replacing it, so events in
    // m_extra and their unsaved changes survive.
    m_load->readsAlarms = false;
    return finishLoading(error);
}

bool CalendarStore::beginLoad(bool inSlices, QString* error)
{
    // Abandons a running load, for instance one for a range that no longer applies. Nothing it
    // read has reached the store yet.
    m_load.reset();
    if (!m_connected) {
        // A load without a connection empties the store, so no events of an earlier connection
        // stay visible.
        m_events.clear();
        m_positions.clear();
        m_extra.clear();
        m_saved.clear();
        m_alarms.clear();
        return fail(error, QStringLiteral("日历未连接"));
    }
    m_load = std::make_unique<Load>();
    // The store's own loads read the alarms only (the range waits until it is asked for); a load asked for
    // reads the range again when it was there.
    m_load->readsRange = !inSlices && m_rangeLoaded;
    // In slices the caller gets true at once, and a later failure goes to the log. With a slice
    // time of 0 the whole load runs here and its error is returned.
    if (inSlices && m_sliceMs > 0) {
        loadSlice();
        return true;
    }
    return finishLoading(error);
}

bool CalendarStore::finishLoading(QString* error)
{
    if (!m_load)
        return true;
    // A budget of 0 means no time limit. A load begun in slices goes on from its current pass and
    // key, so no row is read twice.
    return continueLoad(0, error);
}

// A failed load is dropped, so the failure is reported once; later calls find no load running and
// work with what the store held before.
bool CalendarStore::ensureLoaded()
{
    QString error;
    if (!m_load || finishLoading(&error))
        return true;
    qWarning("The calendar could not load its events: %s", qPrintable(error));
    return false;
}

void CalendarStore::loadSlice()
{
    if (!m_load)
        return;
    // The shot that led here has been used up, so the flag is cleared before the end of this slice
    // decides about another.
    m_load->scheduled = false;
    QString error;
    if (!continueLoad(m_sliceMs, &error)) {
        qWarning("The calendar could not load its events: %s", qPrintable(error));
        return;
    }
    // A load still present has run out of its time. The zero timer goes back to the event loop, so
    // input and painting get their turn between slices.
    if (m_load && !m_load->scheduled) {
        m_load->scheduled = true;
        QTimer::singleShot(0, this, &CalendarStore::loadSlice);
    }
}

bool CalendarStore::continueLoad(int budgetMs, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    // The reference dies with m_load, which failLoad() and the end of this method reset; nothing
    // may use it after that.
    Load& load = *m_load;
    // The range goes into the queries as text because the stored year-first form sorts as text in
    // the order of time.
    const QString a = DbDates::text(rangeStart());
    const QString b = DbDates::text(rangeEnd());
    const QString mdA = monthDay(rangeStart());
    const QString mdB = monthDay(rangeEnd());
    // Repeating events but yearly ones, and yearly events whose month and day fall in the range (which may run
    // over the new year): each branch is a range of the index of repeating events.
    const QString yearly = QStringLiteral(" or (RepeatCode in (5, 6) and (coalesce(UserField4, '') <> '') in (0, 1) "
                                          "and substr(StartTime, 6, 5) ");
    // From 20 December to 20 January "12-20" is greater than "01-20", so the condition becomes on
    // or after the first or on or before the second. Both shapes take two parameters, which keeps
    // one binding list valid. The "in (0, 1)" test holds for every row and filters nothing.
    const QString repeatingInRange = QStringLiteral("(RepeatCode > 0 and RepeatCode < 5) or RepeatCode > 6")
        + (mdA <= mdB ? yearly + QStringLiteral("between ? and ?)")
                      : yearly + QStringLiteral(">= ?)") + yearly + QStringLiteral("<= ?)"));
    // Drops the load alone. The store's lists are not touched before all passes have succeeded, so
    // the former contents stay usable.
    const auto failLoad = [&](const QString& text) {
        m_load.reset();
        return fail(error, text);
    };
    while (load.pass != Load::Done) {
        // Time is checked between statements, not between rows, so a slice can overrun by one
        // statement. True with m_load still set means unfinished.
        if (budgetMs > 0 && clock.elapsed() >= budgetMs)
            return true;
        const int limit = budgetMs > 0 ? load.rowsPerStatement : kMostRowsPerStatement;
        QElapsedTimer statementClock;
        statementClock.start();
        int rows = 0;
        // Each statement continues after the last key instead of using an offset: after a row at
        // 09:00 with id 12 come those at 09:00 with a higher id, then later starts. Many events
        // with the same start are thus neither skipped nor repeated.
        if (load.pass == Load::Alarms) {
            // Armed alarms of the range, in the order of the alarm index.
            RawStatement q(database(),
                QStringLiteral("select RecordID, StartTime, AlarmAdvance, AlarmAdvanceType, SnoozeTime from Events "
                               "where AlarmSet = 1 and ResourceID = ? and StartTime >= ? "
                               "and not (StartTime = ? and RecordID <= ?) "
                               "and ((StartTime >= ? and EndTime <= ?) or (RepeatCode > 0 and RepeatRangeEnd >= ?)) "
                               "order by AlarmSet, StartTime, RecordID limit %1")
                    .arg(limit),
                {m_resourceId, load.lastStart, load.lastStart, load.lastId, a, b, a});
            while (q.next()) {
                ++rows;
                const int id = q.integer(0);
                const qint64 start = q.wall(1);
                // The key is the stored text and not a reformatted date, since the next statement
                // compares it with the column for equality.
                load.lastStart = q.text(1);
                load.lastId = id;
                // A start that cannot be read gives 0 and no alarm, yet the key has moved past the
                // row, so the pass does not stick on it.
                if (start != 0)
                    load.alarms[id] = Alarm {start - leadSeconds(q.integer(2), q.integer(3)), q.wall(4)};
            }
            if (!q.error().isEmpty())
                return failLoad(q.error());
        } else if (load.pass == Load::RangeOnce) {
            RawStatement q(database(),
                kSelectEvents
                    + QStringLiteral(
                        "where StartTime >= ? and not (StartTime = ? and RecordID <= ?) and StartTime <= ? "
                        "and EndTime <= ? and ResourceID = ? order by StartTime, RecordID limit %1")
                          .arg(limit),
                {load.lastStart.isEmpty() ? a : load.lastStart, load.lastStart, load.lastId, b, b, m_resourceId});
            while (q.next()) {
                ++rows;
                const CalendarEvent e = readEvent(q);
                load.lastStart = q.text(1);
                load.lastId = e.RecordID;
                // The size before the append is the index the event is about to get.
                load.positions.insert(e.RecordID, load.events.size());
                load.events.append(e);
            }
            if (!q.error().isEmpty())
                return failLoad(q.error());
        } else {
            RawStatement q(database(),
                // The numbers come from the index of repeating events, so that the statement reads only the rows
                // it hands out.
                kSelectEvents + QStringLiteral("where RecordID > ? and RecordID in (select RecordID from Events where ")
                    + repeatingInRange
                    + QStringLiteral(") and RepeatCode > 0 and RepeatRangeEnd >= ? and StartTime <= ? "
                                     "and ResourceID = ? order by RecordID limit %1")
                          .arg(limit),
                {load.lastId, mdA, mdB, a, b, m_resourceId});
            while (q.next()) {
                ++rows;
                const CalendarEvent e = readEvent(q);
                load.lastId = e.RecordID;
                // A repeating event lying wholly inside the range was already read by the pass
                // before. Adding it again would put the same id into the list twice.
                if (!load.positions.contains(e.RecordID)) {
                    load.positions.insert(e.RecordID, load.events.size());
                    load.events.append(e);
                }
            }
            if (!q.error().isEmpty())
                return failLoad(q.error());
        }
        if (budgetMs > 0) {
            const qint64 took = statementClock.elapsed();
            // With a budget of 8 ms and 16 rows, 1 ms doubles the next statement to 32 rows, 5 ms
            // halves it to 8, and 2 to 4 ms leave it as it is. The limits are 8 and 1024.
            if (took * 4 < budgetMs)
                load.rowsPerStatement = std::min(limit * 2, kMostRowsPerStatement);
            else if (took * 2 > budgetMs)
                load.rowsPerStatement = std::max(limit / 2, kFewestRowsPerStatement);
        }
        // Fewer rows than asked for end the pass. A pass whose last statement is exactly full
        // takes one more, which finds nothing. The key must be cleared because the next pass runs
        // through the table in its own order.
        if (rows < limit) {
            load.pass = load.readsRange ? Load::Pass(load.pass + 1) : Load::Done;
            load.rowsPerStatement = kFewestRowsPerStatement;
            load.lastStart.clear();
            load.lastId = 0;
        }
    }

    // Swapping in comes after the last pass, and the old contents are cleared before the range is
    // merged. After a replacing load no entry of m_extra is left to be carried over.
    if (load.readsAlarms) {
        m_alarms = std::move(load.alarms);
        m_extra.clear();
        m_saved.clear();
        m_events.clear();
        m_positions.clear();
        m_rangeLoaded = false;
    }
    if (load.readsRange) {
        // Sorted by number, as the planner hands events out; an event memory holds already stays as it is there
        // (it may carry changes not written yet).
        std::sort(load.events.begin(), load.events.end(),
            [](const CalendarEvent& x, const CalendarEvent& y) { return x.RecordID < y.RecordID; });
        for (CalendarEvent& e : load.events) {
            // The fresh row is discarded for the copy in memory. m_saved is left alone for it, so
            // postEvents() still sees the unwritten difference.
            const auto extra = m_extra.find(e.RecordID);
            if (extra != m_extra.end()) {
                e = std::move(extra->second);
                m_extra.erase(extra);
            } else {
                m_saved.insert(e.RecordID, e);
            }
        }
        m_events = std::move(load.events);
        m_positions.clear();
        // Rebuilt because the sort has changed the places noted during the passes.
        for (qsizetype i = 0; i < m_events.size(); ++i)
            m_positions.insert(m_events[i].RecordID, i);
        m_rangeLoaded = true;
    }
    // Copied out because the next line destroys the load. It is gone before the signal goes out,
    // so a slot that calls back finds a finished store.
    const bool replaced = load.readsAlarms;
    m_load.reset();
    if (replaced)
        emit reloaded();
    if (m_checkWhenLoaded) {
        // Never inside the load's last slice: the check and what it shows make a long enough event of their own.
        m_checkWhenLoaded = false;
        QMetaObject::invokeMethod(this, &CalendarStore::checkWhenLoaded, Qt::QueuedConnection);
    }
    return true;
}

// The first call reads the range in full, which may take a while. The reference is to the store's
// own list, so later loads, additions and removals show through it.
const QList<CalendarEvent>& CalendarStore::events()
{
    ensureLoaded();
    QString error;
    if (!loadRange(&error))
        qWarning("The calendar could not load its events: %s", qPrintable(error));
    return m_events;
}

// The caller may change the event through the pointer and then call postEvents(). The pointer must
// not be kept across a load, an addition or a removal, which can move or destroy the event.
CalendarEvent* CalendarStore::findEvent(int recordId)
{
    ensureLoaded();
    const auto it = m_positions.constFind(recordId);
    if (it != m_positions.constEnd())
        return &m_events[*it];
    const auto extra = m_extra.find(recordId);
    if (extra != m_extra.end())
        return &extra->second;
    // The table is asked only for ids with a watched alarm; any other id not held in memory gives
    // null even if a row exists.
    if (m_alarms.count(recordId) == 0 || !fetchEvents({recordId}))
        return nullptr;
    // The row may have gone from the table since the alarm was read, so the fetch can succeed
    // without bringing the event.
    const auto fetched = m_extra.find(recordId);
    return fetched == m_extra.end() ? nullptr : &fetched->second;
}

// Looks in memory alone and starts or finishes no load, so null means not held rather than not
// existing.
const CalendarEvent* CalendarStore::heldEvent(int recordId) const
{
    const auto it = m_positions.constFind(recordId);
    if (it != m_positions.constEnd())
        return &m_events[*it];
    const auto extra = m_extra.find(recordId);
    return extra == m_extra.end() ? nullptr : &extra->second;
}

bool CalendarStore::fetchEvents(const QList<int>& recordIds, QString* error)
{
    ensureLoaded();
    QList<int> wanted;
    for (int id : recordIds) {
        // Events already held are skipped, as a fresh read must not compete with changes waiting
        // in memory. Ids without a watched alarm are skipped as well.
        if (!m_positions.contains(id) && m_extra.count(id) == 0 && m_alarms.count(id) > 0)
            wanted << id;
    }
    for (qsizetype from = 0; from < wanted.size(); from += kIdsPerStatement) {
        const QList<int> part = wanted.mid(from, kIdsPerStatement);
        QVariantList values;
        for (int id : part)
            values << id;
        RawStatement q(database(),
            kSelectEvents + QStringLiteral("where RecordID in (") + placeholders(part.size()) + QLatin1Char(')'),
            values);
        while (q.next()) {
            CalendarEvent e = readEvent(q);
            // The saved copy is taken before the event is moved into m_extra, which leaves the
            // local one emptied.
            m_saved.insert(e.RecordID, e);
            m_extra.emplace(e.RecordID, std::move(e));
        }
        if (!q.error().isEmpty())
            return fail(error, q.error());
    }
    return true;
}

// Copies in memory go before the table because they may be newer. Rows read here are handed out
// but not kept, and ids without a row are missing from the result.
QHash<int, CalendarEvent> CalendarStore::readEvents(const QList<int>& recordIds, QString* error)
{
    QHash<int, CalendarEvent> found;
    QVariantList fromTable;
    for (int id : recordIds) {
        const auto it = m_positions.constFind(id);
        const auto extra = m_extra.find(id);
        if (it != m_positions.constEnd())
            found.insert(id, m_events[*it]);
        else if (extra != m_extra.end())
            found.insert(id, extra->second);
        else
            fromTable << id;
    }
    for (qsizetype from = 0; from < fromTable.size(); from += kIdsPerStatement) {
        const QVariantList part = fromTable.mid(from, kIdsPerStatement);
        RawStatement q(database(),
            kSelectEvents + QStringLiteral("where RecordID in (") + placeholders(part.size()) + QLatin1Char(')'), part);
        while (q.next()) {
            const CalendarEvent e = readEvent(q);
            found.insert(e.RecordID, e);
        }
        // The events found so far are still returned, and the remaining parts are tried, so the
        // caller must look at the error to know whether the result is complete.
        if (!q.error().isEmpty())
            fail(error, q.error());
    }
    return found;
}

// Works on the connection it is given and touches nothing the store holds. Rows come back in the
// table's order, not that of the ids, and missing ids are left out.
bool CalendarStore::readEventsAt(
    const QSqlDatabase& db, const QList<int>& recordIds, QList<CalendarEvent>* events, QString* error)
{
    events->clear();
    QString numbers = QStringLiteral("[");
    for (int id : recordIds) {
        if (numbers.size() > 1)
            numbers += QLatin1Char(',');
        numbers += QString::number(id);
    }
    numbers += QLatin1Char(']');
    // The ids travel as one JSON text such as "[3,7,12]", so a single parameter serves a list of
    // any length and no splitting is needed.
    RawStatement q(db, kSelectEvents + QStringLiteral("where RecordID in (select value from json_each(?))"));
    q.bind(1, numbers);
    while (q.next())
        events->append(readEvent(q));
    return q.error().isEmpty() || fail(error, q.error());
}

bool CalendarStore::knows(int recordId) const
{
    return m_positions.contains(recordId) || m_extra.count(recordId) > 0 || m_alarms.count(recordId) > 0;
}

void CalendarStore::takeWritten(const QList<CalendarEvent>& events)
{
    // A load still running may have read older rows; finished now, it cannot replace these events
    // afterwards.
    ensureLoaded();
    QList<int> ids;
    for (const CalendarEvent& e : events) {
        const auto position = m_positions.constFind(e.RecordID);
        const auto extra = m_extra.find(e.RecordID);
        if (position != m_positions.constEnd())
            m_events[*position] = e;
        else if (extra != m_extra.end())
            extra->second = e;
        // The same state in m_saved makes postEvents() find nothing to write for these events. One
        // that is not held gets just its alarm and is read from the table when needed.
        if (position != m_positions.constEnd() || extra != m_extra.end())
            m_saved.insert(e.RecordID, e);
        track(e);
        ids << e.RecordID;
    }
    if (!ids.isEmpty())
        emit eventsChanged(ids);
}

bool CalendarStore::eventExists(int recordId)
{
    if (m_positions.contains(recordId) || m_extra.count(recordId) > 0 || m_alarms.count(recordId) > 0)
        return true;
    QString error;
    const QVariant found
        = Db::scalar(database(), QStringLiteral("select count(*) from Events where RecordID = ?"), {recordId}, &error);
    // A failed query counts as existing, so false means that the table was asked and has no such
    // row.
    return !error.isEmpty() || found.toInt() > 0;
}

// The event lives in memory until postEvents() inserts it, and it has no entry in m_alarms before
// that, so checkAlarms() does not report it yet. The pointer follows the same rule as that of
// findEvent().
CalendarEvent* CalendarStore::addEvent(int recordId, const QDateTime& start, const QDateTime& end)
{
    ensureLoaded();
    // A number handed out again after a caller's rollback: what memory still holds of it is stale.
    if (m_positions.contains(recordId) || m_extra.count(recordId) > 0)
        forget({recordId});
    CalendarEvent e;
    e.RecordID = recordId;
    e.StartTime = start;
    e.EndTime = end;
    e.ResourceID = m_resourceId;
    e.AlarmSet = true;
    e.AlarmAdv = 15;
    e.AlarmAdvType = CalendarEvent::Minutes;
    e.SnoozeTime = calendarZeroDate();
    e.RepeatRangeEnd = calendarZeroDate();
    // Before the range has been read the event waits in m_extra; postEvents() writes both places,
    // so it is not lost.
    if (!m_rangeLoaded)
        return &m_extra.emplace(e.RecordID, e).first->second;
    m_positions.insert(e.RecordID, m_events.size());
    m_events.append(e);
    return &m_events.last();
}

// Opens no transaction of its own. It stops at the first failure, and the rows written before it
// stay written unless the caller rolls them back.
bool CalendarStore::postEvents(QString* error)
{
    ensureLoaded();
    const QSqlDatabase db = database();
    // The split relies on a comma and one space between the names in kColumns; another separator
    // would shift names against the bits of the mask.
    const QStringList columns = kColumns.split(QStringLiteral(", "));
    // Each statement is prepared once for all the events it writes; a change writes only the columns it changed,
    // so that clearing thousands of reminders touches no index it need not.
    std::unique_ptr<RawStatement> insert;
    QHash<quint32, std::shared_ptr<RawStatement>> updates;
    QList<int> changed;
    const auto write = [&](const CalendarEvent& e) {
        const auto saved = m_saved.constFind(e.RecordID);
        // No saved state means the table has not seen the event, so it is inserted; otherwise it
        // is compared with what was last written.
        if (saved == m_saved.constEnd()) {
            if (!insert) {
                insert = std::make_unique<RawStatement>(db,
                    QStringLiteral("insert into Events (RecordID, ") + kColumns + QStringLiteral(") values (?,")
                        + placeholders(kColumnCount) + QLatin1Char(')'));
            }
            insert->bind(1, qint64(e.RecordID));
            // Parameter 1 is the RecordID, so column 0 goes to parameter 2.
            for (int c = 0; c < kColumnCount; ++c)
                bindColumn(*insert, c + 2, e, c);
            if (!insert->run())
                return fail(error, insert->error());
        } else {
            const quint32 mask = changedColumns(*saved, e);
            if (mask == 0)
                return true;
            // Events with the same set of changed columns share one statement. Mask 257 gives "set
            // StartTime = ?, AlarmSet = ? where RecordID = ?" with parameters 1, 2 and 3, the id
            // coming last.
            std::shared_ptr<RawStatement>& update = updates[mask];
            if (!update) {
                QStringList sets;
                for (int c = 0; c < kColumnCount; ++c) {
                    if (mask & (1u << c))
                        sets << columns[c] + QStringLiteral(" = ?");
                }
                update = std::make_shared<RawStatement>(db,
                    QStringLiteral("update Events set ") + sets.join(QStringLiteral(", "))
                        + QStringLiteral(" where RecordID = ?"));
            }
            int index = 1;
            for (int c = 0; c < kColumnCount; ++c) {
                if (mask & (1u << c))
                    bindColumn(*update, index++, e, c);
            }
            update->bind(index, qint64(e.RecordID));
            if (!update->run())
                return fail(error, update->error());
        }
        // Updated row by row, so a call repeated after a failure does not write the finished
        // events again.
        m_saved.insert(e.RecordID, e);
        track(e);
        changed << e.RecordID;
        return true;
    };
    bool ok = true;
    for (const CalendarEvent& e : std::as_const(m_events)) {
        if (!(ok = write(e)))
            break;
    }
    for (auto it = m_extra.cbegin(); ok && it != m_extra.cend(); ++it)
        ok = write(it->second);
    // Sent after a failure too, because the events in the list did change in the table.
    if (!changed.isEmpty())
        emit eventsChanged(changed);
    return ok;
}

bool CalendarStore::deleteEvents(const QString& where, const QVariantList& values, QList<int>* removed, QString* error)
{
    // A load in progress may already have read rows that are about to go and would bring them back
    // when it ends.
    ensureLoaded();
    const QSqlDatabase db = database();
    QString err;
    QList<int> ids;
    // The ids are collected first, since after the delete nothing could tell which events memory
    // must drop.
    QSqlQuery q = Db::query(db, QStringLiteral("select RecordID from Events where ") + where, values, &err);
    while (q.next())
        ids << q.value(0).toInt();
    if (!err.isEmpty())
        return fail(error, err);
    if (!Db::exec(db, QStringLiteral("delete from Events where ") + where, values, error))
        return false;
    if (removed)
        *removed = ids;
    forget(ids);
    return true;
}

// Removes matching events from memory and leaves the table as it is. An id known by its alarm
// alone is not tested, as there is no event to pass to match.
void CalendarStore::forgetEvents(const std::function<bool(const CalendarEvent&)>& match)
{
    QList<int> ids;
    for (const CalendarEvent& e : std::as_const(m_events)) {
        if (match(e))
            ids << e.RecordID;
    }
    for (const auto& [id, e] : m_extra) {
        if (match(e))
            ids << id;
    }
    // The ids are gathered before anything is removed because forget() changes both containers
    // walked above.
    forget(ids);
}

void CalendarStore::forget(const QList<int>& ids)
{
    if (ids.isEmpty())
        return;
    // The set lets one pass over the list remove thousands of events without searching ids for
    // each.
    const QSet<int> gone(ids.cbegin(), ids.cend());
    m_events.removeIf([&](const CalendarEvent& e) { return gone.contains(e.RecordID); });
    m_positions.clear();
    // Removal shifts the later events: without the one at index 2 of five, those at 3 and 4 move
    // to 2 and 3, so the whole index is rebuilt.
    for (qsizetype i = 0; i < m_events.size(); ++i)
        m_positions.insert(m_events[i].RecordID, i);
    for (int id : ids) {
        m_extra.erase(id);
        m_saved.remove(id);
        m_alarms.erase(id);
        m_displaying.remove(id);
    }
    // Sent once all containers agree again, so a slot can query the store. The ids are those asked
    // for, held or not.
    emit eventsRemoved(ids);
}

// Marks a reminder as being shown, which keeps the checks each minute from reporting it again. The
// mark outlives a reload.
void CalendarStore::setDisplaying(int recordId, bool displaying)
{
    if (displaying)
        m_displaying.insert(recordId);
    else
        m_displaying.remove(recordId);
}

// The test of checkAlarms() for a single event, made from the event itself and not from m_alarms.
// Both comparisons are strict, so an alarm of 09:45:00 is due from 09:45:01.
bool CalendarStore::isDue(const CalendarEvent& event, const QDateTime& now) const
{
    if (!event.AlarmSet || m_displaying.contains(event.RecordID) || !event.StartTime.isValid())
        return false;
    const qint64 wallNow = wallSeconds(now);
    if (!(wallSeconds(event.StartTime) - leadSeconds(event.AlarmAdv, event.AlarmAdvType) < wallNow))
        return false;
    return !event.SnoozeTime.isValid() || wallSeconds(event.SnoozeTime) < wallNow;
}

void CalendarStore::followToday()
{
    // The loaded range follows the days while it is the range of today.
    const QDate today = Clock::today();
    // Equality with the last checked day means the range was standing on today. When both hold 4
    // May and today is the 5th, it moves on; a different day chosen by setActiveDate() stays.
    if (m_activeDate != today && m_activeDate == m_lastCheckDay) {
        m_activeDate = today;
        beginLoad(true);
    }
    m_lastCheckDay = today;
}

void CalendarStore::checkAlarms()
{
    if (!m_connected)
        return;
    followToday();
    // This check covers one the running load waits to post.
    m_checkWhenLoaded = false;
    // Finishes a running load at once, since a half-read set of alarms would miss some.
    if (!ensureLoaded())
        return;

    const qint64 now = wallSeconds(Clock::now());
    QList<int> due;
    for (const auto& [id, alarm] : m_alarms) {
        // Nothing is marked as reported: an alarm is signalled again at each check until it is
        // shown, snoozed, disarmed or removed.
        if (alarm.dueAt < now && alarm.snoozedUntil < now && !m_displaying.contains(id))
            due << id;
    }
    if (!due.isEmpty())
        emit alerted(due);
}

void CalendarStore::checkWhenLoaded()
{
    // The call was queued, and the timer may have been switched off before it ran.
    if (!m_alarmTimerEnabled)
        return;
    // Leaves the request to continueLoad(), which queues this method again when the load ends.
    // Without slices no such wait is needed, as checkAlarms() completes the load itself.
    if (m_load && m_sliceMs > 0)
        m_checkWhenLoaded = true;
    else
        checkAlarms();
}

void CalendarStore::setAlarmTimerEnabled(bool enabled)
{
    m_alarmTimerEnabled = enabled;
    // Switching on before the connection exists just sets the flag, and connectStore() then starts
    // the timer. A timer already running keeps its remaining time.
    if (!enabled)
        m_alarmTimer.stop();
    else if (m_connected && !m_alarmTimer.isActive())
        scheduleNextCheck(500);
}

void CalendarStore::scheduleNextCheck(int msec)
{
    m_alarmTimer.start(qMax(1, msec));
}

void CalendarStore::onAlarmTimer()
{
    // Done before the check is queued, so that on a new day the check finds the new load running
    // and waits for it.
    if (m_connected)
        followToday();
    // The check is an event of its own, never one with a slice of a load (that of a new day included); while the
    // events load in slices, it comes when they are all there.
    QMetaObject::invokeMethod(this, &CalendarStore::checkWhenLoaded, Qt::QueuedConnection);
    if (m_alarmTimerEnabled) {
        // At 10:20:15.250 the minute is 15250 ms old, so the next check comes in 44750 ms, at
        // 10:21:00. Working it out afresh keeps late timer events from adding up.
        const int intoMinute = Clock::now().time().msecsSinceStartOfDay() % 60000;
        scheduleNextCheck(60000 - intoMinute);
    }
}

#include "followup/logic/CalendarStore.h"

#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool boolOf(const QVariant& value)
{
    if (value.isNull())
        return false;
    const QString text = value.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("是")
        || text.toInt() != 0;
}

QVariant dateValue(const QDateTime& moment)
{
    return DbDates::bind(moment);
}

// The columns written for an event, in the order of eventValues().
const QString kColumns = QStringLiteral("StartTime, EndTime, ResourceID, Description, Notes, Category, "
                                        "AllDayEvent, DingPath, AlarmSet, AlarmAdvance, AlarmAdvanceType, "
                                        "SnoozeTime, RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, "
                                        "UserField1, UserField2, UserField3, UserField4, UserField5, UserField6, "
                                        "UserField7, UserField8, UserField9");

QVariantList eventValues(const CalendarEvent& e)
{
    QVariantList values {dateValue(e.StartTime), dateValue(e.EndTime), e.ResourceID, e.Description, e.Note, e.Category,
        e.AllDayEvent ? 1 : 0, e.AlarmWavPath, e.AlarmSet ? 1 : 0, e.AlarmAdv, e.AlarmAdvType, dateValue(e.SnoozeTime),
        e.RepeatCode, dateValue(e.RepeatRangeEnd), e.CustInterval};
    for (const QString& field : e.UserField)
        values << field;
    return values;
}

// A row of "select RecordID, <kColumns>": the columns in that order.
CalendarEvent eventFromQuery(const QSqlQuery& q)
{
    CalendarEvent e;
    e.RecordID = q.value(0).toInt();
    e.StartTime = DbDates::fromValue(q.value(1));
    e.EndTime = DbDates::fromValue(q.value(2));
    e.ResourceID = q.value(3).toInt();
    e.Description = q.value(4).toString();
    e.Note = q.value(5).toString();
    e.Category = q.value(6).toInt();
    e.AllDayEvent = boolOf(q.value(7));
    e.AlarmWavPath = q.value(8).toString();
    e.AlarmSet = boolOf(q.value(9));
    e.AlarmAdv = q.value(10).toInt();
    e.AlarmAdvType = q.value(11).toInt();
    e.SnoozeTime = DbDates::fromValue(q.value(12));
    e.RepeatCode = q.value(13).toInt();
    e.RepeatRangeEnd = DbDates::fromValue(q.value(14));
    e.CustInterval = q.value(15).toInt();
    for (int i = 0; i < 10; ++i)
        e.UserField[std::size_t(i)] = q.value(16 + i).toString();
    return e;
}
} // namespace

QDateTime calendarZeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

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

CalendarStore::CalendarStore(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{
    m_alarmTimer.setSingleShot(true);
    connect(&m_alarmTimer, &QTimer::timeout, this, &CalendarStore::onAlarmTimer);
}

CalendarStore::~CalendarStore() = default;

QSqlDatabase CalendarStore::database() const
{
    return Db::connection(m_connectionName);
}

bool CalendarStore::connectStore(QString* error)
{
    m_connected = false;
    if (!seedRecordIds(error) || !selectResource(error))
        return false;
    m_connected = true;
    m_lastCheckDay = Clock::today();
    if (!setActiveDate(m_lastCheckDay, error))
        return false;
    if (m_alarmTimerEnabled)
        scheduleNextCheck(500);
    return true;
}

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
    const int maxEvent = events.next() ? events.value(QStringLiteral("maxEventID")).toInt() : 0;
    QSqlQuery resources
        = Db::query(db, QStringLiteral("SELECT max(ResourceID) as MaxResourceID from Resources"), {}, &err);
    if (!err.isEmpty())
        return fail(error, err);
    const int maxResource = resources.next() ? resources.value(QStringLiteral("MaxResourceID")).toInt() : 0;
    return Db::exec(
        db, QStringLiteral("insert into RecordIDS(ResourceID,EventID) values(?,?)"), {maxResource, maxEvent}, error);
}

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

bool CalendarStore::setActiveDate(const QDate& date, QString* error)
{
    m_activeDate = date;
    return loadEvents(error);
}

bool CalendarStore::loadEvents(QString* error)
{
    m_events.clear();
    m_positions.clear();
    m_saved.clear();
    if (!m_connected)
        return fail(error, QStringLiteral("日历未连接"));
    QVariantList values;
    const QString where = filterCriteria(true, QDateTime(m_activeDate.addDays(-kDayBuffer), QTime(0, 0)),
        QDateTime(m_activeDate.addDays(kDayBuffer), QTime(23, 59, 59)), m_resourceId, &values);
    QString err;
    QSqlQuery q = Db::query(database(),
        QStringLiteral("select RecordID, ") + kColumns + QStringLiteral(" from Events where ") + where
            + QStringLiteral(" order by RecordID"),
        values, &err);
    if (!err.isEmpty())
        return fail(error, err);
    while (q.next()) {
        const CalendarEvent e = eventFromQuery(q);
        m_positions.insert(e.RecordID, m_events.size());
        m_events.append(e);
        m_saved.insert(e.RecordID, e);
    }
    return true;
}

CalendarEvent* CalendarStore::findEvent(int recordId)
{
    const auto it = m_positions.constFind(recordId);
    return it == m_positions.constEnd() ? nullptr : &m_events[*it];
}

bool CalendarStore::eventExists(int recordId) const
{
    if (m_positions.contains(recordId))
        return true;
    QString error;
    const QVariant found
        = Db::scalar(database(), QStringLiteral("select count(*) from Events where RecordID = ?"), {recordId}, &error);
    return !error.isEmpty() || found.toInt() > 0;
}

CalendarEvent* CalendarStore::addEvent(int recordId, const QDateTime& start, const QDateTime& end)
{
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
    m_positions.insert(e.RecordID, m_events.size());
    m_events.append(e);
    return &m_events.last();
}

bool CalendarStore::postEvents(QString* error)
{
    const QSqlDatabase db = database();
    QString placeholders;
    for (int i = 0; i < 25; ++i)
        placeholders += i ? QStringLiteral(",?") : QStringLiteral("?");
    const QString insert = QStringLiteral("insert into Events (RecordID, ") + kColumns + QStringLiteral(") values (?,")
        + placeholders + QLatin1Char(')');
    QString assignments = kColumns;
    assignments.replace(QStringLiteral(","), QStringLiteral(" = ?,"));
    const QString update
        = QStringLiteral("update Events set ") + assignments + QStringLiteral(" = ? where RecordID = ?");

    for (const CalendarEvent& e : std::as_const(m_events)) {
        const auto saved = m_saved.constFind(e.RecordID);
        if (saved != m_saved.constEnd() && *saved == e)
            continue;
        bool ok = false;
        if (saved == m_saved.constEnd())
            ok = Db::exec(db, insert, QVariantList {e.RecordID} + eventValues(e), error);
        else
            ok = Db::exec(db, update, eventValues(e) << e.RecordID, error);
        if (!ok)
            return false;
        m_saved.insert(e.RecordID, e);
    }
    return true;
}

void CalendarStore::setDisplaying(int recordId, bool displaying)
{
    if (displaying)
        m_displaying.insert(recordId);
    else
        m_displaying.remove(recordId);
}

bool CalendarStore::isDue(const CalendarEvent& event, const QDateTime& now) const
{
    if (!event.AlarmSet || m_displaying.contains(event.RecordID) || !event.StartTime.isValid())
        return false;
    if (!(event.alarmTime() < now))
        return false;
    return !event.SnoozeTime.isValid() || event.SnoozeTime < now;
}

void CalendarStore::checkAlarms()
{
    if (!m_connected)
        return;
    // The loaded range follows the days while it is the range of today.
    const QDate today = Clock::today();
    if (m_activeDate != today && m_activeDate == m_lastCheckDay)
        setActiveDate(today);
    m_lastCheckDay = today;

    const QDateTime now = Clock::now();
    // An alert may reload the events, so walk a copy and look each event up again.
    const QList<CalendarEvent> loaded = m_events;
    bool raised = false;
    for (const CalendarEvent& candidate : loaded) {
        const CalendarEvent* current = findEvent(candidate.RecordID);
        if (current && isDue(*current, now)) {
            emit alerted(*current);
            raised = true;
        }
    }
    if (raised)
        emit alertsRaised();
}

void CalendarStore::setAlarmTimerEnabled(bool enabled)
{
    m_alarmTimerEnabled = enabled;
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
    checkAlarms();
    if (m_alarmTimerEnabled) {
        const int intoMinute = Clock::now().time().msecsSinceStartOfDay() % 60000;
        scheduleNextCheck(60000 - intoMinute);
    }
}

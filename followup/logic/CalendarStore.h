#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <array>

/** One calendar event: the columns of `Events` under the planner's property names. */
struct CalendarEvent
{
    enum AdvanceType { Minutes = 0, Hours = 1, Days = 2 };

    int RecordID = 0;
    QDateTime StartTime;
    QDateTime EndTime;
    int ResourceID = 0;
    QString Description;
    QString Note; // Notes
    int Category = 0;
    bool AllDayEvent = false;
    QString AlarmWavPath; // DingPath
    bool AlarmSet = false;
    int AlarmAdv = 0; // AlarmAdvance
    int AlarmAdvType = Minutes; // AlarmAdvanceType
    QDateTime SnoozeTime;
    int RepeatCode = 0;
    QDateTime RepeatRangeEnd;
    int CustInterval = 0; // CustomInterval
    std::array<QString, 10> UserField;

    /// The moment the alarm is due: the start less the lead.
    QDateTime alarmTime() const;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

/** The zero date of the calendar tables: 1899-12-30 0:00. */
QDateTime calendarZeroDate();

/**
 * The calendar's data store on the tables Events, Resources and RecordIDS: it loads the events of
 * the resource "Admin" for a range of days, numbers new events from RecordIDS, writes changed events
 * back, and checks the armed alarms on a timer of the thread it lives on.
 */
class CalendarStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDayBuffer = 31;

    explicit CalendarStore(const QString& connectionName, QObject* parent = nullptr);
    ~CalendarStore() override;
    CalendarStore(const CalendarStore&) = delete;
    CalendarStore& operator=(const CalendarStore&) = delete;

    /// Seeds RecordIDS when it is empty, selects the resource "Admin" and loads its events.
    bool connectStore(QString* error = nullptr);
    bool isConnected() const { return m_connected; }
    QSqlDatabase database() const;
    int resourceId() const { return m_resourceId; }

    /// A new number for a table: the resource counter for "Resources", else the event counter.
    int nextId(const QString& tableName, QString* error = nullptr);

    /// The condition on Events for a range of days (or the whole resource), with its bound values.
    static QString filterCriteria(
        bool useRange, const QDateTime& start, const QDateTime& end, int resourceId, QVariantList* values);

    /// Loads the events from kDayBuffer days before to kDayBuffer days after this day.
    bool setActiveDate(const QDate& date, QString* error = nullptr);
    QDate activeDate() const { return m_activeDate; }
    /// Reloads the events of the current range; unposted changes are dropped.
    bool loadEvents(QString* error = nullptr);

    const QList<CalendarEvent>& events() const { return m_events; }
    /// The loaded event of that number, or null; the pointer is valid until the next load or add.
    CalendarEvent* findEvent(int recordId);
    /// True while the database holds an event of that number, loaded or not (true on a read error).
    bool eventExists(int recordId) const;
    /// Adds an event with that number: armed, 15 minutes' lead, the zero dates, no repeat.
    CalendarEvent* addEvent(int recordId, const QDateTime& start, const QDateTime& end);
    /// Writes new and changed events to the database.
    bool postEvents(QString* error = nullptr);

    /// Marks an event as being displayed: it raises no alert meanwhile.
    void setDisplaying(int recordId, bool displaying);
    bool isDue(const CalendarEvent& event, const QDateTime& now) const;
    /// Raises `alerted` for every loaded event whose alarm is armed and due.
    void checkAlarms();

    /// The alarm check: 500 ms after it starts, then at the start of every minute.
    void setAlarmTimerEnabled(bool enabled);
    bool alarmTimerEnabled() const { return m_alarmTimerEnabled; }
    const QTimer& alarmTimer() const { return m_alarmTimer; }

signals:
    void alerted(const CalendarEvent& event);
    /// After a check that raised at least one alert.
    void alertsRaised();

private:
    bool seedRecordIds(QString* error);
    bool selectResource(QString* error);
    void scheduleNextCheck(int msec);
    void onAlarmTimer();

    QString m_connectionName;
    bool m_connected = false;
    int m_resourceId = 0;
    QDate m_activeDate;
    QDate m_lastCheckDay;
    QList<CalendarEvent> m_events;
    QHash<int, qsizetype> m_positions; // RecordID to its place in m_events
    QHash<int, CalendarEvent> m_saved; // the events as the database holds them
    QSet<int> m_displaying;
    QTimer m_alarmTimer;
    bool m_alarmTimerEnabled = true;
};

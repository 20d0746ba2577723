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
#include <functional>
#include <map>
#include <memory>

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
 * The calendar's data store on the tables Events, Resources and RecordIDS: it loads the events of the resource
 * "Admin" that occur in a range of days, keeps the armed alarms of that range in a compact table of its own (so
 * that thousands of due reminders cost neither memory nor time), numbers new events from RecordIDS, writes changed
 * events back, and checks the armed alarms on a timer of the thread it lives on.
 *
 * Loading may run in slices between the events of the thread (setIncrementalLoading), so that a large calendar
 * never holds the window thread for long; anything that reads or writes events finishes a running load first.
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

    /// The store's own loads (at connect and when the day changes) run in slices of at most `sliceMs`
    /// milliseconds, handing the thread back between them (0: at once). Loads asked for are done at once.
    void setIncrementalLoading(int sliceMs) { m_sliceMs = sliceMs; }
    bool isLoading() const { return m_load != nullptr; }
    /// Finishes a running load at once; false with the error when it failed.
    bool finishLoading(QString* error = nullptr);

    /// Loads the events from kDayBuffer days before to kDayBuffer days after this day.
    bool setActiveDate(const QDate& date, QString* error = nullptr);
    QDate activeDate() const { return m_activeDate; }
    /// Reloads the events of the current range; unposted changes are dropped.
    bool loadEvents(QString* error = nullptr);

    /// The events that occur in the range, by number (read when first asked for).
    const QList<CalendarEvent>& events();
    /// Number of armed alarms the store watches.
    int watchedAlarms() const { return int(m_alarms.size()); }
    /**
     * The event of that number when the store holds it: one of the range, or one whose armed alarm it watches
     * (read from the table when first asked for). Null otherwise. The pointer is valid until the next load.
     */
    CalendarEvent* findEvent(int recordId);
    /// The event of that number when the store has it in memory (nothing is read); null otherwise.
    const CalendarEvent* heldEvent(int recordId) const;
    /// Reads the events of these numbers into the store at once (numbers it does not hold are left out).
    bool fetchEvents(const QList<int>& recordIds, QString* error = nullptr);
    /// The events of these numbers as the store or else the table holds them, without keeping them.
    QHash<int, CalendarEvent> readEvents(const QList<int>& recordIds, QString* error = nullptr);
    /// Reads the events of these numbers from a connection in one statement (numbers not in the table are left out).
    static bool readEventsAt(
        const QSqlDatabase& db, const QList<int>& recordIds, QList<CalendarEvent>* events, QString* error = nullptr);
    /// True when the store holds the event of that number or watches its alarm (nothing is read).
    bool knows(int recordId) const;
    /// Events written to the table other than through the store (by another connection, or by statements over
    /// many rows): what memory holds of them, and their alarms, follow.
    void takeWritten(const QList<CalendarEvent>& events);
    /// True while the database holds an event of that number, loaded or not (true on a read error).
    bool eventExists(int recordId);
    /// Adds an event with that number: armed, 15 minutes' lead, the zero dates, no repeat.
    CalendarEvent* addEvent(int recordId, const QDateTime& start, const QDateTime& end);
    /// Writes new and changed events to the database.
    bool postEvents(QString* error = nullptr);
    /// Deletes the events a condition on Events selects and drops them from the store; `removed` gets their numbers.
    bool deleteEvents(
        const QString& where, const QVariantList& values, QList<int>* removed = nullptr, QString* error = nullptr);

    /// Drops the events in memory that match, whether the table still holds them or not (a caller's rollback).
    void forgetEvents(const std::function<bool(const CalendarEvent&)>& match);

    /// Marks an event as being displayed: it raises no alert meanwhile.
    void setDisplaying(int recordId, bool displaying);
    bool isDue(const CalendarEvent& event, const QDateTime& now) const;
    /// Raises `alerted` once with every watched alarm that is due.
    void checkAlarms();

    /// The alarm check: 500 ms after it starts, then at the start of every minute.
    void setAlarmTimerEnabled(bool enabled);
    bool alarmTimerEnabled() const { return m_alarmTimerEnabled; }
    const QTimer& alarmTimer() const { return m_alarmTimer; }

signals:
    /// The armed alarms a check found due, by number (never empty); their events are reached through findEvent.
    void alerted(const QList<int>& recordIds);
    /// Events left the store and the table.
    void eventsRemoved(const QList<int>& recordIds);
    /// Events were written with new values.
    void eventsChanged(const QList<int>& recordIds);
    /// The store was loaded anew: what it held before may be gone.
    void reloaded();

private:
    struct Alarm
    {
        qint64 dueAt = 0; // wall-clock seconds: the start less the lead
        qint64 snoozedUntil = 0;
    };
    struct Load;

    bool seedRecordIds(QString* error);
    bool selectResource(QString* error);
    void scheduleNextCheck(int msec);
    void followToday();
    bool beginLoad(bool inSlices, QString* error = nullptr);
    bool loadRange(QString* error);
    void forget(const QList<int>& recordIds);
    void onAlarmTimer();
    /// The timer's check: at once, or after a load running in slices, as an event of its own.
    void checkWhenLoaded();

    QDateTime rangeStart() const;
    QDateTime rangeEnd() const;
    bool inRange(const CalendarEvent& e) const;
    bool watched(const CalendarEvent& e) const;
    void track(const CalendarEvent& e);
    /// Reads rows of the running load for at most `budgetMs` (0: to the end); false on a read error.
    bool continueLoad(int budgetMs, QString* error);
    void loadSlice();
    bool ensureLoaded();

    QString m_connectionName;
    bool m_connected = false;
    int m_resourceId = 0;
    QDate m_activeDate;
    QDate m_lastCheckDay;
    QList<CalendarEvent> m_events; // the range, once asked for
    bool m_rangeLoaded = false;
    QHash<int, qsizetype> m_positions; // RecordID to its place in m_events
    std::map<int, CalendarEvent> m_extra; // watched events outside the range, read when asked for
    QHash<int, CalendarEvent> m_saved; // the events as the database holds them
    std::map<int, Alarm> m_alarms; // armed alarms of the range, by number
    QSet<int> m_displaying;
    std::unique_ptr<Load> m_load;
    int m_sliceMs = 0;
    bool m_checkWhenLoaded = false;
    QTimer m_alarmTimer;
    bool m_alarmTimerEnabled = true;
};

#pragma once

#include "core/DealingScope.h"
#include "followup/logic/CalendarStore.h"
#include "platform/FormBase.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class CalendarSource;
class PendingReminderModel;
class QCalendarWidget;
class QCheckBox;
class QSlider;
class QTimer;
class QToolButton;
class TVpDayView;
class TVpMonthView;
class TVpWeekView;
class TYueCalendar;
class CalendarView;
class WorkerJob;

/**
 * The calendar window: lives from the start to the end of the program, hidden until asked for.
 * It holds the calendar store, writes the reminders of the other windows, and gathers the reminders
 * that come due in the pending list of the pending-reminder window.
 */
class TFMySch : public FormBase
{
    Q_OBJECT
public:
    explicit TFMySch(QWidget* owner = nullptr);
    ~TFMySch() override;

    CalendarStore& store() { return *VpFlexDataStore1; }

    /// Replaces the reminder of a kind and key (see Reminders::DoMyEvent); the replaced one leaves the pending list.
    bool DoMyEvent(const QString& sFlag, const QString& sKeyId, const QString& sDescription, const QString& sNote,
        const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime, bool checkboxState, int iPreMin,
        QString* error = nullptr);
    QString gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay) const;
    QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear) const;

    /// While set, no reminder pops up and the pending list is not rebuilt.
    void setDealing(bool aDealing) { m_dealing = aDealing; }
    bool isDealing() const { return m_dealing; }
    /// Holds the dealing flag for the life of a handler, and gives back what it was before.
    using Dealing = DealingScope;

    /// Brings the pending-reminder window back over the newest window.
    void reOpen();
    void showNotice(const QString& sEventId);
    /// Opens a pending reminder's event in the event dialog.
    void openEvent(const QString& sEventId);
    void refreshNoticeList(const QString& sEventId);
    /// Clears a pending reminder: its next occurrence, or disarmed. False (the reminder stays pending) when it is
    /// not held or not saved; `error` then says why.
    bool ToDeleteEvent(const QString& sEventId, QString* error = nullptr);
    /// Clears several pending reminders in one transaction; answers those cleared (they leave the pending list).
    QList<int> clearNotices(const QList<int>& recordIds, QString* error = nullptr);
    /**
     * Clears pending reminders on a worker with its own connection, in one transaction: those the calendar holds
     * leave the pending list at once and raise no alert while the write runs; when it fails they come back at the
     * next check, and the user is told why. Answers how many numbers the calendar no longer holds (they stay).
     */
    int clearNoticesLater(const QList<int>& recordIds);
    /// True while a clearing started by clearNoticesLater is being written.
    bool isClearing() const { return !m_clearJobs.isEmpty(); }
    /// Postpones a pending reminder. False when it is not held or not saved.
    bool calcSnooze(const QString& sEventId, const QDateTime& DTSnooze, QString* error = nullptr);
    /// Postpones several pending reminders in one transaction; answers those postponed.
    QList<int> snoozeNotices(const QList<int>& recordIds, const QDateTime& DTSnooze, QString* error = nullptr);
    void deleteNoticeList(const QString& sEventId);
    QString dealMin(const QDateTime& dtDateTime, int repeatCode, int custInterval) const;
    QString ToCnWeek(const QDate& CuDate) const;
    QDate getMyWeekDate(int iyear, int iMonth, int iweekNo, int iWeekDay) const;

    /// The store's alert for the events one check found due.
    void VpFlexDataStore1Alert(const QList<int>& recordIds);

    // The window: a navigation calendar and a lunar calendar beside a day, week or month view of the events.
    /// Shows arrangement 1 (one day), 2 (days as the slider says), 3 (the week) or 4 (the month).
    void setActivePage(int pageNo);
    int activePage() const { return m_page; }
    void SB_todayClick();
    void SB_dayClick() { setActivePage(2); }
    void SB_allWeekClick() { setActivePage(3); }
    void SB_monthClick() { setActivePage(4); }
    /// The date the views show (the navigation calendar's).
    QDate shownDate() const;
    TVpDayView* dayView() const { return VpDV_main; }
    TVpWeekView* weekView() const { return VpWV_main; }
    TVpMonthView* monthView() const { return VpMV_main; }
    /// The view of the active arrangement.
    CalendarView* activeView() const;
    CalendarSource* viewSource() const { return m_source; }
    /// Opens an event of a view: a reminder in the window of its own record, the user's own event in the
    /// event dialog.
    void openOccurrence(int recordId);
    /// A new event of the user's own, in the event dialog; true when it was written.
    bool newEvent(const QDateTime& start, bool allDay);
    /// Deletes an event of the user's own after a question; reminders of records are not deleted here.
    bool deleteOccurrence(int recordId);

    /// Event numbers of the pending list, in the order they first alerted.
    QStringList noticeIds() const;
    /// The pending list, as the pending-reminder window shows it.
    PendingReminderModel* pendingList() const { return m_pending; }

signals:
    /// A clearing started by clearNoticesLater was written (or failed, and nothing was).
    void noticesCleared(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    /// Marks today's date red and bold in the navigation calendar, and moves the mark on after midnight.
    void markToday();
    void navigationChanged();
    void lunarChanged();
    void showDate(const QDate& date);
    void eventMenu(int recordId, const QPoint& globalPos);
    /// After an event changed outside the store's own writes: the store, the pending list and the views follow.
    void eventsWritten();

    static bool loginWindowExists();
    static bool quietForeground();
    void createNoticeWindow();
    void pendingShrank();

    CalendarStore* VpFlexDataStore1 = nullptr;
    PendingReminderModel* m_pending = nullptr;
    bool m_dealing = false;
    bool m_reOpenQueued = false;
    bool m_showQueued = false;
    QList<WorkerJob*> m_clearJobs;

    QCalendarWidget* VpCal_main = nullptr;
    QTimer* m_dayTimer = nullptr;
    QDate m_markedToday;
    TYueCalendar* CnBirth = nullptr;
    QToolButton* SB_today = nullptr;
    QToolButton* SB_day = nullptr;
    QToolButton* SB_allWeek = nullptr;
    QToolButton* SB_month = nullptr;
    QWidget* P_dayCtrl = nullptr;
    QSlider* TrackBar1 = nullptr;
    QCheckBox* CB_includeWeekEnd = nullptr;
    TVpDayView* VpDV_main = nullptr;
    TVpWeekView* VpWV_main = nullptr;
    TVpMonthView* VpMV_main = nullptr;
    CalendarSource* m_source = nullptr;
    int m_page = 1;
    bool m_moving = false; // one month calendar is being moved to the other's date
};

extern QPointer<TFMySch> FMySch;

/** The calendar window's store, or, while there is no calendar window, a store of its own on the shared connection. */
class CalendarAccess
{
public:
    CalendarAccess();
    ~CalendarAccess();
    CalendarAccess(const CalendarAccess&) = delete;
    CalendarAccess& operator=(const CalendarAccess&) = delete;

    CalendarStore& store() { return *m_store; }

private:
    std::unique_ptr<CalendarStore> m_own;
    CalendarStore* m_store = nullptr;
};

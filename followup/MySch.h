#pragma once

#include "followup/logic/CalendarStore.h"
#include "platform/FormBase.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class PendingReminderModel;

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
    /** Holds the dealing flag for the life of a handler, and gives back what it was before. */
    class Dealing
    {
    public:
        Dealing();
        ~Dealing();
        Dealing(const Dealing&) = delete;
        Dealing& operator=(const Dealing&) = delete;

    private:
        QPointer<TFMySch> m_calendar;
        bool m_before = false;
    };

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
    /// Postpones a pending reminder. False when it is not held or not saved.
    bool calcSnooze(const QString& sEventId, const QDateTime& DTSnooze, QString* error = nullptr);
    /// Postpones several pending reminders in one transaction; answers those postponed.
    QList<int> snoozeNotices(const QList<int>& recordIds, const QDateTime& DTSnooze, QString* error = nullptr);
    void deleteNoticeList(const QString& sEventId);
    QString dealMin(const QDateTime& dtDateTime, int repeatCode, int custInterval) const;
    QString ToCnWeek(const QDate& CuDate) const;
    QDate getMyWeekDate(int iyear, int iMonth, int iweekNo, int iWeekDay) const;

    /// The store's alert for a due event.
    void VpFlexDataStore1Alert(int recordId);

    /// Event numbers of the pending list, in the order they first alerted.
    QStringList noticeIds() const;
    /// The pending list, as the pending-reminder window shows it.
    PendingReminderModel* pendingList() const { return m_pending; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static bool loginWindowExists();
    static bool quietForeground();
    void createNoticeWindow();
    void showAlerted();
    void pendingShrank();

    CalendarStore* VpFlexDataStore1 = nullptr;
    PendingReminderModel* m_pending = nullptr;
    QList<int> m_alertedNow; // new reminders of the running check
    int m_lastAlerted = 0; // taken by alerts of the running check, shown when it ends
    bool m_windowMadeNow = false;
    bool m_quietKnown = false; // whether this check's alerts are silenced is asked once per check
    bool m_quiet = false;
    bool m_dealing = false;
    bool m_reOpenQueued = false;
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

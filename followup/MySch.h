#pragma once

#include "followup/logic/CalendarStore.h"
#include "platform/FormBase.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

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

    /// Replaces the reminder of a kind and key (see Reminders::DoMyEvent) and empties the pending list.
    bool DoMyEvent(const QString& sFlag, const QString& sKeyId, const QString& sDescription, const QString& sNote,
        const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime, bool checkboxState, int iPreMin,
        QString* error = nullptr);
    QString gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay) const;
    QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear) const;

    /// While set, no reminder pops up and the pending list is not rebuilt.
    void setDealing(bool aDealing) { m_dealing = aDealing; }
    bool isDealing() const { return m_dealing; }
    /// Brings the pending-reminder window back over the newest window.
    void reOpen();
    void showNotice(const QString& sEventId);
    /// Opens a pending reminder's event in the event dialog.
    void openEvent(const QString& sEventId);
    void refreshNoticeList(const QString& sEventId);
    /// Clears a pending reminder: its next occurrence, or disarmed. False when it is not loaded or not saved.
    bool ToDeleteEvent(const QString& sEventId);
    /// Postpones a pending reminder. False when it is not loaded or not saved.
    bool calcSnooze(const QString& sEventId, const QDateTime& DTSnooze);
    void deleteNoticeList(const QString& sEventId);
    QString dealMin(const QDateTime& dtDateTime, int repeatCode, int custInterval) const;
    QString ToCnWeek(const QDate& CuDate) const;
    QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay) const;

    /// The store's alert for a due event.
    void VpFlexDataStore1Alert(const CalendarEvent& event);

    /// Event numbers of the pending list, in the order they first alerted.
    QStringList noticeIds() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct PendingItem
    {
        QString id;
        CalendarEvent event; // as last seen, for when the store no longer holds it
    };

    static bool loginWindowExists();
    static bool quietForeground();
    static QWidget* mainWindow();
    int pendingIndex(const QString& id) const;
    QList<QStringList> noticeRows(bool alert);
    /// Drops pending items whose event is gone from the database (deleted with its customer, say).
    void dropDeletedItems();
    void createNoticeWindow();
    void showAlerted();

    CalendarStore* VpFlexDataStore1 = nullptr;
    QList<PendingItem> m_noticeList;
    QSet<QString> m_pendingIds; // the ids of m_noticeList, for fast lookups
    QString m_lastAlerted; // taken by alerts of the running check, shown when it ends
    bool m_dealing = false;
};

extern QPointer<TFMySch> FMySch;

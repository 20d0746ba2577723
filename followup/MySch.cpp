#include "followup/MySch.h"

#include "core/logic/UnitDM.h"
#include "followup/EventEditDlg.h"
#include "followup/NoticeWin.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/LockState.h"

#include <QApplication>
#include <QCloseEvent>

QPointer<TFMySch> FMySch;

TFMySch::TFMySch(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFMySch"));
    setWindowTitle(QStringLiteral("日历"));
    setFreeOnClose(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(971, 653);

    VpFlexDataStore1 = new CalendarStore(TDM_ADOConn::kConnectionName, this);
    connect(VpFlexDataStore1, &CalendarStore::alerted, this, &TFMySch::VpFlexDataStore1Alert);
    connect(VpFlexDataStore1, &CalendarStore::alertsRaised, this, &TFMySch::showAlerted);
    QString error;
    if (!VpFlexDataStore1->connectStore(&error))
        qWarning("The calendar store could not connect: %s", qPrintable(error));
    DM_ADOConn->setNoticeHandler([this] { reOpen(); });
}

TFMySch::~TFMySch()
{
    if (DM_ADOConn)
        DM_ADOConn->setNoticeHandler(nullptr);
    delete FNoticeWin.data();
}

bool TFMySch::DoMyEvent(const QString& sFlag, const QString& sKeyId, const QString& sDescription, const QString& sNote,
    const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime, bool checkboxState, int iPreMin,
    QString* error)
{
    // The loaded events are replaced: no pending item may stand for an old one.
    m_noticeList.clear();
    m_pendingIds.clear();
    return Reminders::DoMyEvent(*VpFlexDataStore1, sFlag, sKeyId, sDescription, sNote, hzDate, beginTime, endTime,
        checkboxState, iPreMin, error);
}

QString TFMySch::gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay) const
{
    return Reminders::gLToNL(glDate, HzYear, HzMonth, HzDay);
}

QDate TFMySch::nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear) const
{
    return Reminders::nlToGl(thisBirth, sHzDate, iNextYear);
}

QString TFMySch::dealMin(const QDateTime& dtDateTime, int, int) const
{
    return Reminders::dealMin(dtDateTime, Clock::now());
}

QString TFMySch::ToCnWeek(const QDate& CuDate) const
{
    return Reminders::ToCnWeek(CuDate);
}

QDate TFMySch::getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay) const
{
    return Reminders::getMyWeekDate(iyear, imonth, iweekNo, iWeekDay);
}

QStringList TFMySch::noticeIds() const
{
    QStringList ids;
    for (const PendingItem& item : m_noticeList)
        ids << item.id;
    return ids;
}

int TFMySch::pendingIndex(const QString& id) const
{
    if (!m_pendingIds.contains(id))
        return -1;
    for (int i = 0; i < m_noticeList.size(); ++i) {
        if (m_noticeList[i].id == id)
            return i;
    }
    return -1;
}

QWidget* TFMySch::mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("TFMainFrm"))
            return w;
    }
    return nullptr;
}

bool TFMySch::loginWindowExists()
{
    // Locked, the windows wait for the unlock login: no reminder shows over them.
    if (LockState::isLocked())
        return true;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("TFLogin") && w->windowTitle() == QStringLiteral("系统登录"))
            return true;
    }
    return false;
}

bool TFMySch::quietForeground()
{
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return false;
    const QString name = QString::fromLatin1(active->metaObject()->className());
    return name.compare(QLatin1String("TDlgEventEdit"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("TFMySch"), Qt::CaseInsensitive) == 0;
}

void TFMySch::createNoticeWindow()
{
    FNoticeWin = new TFNoticeWin(mainWindow());
}

QList<QStringList> TFMySch::noticeRows(bool alert)
{
    const QDateTime now = Clock::now();
    QList<QStringList> rows;
    for (PendingItem& item : m_noticeList) {
        if (const CalendarEvent* loaded = VpFlexDataStore1->findEvent(item.id.toInt()))
            item.event = *loaded;
        rows << Reminders::noticeRow(
            item.event, now, alert ? Reminders::RowVariant::Alert : Reminders::RowVariant::Rebuild);
    }
    return rows;
}

void TFMySch::VpFlexDataStore1Alert(const CalendarEvent& event)
{
    if (m_dealing || quietForeground() || loginWindowExists())
        return;
    const int id = event.RecordID;
    VpFlexDataStore1->setDisplaying(id, true);
    const QString key = QString::number(id);
    if (!m_pendingIds.contains(key)) {
        m_pendingIds.insert(key);
        m_noticeList.append(PendingItem {key, event});
    }
    if (!FNoticeWin)
        createNoticeWindow();
    // One check can raise hundreds of alerts: the window is filled once, after the last of them.
    m_lastAlerted = key;
    VpFlexDataStore1->setDisplaying(id, false);
}

void TFMySch::showAlerted()
{
    if (m_lastAlerted.isEmpty())
        return;
    showNotice(m_lastAlerted);
    m_lastAlerted.clear();
}

void TFMySch::dropDeletedItems()
{
    for (qsizetype i = m_noticeList.size() - 1; i >= 0; --i) {
        const QString id = m_noticeList.at(i).id;
        if (!VpFlexDataStore1->eventExists(id.toInt())) {
            m_noticeList.removeAt(i);
            m_pendingIds.remove(id);
        }
    }
}

void TFMySch::showNotice(const QString&)
{
    dropDeletedItems();
    if (m_noticeList.isEmpty() || !FNoticeWin)
        return;
    TFNoticeWin* win = FNoticeWin;
    win->setReminderRows(noticeRows(true));
    win->setWindowTitle(QString::number(m_noticeList.size()) + QStringLiteral("个提醒"));
    if (!win->isMinimized()) {
        win->show();
        win->raise();
    } else if (!win->isVisible()) {
        win->showMinimized();
    }
    win->selectAdvGridRow(1);
    QApplication::alert(win, 1000);
}

void TFMySch::reOpen()
{
    if (m_dealing || !FNoticeWin)
        return;
    // A new window, so that it stands over the newest one.
    TFNoticeWin* old = FNoticeWin;
    old->hide();
    old->deleteLater();
    createNoticeWindow();
    dropDeletedItems();
    if (m_noticeList.isEmpty())
        return;
    TFNoticeWin* win = FNoticeWin;
    win->setWindowTitle(QString::number(m_noticeList.size()) + QStringLiteral("个提醒"));
    win->setReminderRows(noticeRows(false));
    win->showMinimized();
    win->selectAdvGridRow(1);
    QApplication::alert(win, 1000);
}

void TFMySch::deleteNoticeList(const QString& sEventId)
{
    const int index = pendingIndex(sEventId);
    if (index >= 0) {
        m_noticeList.removeAt(index);
        m_pendingIds.remove(sEventId);
    }
}

bool TFMySch::ToDeleteEvent(const QString& sEventId)
{
    if (!VpFlexDataStore1->findEvent(sEventId.toInt()))
        return false;
    QString error;
    const bool saved = Reminders::clearReminder(*VpFlexDataStore1, sEventId.toInt(), &error);
    if (!saved) {
        // The database keeps the reminder; it comes back at the next check.
        qWarning("A reminder could not be cleared: %s", qPrintable(error));
        VpFlexDataStore1->loadEvents();
    }
    deleteNoticeList(sEventId);
    return saved;
}

bool TFMySch::calcSnooze(const QString& sEventId, const QDateTime& DTSnooze)
{
    if (!VpFlexDataStore1->findEvent(sEventId.toInt()))
        return false;
    QString error;
    const bool saved = Reminders::snoozeReminder(*VpFlexDataStore1, sEventId.toInt(), DTSnooze, &error);
    if (!saved) {
        qWarning("A reminder could not be postponed: %s", qPrintable(error));
        VpFlexDataStore1->loadEvents();
    }
    deleteNoticeList(sEventId);
    return saved;
}

void TFMySch::openEvent(const QString& sEventId)
{
    if (pendingIndex(sEventId) < 0)
        return;
    const int id = sEventId.toInt();
    const CalendarEvent* loaded = VpFlexDataStore1->findEvent(id);
    if (!loaded)
        return;
    CalendarEvent edited = *loaded;
    TDlgEventEdit dialog(FNoticeWin ? static_cast<QWidget*>(FNoticeWin.data()) : this);
    if (!dialog.Execute(edited))
        return;
    // The dialog's loop may have reloaded the store: look the event up again.
    if (CalendarEvent* current = VpFlexDataStore1->findEvent(id)) {
        *current = edited;
        QString error;
        if (!VpFlexDataStore1->postEvents(&error)) {
            qWarning("An event could not be saved: %s", qPrintable(error));
            VpFlexDataStore1->loadEvents();
        }
    }
    refreshNoticeList(sEventId);
}

void TFMySch::refreshNoticeList(const QString& sEventId)
{
    if (m_noticeList.isEmpty())
        return;
    if (VpFlexDataStore1->events().isEmpty()) {
        m_noticeList.clear();
        m_pendingIds.clear();
    } else {
        for (int i = int(m_noticeList.size()) - 1; i >= 0; --i) {
            const CalendarEvent* e = VpFlexDataStore1->findEvent(m_noticeList[i].id.toInt());
            if (e && !e->AlarmSet) {
                m_pendingIds.remove(m_noticeList[i].id);
                m_noticeList.removeAt(i);
            }
        }
    }
    if (m_noticeList.isEmpty() && FNoticeWin) {
        // No reminder is left to show: a stale row must not be cleared a second time.
        FNoticeWin->setReminderRows({});
        FNoticeWin->setWindowTitle(QStringLiteral("0个提醒"));
        FNoticeWin->hide();
        return;
    }
    showNotice(sEventId);
}

void TFMySch::closeEvent(QCloseEvent* event)
{
    // The close box only hides the calendar.
    event->ignore();
    hide();
}

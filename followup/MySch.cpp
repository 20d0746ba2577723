#include "followup/MySch.h"

#include "core/logic/UnitDM.h"
#include "followup/EventEditDlg.h"
#include "followup/NoticeWin.h"
#include "followup/logic/PendingReminders.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/LockState.h"

#include <QApplication>
#include <QCloseEvent>

QPointer<TFMySch> FMySch;

namespace {
// The longest the calendar holds the window thread while it loads its events.
constexpr int kLoadSliceMs = 20;

} // namespace

CalendarAccess::CalendarAccess()
{
    if (FMySch) {
        m_store = &FMySch->store();
        return;
    }
    m_own = std::make_unique<CalendarStore>(TDM_ADOConn::kConnectionName);
    m_own->setAlarmTimerEnabled(false);
    QString error;
    if (!m_own->connectStore(&error))
        qWarning("The calendar store could not connect: %s", qPrintable(error));
    m_store = m_own.get();
}

CalendarAccess::~CalendarAccess() = default;

TFMySch::Dealing::Dealing()
    : m_calendar(FMySch)
{
    if (m_calendar) {
        m_before = m_calendar->isDealing();
        m_calendar->setDealing(true);
    }
}

TFMySch::Dealing::~Dealing()
{
    if (m_calendar)
        m_calendar->setDealing(m_before);
}

TFMySch::TFMySch(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFMySch"));
    setWindowTitle(QStringLiteral("日历"));
    setFreeOnClose(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(971, 653);

    VpFlexDataStore1 = new CalendarStore(TDM_ADOConn::kConnectionName, this);
    VpFlexDataStore1->setIncrementalLoading(kLoadSliceMs);
    m_pending = new PendingReminderModel(*VpFlexDataStore1, this);
    connect(VpFlexDataStore1, &CalendarStore::alerted, this, &TFMySch::VpFlexDataStore1Alert);
    connect(VpFlexDataStore1, &CalendarStore::alertsRaised, this, &TFMySch::showAlerted);
    connect(VpFlexDataStore1, &CalendarStore::eventsRemoved, this, &TFMySch::pendingShrank);
    QString error;
    if (!VpFlexDataStore1->connectStore(&error))
        qWarning("The calendar store could not connect: %s", qPrintable(error));
    // Another database file: its events and reminders.
    connect(DM_ADOConn, &TDM_ADOConn::databaseChanged, this, [this] {
        QString problem;
        if (!VpFlexDataStore1->connectStore(&problem))
            qWarning("The calendar store could not connect: %s", qPrintable(problem));
    });
    // A window being shown is not modal yet: the pending window is made anew just after, so that it stands
    // over that window and stays usable while it is open.
    DM_ADOConn->setNoticeHandler([this] {
        // While dealing (a caller's card coming up in front) the window shown brings nothing back over itself.
        if (m_reOpenQueued || m_dealing)
            return;
        m_reOpenQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_reOpenQueued = false;
                reOpen();
            },
            Qt::QueuedConnection);
    });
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
    // The store drops the replaced events, and the pending list drops their reminders with them; the other
    // pending reminders stay, for their events are untouched.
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
    for (int id : m_pending->ids())
        ids << QString::number(id);
    return ids;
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
    FNoticeWin = new TFNoticeWin(m_pending);
}

void TFMySch::VpFlexDataStore1Alert(int recordId)
{
    // One check raises an alert for every due reminder: whether they are silenced is asked once per check.
    if (!m_quietKnown) {
        m_quiet = m_dealing || quietForeground() || loginWindowExists();
        m_quietKnown = true;
    }
    if (m_quiet)
        return;
    VpFlexDataStore1->setDisplaying(recordId, true);
    if (!m_pending->contains(recordId))
        m_alertedNow << recordId;
    if (!FNoticeWin) {
        createNoticeWindow();
        m_windowMadeNow = true;
    }
    m_lastAlerted = recordId;
    VpFlexDataStore1->setDisplaying(recordId, false);
}

void TFMySch::showAlerted()
{
    m_quietKnown = false;
    if (m_lastAlerted == 0)
        return;
    const int last = m_lastAlerted;
    m_lastAlerted = 0;
    const bool grown = !m_alertedNow.isEmpty();
    m_pending->append(m_alertedNow);
    m_alertedNow.clear();
    const bool madeNow = m_windowMadeNow;
    m_windowMadeNow = false;
    // Nothing new came due: the rows stay as they are (only their due texts move on), and the window keeps
    // its place and the user's selection.
    if (!grown && !madeNow && FNoticeWin && FNoticeWin->isVisible()) {
        m_pending->setVariant(Reminders::RowVariant::Alert);
        m_pending->refreshTexts();
        return;
    }
    showNotice(QString::number(last));
}

void TFMySch::showNotice(const QString&)
{
    if (m_pending->isEmpty() || !FNoticeWin)
        return;
    TFNoticeWin* win = FNoticeWin;
    m_pending->setVariant(Reminders::RowVariant::Alert);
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
    // A new window, so that it stands over the newest one; the pending rows are not made again.
    TFNoticeWin* old = FNoticeWin;
    old->hide();
    old->deleteLater();
    createNoticeWindow();
    if (m_pending->isEmpty())
        return;
    TFNoticeWin* win = FNoticeWin;
    m_pending->setVariant(Reminders::RowVariant::Rebuild);
    win->showMinimized();
    win->selectAdvGridRow(1);
    QApplication::alert(win, 1000);
}

void TFMySch::pendingShrank()
{
    // Reminders that left the list elsewhere: with none left, the window has nothing to show.
    if (m_pending->isEmpty() && FNoticeWin)
        FNoticeWin->hide();
}

void TFMySch::deleteNoticeList(const QString& sEventId)
{
    m_pending->remove({sEventId.toInt()});
}

bool TFMySch::ToDeleteEvent(const QString& sEventId, QString* error)
{
    return !clearNotices({sEventId.toInt()}, error).isEmpty();
}

QList<int> TFMySch::clearNotices(const QList<int>& recordIds, QString* error)
{
    QList<int> cleared;
    QString why;
    if (!Reminders::clearReminders(*VpFlexDataStore1, recordIds, &cleared, &why)) {
        // The database keeps the reminders; they stay pending.
        if (error)
            *error = why;
        return {};
    }
    m_pending->remove(cleared);
    return cleared;
}

bool TFMySch::calcSnooze(const QString& sEventId, const QDateTime& DTSnooze, QString* error)
{
    return !snoozeNotices({sEventId.toInt()}, DTSnooze, error).isEmpty();
}

QList<int> TFMySch::snoozeNotices(const QList<int>& recordIds, const QDateTime& DTSnooze, QString* error)
{
    QList<int> snoozed;
    QString why;
    if (!Reminders::snoozeReminders(*VpFlexDataStore1, recordIds, DTSnooze, &snoozed, &why)) {
        if (error)
            *error = why;
        return {};
    }
    m_pending->remove(snoozed);
    return snoozed;
}

void TFMySch::openEvent(const QString& sEventId)
{
    const int id = sEventId.toInt();
    if (!m_pending->contains(id))
        return;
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
    if (m_pending->isEmpty())
        return;
    if (VpFlexDataStore1->events().isEmpty() && VpFlexDataStore1->watchedAlarms() == 0) {
        m_pending->clear();
    } else {
        // Reminders disarmed meanwhile leave the list; the store holds every event it was asked for.
        QList<int> disarmed;
        for (int id : m_pending->ids()) {
            const CalendarEvent* e = VpFlexDataStore1->heldEvent(id);
            if (e && !e->AlarmSet)
                disarmed << id;
        }
        m_pending->remove(disarmed);
    }
    if (m_pending->isEmpty() && FNoticeWin) {
        // No reminder is left to show: a stale row must not be cleared a second time.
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

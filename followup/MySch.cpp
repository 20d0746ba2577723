/*
 * Runs the calendar window and the reminders that come due while the program is open. Two date
 * pickers, a Gregorian and a lunar one, move each other and set the day of three views, which
 * share one source of events. The store raises alerts; they go into the pending list, and a
 * separate notice window shows that list. Code that changes events has to keep three things in
 * step: the store in memory, the views through invalidate(), and the pending list. Showing the
 * notice window is put off to a later event, with flags that merge several requests into one.
 */
#include "followup/MySch.h"

#include "core/logic/UnitDM.h"
#include "followup/CalendarViews.h"
#include "followup/EditHis.h"
#include "followup/EditSNotice.h"
#include "followup/EventEditDlg.h"
#include "followup/FollowupLinks.h"
#include "followup/NoticeWin.h"
#include "followup/YueCalendar.h"
#include "followup/logic/CalendarOccurrences.h"
#include "followup/logic/PendingReminders.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/LockState.h"
#include "platform/logic/WorkerJob.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Becomes null by itself when the window is destroyed; CalendarAccess and the dealing hook below
// test it before they use the window.
QPointer<TFMySch> FMySch;

namespace {
// The longest the calendar holds the window thread while it loads its events.
constexpr int kLoadSliceMs = 8;

} // namespace

// Lends a calendar store to code that needs one. While the calendar window exists its store is
// used, so changes reach the same events in memory; otherwise a private store is made that lives
// as long as this object. The private one has its alarm timer off, because no window listens to
// its alerts. A failed connection is logged and the store is still handed out.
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

TFMySch::TFMySch(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFMySch"));
    setWindowTitle(QStringLiteral("日历"));
    // Closing hides this window and must not free it: the store that watches the reminders belongs
    // to it.
    setFreeOnClose(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(971, 653);

    VpFlexDataStore1 = new CalendarStore(TDM_ADOConn::kConnectionName, this);
    VpFlexDataStore1->setIncrementalLoading(kLoadSliceMs);
    m_pending = new PendingReminderModel(*VpFlexDataStore1, this);
    // Connected before the store opens its database, so that nothing it reports while doing so is
    // missed.
    connect(VpFlexDataStore1, &CalendarStore::alerted, this, &TFMySch::VpFlexDataStore1Alert);
    connect(VpFlexDataStore1, &CalendarStore::eventsRemoved, this, &TFMySch::pendingShrank);
    QString error;
    if (!VpFlexDataStore1->connectStore(&error))
        qWarning("The calendar store could not connect: %s", qPrintable(error));
    buildWindow();
    // Both steps need the widgets and the event source made by buildWindow(). The second picks the
    // first page, as the views are created hidden.
    CnBirth->setDate(Clock::today());
    SB_todayClick();
    // Another database file: its events and reminders.
    connect(DM_ADOConn, &TDM_ADOConn::databaseChanged, this, [this] {
        QString problem;
        if (!VpFlexDataStore1->connectStore(&problem))
            qWarning("The calendar store could not connect: %s", qPrintable(problem));
        // The views drop the days they read from the old database, and the pending list is
        // compared with the events now in the store.
        m_source->invalidate();
        refreshNoticeList(QString());
    });
    // A window being shown is not modal yet: the pending window is made anew just after, so that it stands
    // over that window and stays usable while it is open.
    // The main window's questions hold the reminders of this window.
    DealingScope::setHold([](bool hold) {
        if (!FMySch)
            return false;
        // The earlier state is returned, so that the caller can put it back afterwards, even when
        // one hold lies within another.
        const bool before = FMySch->isDealing();
        FMySch->setDealing(hold);
        return before;
    });
    DM_ADOConn->setNoticeHandler([this] {
        // While dealing (a caller's card coming up in front) the window shown brings nothing back over itself.
        if (m_reOpenQueued || m_dealing)
            return;
        // Several windows shown in one go lead to a single new notice window, since further
        // requests return while this flag is set.
        m_reOpenQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the call, so that a request that arrives during reOpen() is
                // queued and not swallowed.
                m_reOpenQueued = false;
                reOpen();
            },
            Qt::QueuedConnection);
    });
}

// Builds the pickers on the left and the views on the right. The signals are connected at the end,
// so the starting values set on the way do not run the handlers while some widgets do not exist
// yet.
void TFMySch::buildWindow()
{
    const QString blue = QStringLiteral("color: blue;");
    auto* left = new QWidget(this);
    left->setMinimumWidth(200);
    auto* navCaption = new QLabel(QStringLiteral("日程快速导航"), left);
    navCaption->setStyleSheet(blue);
    VpCal_main = new QCalendarWidget(left);
    VpCal_main->setObjectName(QStringLiteral("VpCal_main"));
    VpCal_main->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    VpCal_main->setFirstDayOfWeek(Qt::Monday);
    VpCal_main->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    VpCal_main->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The two calendars know the same years.
    VpCal_main->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    VpCal_main->setWeekdayTextFormat(Qt::Saturday, weekend);
    VpCal_main->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Past midnight the mark moves on to the new day.
    m_dayTimer = new QTimer(this);
    // Fires once per start; markToday() starts it again each time it runs.
    m_dayTimer->setSingleShot(true);
    connect(m_dayTimer, &QTimer::timeout, this, &TFMySch::markToday);
    markToday();
    auto* lunarCaption = new QLabel(QStringLiteral("万年历"), left);
    lunarCaption->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    CnBirth = new TYueCalendar(left);
    CnBirth->setObjectName(QStringLiteral("CnBirth"));
    // A reference, not a copy: the assignments below change the calendar's own colours.
    TYueCalColors& colors = CnBirth->CalColors();
    const QColor face = palette().color(QPalette::Button);
    colors.TitleBackColor = face;
    colors.TitleTextColor = palette().color(QPalette::ButtonText);
    colors.WeekBackColor = face;
    colors.DayBackColor = face;
    colors.HightlightBackColor = QColor(166, 202, 240); // sky blue
    colors.LunarTermColor = QColor(0, 0, 128);
    CnBirth->setLunarCalStyle(TYueCalStyle::csBottom);
    CnBirth->setFtvCalStyle(TYueCalStyle::csBottom);
    CnBirth->setUseISO8601(true);
    CnBirth->setShowBackMonth(false);
    CnBirth->setShowArrow(false);
    CnBirth->setAutoFontSize(false);
    CnBirth->setVerticalScale(2.0);
    CnBirth->setHorizonScale(1.0);
    CnBirth->setShowHint(true);
    CnBirth->setFestivalsPlain();
    CnBirth->refresh();
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->addWidget(navCaption);
    leftLayout->addWidget(VpCal_main);
    leftLayout->addWidget(lunarCaption);
    leftLayout->addWidget(CnBirth, 1);

    auto* right = new QWidget(this);
    const auto flatButton = [right](const QString& name, const QString& text) {
        auto* b = new QToolButton(right);
        b->setObjectName(name);
        b->setText(text);
        b->setAutoRaise(true);
        return b;
    };
    SB_today = flatButton(QStringLiteral("SB_today"), QStringLiteral("今天(&T)"));
    SB_day = flatButton(QStringLiteral("SB_day"), QStringLiteral("一天(&D)"));
    SB_allWeek = flatButton(QStringLiteral("SB_allWeek"), QStringLiteral("全周(&W)"));
    SB_month = flatButton(QStringLiteral("SB_month"), QStringLiteral("全月(&M)"));
    auto* bar = new QHBoxLayout;
    for (QToolButton* b : {SB_today, SB_day, SB_allWeek, SB_month})
        bar->addWidget(b);
    bar->addStretch();
    P_dayCtrl = new QWidget(right);
    P_dayCtrl->setObjectName(QStringLiteral("P_dayCtrl"));
    TrackBar1 = new QSlider(Qt::Horizontal, P_dayCtrl);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // The number of days shown side by side on page 2, from one day to a full week.
    TrackBar1->setRange(1, 7);
    TrackBar1->setValue(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setMaximumWidth(200);
    CB_includeWeekEnd = new QCheckBox(QStringLiteral("是否包括周末："), P_dayCtrl);
    CB_includeWeekEnd->setObjectName(QStringLiteral("CB_includeWeekEnd"));
    CB_includeWeekEnd->setLayoutDirection(Qt::RightToLeft);
    CB_includeWeekEnd->setChecked(true);
    auto* dayBar = new QHBoxLayout(P_dayCtrl);
    dayBar->setContentsMargins(0, 0, 0, 0);
    dayBar->addWidget(new QLabel(QStringLiteral("显示的天数："), P_dayCtrl));
    dayBar->addWidget(TrackBar1);
    dayBar->addSpacing(20);
    dayBar->addWidget(CB_includeWeekEnd);
    dayBar->addStretch();

    // One source serves the three views, so a single invalidate() makes all of them read their
    // events again.
    m_source = new CalendarSource(*VpFlexDataStore1, this);
    VpDV_main = new TVpDayView(right);
    VpWV_main = new TVpWeekView(right);
    VpMV_main = new TVpMonthView(right);
    auto* views = new QVBoxLayout;
    // The views lie in the same layout and start hidden; setActivePage() shows one at a time.
    // Double clicks and menus are handled alike for all three.
    for (CalendarView* view : std::initializer_list<CalendarView*> {VpDV_main, VpWV_main, VpMV_main}) {
        view->setSource(m_source);
        view->hide();
        views->addWidget(view, 1);
        connect(view, &CalendarView::eventDoubleClicked, this, &TFMySch::openOccurrence);
        connect(view, &CalendarView::emptyDoubleClicked, this, &TFMySch::newEvent);
        connect(view, &CalendarView::eventMenuRequested, this, &TFMySch::eventMenu);
    }
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    rightLayout->addLayout(bar);
    rightLayout->addWidget(P_dayCtrl);
    rightLayout->addLayout(views, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // Splits the starting width of 971 into 385 for the pickers and 586 for the views.
    splitter->setSizes({385, 971 - 385});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(SB_today, &QToolButton::clicked, this, &TFMySch::SB_todayClick);
    connect(SB_day, &QToolButton::clicked, this, &TFMySch::SB_dayClick);
    connect(SB_allWeek, &QToolButton::clicked, this, &TFMySch::SB_allWeekClick);
    connect(SB_month, &QToolButton::clicked, this, &TFMySch::SB_monthClick);
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int days) { VpDV_main->setNumDays(days); });
    connect(CB_includeWeekEnd, &QCheckBox::toggled, this, [this](bool on) { VpDV_main->setIncludeWeekends(on); });
    connect(VpCal_main, &QCalendarWidget::selectionChanged, this, &TFMySch::navigationChanged);
    connect(CnBirth, &TYueCalendar::OnChange, this, &TFMySch::lunarChanged);
}

// Moves the red bold mark to the current day and sets the timer for the next move. The day marked
// last is kept in m_markedToday, so that exactly this mark can be taken off.
void TFMySch::markToday()
{
    const QDate today = Clock::today();
    // An empty format removes the day's own look, and the weekday format, red for weekends,
    // applies to it again.
    if (m_markedToday.isValid() && m_markedToday != today)
        VpCal_main->setDateTextFormat(m_markedToday, QTextCharFormat());
    QTextCharFormat format;
    format.setForeground(Qt::red);
    format.setFontWeight(QFont::Bold);
    VpCal_main->setDateTextFormat(today, format);
    m_markedToday = today;
    if (m_dayTimer) {
        // A little past midnight, read again then (the clock may also have been set in the meantime).
        const qint64 toMidnight = Clock::now().msecsTo(QDateTime(today.addDays(1), QTime(0, 0))) + 500;
        // Waits for midnight but at most an hour, so a changed clock is noticed. At 23:30 the wait
        // is 1,800,500 ms; at 10:00 it would be 50,400,500 ms and is cut to 3,600,000. The lower
        // bound of 500 keeps the timer from getting a negative time.
        m_dayTimer->start(int(std::clamp<qint64>(toMidnight, 500, 3600 * 1000)));
    }
}

void TFMySch::SB_todayClick()
{
    VpCal_main->setSelectedDate(Clock::today());
    // Called directly because the picker sends no change signal when today is already selected.
    showDate(Clock::today());
    setActivePage(1);
}

// Shows one page: 1 is a single day, 2 several days with their controls, 3 the week and 4 the
// month. Pages 1 and 2 share the day view, so both set its day count, weekend choice and label
// format in full. m_page changes only for a known page.
void TFMySch::setActivePage(int pageNo)
{
    VpDV_main->hide();
    VpWV_main->hide();
    VpMV_main->hide();
    switch (pageNo) {
    case 1:
        P_dayCtrl->hide();
        VpDV_main->setNumDays(1);
        VpDV_main->setIncludeWeekends(true);
        VpDV_main->setDateLabelFormat(QStringLiteral("yyyy年M月d日 dddd"));
        VpDV_main->show();
        break;
    case 2:
        P_dayCtrl->show();
        // Page 1 forced the view to one day with weekends, so the user's choice is read back from
        // the controls. With the slider at 3, going from page 2 to page 1 and back shows three
        // days again.
        VpDV_main->setNumDays(TrackBar1->value());
        VpDV_main->setIncludeWeekends(CB_includeWeekEnd->isChecked());
        VpDV_main->setDateLabelFormat(QStringLiteral("d日(dddd)"));
        VpDV_main->show();
        break;
    case 3:
        P_dayCtrl->hide();
        VpWV_main->show();
        break;
    case 4:
        P_dayCtrl->hide();
        VpMV_main->show();
        break;
    default:
        Msg::plain(QStringLiteral("ErrorCode = 0002"));
        return;
    }
    m_page = pageNo;
}

QDate TFMySch::shownDate() const
{
    return VpCal_main->selectedDate();
}

CalendarView* TFMySch::activeView() const
{
    switch (m_page) {
    case 3:
        return VpWV_main;
    case 4:
        return VpMV_main;
    // Pages 1 and 2 are both drawn by the day view.
    default:
        return VpDV_main;
    }
}

void TFMySch::showDate(const QDate& date)
{
    // The views read their own days; the reminder store keeps today's.
    for (CalendarView* view : std::initializer_list<CalendarView*> {VpDV_main, VpWV_main, VpMV_main})
        view->setDate(date);
}

// Follows a pick in the Gregorian calendar. Setting the lunar one makes it report a change in
// turn; m_moving tells lunarChanged() to ignore that report, or the two would keep calling each
// other. The flag is already set when the move began in the lunar calendar, and then that calendar
// is left alone.
void TFMySch::navigationChanged()
{
    const QDate date = VpCal_main->selectedDate();
    if (!m_moving) {
        m_moving = true;
        CnBirth->setDate(date);
        m_moving = false;
    }
    showDate(date);
}

void TFMySch::lunarChanged()
{
    if (m_moving)
        return;
    m_moving = true;
    // This may run navigationChanged(), which then updates the views without moving the lunar
    // calendar back.
    VpCal_main->setSelectedDate(CnBirth->Date());
    m_moving = false;
    // The date is read back from the picker, so the views show what it really holds. The call is
    // also needed when its selection did not change and it sent no signal.
    showDate(VpCal_main->selectedDate());
}

// To be called after events were written straight to the database, past the store. The store is
// loaded first, because refreshNoticeList() decides from its events which reminders remain.
void TFMySch::eventsWritten()
{
    QString error;
    if (!VpFlexDataStore1->loadEvents(&error))
        qWarning("The calendar could not load its events: %s", qPrintable(error));
    m_source->invalidate();
    refreshNoticeList(QString());
}

// Opens the event behind a double click in a window that fits it: a reminder that belongs to a
// record opens that record, any other event the event dialog. The event is read from the database,
// as the views can show days that the store does not hold.
void TFMySch::openOccurrence(int recordId)
{
    CalendarEvent event;
    QString error;
    if (!CalendarOccurrences::loadEvent(VpFlexDataStore1->database(), recordId, &event, &error)) {
        // Without an error text there is nothing to report; in both cases the views are read
        // again, since what they show may be out of date.
        if (!error.isEmpty())
            Msg::error(QStringLiteral("无法读取事件。\n\r\n\r") + error);
        m_source->invalidate();
        return;
    }
    const QString kind = event.UserField[std::size_t(Reminders::kUserFieldKind)];
    // Text that is not a number becomes 0, so an event with a kind but no usable key fails the
    // test below and opens in the event dialog as an ordinary one.
    const int key = event.UserField[std::size_t(Reminders::kUserFieldKey)].toInt();
    // A reminder of a record changes with its record: the record's own window opens.
    if (!kind.isEmpty() && key > 0) {
        // A kind that matches none of these branches opens no window.
        if (kind == Reminders::Kind::NextContact) {
            auto* editor = new TFEditHis(this);
            // The editor is deleted by hand below, also when it was not shown; it must not free
            // itself on closing as well.
            editor->setFreeOnClose(false);
            editor->setWindowTitle(QStringLiteral("修改客户跟踪记录"));
            if (editor->EditState(key))
                editor->ShowModal();
            delete editor;
        } else if (kind == Reminders::Kind::Birthday || kind == Reminders::Kind::ServiceEnd) {
            FollowupLinks::CardRequest card;
            card.customId = key;
            card.caption = QStringLiteral("客户信息编辑");
            FollowupLinks::openCustomerCard(this, card);
        } else if (kind == Reminders::Kind::SpecialOnce || kind == Reminders::Kind::SpecialYearly) {
            auto* editor = new TFEditSNotice(this);
            // As above, the editor must outlive its closing because this code deletes it.
            editor->setFreeOnClose(false);
            editor->setCaptions(QStringLiteral("添加特别提醒"), QStringLiteral("修改特别提醒"));
            if (editor->EditState(key))
                editor->ShowModal();
            delete editor;
        }
        // The editor's result is not asked for: the views are read again whether or not something
        // was saved.
        m_source->invalidate();
        return;
    }
    TDlgEventEdit dialog(this);
    // The dialog works on the local copy, so cancelling leaves the database as it was.
    if (!dialog.Execute(event))
        return;
    if (!CalendarOccurrences::writeEvent(VpFlexDataStore1->database(), event, &error)) {
        Msg::error(QStringLiteral("无法保存事件。\n\r\n\r") + error);
        return;
    }
    eventsWritten();
}

// Lets the user fill in a new event and saves it through the store. Returns true only if it was
// saved; false stands for a cancelled dialog as well as for a failure, which has then been
// reported.
bool TFMySch::newEvent(const QDateTime& start, bool allDay)
{
    CalendarEvent event;
    event.StartTime = start;
    // An all-day event ends at 23:59 of its first day, others after 1800 seconds: a start at 10:00
    // suggests an end at 10:30. The user can change both in the dialog.
    event.EndTime = allDay ? QDateTime(start.date(), QTime(23, 59)) : start.addSecs(1800);
    event.AllDayEvent = allDay;
    event.AlarmSet = true;
    event.AlarmAdv = 15;
    TDlgEventEdit dialog(this);
    dialog.setWindowTitle(QStringLiteral("新建事件"));
    if (!dialog.Execute(event))
        return false;
    QString error;
    // Fetching the new id and writing the event form one transaction, so either both are kept or
    // neither is.
    Db::Transaction tx(VpFlexDataStore1->database());
    bool ok = tx.isActive();
    if (ok) {
        // An id of 0 or less means that none could be had, and nothing is added.
        const int id = VpFlexDataStore1->nextId(QStringLiteral("Events"), &error);
        ok = id > 0;
        if (ok) {
            // Puts the event into the store's memory; the remaining fields must be filled in
            // before postEvents() writes it to the database.
            CalendarEvent* added = VpFlexDataStore1->addEvent(id, event.StartTime, event.EndTime);
            added->Description = event.Description;
            added->Note = event.Note;
            added->AllDayEvent = event.AllDayEvent;
            added->AlarmSet = event.AlarmSet;
            added->AlarmAdv = event.AlarmAdv;
            added->AlarmAdvType = event.AlarmAdvType;
            added->Category = event.Category;
            ok = VpFlexDataStore1->postEvents(&error) && tx.commit();
        }
    } else {
        error = tx.error();
    }
    if (!ok) {
        tx.rollback();
        // The store may still hold the event that was not saved. Loading after the rollback brings
        // it back to what the database has.
        VpFlexDataStore1->loadEvents();
        Msg::error(QStringLiteral("无法保存事件。\n\r\n\r") + error);
        return false;
    }
    m_source->invalidate();
    return true;
}

// Deletes an ordinary event after a question. A reminder that belongs to a record is refused,
// because it is to be changed or removed in that record. Returns true only when the event was
// deleted.
bool TFMySch::deleteOccurrence(int recordId)
{
    CalendarEvent event;
    QString error;
    if (!CalendarOccurrences::loadEvent(VpFlexDataStore1->database(), recordId, &event, &error))
        return false;
    if (!event.UserField[std::size_t(Reminders::kUserFieldKind)].isEmpty()) {
        Msg::warning(QStringLiteral("这是客户资料里的提醒，请在它所属的记录里修改或删除。"));
        return false;
    }
    if (!Msg::question(QStringLiteral("确定要删除事件“") + event.Description + QStringLiteral("”吗？")))
        return false;
    // The deletion goes through the store, which drops the event from memory itself. Hence the
    // views need invalidating here, but the store need not be loaded again.
    if (!VpFlexDataStore1->deleteEvents(QStringLiteral("RecordID = ?"), {recordId}, nullptr, &error)) {
        Msg::error(QStringLiteral("无法删除事件。\n\r\n\r") + error);
        return false;
    }
    m_source->invalidate();
    return true;
}

void TFMySch::eventMenu(int recordId, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("打开(&O)"));
    QAction* remove = menu.addAction(QStringLiteral("删除(&D)"));
    // Closing the menu without a choice gives null, which matches neither action.
    QAction* chosen = menu.exec(globalPos);
    if (chosen == open)
        openOccurrence(recordId);
    else if (chosen == remove)
        deleteOccurrence(recordId);
}

// The handler holds a pointer to this window and has to go first. The notice window is deleted by
// hand while the pending list it shows still exists, as that list is a child of this window and is
// destroyed later.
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
    // The text is worked out against the current time; the two numbers are not used.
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

// Tells whether a login is pending, during which no reminder may come up. Besides the lock state
// it looks for a login window by class and title; the title matters, so a window of that class
// with another title does not count.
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

// True while the user works in the calendar itself or in its event dialog, when alerts are held
// back. If no window of the program is active, the answer is false and alerts may show. The exact
// class name is compared, so a derived window class would not count.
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
    // Overwrites the global pointer, so callers must make sure that there is no earlier window or
    // have disposed of it.
    FNoticeWin = new TFNoticeWin(m_pending);
}

// Takes the reminders that came due into the pending list and brings up the notice window. If the
// list did not grow and the window is already visible, only the texts are renewed.
void TFMySch::VpFlexDataStore1Alert(const QList<int>& recordIds)
{
    // Whether the alerts are silenced is asked once for the whole check.
    if (recordIds.isEmpty() || m_dealing || quietForeground() || loginWindowExists())
        return;
    // New reminders are recognised by the length of the list: with 3 and 5 pending, an alert for 3
    // and 5 leaves it at two, one for 5 and 8 makes it three.
    const qsizetype before = m_pending->ids().size();
    m_pending->append(recordIds);
    const bool grown = m_pending->ids().size() > before;
    const bool madeNow = !FNoticeWin;
    if (madeNow)
        createNoticeWindow();
    // Nothing new came due: the rows stay as they are (only their due texts move on), and the window keeps
    // its place and the user's selection.
    if (!grown && !madeNow && FNoticeWin->isVisible()) {
        m_pending->setVariant(Reminders::RowVariant::Alert);
        m_pending->refreshTexts();
        return;
    }
    // Shown in an event of its own after the check's, which made the window.
    if (m_showQueued)
        return;
    // A second alert before the queued call runs adds its rows to the list but does not queue
    // another showing.
    m_showQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, last = QString::number(recordIds.last())] {
            m_showQueued = false;
            showNotice(last);
        },
        Qt::QueuedConnection);
}

// Shows the pending list with its first row selected, whatever id is passed. A minimized window
// stays minimized and just asks for attention in the task bar.
void TFMySch::showNotice(const QString&)
{
    // Asked again here, because between queuing and running this call the list may have become
    // empty or the window may be gone.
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

// Replaces the notice window by a new one after another window has been shown. Without an existing
// notice window, or while the user is dealing with something else, nothing happens.
void TFMySch::reOpen()
{
    if (m_dealing || !FNoticeWin)
        return;
    // A new window, so that it stands over the newest one; the pending rows are not made again.
    TFNoticeWin* old = FNoticeWin;
    // Hidden at once but deleted later, since the old window may still be in the middle of
    // handling an event. Both windows use the same m_pending, so the rows carry over.
    old->hide();
    old->deleteLater();
    createNoticeWindow();
    // With nothing pending the new window exists but stays hidden until the next alert.
    if (m_pending->isEmpty())
        return;
    TFNoticeWin* win = FNoticeWin;
    m_pending->setVariant(Reminders::RowVariant::Rebuild);
    // Minimized, so that it does not cover the window the user has just opened.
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
    // Takes the reminder off the list and nothing more; its event in the database is not touched.
    // ToDeleteEvent() is the call that clears the reminder there too.
    m_pending->remove({sEventId.toInt()});
}

bool TFMySch::ToDeleteEvent(const QString& sEventId, QString* error)
{
    // True only if this reminder was really cleared, not merely if no error occurred.
    return !clearNotices({sEventId.toInt()}, error).isEmpty();
}

// Clears reminders at once and waits for the database. The result holds those actually cleared,
// which may be fewer than asked for, and exactly these leave the pending list.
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

// Clears reminders on a worker thread so that a long list does not block the window. They leave
// the pending list straight away; noticesCleared reports the outcome later. Returned is the number
// of ids the store does not know: of five ids with three known it is 2. If none is known, no job
// is started and no signal follows.
int TFMySch::clearNoticesLater(const QList<int>& recordIds)
{
    QList<int> ids;
    for (int id : recordIds) {
        if (VpFlexDataStore1->knows(id))
            ids << id;
    }
    const int unknown = int(recordIds.size() - ids.size());
    if (ids.isEmpty())
        return unknown;
    // The mark stays on until the job has ended, because the store's own copies of these events
    // are out of date until then.
    for (int id : std::as_const(ids))
        VpFlexDataStore1->setDisplaying(id, true);
    m_pending->remove(ids);
    // Shared by the job and the handler of its end, so that both objects live until the last of
    // them is done. The worker fills them, and the window reads them after the job has finished.
    auto written = std::make_shared<QList<CalendarEvent>>();
    auto problem = std::make_shared<QString>();
    // The file name is fetched here because a Qt database connection may be used only in the
    // thread that made it. The worker opens a connection of its own to this file. The time is
    // fixed here as well, so it is that of the user's click.
    const QString file = Db::fileOf(VpFlexDataStore1->database());
    const QDateTime clearedAt = Clock::now();
    auto* job = new WorkerJob(
        [file, ids, clearedAt, written, problem](const WorkerJob::Progress&) {
            // The address of the result list makes the name unique among running jobs, since each
            // job keeps its own list alive.
            const QString name = QStringLiteral("reminder-clear-%1").arg(quintptr(written.get()), 0, 16);
            bool ok = false;
            if (Db::open(name, file, Db::OpenMode::ReadWrite, problem.get())) {
                const QSqlDatabase db = Db::connection(name);
                // Thousands of moved events touch more index pages than SQLite's default cache holds.
                Db::exec(db, QStringLiteral("PRAGMA cache_size = -32768"));
                Db::Transaction transaction(db);
                ok = transaction.isActive()
                    && Reminders::clearRemindersAt(db, ids, clearedAt, written.get(), problem.get())
                    && transaction.commit();
                // If no step left a reason, for example when the commit failed, the transaction's
                // own error is used.
                if (!ok && problem->isEmpty())
                    *problem = transaction.error();
            }
            // The connection is closed outside the block above, when the handle and the
            // transaction using it have been destroyed.
            Db::close(name);
            return ok;
        },
        this);
    connect(job, &WorkerJob::finished, this, [this, job, ids, written, problem](bool ok) {
        m_clearJobs.removeOne(job);
        job->deleteLater();
        // The new state goes into the store before the marks are taken off; the other way round
        // the events would be unmarked with their old alarms.
        if (ok)
            VpFlexDataStore1->takeWritten(*written);
        for (int id : ids)
            VpFlexDataStore1->setDisplaying(id, false);
        if (!ok)
            Msg::warning(QStringLiteral("无法清除提醒。\n\r\n\r") + *problem);
        emit noticesCleared(ok);
    });
    // Listed before the start, so that the handler finds the job when it removes it.
    m_clearJobs << job;
    job->start();
    return unknown;
}

bool TFMySch::calcSnooze(const QString& sEventId, const QDateTime& DTSnooze, QString* error)
{
    // The form for a single reminder: true only if it was really put off.
    return !snoozeNotices({sEventId.toInt()}, DTSnooze, error).isEmpty();
}

// Puts reminders off to another time. Those the store could move leave the pending list; on
// failure the list stays unchanged and the reason goes to the caller if it asked for one.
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

// Edits a pending reminder from the notice window. An id that is no longer pending, or whose event
// the store does not have loaded, is ignored.
void TFMySch::openEvent(const QString& sEventId)
{
    const int id = sEventId.toInt();
    if (!m_pending->contains(id))
        return;
    const CalendarEvent* loaded = VpFlexDataStore1->findEvent(id);
    if (!loaded)
        return;
    // A copy is edited, because the pointer into the store may be invalid by the time the dialog
    // closes.
    CalendarEvent edited = *loaded;
    // The dialog belongs to the notice window if there is one, so that it opens over it.
    TDlgEventEdit dialog(FNoticeWin ? static_cast<QWidget*>(FNoticeWin.data()) : this);
    // A reminder of a record moves with its record: here only its alarm changes.
    dialog.setOnlyAlarm(!edited.UserField[std::size_t(Reminders::kUserFieldKind)].isEmpty());
    if (!dialog.Execute(edited))
        return;
    // The dialog's loop may have reloaded the store: look the event up again.
    if (CalendarEvent* current = VpFlexDataStore1->findEvent(id)) {
        *current = edited;
        QString error;
        if (!VpFlexDataStore1->postEvents(&error)) {
            qWarning("An event could not be saved: %s", qPrintable(error));
            // The store already has the edited values in memory; loading again replaces them by
            // what was saved.
            VpFlexDataStore1->loadEvents();
        }
    }
    refreshNoticeList(sEventId);
}

// Brings the pending list in line with the store, then hides the notice window if the list became
// empty or shows it otherwise. It can shorten the list but does not add to it.
void TFMySch::refreshNoticeList(const QString& sEventId)
{
    if (m_pending->isEmpty())
        return;
    // A store with no events and no watched alarms has nothing left to remind of, so the whole
    // list goes.
    if (VpFlexDataStore1->events().isEmpty() && VpFlexDataStore1->watchedAlarms() == 0) {
        m_pending->clear();
    } else {
        // Reminders disarmed meanwhile leave the list; the store holds every event it was asked for.
        QList<int> disarmed;
        // The ids are collected first and removed together afterwards, so the list does not change
        // while it is being walked. An event the store does not hold says nothing about its alarm
        // and stays in the list.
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
    // The window object lives on, and with it the store, so reminders continue to come up while
    // the calendar is hidden.
    hide();
}

/*
 * Shows the calendar's pending reminders in a table and lets the user open, handle, clear or
 * postpone them. The rows belong to a PendingReminderModel handed in by the creator; the handlers
 * turn table rows into event numbers and pass these to FMySch, which changes the events and the
 * list, after which the window picks row 1 again or goes away when nothing is left. Rows are
 * counted from 1 here, with 0 for no row, and only the calls into the model subtract 1. The table
 * gets its model one event after construction, so code that reads or sets the selection must also
 * work before that. Handlers that act on reminders hold a TFMySch::Dealing, which keeps the list
 * from being rebuilt under them.
 */
#include "followup/NoticeWin.h"

#include "core/logic/UnitDM.h"
#include "followup/CommList.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/PendingReminders.h"
#include "followup/logic/Reminders.h"
#include "platform/NotProvided.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// Becomes null by itself when the window is deleted, which happens on close.
QPointer<TFNoticeWin> FNoticeWin;

namespace {
// Pixel widths in the order of the model's columns. Hidden columns have an entry too, so a new
// model column needs its width at the same position.
constexpr int kColumnWidths[PendingReminderModel::ColumnCount] = {41, 326, 217, 98, 110, 64, 64};

// One choice of the snooze list: the text shown and the delay it stands for, in seconds.
struct Snooze
{
    const char16_t* text;
    qint64 seconds;
};
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// The position here is also the index in SnoozeCombo, and SnoozeComboChange looks the delay up by
// it, so the combo must be filled in this order and not sorted.
const Snooze kSnoozes[] = {{u"5 分钟", 5 * kMinute}, {u"10 分钟", 10 * kMinute}, {u"15 分钟", 15 * kMinute},
    {u"30 分钟", 30 * kMinute}, {u"45 分钟", 45 * kMinute}, {u"1 小时", kHour}, {u"2 小时", 2 * kHour},
    {u"3 小时", 3 * kHour}, {u"4 小时", 4 * kHour}, {u"5 小时", 5 * kHour}, {u"6 小时", 6 * kHour},
    {u"7 小时", 7 * kHour}, {u"8 小时", 8 * kHour}, {u"1 天", kDay}, {u"2 天", 2 * kDay}, {u"3 天", 3 * kDay},
    {u"4 天", 4 * kDay}, {u"5 天", 5 * kDay}, {u"6 天", 6 * kDay}, {u"1 周", 7 * kDay}};
// Index into kSnoozes, counted from 0; it must move along when entries are put in before it.
constexpr int kDefaultSnooze = 2; // "15 分钟"

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A key from the table is a number or nothing.
int keyNumber(const QString& key)
{
    // Text that is empty, not a number or too large for an int gives 0, which callers treat as no
    // key: " 12 " gives 12, "12a" gives 0.
    bool ok = false;
    const int value = key.trimmed().toInt(&ok);
    return ok ? value : 0;
}
} // namespace

TFNoticeWin::TFNoticeWin(PendingReminderModel* pending, QWidget* owner)
    : QWidget(owner,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , m_pending(pending)
{
    setObjectName(QStringLiteral("TFNoticeWin"));
    // close() therefore ends the window's life, while hide() keeps it for another showing.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("宋体")));
    resize(653, 401);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    ST_subject = new QLabel(this);
    ST_subject->setObjectName(QStringLiteral("ST_subject"));
    QFont bold = ST_subject->font();
    bold.setBold(true);
    ST_subject->setFont(bold);
    ST_beginTime = new QLabel(this);
    ST_beginTime->setObjectName(QStringLiteral("ST_beginTime"));

    AdvSG_notice = new QTableView(this);
    AdvSG_notice->setObjectName(QStringLiteral("AdvSG_notice"));
    AdvSG_notice->verticalHeader()->hide();
    AdvSG_notice->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvSG_notice->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AdvSG_notice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvSG_notice->setWordWrap(false);
    AdvSG_notice->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    AdvSG_notice->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    N_SendSms = menu->addAction(QStringLiteral("发短信(&S)"), this, &TFNoticeWin::N_SendSmsClick);
    N_SendSms->setObjectName(QStringLiteral("N_SendSms"));
    // The texts go through the group-send window; without it the command is not offered.
    NotProvided::mark(N_SendSms, FollowupLinks::hasGroupSend());
    connect(AdvSG_notice, &QWidget::customContextMenuRequested, this,
        [this, menu](const QPoint& at) { menu->popup(AdvSG_notice->viewport()->mapToGlobal(at)); });

    BB_clearAll = button(this, "BB_clearAll", QStringLiteral("全部清除(&A)"));
    BB_deal = button(this, "BB_deal", QStringLiteral("处理事件(&E)"));
    BB_deal->setEnabled(false);
    BB_OpenItem = button(this, "BB_OpenItem", QStringLiteral("打开项目(&O)"));
    BB_clear = button(this, "BB_clear", QStringLiteral("清除提醒(&D)"));
    auto* snoozeText = new QLabel(QStringLiteral("单击“暂停”按钮在此时间后再次提醒(&C):"), this);
    SnoozeCombo = new QComboBox(this);
    SnoozeCombo->setObjectName(QStringLiteral("SnoozeCombo"));
    for (const Snooze& s : kSnoozes)
        SnoozeCombo->addItem(QString::fromUtf16(s.text));
    // Set before the signal is connected, so SnoozeComboChange does not run for the default;
    // m_snoozeSeconds has to start at the matching 900 seconds on its own.
    SnoozeCombo->setCurrentIndex(kDefaultSnooze);
    snoozeText->setBuddy(SnoozeCombo);
    BB_pause = button(this, "BB_pause", QStringLiteral("暂停(&S)"));

    connect(BB_clearAll, &QPushButton::clicked, this, &TFNoticeWin::BB_clearAllClick);
    connect(BB_deal, &QPushButton::clicked, this, &TFNoticeWin::BB_dealClick);
    connect(BB_OpenItem, &QPushButton::clicked, this, &TFNoticeWin::BB_OpenItemClick);
    connect(BB_clear, &QPushButton::clicked, this, &TFNoticeWin::BB_clearClick);
    connect(BB_pause, &QPushButton::clicked, this, &TFNoticeWin::BB_pauseClick);
    connect(SnoozeCombo, &QComboBox::currentIndexChanged, this, &TFNoticeWin::SnoozeComboChange);
    connect(AdvSG_notice, &QAbstractItemView::doubleClicked, this, &TFNoticeWin::AdvSG_noticeDblClick);
    // These two signals share one signature and fit in a loop; modelReset has another and is
    // connected separately. They come from the model, not the table, so the title is right even
    // before the rows are shown.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_pending, signal, this, &TFNoticeWin::updateCaption);
    connect(m_pending, &QAbstractItemModel::modelReset, this, &TFNoticeWin::updateCaption);

    auto* heading = new QVBoxLayout;
    heading->addWidget(ST_subject);
    heading->addWidget(ST_beginTime);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(heading, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(BB_clearAll);
    commands->addStretch();
    commands->addWidget(BB_deal);
    commands->addWidget(BB_OpenItem);
    commands->addWidget(BB_clear);
    auto* snooze = new QHBoxLayout;
    snooze->addWidget(snoozeText);
    snooze->addWidget(SnoozeCombo, 1);
    snooze->addWidget(BB_pause);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(AdvSG_notice, 1);
    layout->addLayout(commands);
    layout->addLayout(snooze);
    updateCaption();
    followModalWindow();
    // Tens of thousands of rows: making and showing the window is one event, its rows come in the next.
    QMetaObject::invokeMethod(this, &TFNoticeWin::showRows, Qt::QueuedConnection);
}

TFNoticeWin::~TFNoticeWin() = default;

// The table having a model is the only mark that showRows has run; the selection methods choose
// their path by it.
bool TFNoticeWin::rowsShown() const
{
    return AdvSG_notice->model() != nullptr;
}

// Takes effect once: a later call finds the model set and returns.
void TFNoticeWin::showRows()
{
    if (rowsShown() || !m_pending)
        return;
    // Must come first: the header has no columns to size or hide until the model is set, and
    // setModel also replaces the selection model that is connected below.
    AdvSG_notice->setModel(m_pending);
    for (int c = 0; c < PendingReminderModel::ColumnCount; ++c)
        AdvSG_notice->setColumnWidth(c, kColumnWidths[c]);
    for (int c : {PendingReminderModel::EventNumber, PendingReminderModel::Kind, PendingReminderModel::Key,
             PendingReminderModel::StartText})
        AdvSG_notice->setColumnHidden(c, true);
    connect(AdvSG_notice->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { rowSelected(current.isValid() ? current.row() + 1 : 0); });
    // Takes up the row asked for before the table had its model. It is checked again because the
    // list may have shrunk since.
    const int row = std::exchange(m_rowToSelect, 0);
    if (row >= 1 && row <= reminderCount())
        selectAdvGridRow(row);
}

// Ties the window to the modal window active now, or to none, and watches that one so the tie can
// be renewed when it hides.
void TFNoticeWin::followModalWindow()
{
    // A window owned by a modal window is not blocked by it, nor by the modal windows that window's owners are;
    // owning is all it takes, for a window that is not modal itself blocks nothing.
    QWidget* modal = QApplication::activeModalWidget();
    // The window must not become its own transient parent.
    if (modal == this)
        modal = nullptr;
    // Drops the filter on the former window first, so that only the current one can trigger
    // another move.
    if (m_over)
        m_over->removeEventFilter(this);
    m_over = modal;
    if (modal)
        modal->installEventFilter(this);
    // Forces the native window to exist; before that windowHandle() is null and the next line
    // would call through it.
    winId();
    windowHandle()->setTransientParent(modal ? modal->window()->windowHandle() : nullptr);
}

bool TFNoticeWin::eventFilter(QObject* watched, QEvent* event)
{
    // The modal window it was made over has ended: it goes on over the modal windows that were open beneath (the
    // ended one has left Qt's list of modal windows by now).
    if (watched == m_over && event->type() == QEvent::Hide)
        followModalWindow();
    return QWidget::eventFilter(watched, event);
}

void TFNoticeWin::updateCaption()
{
    setWindowTitle(QString::number(reminderCount()) + QStringLiteral("个提醒"));
}

// Without a model the count is 0, which makes every row number out of range for selectAdvGridRow.
int TFNoticeWin::reminderCount() const
{
    return m_pending ? m_pending->rowCount() : 0;
}

// Row 0 becomes -1 for the model; rowSelected(0) counts on an empty text coming back for it.
QString TFNoticeWin::cell(int row, int column) const
{
    return m_pending ? m_pending->cell(row - 1, column) : QString();
}

QString TFNoticeWin::kindOf(int row) const
{
    return cell(row, PendingReminderModel::Kind);
}

QString TFNoticeWin::keyOf(int row) const
{
    return cell(row, PendingReminderModel::Key);
}

// Before the table has its model, the row waiting to be selected counts as the current one, so the
// buttons already work on it.
int TFNoticeWin::currentRow() const
{
    if (!rowsShown())
        return m_rowToSelect;
    const QModelIndex current = AdvSG_notice->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

// Answers the rows in ascending order, whatever order they were selected in.
QList<int> TFNoticeWin::selectedRows() const
{
    QList<int> rows;
    if (!rowsShown()) {
        if (m_rowToSelect > 0)
            rows << m_rowToSelect;
        return rows;
    }
    for (const QModelIndex& index : AdvSG_notice->selectionModel()->selectedRows())
        rows << index.row() + 1;
    std::sort(rows.begin(), rows.end());
    // With nothing selected the current row stands in, so a command still has the row that the
    // heading describes.
    if (rows.isEmpty() && currentRow() > 0)
        rows << currentRow();
    return rows;
}

// Selects a row and fills the heading from it. A number out of range only empties the heading; the
// table's selection stays as it is.
void TFNoticeWin::selectAdvGridRow(int iRow)
{
    if (iRow < 1 || iRow > reminderCount()) {
        rowSelected(0);
        return;
    }
    if (!rowsShown()) {
        // Kept for showRows, while the heading and buttons are updated right away.
        m_rowToSelect = iRow;
        rowSelected(iRow);
        return;
    }
    AdvSG_notice->selectRow(iRow - 1);
    AdvSG_notice->setCurrentIndex(m_pending->index(iRow - 1, PendingReminderModel::Subject));
    // Called directly because currentRowChanged is not sent when that row number is already
    // current, though another reminder may stand there now, as after clearing row 1.
    rowSelected(iRow);
}

void TFNoticeWin::rowSelected(int row)
{
    ST_subject->setText(cell(row, PendingReminderModel::Subject));
    ST_beginTime->setText(
        row > 0 ? QStringLiteral("开始时间: ") + cell(row, PendingReminderModel::StartText) : QString());
    const QString kind = kindOf(row);
    const QString key = keyOf(row);
    // Handling needs both: the kind chooses which window to open, the key which record.
    BB_deal->setEnabled(!kind.isEmpty() && !key.isEmpty());
    // A birthday is changed in the customer card, not in the calendar.
    BB_OpenItem->setEnabled(!(kind == Reminders::Kind::Birthday && !key.isEmpty()));
}

void TFNoticeWin::BB_dealClick()
{
    // Holds until the handler returns, whatever windows it opens meanwhile, and then restores the
    // former state, so handlers may nest.
    const TFMySch::Dealing dealing;
    const int row = currentRow();
    const QString kind = kindOf(row);
    const int key = keyNumber(keyOf(row));
    if (kind.isEmpty() || key == 0)
        return;
    using namespace Reminders;
    // For these kinds the key is the customer's own number. For the kinds further down it is a
    // record's number, from which the customer is looked up first: key 57 means customer 57 here,
    // but the customer of record 57 there.
    if (kind == Kind::Birthday || kind == Kind::ServiceEnd) {
        FollowupLinks::CardRequest card;
        card.customId = key;
        card.caption = QStringLiteral("客户信息编辑");
        FollowupLinks::openCustomerCard(this, card);
        return;
    }
    // Other kinds have nothing to open and end here without a message.
    if (kind != Kind::NextContact && kind != Kind::SpecialOnce && kind != Kind::SpecialYearly)
        return;
    ContactRecords::Customer customer;
    QString error;
    if (!ContactRecords::customerOfRecord(DM_ADOConn->ADOConn(), key, &customer, &error)) {
        // A record or customer that is gone: nothing to handle.
        if (!error.isEmpty())
            Msg::error(error);
        return;
    }
    if (kind == Kind::NextContact) {
        auto* list = new TFCommList(this);
        list->setWindowTitle(QStringLiteral("联系记录"));
        list->setCusomInf(customer.customId, customer.name);
        list->ShowModal();
        return;
    }
    FollowupLinks::CardRequest card;
    card.customId = customer.customId;
    card.caption = QStringLiteral("客户信息编辑");
    card.page = 1; // "特别提醒"
    card.makeCurrent = true;
    FollowupLinks::openCustomerCard(this, card);
}

void TFNoticeWin::BB_OpenItemClick()
{
    const TFMySch::Dealing dealing;
    const QString id = cell(currentRow(), PendingReminderModel::EventNumber);
    if (!id.isEmpty() && FMySch)
        FMySch->openEvent(id);
}

// Judges success by the list getting shorter. Reading the count afterwards works even if clearRows
// closed the window, because Qt deletes a window on close only later, from the event loop.
bool TFNoticeWin::clearEvent(int selectedRow)
{
    const int before = reminderCount();
    clearRows({selectedRow});
    return reminderCount() < before;
}

void TFNoticeWin::clearRows(const QList<int>& rows)
{
    const TFMySch::Dealing dealing;
    if (!FMySch)
        return;
    // All numbers are collected before anything is cleared, since rows move up as others leave:
    // with row 2 gone, the former row 3 would be found at 2. Rows without a usable event number
    // are skipped.
    QList<int> ids;
    for (int row : rows) {
        if (const int id = cell(row, PendingReminderModel::EventNumber).toInt())
            ids << id;
    }
    if (ids.isEmpty())
        return;
    // Rows leave only once their clearing is written; the others stay, and the user learns why.
    QString error;
    const QList<int> cleared = FMySch->clearNotices(ids, &error);
    // An error takes precedence over the count. Without one, a shorter answer means some events
    // were no longer held: 5 asked and 3 cleared reports 2.
    if (!error.isEmpty())
        Msg::warning(QStringLiteral("无法清除提醒。\n\r\n\r") + error);
    else if (cleared.size() < ids.size())
        Msg::warning(QStringLiteral("有%1个提醒已不在日历中，没有清除。").arg(ids.size() - cleared.size()));
    if (m_pending->isEmpty())
        close();
    else
        selectAdvGridRow(1);
}

void TFNoticeWin::BB_clearClick()
{
    clearRows(selectedRows());
}

void TFNoticeWin::BB_clearAllClick()
{
    const TFMySch::Dealing dealing;
    // The question is asked only when there is something to clear, and FMySch is tested after it,
    // because the calendar window could go while the question is open.
    if (reminderCount() < 1 || !Msg::question(QStringLiteral("确定要清除所有提醒吗？")) || !FMySch)
        return;
    // The rows leave at once and the window closes; the calendar writes the clearing meanwhile.
    if (const int gone = FMySch->clearNoticesLater(m_pending->ids()))
        Msg::warning(QStringLiteral("有%1个提醒已不在日历中，没有清除。").arg(gone));
    // Reminders the calendar no longer holds stay in the list, so the window remains open when
    // there were such.
    if (m_pending->isEmpty())
        close();
    else
        selectAdvGridRow(1);
}

void TFNoticeWin::BB_pauseClick()
{
    const TFMySch::Dealing dealing;
    if (reminderCount() < 1 || !FMySch)
        return;
    QList<int> ids;
    for (int row : selectedRows()) {
        if (const int id = cell(row, PendingReminderModel::EventNumber).toInt())
            ids << id;
    }
    QString error;
    // One moment is worked out for the whole selection: with "1 小时" chosen at 10:00, all selected
    // reminders get 11:00.
    const QList<int> snoozed = FMySch->snoozeNotices(ids, Clock::now().addSecs(m_snoozeSeconds), &error);
    if (!error.isEmpty())
        Msg::warning(QStringLiteral("无法暂停提醒。\n\r\n\r") + error);
    else if (snoozed.size() < ids.size())
        Msg::warning(QStringLiteral("有%1个提醒已不在日历中，没有暂停。").arg(ids.size() - snoozed.size()));
    // Hidden rather than closed, so the window object and its chosen delay live on.
    if (m_pending->isEmpty())
        hide();
    else
        selectAdvGridRow(1);
}

void TFNoticeWin::SnoozeComboChange()
{
    // Index -1, the combo's value for no choice, leaves the last delay in force. Index 13, "1 天",
    // gives 86400.
    const int index = SnoozeCombo->currentIndex();
    if (index >= 0 && index < int(std::size(kSnoozes)))
        m_snoozeSeconds = kSnoozes[index].seconds;
}

void TFNoticeWin::AdvSG_noticeDblClick()
{
    // Handling comes first. When it is disabled, kind or key is missing, and then BB_OpenItem is
    // enabled, since only a birthday with a key disables it; an event without a kind thus opens in
    // the event dialog.
    if (BB_deal->isEnabled())
        BB_dealClick();
    else if (BB_OpenItem->isEnabled())
        BB_OpenItemClick();
}

void TFNoticeWin::N_SendSmsClick()
{
    const TFMySch::Dealing dealing;
    QList<int> customers;
    for (int row : selectedRows()) {
        // Of a mixed selection only the birthdays count, as their key is the customer number the
        // group-send window needs; the other rows are passed over without a message.
        if (kindOf(row) != Reminders::Kind::Birthday)
            continue;
        if (const int id = keyNumber(keyOf(row)))
            customers << id;
    }
    // The staging rows carry nickname and points and the directory name, as the customer list stages them.
    FollowupLinks::openGroupSend(this, customers);
}

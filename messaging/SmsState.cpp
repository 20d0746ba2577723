/*
 * Shows the queue of messages waiting to be sent and drives their sending and the set-up of the
 * attached devices. Long work runs in worker threads, one for a run and one for a set-up pass,
 * which report back through signals. Both use the same serial sessions, so each waits for the
 * other: a start during a set-up is remembered, and a set-up during a run is postponed. A run ends
 * in onRunFinished(), which goes idle, pauses or starts again. Closing hides the window, so timers
 * and runs go on.
 */
#include "messaging/SmsState.h"

#include "core/MainUnit.h"
#include "core/logic/DatabaseUse.h"
#include "core/logic/UnitDM.h"
#include "messaging/EditSms.h"
#include "messaging/IncomingCalls.h"
#include "messaging/logic/DeviceLibrary.h"
#include "messaging/logic/PortNames.h"
#include "messaging/logic/ReadyQueue.h"
#include "messaging/logic/SendSettings.h"
#include "messaging/logic/SerialSession.h"
#include "messaging/logic/Timeouts.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/TextCodec.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

// Null before the window exists and after it is destroyed. The callbacks given to the main window
// test it for that reason, as they can outlive the window.
QPointer<TFSmsState> FSmsState;

namespace {

// The log pane gains several lines per message: it keeps the newest ones.
constexpr int kLogLines = 2000;
constexpr int kFailureBeeps = 4;
// Rows finished within this time after the first one share a single refresh of the grid.
constexpr int kGridRefreshDelayMs = 150;
// 14 characters, the length that askSmsCentre() and lastTypedCentre() both demand: "+86" and
// eleven more.
const QString kCentreExample = QStringLiteral("+8613800571500");
const QString kNotYet = QStringLiteral("尚未提供");

// Asks for the connection at each use instead of keeping one, so that the next call picks up a
// switch to another database file.
QSqlDatabase database()
{
    return DM_ADOConn->ADOConn();
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QLabel* label(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

/** The repeat label, which recounts on a click. */
class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    // The base class handles the event first. The callback may be left empty, in which case a
    // click does nothing more.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (onClick)
            onClick();
    }
};

// The program's own outbox: the machine's networks, or the one address ORVANE_PHONE_ADDRESS gives.
TFSmsState::Options startOptions()
{
    TFSmsState::Options options;
    if (const std::optional<LocalAddress> own = LocalNetwork::configuredPhoneAddress()) {
        // The lambda holds its own copy of the address, since the optional ends with this block.
        options.localAddresses = [own = *own] { return QList<LocalAddress> {own}; };
        options.phoneBindAddress = own->address;
    }
    return options;
}

} // namespace

// Delegates first, so the log pane exists by the time the body runs. The address is read a second
// time here just for its error text, which startOptions() has no pane to show in.
TFSmsState::TFSmsState(QWidget* owner)
    : TFSmsState(owner, startOptions())
{
    QString error;
    LocalNetwork::configuredPhoneAddress(&error);
    if (!error.isEmpty())
        addLog(error);
}

// The order matters. The widgets come first because addLog() writes into them, the interrupted
// rows are recovered before refreshGrid() so that the list shows the queue after that, and the
// device set-up starts once the sessions, their signals and the library are in place.
TFSmsState::TFSmsState(QWidget* owner, const Options& options)
    : FormBase(owner)
    , m_options(options)
    , m_appPath(DM_ADOConn->getApplicationPath())
    , m_carrier(ReadyQueue::filterAll())
{
    setObjectName(QStringLiteral("TFSmsState"));
    setWindowTitle(QStringLiteral("待发送短信列表"));
    // The main window's closing asks before it ends a sending of the outbox.
    TFMainFrm::setSending({[] { return FSmsState && FSmsState->BB_DealSms && !FSmsState->BB_DealSms->isEnabled(); },
        [] {
            // Goes through the button, so a stop already asked for is not asked again: click()
            // does nothing on a disabled button.
            if (FSmsState)
                FSmsState->BB_stop->click();
        }});
    setFreeOnClose(false);
    resize(980, 640);

    m_phone = new SerialSession(QStringLiteral("phone"), this);
    m_callerId = new SerialSession(QStringLiteral("callerId"), this);
    connect(m_phone, &SerialSession::unsolicitedLine, this, &TFSmsState::phoneLine);
    connect(m_callerId, &SerialSession::unsolicitedLine, this, &TFSmsState::callerIdLine);
    connect(m_phone, &SerialSession::portLost, this, [this](const QString&) {
        // Cleared so that the next run through the wireless fixed phone links again first, see
        // linkFirst in startSending().
        m_mobileLinked = false;
        const QString lost = QStringLiteral("手机端口%1已断开。").arg(m_phonePortLabel);
        addLog(lost);
        // The caller ID part of the status line stays behind the new text, as the last set-up left
        // it in m_promptB.
        setStatus(lost + m_promptB);
    });
    connect(m_callerId, &SerialSession::portLost, this, [this](const QString&) {
        m_callIdLinked = false;
        m_fskLinked = false;
        addLog(QStringLiteral("来电猫端口已断开。"));
    });

    buildWindow();
    initPhoneLink();

    tmrWaitMin = new QTimer(this);
    tmrWaitMin->setObjectName(QStringLiteral("tmrWaitMin"));
    connect(tmrWaitMin, &QTimer::timeout, this, &TFSmsState::onPauseTick);
    Tm_Send = new QTimer(this);
    Tm_Send->setObjectName(QStringLiteral("Tm_Send"));
    connect(Tm_Send, &QTimer::timeout, this, &TFSmsState::onTimedStartTick);
    // A single shot, so that isActive() turns false after the refresh and scheduleGridRefresh()
    // can start the timer again.
    m_gridRefresh.setSingleShot(true);
    connect(&m_gridRefresh, &QTimer::timeout, this, [this] {
        if (m_model)
            m_model->refresh();
        stat_rec();
        applyMenuState();
    });
    connect(&m_beepTimer, &QTimer::timeout, this, [this] {
        QApplication::beep();
        if (--m_beepsLeft <= 0)
            m_beepTimer.stop();
    });

    m_library = new DeviceLibrary(this);
    m_library->open(
        m_options.deviceLibraries.isEmpty() ? DeviceLibrary::candidates(m_appPath) : m_options.deviceLibraries);
    connect(m_library, &DeviceLibrary::rawText, this, &TFSmsState::addLog);
    m_calls = new IncomingCalls(this);

    // Messages that a run left unfinished when the program ended: logged truthfully, never sent again.
    QString error;
    for (const InterruptedRow& r : ReadyQueue::recoverInterrupted(database(), &error)) {
        switch (r.kind) {
        case InterruptedRow::Kind::Unknown:
            addLog(QStringLiteral("上次发送中断，无法确认是否已发出，已记入发送日志（否），不会自动重发：")
                + r.row.mobileNo);
            break;
        case InterruptedRow::Kind::Sent:
            addLog(QStringLiteral("上次已发出但没有记入发送日志，现已补记：") + r.row.mobileNo);
            break;
        case InterruptedRow::Kind::Failed:
            addLog(QStringLiteral("上次发送失败但没有记入发送日志，现已补记：") + r.row.mobileNo);
            break;
        }
    }
    if (!error.isEmpty())
        addLog(QStringLiteral("insert log error:") + error);

    refreshGrid();
    // Another database file: the queue and its counters are read from it.
    connect(DM_ADOConn, &TDM_ADOConn::databaseChanged, this, &TFSmsState::refreshGrid);
    // A sending worker has its own connection to the file: the file is not switched or replaced under it.
    DatabaseUse::setBusyCheck(QStringLiteral("outbox"), [this] {
        // The start button is disabled while the state is Sending, which makes it the test for a
        // run. In a pause between batches it is enabled, so a pause does not count as busy.
        return BB_DealSms && !BB_DealSms->isEnabled() ? QStringLiteral("正在发送短信，请先停止发送。") : QString();
    });
    if (m_options.runSetup)
        DoInitTrd();
    readSettings();
    // Starts the record of user edits afresh: the destructor writes the settings back just when
    // this flag is set.
    gChangedSms = false;
}

TFSmsState::~TFSmsState()
{
    // The check captures this window, so it is replaced by an empty one before anything is torn
    // down.
    DatabaseUse::setBusyCheck(QStringLiteral("outbox"), {});
    closePhoneLink();
    // Nothing here waits on a worker that waits on this thread: the sessions end every wait first.
    if (m_control) {
        m_control->stop = true;
        m_control->abandon = true;
    }
    m_setupAbandon = true;
    m_phone->shutdown();
    m_callerId->shutdown();
    // m_control must still exist here, as the worker holds a plain pointer to it until its thread
    // has ended.
    m_sendThread.reset();
    m_setupThread.reset();
    // The library must not call back into a window that is gone.
    m_library->free();
    // The edit boxes can still be read, since Qt deletes child widgets in the base class
    // destructors, after this body.
    if (gChangedSms)
        writeSettings();
}

// ---------------------------------------------------------------- layout

void TFSmsState::buildWindow()
{
    auto* top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("待发短信列表(红色标识为重复行)："), this));
    top->addStretch();
    chkTimeSend = new QCheckBox(QStringLiteral("定时发送"), this);
    chkTimeSend->setObjectName(QStringLiteral("chkTimeSend"));
    dtpTimeSend = new QDateTimeEdit(this);
    dtpTimeSend->setObjectName(QStringLiteral("dtpTimeSend"));
    dtpTimeSend->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    dtpTimeSend->setCalendarPopup(true);
    dtpTimeSend->setDateTime(Clock::now());
    dtpTimeSend->setVisible(false);
    top->addWidget(chkTimeSend);
    top->addWidget(dtpTimeSend);
    connect(chkTimeSend, &QCheckBox::toggled, this, [this](bool on) {
        // The moment is corrected before the editor appears, so a day long past is not shown. The
        // timer runs just while the box is ticked; onTimedStartTick() unticks it, which comes back
        // here and stops the timer.
        if (on)
            setTimedStartToday();
        dtpTimeSend->setVisible(on);
        if (on)
            Tm_Send->start(Clock::scaled(Timeouts::kTimedStartTick));
        else
            Tm_Send->stop();
    });
    connect(dtpTimeSend, &QDateTimeEdit::editingFinished, this, &TFSmsState::timedStartEdited);

    m_model = new PagedQueryModel(this);
    m_model->setDefaultOrder(QStringLiteral("ReadySmsId"));
    const std::pair<const char*, const char*> titles[]
        = {{"NodeName", "所属目录"}, {"CustomName", "姓名"}, {"MobileType", "类型"}, {"MobileNo", "手机号码"},
            {"SmsInfo", "短信内容"}, {"cur_time", "短信时间"}, {"WhoSend", "发送方"}};
    for (const auto& [field, title] : titles)
        m_model->setTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("cur_time"), PagedQueryModel::Format::DateTime);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        // Matches by message id and not by row number, so a mark stays with its message when rows
        // move. A selected row keeps its usual colours.
        if (!selected && m_repeated.contains(m_model->value(row, QStringLiteral("ReadySmsId")).toLongLong()))
            look.foreground = Qt::red;
        return look;
    });
    buildGridMenu();

    lblCount = label(QStringLiteral("未发短信共："), this, "lblCount");
    auto* repeat = new ClickLabel(QStringLiteral("手机号码重复的记录数：0"), this);
    repeat->setObjectName(QStringLiteral("lblRepeat"));
    repeat->setToolTip(QStringLiteral("点击重新统计手机号码重复的记录数"));
    repeat->setCursor(Qt::PointingHandCursor);
    // Recounts and repaints without running the list's query again.
    repeat->onClick = [this] { MarkRepeatedNumbers(); };
    lblRepeat = repeat;
    auto* counts = new QHBoxLayout;
    counts->addWidget(lblCount);
    counts->addStretch();
    counts->addWidget(lblRepeat);

    auto* left = new QVBoxLayout;
    left->addWidget(DBGE_List, 1);
    left->addLayout(counts);

    mmoInfo = new QPlainTextEdit(this);
    mmoInfo->setObjectName(QStringLiteral("mmoInfo"));
    mmoInfo->setReadOnly(true);
    mmoInfo->setMaximumBlockCount(kLogLines);
    // Whether the pane follows new lines is the user's choice, made by scrolling; a new layout of the lines
    // (another width or height, lines wrapped anew) moves the end, and a pane at the end goes with it.
    QScrollBar* logBar = mmoInfo->verticalScrollBar();
    connect(logBar, &QScrollBar::valueChanged, this, [this, logBar](int value) {
        m_logFollows = value >= logBar->maximum();
    });
    connect(logBar, &QScrollBar::rangeChanged, this, [this, logBar](int, int maximum) {
        if (m_logFollows)
            logBar->setValue(maximum);
    });
    chkFwtSms = new QCheckBox(QStringLiteral("使用电信无线固话发送短信"), this);
    chkFwtSms->setObjectName(QStringLiteral("chkFwtSms"));
    auto* right = new QVBoxLayout;
    right->addWidget(label(QStringLiteral("系统提示："), this));
    right->addWidget(mmoInfo, 1);
    right->addWidget(chkFwtSms);

    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addLayout(right, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    rbUnicom = new QRadioButton(QStringLiteral("联通"), this);
    rbUnicom->setObjectName(QStringLiteral("rbUnicom"));
    rbMobile = new QRadioButton(QStringLiteral("移动"), this);
    rbMobile->setObjectName(QStringLiteral("rbMobile"));
    rbAll = new QRadioButton(QStringLiteral("全部"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    // Ticked before the signals are connected; otherwise setCarrier() would run and refresh the
    // grid while the window is still being built.
    rbAll->setChecked(true);
    for (QRadioButton* b : {rbUnicom, rbMobile, rbAll}) {
        // Each change toggles two buttons, one off and one on, and just the one going on counts.
        // Its caption is the value handed to setCarrier() and from there to the queue's filter, so
        // changing a caption changes the filter too.
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on)
                setCarrier(b->text());
        });
    }

    BB_DealSms = new QPushButton(QStringLiteral("开始发送"), this);
    BB_DealSms->setObjectName(QStringLiteral("BB_DealSms"));
    // User marks a start made by hand: warnings appear as boxes and a missing SMS centre is asked
    // for. An Automatic start has nobody to answer, so the same things go to the log.
    connect(BB_DealSms, &QPushButton::clicked, this, [this] { startSending(StartKind::User); });
    BB_stop = new QPushButton(QStringLiteral("停止发送"), this);
    BB_stop->setObjectName(QStringLiteral("BB_stop"));
    BB_stop->setEnabled(false);
    connect(BB_stop, &QPushButton::clicked, this, &TFSmsState::stopSending);

    const auto digitsBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        // The pattern also accepts an empty box, so the code that reads these boxes has to deal
        // with one, as PauseSending() does.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), box));
        box->setMaximumWidth(60);
        // textEdited comes from typing and not from setText(), so readSettings() does not mark the
        // values as changed.
        connect(box, &QLineEdit::textEdited, this, [this] {
            if (isVisible())
                gChangedSms = true;
        });
        return box;
    };
    edtSendCount = digitsBox("edtSendCount");
    edtPauseMin = digitsBox("edtPauseMin");
    edtInterval = digitsBox("edtInterval");
    // The interval is part of the time estimate, so a change of it, typed or loaded, recounts the
    // estimate.
    connect(edtInterval, &QLineEdit::textChanged, this, &TFSmsState::stat_rec);

    BB_AdvSetup = new QPushButton(QStringLiteral("高级设置"), this);
    BB_AdvSetup->setObjectName(QStringLiteral("BB_AdvSetup"));

    auto* progress = new QHBoxLayout;
    progress->addWidget(label(QStringLiteral("短信发送进度："), this));
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(label(QStringLiteral("短信号码类别："), this));
    progress->addWidget(rbUnicom);
    progress->addWidget(rbMobile);
    progress->addWidget(rbAll);

    auto* commands = new QHBoxLayout;
    commands->addWidget(BB_DealSms);
    commands->addWidget(BB_stop);
    commands->addSpacing(16);
    commands->addWidget(label(QStringLiteral("群发"), this));
    commands->addWidget(edtSendCount);
    commands->addWidget(label(QStringLiteral("条后暂停"), this));
    commands->addWidget(edtPauseMin);
    commands->addWidget(label(QStringLiteral("分钟，两条短信之间间隔"), this));
    commands->addWidget(edtInterval);
    commands->addWidget(label(QStringLiteral("秒"), this));
    commands->addStretch();
    commands->addWidget(BB_AdvSetup);

    auto* notice
        = label(QStringLiteral("注意：工信部规定09年6月中旬起所有的手机非节假日每小时不能超过200条，每天总量不能超过"
                               "1000条，节假日每小时不能超过500条，每天总量不能超过2000条。建议两条短信之间间隔设置"
                               "35秒以上。由此带来的不便请广大用户谅解。"),
            this, "lblNotice");
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: red;"));

    m_status0 = label(QString(), this, "StatusBar1_0");
    m_status1 = label(QString(), this, "StatusBar1_1");
    auto* status = new QHBoxLayout;
    status->addWidget(m_status0, 3);
    status->addWidget(m_status1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(progress);
    layout->addLayout(commands);
    layout->addWidget(notice);
    layout->addLayout(status);
}

void TFSmsState::buildGridMenu()
{
    // The actions for deleting and editing are kept in members so that applyMenuState() can
    // disable them when the list is empty. Refreshing stays available then, as it may bring rows
    // in.
    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* name, const QString& text, std::function<void()> run) {
        QAction* a = m_gridMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (run)
            connect(a, &QAction::triggered, this, run);
        return a;
    };
    N_Delete = item("N_Delete", QStringLiteral("删除所选(&D)"), [this] { deleteSelected(); });
    N_DeleteAll = item("N_DeleteAll", QStringLiteral("清除全部(&A)"), [this] { deleteAll(); });
    N_DeleteRepeat = item("N_DeleteRepeat", QStringLiteral("删除手机号码重复行(&R)"), [this] { deleteRepeated(); });
    // The queued-text editor; afterwards the grid opens again at the same row.
    const auto editSms = [this] {
        const int row = DBGE_List->currentRow();
        if (row < 0)
            return;
        auto* editor = new TFEditSms(this);
        const auto text = [&](const char* field) { return m_model->value(row, QLatin1String(field)).toString(); };
        editor->setSMS(text("ReadySmsId"), text("CustomName"), text("MobileNo"), text("SmsInfo"));
        if (editor->ShowModal() != mrOk)
            return;
        openGrid();
        // The list can be shorter by now, for instance when a run has sent rows while the editor
        // was open. With row 5 remembered and four rows left, row 3 becomes the current one.
        DBGE_List->setCurrentRow(std::min(row, m_model->rowCount() - 1));
    };
    N_EditSms = item("N_EditSms", QStringLiteral("修改短信(&M)"), editSms);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, editSms);
    m_gridMenu->setToolTipsVisible(true);
    item("N_Refresh", QStringLiteral("刷新(&L)"), [this] { refreshGrid(); });
    QMenu* length = m_gridMenu->addMenu(QStringLiteral("每条短信长度"));
    length->menuAction()->setVisible(false);
    length->addAction(QStringLiteral("70汉字"));
    length->addAction(QStringLiteral("67汉字"));

    QTableView* view = DBGE_List->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this view the position arrives in the viewport's coordinates.
    // Mapping it through the view itself would shift the menu by the size of the headers.
    connect(view, &QTableView::customContextMenuRequested, this,
        [this, view](const QPoint& pos) { m_gridMenu->popup(view->viewport()->mapToGlobal(pos)); });
}

// ---------------------------------------------------------------- the queue

void TFSmsState::openGrid()
{
    QVariantList values;
    // The carrier decides the select, and the values to bind to it come back in the list. Rows are
    // identified by ReadySmsId, so that column has to stay in the query although it is hidden
    // below: the marks, the deletion and the editor read it.
    const QString select = ReadyQueue::gridSelect(m_carrier, &values);
    if (!m_model->setQuery(database(), select, values, QStringLiteral("ReadySmsId")))
        addLog(m_model->lastError());
    for (const char* hidden : {"ReadySmsId", "priorType", "SendState"})
        DBGE_List->setColumnHidden(QString::fromLatin1(hidden), true);
    stat_rec();
    applyMenuState();
}

// Removes rows whose number and text both repeat, marks the numbers that still repeat, then runs
// the list's query again. The marks come first, so the new rows are painted with fresh ones. Rows
// that share just the number are kept and shown in red.
void TFSmsState::refreshGrid()
{
    QString error;
    // A file opened only for reading (after a restore, until the program ends) is shown as it is.
    const bool readOnly = database().connectOptions().contains(QLatin1String("QSQLITE_OPEN_READONLY"));
    // A negative result is a failure: it is logged, and the list is still marked and shown.
    const int removed = readOnly ? 0 : ReadyQueue::deleteExactDuplicates(database(), &error);
    if (removed < 0)
        addLog(error);
    else if (removed > 0)
        addLog(QStringLiteral("手机号码和短信内容完全重复的记录：%1 条，已删除，时间：").arg(removed) + nowText());
    MarkRepeatedNumbers();
    openGrid();
    // This refresh has taken in what setAddFlag() announced, so the flag is lowered again.
    if (m_control)
        m_control->queueChanged = false;
}

// Tells a run under way that the queue has changed. Outside a run the call does nothing.
void TFSmsState::setAddFlag()
{
    if (m_control && m_state == SendingState::Sending)
        m_control->queueChanged = true;
}

// The cell look set in buildWindow() reads m_repeated while painting, so a repaint of the viewport
// is enough to show the new marks and the model is left alone.
void TFSmsState::MarkRepeatedNumbers()
{
    m_repeated = ReadyQueue::repeatedNumberIds(database());
    lblRepeat->setText(QStringLiteral("手机号码重复的记录数：%1").arg(m_repeated.size()));
    lblRepeat->setStyleSheet(m_repeated.isEmpty() ? QString() : QStringLiteral("color: red;"));
    DBGE_List->view()->viewport()->update();
}

// Estimates the time as rows times the interval plus 4 seconds: 10 rows at 35 give 10 * 39 = 390,
// shown as 0 hours, 6 minutes and 30 seconds. Pauses between batches are not counted. The null
// tests allow a call before the model and the interval box exist.
void TFSmsState::stat_rec()
{
    const int n = m_model ? m_model->rowCount() : 0;
    const qint64 t = qint64(n) * (SendSettings::number(edtInterval ? edtInterval->text() : QString()) + 4);
    lblCount->setText(QStringLiteral("目前待发短信共%1条，需用时约%2小时%3分钟%4秒")
                          .arg(n)
                          .arg(t / 3600)
                          .arg((t % 3600) / 60)
                          .arg(t % 60));
    emit waitSmsTextChanged(QStringLiteral("待发短信(%1)").arg(n));
}

void TFSmsState::applyMenuState()
{
    const bool rows = m_model && m_model->rowCount() > 0;
    N_Delete->setEnabled(rows);
    N_DeleteAll->setEnabled(rows);
    N_DeleteRepeat->setEnabled(rows);
    N_EditSms->setEnabled(rows);
}

// A timer already running is not started anew: rows that keep finishing faster than the delay
// would otherwise put the refresh off again and again.
void TFSmsState::scheduleGridRefresh()
{
    if (!m_gridRefresh.isActive())
        m_gridRefresh.start(kGridRefreshDelayMs);
}

// The control carries the choice to a run under way; startWorker() hands it to a new one.
void TFSmsState::setCarrier(const QString& carrier)
{
    m_carrier = carrier;
    if (m_control)
        m_control->setCarrier(carrier);
    refreshGrid();
}

// The ids are gathered before the deletion, because row numbers shift once rows are gone. The
// marks are worked out again too: when one of two equal numbers goes, the other no longer repeats.
void TFSmsState::deleteSelected()
{
    QList<qint64> ids;
    for (int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("ReadySmsId")).toLongLong();
    QString error;
    if (ReadyQueue::deleteRows(database(), ids, &error) < 0)
        Msg::plain(error);
    MarkRepeatedNumbers();
    m_model->refresh();
    stat_rec();
    applyMenuState();
}

void TFSmsState::deleteAll()
{
    if (!Msg::question(QStringLiteral("确定要删除所有的待发消息吗？")))
        return;
    QString error;
    if (ReadyQueue::deleteAll(database(), &error) < 0)
        Msg::plain(error);
    openGrid();
    m_repeated.clear();
    lblRepeat->setText(QStringLiteral("手机号码重复的记录数：0"));
    lblRepeat->setStyleSheet(QString());
}

void TFSmsState::deleteRepeated()
{
    QString error;
    // Negative is a failure, zero means that no number repeated, and a positive result is the
    // count of rows removed.
    const int n = ReadyQueue::deleteRepeatedNumbers(database(), &error);
    if (n < 0)
        Msg::plain(error);
    else if (n > 0)
        Msg::info(QStringLiteral("手机号码重复的记录：%1 条，已删除。").arg(n));
    else
        Msg::info(QStringLiteral("没有重复记录。"));
    m_repeated.clear();
    openGrid();
    lblRepeat->setText(QStringLiteral("手机号码重复的记录数：0"));
    lblRepeat->setStyleSheet(QString());
}

QString TFSmsState::getRecordPath() const
{
    return DM_ADOConn->getRecordPath();
}

void TFSmsState::testAlert(bool show)
{
    setVisible(show);
    Msg::info(QStringLiteral("Hello world!"));
}

void TFSmsState::addLog(const QString& line)
{
    // The pane follows new lines, unless the user scrolled back to read; a hidden outbox shows the end when opened.
    const bool follow = !mmoInfo->isVisible() || m_logFollows;
    // Appending moves the end of the log, so whether to follow had to be settled before this line.
    mmoInfo->appendPlainText(line);
    if (follow)
        showLogEnd();
}

void TFSmsState::showLogEnd()
{
    // A selection the user is copying stays; the view alone moves then.
    if (!mmoInfo->textCursor().hasSelection())
        mmoInfo->moveCursor(QTextCursor::End);
    mmoInfo->verticalScrollBar()->setValue(mmoInfo->verticalScrollBar()->maximum());
}

// Puts the log back to an earlier text, so that onPauseTick() can replace the previous minute's
// line. If the kept text is 10 characters long, what follows position 10 is removed and the new
// line is appended afterwards. Once the pane has dropped its oldest lines to keep within
// kLogLines, the start no longer matches and the text is set as a whole.
void TFSmsState::resetLog(const QString& text)
{
    const bool follow = !mmoInfo->isVisible() || m_logFollows;
    if (mmoInfo->toPlainText().startsWith(text)) {
        // Only the lines after it go; the lines kept keep their layout and the view its place.
        QTextCursor tail(mmoInfo->document());
        tail.setPosition(int(text.size()));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
    } else {
        mmoInfo->setPlainText(text);
    }
    if (follow)
        showLogEnd();
}

QString TFSmsState::logText() const
{
    return mmoInfo->toPlainText();
}

void TFSmsState::setStatus(const QString& text)
{
    m_status0->setText(text);
    m_status0->setToolTip(text);
    emit statusTextChanged(text);
}

// ---------------------------------------------------------------- sending

void TFSmsState::setState(SendingState state)
{
    // The buttons are put right even when the state stays the same, while sendingStateChanged goes
    // out just on a real change.
    BB_DealSms->setEnabled(state != SendingState::Sending);
    // A run already asked to stop cannot be asked again. The next run gets a fresh SendControl
    // from startSending(), so the old request does not disable its stop button.
    BB_stop->setEnabled(state == SendingState::Sending && !(m_control && m_control->stop));
    if (state == m_state)
        return;
    m_state = state;
    emit sendingStateChanged(state);
}

// Reads back the number that askSmsCentre() saved. A file that cannot be opened, or a first line
// that is not 14 characters starting with "+86", gives an empty string, which counts as no centre.
QString TFSmsState::lastTypedCentre() const
{
    QFile file(m_appPath + QStringLiteral("defaultcsca.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString line = TextCodec::decodeText(file.readLine()).trimmed();
    return line.size() == 14 && line.startsWith(QLatin1String("+86")) ? line : QString();
}

// Collects widget texts and stored settings into one value on the window's own thread. A batch
// size or interval edited during a run thus counts from the next run, whereas PauseSending() reads
// the pause box afresh.
SendRun TFSmsState::runSettings(StartKind kind) const
{
    SendRun run;
    run.databaseFile = Db::fileOf(database());
    run.batchCount = SendSettings::number(edtSendCount->text());
    run.pauseText = edtPauseMin->text();
    run.intervalSeconds = SendSettings::number(edtInterval->text());
    run.beepOnError = DM_ADOConn->getBIsBeepError();
    run.devicePath = PortNames::devicePath(DM_ADOConn->getComport());
    run.portLabel = DM_ADOConn->getComport().trimmed();
    run.baudRate = DM_ADOConn->getBaudRate();
    // A modem without SMS centre gets the one the user typed; an automatic start asks nobody and takes the last
    // one typed, also in an earlier session.
    run.centreToWrite = m_centreToWrite;
    if (kind == StartKind::Automatic && run.centreToWrite.isEmpty())
        run.centreToWrite = lastTypedCentre();
    run.autoAddCaller = DM_ADOConn->getBIsAutoRecieve();
    return run;
}

// Starts a run for the waiting rows. Rows left in doubt earlier are dealt with first, so the count
// is taken after that. Then the route is chosen: the tick for the wireless fixed phone wins over
// the phone type, the Wi-Fi type goes to m_phoneSendingStarter, and a type without a case of its
// own goes to TSMSTrd.
void TFSmsState::startSending(StartKind kind)
{
    // Also protects the control of a live worker: replacing m_control under it would leave the
    // worker with a dangling pointer.
    if (m_state == SendingState::Sending || m_sendThread)
        return;
    QString error;
    for (const InterruptedRow& r : ReadyQueue::recoverInterrupted(database(), &error))
        addLog((r.kind == InterruptedRow::Kind::Sent ? QStringLiteral("已发出但没有记入发送日志，现已补记：")
                                                     : QStringLiteral("发送结果没有记入发送日志，现已补记（否）："))
            + r.row.mobileNo);
    // Counts the rows of the chosen carrier, so the queue can be reported as empty here although
    // rows of another carrier wait in it.
    const int rows = ReadyQueue::count(database(), m_carrier);
    if (rows == 0) {
        addLog(QStringLiteral("没有待发送短信"));
        tmrWaitMin->stop();
        setState(SendingState::Idle);
        return;
    }
    // A start by hand during a pause takes the place of the automatic one, so the pause timer must
    // not fire later.
    tmrWaitMin->stop();
    // The bar runs to the count taken at the start. Rows added during the run do not extend it,
    // hence the cap in startWorker().
    ProgressBar1->setMaximum(rows);
    ProgressBar1->setValue(0);
    if (m_setupThread) {
        addLog(QStringLiteral("设备正在初始化，初始化完成后再开始发送。"));
        setState(SendingState::Idle);
        // Picked up by onSetupFinished(). A further start during the same set-up overwrites the
        // kind, so one run follows and not two.
        m_startAfterSetup = kind;
        return;
    }

    if (chkFwtSms->isChecked()) {
        addLog(QStringLiteral("您选择的是使用电信无线固话发送短信......"));
        auto control = std::make_unique<SendControl>();
        SendRun run = runSettings(kind);
        // A terminal lost since the set-up, or not found then, is linked again before the run (the worker says
        // when it does not answer).
        run.linkFirst = !m_mobileLinked;
        auto* worker = new TFwtSMSTrd(m_phone, control.get(), run);
        // The worker took the plain pointer above. Moving the owner does not move the control
        // itself, so that pointer stays valid.
        m_control = std::move(control);
        startWorker(worker, kind);
        return;
    }

    const QString type = DM_ADOConn->getMobileType();
    if (type == QLatin1String("Windows Mobile")) {
        addLog(QStringLiteral("您选择的是Windows Mobile手机发送短信，该版本不再支持。"));
    } else if (type == QLatin1String("Android")) {
        addLog(QStringLiteral("您选择的是安卓手机通过USB方式发送短信，该版本不再支持。"));
    } else if (type == QStringLiteral("塞班3")) {
        addLog(QStringLiteral("您选择的是塞班3手机发送短信，该版本不再支持。"));
    } else if (type == TInitSetupTrd::wifiType()) {
        addLog(QStringLiteral("您选择的是安卓(Wifi)发送短信......"));
        if (m_phoneSendingStarter)
            m_phoneSendingStarter(kind);
        else
            addLog(QStringLiteral("通过安卓(Wifi)手机发送短信尚未提供。"));
        return;
    } else {
        auto control = std::make_unique<SendControl>();
        auto* worker = new TSMSTrd(m_phone, control.get(), runSettings(kind));
        m_control = std::move(control);
        startWorker(worker, kind);
        return;
    }
    // Reached by the three phone types that are no longer supported: the log has said so, and no
    // run starts.
    setState(SendingState::Idle);
}

// Connects the worker before its thread starts, so that no early signal is lost, and enters the
// Sending state last. The kind of the start is captured with the signals, because warnings and the
// end of the run are treated differently for a user and an automatic start.
void TFSmsState::startWorker(SendWorker* worker, StartKind kind)
{
    m_control->setCarrier(m_carrier);
    connect(worker, &SendWorker::logLine, this, &TFSmsState::addLog);
    connect(worker, &SendWorker::statusText, this, &TFSmsState::setStatus);
    connect(worker, &SendWorker::warning, this, [this, kind](const QString& text) {
        if (kind == StartKind::User)
            Msg::warning(text);
        else
            addLog(text);
    });
    connect(worker, &SendWorker::rowFinished, this, [this](qint64) {
        ProgressBar1->setValue(qMin(ProgressBar1->maximum(), ProgressBar1->value() + 1));
        scheduleGridRefresh();
    });
    connect(worker, &SendWorker::refreshRequested, this, &TFSmsState::refreshGrid);
    connect(worker, &SendWorker::failureBeep, this, &TFSmsState::beepFailure);
    connect(worker, &SendWorker::linked, this, [this](const QString& centre, bool textMode, bool ucs2) {
        m_centre = centre;
        m_textMode = textMode;
        m_ucs2 = ucs2;
        m_mobileLinked = true;
    });
    connect(worker, &SendWorker::terminalLinked, this, [this] { m_mobileLinked = true; });
    connect(worker, &SendWorker::finished, this, [this, kind](RunEnd end) { onRunFinished(end, kind); });
    // The leading :: picks the free function that starts the thread; the method of the same name
    // would hide it.
    m_sendThread = ::startWorker(worker, &SendWorker::finished, "sms-sender");
    setState(SendingState::Sending);
}

void TFSmsState::stopSending()
{
    if (m_state == SendingState::Sending && m_control) {
        // The run ends after the message in hand; the buttons come back with its end.
        m_control->stop = true;
        BB_stop->setEnabled(false);
        return;
    }
    // Outside a run there is no worker to ask. In a pause, stopping the timer is what keeps
    // onPauseTick() from starting the next batch.
    tmrWaitMin->stop();
    setState(SendingState::Idle);
}

// Frees the thread, brings the list up to date and then acts on the reason for the end. Both kinds
// of pause go through PauseSending(), which may still end idle. A missing SMS centre leads to a
// question and a new start if the user began the run, and to a log line if not.
void TFSmsState::onRunFinished(RunEnd end, StartKind kind)
{
    m_sendThread.reset(); // its run has returned: the thread ends at once
    // The full refresh that follows covers one that was still scheduled.
    m_gridRefresh.stop();
    refreshGrid();
    switch (end) {
    case RunEnd::QueueEmpty:
        setState(SendingState::Idle);
        emit countersChanged();
        break;
    case RunEnd::BatchPause:
    case RunEnd::FailurePause:
        PauseSending();
        break;
    case RunEnd::CentreMissing:
        setState(SendingState::Idle);
        if (kind == StartKind::User) {
            QString centre;
            if (askSmsCentre(&centre)) {
                // Kept for later runs as well, since runSettings() passes it on with each of them.
                m_centreToWrite = centre;
                // Announces the end of the first run before the second one starts, so that
                // listeners see them in order. The return below then skips the signal at the end
                // of the method, which would announce it twice.
                emit runFinished(end);
                startSending(StartKind::User);
                return;
            }
            addLog(QStringLiteral("没有短信中心地址，短信没有发送，仍在待发列表中。"));
        } else {
            addLog(QStringLiteral("手机没有短信中心地址，也没有上次输入的地址，自动发送没有开始，请手动开始发送。"));
        }
        break;
    case RunEnd::Stopped:
    case RunEnd::PortLost:
    case RunEnd::PortNotSet:
    case RunEnd::LinkFailed:
    case RunEnd::DatabaseError:
        setState(SendingState::Idle);
        emit countersChanged();
        break;
    }
    emit runFinished(end);
    // Makes up a set-up that DoInitTrd() put off because of the run. A pause does not hold it
    // back, since no worker uses the port then.
    if (m_setupPending && m_state != SendingState::Sending)
        DoInitTrd();
}

// Turns the minutes in the box into a wait before the next batch. An empty box and text that is no
// number are told to the user, and 0 is passed over in silence; in these cases no timer starts and
// the state becomes Idle.
void TFSmsState::PauseSending()
{
    const QString text = edtPauseMin->text().trimmed();
    bool isNumber = false;
    const int minutes = text.toInt(&isNumber);
    if (text.isEmpty()) {
        Msg::info(QStringLiteral("暂停时间为0"));
    } else if (!isNumber) {
        Msg::info(QStringLiteral("暂停时间不是数字，请检查"));
    } else if (minutes > 0) {
        addLog(QStringLiteral("暂停%1分钟后开始发送（开始时间").arg(text) + nowText() + QStringLiteral("）"));
        gWaitMin = 0;
        // Taken after the line about the pause was added, so that line stays when onPauseTick()
        // returns the log to this text at each tick.
        gWaitText = mmoInfo->toPlainText();
        tmrWaitMin->start(Clock::scaled(Timeouts::kPauseTick));
        setState(SendingState::Paused);
        emit countersChanged();
        return;
    }
    // No pause: the sending has ended; the buttons say so.
    setState(SendingState::Idle);
    emit countersChanged();
}

// Each tick counts as one minute. With 3 in the box, ticks 1 and 2 renew the log line and return,
// and tick 3 starts the next batch. The box is read anew each time, so the pause can be changed
// while it runs; text that is no longer a number ends it at the next tick.
void TFSmsState::onPauseTick()
{
    bool isNumber = false;
    const int minutes = edtPauseMin->text().trimmed().toInt(&isNumber);
    if (isNumber) {
        ++gWaitMin;
        resetLog(gWaitText);
        addLog(QStringLiteral("已暂停%1分钟").arg(gWaitMin));
        if (gWaitMin < minutes)
            return;
        gWaitMin = 0;
    }
    tmrWaitMin->stop();
    // Leaves the pause before the new start, so the state is already Idle if no run follows.
    setState(SendingState::Idle);
    startSending(StartKind::Automatic);
}

void TFSmsState::setTimedStartToday()
{
    // The editor holds the day it was last set on (at first the day the window was built, which may be days ago in
    // the tray): its time of day on today, or the next whole hour when that time is already past.
    const QDateTime now = Clock::now();
    // At 14:20 an editor holding 16:00 gives 16:00 today, while 09:00 or 14:20 itself gives 15:00.
    // At 23:30 a time already past gives 00:00 of the next day, because addSecs() carries over
    // midnight.
    QDateTime moment(now.date(), dtpTimeSend->time());
    if (moment <= now)
        moment = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(3600);
    dtpTimeSend->setDateTime(moment);
}

void TFSmsState::timedStartEdited()
{
    // The second test ends the call that the warning box itself causes by taking the focus.
    if (!chkTimeSend->isChecked() || m_refusingTimedStart)
        return;
    // Compared with the present time cut to the minute: at 14:20:45 the entry 14:20 still passes,
    // and 14:19 brings the warning.
    const QDateTime set = dtpTimeSend->dateTime();
    const QDateTime now = Clock::now();
    // The editor shows minutes: the minute under way still counts as to come.
    if (set >= QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())))
        return;
    // The box takes the focus from the editor, which would finish its editing again.
    m_refusingTimedStart = true;
    Msg::warning(
        QStringLiteral("定时发送的时间%1已经过去，请重新设置。").arg(set.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    m_refusingTimedStart = false;
    dtpTimeSend->setFocus();
}

void TFSmsState::onTimedStartTick()
{
    const QDateTime set = dtpTimeSend->dateTime();
    const QDateTime now = Clock::now();
    // A moment, not a time of day: a start set for 23:59 still fires after midnight.
    if (now < set)
        return;
    // Timer, editor and box are put back before the outcome is decided, so a set moment is used up
    // once, whichever branch follows.
    Tm_Send->stop();
    dtpTimeSend->setVisible(false);
    chkTimeSend->setChecked(false);
    if (now > set.addMSecs(Timeouts::kTimedStartWindow)) {
        // Missed (a moment set in the past, a computer asleep): said, not started late.
        addLog(QStringLiteral("定时发送的时间%1已经过去，没有开始发送。")
                   .arg(set.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        return;
    }
    if (BB_DealSms->isEnabled()) {
        addLog(QStringLiteral("启动定时发送：") + set.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        startSending(StartKind::Automatic);
    }
}

// Asks for the SMS centre and offers the last one saved. It accepts the same form as
// lastTypedCentre(), so what is written here can be read back in a later session. Cancelling or a
// wrong form returns false and leaves *centre untouched.
bool TFSmsState::askSmsCentre(QString* centre)
{
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("AskSmsCentre"));
    input.setWindowTitle(Msg::hint());
    input.setLabelText(QStringLiteral("您的手机无法读取短信中心地址，请手工输入，格式例如：") + kCentreExample);
    input.setTextValue(lastTypedCentre());
    if (input.exec() != QDialog::Accepted)
        return false;
    const QString answer = input.textValue().trimmed();
    if (answer.size() != 14 || !answer.startsWith(QLatin1String("+86"))) {
        Msg::info(QStringLiteral("输入有误，正确的格式类似于：") + kCentreExample);
        return false;
    }
    // QSaveFile replaces the old file at commit(), so a failed write leaves the previous number in
    // place. The failure is shown, but the answer still counts for this session.
    QSaveFile file(m_appPath + QStringLiteral("defaultcsca.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(answer.toLatin1() + "\r\n") < 0 || !file.commit())
        Msg::plain(QStringLiteral("error code:006"));
    *centre = answer;
    return true;
}

// Sounds kFailureBeeps times in all: once here and the other three times from m_beepTimer, which
// stops when the count reaches 0. A further failure in the meantime sets the count back instead of
// adding to it.
void TFSmsState::beepFailure()
{
    m_beepsLeft = kFailureBeeps;
    QApplication::beep();
    --m_beepsLeft;
    m_beepTimer.start(Timeouts::kBeepGap);
}

void TFSmsState::readSettings()
{
    const SendSettings s = SendSettings::read(m_appPath + SendSettings::fileName());
    edtSendCount->setText(s.batchCount);
    edtPauseMin->setText(s.pauseMinutes);
    edtInterval->setText(s.intervalSeconds);
}

void TFSmsState::writeSettings()
{
    SendSettings s;
    s.batchCount = edtSendCount->text();
    s.pauseMinutes = edtPauseMin->text();
    s.intervalSeconds = edtInterval->text();
    s.write(m_appPath + SendSettings::fileName());
}

void TFSmsState::keyPressEvent(QKeyEvent* event)
{
    // Enter ends the editing of the timed start; passed on, it would press "开始发送" and send at once.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The focus may sit on the editor itself or on a widget inside it, so both are tested.
    if (enter && (focusWidget() == dtpTimeSend || dtpTimeSend->isAncestorOf(focusWidget()))) {
        event->accept();
        return;
    }
    FormBase::keyPressEvent(event);
}

void TFSmsState::closeEvent(QCloseEvent* event)
{
    // The close box only hides the outbox.
    event->ignore();
    // The object lives on behind the hidden window, and with it a run, a pause or a timed start.
    hide();
}

// ---------------------------------------------------------------- devices

QList<LocalAddress> TFSmsState::localAddresses() const
{
    // Addresses supplied with the options take precedence; without them the system's own list is
    // used.
    if (m_options.localAddresses)
        return m_options.localAddresses();
    return LocalNetwork::systemAddresses();
}

// Closes both ports, opens them again by the current settings and hands them to a set-up thread,
// whose result arrives in onSetupFinished(). False means postponed: the request is noted and made
// up when the pass or the run in the way has ended.
bool TFSmsState::DoInitTrd()
{
    if (m_setupThread || m_state == SendingState::Sending) {
        // One pass at a time, and never under a run that uses the port.
        m_setupPending = true;
        return false;
    }
    m_setupPending = false;
    m_phone->close();
    m_callerId->close();
    // The old links went with the closed ports; nothing counts as linked until the pass reports
    // back.
    m_mobileLinked = m_callIdLinked = m_fskLinked = false;
    m_library->setDropFirstDigit(DM_ADOConn->getDisPreHeader() == QStringLiteral("是"));
    setStatus(QStringLiteral("正在初始化相关端口，请稍候......"));

    DeviceSetupInput input;
    openDevicePorts(input);
    // Lowered before the new pass gets its address. The flag is a member shared with the pass, and
    // the destructor raises it to end the pass early.
    m_setupAbandon = false;
    auto* pass = new TInitSetupTrd(m_phone, m_callerId, input, &m_setupAbandon);
    connect(pass, &TInitSetupTrd::finished, this, &TFSmsState::onSetupFinished);
    m_setupThread = ::startWorker(pass, &TInitSetupTrd::finished, "device-setup");
    return true;
}

// Tries both ports and notes the outcome in input: promptA and logA for the phone, promptB and
// logB for the caller ID device. A phone port that is unset or fails to open does not keep the
// caller ID port from being tried.
void TFSmsState::openDevicePorts(DeviceSetupInput& input)
{
    input.phoneType = DM_ADOConn->getMobileType();
    input.phoneBaudRate = DM_ADOConn->getBaudRate();
    input.equipment = DM_ADOConn->getEquip();

    m_phonePortLabel = DM_ADOConn->getComport().trimmed();
    const QString phonePath = PortNames::devicePath(m_phonePortLabel);
    if (!phonePath.isEmpty()) {
        QString error;
        if (m_phone->open(phonePath, input.phoneBaudRate, &error)) {
            input.phonePortOpen = true;
            input.promptA = QStringLiteral("手机端口:%1,OK.").arg(m_phonePortLabel);
        } else {
            input.promptA = QStringLiteral("手机端口%1打开出错。").arg(m_phonePortLabel);
            input.logA = QStringLiteral("手机端口%1打开出错！请检查该端口是否存在或者正在被别的程序占用。")
                             .arg(m_phonePortLabel);
        }
    } else if (input.phoneType != TInitSetupTrd::wifiType()) {
        input.promptA = QStringLiteral("手机端口:已关闭; ");
        input.logA = QStringLiteral("手机端口没有设置。");
    }

    const QString callerPort = DM_ADOConn->getComport2().trimmed();
    const QString callerPath = PortNames::devicePath(callerPort);
    if (callerPath.isEmpty()) {
        if (input.equipment != QStringLiteral("专用猫")) {
            // Without a caller port the device library is asked for the kind of caller ID box. A
            // result other than 1, 2 or 3, such as the 0 given without a library handle, adds no
            // prompt.
            switch (MyQVCIDGetType()) {
            case 1:
                input.promptB = QStringLiteral("来电盒OK; ");
                break;
            case 2:
                input.promptB = QStringLiteral("带录音拨号的来电盒OK; ");
                break;
            case 3:
                input.promptB = QStringLiteral("双路来电盒OK; ");
                break;
            default:
                break;
            }
        } else {
            input.promptB = QStringLiteral("来电猫端口：已关闭; ");
            input.logB = QStringLiteral("来电猫端口没有设置。");
        }
        return;
    }
    bool isNumber = false;
    const int rate = DM_ADOConn->getRate2().trimmed().toInt(&isNumber);
    // The port is not tried without a numeric baud rate, so an empty rate box ends here too.
    if (!isNumber) {
        input.promptB = QStringLiteral("来电猫参数设置不全。");
        return;
    }
    QString error;
    if (m_callerId->open(callerPath, rate, &error)) {
        input.callerPortOpen = true;
        input.promptB = QStringLiteral("来电猫端口:%1,波特率:%2").arg(callerPort).arg(rate);
    } else {
        input.promptB = input.logB
            = QStringLiteral("来电猫端口%1打开出错！请检查该端口是否存在或者正在被别的程序占用。").arg(callerPort);
    }
}

// Takes over the result of a pass, reports it and then does what waited for it. A newer set-up
// request goes first and returns; a remembered start stays in m_startAfterSetup until a pass ends
// with no further request.
void TFSmsState::onSetupFinished(const DeviceSetupResult& result)
{
    m_setupThread.reset(); // its pass has returned
    m_mobileLinked = result.phoneLinked;
    m_callIdLinked = result.callIdLinked;
    m_fskLinked = result.fskLinked;
    if (result.closePhonePort)
        m_phone->close();
    // The parts are joined in the order phone, Wi-Fi link, caller ID, and go into the log in one
    // call.
    QString log = result.logA;
    m_promptB = result.promptB;
    if (result.startPhoneLink) {
        // The machine's own loopback address is no network of phones.
        const QList<LocalAddress> addresses = localAddresses();
        if (addresses.isEmpty())
            addLog(QStringLiteral("电脑没有连接路由器"));
        if (m_phoneLinkStarter)
            log += m_phoneLinkStarter(addresses);
        else
            log += QStringLiteral("通过安卓(Wifi)手机连接尚未提供。");
    } else if (m_phoneLink) {
        // Another phone type: the phones on the network are no longer listened to.
        m_phoneLink->stopListener();
    }
    log += result.logB;
    setStatus(result.promptA + result.promptB);
    if (!log.isEmpty())
        addLog(log);
    emit setupFinished();
    if (m_setupPending) {
        DoInitTrd();
        return;
    }
    if (m_startAfterSetup) {
        const StartKind kind = *m_startAfterSetup;
        // Emptied before the start, so that a later set-up does not begin another run by itself.
        m_startAfterSetup.reset();
        startSending(kind);
    }
}

// Sends an AT command to the phone port. The verdict arrives through done and not as a return
// value.
void TFSmsState::isOKMobile(const QByteArray& command, QObject* context, std::function<void(bool)> done)
{
    AtRequest request;
    request.command = command;
    request.timeoutMs = Timeouts::kAnswer;
    m_phone->exchange(request, context, [done](const AtReply& reply) { done(reply.ok()); });
}

// Like isOKMobile(), but passes on the text of the answer. A failed exchange gives an empty
// string, so done cannot tell it from a good answer without text.
void TFSmsState::getATResult(
    const QByteArray& command, int timeoutMs, QObject* context, std::function<void(QString)> done)
{
    AtRequest request;
    request.command = command;
    request.timeoutMs = timeoutMs;
    m_phone->exchange(request, context, [done](const AtReply& reply) { done(reply.ok() ? reply.text() : QString()); });
}

// Sets noAnswer and passes no callback, so the caller does not learn what became of the command.
void TFSmsState::OnlyAtCmd(const QByteArray& command)
{
    AtRequest request;
    request.command = command;
    request.noAnswer = true;
    m_phone->exchange(request, nullptr, {});
}

// The counterpart of isOKMobile() for the caller ID port, with the waiting time chosen by the
// caller.
void TFSmsState::isOKCallId(const QByteArray& command, int timeoutMs, QObject* context, std::function<void(bool)> done)
{
    AtRequest request;
    request.command = command;
    request.timeoutMs = timeoutMs;
    m_callerId->exchange(request, context, [done](const AtReply& reply) { done(reply.ok()); });
}

// A bare AT is the usual way to ask whether a modem answers at all; the carriage return ends the
// command line.
void TFSmsState::TryLinkOK(QObject* context, std::function<void(bool)> done)
{
    isOKCallId(QByteArrayLiteral("AT\r"), Timeouts::kCallerIdProbe, context, std::move(done));
}

void TFSmsState::ShowIncomingCall(const QString& number, const QString& callKind)
{
    m_calls->ShowIncomingCall(number, callKind);
}

void TFSmsState::SetDialupHandle(QObject* window)
{
    m_calls->SetDialupHandle(window);
}

QObject* TFSmsState::dialupHandle() const
{
    return m_calls->dialupHandle();
}

// The library is asked just when it holds a positive handle; otherwise the answer is 0, which
// openDevicePorts() passes over without a prompt.
int TFSmsState::MyQVCIDGetType() const
{
    return m_library->handle() > 0 ? m_library->getType() : 0;
}

int TFSmsState::MyQVCIDSendCmd(const QString& command) const
{
    return m_library->sendCmd(command);
}

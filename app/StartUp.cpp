#include "app/StartUp.h"

#include "app/RoomLinks.h"
#include "core/CoreCommands.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/DataRestore.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "followup/FollowupCommands.h"
#include "followup/FollowupTools.h"
#include "followup/MySch.h"
#include "messaging/GroupSend.h"
#include "messaging/MessageCommands.h"
#include "messaging/MessagingCommands.h"
#include "messaging/SmsState.h"
#include "messaging/UnitSetup.h"
#include "platform/AfterFirstPaint.h"
#include "platform/FormBase.h"
#include "platform/ShowProgress.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/Registry.h"
#include "shop/ShopCommands.h"
#include "shop/StatCustomSale.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

StartUp::StartUp()
    : m_guard(QStringLiteral("m_APP_NAME"))
{ }

StartUp::~StartUp()
{
    delete m_rest.data();
    delete FSmsState.data();
    delete FMySch.data();
    delete FMainFrm.data();
    delete FLogin.data();
    delete DM_ADOConn;
    DM_ADOConn = nullptr;
    TFMainFrm::clearCommands();
    FormBase::setShowHook(nullptr);
    m_guard.release();
}

bool StartUp::fail()
{
    m_exitCode = 1;
    return false;
}

bool StartUp::createDataModule()
{
    DM_ADOConn = new TDM_ADOConn;
    // Before the login no window of the program is up: a note says why the start waits.
    std::unique_ptr<QLabel> note;
    QObject::connect(DM_ADOConn, &TDM_ADOConn::waitingForDatabase, DM_ADOConn, [&note](bool waiting) {
        if (!waiting) {
            note.reset();
            return;
        }
        note = std::make_unique<QLabel>(QStringLiteral("数据库文件正被其他程序使用，正在等待……"));
        note->setObjectName(QStringLiteral("lblWaitDatabase"));
        note->setWindowTitle(Msg::hint());
        note->setWindowFlag(Qt::WindowStaysOnTopHint);
        note->setMargin(24);
        note->setCursor(Qt::WaitCursor);
        note->show();
        note->repaint();
        QApplication::processEvents();
    });
    // Told at each long step and every thousand rows of its data moves.
    std::unique_ptr<TfrmShowProgress> progress;
    QObject::connect(DM_ADOConn, &TDM_ADOConn::upgradeProgress, DM_ADOConn,
        [&progress](const QString& text, qint64 done, qint64 total) {
            if (!progress) {
                progress = std::make_unique<TfrmShowProgress>();
                progress->setWindowModality(Qt::ApplicationModal);
                progress->show();
            }
            progress->STtitle->setText(text);
            progress->STprompt->setText(total > 0 ? QStringLiteral("%1/%2").arg(done).arg(total) : QString());
            progress->PB_status->setRange(0, total > 0 ? 1000 : 0);
            progress->PB_status->setValue(total > 0 ? int(done * 1000 / total) : 0);
            QApplication::processEvents();
        });
    const bool created = DM_ADOConn->beginSetUp();
    QObject::disconnect(DM_ADOConn, &TDM_ADOConn::waitingForDatabase, DM_ADOConn, nullptr);
    QObject::disconnect(DM_ADOConn, &TDM_ADOConn::upgradeProgress, DM_ADOConn, nullptr);
    return created;
}

QString StartUp::dateFormatQuestion(const QString& format)
{
    return QStringLiteral("您的操作系统默认的日期格式为：") + format + QStringLiteral("，无法正常运行")
        + QStringLiteral("\r\r") + QStringLiteral("该软件。现已修改为规范的格式：yyyy-M-d")
        + QStringLiteral("，请重新运行软件！") + QStringLiteral("\r\r") + QStringLiteral("现在关闭系统吗？");
}

bool StartUp::run()
{
    const QString format = ShortDateFormat::get().left(19);
    if (format != QLatin1String("yyyy-M-d") && format != QLatin1String("yyyy-MM-dd")) {
        ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
        if (Msg::question(dateFormatQuestion(format)))
            return false;
    }

    if (!m_guard.tryAcquire()) {
        if (m_guard.failed())
            Msg::error(QStringLiteral("无法创建锁文件：") + QDir::toNativeSeparators(m_guard.fileName()));
        else
            Msg::error(QStringLiteral("系统 已经启动！\r\r系统 已经运行！"));
        return fail();
    }

    // What a restore or backup killed midway left behind; no other copy is running now that this one holds the guard.
    DataRestore::clearLeftovers(AppInfo::applicationPath());

    // The title names the program in its own boxes; it is not the display name, which the window system would
    // append to every caption.
    AppInfo::setTitle(QStringLiteral("Orvane客户管理系统"));

    if (!createDataModule())
        return fail();
    FormBase::setShowHook([] {
        if (DM_ADOConn)
            DM_ADOConn->checkNotice();
    });

    QApplication::setOverrideCursor(Qt::WaitCursor);
    FLogin = new TFLogin;
    QApplication::restoreOverrideCursor();
    // The rest of the set-up comes once the file's check, running meanwhile, has ended, and not before the login
    // has painted: what it writes holds up no first look at the login. A login confirmed sooner finishes it itself.
    bool setUpFailed = false;
    bool checked = false;
    bool painted = false;
    const auto finishSetUp = [&setUpFailed, &checked, &painted] {
        if (!checked || !painted)
            return;
        checked = false;
        if (!DM_ADOConn->finishSetUp()) {
            setUpFailed = true;
            FLogin->setModalResult(mrCancel);
            return;
        }
        TFMainFrm::decodePicturesAside();
    };
    QObject::connect(DM_ADOConn, &TDM_ADOConn::fileChecked, FLogin, [&checked, finishSetUp] {
        checked = true;
        finishSetUp();
    });
    AfterFirstPaint::run(
        FLogin,
        [&painted, finishSetUp] {
            painted = true;
            finishSetUp();
        },
        0);
    const bool loggedIn = FLogin->ShowModal() == mrOk;
    // The login is done with: gone at once, so that nothing takes it for a login still open (the calendar holds
    // its reminders while one is).
    delete FLogin.data();
    if (setUpFailed)
        return fail();
    if (!loggedIn)
        return false;

    CustomerCommands::install();
    CoreCommands::install();
    MessagingCommands::install();
    MessageCommands::install();
    ShopCommands::install();
    FollowupCommands::install();
    RoomLinks::install();
    FollowupTools::install();
    // The customer statistics stage their customers themselves, then open the group send.
    TFStatCustomSale::setGroupSend([](QWidget* owner) { return (new TFGroupSend(owner))->ShowModal(); });
    FMainFrm = new TFMainFrm;
    // Only the exit command ends the program; closing the main window hides it.
    QObject::connect(FMainFrm, &TFMainFrm::closedForGood, qApp, [] { QCoreApplication::exit(0); });
    // The calendar and the outbox come once the main window has painted and answered, each in a turn of the event
    // loop of its own.
    m_rest = new RestOfTheStart(FMainFrm);
    FMainFrm->show();
    return true;
}

RestOfTheStart::RestOfTheStart(QWidget* mainWindow)
    : QObject(mainWindow)
{
    qApp->installEventFilter(this);
    AfterFirstPaint::run(mainWindow, [self = QPointer<RestOfTheStart>(this)] {
        if (self)
            self->queueNext();
    });
}

bool RestOfTheStart::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    // What the user does meets a program whose windows are all there: a key typed ahead of the main window, or a
    // click on it before its first turns ended, has the rest built first.
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        finish();
        break;
    default:
        break;
    }
    return false;
}

void RestOfTheStart::queueNext()
{
    if (m_queued || m_step == Step::Done)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        runStep();
        if (m_step != Step::Done)
            queueNext();
    });
}

void RestOfTheStart::finish()
{
    // A window being built that lets events through meets its own step only once.
    if (m_busy)
        return;
    while (m_step != Step::Done)
        runStep();
}

void RestOfTheStart::runStep()
{
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });
    switch (m_step) {
    case Step::Calendar:
        m_step = Step::Outbox;
        FMySch = new TFMySch;
        return;
    case Step::Outbox:
        m_step = Step::Counters;
        FSmsState = new TFSmsState;
        // The outbox's counts and device state show on the main window.
        QObject::connect(FSmsState, &TFSmsState::countersChanged, FMainFrm, [] {
            FMainFrm->StatAlreadySms();
            FMainFrm->StatTotal();
        });
        QObject::connect(FSmsState, &TFSmsState::waitSmsTextChanged, FMainFrm, &TFMainFrm::setWaitSmsText);
        QObject::connect(FSmsState, &TFSmsState::statusTextChanged, FMainFrm, &TFMainFrm::setStatusText);
        return;
    case Step::Counters:
        m_step = Step::Done;
        qApp->removeEventFilter(this);
        if (FSmsState)
            FSmsState->stat_rec();
        deleteLater();
        return;
    case Step::Done:
        return;
    }
}

#include "core/LockMain.h"

#include "core/Login.h"
#include "core/logic/UnitDM.h"
#include "platform/IdleTime.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/LockState.h"
#include "platform/logic/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

const QString TFLockMain::kSettingsFile = QStringLiteral("AutoLock.ini");

namespace {

const QString kLockSection = QStringLiteral("IsLock");
const QString kLockKey = QStringLiteral("IsNeedLock");
const QString kMinSection = QStringLiteral("AutoLock");
const QString kMinKey = QStringLiteral("AutoMin");
constexpr int kIdleTickMs = 70000;
constexpr int kNoLockSeconds = 360000;

int readMinutes(const IniFile& ini)
{
    return std::clamp(ini.readInteger(kMinSection, kMinKey, 1), TFLockMain::kMinMinutes, TFLockMain::kMaxMinutes);
}

/** What a locked window shows over its contents. */
class LockCover : public QLabel
{
public:
    explicit LockCover(QWidget* window)
        : QLabel(QStringLiteral("界面已锁定"), window)
    {
        setObjectName(QStringLiteral("lockCover"));
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return QLabel::eventFilter(watched, event);
    }
};

} // namespace

// ---------------------------------------------------------------- settings window

TFLockMain::TFLockMain(QWidget* owner)
    : FormBase(owner)
    , m_appPath(DM_ADOConn->getApplicationPath())
{
    setObjectName(QStringLiteral("TFLockMain"));
    setWindowTitle(QStringLiteral("锁定界面设置"));
    RB_Lock = new QRadioButton(QStringLiteral("默认离开"), this);
    RB_Lock->setObjectName(QStringLiteral("RB_Lock"));
    SE_Min = new QSpinBox(this);
    SE_Min->setObjectName(QStringLiteral("SE_Min"));
    SE_Min->setRange(kMinMinutes, kMaxMinutes);
    RB_NoLock = new QRadioButton(QStringLiteral("关闭自动锁定界面功能"), this);
    RB_NoLock->setObjectName(QStringLiteral("RB_NoLock"));
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));

    auto* first = new QHBoxLayout;
    first->addWidget(RB_Lock);
    first->addWidget(SE_Min);
    first->addWidget(new QLabel(QStringLiteral("分钟后自动锁定界面"), this));
    first->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(first);
    layout->addWidget(RB_NoLock);
    layout->addLayout(buttons);

    const IniFile ini(m_appPath + kSettingsFile);
    SE_Min->setValue(readMinutes(ini));
    (ini.readBool(kLockSection, kLockKey, false) ? RB_Lock : RB_NoLock)->setChecked(true);

    connect(BB_OK, &QPushButton::clicked, this, &TFLockMain::confirm);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFLockMain::~TFLockMain() = default;

void TFLockMain::confirm()
{
    IniFile ini(m_appPath + kSettingsFile);
    bool written = ini.writeBool(kLockSection, kLockKey, RB_Lock->isChecked());
    if (RB_Lock->isChecked())
        written = ini.writeInteger(kMinSection, kMinKey, SE_Min->value()) && written;
    if (!written) {
        Msg::warning(QStringLiteral("无法保存设置：") + ini.path());
        return;
    }
    Msg::info(QStringLiteral("设置完成！"));
    setModalResult(mrOk);
}

// ---------------------------------------------------------------- the lock

MainLock::MainLock(QWidget* mainWindow, QSystemTrayIcon* tray, QAction* lockSetup, QAction* lockMain,
    std::function<bool()> trayAvailable)
    : QObject(mainWindow)
    , m_main(mainWindow)
    , m_tray(tray)
    , N_LockSetup(lockSetup)
    , N_LockMain(lockMain)
    , m_trayAvailable(std::move(trayAvailable))
    , m_idle(IdleTime::systemSource())
{
    tmrIdle = new QTimer(this);
    tmrIdle->setObjectName(QStringLiteral("tmrIdle"));
    tmrIdle->setInterval(kIdleTickMs);
    connect(tmrIdle, &QTimer::timeout, this, &MainLock::tmrIdleTimer);
    GLockSeconds = kNoLockSeconds;
    readLockIni();
}

MainLock::~MainLock()
{
    if (GIsLocked) {
        qApp->removeEventFilter(this);
        LockState::setLocked(false);
    }
}

void MainLock::setIdleSource(std::unique_ptr<IdleSource> source)
{
    m_idle = std::move(source);
}

bool MainLock::isIdleTimerOn() const
{
    return tmrIdle->isActive();
}

void MainLock::readLockIni()
{
    const IniFile ini(DM_ADOConn->getApplicationPath() + TFLockMain::kSettingsFile);
    if (!ini.fileExists()) {
        tmrIdle->stop();
        return;
    }
    if (ini.readBool(kLockSection, kLockKey, false)) {
        GLockSeconds = readMinutes(ini) * 60;
        if (!GIsLocked)
            tmrIdle->start();
    } else {
        GLockSeconds = kNoLockSeconds;
        tmrIdle->stop();
    }
}

void MainLock::tmrIdleTimer()
{
    if (GIsLocked || !m_idle)
        return;
    const std::optional<qint64> idle = m_idle->idleMs();
    if (idle && *idle / 1000 > GLockSeconds)
        lock(true);
}

void MainLock::N_LockMainClick()
{
    if (!GIsLocked)
        lock(tmrIdle->isActive());
}

void MainLock::N_LockSetupClick()
{
    if (GIsLocked)
        return;
    auto* settings = new TFLockMain(m_main);
    if (settings->ShowModal() == mrOk)
        readLockIni();
}

void MainLock::setTrayImage(int index)
{
    m_trayImage = index;
    if (m_tray)
        m_tray->setIcon(QIcon(QStringLiteral(":/main/tray%1.png").arg(index)));
}

void MainLock::lock(bool idleWasOn)
{
    // The pending-reminder window goes; the calendar makes it again after the unlock.
    QList<QPointer<QWidget>> notices;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("TFNoticeWin"))
            notices << w;
    }
    qDeleteAll(notices);
    GIsLocked = true;
    LockState::setLocked(true);
    setTrayImage(1);
    GIdleWasOn = idleWasOn;
    tmrIdle->stop();
    if (m_tray && m_trayAvailable() && QSystemTrayIcon::supportsMessages())
        m_tray->showMessage(QStringLiteral("提示"), QStringLiteral("界面已锁定"), QSystemTrayIcon::Information, 10000);
    hideWindows();
    N_LockSetup->setEnabled(false);
    N_LockMain->setEnabled(false);
    // Every window of the program is watched while locked: the user may come back through any of them.
    qApp->installEventFilter(this);
    emit lockChanged(true);
    // Without a tray nothing could bring the program back: the login waits over its covered windows.
    if (!m_trayAvailable())
        askLogin();
}

void MainLock::hideWindows()
{
    m_hidden.clear();
    m_covered.clear();
    m_covers.clear();
    const bool tray = m_trayAvailable();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == m_main)
            continue;
        if (qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) {
            w->close();
            continue;
        }
        // Hiding a dialog that runs modally would end it and drop what the user entered: it is covered instead.
        if (w->isModal() || w->windowModality() != Qt::NonModal) {
            m_covers << new LockCover(w);
            w->setEnabled(false);
            if (tray)
                w->showMinimized();
            m_covered << w;
        } else {
            w->hide();
            m_hidden << w;
        }
    }
    if (tray) {
        m_main->hide();
    } else {
        m_covers << new LockCover(m_main);
        m_main->setEnabled(false);
    }
}

namespace {
// Brings a window back as it was before it was minimised (a maximised one stays maximised).
void restore(QWidget* w)
{
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
}
} // namespace

void MainLock::showWindows()
{
    for (const QPointer<QWidget>& cover : std::as_const(m_covers))
        delete cover.data();
    m_covers.clear();
    m_main->setEnabled(true);
    for (const QPointer<QWidget>& w : std::as_const(m_covered)) {
        if (w) {
            w->setEnabled(true);
            restore(w);
        }
    }
    for (const QPointer<QWidget>& w : std::as_const(m_hidden)) {
        if (w)
            w->show();
    }
    m_covered.clear();
    m_hidden.clear();
}

void MainLock::unlock()
{
    setTrayImage(0);
    if (GIdleWasOn)
        tmrIdle->start();
    else
        tmrIdle->stop();
    GIsLocked = false;
    LockState::setLocked(false);
    qApp->removeEventFilter(this);
    N_LockSetup->setEnabled(true);
    N_LockMain->setEnabled(true);
    showWindows();
    emit lockChanged(false);
}

void MainLock::openFromTray()
{
    if (m_unlocking || TFLogin::isLoginOpen())
        return;
    if (GIsLocked) {
        m_unlocking = true;
        // The window comes back covered: nothing of it shows or answers before the login.
        if (std::none_of(m_covers.cbegin(), m_covers.cend(),
                [this](const QPointer<QWidget>& c) { return c && c->parent() == m_main; }))
            m_covers << new LockCover(m_main);
        m_main->setEnabled(false);
    }
    restore(m_main);
    m_main->raise();
    // The modal windows stay in front of the window they block.
    for (const QPointer<QWidget>& w : std::as_const(m_covered)) {
        if (w)
            w->raise();
    }
    m_main->activateWindow();
    if (!GIsLocked)
        return;
    while (!m_ending) {
        // Not owned by the disabled main window, which would disable it too.
        auto* login = new TFLogin;
        login->setForUnlock(true);
        if (login->ShowModal() == mrOk) {
            unlock();
            break;
        }
    }
    m_unlocking = false;
}

void MainLock::askLogin()
{
    if (m_loginAsked)
        return;
    m_loginAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_loginAsked = false;
        if (GIsLocked)
            openFromTray();
    });
}

bool MainLock::isLockedWindow(const QWidget* window) const
{
    return window == m_main || std::any_of(m_covered.cbegin(), m_covered.cend(), [window](const QPointer<QWidget>& w) {
        return w == window;
    });
}

bool MainLock::eventFilter(QObject* watched, QEvent* event)
{
    if (!GIsLocked || m_unlocking || m_ending || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Close:
        // The close box of a locked window would end its work unsaved: the login comes instead.
        if (event->spontaneous() && isLockedWindow(widget)) {
            event->ignore();
            askLogin();
            return true;
        }
        break;
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
        // Restored from the task bar or brought to the front, even while a modal window blocks it.
        if (isLockedWindow(widget) && widget->isVisible() && !widget->isMinimized())
            askLogin();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        if (isLockedWindow(widget->window()))
            askLogin();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The outbox's side of the phones on the local network: the listener of the set-up, the run through phones,
// dialing and the end of a call.
#include "core/logic/UnitDM.h"
#include "messaging/IncomingCalls.h"
#include "messaging/SelectMobile.h"
#include "messaging/SmsSetupAdv.h"
#include "messaging/SmsState.h"
#include "messaging/logic/WifiSending.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace {
const QString kHistoryFile = QStringLiteral("MobileHis.ini");
// Before a run: a second for the answers, then up to three more until a phone answered.
constexpr int kHelloStepMs = 100;
constexpr int kHelloLeastSteps = 10;
constexpr int kHelloMostSteps = 40;

QStringList namesOf(const QList<PhoneSenders::Phone>& phones)
{
    QStringList names;
    for (const PhoneSenders::Phone& phone : phones)
        names << phone.name;
    return names;
}
} // namespace

// Creates the link that the methods below use, so it has to run before them. It applies timings,
// bind address and history first, then connects the signals, and registers startPhoneLink and
// StartWifiSending as callbacks for starting the listener and a run.
void TFSmsState::initPhoneLink()
{
    m_phoneLink = new PhoneLink(this);
    PhoneLinkTimings timings;
    // These waits go through Clock::scaled like the hello wait further down, so one rule stretches
    // or shortens them together.
    timings.helloIntervalMs = Clock::scaled(timings.helloIntervalMs);
    timings.answerMs = Clock::scaled(timings.answerMs);
    timings.broadcastGapMs = Clock::scaled(timings.broadcastGapMs);
    timings.leavingSettleMs = Clock::scaled(timings.leavingSettleMs);
    m_phoneLink->setTimings(timings);
    m_phoneLink->setBindAddress(m_options.phoneBindAddress);
    m_phoneLink->history().load(m_appPath + kHistoryFile);

    connect(m_phoneLink, &PhoneLink::logged, this, &TFSmsState::addLog);
    // The status line gets m_promptB appended, while the log gets the bare status.
    connect(m_phoneLink, &PhoneLink::phonesChanged, this, [this](const QString& status) {
        setStatus(status + m_promptB);
        addLog(status);
    });
    connect(m_phoneLink, &PhoneLink::beepRequested, this, [] { QApplication::beep(); });
    connect(m_phoneLink, &PhoneLink::incomingCall, this, [this](const QString& number) {
        emit mobileIncomingCall(number);
        m_calls->phoneAppCall(number);
    });
    connect(m_phoneLink, &PhoneLink::callEnded, this, [this] {
        // With no dialing window the end of the call is dropped here: nothing is logged, no signal
        // goes out and m_calls is not told.
        QObject* window = dialupHandle();
        if (!window)
            return;
        addLog(QStringLiteral("挂断."));
        emit callEnded(window);
        // WM_CALLEND: the registered window hears of it once.
        m_calls->phoneAppCallEnded();
    });
    setPhoneLinkStarter([this](const QList<LocalAddress>& addresses) { return startPhoneLink(addresses); });
    setPhoneSendingStarter([this](StartKind kind) { StartWifiSending(kind); });

    connect(BB_AdvSetup, &QPushButton::clicked, this, [this] {
        FSmsSetupAdv = new TFSmsSetupAdv(this);
        FSmsSetupAdv->ShowModal();
    });

    m_helloWait.setInterval(Clock::scaled(kHelloStepMs));
    // Ends the wait begun in StartWifiSending. Counted in unscaled steps of 100 ms: an answer at
    // step 3 still waits until step 10, an answer at step 25 ends the wait there, and without an
    // answer step 40 ends it.
    connect(&m_helloWait, &QTimer::timeout, this, [this] {
        ++m_helloWaited;
        const bool answered = m_phoneLink->testCount() == 1;
        if (m_helloWaited < kHelloLeastSteps || (!answered && m_helloWaited < kHelloMostSteps))
            return;
        m_helloWait.stop();
        // Only a user's start set the wait cursor, so only that one takes it off. It comes before
        // chooseWifiPhones, which may open a dialog that needs the normal cursor.
        if (m_helloKind == StartKind::User)
            QApplication::restoreOverrideCursor();
        chooseWifiPhones(m_helloKind);
    });
}

// Does nothing when initPhoneLink never made the link. The leaving notice goes out while the
// listener still runs; only then is it stopped and the history saved to the path it was loaded
// from.
void TFSmsState::closePhoneLink()
{
    if (!m_phoneLink)
        return;
    if (m_phoneLink->isListening())
        m_phoneLink->NotifyPhonesLeaving();
    m_phoneLink->stopListener();
    m_phoneLink->history().saveIfChanged(m_appPath + kHistoryFile);
}

// Returns the text to show, for success and failure alike. The pairing code and addresses are set
// before the listener starts, and the hello timer starts only once the port is open.
QString TFSmsState::startPhoneLink(const QList<LocalAddress>& addresses)
{
    m_phoneLink->setPairingCode(DM_ADOConn->getRandcode());
    m_phoneLink->setLocalAddresses(addresses);
    // Without a network there is nothing to listen for: the port stays free.
    if (addresses.isEmpty())
        return QStringLiteral("手机服务没有启动，因为电脑没有连接路由器。");
    if (!m_phoneLink->StartPhoneListener())
        return QStringLiteral("服务启动失败，原因：端口30888可能被占用。");
    m_phoneLink->startHelloTimer();
    QString log = QStringLiteral("手机服务启动。\r\n本地IP：\r\n");
    for (const LocalAddress& local : addresses)
        log += local.address.toString() + QStringLiteral("\r\n");
    return log;
}

void TFSmsState::StartWifiSending(StartKind kind)
{
    // Each start gets a fresh control, so a stop asked of an earlier run does not carry over. The
    // worker holds a bare pointer to it, so the earlier run must be over before this line replaces
    // the object.
    m_control = std::make_unique<SendControl>();
    // A restart after a pause, or a timed start, goes on with the phones of the last run and asks nothing.
    if (kind == StartKind::Automatic && !m_lastWifiPhones.isEmpty()) {
        addLog(QStringLiteral("继续使用手机发送：") + namesOf(m_lastWifiPhones).join(QLatin1Char(',')));
        startWifiWorker(m_lastWifiPhones, kind);
        return;
    }
    // The state is already Sending during the wait, before there is a worker, which is why the
    // early exits of chooseWifiPhones put it back to Idle.
    setState(SendingState::Sending);
    // Zeroed before the phones are called, so that the timer's test on this count concerns this
    // round and not an earlier one.
    m_phoneLink->setTestCount(0);
    m_phoneLink->HandToMobile();
    m_helloKind = kind;
    m_helloWaited = 0;
    if (kind == StartKind::User)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_helloWait.start();
}

// Runs once the hello wait is over and settles which phones send. One phone is used without
// asking. With three online, an automatic start takes all three and logs their names, while a
// user's start opens the chooser with all three ticked.
void TFSmsState::chooseWifiPhones(StartKind kind)
{
    // A stop asked for during the hello wait is honoured here, before a worker exists.
    if (m_control->stop) {
        setState(SendingState::Idle);
        return;
    }
    const QList<OnlinePhone> online = m_phoneLink->online().snapshot();
    if (online.isEmpty()) {
        addLog(QStringLiteral("没有查找到手机。"));
        setState(SendingState::Idle);
        return;
    }
    QList<PhoneSenders::Phone> chosen;
    if (online.size() == 1 || kind == StartKind::Automatic) {
        for (const OnlinePhone& phone : online)
            chosen.append({phone.equip, phone.ip});
        if (online.size() > 1)
            addLog(QStringLiteral("自动发送，使用全部在线手机：") + namesOf(chosen).join(QLatin1Char(',')));
    } else {
        QList<OnlinePhone> offered = online;
        for (OnlinePhone& phone : offered)
            phone.isSelected = true;
        // ShowModal runs its own event loop, in which the dialog can be destroyed. The QPointer
        // then turns null, and the test after the call keeps the phones from being read out of a
        // dead window.
        QPointer<TFSelectMobile> chooser = new TFSelectMobile(this);
        FSelectMobile = chooser;
        chooser->setPhones(offered);
        const int result = chooser->ShowModal();
        if (result != mrOk || !chooser) {
            addLog(QStringLiteral("没有选择发送短信的手机。"));
            setState(SendingState::Idle);
            return;
        }
        for (const OnlinePhone& phone : chooser->phones()) {
            if (phone.isSelected)
                chosen.append({phone.equip, phone.ip});
        }
    }
    startWifiWorker(chosen, kind);
}

// Creates the worker for this run and connects its signals before it is started, so none of its
// reports is missed. The control stays owned by this object; the worker only borrows it.
void TFSmsState::startWifiWorker(const QList<PhoneSenders::Phone>& phones, StartKind kind)
{
    m_control->setCarrier(m_carrier);
    auto* worker = new TWifiSMSTrd(
        m_control.get(), runSettings(kind), phones, SmsAdvSettings::load(m_appPath + SmsAdvSettings::kFileName));
    connect(worker, &TWifiSMSTrd::logLine, this, &TFSmsState::addLog);
    connect(worker, &TWifiSMSTrd::rowFinished, this, [this](qint64) {
        // Held at the maximum, so extra finished rows leave the bar full.
        ProgressBar1->setValue(qMin(ProgressBar1->maximum(), ProgressBar1->value() + 1));
        scheduleGridRefresh();
    });
    connect(worker, &TWifiSMSTrd::refreshRequested, this, &TFSmsState::refreshGrid);
    connect(worker, &TWifiSMSTrd::failureBeep, this, &TFSmsState::beepFailure);
    // A phone that dropped out of the run is offline for the status bars and the other windows too.
    connect(worker, &TWifiSMSTrd::phoneDropped, this,
        [this](const QString&, const QString& ip) { m_phoneLink->phoneDropped(ip); });
    // Remembers the phones that really connected rather than those chosen; an automatic start goes
    // on with this list and skips the hello wait.
    connect(worker, &TWifiSMSTrd::phonesConnected, this,
        [this](const QList<PhoneSenders::Phone>& connected) { m_lastWifiPhones = connected; });
    connect(worker, &TWifiSMSTrd::finished, this, [this, kind](RunEnd end) { onRunFinished(end, kind); });
    m_sendThread = ::startWorker(worker, &TWifiSMSTrd::finished, "wifi-sender");
    setState(SendingState::Sending);
}

void TFSmsState::DialWifi(
    const QString& AMobileName, const QString& ANum, QObject* context, std::function<void(bool, QString)> done)
{
    m_phoneLink->dial(AMobileName, ANum, context, std::move(done));
}

// Unlike DialWifi, which hands the error text to its caller, this logs the error and passes on
// only success or failure. The callback runs in both cases.
void TFSmsState::DirectDialWifi(
    const QString& AMobileName, const QString& ANum, QObject* context, std::function<void(bool)> done)
{
    m_phoneLink->dial(AMobileName, ANum, context, [this, AMobileName, done](bool ok, const QString& error) {
        if (!ok)
            addLog(QStringLiteral("手机") + AMobileName + QStringLiteral("拨号失败：") + error);
        done(ok);
    });
}

bool TFSmsState::EndCallWifi(const QString& AMobileName, QString* ErrMsg)
{
    return m_phoneLink->hangUp(AMobileName, ErrMsg);
}

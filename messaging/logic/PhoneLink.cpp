/*
 * Greets phones by UDP, keeps the table of those online and turns their datagrams into signals and
 * dial results. HandToMobile() sends the hello; answers come in through readDatagrams(), which
 * decodes them with the pairing code and passes the valid ones to handle(). Outgoing datagrams all
 * leave through sendDatagram(), which needs a running listener because both directions share
 * m_socket. Phones are keyed by their address as text, in the online table as well as in the dials
 * waiting for an answer.
 */
#include "messaging/logic/PhoneLink.h"

#include "core/logic/PhoneTexts.h"

#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

using namespace PhoneProtocol;

namespace {
// Ignored datagrams are logged at most once a second; the rest are counted into the next line.
constexpr int kIgnoredLogGapMs = 1000;
} // namespace

PhoneLink::PhoneLink(QObject* parent)
    : QObject(parent)
    , m_helloTimer(new QTimer(this))
{
    connect(m_helloTimer, &QTimer::timeout, this, &PhoneLink::helloTick);
}

PhoneLink::~PhoneLink()
{
    // The dial timers are created without a parent, so nothing else would delete those still
    // waiting. Their callbacks are not run.
    for (Pending& pending : m_dials)
        delete pending.timer;
}

void PhoneLink::setTimings(const PhoneLinkTimings& timings)
{
    m_timings = timings;
}

void PhoneLink::setLocalAddresses(const QList<LocalAddress>& addresses)
{
    m_local = addresses;
}

void PhoneLink::setBindAddress(const QHostAddress& address)
{
    m_bindAddress = address;
}

void PhoneLink::setPairingCode(const QString& code)
{
    m_pairingCode = code;
}

// Restarts a listener that is already running, so a changed bind address takes effect here. On
// failure m_socket stays null and sends do nothing.
bool PhoneLink::StartPhoneListener(QString* error)
{
    stopListener();
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(m_bindAddress, kPort)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        return false;
    }
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &PhoneLink::readDatagrams);
    return true;
}

void PhoneLink::stopListener()
{
    m_helloTimer->stop();
    if (m_socket) {
        m_socket->close();
        // May be reached from a slot while readDatagrams() is still using the socket, hence the
        // delayed deletion; the null pointer then ends that loop.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

bool PhoneLink::isListening() const
{
    return m_socket != nullptr;
}

void PhoneLink::startHelloTimer()
{
    m_helloCount = 0;
    m_helloTimer->start(m_timings.helloIntervalMs);
    helloTick();
}

void PhoneLink::stopHelloTimer()
{
    m_helloTimer->stop();
}

void PhoneLink::helloTick()
{
    // The first tick sends even when an earlier round was answered; later ones send only while no
    // phone has replied. With helloBursts at 3 and no reply, hellos go out at 0, 1 and 2 intervals
    // and the timer stops; a reply after the first makes the second tick stop it without sending.
    if (!m_handOk || m_helloCount == 0) {
        HandToMobile();
        ++m_helloCount;
    }
    if (m_helloCount >= m_timings.helloBursts || m_handOk)
        m_helloTimer->stop();
}

void PhoneLink::sendDatagram(const QHostAddress& host, const QByteArray& bytes)
{
    if (!m_socket)
        return;
    // The one gate for outgoing addresses: remembered, broadcast and online phones all pass
    // through it, so new sending code should call this method and not the socket.
    if (!LocalNetwork::mayReach(host)) {
        ++m_refusedSends;
        emit logged(QStringLiteral("不向本机以外的地址发送：") + host.toString());
        return;
    }
    if (m_socket->writeDatagram(bytes, host, kPort) < 0)
        emit logged(QStringLiteral("与手机握手出错:\n\r") + m_socket->errorString());
}

void PhoneLink::SendPhoneCommand(int code, const QString& host, const QString& message)
{
    sendDatagram(QHostAddress(host), encodeDatagram(serverCommandText(code, m_pairingCode, message)));
}

void PhoneLink::HandToMobile(bool keepTable)
{
    if (!m_socket) {
        emit logged(QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。"));
        return;
    }
    // Reset before sending, so that only an answer to this round or a phone's own hello sets it
    // again and ends the repeats in helloTick().
    m_handOk = false;
    m_testCount = 0;
    if (!keepTable)
        m_online.clear();
    if (m_local.size() > 1)
        emit logged(QStringLiteral("本地连接存在%1个，可能会无法与手机握手。").arg(m_local.size()));
    const QByteArray hello = encodeDatagram(serverCommandText(ServerCommand::Hello, m_pairingCode));
    for (const LocalAddress& local : std::as_const(m_local)) {
        if (!local.broadcast.isNull())
            sendDatagram(local.broadcast, hello);
    }
    // Phones that answered before are also addressed one by one, so finding them again does not
    // depend on the broadcast getting through.
    const QStringList known = m_history.addresses();
    for (const QString& ip : known)
        sendDatagram(QHostAddress(ip), hello);
}

void PhoneLink::BroadToMobile(int code, const QString& message)
{
    const QList<OnlinePhone> phones = m_online.snapshot();
    const QByteArray bytes = encodeDatagram(serverCommandText(code, m_pairingCode, message));
    for (qsizetype i = 0; i < phones.size(); ++i) {
        const QHostAddress host(phones.at(i).ip);
        // Spreads the sends out without blocking: at a gap of 50 ms the third phone gets its
        // datagram after 100 ms. The text is encoded beforehand, so a pairing code changed
        // meanwhile does not affect it.
        QTimer::singleShot(int(i) * m_timings.broadcastGapMs, this, [this, host, bytes] { sendDatagram(host, bytes); });
    }
}

void PhoneLink::NotifyPhonesLeaving()
{
    const QList<OnlinePhone> phones = m_online.snapshot();
    if (phones.isEmpty() || !m_socket)
        return;
    const QByteArray bytes = encodeDatagram(serverCommandText(ServerCommand::Leaving, m_pairingCode));
    for (qsizetype i = 0; i < phones.size(); ++i) {
        // Sleeps instead of using timers, so everything has been sent when the method returns,
        // even if the event loop does not run again. The calling thread is blocked meanwhile: 3
        // phones, a gap of 50 ms and a settle time of 200 ms take 300 ms.
        if (i > 0)
            QThread::msleep(m_timings.broadcastGapMs);
        sendDatagram(QHostAddress(phones.at(i).ip), bytes);
    }
    QThread::msleep(m_timings.leavingSettleMs);
}

void PhoneLink::phoneDropped(const QString& ip)
{
    if (const std::optional<QString> name = m_online.removeAddress(ip)) {
        emit phonesChanged(m_online.statusText());
        emit logged(*name + QStringLiteral("已断开。"));
    }
}

// handle() only ever sets these flags, so they have to be cleared before a new transfer, or the
// answer to the last one would pass for the new one.
void PhoneLink::clearTransfer(TransferKind kind)
{
    m_ready[int(kind)] = false;
    m_refused[int(kind)] = false;
}

void PhoneLink::readDatagrams()
{
    // The socket is tested on each round because slots called from handle() may stop the listener.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        QHostAddress sender = datagram.senderAddress();
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        // An IPv4 sender can show up in IPv6-mapped form; reducing it to plain IPv4 gives one
        // phone the same key in the tables whichever way the socket reports it.
        if (isV4)
            sender = QHostAddress(v4);
        const QString from = sender.toString();
        const DatagramReading reading = readPhoneDatagram(datagram.data(), m_pairingCode);
        // A broadcast hello comes back to its sender: nothing to tell the user about.
        if (reading.fault == DatagramFault::FromComputer)
            continue;
        if (!reading.ok()) {
            logIgnored(from, faultText(reading.fault));
            continue;
        }
        handle(reading.datagram, from);
    }
}

void PhoneLink::logIgnored(const QString& from, const QString& reason)
{
    // Of five bad datagrams within a second the first is logged and four are counted; the next one
    // ignored after the gap is logged with that 4 added.
    if (m_ignoredClock.isValid() && m_ignoredClock.elapsed() < kIgnoredLogGapMs) {
        ++m_ignoredQuiet;
        return;
    }
    QString text = QStringLiteral("忽略来自%1的数据：%2").arg(from, reason);
    if (m_ignoredQuiet > 0)
        text += QStringLiteral("（此前另有%1个被忽略）").arg(m_ignoredQuiet);
    m_ignoredQuiet = 0;
    m_ignoredClock.start();
    emit logged(text);
}

void PhoneLink::phoneSaidHello(const PhoneDatagram& datagram, const QString& from)
{
    m_lastAnswered = from;
    m_handOk = true;
    // A phone that sends no name is listed under its address.
    const QString name = datagram.equip.isEmpty() ? from : datagram.equip;
    // A hello goes to the broadcast address and to the phones remembered: a phone answers both, and is told once.
    if (m_online.add(from, name)) {
        emit phonesChanged(m_online.statusText());
        emit logged(name + QStringLiteral("已连接。"));
        emit beepRequested();
    }
    // Runs for phones already online too; the addresses kept here are the ones HandToMobile()
    // greets directly next time.
    m_history.remember(from);
    m_appVersion = datagram.message;
}

void PhoneLink::handle(const PhoneDatagram& datagram, const QString& from)
{
    switch (datagram.code) {
    case PhoneCommand::Hello:
        SendPhoneCommand(ServerCommand::HelloAnswer, from);
        phoneSaidHello(datagram, from);
        break;
    case PhoneCommand::HelloAnswer:
        m_testCount = 1;
        phoneSaidHello(datagram, from);
        break;
    case PhoneCommand::Leaving:
        if (const std::optional<QString> name = m_online.removeAddress(from)) {
            emit phonesChanged(m_online.statusText());
            emit logged(*name + QStringLiteral("已断开。"));
            emit beepRequested();
        }
        break;
    case PhoneCommand::DialAccepted:
        dialAnswered(from, true, {});
        break;
    case PhoneCommand::DialFailed:
        dialAnswered(from, false, datagram.message);
        break;
    case PhoneCommand::IncomingCall:
        // The number comes from the network and goes on to the listeners of incomingCall(), so
        // anything not a valid phone number is stopped here.
        if (!IsValidPhoneNumber(datagram.message)) {
            logIgnored(from, QStringLiteral("来电号码无效"));
            break;
        }
        emit logged(QStringLiteral("收到了mobile的来电：") + datagram.message);
        emit incomingCall(datagram.message, from);
        break;
    case PhoneCommand::SmsReady:
    case PhoneCommand::PhoneBookReady:
    case PhoneCommand::CallsReady:
    case PhoneCommand::SmsRefused:
    case PhoneCommand::PhoneBookRefused:
    case PhoneCommand::CallsRefused: {
        // The last two digits give the kind and the size of the code gives the outcome: 506 would
        // leave step 6, the phone book, and count as refused, being no less than 500. A new
        // transfer code must fit this pattern, as any step other than 1 or 6 is taken for calls.
        const int step = datagram.code % 100;
        const TransferKind kind
            = step == 1 ? TransferKind::Sms : (step == 6 ? TransferKind::PhoneBook : TransferKind::Calls);
        const bool ready = datagram.code < 500;
        if (ready) {
            m_lastIp = from;
            m_ready[int(kind)] = true;
        } else {
            m_refused[int(kind)] = true;
        }
        emit transferAnswered(kind, ready);
        break;
    }
    case PhoneCommand::CallEnded:
        emit callEnded(from);
        break;
    default:
        break;
    }
}

void PhoneLink::dial(const QString& phone, const QString& number, QObject* context, const Answer& done)
{
    const std::optional<QString> ip = m_online.addressOf(phone);
    if (!ip) {
        const QString error = QStringLiteral("没有找到该手机：") + phone;
        // The callback runs later from the event loop, and only if its context still exists by
        // then.
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, this, [guard, done, error] {
            if (guard)
                done(false, error);
        });
        return;
    }
    // A newer dial through the same phone replaces the one still waiting.
    dialAnswered(*ip, false, QStringLiteral("超时。"));
    Pending pending;
    pending.context = context;
    pending.done = done;
    pending.timer = new QTimer;
    pending.timer->setSingleShot(true);
    const QString address = *ip;
    connect(pending.timer, &QTimer::timeout, this,
        [this, address] { dialAnswered(address, false, QStringLiteral("超时。")); });
    // Stored before the command is sent, so that an answer finds its entry. The address is the
    // key, which allows one waiting dial per phone.
    m_dials.insert(address, pending);
    pending.timer->start(m_timings.answerMs);
    SendPhoneCommand(ServerCommand::Dial, address, number);
}

bool PhoneLink::hangUp(const QString& phone, QString* error)
{
    const std::optional<QString> ip = m_online.addressOf(phone);
    if (!ip) {
        if (error)
            *error = QStringLiteral("没有找到该手机：") + phone;
        return false;
    }
    // True means only that the phone was found and the command handed to the socket; no answer is
    // awaited, and a dial still waiting stays in m_dials.
    SendPhoneCommand(ServerCommand::HangUp, *ip);
    return true;
}

// Ends a waiting dial for an answer, a timeout or a newer dial, whichever comes first; later ones
// find no entry and are ignored.
void PhoneLink::dialAnswered(const QString& ip, bool ok, const QString& error)
{
    const auto it = m_dials.find(ip);
    if (it == m_dials.end())
        return;
    // Copied and erased before the callback runs, so that the callback can dial the same phone
    // again. The timer is deleted later because its own timeout may be what called this.
    const Pending pending = it.value();
    m_dials.erase(it);
    pending.timer->deleteLater();
    if (pending.context)
        pending.done(ok, error);
}

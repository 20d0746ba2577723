/*
 * Runs AT commands over a serial port one at a time and hands each reply to a callback. exchange()
 * queues a request, startNext() writes it and arms the timer, and received bytes pass through
 * processBuffer() to handleLine(), which judges each line by m_state. finish() ends an exchange
 * that ran its course and starts the next one; failAll() ends all of them when the port closes.
 * Queue, state and buffer have no lock, so the session's thread must do this work: call(),
 * callOpen() and callClose() post it there and block their own thread on a future.
 */
#include "messaging/logic/SerialSession.h"

#include "messaging/logic/Timeouts.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <QUtf8StringView>

#include <chrono>
#include <future>
#include <memory>

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
// A blocked worker looks at its stop flags once per slice, so it notices a shutdown after about 20
// ms.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// No line of a modem is this long: bytes that never end a line are noise and go.
constexpr qsizetype kMaxPartialLine = 4096;

QString decodeLine(const QByteArray& bytes)
{
    // Modems answer in ASCII; some texts (phone-book names, text-mode messages) come as UTF-8.
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    // Latin-1 has a character for every byte, so a line with noise in it still decodes at full
    // length.
    return QString::fromLatin1(bytes);
}

QString withoutCtrlZ(QString text)
{
    // trimmed() does not count Ctrl+Z as white space; it has to go first, or blanks in front of it
    // would stay.
    text.remove(QChar(kCtrlZ));
    return text.trimmed();
}

bool isCallCommand(const QByteArray& command)
{
    const QByteArray c = command.trimmed().toUpper();
    return c.startsWith("ATD") || c.startsWith("ATA") || c.startsWith("ATH");
}

bool isCallResult(const QString& line)
{
    // Compared as beginnings, so "CONNECT 9600" counts as "CONNECT".
    static const QStringList results = {QStringLiteral("NO CARRIER"), QStringLiteral("BUSY"),
        QStringLiteral("NO ANSWER"), QStringLiteral("NO DIALTONE"), QStringLiteral("CONNECT")};
    for (const QString& r : results) {
        if (line.startsWith(r, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Waits for a future from a worker thread, giving up when the session shuts down or the caller abandons.
template<class T>
bool waitFor(std::future<T>& future, const std::atomic<bool>& shutDown, const std::atomic<bool>* abandon)
{
    // Readiness is tested before the flags: a reply that is already there is taken even when a
    // flag is set.
    while (future.wait_for(kWaitSlice) != std::future_status::ready) {
        if (shutDown.load() || (abandon && abandon->load()))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

QString AtReply::text() const
{
    // Lines {"+CSQ: 20,99"} with the final line "OK" give "+CSQ: 20,99\r\nOK\r\n"; after a
    // time-out there is no final line to add.
    QString all;
    for (const QString& line : lines)
        all += line + QStringLiteral("\r\n");
    if (!finalLine.isEmpty())
        all += finalLine + QStringLiteral("\r\n");
    return all;
}

QString AtReply::lineStartingWith(const QString& prefix) const
{
    for (const QString& line : lines) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line;
    }
    return {};
}

QString AtReply::failureText() const
{
    switch (outcome) {
    case AtOutcome::Ok:
        return {};
    case AtOutcome::Error:
        return finalLine;
    case AtOutcome::NoPrompt:
        // A final code that came instead of the prompt is the better reason; the fixed text serves
        // the case where nothing came.
        return finalLine.isEmpty() ? QStringLiteral("没有收到输入提示符") : finalLine;
    case AtOutcome::Timeout:
        return QStringLiteral("等待应答超时");
    case AtOutcome::PortClosed:
        return QStringLiteral("端口已关闭");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------------

SerialSession::SerialSession(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_unsolicited(defaultUnsolicitedPrefixes())
{
    // One timer serves the prompt, the answer and the settling wait; each start() replaces the
    // deadline of the phase before.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SerialSession::onTimer);
}

SerialSession::~SerialSession()
{
    // Set before failAll(): a callback that calls exchange() again is then answered PortClosed at
    // once instead of being queued.
    m_shutDown = true;
    failAll(QString());
    if (m_port)
        m_port->close();
}

QStringList SerialSession::defaultUnsolicitedPrefixes()
{
    // "NO CARRIER" and "BUSY" are call results too. After a call command handleLine() tests for
    // those before it looks at this list, so there they end the command.
    return {QStringLiteral("RING"), QStringLiteral("+CRING:"), QStringLiteral("+CLIP:"), QStringLiteral("+CLCC:"),
        QStringLiteral("+CMTI:"), QStringLiteral("+CMT:"), QStringLiteral("+CDSI:"), QStringLiteral("+CDS:"),
        QStringLiteral("+CBM:"), QStringLiteral("+CEND"), QStringLiteral("^"), QStringLiteral("NUM="),
        QStringLiteral("+CALLIN:"), QStringLiteral("NO CARRIER"), QStringLiteral("BUSY"), QStringLiteral("OFFHOOK"),
        QStringLiteral("ONHOOK")};
}

void SerialSession::setUnsolicitedPrefixes(const QStringList& prefixes)
{
    m_unsolicited = prefixes;
}

bool SerialSession::isFinalResult(const QString& line)
{
    // "OK" and "ERROR" must be the whole line, while the extended errors carry a code after the
    // colon. Call results are not matched here; handleLine() adds them for ATD, ATA and ATH.
    return line.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0
        || line.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0
        || line.startsWith(QLatin1String("+CME ERROR:"), Qt::CaseInsensitive)
        || line.startsWith(QLatin1String("+CMS ERROR:"), Qt::CaseInsensitive);
}

bool SerialSession::open(const QString& devicePath, int baudRate, QString* error)
{
    // Ends the exchanges meant for the old device, so none of them is written to the new one.
    close();
    // The port object is made once and kept for later opens; connecting again on each open would
    // run the handlers several times per signal.
    if (!m_port) {
        m_port = new QSerialPort(this);
        connect(m_port, &QSerialPort::readyRead, this, &SerialSession::onReadyRead);
        connect(m_port, &QSerialPort::errorOccurred, this, &SerialSession::onPortError);
    }
    m_port->setPortName(devicePath);
    // Stored before the attempt, so after a failed open devicePath() names the device that was
    // tried.
    m_devicePath = devicePath;
    m_baudRate = baudRate;
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port->errorString();
        return false;
    }
    // A pseudo-terminal refuses some line settings; the bytes flow all the same.
    m_port->setBaudRate(baudRate > 0 ? baudRate : 9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->clearError();
    m_buffer.clear();
    m_state = State::Idle;
    emit opened(devicePath);
    return true;
}

void SerialSession::close()
{
    // Read before the port is closed, so that closing a session that is not open emits no
    // closed().
    const bool wasOpen = isOpen();
    failAll(QString());
    if (m_port && m_port->isOpen())
        m_port->close();
    m_buffer.clear();
    if (wasOpen)
        emit closed();
}

bool SerialSession::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool SerialSession::isBusy() const
{
    // Settling counts as busy although its caller already has a reply: the next command cannot go
    // out yet.
    return m_state != State::Idle || !m_queue.empty();
}

void SerialSession::exchange(const AtRequest& request, QObject* context, Callback done)
{
    // A QPointer to a destroyed object reads null, just like one that was never set; the separate
    // flag lets deliver() tell the two apart.
    Pending pending {request, context, context != nullptr, std::move(done)};
    // On a closed port the callback runs before exchange() returns, so the caller must be ready
    // for it.
    if (m_shutDown || !isOpen()) {
        AtReply reply;
        reply.outcome = AtOutcome::PortClosed;
        deliver(pending, reply);
        return;
    }
    m_queue.push_back(std::move(pending));
    startNext();
}

void SerialSession::writeRaw(const QByteArray& bytes)
{
    // Goes past the queue and the state machine: an answer to these bytes is handled as a line of
    // whatever exchange runs then, or as unsolicited when idle. With the port closed the bytes are
    // dropped.
    if (isOpen())
        m_port->write(bytes);
}

void SerialSession::startNext()
{
    // The state test keeps a single command on the wire. finish() and callbacks come back in here,
    // and do nothing while a command awaits its answer.
    while (m_state == State::Idle && !m_queue.empty()) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_reply = AtReply();
        if (!isOpen()) {
            finish(AtOutcome::PortClosed);
            continue;
        }
        // Answers of an earlier exchange that were not lines yet belong to nobody now.
        m_buffer.clear();
        m_port->write(m_current.request.command);
        m_reply.commandWritten = true;
        // Tested before the payload, so a noAnswer request never waits for a prompt and its
        // payload is not sent.
        if (m_current.request.noAnswer) {
            finish(AtOutcome::Ok);
            continue;
        }
        if (!m_current.request.payload.isEmpty()) {
            m_state = State::AwaitPrompt;
            // The prompt has its own limit, and timeoutMs starts afresh once the payload is out:
            // with the defaults up to 10000 + 6000 ms before scaling.
            m_timer.start(Clock::scaled(m_current.request.promptTimeoutMs));
        } else {
            m_state = State::AwaitFinal;
            m_timer.start(Clock::scaled(m_current.request.timeoutMs));
        }
    }
}

void SerialSession::onReadyRead()
{
    m_buffer += m_port->readAll();
    processBuffer();
}

void SerialSession::processBuffer()
{
    // CR and LF each end a line, so "\r\nOK\r\n" is cut into "", "", "OK" and "", and the blanks
    // are skipped. A line cut off by the end of a read stays in m_buffer until more bytes come.
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_buffer.size(); ++i) {
            if (m_buffer[i] == '\r' || m_buffer[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QByteArray raw = m_buffer.left(end);
        // Removed before handleLine() runs: that call may start the next command, which empties
        // m_buffer, so no position in it may be kept across the call.
        m_buffer.remove(0, end + 1);
        const QString line = decodeLine(raw).trimmed();
        if (!line.isEmpty())
            handleLine(line);
    }
    if (m_buffer.size() > kMaxPartialLine)
        m_buffer.clear();
    // The prompt comes without a line end.
    if (m_state == State::AwaitPrompt && m_buffer.trimmed().startsWith('>')) {
        // A "> " left here would stick to the front of the next line, as in "> +CMGS: 12", and
        // hide its prefix.
        m_buffer.clear();
        m_port->write(m_current.request.payload);
        m_reply.payloadWritten = true;
        m_state = State::AwaitFinal;
        m_timer.start(Clock::scaled(m_current.request.timeoutMs));
    }
}

void SerialSession::handleLine(const QString& line)
{
    // Idle, Settling and AwaitConfirmation deal with the line inside the switch. The two states of
    // a running command share the tests below it, and their order decides what a line is: data,
    // echo, prompt, final result, unsolicited, else part of the answer.
    switch (m_state) {
    case State::Idle:
        emit unsolicitedLine(line);
        return;
    case State::Settling:
        // The caller has its reply by now, so a late information line is dropped; only unsolicited
        // ones are passed on.
        if (isFinalResult(line)) {
            // The late answer of the exchange that timed out: dropped, and the next one may go.
            m_timer.stop();
            m_state = State::Idle;
            startNext();
        } else if (isUnsolicited(line)) {
            emit unsolicitedLine(line);
        }
        return;
    case State::AwaitConfirmation:
        // Tested before isUnsolicited(), since a confirmation starting with "^" matches a default
        // prefix as well.
        if (line.startsWith(m_current.request.confirmation, Qt::CaseInsensitive)) {
            m_reply.lines << line;
            // The device's own "OK" was used up on the way into this state, so the final line is
            // filled in here.
            finish(AtOutcome::Ok, QStringLiteral("OK"));
        } else if (isFinalResult(line)) {
            // A further "OK" is no confirmation: it is ignored and the wait goes on.
            if (line.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0)
                finish(AtOutcome::Error, line);
        } else if (isUnsolicited(line)) {
            emit unsolicitedLine(line);
        } else {
            m_reply.lines << line;
        }
        return;
    case State::AwaitPrompt:
    case State::AwaitFinal:
        break;
    }

    // The flag covers one line and is cleared before that line is stored; dataFollows is not asked
    // about the data itself.
    if (m_dataNext) {
        m_dataNext = false;
        m_reply.lines << line;
        return;
    }
    if (isEcho(line))
        return;
    // Reached when a line end follows the ">", so that processBuffer() cut it as a line instead of
    // finding it in the rest.
    if (m_state == State::AwaitPrompt && line.startsWith(QLatin1Char('>'))) {
        m_port->write(m_current.request.payload);
        m_reply.payloadWritten = true;
        m_state = State::AwaitFinal;
        m_timer.start(Clock::scaled(m_current.request.timeoutMs));
        return;
    }
    const bool callResult = isCallCommand(m_current.request.command) && isCallResult(line);
    if (isFinalResult(line) || callResult) {
        if (line.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
            // When the confirmation is already among the collected lines, this "OK" ends the
            // exchange.
            if (m_state == State::AwaitFinal && !m_current.request.confirmation.isEmpty()
                && m_reply.lineStartingWith(m_current.request.confirmation).isEmpty()) {
                // Taken, not yet confirmed: the confirmation may follow the "OK".
                m_state = State::AwaitConfirmation;
                // The timer keeps running: with a 6000 ms limit and an "OK" after 500 ms, 5500 ms
                // remain for the confirmation.
                return;
            }
            // A final code before the prompt means the payload was never written, so even "OK"
            // counts as NoPrompt.
            finish(m_state == State::AwaitPrompt ? AtOutcome::NoPrompt : AtOutcome::Ok, line);
        } else {
            finish(m_state == State::AwaitPrompt ? AtOutcome::NoPrompt : AtOutcome::Error, line);
        }
        return;
    }
    if (isUnsolicited(line)) {
        emit unsolicitedLine(line);
        return;
    }
    m_reply.lines << line;
    m_dataNext = m_current.request.dataFollows && m_current.request.dataFollows(line);
}

bool SerialSession::isEcho(const QString& line) const
{
    // Whole lines are compared: for "AT+CSQ\r" the line "AT+CSQ" is the echo, while "+CSQ: 20,99"
    // is not.
    const QString command = decodeLine(m_current.request.command).trimmed();
    if (!command.isEmpty() && line.compare(command, Qt::CaseInsensitive) == 0)
        return true;
    if (m_reply.payloadWritten && !m_current.request.payload.isEmpty()) {
        // Ctrl+Z is taken from both sides, so the echo is recognised whether or not the modem
        // repeats it.
        const QString payload = withoutCtrlZ(decodeLine(m_current.request.payload));
        if (withoutCtrlZ(line).compare(payload, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SerialSession::ownPrefix() const
{
    // "AT+CLCC" asks for "+CLCC:" lines, "AT^SYSINFO" for "^SYSINFO:".
    static const QRegularExpression re(
        QStringLiteral("^AT([+^#%*$][A-Z0-9]+)"), QRegularExpression::CaseInsensitiveOption);
    // The match stops at the first character that is no letter or digit: "AT+CMGL=4" gives
    // "+CMGL". "ATD" commands and a bare "AT" give an empty string.
    const auto m = re.match(decodeLine(m_current.request.command).trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

bool SerialSession::isUnsolicited(const QString& line) const
{
    if (m_state != State::Settling) {
        const QString own = ownPrefix();
        // During "AT+CLCC" a "+CLCC:" line is the answer although the list names it. An empty
        // prefix must be left out, because every line starts with it.
        if (!own.isEmpty() && line.startsWith(own, Qt::CaseInsensitive))
            return false;
    }
    for (const QString& prefix : m_unsolicited) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void SerialSession::finish(AtOutcome outcome, const QString& finalLine)
{
    m_timer.stop();
    m_dataNext = false;
    // Moved out before the callback runs: that callback may call exchange(), which can start a
    // command and overwrite m_current and m_reply.
    Pending done = std::move(m_current);
    m_current = Pending();
    AtReply reply = std::move(m_reply);
    m_reply = AtReply();
    reply.outcome = outcome;
    reply.finalLine = finalLine;
    // With a final line in hand the modem has finished answering, so no settling is needed.
    if ((outcome == AtOutcome::Timeout || outcome == AtOutcome::NoPrompt) && finalLine.isEmpty() && isOpen()) {
        // An answer may still be on its way; it must not be taken for the next command's.
        m_state = State::Settling;
        m_timer.start(Clock::scaled(Timeouts::kLateAnswer));
    } else {
        m_state = State::Idle;
    }
    // The state is already set here, so the callback may queue more; new requests go behind those
    // already waiting.
    deliver(done, reply);
    startNext();
}

void SerialSession::onTimer()
{
    switch (m_state) {
    case State::AwaitPrompt:
        // The modem may be waiting for the message: Escape makes it drop the input.
        if (isOpen())
            m_port->write(QByteArray(1, kEscape));
        finish(AtOutcome::NoPrompt);
        break;
    case State::AwaitFinal:
        finish(AtOutcome::Timeout);
        break;
    case State::AwaitConfirmation:
        // The "OK" came before this state was entered, so running out of time is still a success.
        finish(AtOutcome::Ok, QStringLiteral("OK"));
        break;
    case State::Settling:
        // Without this way out, a device that stays silent would hold up the queue for good.
        m_state = State::Idle;
        startNext();
        break;
    case State::Idle:
        break;
    }
}

void SerialSession::onPortError(QSerialPort::SerialPortError error)
{
    // A port that is not open has nothing to lose: open() reports its own failure through its
    // return value.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port->isOpen())
        return;
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError
        && error != QSerialPort::PermissionError)
        return;
    // Taken now, before clearError() and the delayed close can change it.
    const QString text = m_port->errorString();
    m_port->clearError();
    // Closing from inside the port's own signal is safe once the handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            // One failure can raise several errors, each posting this call; the first closes the
            // port and the others stop here.
            if (!m_port->isOpen())
                return;
            failAll(text);
            m_port->close();
            m_buffer.clear();
            emit portLost(text);
            emit closed();
        },
        Qt::QueuedConnection);
}

void SerialSession::failAll(const QString&)
{
    m_timer.stop();
    m_dataNext = false;
    std::deque<Pending> waiting;
    // Swapped out so that a callback which queues a request does not change the container being
    // walked.
    waiting.swap(m_queue);
    // Idle and Settling have no caller left to answer; in Settling the reply was delivered by
    // finish().
    const bool hadCurrent
        = m_state == State::AwaitPrompt || m_state == State::AwaitFinal || m_state == State::AwaitConfirmation;
    Pending current = std::move(m_current);
    m_current = Pending();
    AtReply reply = std::move(m_reply);
    m_reply = AtReply();
    m_state = State::Idle;
    if (hadCurrent) {
        // The rest of the reply is kept, so the caller sees the lines received so far and whether
        // command and payload went out.
        reply.outcome = AtOutcome::PortClosed;
        deliver(current, reply);
    }
    for (Pending& p : waiting) {
        AtReply closedReply;
        closedReply.outcome = AtOutcome::PortClosed;
        deliver(p, closedReply);
    }
}

void SerialSession::deliver(Pending& pending, const AtReply& reply)
{
    if (!pending.done)
        return;
    // The callback may use its context, so it must not run once that object is destroyed.
    if (pending.hasContext && !pending.context)
        return;
    pending.done(reply);
}

// ---------------------------------------------------------------------------------------------------------------

AtReply SerialSession::call(const AtRequest& request, const std::atomic<bool>* abandon)
{
    // On the session's own thread this would wait forever, because the posted call needs that
    // thread's event loop.
    Q_ASSERT(QThread::currentThread() != thread());
    AtReply closedReply;
    closedReply.outcome = AtOutcome::PortClosed;
    if (m_shutDown)
        return closedReply;
    // Shared, because std::function needs a copyable callable and a promise can only be moved; it
    // also keeps the promise alive for a reply that comes after the caller gave up.
    auto promise = std::make_shared<std::promise<AtReply>>();
    std::future<AtReply> future = promise->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, request, promise] {
            exchange(request, nullptr, [promise](const AtReply& reply) { promise->set_value(reply); });
        },
        Qt::QueuedConnection);
    // Giving up ends the wait, not the exchange: the command may still be sent, so this PortClosed
    // does not prove that the device never got it.
    if (!waitFor(future, m_shutDown, abandon))
        return closedReply;
    try {
        // Throws when the posted call or the callback was destroyed without running, which breaks
        // the promise.
        return future.get();
    } catch (const std::future_error&) {
        return closedReply;
    }
}

bool SerialSession::callOpen(const QString& devicePath, int baudRate, QString* error, const std::atomic<bool>* abandon)
{
    Q_ASSERT(QThread::currentThread() != thread());
    if (m_shutDown)
        return false;
    auto promise = std::make_shared<std::promise<std::pair<bool, QString>>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, devicePath, baudRate, promise] {
            QString text;
            const bool ok = open(devicePath, baudRate, &text);
            promise->set_value({ok, text});
        },
        Qt::QueuedConnection);
    // After giving up, *error is left untouched and the posted open may still take place.
    if (!waitFor(future, m_shutDown, abandon))
        return false;
    try {
        const auto [ok, text] = future.get();
        if (error)
            *error = text;
        return ok;
    } catch (const std::future_error&) {
        return false;
    }
}

void SerialSession::callClose(const std::atomic<bool>* abandon)
{
    Q_ASSERT(QThread::currentThread() != thread());
    if (m_shutDown)
        return;
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, promise] {
            close();
            promise->set_value();
        },
        Qt::QueuedConnection);
    // The result is not needed: the port is closed, or the wait was given up and the posted close
    // may still run.
    waitFor(future, m_shutDown, abandon);
}

void SerialSession::shutdown()
{
    // Set before close(), so waiting workers leave and callbacks cannot queue anew. Nothing in
    // this class clears the flag again. Must run on the session's thread, since close() works on
    // the port directly.
    m_shutDown = true;
    close();
}

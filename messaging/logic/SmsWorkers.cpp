/*
 * Sends the queue over a serial device, one message at a time. run() opens a database connection,
 * lets prepare() bring up the device, then repeats: wait, take a row, send its parts, record the
 * outcome. The modem worker sends PDUs or text-mode messages, the terminal worker a single command
 * with number and text. partResultOf turns a device's answer into the result by which sendRow goes
 * on, records a failure or puts the row back. SendControl holds what others may change during a
 * run: the carrier, the queue-changed flag and the abandon flag.
 */
#include "messaging/logic/SmsWorkers.h"

#include "core/logic/PhoneTexts.h"
#include "messaging/logic/SmsPdu.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <cmath>

namespace {

// Ends the message typed after the "at+cmgs=" prompt and makes the modem submit it.
constexpr char kCtrlZ = 0x1A;
// UTF-16 units. The terminal's pieces carry no concatenation header, so each has the full 70 and
// not 67.
constexpr int kTerminalPartUnits = 70;
constexpr int kTerminalLeastInterval = 5;

// The status bars' text once the device on the phone port is linked for a run.
QString linkedStatus(const SendRun& run)
{
    const auto yesNo = [](bool b) { return b ? QStringLiteral("是") : QStringLiteral("否"); };
    return QStringLiteral("手机已连接，端口：%1，新来电自动添加新记录：%2，发送出错响铃：%3")
        .arg(run.portLabel, yesNo(run.autoAddCaller), yesNo(run.beepOnError));
}

// Seconds spent: whole seconds, halves to even.
int secondsOf(qint64 milliseconds)
{
    // 2500 ms gives 2 and 3500 ms gives 4 in the default rounding mode.
    return int(std::nearbyint(double(milliseconds) / 1000.0));
}

// The GSM default alphabet codes of a text, one byte each (text mode with the "GSM" character set).
QByteArray gsmBytes(const QString& text)
{
    // The codes are read back out of Pack7Bit's packing, so the alphabet is not needed here; an
    // extension character yields two bytes. The text must have a GSM form: a count of -1 would
    // give an empty result.
    const int septets = GsmSeptetCount(text);
    const QByteArray packed = QByteArray::fromHex(Pack7Bit(text).toLatin1());
    QByteArray out;
    out.reserve(septets);
    for (int i = 0; i < septets; ++i) {
        // Septet i starts at bit 7i, low bits first. For i = 2 that is bit 14: byte 1, shift 6.
        // Its top two bits are the low bits of the code, and byte 2 shifted left by 2 supplies the
        // other five.
        const int bit = i * 7;
        const int index = bit / 8;
        const int shift = bit % 8;
        int value = (quint8(packed.at(index)) >> shift);
        // With a shift of 0 or 1 the whole septet lies in this byte.
        if (shift > 1 && index + 1 < packed.size())
            value |= quint8(packed.at(index + 1)) << (8 - shift);
        out.append(char(value & 0x7F));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

void SendControl::setCarrier(const QString& carrier)
{
    QMutexLocker lock(&m_mutex);
    m_carrier = carrier;
}

QString SendControl::carrier() const
{
    // The worker reads this while another thread may be setting it. run() asks again on every
    // turn, so a change takes effect during the run.
    QMutexLocker lock(&m_mutex);
    return m_carrier;
}

// `commandCarriesMessage` tells which write put the message into the device's hands: the command
// itself at the terminal, the payload after the prompt at the modem.
PartResult partResultOf(const AtReply& reply, const QString& confirmation, bool commandCarriesMessage)
{
    PartResult result;
    const bool handedOver = commandCarriesMessage ? reply.commandWritten : reply.payloadWritten;
    switch (reply.outcome) {
    case AtOutcome::Ok:
        // An Ok without the confirmation line does not prove that the message was sent, so it
        // counts as Unknown.
        if (!reply.lineStartingWith(confirmation).isEmpty()) {
            result.kind = PartResult::Kind::Sent;
        } else {
            result.kind = PartResult::Kind::Unknown;
            result.reason = QStringLiteral("没有收到发送确认");
        }
        break;
    // The device refused, or never asked for the text. This is a plain failure, and the port is
    // still usable.
    case AtOutcome::Error:
    case AtOutcome::NoPrompt:
        result.kind = PartResult::Kind::Failed;
        result.reason = reply.failureText();
        break;
    case AtOutcome::Timeout:
        // The message was in the device's hands when the wait ended.
        result.kind = PartResult::Kind::Unknown;
        result.reason = reply.failureText();
        break;
    case AtOutcome::PortClosed:
        // Only a message that was not handed over is PortLost, which lets sendRow queue it again.
        // After the handover it may have gone out, and a second try could deliver it twice.
        result.kind = handedOver ? PartResult::Kind::Unknown : PartResult::Kind::PortLost;
        result.reason = reply.failureText();
        result.portGone = true;
        break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------

SendWorker::SendWorker(SerialSession* session, SendControl* control, const SendRun& run)
    : m_session(session)
    , m_control(control)
    , m_run(run)
    , m_link(session, &control->abandon)
{ }

SendWorker::~SendWorker() = default;

bool SendWorker::prepare(RunEnd&)
{
    // Nothing to set up by default. An override that returns false must set the end reason,
    // because run() then skips the loop and reports it.
    return true;
}

int SendWorker::referenceFor(int) const
{
    // 0 means that the parts carry no concatenation header.
    return 0;
}

bool SendWorker::openDatabase()
{
    // A Qt database connection belongs to the thread that opened it, so this is called from run().
    // The object's address keeps the names of workers alive at the same time apart.
    m_connectionName = QStringLiteral("%1-%2").arg(QLatin1String(metaObject()->className())).arg(quintptr(this));
    QString error;
    if (!Db::open(m_connectionName, m_run.databaseFile, Db::OpenMode::ReadWrite, &error)) {
        log(QStringLiteral("无法打开数据库：") + error);
        return false;
    }
    m_db = Db::connection(m_connectionName);
    return true;
}

// Sleeps in slices of at most 20 ms, so a stop is noticed quickly. Even a wait of 0 seconds tests
// for a stop before it answers.
SendWorker::Wait SendWorker::waitSeconds(int seconds)
{
    for (int second = 1; second <= seconds; ++second) {
        QElapsedTimer clock;
        clock.start();
        const qint64 step = Clock::scaled(Timeouts::kSecond);
        while (clock.elapsed() < step) {
            if (stopRequested())
                return Wait::Stopped;
            // msleep takes an unsigned value: the floor of 1 keeps a remainder that has just
            // turned negative from becoming an enormous sleep.
            QThread::msleep(qMin<qint64>(20, qMax<qint64>(1, step - clock.elapsed())));
        }
        // A sign of life in the log: a wait of 10 seconds prints three dots.
        if (second % 3 == 0)
            log(QStringLiteral("."));
    }
    return stopRequested() ? Wait::Stopped : Wait::Done;
}

// Each way out emits finished once, with the reason. Once the database is open, every exit passes
// through the clean-up at the bottom.
void SendWorker::run()
{
    RunEnd end = RunEnd::QueueEmpty;
    if (!openDatabase()) {
        emit finished(RunEnd::DatabaseError);
        return;
    }
    if (prepare(end)) {
        for (;;) {
            // Reads and clears in one step, so a change flagged just afterwards is kept for the
            // next turn.
            if (m_control->queueChanged.exchange(false))
                emit refreshRequested();
            if (stopRequested()) {
                end = RunEnd::Stopped;
                break;
            }
            QString error;
            const QString carrier = m_control->carrier();
            // Asked before the limits and the wait: a batch that empties the queue ends as
            // QueueEmpty rather than BatchPause, and no interval is spent on an empty queue.
            if (!ReadyQueue::hasWaiting(m_db, carrier, &error)) {
                if (!error.isEmpty()) {
                    log(QStringLiteral("读取待发短信出错：") + error);
                    end = RunEnd::DatabaseError;
                    break;
                }
                log(QStringLiteral("发送完毕。"));
                end = RunEnd::QueueEmpty;
                break;
            }
            // Counted after each message taken: a batch of N sends N.
            if (m_run.batchCount > 0 && m_taken >= m_run.batchCount) {
                end = RunEnd::BatchPause;
                break;
            }
            // The test is "greater than": a streak equal to kFailuresBeforePause still lets one
            // more message go.
            if (m_failuresInRow > kFailuresBeforePause) {
                log(QStringLiteral("连续发送错误超过3次，暂停后再发送。"));
                log(QStringLiteral("您设置的暂停时间为：%1分钟。").arg(m_run.pauseText));
                end = RunEnd::FailurePause;
                break;
            }
            // The wait comes before the row is taken. Until then its text can still be edited, and
            // a stop leaves nothing to put back.
            if (waitSeconds(secondsBefore(m_taken == 0)) == Wait::Stopped) {
                end = RunEnd::Stopped;
                break;
            }
            // The carrier is read afresh, as it may have changed during the wait.
            const std::optional<QueueRow> row = ReadyQueue::takeNext(m_db, m_control->carrier(), &error);
            if (!row) {
                if (!error.isEmpty()) {
                    log(QStringLiteral("读取待发短信出错：") + error);
                    end = RunEnd::DatabaseError;
                    break;
                }
                continue; // cleaned away meanwhile
            }
            // Counts rows taken, not rows sent, so failures use up the batch too.
            ++m_taken;
            if (!sendRow(*row, end))
                break;
        }
    }
    // The handle must be dropped first, because Qt complains when a connection is removed while a
    // copy is in use. finished comes last, so its receiver finds the connection closed.
    m_db = QSqlDatabase();
    Db::close(m_connectionName);
    emit finished(end);
}

// Settles one taken row: it is either released back to the queue or recorded with a single outcome
// for the whole text. False ends the run, with the reason in `end`.
bool SendWorker::sendRow(const QueueRow& row, RunEnd& end)
{
    const QString number = row.mobileNo.trimmed();
    log(QStringLiteral("正在发送:") + number + QStringLiteral("..."));
    QElapsedTimer clock;
    clock.start();

    bool ok = true;
    bool countsAsFailure = true;
    bool portGone = false;
    if (!IsValidPhoneNumber(number) || number.size() <= 2) {
        // A number that may not reach an AT command; not the device's fault, so no pause for it.
        ok = false;
        countsAsFailure = false;
        log(QStringLiteral("错误.号码无效，没有发送：") + (number.isEmpty() ? QStringLiteral("(空)") : number));
    } else {
        const QStringList parts = partsOf(row.smsInfo);
        const int total = int(parts.size());
        // Drawn once per message, because the receiver joins parts by their common reference.
        const int reference = total > 1 ? referenceFor(total) : 0;
        if (total > 1)
            log(partsLine(row.smsInfo, total));
        int handedOver = 0;
        for (int k = 1; k <= total; ++k) {
            if (k > 1)
                m_link.sleep(Timeouts::kSecond);
            const PartResult result = sendPart(number, parts[k - 1], row.smsInfo, reference, total, k);
            const QString reason = result.reason.isEmpty() ? QString() : QStringLiteral("(%1)").arg(result.reason);
            // This part never reached the device. If it is the first, the row goes back; if part 2
            // of 3 is lost, the row is recorded as failed, since queueing it again would repeat
            // part 1.
            if (result.kind == PartResult::Kind::PortLost) {
                portGone = true;
                if (handedOver == 0) {
                    // Nothing of it went out: it stays queued for the next run.
                    ReadyQueue::release(m_db, row.id);
                    log(QStringLiteral("手机端口已断开，本条短信没有发出，仍在待发列表中。"));
                    emit refreshRequested();
                    end = RunEnd::PortLost;
                    return false;
                }
                ok = false;
                log(QStringLiteral("第%1部分发送失败.").arg(k) + reason);
                break;
            }
            // Refused and unconfirmed parts count as well, so a port lost later no longer releases
            // the row. They do not hold back the parts that follow; only a lost port does.
            ++handedOver;
            if (result.kind == PartResult::Kind::Sent) {
                log(total > 1 ? QStringLiteral("第%1部分发送完成.").arg(k) : QStringLiteral("完成."));
                continue;
            }
            ok = false;
            if (result.kind == PartResult::Kind::Unknown)
                log((total > 1 ? QStringLiteral("第%1部分发送失败.").arg(k) : QStringLiteral("错误.")) + reason
                    + QStringLiteral("短信已交给设备但没有得到确认，可能已经发出，不会自动重发。"));
            else
                log((total > 1 ? QStringLiteral("第%1部分发送失败.").arg(k) : QStringLiteral("错误.")) + reason);
            if (result.portGone) {
                portGone = true;
                break;
            }
        }
    }

    SentRecord record;
    record.ok = ok;
    // Includes the pauses between parts and before each send.
    record.seconds = secondsOf(clock.elapsed());
    record.sender = m_run.sender;
    record.at = Clock::now();
    if (!ok) {
        if (m_run.beepOnError)
            emit failureBeep();
        // An invalid number beeps like other failures but leaves the streak as it was, neither
        // longer nor reset.
        if (countsAsFailure)
            ++m_failuresInRow;
    } else {
        m_failuresInRow = 0;
    }
    QString error;
    if (!ReadyQueue::finish(m_db, row, record, &error)) {
        // The row stays marked with its outcome; the next start writes its log row.
        log(QStringLiteral("insert log error:") + error);
        ReadyQueue::markUnlogged(m_db, row.id, ok);
    }
    emit rowFinished(row.id);
    // Tested only now, so that the row is recorded before the run ends.
    if (portGone) {
        log(QStringLiteral("手机端口已断开，发送停止。"));
        end = RunEnd::PortLost;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

bool TSMSTrd::prepare(RunEnd& end)
{
    if (m_run.devicePath.isEmpty()) {
        const QString text = QStringLiteral("手机通讯端口已关闭，请正确设置！");
        emit statusText(text);
        emit warning(text);
        end = RunEnd::PortNotSet;
        return false;
    }
    const ModemLink::Link link = m_link.comInit(m_run.devicePath, m_run.portLabel, m_run.baudRate, m_run.centreToWrite,
        [this](const QString& line) { log(line); });
    // Passed on through `end` alone, with no warning or status text from here.
    if (link.result == ModemLink::Link::Result::CentreMissing) {
        end = RunEnd::CentreMissing;
        return false;
    }
    if (link.result != ModemLink::Link::Result::Linked) {
        emit statusText(QStringLiteral("手机端口%1连接错误！").arg(m_run.portLabel));
        emit warning(QStringLiteral("初始化出错！"));
        end = RunEnd::LinkFailed;
        return false;
    }
    m_centre = link.centre;
    m_ucs2 = link.ucs2;
    emit statusText(linkedStatus(m_run));
    m_link.sleep(Timeouts::kSecond);
    // A modem that cannot list its current calls is asked to announce the caller's number instead.
    // Neither answer matters for sending, so a refusal does not end the run.
    if (!m_link.isOK(QByteArrayLiteral("AT+CLCC\r")))
        m_link.isOK(QByteArrayLiteral("AT+CLIP=1\r"));
    m_link.sleep(Timeouts::kSecond);
    // PDU mode is preferred because only a PDU gets a concatenation header here; a modem that
    // refuses it is used in text mode.
    m_textMode = !m_link.isOK(QByteArrayLiteral("AT+CMGF=0\r"));
    if (m_textMode) {
        // Text mode, said to the modem as well; the coding of a message follows the character set it is in.
        m_link.isOK(QByteArrayLiteral("AT+CMGF=1\r"));
        if (!m_ucs2)
            m_link.isOK(QByteArrayLiteral("AT+CSCS=\"GSM\"\r"));
        // The last value is the data coding, 8 for UCS2 and 0 for 7-bit, and must match the body
        // that SendTextModeSms writes. 167 is the validity A7 that sendMessage puts into a PDU.
        m_link.isOK(m_ucs2 ? QByteArrayLiteral("AT+CSMP=17,167,0,8\r") : QByteArrayLiteral("AT+CSMP=17,167,0,0\r"));
    }
    emit linked(m_centre, m_textMode, m_ucs2);
    if (m_link.abandoned()) {
        end = RunEnd::Stopped;
        return false;
    }
    return true;
}

int TSMSTrd::secondsBefore(bool) const
{
    // Applies before the first message too, unlike at the terminal.
    return m_run.intervalSeconds;
}

bool TSMSTrd::everyTextInUcs2() const
{
    // Text mode in the UCS2 character set codes every text as UCS2 (SendTextModeSms), English ones too.
    return m_textMode && m_ucs2;
}

QStringList TSMSTrd::partsOf(const QString& text) const
{
    // The cut must follow the coding really used: 100 English letters are one 7-bit message, but
    // in UCS2 text mode they become parts of 67 and 33.
    return everyTextInUcs2() ? SplitUcs2Text(text) : SplitSmsText(text);
}

QString TSMSTrd::partsLine(const QString& text, int parts) const
{
    return everyTextInUcs2() || HasWideChar(text) ? QStringLiteral("短信内容超过70汉字，需要分%1部分发送。").arg(parts)
                             : QStringLiteral("短信内容超过160英文，需要分%1部分发送。").arg(parts);
}

int TSMSTrd::referenceFor(int parts) const
{
    // Text mode has no place for the header here, so its parts arrive as separate messages and no
    // reference is used up.
    return parts > 1 && !m_textMode ? NextConcatReference() : 0;
}

PartResult TSMSTrd::sendPart(
    const QString& number, const QString& part, const QString& wholeText, int reference, int total, int seq)
{
    return sendMessage(number, part, wholeText, reference, total, seq);
}

PartResult TSMSTrd::sendMessage(
    const QString& num, const QString& sMessage, const QString& wholeText, int onlyFlag, int TotalSms, int NowSeq)
{
    // Checked at the point of use as well, because the number becomes part of what is sent to the
    // modem.
    if (!IsValidPhoneNumber(num) || num.size() <= 2)
        return {PartResult::Kind::Failed, QStringLiteral("号码无效")};
    m_link.sleep(Timeouts::kBeforeSend);
    if (m_textMode)
        return SendTextModeSms(num, sMessage);
    TSM_PARAM param;
    param.SCA = m_centre;
    param.TPA = num;
    param.TP_PID = QStringLiteral("00");
    // Taken from the whole text, not the part: a purely English part of a text with Chinese must
    // still go as UCS2, the coding by which it was cut.
    param.TP_DCS = SmsDataCoding(wholeText);
    param.TP_UD = sMessage;
    param.TP_VP = QStringLiteral("A7");
    QString pdu;
    // Without a reference, total and part number go as 0 for a message in one piece. The returned
    // length leaves out the centre field, so it cannot be replaced by half the size of `pdu`.
    const int length = BuildSubmitPdu(param, onlyFlag, onlyFlag ? TotalSms : 0, onlyFlag ? NowSeq : 0, pdu);
    if (length < 0)
        return {PartResult::Kind::Failed, QStringLiteral("无法生成短信编码")};
    // A two-step exchange: the command announces the length, and the hex text follows once the
    // modem prompts for it.
    AtRequest request;
    request.command = "at+cmgs=" + QByteArray::number(length) + '\r';
    request.payload = pdu.toLatin1() + kCtrlZ;
    request.promptTimeoutMs = Timeouts::kPrompt;
    request.timeoutMs = Timeouts::kSubmit;
    return partResultOf(m_session->call(request, &m_control->abandon), QStringLiteral("+CMGS:"), false);
}

PartResult TSMSTrd::SendTextModeSms(const QString& num, const QString& text)
{
    if (!IsValidPhoneNumber(num) || num.size() <= 2)
        return {PartResult::Kind::Failed, QStringLiteral("号码无效")};
    // Address type: 145 for an international number with "+", 129 for any other.
    const QByteArray type = num.contains(QLatin1Char('+')) ? QByteArrayLiteral("145") : QByteArrayLiteral("129");
    QByteArray number;
    QByteArray body;
    if (m_ucs2) {
        // In the UCS2 character set the quoted number is hex as well: "1" goes as "0031".
        number = Ucs2ToHex(num).toLatin1();
        body = Ucs2ToHex(text).toLatin1();
    } else {
        // Characters outside the GSM alphabet have no codes for gsmBytes to return, so the part is
        // refused before anything is written.
        if (GsmSeptetCount(text) < 0)
            return {PartResult::Kind::Failed, QStringLiteral("手机不支持UCS2字符集，文本模式无法发送中文等字符")};
        number = num.toLatin1();
        body = gsmBytes(text);
    }
    AtRequest request;
    request.command = "at+cmgs=\"" + number + "\"," + type + '\r';
    request.payload = body + kCtrlZ;
    request.promptTimeoutMs = Timeouts::kPrompt;
    request.timeoutMs = Timeouts::kSubmit;
    return partResultOf(m_session->call(request, &m_control->abandon), QStringLiteral("+CMGS:"), false);
}

// ---------------------------------------------------------------------------------------------------------------

bool TFwtSMSTrd::prepare(RunEnd& end)
{
    // Without this flag the port is used as it stands, and no command is sent before the first
    // message.
    if (!m_run.linkFirst)
        return true;
    // The port was lost (or nothing answered at the set-up): opened again, as the modem's is before each run.
    const QString notLinked = QStringLiteral("电信无线固话没有正常连接，请检查数据线是否连接，端口是否正确。");
    if (m_run.devicePath.isEmpty()) {
        emit warning(notLinked);
        end = RunEnd::PortNotSet;
        return false;
    }
    m_session->callClose(&m_control->abandon);
    QString error;
    bool linked = m_session->callOpen(m_run.devicePath, m_run.baudRate, &error, &m_control->abandon);
    if (linked) {
        m_link.sleep(Timeouts::kAfterOpen);
        // An answer to either identity query is enough; the second is tried only when the first
        // fails.
        linked = m_link.isOK(QByteArrayLiteral("AT+CGMI\r")) || m_link.isOK(QByteArrayLiteral("AT+GMI\r"));
        // A port at 1200 baud stays open for a device that only listens, as after the set-up.
        if (!linked && m_run.baudRate != 1200)
            m_session->callClose(&m_control->abandon);
    } else {
        log(QStringLiteral("手机端口%1初试化出错！").arg(m_run.portLabel));
    }
    // Tested before `linked`: a stop can make the queries fail, and that must not bring up the
    // connection warning.
    if (m_link.abandoned()) {
        end = RunEnd::Stopped;
        return false;
    }
    // A 1200 baud port left open above still ends this run as LinkFailed.
    if (!linked) {
        emit warning(notLinked);
        end = RunEnd::LinkFailed;
        return false;
    }
    emit terminalLinked();
    emit statusText(linkedStatus(m_run));
    return true;
}

int TFwtSMSTrd::secondsBefore(bool first) const
{
    // An interval of 2 becomes 5 and one of 8 stays 8; the first message goes without a wait.
    return first ? 0 : qMax(m_run.intervalSeconds, kTerminalLeastInterval);
}

QStringList TFwtSMSTrd::partsOf(const QString& text) const
{
    // The terminal gets every text as UCS2 hex, so English is cut the same way: 150 letters make
    // 70, 70 and 10.
    return SplitTextUnits(text, kTerminalPartUnits);
}

QString TFwtSMSTrd::partsLine(const QString&, int parts) const
{
    return QStringLiteral("短信内容超过70汉字，需要分%1部分发送。").arg(parts);
}

PartResult TFwtSMSTrd::sendPart(const QString& number, const QString& part, const QString&, int, int, int)
{
    return SendFwtSms(number, part);
}

PartResult TFwtSMSTrd::SendFwtSms(const QString& num, const QString& text)
{
    if (!IsValidPhoneNumber(num) || num.size() < 3)
        return {PartResult::Kind::Failed, QStringLiteral("号码无效")};
    m_link.sleep(Timeouts::kTerminalBeforeSend);
    AtRequest request;
    // Number and text travel in one line, so there is no prompt to wait for and no payload.
    request.command = "AT+CMGS=" + num.toLatin1() + ',' + Ucs2ToHex(text).toLatin1() + "\r\n";
    request.timeoutMs = Timeouts::kTerminalSubmit;
    request.confirmation = QStringLiteral("+CMS:");
    const AtReply reply = m_session->call(request, &m_control->abandon);
    // "+CMS:" confirms at once; a terminal that answered a plain "OK" and nothing against it until the end of the
    // wait has taken the message too.
    if (reply.ok())
        return {PartResult::Kind::Sent, {}};
    // The command held the message, hence true: a port that closes after it was written gives
    // Unknown, and the row is not queued again.
    return partResultOf(reply, QStringLiteral("+CMS:"), true);
}

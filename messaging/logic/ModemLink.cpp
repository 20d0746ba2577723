/*
 * Runs AT commands over a serial session and builds on them the steps that bring a phone port into
 * use. comInit closes and reopens the port, then calls readCentre up to three times, writing a
 * known centre number once if the modem has none. The commands go through at(), which hands the
 * abandon flag to the session, and the pauses watch the same flag. The calls block, so they belong
 * on a worker thread.
 */
#include "messaging/logic/ModemLink.h"

#include "messaging/logic/SmsPdu.h"

#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <thread>

// Both pointers are kept, not owned, and must outlive this object. A null `abandon` means the run
// is never abandoned.
ModemLink::ModemLink(SerialSession* session, const std::atomic<bool>* abandon)
    : m_session(session)
    , m_abandon(abandon)
{ }

AtReply ModemLink::at(const QByteArray& command, int timeoutMs)
{
    AtRequest request;
    request.command = command;
    request.timeoutMs = timeoutMs;
    return m_session->call(request, m_abandon);
}

bool ModemLink::isOK(const QByteArray& command, int timeoutMs)
{
    return at(command, timeoutMs).ok();
}

QString ModemLink::atResult(const QByteArray& command, int timeoutMs)
{
    const AtReply reply = at(command, timeoutMs);
    return reply.ok() ? reply.text() : QString();
}

// Sleeps in slices of at most 20 ms, so an abandoned run is noticed about that fast even in a long
// pause.
void ModemLink::sleep(int milliseconds) const
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + std::chrono::milliseconds(Clock::scaled(milliseconds));
    while (!abandoned()) {
        const auto left = end - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, 20ms));
    }
}

// "002B0038" passes: two groups, both starting with "00". A 13-digit number cannot pass, since 13
// is not a multiple of 4.
bool ModemLink::IsUcs2Hex(const QString& text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!hex.match(text).hasMatch())
        return false;
    for (int i = 0; i < text.size(); i += 4) {
        if (text.mid(i, 2) != QLatin1String("00"))
            return false;
    }
    return true;
}

QString ModemLink::centreOfAnswer(const QString& answer)
{
    // From `+CSCA: "+1234567890123",145` it captures 1234567890123. The comma after the number is
    // required; `+CSCA: "",145` matches with an empty capture.
    static const QRegularExpression re(QStringLiteral("\\+CSCA:\\s*\"?\\+?(\\w*)\"?,"));
    const auto m = re.match(answer);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The GSM set is chosen first so that the number comes back readable, and UCS2 last, for what
// follows. Only a closed port returns before that last step. When no form fits, the result keeps
// its initial Unreadable.
ModemLink::Centre ModemLink::readCentre(const std::function<void(const QString&)>& log)
{
    Centre centre;
    const AtReply charset = at(QByteArrayLiteral("AT+CSCS=\"GSM\"\r"));
    if (charset.outcome == AtOutcome::PortClosed) {
        centre.result = Centre::Result::PortClosed;
        return centre;
    }
    sleep(Timeouts::kCharsetSettle);
    if (!charset.text().trimmed().isEmpty())
        log(charset.text().trimmed());

    const AtReply reply = at(QByteArrayLiteral("at+csca?\r"), Timeouts::kCentre);
    if (reply.outcome == AtOutcome::PortClosed) {
        centre.result = Centre::Result::PortClosed;
        return centre;
    }
    if (reply.ok() && !reply.lineStartingWith(QStringLiteral("+CSCA:")).isEmpty()) {
        const QString raw = centreOfAnswer(reply.text());
        // The forms are tried from the plainest on: 13 characters as they stand, then empty, then
        // UCS2 hex, then packed 7-bit text, which is accepted only if it unpacks to 13 characters.
        if (raw.size() == 13) {
            centre.result = Centre::Result::Read;
            centre.number = raw;
        } else if (raw.isEmpty()) {
            centre.result = Centre::Result::Empty;
        } else if (IsUcs2Hex(raw)) {
            centre.result = Centre::Result::Read;
            centre.number = HexToUcs2(raw).remove(QLatin1Char('+'));
        } else {
            const QString unpacked = Unpack7Bit(raw).trimmed().remove(QLatin1Char('+'));
            if (unpacked.size() == 13) {
                centre.result = Centre::Result::Read;
                centre.number = unpacked;
            } else {
                log(QStringLiteral("Error SC:") + raw);
            }
        }
    }
    centre.ucs2 = isOK(QByteArrayLiteral("at+cscs=\"UCS2\"\r"));
    return centre;
}

ModemLink::Link ModemLink::comInit(const QString& devicePath, const QString& portLabel, int baudRate,
    const QString& centreToWrite, const std::function<void(const QString&)>& log)
{
    Link link;
    m_session->callClose(m_abandon);
    sleep(Timeouts::kReopen);
    QString error;
    // The pause above also ends when the run is abandoned, so the flag is tested before the port
    // is opened again.
    if (abandoned() || !m_session->callOpen(devicePath, baudRate, &error, m_abandon)) {
        log(QStringLiteral("手机端口%1初试化出错！").arg(portLabel));
        link.result = Link::Result::OpenFailed;
        return link;
    }
    sleep(Timeouts::kAfterOpen);
    bool centreWritten = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Centre centre = readCentre(log);
        link.ucs2 = centre.ucs2;
        switch (centre.result) {
        case Centre::Result::Read:
            log(QStringLiteral("正在读取串口%1的sim卡短信中心地址...... +%2 读取完成！").arg(portLabel, centre.number));
            link.result = Link::Result::Linked;
            link.centre = centre.number;
            return link;
        case Centre::Result::PortClosed:
            link.result = Link::Result::PortClosed;
            return link;
        case Centre::Result::Empty:
            if (centreToWrite.isEmpty()) {
                link.result = Link::Result::CentreMissing;
                return link;
            }
            // Written at most once; the next attempt reads it back. If the first attempt finds no
            // centre, the second normally finds the written one. A failed write is only logged, as
            // that next read decides.
            if (!centreWritten) {
                centreWritten = true;
                if (!isOK("AT+CSCA=\"" + centreToWrite.toLatin1() + "\",145\r"))
                    log(QStringLiteral("写短信中心地址出错！"));
            }
            break;
        case Centre::Result::Unreadable:
            break;
        }
    }
    log(QStringLiteral(
        "正在读取串口%1的sim卡短信中心地址...错误！请检查数据线驱动安装是否正确，通讯端口和速率设置是否正确。")
            .arg(portLabel));
    // Reached when three attempts gave no number, whether the answers were unreadable or the
    // centre stayed empty after the write.
    link.result = Link::Result::NoCentre;
    return link;
}

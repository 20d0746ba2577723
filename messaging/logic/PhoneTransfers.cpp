/*
 * Two conversations with a phone, a download and a phone-book upload, each run as a state machine
 * over one line connection. The line's signals stay connected for the object's whole life, so
 * m_step decides what an opened, read or failed event means. start() resets the state and applies
 * the timeouts, which therefore have to be set before it. Each ending passes through finish(),
 * which returns to Idle, shuts the line and reports the result.
 */
#include "messaging/logic/PhoneTransfers.h"

#include "core/logic/UrlText.h"
#include "messaging/logic/PhoneProtocol.h"
#include "platform/logic/Clock.h"

using namespace PhoneProtocol;

namespace {

// Sent as it stands, unlike the quit line; the phone's "bye" is compared only after URL decoding.
const QString kGoOn = QStringLiteral("goon");
const QString kBye = QStringLiteral("bye");

// Gives the code and message for a connection that never opened. A timeout has a fixed text and
// leaves out the error; other failures append it.
std::pair<QString, QString> connectFailure(PhoneLine::Failure failure, const QString& error)
{
    if (failure == PhoneLine::Failure::ConnectTimeout)
        return {QStringLiteral("ErrorCode:203"), QStringLiteral("连接失败！")};
    return {QStringLiteral("ErrorCode:202"), QStringLiteral("连接出错：\r\n") + error};
}

} // namespace

TransferTimeouts TransferTimeouts::scaled()
{
    // Starts from the default waits, so values set on another object play no part.
    TransferTimeouts t;
    t.connectMs = Clock::scaled(t.connectMs);
    t.readMs = Clock::scaled(t.readMs);
    t.quitMs = Clock::scaled(t.quitMs);
    return t;
}

// ---------------------------------------------------------------------------------------------------------------

PhoneDownload::PhoneDownload(QObject* parent)
    : QObject(parent)
    , m_line(new PhoneLine(this))
{
    connect(m_line, &PhoneLine::opened, this, &PhoneDownload::onOpened);
    connect(m_line, &PhoneLine::lineRead, this, &PhoneDownload::onLine);
    connect(m_line, &PhoneLine::failed, this, &PhoneDownload::onFailed);
}

PhoneDownload::~PhoneDownload() = default;

void PhoneDownload::start(const QString& ip, int transfer, const QString& where)
{
    m_transfer = transfer;
    m_where = where;
    m_cancel = false;
    m_result = TransferResult();
    // Set before the line is opened, so that a failure to connect is reported as one and not
    // ignored as in Idle.
    m_step = Step::Connecting;
    m_line->setTimeouts(m_timeouts.connectMs, m_timeouts.readMs);
    m_line->open(ip);
}

void PhoneDownload::cancel()
{
    switch (m_step) {
    // A second cancel has no effect, so the quit line is not sent twice.
    case Step::Idle:
    case Step::Quitting:
        return;
    case Step::Connecting:
    case Step::Count:
        // No record has been received yet, so the line can be dropped without waiting for an
        // answer.
        m_line->cancel();
        finish(TransferResult::Outcome::Cancelled);
        return;
    case Step::Records:
        // The answer to the last "goon" is still on its way: it is kept, and the phone's "bye" to the quit not
        // waited for.
        m_cancel = true;
        m_step = Step::Quitting;
        m_line->write(UrlEncodeText(kQuitLine));
        return;
    }
}

void PhoneDownload::onOpened()
{
    m_step = Step::Count;
    m_line->ask(openingLine(m_transfer, m_where));
}

void PhoneDownload::onLine(const QString& line)
{
    switch (m_step) {
    case Step::Idle:
    case Step::Connecting:
        return;
    case Step::Count: {
        bool ok = false;
        // " 12 " gives 12; "abc" and "-1" are refused, and the untrimmed answer is kept in the
        // result's reply.
        const int count = line.trimmed().toInt(&ok);
        if (!ok || count < 0) {
            m_result.reply = line;
            finish(TransferResult::Outcome::Failed, QStringLiteral("ErrorCode:203(0)"),
                QStringLiteral("握手失败。请重新启动一下手机再试。"));
            return;
        }
        m_result.expected = count;
        emit countKnown(count);
        // With nothing to fetch, the download is complete without a single "goon".
        if (count == 0) {
            finish(TransferResult::Outcome::Complete);
            return;
        }
        m_step = Step::Records;
        m_line->ask(kGoOn);
        return;
    }
    case Step::Records:
    // Quitting shares this branch so that the record still on its way at the cancel is delivered
    // and counted. The announced count does not end the download, "bye" does: two records take
    // three "goon" lines, the last answered by "bye".
    case Step::Quitting: {
        QString record;
        if (!UrlDecodeText(line, &record)) {
            // An undecodable line counts as done too, so done is the number of record lines
            // received, good or bad.
            ++m_result.done;
            emit badRecord(line);
        } else if (record == kBye) {
            finish(m_cancel ? TransferResult::Outcome::Cancelled : TransferResult::Outcome::Complete);
            return;
        } else {
            ++m_result.done;
            emit recordReceived(record);
        }
        // The step is checked after the signals, since a receiver of recordReceived() may have
        // called cancel(); asking for another record would then be wrong.
        if (m_step == Step::Quitting) {
            finish(TransferResult::Outcome::Cancelled);
            return;
        }
        m_line->ask(kGoOn);
        return;
    }
    }
}

void PhoneDownload::onFailed(PhoneLine::Failure failure, const QString& error)
{
    switch (m_step) {
    case Step::Idle:
        return;
    case Step::Connecting: {
        const auto [code, message] = connectFailure(failure, error);
        finish(TransferResult::Outcome::Failed, code, message);
        return;
    }
    case Step::Count:
        finish(
            TransferResult::Outcome::Failed, QStringLiteral("ErrorCode:203"), QStringLiteral("传输失败：\r\n") + error);
        return;
    case Step::Records:
        finish(
            TransferResult::Outcome::Failed, QStringLiteral("ErrorCode:204"), QStringLiteral("传输失败：\r\n") + error);
        return;
    // A connection that breaks after the cancel is no failure: the records already received stand.
    case Step::Quitting:
        finish(TransferResult::Outcome::Cancelled);
        return;
    }
}

void PhoneDownload::finish(TransferResult::Outcome outcome, const QString& code, const QString& message)
{
    // Idle comes before the signal, so isRunning() is already false for whoever receives
    // finished().
    m_step = Step::Idle;
    if (outcome == TransferResult::Outcome::Failed)
        m_line->cancel();
    else
        m_line->close();
    m_result.outcome = outcome;
    m_result.code = code;
    m_result.message = message;
    emit finished(m_result);
}

// ---------------------------------------------------------------------------------------------------------------

PhoneBookSend::PhoneBookSend(QObject* parent)
    : QObject(parent)
    , m_line(new PhoneLine(this))
{
    connect(m_line, &PhoneLine::opened, this, &PhoneBookSend::onOpened);
    connect(m_line, &PhoneLine::lineRead, this, &PhoneBookSend::onLine);
    connect(m_line, &PhoneLine::failed, this, &PhoneBookSend::onFailed);
}

PhoneBookSend::~PhoneBookSend() = default;

void PhoneBookSend::start(const QString& ip, const QStringList& lines)
{
    m_lines = lines;
    m_next = 0;
    m_cancel = false;
    m_step = Step::Connecting;
    m_line->setTimeouts(m_timeouts.connectMs, m_timeouts.readMs);
    m_line->open(ip);
}

void PhoneBookSend::onOpened()
{
    m_step = Step::Opening;
    m_line->ask(openingLine(Transfer::PhoneBookUpload));
}

void PhoneBookSend::onLine(const QString&)
{
    // The phone's answers are read, not examined.
    switch (m_step) {
    case Step::Idle:
    case Step::Connecting:
        return;
    // The answer to the opening line releases the first contact; an empty list goes straight to
    // the quit line.
    case Step::Opening:
        m_step = Step::Lines;
        sendNext();
        return;
    case Step::Lines:
        // A line counts only once it is answered, so m_next is both the index of the next line and
        // the number taken.
        ++m_next;
        emit lineTaken(m_next, int(m_lines.size()));
        sendNext();
        return;
    case Step::Quitting:
        finish(m_ending);
        return;
    }
}

void PhoneBookSend::sendNext()
{
    // A cancel takes effect only here, between two lines. Of three lines, a cancel during the
    // second ends as Cancelled with 2 done; during the third it ends as Complete, because the end
    // of the list is tested first.
    if (m_next >= m_lines.size() || m_cancel) {
        m_ending = m_next >= m_lines.size() ? TransferResult::Outcome::Complete : TransferResult::Outcome::Cancelled;
        m_step = Step::Quitting;
        // The goodbye gets the short wait, so a phone that stays silent does not hold up the end
        // for the full read timeout.
        m_line->setTimeouts(m_timeouts.connectMs, m_timeouts.quitMs);
        m_line->ask(UrlEncodeText(kQuitLine));
        return;
    }
    m_line->ask(UrlEncodeText(m_lines.at(m_next)));
}

void PhoneBookSend::onFailed(PhoneLine::Failure failure, const QString& error)
{
    switch (m_step) {
    case Step::Idle:
        return;
    case Step::Connecting: {
        const auto [code, message] = connectFailure(failure, error);
        finish(TransferResult::Outcome::Failed, code, message);
        return;
    }
    case Step::Opening:
        finish(
            TransferResult::Outcome::Failed, QStringLiteral("ErrorCode:203"), QStringLiteral("传输失败：\r\n") + error);
        return;
    case Step::Lines:
        finish(
            TransferResult::Outcome::Failed, QStringLiteral("ErrorCode:204"), QStringLiteral("传输失败：\r\n") + error);
        return;
    case Step::Quitting:
        // Every line was answered; the goodbye is not examined.
        finish(m_ending);
        return;
    }
}

void PhoneBookSend::finish(TransferResult::Outcome outcome, const QString& code, const QString& message)
{
    m_step = Step::Idle;
    if (outcome == TransferResult::Outcome::Failed)
        m_line->cancel();
    else
        m_line->close();
    TransferResult result;
    result.outcome = outcome;
    result.code = code;
    result.message = message;
    result.expected = int(m_lines.size());
    // After a failure this is the number of answered lines; the line in flight is not included.
    result.done = m_next;
    emit finished(result);
}

/*
 * Sends the queued messages through connected phones as a chain of events on one thread, with
 * m_phase telling which event is expected. run opens the database and connects the phones; step
 * then decides whether to go on, and waitThen, takeRow, choosePhone and sendMessage carry one
 * queue row to a phone. The phone's outcome comes back in onSent, finishRow logs the row, and step
 * is scheduled again. Apart from a database that will not open, a run closes through end, which
 * settles the row in hand and has the phones quit; finished is emitted when they are all closed.
 */
#include "messaging/logic/WifiSending.h"

#include "core/logic/PhoneTexts.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"

#include <QDateTime>

#include <cmath>

namespace {
constexpr int kLongestInterval = 100; // seconds between messages at most
constexpr int kTickMs = 100; // how often a wait looks at the stop request
} // namespace

TWifiSMSTrd::TWifiSMSTrd(
    SendControl* control, const SendRun& run, const QList<PhoneSenders::Phone>& phones, const SmsAdvSettings& advanced)
    : m_control(control)
    , m_run(run)
    , m_phones(phones)
    , m_controlMessages(advanced)
{ }

TWifiSMSTrd::~TWifiSMSTrd()
{
    // Still valid only when the allClosed handler in run did not get to drop it.
    if (m_db.isValid()) {
        m_db = QSqlDatabase();
        Db::close(m_connectionName);
    }
}

bool TWifiSMSTrd::openDatabase()
{
    // The object's address in the name keeps the connections of two workers alive at the same time
    // apart.
    m_connectionName = QStringLiteral("TWifiSMSTrd-%1").arg(quintptr(this));
    QString error;
    if (!Db::open(m_connectionName, m_run.databaseFile, Db::OpenMode::ReadWrite, &error)) {
        log(QStringLiteral("无法打开数据库：") + error);
        return false;
    }
    m_db = Db::connection(m_connectionName);
    return true;
}

void TWifiSMSTrd::run()
{
    // Made here, so that the connections belong to this thread.
    m_senders = new PhoneSenders(this);
    m_senders->setTimeouts(Clock::scaled(PhoneTimeouts::kConnect), Clock::scaled(PhoneTimeouts::kSendingRead),
        Clock::scaled(PhoneTimeouts::kQuit));
    connect(m_senders, &PhoneSenders::logged, this, &TWifiSMSTrd::logLine);
    connect(m_senders, &PhoneSenders::phoneDropped, this, &TWifiSMSTrd::phoneDropped);
    connect(m_senders, &PhoneSenders::connectFinished, this, &TWifiSMSTrd::connected);
    connect(m_senders, &PhoneSenders::sent, this, &TWifiSMSTrd::onSent);
    // The handle is emptied before the close, since Qt wants no QSqlDatabase copy in use when its
    // connection is removed. The reason sent is the one that end stored in m_end.
    connect(m_senders, &PhoneSenders::allClosed, this, [this] {
        m_phase = Phase::Done;
        m_db = QSqlDatabase();
        Db::close(m_connectionName);
        emit finished(m_end);
    });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TWifiSMSTrd::waitTick);
    // The program's end does not wait for a phone's answer.
    auto* watch = new QTimer(this);
    // A plain stop is read only in step and waitTick, so a message at a phone still gets its
    // outcome. The abandon flag has to cut in during any exchange, hence a timer of its own.
    connect(watch, &QTimer::timeout, this, [this] {
        if (m_control->abandon.load() && m_phase != Phase::Done && m_phase != Phase::Closing) {
            m_senders->abortAll();
            end(RunEnd::Stopped);
        }
    });
    watch->start(Clock::scaled(kTickMs));

    // No phone is connected yet, so there is nothing to close and finished is emitted directly.
    if (!openDatabase()) {
        m_phase = Phase::Done;
        emit finished(RunEnd::DatabaseError);
        return;
    }
    m_total = ReadyQueue::count(m_db, m_control->carrier());
    // Set before the call, because connected ignores a result that arrives in any other phase.
    m_phase = Phase::Connecting;
    m_senders->connectPhones(m_phones);
}

void TWifiSMSTrd::connected(int count)
{
    if (m_phase != Phase::Connecting)
        return;
    if (count == 0) {
        log(QStringLiteral("连接手机失败。"));
        emit noPhoneConnected();
        end(RunEnd::LinkFailed);
        return;
    }
    emit phonesConnected(m_senders->phones());
    step();
}

void TWifiSMSTrd::step()
{
    m_phase = Phase::Idle;
    // Read and cleared in one atomic step, so a mark the window sets just afterwards is kept for
    // the next round.
    if (m_control->queueChanged.exchange(false))
        emit refreshRequested();
    if (stopRequested()) {
        end(RunEnd::Stopped);
        return;
    }
    QString error;
    // Asked before the batch and failure checks: when the last waiting row was also the last of a
    // batch, the run ends as QueueEmpty and not with a pause.
    if (!ReadyQueue::hasWaiting(m_db, m_control->carrier(), &error)) {
        if (!error.isEmpty()) {
            log(QStringLiteral("读取待发短信出错：") + error);
            end(RunEnd::DatabaseError);
            return;
        }
        log(QStringLiteral("发送完毕。"));
        end(RunEnd::QueueEmpty);
        return;
    }
    // Counted after each message taken: a batch of N sends N.
    if (m_run.batchCount > 0 && m_taken >= m_run.batchCount) {
        end(RunEnd::BatchPause);
        return;
    }
    if (m_failuresInRow > kFailuresBeforePause) {
        log(QStringLiteral("连续发送错误超过3次，暂停一段时间后再发送。"));
        log(QStringLiteral("您设置的暂停时间为：%1分钟。").arg(m_run.pauseText));
        end(RunEnd::FailurePause);
        return;
    }
    // The first message goes without delay. Later ones wait the set interval, at most 100 seconds:
    // a setting of 300 waits 100.
    waitThen(m_taken == 0 ? 0 : qMin(m_run.intervalSeconds, kLongestInterval), &TWifiSMSTrd::takeRow);
}

void TWifiSMSTrd::waitThen(int seconds, void (TWifiSMSTrd::*next)())
{
    m_phase = Phase::Waiting;
    m_waitSeconds = qMax(0, seconds);
    m_waited = 0;
    m_waitStartMs = QDateTime::currentMSecsSinceEpoch();
    m_afterWait = next;
    m_timer->start(0);
}

void TWifiSMSTrd::waitTick()
{
    if (m_phase != Phase::Waiting)
        return;
    if (stopRequested()) {
        end(RunEnd::Stopped);
        return;
    }
    const qint64 second = Clock::scaled(1000);
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_waitStartMs;
    // Whole seconds are counted from the start time, not from the ticks, so late ticks do not add
    // up and one tick can catch up several seconds. A wait of 7 seconds logs two dots, at 3 and 6.
    while (m_waited < m_waitSeconds && elapsed >= (m_waited + 1) * second) {
        ++m_waited;
        if (m_waited % 3 == 0)
            log(QStringLiteral("."));
    }
    if (m_waited >= m_waitSeconds) {
        (this->*m_afterWait)();
        return;
    }
    // Sleeps to the next full second or one tick, whichever is nearer: unscaled, at 2950 ms with 2
    // seconds counted, it sleeps 50 ms.
    m_timer->start(int(qMin<qint64>(Clock::scaled(kTickMs), (m_waited + 1) * second - elapsed)));
}

void TWifiSMSTrd::takeRow()
{
    QString error;
    m_row = ReadyQueue::takeNext(m_db, m_control->carrier(), &error);
    if (!m_row) {
        if (!error.isEmpty()) {
            log(QStringLiteral("读取待发短信出错：") + error);
            end(RunEnd::DatabaseError);
            return;
        }
        step(); // cleaned away meanwhile
        return;
    }
    ++m_taken;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    // 0 means that no phone was chosen for this row yet; choosePhone tells the first choice from a
    // replacement by it.
    m_phone = 0;
    m_lineWritten = false;
    choosePhone();
}

void TWifiSMSTrd::choosePhone()
{
    const std::optional<int> phone = m_senders->nextPhone();
    if (!phone) {
        // The row has not been handed over at this point, so end puts it back into the queue.
        log(QStringLiteral("所有手机都断开了连接."));
        end(RunEnd::PortLost);
        return;
    }
    const bool first = m_phone == 0;
    m_phone = *phone;
    // The control entry goes before the message, through the same phone, once per message.
    if (first) {
        if (const std::optional<ControlMessages::Entry> entry = m_controlMessages.before(m_taken)) {
            m_phase = Phase::Control;
            const QString name = m_senders->nameOf(m_phone);
            // Connected for one outcome only, so that the message's own outcome is not logged as a
            // control entry. The entry is captured by value because it goes out of scope before
            // the phone answers. onSent, connected earlier, runs first and starts the wait that
            // leads to sendMessage.
            connect(
                m_senders, &PhoneSenders::sent, this,
                [this, entry = *entry, name](const PhoneSenders::Outcome& outcome) {
                    if (outcome.ok)
                        log(QStringLiteral("插入短信完成(") + name + QStringLiteral("):") + entry.number
                            + QLatin1Char(':') + entry.text);
                    else
                        log(QStringLiteral("错误.") + outcome.error + QLatin1Char(':') + outcome.code);
                },
                Qt::SingleShotConnection);
            m_senders->send(m_phone, entry->number, entry->text);
            return;
        }
    }
    sendMessage();
}

void TWifiSMSTrd::sendMessage()
{
    m_phase = Phase::Message;
    const QString number = m_row->mobileNo.trimmed();
    if (m_senders->nameOf(m_phone).isEmpty()) {
        // The phone of this message went away during the control message.
        choosePhone();
        return;
    }
    log(QStringLiteral("正在发送:") + number + QStringLiteral("(%1/%2)...").arg(m_taken).arg(m_total));
    if (!IsValidPhoneNumber(number)) {
        // Never handed to a phone: no phone's name in the sent log, and not the phone's fault, so no pause for it.
        log(QStringLiteral("错误.号码无效，没有发送：") + (number.isEmpty() ? QStringLiteral("(空)") : number));
        finishRow(false, QString());
        return;
    }
    // From here on end no longer releases the row, as the phone may already have sent it. onSent
    // takes the mark back when the outcome says notSent.
    m_lineWritten = true;
    m_senders->send(m_phone, number, m_row->smsInfo);
}

void TWifiSMSTrd::onSent(const PhoneSenders::Outcome& outcome)
{
    if (m_phase == Phase::Control) {
        // Control messages count neither toward the batch nor toward the failures.
        waitThen(qMin(m_run.intervalSeconds, kLongestInterval), &TWifiSMSTrd::sendMessage);
        return;
    }
    // Drops an outcome that arrives after end has given up the row.
    if (m_phase != Phase::Message || !m_row)
        return;
    if (outcome.notSent) {
        // Its connection was gone before the line left: the next phone takes it.
        m_lineWritten = false;
        choosePhone();
        return;
    }
    if (outcome.ok) {
        log(QStringLiteral("完成(") + outcome.phone + QStringLiteral(")."));
        m_failuresInRow = 0;
        finishRow(true, outcome.phone);
        return;
    }
    log(QStringLiteral("错误.") + outcome.error + QLatin1Char(':') + outcome.code);
    if (outcome.code == QLatin1String("000")) {
        log(QStringLiteral("手机") + outcome.phone + QStringLiteral("发送短信失败。"));
        log(QStringLiteral("原因1：手机卡无法发送短信（手工发一条短信可测试手机卡能否正常发送）。"));
        log(QStringLiteral("原因2：安卓手机发送短信一小时不能超过100条，通常手机上会有提示，重启手机即可。"));
    } else {
        log(QStringLiteral("短信已交给手机但没有得到确认，可能已经发出，不会自动重发。"));
    }
    // An unconfirmed message counts as a failure too, and its row is finished below instead of
    // being queued again, which could send it twice. A success sets the count back to 0; an
    // invalid number leaves it unchanged.
    ++m_failuresInRow;
    if (m_run.beepOnError)
        emit failureBeep();
    finishRow(false, outcome.phone);
}

void TWifiSMSTrd::finishRow(bool ok, const QString& sender)
{
    SentRecord record;
    record.ok = ok;
    // Measured from takeRow, so a control message and the wait after it are included. Rounded to
    // the nearest second, halves to the even one by default: 2500 ms gives 2, 3500 ms gives 4.
    record.seconds = int(std::nearbyint(double(QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000.0));
    record.sender = sender.isEmpty() ? QStringLiteral("默认") : sender.left(kSenderLength);
    record.at = Clock::now();
    QString error;
    if (!ReadyQueue::finish(m_db, *m_row, record, &error)) {
        // The row stays marked with its outcome; the next start writes its log row.
        log(QStringLiteral("insert log error:") + error);
        ReadyQueue::markUnlogged(m_db, m_row->id, ok);
    }
    // Copied first, because the row is emptied before the signal goes out.
    const qint64 id = m_row->id;
    m_row.reset();
    emit rowFinished(id);
    m_phase = Phase::Idle;
    // Goes through the event loop, so the current signal handler returns first and a long queue
    // does not nest calls ever deeper.
    QTimer::singleShot(0, this, &TWifiSMSTrd::step);
}

void TWifiSMSTrd::end(RunEnd how)
{
    // A second call during closing changes nothing, so the first reason stands.
    if (m_phase == Phase::Closing || m_phase == Phase::Done)
        return;
    m_timer->stop();
    if (m_row && !m_lineWritten) {
        // Taken but never handed to a phone: it waits for the next run.
        ReadyQueue::release(m_db, m_row->id);
        emit refreshRequested();
    }
    // A message in the hands of a phone when the program ends stays marked; the next start logs it.
    m_row.reset();
    // Reason and phase are set before the phones are told to quit, because the allClosed handler
    // reads m_end and moves the phase on to Done.
    m_end = how;
    m_phase = Phase::Closing;
    if (m_control->abandon.load())
        m_senders->abortAll();
    m_senders->quitAll();
}

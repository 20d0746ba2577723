/*
 * Builds the full sending chain for a test: a simulated modem, an application folder with its
 * database, and an outbox set up on both. The order is fixed: start writes the modem's port into
 * the device settings, makeOutbox then runs the set-up pass against them, and the pacing boxes can
 * be filled only once the outbox exists. Messages are queued by direct inserts and sent by
 * clicking the outbox's own button, after which tests read the result from the tables or the
 * modem.
 */
#include "tests/messaging/OutboxFixture.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {
// At 0.05 a device wait of 1000 ms takes 50 ms.
constexpr double kTimeScale = 0.05;
}

OutboxFixture::OutboxFixture(ModemSimulator::Mode mode)
    : m_messages(std::make_unique<ScriptedMessages>())
    , m_modem(std::make_unique<ModemSimulator>(mode))
{
    Clock::setTimeScale(kTimeScale);
}

OutboxFixture::~OutboxFixture()
{
    // The outbox goes first, while the modem, database and messages it works with still exist. The
    // clock's scale is set through static calls and outlives the fixture, so it is put back to 1.0
    // for whatever runs next in the process.
    closeOutbox();
    m_modem.reset();
    m_folder.closeDataModule();
    m_messages.reset();
    Clock::setTimeScale(1.0);
    Clock::reset();
}

bool OutboxFixture::start()
{
    if (!m_modem->start()) {
        m_error = m_modem->error();
        return false;
    }
    if (!m_folder.openDataModule()) {
        m_error = QStringLiteral("the data module did not open");
        return false;
    }
    // The settings row needs both steps above: the port path comes from the started modem, and the
    // update runs on the open data module.
    setDevice(m_modem->portPath());
    return true;
}

void OutboxFixture::setDevice(const QString& phonePort, const QString& phoneType, const QString& callerPort,
    const QString& equipment, const QString& callerRate)
{
    // There is no where clause, so the settings apply to every row of S_ComSetup. The reload
    // afterwards makes the data module take up the new values.
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set Comport = ?, ComRate = 115200, userDefField2 = ?, TelPort = ?, "
                       "TelRate = ?, PortType3 = ?"),
        {phonePort, phoneType, callerPort, callerRate, equipment});
    DM_ADOConn->SelectComSetup();
}

bool OutboxFixture::ready(const QString& batch, const QString& pauseMinutes, const QString& interval)
{
    if (!start())
        return false;
    if (!makeOutbox()) {
        m_error = QStringLiteral("the device set-up did not end");
        return false;
    }
    setPacing(batch, pauseMinutes, interval);
    return true;
}

bool OutboxFixture::readyTerminal()
{
    if (!ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")))
        return false;
    if (!m_outbox->getMobileLinked()) {
        // When the set-up ended without a linked phone, the outbox's own log serves as the reason.
        m_error = m_outbox->logText();
        return false;
    }
    m_outbox->chkFwtSms->setChecked(true);
    return true;
}

bool OutboxFixture::readyAfter(const QStringList& modemCommands)
{
    if (!start())
        return false;
    // The first refused command ends the preparation before an outbox is made.
    for (const QString& command : modemCommands) {
        if (!m_modem->send(command)) {
            m_error = QStringLiteral("the modem refused: ") + command;
            return false;
        }
    }
    if (!makeOutbox()) {
        m_error = QStringLiteral("the device set-up did not end");
        return false;
    }
    setPacing(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    return true;
}

bool OutboxFixture::makeOutbox(const QStringList& deviceLibraries)
{
    TFSmsState::Options options;
    options.deviceLibraries = deviceLibraries;
    // The phone link would look at the computer's network: loopback only.
    options.localAddresses = [] {
        return QList<LocalAddress> {
            {QHostAddress(QStringLiteral("127.10.0.1")), QHostAddress(QStringLiteral("127.10.0.255"))}};
    };
    m_outbox = new TFSmsState(nullptr, options);
    // Set before the event loop runs, so code reached during the set-up pass already finds this
    // outbox.
    FSmsState = m_outbox;
    QSignalSpy done(m_outbox, &TFSmsState::setupFinished);
    // On a timeout the outbox stays in m_outbox, and closeOutbox or the destructor still deletes
    // it.
    return done.wait(20000);
}

void OutboxFixture::closeOutbox()
{
    delete m_outbox;
    // Clearing the pointer lets a test close the outbox itself: the destructor's second call then
    // deletes null, which does nothing.
    m_outbox = nullptr;
}

qint64 OutboxFixture::queue(const QString& number, const QString& text, const QString& carrier, const QString& name)
{
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) "
                       "values (?, ?, '默认目录', ?, ?, '默认')"),
        {text, number, name, carrier});
    return q.lastInsertId().toLongLong();
}

void OutboxFixture::queueNumbered(int n, const QString& prefix)
{
    // With prefix 1350000000 and n = 3 the numbers are 13500000000 to 13500000002. From the
    // eleventh message on, the index has two digits and the number grows to twelve.
    for (int i = 0; i < n; ++i)
        queue(prefix + QString::number(i), QStringLiteral("消息%1").arg(i));
}

QVariant OutboxFixture::value(const QString& sql, const QVariantList& values) const
{
    return Db::scalar(DM_ADOConn->ADOConn(), sql, values);
}

QStringList OutboxFixture::logRows() const
{
    QStringList rows;
    QSqlQuery q
        = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select MobileNo, isOk from S_smsLog order by rowid"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return rows;
}

int OutboxFixture::queued() const
{
    return value(QStringLiteral("select count(*) from Ready_sms")).toInt();
}

void OutboxFixture::setPacing(const QString& batch, const QString& pauseMinutes, const QString& interval)
{
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtSendCount"))->setText(batch);
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtPauseMin"))->setText(pauseMinutes);
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtInterval"))->setText(interval);
}

void OutboxFixture::startRun()
{
    // Queue rows are inserted straight into the table, so the grid is refreshed before the click.
    m_outbox->refreshGrid();
    m_outbox->BB_DealSms->click();
}

bool OutboxFixture::startSlowRun(int n)
{
    queueNumbered(n, QStringLiteral("1350000000"));
    // The delay is set before the run starts, so that it covers the first message too.
    if (!m_modem->send(QStringLiteral("delay SEND 0 150")))
        return false;
    startRun();
    // Any message already recorded by the modem satisfies this at once, so use it before other
    // sending.
    return QTest::qWaitFor([this] { return !m_modem->sent().isEmpty(); }, 10000);
}

bool OutboxFixture::sendAndWait(int timeoutMs)
{
    // The wait counts only a signal that arrives after it has begun, so the run has to end from
    // the event loop, not within the click.
    QSignalSpy finished(m_outbox, &TFSmsState::runFinished);
    startRun();
    return finished.wait(timeoutMs);
}

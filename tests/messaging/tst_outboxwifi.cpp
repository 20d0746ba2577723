/*
 * Runs the outbox window against a PhoneSimulator on its Wifi listener and checks both ends: the
 * outbox by its log, signals, status label and Ready_sms rows, the phones by the events the
 * simulator recorded. The settings row must name the Wifi type before an outbox is built, so
 * init() writes it and the tests call makeOutbox() afterwards. A test then waits for the phones to
 * come online, queues rows, clicks or calls the outbox, and waits for a signal or a condition,
 * because the answers arrive through the event loop. Spies and handlers for modal windows are set
 * up before the action that triggers them.
 */
#include "core/logic/UnitDM.h"
#include "messaging/CalendarUploadLink.h"
#include "messaging/SelectMobile.h"
#include "messaging/SmsSetupAdv.h"
#include "messaging/SmsState.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

/** The outbox with the phone type "安卓(Wifi)": its listener, runs through phones, dialing, the end of a call. */
class OutboxWifiTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setupListsThePhones();
    void sendingAskForThePhonesAndResumesWithThem();
    void onePhoneNeedsNoChooser();
    void phonesGoneLeaveTheStatusBars();
    void dialAndCallEnd();
    void incomingCallReachesThePopUp();
    void leavingAtTheEnd();
    void noNetworkNoListener();
    void otherPhoneTypeStopsTheListener();
    void advancedSettingsButton();
    void contactEditorUploadsThroughAPhone();

private:
    // Starts the simulator first and the outbox second, because the outbox is built from the
    // running simulator. It reports failure as a bool, since QVERIFY returns without a value and
    // can't stand in here; callers wrap the call in QVERIFY.
    bool makeOutbox(int phones, bool withNetwork = true);
    void queue(int count);
    // Counts in the table, not in the grid, so a test sees what the run did to the queue itself.
    int queued();
    QString log() const { return m_outbox->findChild<QPlainTextEdit*>(QStringLiteral("mmoInfo"))->toPlainText(); }

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<PhoneSimulator> m_sim;
    // Owned by the test object and deleted in cleanup(). A test that deletes it earlier must set
    // it to null.
    TFSmsState* m_outbox = nullptr;
};

void OutboxWifiTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    // The pairing code in PortType4 has to equal the one makeOutbox() gives the simulator. The row
    // is updated before SelectComSetup() is called, so that an outbox built later starts with
    // these settings.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = 'k(1)+', Comport = '关闭', "
                       "TelPort = '关闭'")));
    DM_ADOConn->SelectComSetup();
    // Shortens the waits that go by Clock, so the pause between two batches ends well within the
    // 10 seconds a test waits for it. The scale outlives a single test, which is why cleanup()
    // puts it back to 1.
    Clock::setTimeScale(0.01);
}

void OutboxWifiTest::cleanup()
{
    // The outbox goes first, while the simulator and the database it works with still exist.
    // Deleting null is harmless, which covers a failed makeOutbox() and the test that deletes the
    // outbox itself.
    delete m_outbox;
    m_outbox = nullptr;
    m_sim.reset();
    Clock::setTimeScale(1);
    // Checked after the outbox is gone, so messages shown while it closes count too, and before
    // the recorder is destroyed.
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder->closeDataModule();
    m_folder.reset();
}

bool OutboxWifiTest::makeOutbox(int phones, bool withNetwork)
{
    m_sim = std::make_unique<PhoneSimulator>(phones, QStringLiteral("k(1)+"));
    QString error;
    if (!m_sim->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // On a simulator that didn't start, m_outbox stays null and the caller's QVERIFY ends the test
    // before using it.
    m_outbox = makeWifiOutbox(*m_sim, m_folder->file(QStringLiteral("none")), withNetwork);
    return m_outbox != nullptr;
}

void OutboxWifiTest::queue(int count)
{
    for (int i = 1; i <= count; ++i) {
        // Row 1 gets the text "您好1" and the number "1380000" + "0001" = 13800000001. Numbering
        // starts at 1 on each call, so a second call repeats the numbers of the first.
        QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
            QStringLiteral(
                "insert into Ready_sms (SmsInfo, MobileNo, CustomName, MobileType) values (?, ?, ?, '移动')"),
            {QStringLiteral("您好%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("客户%1").arg(i)}));
    }
    // The rows were inserted past the outbox, so it has to be told to read the table again.
    m_outbox->refreshGrid();
}

int OutboxWifiTest::queued()
{
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from Ready_sms")).toInt();
}

void OutboxWifiTest::setupListsThePhones()
{
    QElapsedTimer clock;
    clock.start();
    QVERIFY(makeOutbox(2));
    // The phones answer one by one and asynchronously, so the test polls the list up to 8 seconds
    // instead of reading it once.
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 2; }, 8000));
    QVERIFY(m_outbox->GetMobileHandOk());
    QVERIFY(log().contains(QStringLiteral("手机服务启动。")));
    QVERIFY(log().contains(QStringLiteral("本地IP：\n") + m_sim->computerIp()));
    QVERIFY(log().contains(QStringLiteral("Phone1已连接。")));
    // The pairing code of the device settings travels with the hello.
    QCOMPARE(m_sim->eventsOf(QStringLiteral("udp"), 1).first().value("text").toString(),
        QStringLiteral("<SCMD=0/><RAND=k(1)+/><MSG=/>"));
}

void OutboxWifiTest::sendingAskForThePhonesAndResumesWithThem()
{
    QVERIFY(makeOutbox(3));
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 3; }, 8000));
    queue(7);
    // Seven messages in batches of four: the first batch leaves 7 - 4 = 3 rows and ends in a
    // pause, the second sends those 3 and ends with an empty queue.
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtSendCount"))->setText(QStringLiteral("4"));
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtPauseMin"))->setText(QStringLiteral("1"));
    m_outbox->findChild<QLineEdit*>(QStringLiteral("edtInterval"))->setText(QStringLiteral("0"));
    // Three phones online: the user ticks phones 1 and 3.
    ModalDriver::whenModal<TFSelectMobile>([](TFSelectMobile* chooser) {
        auto* grid = chooser->findChild<QTableWidget*>(QStringLiteral("DBGE_Mobile"));
        QCOMPARE(grid->rowCount(), 3);
        // The rows stand in the order the phones came online.
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Looked up by name, because a row number says nothing about which phone it holds.
            // Unticking Phone2 alone leaves the other two chosen, so the rows must start out
            // ticked.
            if (grid->item(row, 0)->text() == QLatin1String("Phone2"))
                grid->item(row, 1)->setCheckState(Qt::Unchecked);
        }
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // Created before the click, so that a run end can't slip by unrecorded.
    QSignalSpy ends(m_outbox, &TFSmsState::runFinished);
    QTest::mouseClick(m_outbox->BB_DealSms, Qt::LeftButton);
    QVERIFY(ends.wait(10000));
    // Shows that the chooser really opened and the handler above dealt with it.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(ends.first().first().value<RunEnd>(), RunEnd::BatchPause);
    QCOMPARE(queued(), 3);
    QCOMPARE(m_sim->count(QStringLiteral("sms"), 2), 0);
    // The batch of four is shared evenly by the two chosen phones, two messages each.
    QCOMPARE(m_sim->count(QStringLiteral("sms"), 1), 2);
    QCOMPARE(m_sim->count(QStringLiteral("sms"), 3), 2);
    QCOMPARE(m_outbox->sendingState(), TFSmsState::SendingState::Paused);
    // After the pause the run goes on by itself with the same two phones and no chooser.
    QVERIFY(ends.wait(10000));
    // The spy now holds both run ends, so the second one is read with last().
    QCOMPARE(ends.last().first().value<RunEnd>(), RunEnd::QueueEmpty);
    QCOMPARE(queued(), 0);
    QCOMPARE(m_sim->count(QStringLiteral("sms"), 2), 0);
    // Four from the first batch and three from the second. Phone 2 is still at 0, so nothing was
    // sent twice or to the phone left out.
    QCOMPARE(m_sim->count(QStringLiteral("sms")), 7);
    QVERIFY(log().contains(QStringLiteral("继续使用手机发送：Phone1,Phone3")));
    QCOMPARE(m_outbox->sendingState(), TFSmsState::SendingState::Idle);
    QVERIFY(m_outbox->BB_DealSms->isEnabled());
    // SQLite doesn't promise an order for group_concat, so both orders are accepted. A message
    // logged for Phone2 would add a third name and fail.
    const QString senders
        = Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select group_concat(distinct mobileSend) from S_SmsLog"))
              .toString();
    QVERIFY(senders == QLatin1String("Phone1,Phone3") || senders == QLatin1String("Phone3,Phone1"));
}

void OutboxWifiTest::onePhoneNeedsNoChooser()
{
    QVERIFY(makeOutbox(1));
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 1; }, 8000));
    queue(2);
    QSignalSpy ends(m_outbox, &TFSmsState::runFinished);
    QTest::mouseClick(m_outbox->BB_DealSms, Qt::LeftButton);
    // Checked straight after the click, before the event loop runs again: the button is locked at
    // once, so a second click can't start another run.
    QVERIFY(!m_outbox->BB_DealSms->isEnabled());
    QVERIFY(ends.wait(10000));
    QCOMPARE(ends.first().first().value<RunEnd>(), RunEnd::QueueEmpty);
    QCOMPARE(m_sim->count(QStringLiteral("sms"), 1), 2);
    QVERIFY(log().contains(QStringLiteral("您选择的是安卓(Wifi)发送短信......")));
    // With nobody answering, nothing starts.
    m_sim->set(1, {{"udp_mode", "silent"}});
    // Changes to a simulated phone are followed by sync() before the outbox is used, so the click
    // meets the silent phone and not the old one.
    QVERIFY(m_sim->sync());
    queue(1);
    QSignalSpy states(m_outbox, &TFSmsState::sendingStateChanged);
    QTest::mouseClick(m_outbox->BB_DealSms, Qt::LeftButton);
    // Waits for the log line instead of runFinished, because no run starts here.
    QVERIFY(m_sim->waitFor([&] { return log().contains(QStringLiteral("没有查找到手机。")); }, 5000));
    QCOMPARE(m_outbox->sendingState(), TFSmsState::SendingState::Idle);
    QCOMPARE(queued(), 1);
}

void OutboxWifiTest::phonesGoneLeaveTheStatusBars()
{
    QVERIFY(makeOutbox(3));
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 3; }, 8000));
    auto* status = m_outbox->findChild<QLabel*>(QStringLiteral("StatusBar1_0"));
    QVERIFY2(status->text().contains(QStringLiteral("已连接；")), qPrintable(status->text()));
    queue(5);
    // Phones 1 and 2 go away at their first message; phone 3 is not in the run.
    m_sim->script(1, {QStringLiteral("VANISH")});
    m_sim->script(2, {QStringLiteral("VANISH")});
    // The scripts must have reached the phones before the run sends its first message.
    QVERIFY(m_sim->sync());
    ModalDriver::whenModal<TFSelectMobile>([](TFSelectMobile* chooser) {
        auto* grid = chooser->findChild<QTableWidget*>(QStringLiteral("DBGE_Mobile"));
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->item(row, 0)->text() == QLatin1String("Phone3"))
                grid->item(row, 1)->setCheckState(Qt::Unchecked);
        }
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // The main window gets its status text through this signal, so its last value must equal what
    // the outbox's own label shows.
    QSignalSpy told(m_outbox, &TFSmsState::statusTextChanged);
    QSignalSpy ends(m_outbox, &TFSmsState::runFinished);
    QTest::mouseClick(m_outbox->BB_DealSms, Qt::LeftButton);
    QVERIFY(ends.wait(10000));
    QVERIFY(!ModalDriver::timedOut());
    // The run ends although rows are queued and Phone3 is online: only the phones chosen at the
    // start count, and another one doesn't step in.
    QCOMPARE(ends.first().first().value<RunEnd>(), RunEnd::PortLost);
    QVERIFY(log().contains(QStringLiteral("所有手机都断开了连接.")));
    // The two phones are no longer online anywhere: the outbox's status bar and the main window's say so.
    QVERIFY2(status->text().startsWith(QStringLiteral("Phone3已连接；")), qPrintable(status->text()));
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.last().first().toString(), status->text());
    QCOMPARE(m_outbox->onlinePhones().count(), 1);
    QVERIFY(log().contains(QStringLiteral("Phone1已断开。")));
    QVERIFY(log().contains(QStringLiteral("Phone2已断开。")));
    // Each of the two phones took one message before it went away, so 5 - 2 = 3 rows remain.
    QCOMPARE(queued(), 3);

    // Phone 3 goes the same way, and the two gone do not answer the hello of the next start: nobody is left.
    m_sim->set(1, {{"udp_mode", "silent"}});
    m_sim->set(2, {{"udp_mode", "silent"}});
    // Phone 3 isn't silenced and still answers the hello. The run therefore starts and loses its
    // phone on the way, instead of stopping at "没有查找到手机。".
    m_sim->script(3, {QStringLiteral("VANISH")});
    QVERIFY(m_sim->sync());
    // A single phone answers, so no chooser opens and no handler is set up for one.
    QTest::mouseClick(m_outbox->BB_DealSms, Qt::LeftButton);
    QVERIFY(ends.wait(10000));
    QCOMPARE(ends.last().first().value<RunEnd>(), RunEnd::PortLost);
    QVERIFY2(status->text().startsWith(QStringLiteral("手机未连接；")), qPrintable(status->text()));
    QCOMPARE(told.last().first().toString(), status->text());
}

void OutboxWifiTest::dialAndCallEnd()
{
    QVERIFY(makeOutbox(1));
    m_sim->set(1, {{"name", "Mi 11"}});
    QVERIFY(m_sim->sync());
    // The outbox may already know the phone under its old name. A new handshake makes it learn "Mi
    // 11", and dialing has to wait until that name leads to an address.
    m_outbox->HandToMobile();
    QVERIFY(
        m_sim->waitFor([&] { return m_outbox->onlinePhones().addressOf(QStringLiteral("Mi 11")).has_value(); }, 8000));
    // Empty means that no answer has come yet, which a plain bool couldn't tell from a refusal.
    std::optional<bool> dialled;
    QObject context;
    m_outbox->DirectDialWifi(
        QStringLiteral("Mi 11"), QStringLiteral("013812345678"), &context, [&](bool ok) { dialled = ok; });
    QVERIFY(m_sim->waitFor([&] { return dialled.has_value(); }, 3000));
    QVERIFY(*dialled);
    // A phone that refuses: the reason goes to the log.
    m_sim->set(1, {{"dial", "405"}, {"dial_error", "正在通话中"}});
    QVERIFY(m_sim->sync());
    // Cleared, or the next wait would end at once on the answer to the first call.
    dialled.reset();
    m_outbox->DirectDialWifi(
        QStringLiteral("Mi 11"), QStringLiteral("10086"), &context, [&](bool ok) { dialled = ok; });
    QVERIFY(m_sim->waitFor([&] { return dialled.has_value(); }, 3000));
    QVERIFY(!*dialled);
    QVERIFY(log().contains(QStringLiteral("手机Mi 11拨号失败：正在通话中")));
    // DirectDialWifi() reports a bare success flag and logs the reason, while DialWifi() hands the
    // error text to its callback. An unknown phone name must be reported there too, not just
    // dropped.
    std::optional<std::pair<bool, QString>> dialResult;
    m_outbox->DialWifi(QStringLiteral("Galaxy"), QStringLiteral("10086"), &context, [&](bool ok, const QString& error) {
        dialResult = {ok, error};
    });
    QVERIFY(m_sim->waitFor([&] { return dialResult.has_value(); }, 3000));
    QCOMPARE(dialResult->second, QStringLiteral("没有找到该手机：Galaxy"));

    // Hang-up: true once it went to the phone; the phone's end report reaches the registered window once.
    QSignalSpy ends(m_outbox, &TFSmsState::callEnded);
    // A plain QObject is enough as the window: the test compares the pointer that comes back with
    // callEnded.
    QObject window;
    m_outbox->SetDialupHandle(&window);
    QString hangUpError;
    // Unlike dialing, hanging up answers directly through the return value and the error text. The
    // failed attempt must leave the registered window in place for the next one.
    QVERIFY(!m_outbox->EndCallWifi(QStringLiteral("Galaxy"), &hangUpError));
    QCOMPARE(hangUpError, QStringLiteral("没有找到该手机：Galaxy"));
    QVERIFY(m_outbox->EndCallWifi(QStringLiteral("Mi 11"), &hangUpError));
    QVERIFY(ends.wait(3000));
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().value<QObject*>(), &window);
    QVERIFY(log().contains(QStringLiteral("挂断.")));
    // Without a registered window a call end changes nothing and logs nothing.
    const QString before = log();
    m_sim->sendFromPhone(1, 2050);
    QVERIFY(m_sim->sync());
    // That nothing happens can't be waited for as a signal, so the event loop gets 50 ms in which
    // a wrong callEnded or log line would show up.
    QTest::qWait(50);
    // The test never unregistered the window, so the first call end must have used up the
    // registration.
    QCOMPARE(ends.count(), 1);
    QCOMPARE(log(), before);
}

void OutboxWifiTest::incomingCallReachesThePopUp()
{
    QVERIFY(makeOutbox(1));
    QSignalSpy calls(m_outbox, &TFSmsState::mobileIncomingCall);
    // The report starts at the phone without a request from the outbox, and the caller's number
    // has to come through unchanged.
    m_sim->sendFromPhone(1, 206, QStringLiteral("13900001111"));
    QVERIFY(calls.wait(3000));
    QCOMPARE(calls.first().first().toString(), QStringLiteral("13900001111"));
}

void OutboxWifiTest::leavingAtTheEnd()
{
    QVERIFY(makeOutbox(2));
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 2; }, 8000));
    // Destroying the outbox is the step under test: it has to say goodbye to the phones on its way
    // out. The pointer is cleared so that cleanup() doesn't delete it again.
    delete m_outbox;
    m_outbox = nullptr;
    QVERIFY(m_sim->waitFor([&] {
        // Counts the code 4 datagrams over both phones. The sum is taken afresh at each poll,
        // because eventsOf() returns the whole record so far.
        int leaving = 0;
        for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp")))
            leaving += e.value("code").toInt() == 4;
        return leaving == 2;
    }));
    // The phones seen are remembered for the next start.
    QFile history(m_folder->file(QStringLiteral("MobileHis.ini")));
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(history.readAll());
    QVERIFY(text.contains(m_sim->phoneIp(1)));
    QVERIFY(text.contains(m_sim->phoneIp(2)));
}

void OutboxWifiTest::noNetworkNoListener()
{
    // The simulator runs with a phone that could answer, so a count of 0 below shows that the
    // outbox sent nothing.
    QVERIFY(makeOutbox(1, false));
    QVERIFY(log().contains(QStringLiteral("电脑没有连接路由器")));
    QVERIFY(log().contains(QStringLiteral("手机服务没有启动，因为电脑没有连接路由器。")));
    QVERIFY(!m_outbox->phoneLink()->isListening());
    // Asking for a handshake by hand must not get around the check either; it ends in a log line.
    m_outbox->HandToMobile();
    QVERIFY(log().contains(QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。")));
    QVERIFY(m_sim->sync());
    QCOMPARE(m_sim->count(QStringLiteral("udp")), 0);
}

void OutboxWifiTest::otherPhoneTypeStopsTheListener()
{
    QVERIFY(makeOutbox(1));
    QVERIFY(m_outbox->phoneLink()->isListening());
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_ComSetup set userDefField2 = '常规'")));
    DM_ADOConn->SelectComSetup();
    // Set up before DoInitTrd(), which runs the setup again with the changed type and reports its
    // end by this signal.
    QSignalSpy done(m_outbox, &TFSmsState::setupFinished);
    m_outbox->DoInitTrd();
    QVERIFY(done.wait(10000));
    // The link object outlives the switch and stays usable through phoneLink(); what ends is its
    // listening.
    QVERIFY(!m_outbox->phoneLink()->isListening());
}

void OutboxWifiTest::advancedSettingsButton()
{
    QVERIFY(makeOutbox(1));
    auto* button = m_outbox->findChild<QPushButton*>(QStringLiteral("BB_AdvSetup"));
    QVERIFY(button->isEnabled());
    // Closing the window ends its modal loop, and only then does the click below return.
    ModalDriver::whenModal<TFSmsSetupAdv>([](TFSmsSetupAdv* window) { window->close(); });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included here, after
// the class.
ORVANE_TEST_CLASS(OutboxWifiTest)
#include "tst_outboxwifi.moc"

void OutboxWifiTest::contactEditorUploadsThroughAPhone()
{
    // The link has no pointer to an outbox; it finds one through the global FSmsState. Before that
    // is set it must answer "no handshake" and an empty list instead of failing.
    CalendarUploadLink link;
    QVERIFY(!link.handshakeOk());
    QVERIFY(link.onlinePhones(nullptr).isEmpty());
    QVERIFY(makeOutbox(1));
    FSmsState = m_outbox;
    m_sim->set(1, {{"name", "P1"}});
    QVERIFY(m_sim->sync());
    m_outbox->HandToMobile();
    // The whole list is compared, so the phone must appear under its new name and no longer under
    // the old one as well.
    QVERIFY(m_sim->waitFor([&] { return link.onlinePhones(nullptr) == QStringList {QStringLiteral("P1")}; }, 8000));
    QVERIFY(link.handshakeOk());

    ContactRecords::Record record;
    record.recTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    record.recSubject = QStringLiteral("回访");
    record.recContent = QStringLiteral("客户要报价");
    const QString summary = link.contactSummary(record, -1);
    QVERIFY(summary.contains(QStringLiteral("回访")));
    QVERIFY(summary.contains(QStringLiteral("客户要报价")));

    CalendarUpload::CalendarEntry entry;
    entry.phone = QStringLiteral("P1");
    entry.title = QStringLiteral("送报价单");
    entry.description = summary;
    entry.start = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
    // 1800 seconds make it a half-hour entry, 9:00 to 9:30.
    entry.end = entry.start.addSecs(1800);
    std::optional<std::pair<bool, QString>> result;
    QObject context;
    link.uploadReminder(entry, &context, [&](bool ok, const QString& error) { result = std::make_pair(ok, error); });
    QVERIFY(m_sim->waitFor([&] { return result.has_value(); }, 8000));
    QVERIFY2(result->first, qPrintable(result->second));
    // The expected text is built from the same four values by PhoneProtocol itself, so the
    // comparison covers the transport and not the format.
    PhoneProtocol::ReminderEntry sent;
    sent.title = entry.title;
    sent.description = entry.description;
    sent.start = entry.start;
    sent.end = entry.end;
    // The reminder may reach the phone in several pieces. Joined in the order received they must
    // give the message exactly, so a lost, doubled or swapped piece shows up.
    QString joined;
    for (const QJsonObject& piece : m_sim->eventsOf(QStringLiteral("piece"), 1))
        joined += piece.value("text").toString();
    QCOMPARE(joined, PhoneProtocol::reminderMessage(sent));
    QVERIFY(log().contains(QStringLiteral("上传提醒到P1")));
    // Cleared before cleanup() deletes the outbox, so the global doesn't point to a destroyed
    // window in the next test.
    FSmsState = nullptr;
}

/*
 * Runs the outbox (TFSmsState) and the settings window (TFComSetup) against simulated modems, then
 * compares the commands a modem received, the status and log texts, the database row and the
 * signals. A typical outbox test starts an OutboxFixture, sets the device row, makes the outbox,
 * and waits on a QSignalSpy created before the work begins. The order counts, because a set-up
 * pass uses the settings in force when it runs: the row is changed first, or DoInitTrd() is called
 * after the change. Tests of the window alone use an AppFolder and ScriptedMessages instead. The
 * data module and the main form pointers are globals, so tests that create forms there delete them
 * in a scope guard.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/MessagingCommands.h"
#include "messaging/SmsState.h"
#include "messaging/UnitSetup.h"
#include "messaging/logic/DeviceLibrary.h"
#include "messaging/logic/SendSettings.h"
#include "messaging/logic/SerialSession.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "tests/messaging/OutboxFixture.h"
#include "tests/messaging/QvcidControl.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"
#include "tests/support/UrlCatcher.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

/** The outbox as the device hub: the set-up pass, one pass at a time, the caller-id library, the settings window. */
class OutboxDevicesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they are declared here. A slot ending in _data
    // is not a test: it fills the rows for the slot of the same name without the ending, and is
    // found by name, so its place in the list does not matter.
    void setupFindsTheModem();
    void silentModemIsNotLinkedAndItsPortCloses();
    void fskCallerIdModemIsProbedAndReportsLines();
    void dedicatedCallerIdModemCountsAsLinked();
    void setupPassesNeverOverlap();
    void setupWaitsWhileARunSends();
    void deviceLibraryIsOpenedAndFreedByTheOutbox();
    void phoneTypeWifiHandsOverToThePhoneLink();
    void pacingFileIsWrittenWhenTheBoxesChanged();
    void settingsWindowShowsTheRowAndChecksTheSave_data();
    void settingsWindowShowsTheRowAndChecksTheSave();
    void oneDeviceUnderTwoNamesIsRefused();
    void choosingTheSimulatorInTheSettingsLinksTheModem();
    void savingWhileSendingSaysWhenItTakesEffect();
    void ctrlF1ChoiceIsWrittenAtOnce();
    void settingsWindowFitsASmallScreenWhole_data();
    void helpButtonsOpenTheirDocuments_data();
    void helpButtonsOpenTheirDocuments();
    void helpDocumentsAreOursInChinese_data();
    void helpDocumentsAreOursInChinese();
    void settingsWindowFitsASmallScreenWhole();
    void exitQuestionStopsTheSending();
    void mainWindowShowsTheOutboxAndOpensTheSettings();
};

// The outbox has already been through one pass when makeOutbox() returns, so the link and the
// commands are checked at once. A second pass is then started by hand to watch its status texts
// from the first to the last.
void OutboxDevicesTest::setupFindsTheModem()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    QVERIFY(f.outbox()->getMobileLinked());
    QVERIFY(f.outbox()->phoneSession()->isOpen());
    const QString port = f.modem().portPath();
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("来电猫端口没有设置。")));
    const QStringList commands = f.modem().commands();
    // Just the first two commands are pinned, in this order. Whatever the modem receives after
    // them does not fail the test.
    QCOMPARE(commands.mid(0, 2), QStringList({"AT+CGMI", "AT+CLCC"}));
    // The status bar of the outbox and of the main window.
    QSignalSpy status(f.outbox(), &TFSmsState::statusTextChanged);
    // Both spies exist before DoInitTrd(), so first() is the opening text of this pass and not a
    // leftover of the one before.
    QSignalSpy done(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(f.outbox()->DoInitTrd());
    QVERIFY(done.wait(10000));
    QCOMPARE(status.first().at(0).toString(), QStringLiteral("正在初始化相关端口，请稍候......"));
    // The final text joins a phone part and a caller-id part, each closed by a semicolon. With a
    // port /tmp/m it reads "手机端口:/tmp/m,OK.,检测到手机;来电猫端口：已关闭; ", trailing space included.
    QCOMPARE(
        status.last().at(0).toString(), QStringLiteral("手机端口:%1,OK.,检测到手机;来电猫端口：已关闭; ").arg(port));
}

// Being linked and having an open port are two separate states. A modem that does not answer is
// unlinked in both halves of this test, but the rate decides whether its port is closed again.
void OutboxDevicesTest::silentModemIsNotLinkedAndItsPortCloses()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    // The modem is silenced before the outbox is made, since the first pass already looks for an
    // answer.
    QVERIFY(f.modem().send(QStringLiteral("silent on")));
    QVERIFY(f.makeOutbox());
    QVERIFY(!f.outbox()->getMobileLinked());
    QVERIFY(!f.outbox()->phoneSession()->isOpen());

    // At 1200 baud the port stays open for a modem that only listens.
    Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_ComSetup set ComRate = 1200"));
    // The update goes straight to the table. The data module has to select the row again, or the
    // next pass would work with the old rate.
    DM_ADOConn->SelectComSetup();
    QSignalSpy done(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(f.outbox()->DoInitTrd());
    QVERIFY(done.wait(10000));
    QVERIFY(!f.outbox()->getMobileLinked());
    QVERIFY(f.outbox()->phoneSession()->isOpen());
}

// An FSK modem has to be switched to caller-id reporting by command, and modems differ in the
// command they take. The probe therefore tries one after another.
void OutboxDevicesTest::fskCallerIdModemIsProbedAndReportsLines()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    ModemSimulator callerId(ModemSimulator::Mode::CallerId);
    QVERIFY2(callerId.start(), qPrintable(callerId.error()));
    // Two refusals make the probe walk its list: AT+VCID=1 and AT#CID=1 are turned down, AT%CCID=1
    // is taken, and nothing is sent after it.
    QVERIFY(callerId.send(QStringLiteral("cid-refuse 2")));
    // The phone port is closed, so the link found below can come from the caller-id modem alone.
    // The row has to be in place before makeOutbox() runs the pass.
    f.setDevice(QStringLiteral("关闭"), QStringLiteral("常规"), callerId.portPath(), QStringLiteral("普通FSK猫"),
        QStringLiteral("57600"));
    QVERIFY(f.makeOutbox());
    QVERIFY(f.outbox()->GetFskLinked());
    QVERIFY(!f.outbox()->getMobileLinked());
    QCOMPARE(callerId.commands(), QStringList({"AT", "AT+VCID=1", "AT#CID=1", "AT%CCID=1"}));

    // Caller-id reports reach whoever listens to the port.
    QSignalSpy lines(f.outbox(), &TFSmsState::callerIdLine);
    QVERIFY(callerId.send(QStringLiteral("nmbr 02587654321")));
    // One call is reported in several lines. The test waits for at least three and then searches
    // them, so neither the exact number nor the order of the lines is fixed.
    QTRY_VERIFY(lines.size() >= 3);
    QStringList seen;
    for (const auto& l : lines)
        seen << l.at(0).toString();
    QVERIFY2(seen.contains(QStringLiteral("NMBR = 02587654321")), qPrintable(seen.join(QLatin1Char('|'))));
}

// A dedicated modem is taken as linked without any exchange of commands. Phone and caller-id modem
// are both active here, which also shows that their lines reach separate signals.
void OutboxDevicesTest::dedicatedCallerIdModemCountsAsLinked()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    ModemSimulator callerId(ModemSimulator::Mode::CallerId);
    QVERIFY2(callerId.start(), qPrintable(callerId.error()));
    f.setDevice(f.modem().portPath(), QStringLiteral("常规"), callerId.portPath(), QStringLiteral("专用猫"),
        QStringLiteral("1200"));
    QVERIFY(f.makeOutbox());
    QVERIFY(f.outbox()->getCallIdLinked());
    QVERIFY(f.outbox()->getMobileLinked());
    QVERIFY(callerId.commands().isEmpty()); // no probe for a dedicated modem
    QSignalSpy lines(f.outbox(), &TFSmsState::callerIdLine);
    QVERIFY(callerId.send(QStringLiteral("num 02587654321")));
    QTRY_COMPARE(lines.size(), 1);
    // This kind of modem reports the number in a single line, "NUM=" without spaces, where the FSK
    // modem sends "NMBR = ". Listeners to callerIdLine get the text as it came and must cope with
    // both.
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("NUM=02587654321"));
    // The phone port's unsolicited lines go their own way.
    QSignalSpy phone(f.outbox(), &TFSmsState::phoneLine);
    QVERIFY(f.modem().send(QStringLiteral("ring 13912345678")));
    QTRY_COMPARE(phone.size(), 1);
    QCOMPARE(phone.at(0).at(0).toString(), QStringLiteral("RING"));
}

// DoInitTrd() returns true when it starts a pass and false when one is running. A refused request
// is remembered, and several of them melt into one: three calls give two passes, not three.
void OutboxDevicesTest::setupPassesNeverOverlap()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    // Forgets the commands of the pass makeOutbox() ran, so the list compared at the end holds
    // those of this test alone.
    QVERIFY(f.modem().send(QStringLiteral("clear")));
    QSignalSpy done(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(f.outbox()->DoInitTrd());
    QVERIFY(!f.outbox()->DoInitTrd()); // a second save while the pass runs: done after it
    QVERIFY(!f.outbox()->DoInitTrd());
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
    // Two passes are done at this point. The short wait gives an unwanted third one a moment to
    // show itself before the count is taken again.
    QTest::qWait(100);
    QCOMPARE(done.size(), 2);
    // Two whole sequences, one after the other. Passes running into each other could show up as
    // AT+CGMI twice in a row.
    QCOMPARE(f.modem().commands(), QStringList({"AT+CGMI", "AT+CLCC", "AT+CGMI", "AT+CLCC"}));
    QVERIFY(f.outbox()->getMobileLinked());
}

// A request for a set-up pass during a send run is put off, as during another pass, and carried
// out once the run is over.
void OutboxDevicesTest::setupWaitsWhileARunSends()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QSignalSpy setup(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(f.startSlowRun(3));
    QVERIFY(!f.outbox()->DoInitTrd()); // the port is not closed under the run
    QVERIFY(finished.wait(20000));
    // Each message of the run is logged with 是, so the request in the middle of the run did not
    // cost a single one.
    QCOMPARE(f.logRows(), QStringList({"13500000000|是", "13500000001|是", "13500000002|是"}));
    // wait() counts signals that arrive while it waits. Had the one set-up pass ended during the
    // run, its signal would have been missed here and the test would fail.
    QVERIFY(setup.wait(20000)); // the set-up follows the run
    QCOMPARE(setup.size(), 1);
}

// QvcidControl and the outbox load the same library, so what the control sets is what the outbox
// finds, and what the outbox sends can be read back through the control.
void OutboxDevicesTest::deviceLibraryIsOpenedAndFreedByTheOutbox()
{
    QvcidControl control;
    QVERIFY2(control.load(), qPrintable(control.error()));
    control.reset();
    // The type is set before the outbox exists, because the outbox asks for it during its set-up.
    control.setType(2);
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    // The USB box is reached through its library and not through a serial port, so port and rate
    // stay empty.
    f.setDevice(f.modem().portPath(), QStringLiteral("常规"), QString(), QStringLiteral("USB免驱版专用猫"), QString());
    QVERIFY(f.makeOutbox({QvcidControl::path()}));
    QCOMPARE(f.outbox()->MyQVCIDGetType(), 2);
    QVERIFY(f.outbox()
                ->findChild<QLabel*>(QStringLiteral("StatusBar1_0"))
                ->text()
                .endsWith(QStringLiteral("带录音拨号的来电盒OK; ")));
    QCOMPARE(f.outbox()->MyQVCIDSendCmd(QStringLiteral("ATDT13800000000\r")), 0);
    QCOMPARE(control.sent(), QStringList {QStringLiteral("ATDT13800000000\r")});
    control.fire(true, "RING FROM BOX");
    // The check still polls after join(), since the text may reach the log only when the event
    // loop of the outbox runs.
    control.join();
    QTRY_VERIFY(f.outbox()->logText().contains(QStringLiteral("RING FROM BOX")));
    QSignalSpy calls(f.outbox()->deviceLibrary(), &DeviceLibrary::incomingCall);
    // The first argument of fire() separates two kinds of report: with true the text above went to
    // the log, with false a "NUM=" text counts as one incoming call.
    control.fire(false, "\r\nNUM=02588886666\r\n");
    control.join();
    QTRY_COMPARE(calls.size(), 1);
    // The outbox is closed before the count is read, because it frees the library when it goes. A
    // count of 1 rules out both a missing and a double release.
    f.closeOutbox();
    QCOMPARE(control.freeCount(), 1);
}

// With the phone type 安卓(Wifi) the outbox leaves the serial port alone and passes the local
// addresses to the starter it was given. The outbox is built by hand here, as the test needs its
// own options and starter.
void OutboxDevicesTest::phoneTypeWifiHandsOverToThePhoneLink()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    f.setDevice(QStringLiteral("关闭"), QStringLiteral("安卓(Wifi)"));
    TFSmsState::Options options;
    // A path that does not exist keeps a caller-id library installed on the computer out of the
    // test.
    options.deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")};
    // A fixed loopback address replaces the network cards of the computer, so the result is the
    // same everywhere.
    options.localAddresses = [] {
        return QList<LocalAddress> {
            {QHostAddress(QStringLiteral("127.10.0.1")), QHostAddress(QStringLiteral("127.10.0.255"))}};
    };
    // The first pass must not run on its own: the starter is installed after the constructor, and
    // an earlier pass would not find it.
    options.runSetup = false;
    TFSmsState outbox(nullptr, options);
    QList<LocalAddress> given;
    // The text the starter returns is what the outbox writes to its log, checked further down.
    outbox.setPhoneLinkStarter([&](const QList<LocalAddress>& addresses) {
        given = addresses;
        return QStringLiteral("手机服务启动。");
    });
    QSignalSpy status(&outbox, &TFSmsState::statusTextChanged);
    QSignalSpy done(&outbox, &TFSmsState::setupFinished);
    QVERIFY(outbox.DoInitTrd());
    QVERIFY(done.wait(10000));
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.first().address, QHostAddress(QStringLiteral("127.10.0.1")));
    QCOMPARE(given.first().broadcast, QHostAddress(QStringLiteral("127.10.0.255")));
    QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("正在等待手机握手;")));
    QVERIFY(!status.last().at(0).toString().contains(QStringLiteral("手机端口")));
    QVERIFY(outbox.logText().contains(QStringLiteral("手机服务启动。")));
    QVERIFY(f.modem().commands().isEmpty());
}

// The pacing values are saved when the outbox closes, and only if a box was edited. The test
// closes one outbox untouched and one after typing.
void OutboxDevicesTest::pacingFileIsWrittenWhenTheBoxesChanged()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    const QString file = f.folder().file(SendSettings::fileName());
    QVERIFY(f.makeOutbox());
    f.closeOutbox();
    QVERIFY(!QFile::exists(file)); // nothing changed: nothing written

    QVERIFY(f.makeOutbox());
    f.outbox()->show();
    auto* interval = f.outbox()->findChild<QLineEdit*>(QStringLiteral("edtInterval"));
    // With the old text selected, typing replaces it. Otherwise the digits would be added to the
    // value already there.
    interval->selectAll();
    QTest::keyClicks(interval, QStringLiteral("4x0")); // only digits are taken
    QCOMPARE(interval->text(), QStringLiteral("40"));
    f.closeOutbox();
    const SendSettings s = SendSettings::read(file);
    QCOMPARE(s.intervalSeconds, QStringLiteral("40"));
    // The whole set is written, not just the changed box: 99 and 51 were never touched here and
    // are stored along with the new 40.
    QCOMPARE(s.batchCount, QStringLiteral("99"));
    QCOMPARE(s.pauseMinutes, QStringLiteral("51"));
}

// Each row is one attempt to save. A row with a message must be refused with that text, and a row
// without one must be stored as the last column says.
void OutboxDevicesTest::settingsWindowShowsTheRowAndChecksTheSave_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("phonePort");
    QTest::addColumn<QString>("telPort");
    QTest::addColumn<QString>("equipment");
    QTest::addColumn<QString>("telRate");
    QTest::addColumn<QString>("message"); // "" when the save goes through
    QTest::addColumn<QString>("stored"); // TelPort|TelRate|userDefField5 after a save
    QTest::newRow("wifi without code") << "安卓(Wifi)"
                                       << ""
                                       << "关闭"
                                       << "关闭"
                                       << "专用猫"
                                       << "1200"
                                       << "您选择的手机类型为安卓(Wifi)，请设置Wifi认证码 。"
                                       << "";
    QTest::newRow("same port twice") << "常规"
                                     << ""
                                     << "/dev/ttyS3"
                                     << "/dev/ttyS3"
                                     << "专用猫"
                                     << "1200"
                                     << "手机连接端口和座机来电端口是不同的资源，不能相同。"
                                     << "";
    // COM3 stands for /dev/ttyS2: one device under two names.
    QTest::newRow("COM name and its device") << "常规"
                                             << ""
                                             << "COM3"
                                             << "/dev/ttyS2"
                                             << "专用猫"
                                             << "1200"
                                             << "手机连接端口和座机来电端口是不同的资源，不能相同。"
                                             << "";
    QTest::newRow("COM name in lower case") << "常规"
                                            << ""
                                            << "com3"
                                            << "COM3"
                                            << "专用猫"
                                            << "1200"
                                            << "手机连接端口和座机来电端口是不同的资源，不能相同。"
                                            << "";
    // COM3 is /dev/ttyS2, so /dev/ttyS3 is the port next to it and allowed. A conversion that is
    // off by one would refuse this pair.
    QTest::newRow("neighbouring devices") << "常规"
                                          << ""
                                          << "COM3"
                                          << "/dev/ttyS3"
                                          << "专用猫"
                                          << "1200"
                                          << ""
                                          << "/dev/ttyS3|1200| ";
    // 关闭 on both sides is the same text twice, but it names no device and so is no conflict.
    QTest::newRow("both closed") << "常规"
                                 << ""
                                 << "关闭"
                                 << "关闭"
                                 << "专用猫"
                                 << "1200"
                                 << ""
                                 << "关闭|1200| ";
    // The rate rule belongs to the dedicated modem: 2400 is refused even though the phone port is
    // closed and the ports do not clash.
    QTest::newRow("dedicated modem not at 1200") << "常规"
                                                 << ""
                                                 << "关闭"
                                                 << "/dev/ttyS1"
                                                 << "专用猫"
                                                 << "2400"
                                                 << "专用猫的速率请选择1200。"
                                                 << "";
    // The box needs no serial port, so the typed /dev/ttyS1 is dropped: 关闭 is stored in its place,
    // with an empty rate.
    QTest::newRow("USB box") << "常规"
                             << ""
                             << "关闭"
                             << "/dev/ttyS1"
                             << "USB免驱版专用猫"
                             << ""
                             << ""
                             << "关闭|| ";
}

// The row is prepared first, because the window fills its boxes from it when it is created. After
// that the test enters the values of the data row and saves, without showing the window.
void OutboxDevicesTest::settingsWindowShowsTheRowAndChecksTheSave()
{
    QFETCH(QString, type);
    QFETCH(QString, code);
    QFETCH(QString, phonePort);
    QFETCH(QString, telPort);
    QFETCH(QString, equipment);
    QFETCH(QString, telRate);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set Comport = 'COM3', TelPort = '', "
                       "userDefField5 = '/srv/录音'"));
    TFComSetup window;
    window.setFreeOnClose(false); // on the stack here
    QCOMPARE(window.cbbComPort->currentText(), QStringLiteral("COM3"));
    // An empty TelPort in the row is shown as 关闭.
    QCOMPARE(window.cbbTelPort->currentText(), QStringLiteral("关闭"));
    QCOMPARE(window.cbbMobileType->currentText(), QStringLiteral("常规"));
    QVERIFY(!window.edtRandCode->isEnabled());
    QCOMPARE(window.edtRecordPath->text(), QStringLiteral("/srv/录音"));

    window.cbbMobileType->setCurrentText(type);
    // The code box follows the phone type at once: enabled for 安卓(Wifi), disabled for the rest.
    QCOMPARE(window.edtRandCode->isEnabled(), type == QStringLiteral("安卓(Wifi)"));
    window.edtRandCode->setText(code);
    window.cbbComPort->setEditText(phonePort);
    window.cbbTelPort->setEditText(telPort);
    window.cbbEquip->setCurrentText(equipment);
    window.cbbTelRate->setCurrentText(telRate);
    // A cleared path is stored as a single space, which is why the expected strings end in "| ".
    window.edtRecordPath->clear();
    if (message.isEmpty()) {
        // The answer is scripted before save() is called, because the message box opens and closes
        // inside that call.
        messages.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(window.save());
        QCOMPARE(window.modalResult(), int(mrOk));
        QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(),
                     QStringLiteral("select TelPort || '|' || coalesce(TelRate, '') || '|' || userDefField5 from "
                                    "S_ComSetup"))
                     .toString(),
            stored);
        // The first section of "/dev/ttyS3|1200| " is the port. The data module must hold it right
        // after the save, without a new select by the caller.
        QCOMPARE(DM_ADOConn->getComport2(), stored.section(QLatin1Char('|'), 0, 0));
    } else {
        // The missing Wifi code is reported as information, the other refusals as warnings. The
        // start of the text tells them apart.
        messages.expect(
            message.startsWith(QStringLiteral("您选择")) ? MsgIcon::Information : MsgIcon::Warning, message);
        QVERIFY(!window.save());
        // A refused save must leave the row as it was.
        QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select Comport from S_ComSetup")).toString(),
            QStringLiteral("COM3"));
    }
    VERIFY_MESSAGES(messages);
}

// The window compares devices, not names. A path that leads to the phone modem by any number of
// links is refused as the same port, while a second simulator is accepted.
void OutboxDevicesTest::oneDeviceUnderTwoNamesIsRefused()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    QVERIFY(f.outbox()->getMobileLinked());
    // The simulator's path is a link to its pseudo-terminal; another link of ours points at that link.
    const QString link = f.modem().portPath();
    // Follows the links to the end and gives the real device path. The check below makes sure that
    // it lies under /dev, as otherwise the loop would not test what it is meant to.
    const QString pty = QFileInfo(link).canonicalFilePath();
    QVERIFY2(pty.startsWith(QLatin1String("/dev/")), qPrintable(pty));
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("modem-again"));
    QVERIFY(QFile::link(link, ours));

    // Two ways to the same device: its real path, and a link to the simulator's link, which takes
    // two steps to resolve.
    for (const QString& telPort : {pty, ours}) {
        TFComSetup window;
        window.setFreeOnClose(false);
        QCOMPARE(window.cbbComPort->currentText(), link);
        window.cbbTelPort->setEditText(telPort);
        // The rule of 1200 applies to the dedicated modem, so with FSK equipment the clash of
        // ports is the one reason left to refuse.
        window.cbbEquip->setCurrentText(QStringLiteral("普通FSK猫"));
        f.messages().expect(MsgIcon::Warning, QStringLiteral("手机连接端口和座机来电端口是不同的资源，不能相同。"));
        QVERIFY2(!window.save(), qPrintable(telPort));
        VERIFY_MESSAGES(f.messages());
        QCOMPARE(DM_ADOConn->getComport2(), QString());
    }
    // The modem keeps its port to itself.
    QVERIFY(f.outbox()->getMobileLinked());

    // A caller-id modem on a pseudo-terminal of its own is another device.
    ModemSimulator callerId(ModemSimulator::Mode::CallerId);
    QVERIFY2(callerId.start(), qPrintable(callerId.error()));
    TFComSetup window;
    window.setFreeOnClose(false);
    window.cbbTelPort->setEditText(callerId.portPath());
    window.cbbEquip->setCurrentText(QStringLiteral("普通FSK猫"));
    f.messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // A save that succeeds starts a set-up pass of the outbox, so the spy has to be there before
    // it.
    QSignalSpy done(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(window.save());
    VERIFY_MESSAGES(f.messages());
    QVERIFY(done.wait(10000));
    QVERIFY(f.outbox()->getMobileLinked());
    QVERIFY(f.outbox()->GetFskLinked());
}

// Goes the way of a user: type the port, choose the rate, press the save button. The outbox must
// pick up the new port by itself, with no call to DoInitTrd() here.
void OutboxDevicesTest::choosingTheSimulatorInTheSettingsLinksTheModem()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    // Starts with the phone port closed, so the link at the end can come from the save alone.
    f.setDevice(QStringLiteral("关闭"));
    QVERIFY(f.makeOutbox());
    QVERIFY(!f.outbox()->getMobileLinked());

    TFComSetup window;
    window.setFreeOnClose(false);
    // The simulator's pseudo-terminal is not among the system's ports: the user types its path.
    window.cbbComPort->lineEdit()->selectAll();
    QTest::keyClicks(window.cbbComPort->lineEdit(), f.modem().portPath());
    window.cbbComRate->setCurrentText(QStringLiteral("115200"));
    f.messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QSignalSpy done(f.outbox(), &TFSmsState::setupFinished);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    VERIFY_MESSAGES(f.messages());
    QVERIFY(done.wait(10000));
    QVERIFY(f.outbox()->getMobileLinked());
    QCOMPARE(DM_ADOConn->getComport(), f.modem().portPath());
    QCOMPARE(DM_ADOConn->getBaudRate(), 115200);
}

// Settings can be saved during a run. The row is written at once, the message gains a second line,
// and the outbox puts the new settings to use after the run.
void OutboxDevicesTest::savingWhileSendingSaysWhenItTakesEffect()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QSignalSpy setup(f.outbox(), &TFSmsState::setupFinished);
    QVERIFY(f.startSlowRun(3));
    TFComSetup window;
    window.setFreeOnClose(false);
    window.chkAutoRecieve->setChecked(true);
    f.messages().expect(
        MsgIcon::Information, QStringLiteral("保存完成！\r\n正在发送短信，新的设置将在发送结束后生效。"));
    QVERIFY(window.save());
    VERIFY_MESSAGES(f.messages());
    QVERIFY(finished.wait(20000));
    QCOMPARE(f.logRows().size(), 3);
    // A row with 否 would be a message that failed, so the save did not disturb the run.
    QVERIFY(!f.logRows().join(QString()).contains(QStringLiteral("否")));
    QVERIFY(setup.wait(20000));
    QVERIFY(DM_ADOConn->getBIsAutoRecieve());
}

void OutboxDevicesTest::settingsWindowFitsASmallScreenWhole_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("11 pt, as a desktop sets it") << 11;
}

// Checks the window at its first size and again at its minimum size, where no visible widget may
// be smaller than its own least size. The widgets found too small are collected, so one failure
// names them all.
void OutboxDevicesTest::settingsWindowFitsASmallScreenWhole()
{
    QFETCH(int, pointSize);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QFont previous = QApplication::font();
    QFont font = previous;
    font.setPointSize(pointSize);
    // The font is set before the window is created, so that its layout is worked out with it.
    QApplication::setFont(font);
    // The font belongs to the whole application. A failed check leaves the function early, and the
    // guard puts the old font back even then, before the next test.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(previous); });
    TFComSetup window;
    window.setFreeOnClose(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A laptop screen of 768 pixels with a panel: the whole window fits, at its least size too.
    QVERIFY2(window.height() <= 728, qPrintable(QString::number(window.height())));
    window.resize(window.minimumSize());
    QTRY_COMPARE(window.size(), window.minimumSize());
    // Brings the layout up to date at once, so the sizes read below belong to the small window and
    // not to the one before.
    window.layout()->activate();
    QStringList squeezed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // The editor of a combo box sits inside its frame.
        if (!w->isVisible() || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        // A widget without a least size of its own returns an invalid size and is passed over.
        const QSize least = w->minimumSizeHint();
        if (least.isValid() && (w->height() < least.height() || w->width() < least.width()))
            squeezed << QStringLiteral("%1 %2: %3x%4 < %5x%6")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(least.width())
                            .arg(least.height());
    }
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
    // "关闭" of the port boxes shows whole.
    for (QComboBox* port : {window.cbbComPort, window.cbbTelPort}) {
        QCOMPARE(port->currentText(), QStringLiteral("关闭"));
        // Measured with the font of the editor itself, which need not be that of the application.
        const QFontMetrics metrics(port->lineEdit()->font());
        QVERIFY(port->lineEdit()->height() >= metrics.height());
        QVERIFY(port->lineEdit()->width() > metrics.horizontalAdvance(QStringLiteral("关闭")));
    }
    VERIFY_MESSAGES(messages);
}

// The viewer matters only for a document that is there: without the file the button is disabled
// and nothing can be opened, so three rows cover the cases.
void OutboxDevicesTest::helpButtonsOpenTheirDocuments_data()
{
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<bool>("viewer");
    QTest::newRow("taken out of the folder") << false << false;
    QTest::newRow("shipped") << true << true;
    QTest::newRow("shipped, nothing opens it") << true << false;
}

void OutboxDevicesTest::helpButtonsOpenTheirDocuments()
{
    QFETCH(bool, inFolder);
    QFETCH(bool, viewer);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QList<std::pair<QString, QString>> buttons {
        {QStringLiteral("BB_Help"), QStringLiteral("屏幕取号码自动拨号功能说明.pdf")},
        {QStringLiteral("BB_WifiHelp"), QStringLiteral("手机通过wifi连接软件操作说明.pdf")},
    };
    // The documents the build makes and ships in the application folder.
    if (inFolder) {
        // The copy comes before the window is created, which then finds the files and enables the
        // buttons. The name is appended directly, so shippedFolder() has to end in a separator.
        for (const auto& [name, file] : buttons)
            QVERIFY2(QFile::copy(AppFolder::shippedFolder() + file, folder.file(file)), qPrintable(file));
    }
    // While the catcher lives it takes the file links, so no real program starts. Without it the
    // window must report that the file could not be opened.
    std::unique_ptr<UrlCatcher> catcher;
    if (viewer)
        catcher = std::make_unique<UrlCatcher>(QStringList {QStringLiteral("file")});
    TFComSetup window;
    window.setFreeOnClose(false);
    window.show();
    QList<QUrl> expected;
    for (const auto& [name, file] : buttons) {
        auto* button = window.findChild<QPushButton*>(name);
        QCOMPARE(button->isEnabled(), inFolder);
        if (!inFolder) {
            // A disabled button has to say why, and its tooltip names the missing file.
            QCOMPARE(button->toolTip(), QStringLiteral("程序文件夹中没有说明文件“%1”").arg(file));
            continue;
        }
        if (!viewer)
            messages.expect(MsgIcon::Warning,
                QStringLiteral("无法打开文件：%1\n请确认电脑上装有能打开这类文件的程序。").arg(folder.file(file)));
        // The address is noted down in both cases, but compared just when there is a catcher to
        // have received it. The order is that of the clicks.
        expected << QUrl::fromLocalFile(folder.file(file));
        QTest::mouseClick(button, Qt::LeftButton);
        VERIFY_MESSAGES(messages);
    }
    if (catcher)
        QCOMPARE(catcher->opened, expected);
    // A wait cursor set for the opening must be gone again, also after a failure.
    QVERIFY(!QApplication::overrideCursor());
}

// The second column lists phrases the document has to contain, each looked for in the text taken
// out of the PDF.
void OutboxDevicesTest::helpDocumentsAreOursInChinese_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("screen dial") << QStringLiteral("屏幕取号码自动拨号功能说明.pdf")
                                 << QStringList {QStringLiteral("屏幕取号码自动拨号"), QStringLiteral("Ctrl+F1"),
                                        QStringLiteral("通讯设置"), QStringLiteral("手机拨打")};
    QTest::newRow("phone over Wi-Fi") << QStringLiteral("手机通过wifi连接软件操作说明.pdf")
                                      << QStringList {QStringLiteral("安卓(Wifi)"), QStringLiteral("Wifi认证码"),
                                             QStringLiteral("30888"), QStringLiteral("通讯设置")};
}

// Reads the shipped documents through the pdftotext program, which must be installed: if it cannot
// be started, waitForFinished() returns false and the test fails.
void OutboxDevicesTest::helpDocumentsAreOursInChinese()
{
    QFETCH(QString, file);
    QFETCH(QStringList, told);
    const QString pdf = AppFolder::shippedFolder() + file;
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    QProcess text;
    // The last argument "-" sends the text to standard output, where it is read below.
    text.start(
        QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    // Read back as written (no radicals in place of 大, 文, 长 …), and it tells what the window asks.
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    // U+2E80 to U+2FDF holds the radicals, which look like ordinary characters but do not match in
    // a search. 大 is U+5927 and passes, while its twin U+2F24 would fail.
    for (const QChar c : content)
        QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(content));
    // The phrase has to be in one piece: if the page breaks it over two lines, it is not found.
    for (const QString& words : told)
        QVERIFY2(content.contains(words), qPrintable(words));
}

// Unlike the other settings, the hot key does not wait for a save: each change of the box calls
// the function given to the constructor and writes the ini file.
void OutboxDevicesTest::ctrlF1ChoiceIsWrittenAtOnce()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QList<bool> registered;
    // Stands in for the registration with the system. It notes each call and returns true for
    // success.
    TFComSetup window(nullptr, [&](bool on) {
        registered << on;
        return true;
    });
    window.setFreeOnClose(false);
    QVERIFY(!window.chkCtrlF1->isChecked());
    window.chkCtrlF1->setChecked(true);
    // Exactly one call: creating the window with the box clear did not register anything.
    QCOMPARE(registered, QList<bool> {true});
    QVERIFY(IniFile(folder.file(QStringLiteral("gettelsetup.ini")))
                .readBool(QStringLiteral("telsec"), QStringLiteral("telid")));
    window.chkCtrlF1->setChecked(false);
    QCOMPARE(registered, QList<bool>({true, false}));
    // The default is true this time, so a missing entry would read as true and fail. The
    // switched-off state must really be in the file.
    QVERIFY(!IniFile(folder.file(QStringLiteral("gettelsetup.ini")))
                 .readBool(QStringLiteral("telsec"), QStringLiteral("telid"), true));
    // Leaving without a save writes no row, but the choice stays.
    window.setModalResult(mrCancel);
    VERIFY_MESSAGES(messages);
}

// Closing the main window during a run asks first. On yes the run is stopped between messages,
// with the rest left in the queue.
void OutboxDevicesTest::exitQuestionStopsTheSending()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    QVERIFY(f.makeOutbox());
    FMySch = new TFMySch;
    FMainFrm = new TFMainFrm;
    // Runs on every way out of the function, failed checks included, and before the fixture goes,
    // since it was created later. The main window is deleted ahead of the schedule form.
    const auto gone = qScopeGuard([] {
        delete FMainFrm.data();
        delete FMySch.data();
    });
    f.setPacing(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    // Four slow messages keep the run going long enough for the close to fall into it.
    QVERIFY(f.startSlowRun(4));
    f.messages().expect(MsgIcon::Question, QStringLiteral("系统正在处理数据，确定要退出吗？"), mrYes);
    FMainFrm->close();
    VERIFY_MESSAGES(f.messages());
    QVERIFY(finished.wait(20000));
    // The first argument of runFinished tells how the run ended. Stopped, along with messages
    // still queued, shows that it was cut short and did not simply finish.
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::Stopped);
    QVERIFY(f.queued() > 0);
}

void OutboxDevicesTest::mainWindowShowsTheOutboxAndOpensTheSettings()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    MessagingCommands::install();
    FMySch = new TFMySch;
    MessagingCommands::install();
    FMainFrm = new TFMainFrm;
    // The commands are kept by the class and not by the window, so they are cleared as well. A
    // later test would otherwise still find the ones set here.
    const auto gone = qScopeGuard([] {
        delete FMainFrm.data();
        delete FMySch.data();
        TFMainFrm::clearCommands();
    });
    QVERIFY(f.makeOutbox());
    // The outbox does not know the main window: its texts arrive there through these two
    // connections.
    QObject::connect(f.outbox(), &TFSmsState::waitSmsTextChanged, FMainFrm, &TFMainFrm::setWaitSmsText);
    QObject::connect(f.outbox(), &TFSmsState::statusTextChanged, FMainFrm, &TFMainFrm::setStatusText);
    f.queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    f.outbox()->refreshGrid();
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms"))->text(), QStringLiteral("待发短信(1)"));

    // "通讯设置(&C)" opens the device settings, the link of the home page as well (registered as the start
    // routine does).
    TFMainFrm::setCommand(MainCommand::DeviceSettings, [] {
        // The window may call back when the main window is already gone, so the pointer is checked
        // first and the registration then counts as failed.
        FComSetup = new TFComSetup(FMainFrm, [](bool on) { return FMainFrm && FMainFrm->RegCTRF1(on); });
        // Nothing deletes the window here: it keeps its default of freeing itself on close, which
        // the tests with a window on the stack have to switch off.
        FComSetup->ShowModal();
    });
    int opened = 0;
    // The driver has to be in place before the action is triggered, because ShowModal() does not
    // return until the window is closed.
    ModalDriver::whenModal<TFComSetup>([&](TFComSetup* w) {
        ++opened;
        QCOMPARE(w->windowTitle(), QStringLiteral("通讯设置"));
        QCOMPARE(w->cbbComPort->currentText(), f.modem().portPath());
        w->findChild<QPushButton*>(QStringLiteral("BB_Exit"))->click();
    });
    FMainFrm->findChild<QAction*>(QStringLiteral("N_comSetup"))->trigger();
    // Shows that the driver really ran. The checks inside it would otherwise be skipped without a
    // sign.
    QCOMPARE(opened, 1);
    QTRY_VERIFY(FComSetup.isNull()); // freed when closed
    // The tile shows the outbox.
    QVERIFY(!f.outbox()->isVisible());
    QTest::mouseClick(FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms")), Qt::LeftButton);
    QVERIFY(f.outbox()->isVisible());
}

// The class with its Q_OBJECT is declared in a source file and not in a header, so the moc output
// has to be included after it.
ORVANE_TEST_CLASS(OutboxDevicesTest)
#include "tst_outboxdevices.moc"

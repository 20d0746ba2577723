/*
 * Drives the dialing windows from the button or handset to the device and on to the call record,
 * with simulated modems, caller-id library and network phones at the far end. DialingTest runs on
 * a CallFixture, which each test starts through setUp() with the equipment it needs before it
 * opens a window. NetworkDialTest builds its own outbox for two simulated phones in init().
 * Answers arrive through the event loop, so the tests wait for a status text or button state
 * before they read the records. Durations come from the Clock, which the tests set or move to get
 * exact values.
 */
#include "app/RoomLinks.h"
// The dialing windows against the simulated modems and the caller-id library stand-in.
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "followup/EditHis.h"
#include "messaging/DialChangeNode.h"
#include "messaging/DialUp.h"
#include "messaging/MessageCommands.h"
#include "messaging/MessagingCommands.h"
#include "messaging/OnlyDial.h"
#include "messaging/RecordCall.h"
#include "messaging/SendOneSMS.h"
#include "messaging/SmsState.h"
#include "messaging/logic/CallRecording.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/PickList.h"
#include "tests/messaging/CallFixture.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

class DialingTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbersAndDialStringsOfTheCustomer();
    void boxAsksForTheHandsetThenDialsAndRecords();
    void boxRefusals_data();
    void boxRefusals();
    void dedicatedModemDials();
    void dedicatedModemWithoutDialing();
    void fskModemDialsAndLetsTheDeskPhoneTakeOver();
    void handsetIgnoredWhileADialWaits();
    void mobileDialHangUpAndALateEndReport();
    void callEndFromTheModemWritesTheDuration();
    void secondDialIsASecondCall();
    void summaryGoesWithTheCallItWasTypedDuring();
    void failedMobileDialWritesNothing();
    void wirelessDeskPhones_data();
    void wirelessDeskPhones();
    void mobileDialRefusals();
    void settingsAreSavedWhenChanged();
    void directoryMove();
    void closingWithoutADialWritesNothing();
    void singleDialKeepsItsNumbersAndAddsACustomer();
    void cardDialsItsCustomer();
    void listDialsDownItsRows();
    void dialWindowRecordsTheContactAndComposesAMessage();

private:
    // Kept apart from init() because the equipment differs from test to test. It has to run before
    // a window is opened: it starts the fixture, writes the dial settings and adds the customer.
    // On false the calling test stops at its QVERIFY.
    bool setUp(const QString& equipment = QStringLiteral("专用猫"));
    TFDialUp* openFor(int customId);
    static void writeSettings(const QString& appPath, const DialSettings& s)
    {
        DialSetup::write(appPath + DialSetup::fileName(), s);
    }

    std::unique_ptr<CallFixture> m_f;
    // Customer id of the one setUp() adds; -1 until then. The recordings are named after it, so
    // the tests compare file names with it too.
    int m_zhang = -1;
};

void DialingTest::init()
{
    m_f = std::make_unique<CallFixture>();
}

void DialingTest::cleanup()
{
    // Windows held by a scoped pointer in a test function are gone by now, so they never outlive
    // the fixture whose devices and database they use.
    m_f.reset();
}

bool DialingTest::setUp(const QString& equipment)
{
    if (!m_f->start(equipment)) {
        qWarning() << m_f->error();
        return false;
    }
    m_f->messages().allowOthers(mrOk);
    DialSettings s;
    // These two settings decide the dial strings expected below. The local area code is cut from a
    // number of the same area, and the prefix goes in front of landline dial strings only:
    // 0571-87654321 is listed as 87654321 and dialed as 987654321.
    s.localAreaCode = "0571";
    s.preDial = "9";
    writeSettings(m_f->appPath(), s);
    m_zhang = m_f->addCustomer("张三", "13900001111", "0571-87654321", "0571");
    return true;
}

TFDialUp* DialingTest::openFor(int customId)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const auto value = [&](const char* column) {
        // A column name cannot be bound as a parameter, so it is put into the text; only the
        // literals below are passed. The id is bound.
        return Db::scalar(db, QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(column), {customId})
            .toString();
    };
    // The window has no parent, so the caller owns what is returned and most often takes it into a
    // scoped pointer.
    auto* window = new TFDialUp;
    window->setTelNo(value("CustomName"), value("CustomPosition"), value("CustomCompany"), value("CustomSex"),
        QString::number(customId), value("ContactTel"), value("mobileNo"), value("userDefField3"), value("nodeId"));
    window->show();
    return window;
}

void DialingTest::numbersAndDialStringsOfTheCustomer()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    QCOMPARE(w->lstTel->count(), 2);
    QCOMPARE(w->lstTel->item(0)->text(), QStringLiteral("13900001111"));
    QCOMPARE(w->lstTel->item(1)->text(), QStringLiteral("87654321"));
    QCOMPARE(w->lstTel->currentRow(), 0);
    // Row 0 is the mobile number. Dialed from the landline it gets the prefix, 9 + 13900001111;
    // dialed from the mobile it stays as it is.
    QCOMPARE(w->edtDialTel->text(), QStringLiteral("913900001111"));
    QCOMPARE(w->edtDialMobile->text(), QStringLiteral("13900001111"));
    w->lstTel->setCurrentRow(1);
    QCOMPARE(w->edtDialTel->text(), QStringLiteral("987654321"));
    QCOMPARE(w->edtDialMobile->text(), QStringLiteral("87654321"));
    QCOMPARE(w->findChild<QLabel*>("lblNode")->text(), QStringLiteral("我的客户"));
    // Letters cannot be typed into a dial string.
    w->edtDialTel->clear();
    // The letter and the space are dropped key by key, while digits, comma, star and hash stay:
    // "9a,8 7*#" leaves "9,87*#".
    QTest::keyClicks(w->edtDialTel, "9a,8 7*#");
    QCOMPARE(w->edtDialTel->text(), QStringLiteral("9,87*#"));
}

void DialingTest::boxAsksForTheHandsetThenDialsAndRecords()
{
    QVERIFY(setUp(QStringLiteral("USB免驱版专用猫")));
    m_f->library().setType(2);
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    // The global pointer is set before handset events are fired. Tests that send no handset event
    // leave it alone.
    FDialUp = w.data();
    w->lstTel->setCurrentRow(1);
    // The clock stands still at 09:07:02 so that the file name can be compared to the second:
    // 20240305090702.
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
    // With the box the button only asks for the handset. Nothing is sent and the button stays
    // enabled, because the lift is what starts the dial.
    w->BB_DialTel->click();
    QVERIFY(w->statusText().contains(QStringLiteral("请拿起话机或按免提！")));
    QVERIFY(w->BB_DialTel->isEnabled());
    QVERIFY(m_f->library().sent().isEmpty());

    // Lifting the handset dials the landline string and starts the recording.
    m_f->library().fire(false, "\r\nOFFHOOK\r\n\r\nOK\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("座机拨号指令完成。")), 5000);
    QCOMPARE(m_f->library().sent(), QStringList {"ATDT987654321\r"});
    QVERIFY(w->recorder->isRecording());
    QVERIFY(!w->BB_DialTel->isEnabled());
    // The modal code tells the caller whether anything happened: it is mrCancel in a window that
    // has not dialed or whose dial failed, and mrOk after a dial.
    QCOMPARE(w->modalCode(), int(mrOk));
    QTRY_VERIFY_WITH_TIMEOUT(w->recorder->lblTime->text() == QStringLiteral("0:00:00"), 5000);
    // The clock jumps to seven seconds after the start and runs on from there. The recording
    // therefore ends at 0:00:07, or at 0:00:08 if the handset event takes more than a moment,
    // which is why the pattern below takes both.
    Clock::setRunningFrom(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 9)));
    m_f->library().fire(false, "\r\nONHOOK\r\n\r\nOK\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!w->recorder->isRecording(), 5000);
    QVERIFY(w->BB_DialTel->isEnabled());

    const auto calls = m_f->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["customid"].toInt(), m_zhang);
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("987654321"));
    QCOMPARE(calls[0]["userdeffield2"].toString(), QStringLiteral("座机去电"));
    // The file is named after the customer, the fields zero-padded.
    QCOMPARE(
        QFileInfo(calls[0]["filename"].toString()).fileName(), QStringLiteral("%1_20240305090702.ogg").arg(m_zhang));
    QVERIFY(QFile::exists(calls[0]["filename"].toString()));
    QVERIFY(QRegularExpression("^0:00:0[7-8]$").match(calls[0]["recordtime"].toString()).hasMatch());
    // The customer was contacted.
    QVERIFY(!Db::scalar(DM_ADOConn->ADOConn(), "select LastTraceDate from S_CustomInfo where CustomId = ?", {m_zhang})
                 .isNull());
}

void DialingTest::boxRefusals_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sendResult");
    QTest::addColumn<QString>("message");
    // Only type 2 gets as far as sending the dial command, so its row alone has a send result, 7,
    // that turns up in the message. In the other rows the type by itself decides the text.
    QTest::newRow("no box") << 0 << 0 << "没有检测到来电盒。";
    QTest::newRow("box without dialing") << 1 << 0 << "该来电盒没有拨号功能。";
    QTest::newRow("dual box") << 3 << 0 << "该双路来电盒没有拨号功能。";
    QTest::newRow("command refused") << 2 << 7 << "拨号指令出错，错误码：7";
    QTest::newRow("unknown type") << 9 << 0 << "拨号指令错误。";
}

void DialingTest::boxRefusals()
{
    QFETCH(int, type);
    QFETCH(int, sendResult);
    QFETCH(QString, message);
    QVERIFY(setUp(QStringLiteral("USB免驱版专用猫")));
    m_f->library().setType(type);
    m_f->library().setSendResult(sendResult);
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    FDialUp = w.data();
    // The handler is called directly, without an event from the library, so the test depends only
    // on the type and the send result set above.
    w->WMHandsetOff();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(message), 5000);
    QVERIFY(!w->isDialing());
    QVERIFY(m_f->calls().isEmpty());
}

void DialingTest::dedicatedModemDials()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    FDialUp = w.data();
    w->lstTel->setCurrentRow(1);
    // Commands from setting up the modem are dropped here, so what is found below belongs to this
    // dial.
    QVERIFY(m_f->callerId().send("clear"));
    QVERIFY(m_f->callerId().send("hook off"));
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("座机拨号指令完成。")), 5000);
    const QStringList commands = m_f->callerId().commands();
    // A dedicated modem is asked with CANDT whether it can dial; a refusal ends the attempt, as
    // the next test shows. The number then goes out with ATDT and the prefix 9.
    QVERIFY(commands.contains("CANDT"));
    QVERIFY(commands.contains("ATDT987654321"));
    // The status text and the start of the recording need not come together, so the recording is
    // waited for on its own.
    QTRY_VERIFY_WITH_TIMEOUT(w->recorder->isRecording(), 5000);
    QVERIFY(m_f->callerId().send("hook on"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->recorder->isRecording(), 5000);
    QCOMPARE(m_f->calls().size(), 1);
}

void DialingTest::dedicatedModemWithoutDialing()
{
    QVERIFY(setUp());
    // The refusal is arranged before the window exists. The button must be enabled again
    // afterwards and no call may be on record, since nothing was dialed.
    QVERIFY(m_f->callerId().send("candt refuse"));
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->BB_DialTel->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("该专用猫无拨号功能。")), 5000);
    QVERIFY(w->BB_DialTel->isEnabled());
    QVERIFY(m_f->calls().isEmpty());
}

void DialingTest::fskModemDialsAndLetsTheDeskPhoneTakeOver()
{
    QVERIFY(setUp(QStringLiteral("普通FSK猫")));
    QVERIFY(m_f->outbox()->GetFskLinked());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->lstTel->setCurrentRow(1);
    QVERIFY(m_f->callerId().send("clear"));
    w->BB_DialTel->click();
    QVERIFY(w->statusText().contains(QStringLiteral("正在通过Modem进行拨号，请先拿起话机或按免提。")));
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("座机拨号指令完成。")), 5000);
    // The whole list is compared, which is why it was cleared before the click. The semicolon
    // keeps the modem in command mode after dialing, so it can take the ATH that releases the line
    // and leaves the call to the desk phone. The call is put on record, but this modem makes no
    // recording.
    QCOMPARE(m_f->callerId().commands(), (QStringList {"ATDT987654321;", "ATH"}));
    QVERIFY(!w->recorder->isRecording());
    QCOMPARE(m_f->calls().size(), 1);
}

void DialingTest::handsetIgnoredWhileADialWaits()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    FDialUp = w.data();
    QVERIFY(m_f->callerId().send("clear"));
    // The answer to the dial is held back, so that the handset events below fall into the time in
    // which the window is still waiting.
    QVERIFY(m_f->callerId().send("delay ATD 1 1500"));
    QVERIFY(m_f->callerId().send("hook off"));
    // No row was selected, so the first number is dialed: the prefix 9 and 13900001111.
    QTRY_VERIFY_WITH_TIMEOUT(w->isDialing() && m_f->callerId().commands().contains("ATDT913900001111"), 5000);
    QVERIFY(!w->BB_DialTel->isEnabled());
    QVERIFY(m_f->callerId().send("hook on"));
    QVERIFY(m_f->callerId().send("hook off"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->isDialing(), 10000);
    // One dial command and one record although the handset was lifted twice: a lift during a
    // waiting dial must not start another.
    QCOMPARE(m_f->callerId().commands().count("ATDT913900001111"), 1);
    QCOMPARE(m_f->calls().size(), 1);
}

void DialingTest::mobileDialHangUpAndALateEndReport()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    // The call begins a minute before midnight. 3725 seconds later it is 01:01:05 on the next day,
    // so a duration taken from the times of day without the date would come out wrong.
    const QDateTime start(QDate(2024, 6, 1), QTime(23, 59, 0));
    Clock::setFixed(start);
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("手机拨号指令完成。")), 5000);
    QVERIFY(m_f->phone().commands().contains("ATDT13900001111;"));
    QVERIFY(w->BB_HangUp->isEnabled());
    // The outbox holds the window only while its call is on. It goes back to null after a hang-up
    // by button as well as after the modem's own end report.
    QCOMPARE(m_f->outbox()->dialupHandle(), w.data());
    // A call over midnight, written as elapsed time whatever the time format.
    Clock::setFixed(start.addSecs(3725));
    w->BB_HangUp->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->phone().commands().contains("ATH0"), 5000);
    QCOMPARE(m_f->outbox()->dialupHandle(), nullptr);
    auto calls = m_f->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["userdeffield2"].toString(), QStringLiteral("手机去电"));
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("13900001111"));
    const QString duration = calls[0]["recordtime"].toString();
    // 3725 s are 3600 + 2 * 60 + 5, hence 1:02:05 with the hour not padded.
    QCOMPARE(duration, QStringLiteral("1:02:05"));

    // The modem's end report of the same call comes late: the duration stays.
    Clock::setFixed(start.addSecs(4000));
    // Were the end report to write the duration again, the clock set above would make it 1:06:40
    // (4000 s), which the comparison below would catch.
    QVERIFY(m_f->phone().send("emit \\r\\n^CEND:1,0,104,16\\r\\n"));
    // No change is expected, so there is no condition to wait for; a fixed pause gives the report
    // time to arrive.
    QTest::qWait(300);
    QCOMPARE(m_f->calls()[0]["recordtime"].toString(), duration);
    QCOMPARE(w->statusText().count(QStringLiteral("通话结束。")), 1);
}

void DialingTest::callEndFromTheModemWritesTheDuration()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    // Nobody presses the hang-up button here: the modem reports the end by itself, and the window
    // has to finish the record and disable the button.
    QVERIFY(m_f->phone().send("emit \\r\\n^CEND:1,0,104,16\\r\\n"));
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("通话结束。")), 5000);
    QVERIFY(!w->BB_HangUp->isEnabled());
    QCOMPARE(m_f->outbox()->dialupHandle(), nullptr);
    // The call ends right after it was connected. A zero duration is written out and not left
    // empty.
    QCOMPARE(m_f->calls()[0]["recordtime"].toString(), QStringLiteral("0:00:00"));
}

void DialingTest::secondDialIsASecondCall()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    // The next dial is started without waiting for the hang-up command to reach the modem. Each
    // call still needs its own record, and the first keeps its duration.
    w->BB_HangUp->click();
    w->lstTel->setCurrentRow(1);
    w->BB_DialMobile->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls().size(), 2, 5000);
    const auto calls = m_f->calls();
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("13900001111"));
    QCOMPARE(calls[1]["userdeffield1"].toString(), QStringLiteral("87654321"));
    QVERIFY(!calls[0]["recordtime"].toString().isEmpty());
}

void DialingTest::summaryGoesWithTheCallItWasTypedDuring()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    FDialUp = w.data();
    // Reads the summaries anew from the records at every call, in the order of the calls, so that
    // each step below can check all of them and notice a text that landed on the wrong one.
    const auto summaries = [this] {
        QStringList texts;
        for (const QVariantMap& call : m_f->calls())
            texts << call["userdeffield6"].toString();
        return texts;
    };
    const auto type = [&w](const char* text) {
        // The text is selected and typed over with key events, as a user would do it, so that the
        // window sees the edit as typed and not as set by code.
        QLineEdit* edit = w->cbbSubject->lineEdit();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };

    // Typed during the mobile call: written on its record by the hang-up.
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    type("price talk");
    w->BB_HangUp->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->phone().commands().contains("ATH0"), 5000);
    QCOMPARE(summaries(), QStringList {"price talk"});

    // The landline call after it starts without a summary; one typed while it is recorded is its own when the
    // recording ends.
    w->lstTel->setCurrentRow(1);
    // This lift starts a second call while the first one's summary may still be in the field. The
    // new record must start empty and the field be cleared, or "price talk" would be stored twice.
    QVERIFY(m_f->callerId().send("hook off"));
    QTRY_VERIFY_WITH_TIMEOUT(w->recorder->isRecording(), 5000);
    QCOMPARE(summaries(), (QStringList {"price talk", ""}));
    QCOMPARE(w->cbbSubject->currentText(), QString());
    type("landline ok");
    QVERIFY(m_f->callerId().send("hook on"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->recorder->isRecording(), 5000);
    QCOMPARE(summaries(), (QStringList {"price talk", "landline ok"}));

    // Typed between calls: the next call's.
    type("ring back friday");
    // With no call on, the typed text stays in the window and neither record changes. The third
    // call takes it over as soon as its record is made.
    QCOMPARE(summaries(), (QStringList {"price talk", "landline ok"}));
    w->lstTel->setCurrentRow(0);
    w->BB_DialMobile->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls().size(), 3, 5000);
    QCOMPARE(summaries(), (QStringList {"price talk", "landline ok", "ring back friday"}));
    // The third call has not been hung up. Closing the window at this point must leave all three
    // summaries as they are.
    w->close();
    QCOMPARE(summaries(), (QStringList {"price talk", "landline ok", "ring back friday"}));
    // Each of them is offered again from the pick list.
    QCOMPARE(PickList::read(m_f->appPath() + "TelSubject.ini"),
        (QStringList {"price talk", "landline ok", "ring back friday"}));
}

void DialingTest::failedMobileDialWritesNothing()
{
    QVERIFY(setUp());
    // The modem will answer the dial with a lost carrier. A record is made only for a dial that
    // succeeded, so there must be none, and the modal code stays mrCancel.
    QVERIFY(m_f->phone().send("dial nocarrier"));
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("手机拨号指令错误。")), 5000);
    QVERIFY(!w->BB_HangUp->isEnabled());
    QVERIFY(m_f->calls().isEmpty());
    QCOMPARE(w->modalCode(), int(mrCancel));
}

void DialingTest::wirelessDeskPhones_data()
{
    QTest::addColumn<bool>("cdma");
    QTest::addColumn<QString>("dial");
    QTest::addColumn<QString>("hangUp");
    QTest::addColumn<QString>("status");
    // Each kind of wireless desk phone has its own pair of commands for dialing and hanging up;
    // neither uses the ATDT of an ordinary mobile modem.
    QTest::newRow("CDMA") << true << "AT+CALLOUT=13900001111"
                          << "AT+CALLEND"
                          << "您选择的是电信无线座机类型拨号。";
    QTest::newRow("GSM") << false << "AT^CRMD13900001111"
                         << "ATH0"
                         << "您选择的是GSM无线座机类型拨号。";
}

void DialingTest::wirelessDeskPhones()
{
    QFETCH(bool, cdma);
    QFETCH(QString, dial);
    QFETCH(QString, hangUp);
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    (cdma ? w->chkIsFwt : w->chkIsFwtGSM)->setChecked(true);
    // The two boxes exclude each other, since a phone can be of one kind only.
    QVERIFY(!(cdma ? w->chkIsFwtGSM : w->chkIsFwt)->isChecked());
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    QVERIFY(w->statusText().contains(QTest::currentDataTag() == QLatin1String("CDMA")
            ? QStringLiteral("您选择的是电信无线座机类型拨号。")
            : QStringLiteral("您选择的是GSM无线座机类型拨号。")));
    w->BB_HangUp->click();
    // The hang-up is sent last, so once it is among the commands the dial must be there too and
    // needs no wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->phone().commands().contains(hangUp), 5000);
    QVERIFY(m_f->phone().commands().contains(dial));
}

void DialingTest::mobileDialRefusals()
{
    QVERIFY(setUp());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->edtDialMobile->clear();
    w->BB_DialMobile->click();
    QVERIFY(w->statusText().contains(QStringLiteral("请选择要拨打的号码。")));
    // Typed keys are filtered, but text set by code is not, so this space gets into the field. The
    // dial itself has to check the string once more.
    w->edtDialMobile->setText(QStringLiteral("1390 0001111"));
    w->BB_DialMobile->click();
    QVERIFY(w->statusText().contains(QStringLiteral("拨打的号码只能为数字，逗号，*，#")));

    // The network phones: none answered (the phone link is not there), so the button is off.
    Db::exec(DM_ADOConn->ADOConn(), "update S_ComSetup set userDefField2 = '安卓(Wifi)'");
    // The setup row was changed behind the data module's back and is read again here. A new window
    // is then opened for each kind of connection.
    DM_ADOConn->SelectComSetup();
    QScopedPointer<TFDialUp> wifi(openFor(m_zhang));
    QVERIFY(!wifi->BB_DialMobile->isEnabled());
    Db::exec(DM_ADOConn->ADOConn(), "update S_ComSetup set userDefField2 = 'Android'");
    DM_ADOConn->SelectComSetup();
    QScopedPointer<TFDialUp> old(openFor(m_zhang));
    // Unlike the Wifi kind, this one leaves the button enabled, and the press is refused with a
    // message about the supported connection.
    old->BB_DialMobile->click();
    QVERIFY(old->statusText().contains(QStringLiteral("手机拨号支持安卓wifi连接")));
    QVERIFY(m_f->calls().isEmpty());
}

void DialingTest::settingsAreSavedWhenChanged()
{
    QVERIFY(setUp());
    {
        QScopedPointer<TFDialUp> w(openFor(m_zhang));
        // Opening the window and filling in a customer must not count as a change, or closing it
        // would write the settings each time.
        QVERIFY(!w->settingsChanged());
        w->close();
    }
    QCOMPARE(DialSetup::read(m_f->appPath() + DialSetup::fileName()).preLong, QString());
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    QTest::keyClicks(w->edtPreLong, "0");
    w->chkIsFwtGSM->setChecked(true);
    QVERIFY(w->settingsChanged());
    // Keeps the window object alive after the close, so that the scoped pointer is the one to
    // delete it.
    w->setFreeOnClose(false);
    w->close();
    const DialSettings s = DialSetup::read(m_f->appPath() + DialSetup::fileName());
    QCOMPARE(s.preLong, QStringLiteral("0"));
    // The area code was not touched in the window, so it must come through the save unchanged
    // beside the two edited settings.
    QCOMPARE(s.localAreaCode, QStringLiteral("0571"));
    QVERIFY(s.isFwtGsm);
}

void DialingTest::directoryMove()
{
    QVERIFY(setUp());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db, "insert into S_ClassType (nodeName, prentId) values ('老客户', 1)");
    // The directory was inserted just before, so the highest id is its own.
    const int other = Db::scalar(db, "select max(ClassId) from S_ClassType").toInt();
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    w->setChangeNodeEnabled(true);
    // The handler has to be registered before the click, because the click opens a modal window
    // and returns only when that is closed. The other uses of whenModal() follow the same order.
    ModalDriver::whenModal<TFDialChangeNode>([&](TFDialChangeNode* picker) {
        picker->tvClass->setCurrentId(1);
        picker->BB_OK->click(); // the directory he is in
        picker->tvClass->setCurrentId(other);
        picker->BB_OK->click();
    });
    // The messages are expected in the order of the two OK presses. The first one only warns and
    // leaves the picker open for another choice; the second asks, and the move is made on yes.
    m_f->messages().expect(MsgIcon::Warning, QStringLiteral("目标目录和原目录相同。"));
    m_f->messages().expect(MsgIcon::Question, QStringLiteral("确定要更改客户目录到 老客户 吗？"), mrYes);
    w->BB_ChangeNode->click();
    QCOMPARE(Db::scalar(db, "select nodeId from S_CustomInfo where CustomId = ?", {m_zhang}).toInt(), other);
    QCOMPARE(w->lblNode->text(), QStringLiteral("老客户"));
    // A move to another directory counts as a change for the caller too, even without a dial.
    QCOMPARE(w->modalCode(), int(mrOk));
}

void DialingTest::closingWithoutADialWritesNothing()
{
    QVERIFY(setUp());
    QPointer<TFDialUp> w = openFor(m_zhang);
    QCOMPARE(w->modalCode(), int(mrCancel));
    w->close();
    QVERIFY(m_f->calls().isEmpty());
}

void DialingTest::singleDialKeepsItsNumbersAndAddsACustomer()
{
    QVERIFY(setUp());
    QScopedPointer<TFOnlyDial> w(new TFOnlyDial);
    w->show();
    // The area code gives the city shown, 010 for 北京, and is joined with the number into one dial
    // string: 010 + 12345678.
    w->setNoInfo(QStringLiteral("座机"), QStringLiteral("010"), QStringLiteral("12345678"));
    QCOMPARE(w->lblCity->text(), QStringLiteral("北京"));
    QCOMPARE(w->edtDialMobile->text(), QStringLiteral("01012345678"));
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    w->BB_HangUp->click();
    // After the hang-up the number moves to the label of the last call and the field is emptied
    // for the next one.
    QCOMPARE(w->lblLastCall->text(), QStringLiteral("01012345678"));
    QVERIFY(w->edtDialMobile->text().isEmpty());
    w->edtDialMobile->setText(QStringLiteral("9,01012345678"));
    w->BB_DialMobile->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->dialled().size(), 2, 5000);
    // The first number came in as area code and number and keeps the two apart. The second was
    // typed as one string, so it is stored whole, with its 9 and comma.
    QCOMPARE(w->dialled()[0].telNum, QStringLiteral("12345678"));
    QCOMPARE(w->dialled()[0].telCode, QStringLiteral("010"));
    QCOMPARE(w->dialled()[1].telNum, QStringLiteral("9,01012345678"));
    const auto calls = m_f->calls();
    QCOMPARE(calls.size(), 2);
    // -1 marks a call that belongs to no customer yet.
    QCOMPARE(calls[0]["customid"].toInt(), -1);
    QCOMPARE(calls[1]["customid"].toInt(), -1);

    // A new customer takes the last dial string as his phone, and his save takes the calls along.
    bool marked = false;
    QString tel;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        tel = card->record().text("ContactTel");
        marked = !card->marks().telChanged && !card->marks().mobileChanged;
        card->close();
    });
    w->BB_AddCustom->click();
    QCOMPARE(tel, QStringLiteral("9,01012345678"));
    QVERIFY(marked); // an empty kind: only the phone is filled in

    QScopedPointer<TFOnlyDial> none(new TFOnlyDial);
    // A window that has not dialed has no number to hand to a new customer, so it warns and opens
    // no card.
    m_f->messages().expect(MsgIcon::Warning, QStringLiteral("拨号后才能保存。"));
    none->BB_AddCustom->click();
}

void DialingTest::cardDialsItsCustomer()
{
    QVERIFY(setUp());
    QScopedPointer<TFEditPerson> card(new TFEditPerson);
    auto* dial = card->findChild<QPushButton*>("btnDial");
    QVERIFY(!dial->isEnabled()); // nobody loaded yet
    QVERIFY(card->EditState(QString::number(m_zhang)));
    QVERIFY(dial->isEnabled());
    QStringList numbers;
    // Starts as true, so that the false checked below can only come from the dialing window.
    // Opened from the card it does not allow a change of directory; opened from the list it does.
    bool changeNode = true;
    ModalDriver::whenModal<TFDialUp>([&](TFDialUp* w) {
        for (int i = 0; i < w->lstTel->count(); ++i)
            numbers << w->lstTel->item(i)->text();
        changeNode = w->BB_ChangeNode->isEnabled();
        w->close();
    });
    dial->click();
    QCOMPARE(numbers, (QStringList {"13900001111", "87654321"}));
    QVERIFY(!changeNode);

    // A user denied the numbers (L14) cannot dial.
    Db::exec(DM_ADOConn->ADOConn(), "update S_User set L14 = 1 where user_Id = 1");
    // The user is set again after his row was changed, and a new card is opened, so that the
    // denied right takes effect.
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    QScopedPointer<TFEditPerson> denied(new TFEditPerson);
    QVERIFY(denied->EditState(QString::number(m_zhang)));
    QVERIFY(!denied->findChild<QPushButton*>("btnDial")->isEnabled());
}

void DialingTest::listDialsDownItsRows()
{
    QVERIFY(setUp());
    const int li = m_f->addCustomer("李四", "13800002222", "");
    QScopedPointer<TFSearchPerson> list(new TFSearchPerson);
    list->show();
    // The list is put on this customer first, because the dial goes to the current row and the
    // test needs a known row after it.
    list->MyLocateRec(QString::number(m_zhang));
    QString dialled;
    ModalDriver::whenModal<TFDialUp>([&](TFDialUp* w) {
        QVERIFY(w->BB_ChangeNode->isEnabled());
        dialled = w->edtDialMobile->text();
        w->BB_DialMobile->click();
        // The window is closed only after the dial has gone through, since a successful dial is
        // what the move to the next customer is tested for.
        QTRY_VERIFY_WITH_TIMEOUT(w->modalCode() == mrOk, 5000);
        w->close();
    });
    list->findChild<QAction*>("N_Dial")->trigger();
    QCOMPARE(dialled, QStringLiteral("13900001111"));
    // After a dial the list stands on the next customer.
    const int row = list->grid()->view()->currentIndex().row();
    QCOMPARE(list->ADOQry_person()->value(row, "CustomId").toInt(), li);
}

ORVANE_TEST_CLASS(DialingTest)

/** The dialing window through phones on the network (the simulated companion app on loopback). */
class NetworkDialTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialsThroughTheChosenPhoneAndHangsUp();
    void hangUpEndsTheCallWhateverThePhoneAnswers_data();
    void hangUpEndsTheCallWhateverThePhoneAnswers();

private:
    QString callField(qint64 id, const char* column) const
    {
        // The column name goes into the text and the id is bound. An unset field comes back as an
        // empty string, which the tests use for a record without a summary.
        return Db::scalar(DM_ADOConn->ADOConn(),
            QStringLiteral("select %1 from S_TelRecord where TelRecordId = ?").arg(QLatin1String(column)), {id})
            .toString();
    }
    /// The hang-ups (command 50) a phone was sent, each with an empty message.
    int hangUpsTo(int phone) const
    {
        int count = 0;
        for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp"), phone)) {
            if (e.value("code").toInt() == 50 && e.value("msg").toString().isEmpty())
                ++count;
        }
        return count;
    }

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<PhoneSimulator> m_sim;
    int m_customer = -1;
};

void NetworkDialTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    m_messages->allowOthers(mrOk);
    QVERIFY(m_folder->openDataModule());
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    // The setup must be in the database before it is read again below and before the outbox is
    // made. Both modem ports are closed, which leaves the network phones as the only way to dial.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = 'k(1)+', Comport = '关闭', "
                       "TelPort = '关闭'")));
    DM_ADOConn->SelectComSetup();
    // The phone's answer to a dial is awaited 1 s: enough for a busy machine.
    Clock::setTimeScale(0.2);
    MessagingCommands::install();
    // The simulator gets the same text that was written to PortType4 above; change one and the
    // other has to follow.
    m_sim = std::make_unique<PhoneSimulator>(2, QStringLiteral("k(1)+"));
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    FSmsState = makeWifiOutbox(*m_sim, m_folder->file(QStringLiteral("none")));
    QVERIFY(FSmsState);
    // Both phones must be online before a test opens its window, because the window's phone list
    // is expected to hold two entries at once.
    QVERIFY(m_sim->waitFor([] { return FSmsState->onlinePhones().count() == 2; }, 8000));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        "insert into S_CustomInfo (CustomName, mobileNo, nodeId) values ('张三', '13900001111', 1)"));
    m_customer = Db::scalar(DM_ADOConn->ADOConn(), "select max(CustomId) from S_CustomInfo").toInt();
}

void NetworkDialTest::cleanup()
{
    // The outbox goes first, since it was made from the simulator, which is destroyed further
    // down. If init() stopped early the pointer is null, and deleting that does nothing. The
    // hooks, the time scale and the clock are shared by the whole process and are put back for the
    // next test; the data module is closed before its folder goes.
    delete FSmsState.data();
    TFMainFrm::clearCommands();
    TFEditPerson::setTelephone({});
    TFSearchPerson::clearWindows();
    DialWindow::setNetworkPhones({});
    CallRecording::setSource({}, {});
    Clock::setTimeScale(1);
    Clock::reset();
    m_sim.reset();
    if (m_folder)
        m_folder->closeDataModule();
    m_messages.reset();
    m_folder.reset();
}

void NetworkDialTest::dialsThroughTheChosenPhoneAndHangsUp()
{
    // The phone of the last network dial is chosen again.
    DialSettings s;
    s.defaultMobile = QStringLiteral("Phone2");
    DialSetup::write(m_folder->path() + DialSetup::fileName(), s);

    QScopedPointer<TFDialUp> w(new TFDialUp);
    w->setTelNo("张三", "", "", "", QString::number(m_customer), "", "13900001111", "", "1");
    w->show();
    QCOMPARE(w->cbbWifiList->count(), 2);
    QVERIFY(w->cbbWifiList->isEnabled());
    QCOMPARE(w->cbbWifiList->currentText(), QStringLiteral("Phone2"));
    // The other phone is chosen on purpose: the dial has to go to the phone selected now and not
    // to the one in the settings.
    w->cbbWifiList->setCurrentText(QStringLiteral("Phone1"));
    const QDateTime start(QDate(2024, 6, 1), QTime(10, 0, 0));
    Clock::setFixed(start);
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("手机拨号指令完成。")), 5000);
    // Phone1 was asked to dial the number (command 5), and becomes the phone of the next dial.
    bool asked = false;
    for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp"), 1))
        asked = asked || (e.value("code").toInt() == 5 && e.value("msg").toString() == QStringLiteral("13900001111"));
    QVERIFY(asked);
    // Dialing through another phone changes the settings, so closing the window writes Phone1 to
    // the file, as the last comparison checks.
    QVERIFY(w->settingsChanged());
    QCOMPARE(w->settings().defaultMobile, QStringLiteral("Phone1"));

    // The hang-up goes to the phone; the duration is written once.
    Clock::setFixed(start.addSecs(42));
    w->BB_HangUp->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusText().contains(QStringLiteral("通话结束。")), 5000);
    // The window reports the end without waiting for the phone, so the command may reach the
    // simulator a little later than the text appears.
    QTRY_COMPARE_WITH_TIMEOUT(hangUpsTo(1), 1, 5000);
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), "select RecordTime from S_TelRecord").toString(), QStringLiteral("0:00:42"));
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), "select userDefField2 from S_TelRecord").toString(),
        QStringLiteral("手机去电"));
    w->close();
    QCOMPARE(DialSetup::read(m_folder->path() + DialSetup::fileName()).defaultMobile, QStringLiteral("Phone1"));
}

void NetworkDialTest::hangUpEndsTheCallWhateverThePhoneAnswers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("hangup"); // the phone's answer to the hang-up: "2050" or "none"
    QTest::addColumn<int>("delayMs"); // how late its 2050 comes
    QTest::addColumn<bool>("leaves"); // the phone leaves the network before the hang-up
    QTest::addColumn<QString>("lastLine"); // of the window's status pane after the hang-up

    // Beyond the wait for a dial's answer (1 s at this time scale).
    QTest::newRow("never answers") << "2.6"
                                   << "none" << 0 << false << "通话结束。";
    QTest::newRow("answers late") << "2.6"
                                  << "2050" << 2500 << false << "通话结束。";
    // The old app is sent the hang-up as well. The window also names the installed version, 2.5,
    // and says that hanging up by button takes 2.6.
    QTest::newRow("app before 2.6") << "2.5"
                                    << "2050" << 0 << false << "通话结束。";
    QTest::newRow("answers at once") << "2.7"
                                     << "2050" << 0 << false << "通话结束。";
    // With the phone gone no hang-up can be delivered, so the last line names the missing phone.
    // The call is still ended on its record with its length and summary.
    QTest::newRow("gone from the network") << "2.6"
                                           << "2050" << 0 << true << "没有找到该手机：Phone1";
}

void NetworkDialTest::hangUpEndsTheCallWhateverThePhoneAnswers()
{
    QFETCH(QString, version);
    QFETCH(QString, hangup);
    QFETCH(int, delayMs);
    QFETCH(bool, leaves);
    QFETCH(QString, lastLine);
    m_sim->set(1, {{"version", version}, {"hangup", hangup}, {"hangup_delay_ms", delayMs}});
    // The second phone is kept silent, so that the version waited for below and the answers to the
    // hang-up come from the first.
    m_sim->set(2, {{"udp_mode", "silent"}});
    // The phone says hello again with its version.
    m_sim->sendFromPhone(1, 200, version);
    QTRY_COMPARE_WITH_TIMEOUT(FSmsState->GetWifiApp(), version, 3000);

    QScopedPointer<TFDialUp> w(new TFDialUp);
    w->setTelNo("张三", "", "", "", QString::number(m_customer), "", "13900001111", "", "1");
    w->show();
    w->cbbWifiList->setCurrentText(QStringLiteral("Phone1"));
    const QDateTime start(QDate(2024, 6, 1), QTime(10, 0, 0));
    Clock::setFixed(start);
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    const qint64 first = w->callRecordId();
    QLineEdit* summary = w->cbbSubject->lineEdit();
    QVERIFY(summary->isEnabled());
    QTest::keyClicks(summary, QStringLiteral("wifi talk"));
    if (leaves) {
        // The phone says goodbye; its address must have gone from the list before the hang-up is
        // pressed, or the command would still be sent.
        m_sim->sendFromPhone(1, 4);
        QTRY_VERIFY_WITH_TIMEOUT(!FSmsState->onlinePhones().addressOf(QStringLiteral("Phone1")), 3000);
    }

    // The user's hang-up ends the call at once: its length and summary are on its record, the buttons idle.
    QSignalSpy ends(FSmsState->phoneLink(), &PhoneLink::callEnded);
    Clock::setFixed(start.addSecs(42));
    w->BB_HangUp->click();
    // This and the checks after it use no waiting: the call must be over when the click returns,
    // whatever the phone does.
    QCOMPARE(w->statusText().split(QLatin1Char('\n')).last(), lastLine);
    QCOMPARE(callField(first, "RecordTime"), QStringLiteral("0:00:42"));
    QCOMPARE(callField(first, "userDefField6"), QStringLiteral("wifi talk"));
    QVERIFY(!w->BB_HangUp->isEnabled());
    QVERIFY(w->BB_DialMobile->isEnabled());
    QCOMPARE(FSmsState->dialupHandle(), nullptr);
    QCOMPARE(w->statusText().contains(QStringLiteral("手机端工具2.6及以上版本可以点按钮挂断手机，您安装的版本是：2.5")),
        version == QLatin1String("2.5"));

    // Whatever the phone answers later changes nothing of that call.
    QTRY_COMPARE_WITH_TIMEOUT(hangUpsTo(1), leaves ? 0 : 1, 3000);
    // An answer is expected only from a phone that is still there, is set to answer and has at
    // least version 2.6. The count is looked at first because wait() notices only signals that
    // come after it starts; an answer already received would otherwise run into the timeout.
    if (!leaves && hangup == QLatin1String("2050") && version != QLatin1String("2.5"))
        QVERIFY(ends.count() == 1 || ends.wait(5000));
    // Lets everything still on its way arrive before the text and the duration are compared again;
    // nothing is expected to change, so there is no condition to wait for.
    QVERIFY(m_sim->sync());
    QTest::qWait(50);
    QCOMPARE(w->statusText().count(QStringLiteral("通话结束。")), lastLine == QStringLiteral("通话结束。") ? 1 : 0);
    QCOMPARE(w->statusText().split(QLatin1Char('\n')).last(), lastLine);
    QCOMPARE(callField(first, "RecordTime"), QStringLiteral("0:00:42"));

    // The next call starts without a summary and leaves the first one's alone.
    if (leaves) {
        // The phone comes back with a new hello. Without it the second dial would have no address
        // to go to.
        m_sim->sendFromPhone(1, 200, version);
        QTRY_VERIFY_WITH_TIMEOUT(FSmsState->onlinePhones().addressOf(QStringLiteral("Phone1")), 3000);
    }
    Clock::setFixed(start.addSecs(600));
    w->BB_DialMobile->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->BB_HangUp->isEnabled(), 5000);
    const qint64 second = w->callRecordId();
    QVERIFY(second != first);
    QCOMPARE(w->cbbSubject->currentText(), QString());
    QCOMPARE(callField(second, "userDefField6"), QString());
    QCOMPARE(callField(first, "userDefField6"), QStringLiteral("wifi talk"));
    // The second call is still on and has no summary. Closing must neither copy the first one's
    // text to it nor clear it from the first.
    w->close();
    QCOMPARE(callField(first, "userDefField6"), QStringLiteral("wifi talk"));
    QCOMPARE(callField(second, "userDefField6"), QString());
}

ORVANE_TEST_CLASS(NetworkDialTest)
void DialingTest::dialWindowRecordsTheContactAndComposesAMessage()
{
    QVERIFY(setUp());
    // The links for messages and follow-ups are installed before the window is opened, because its
    // two buttons are checked as soon as it is there.
    MessageCommands::install();
    RoomLinks::installFollowupMessages();
    QScopedPointer<TFDialUp> w(openFor(m_zhang));
    QVERIFY(w->BB_Sms->isEnabled());
    QVERIFY(w->BB_AddHis->isEnabled());

    QString number;
    QString text;
    ModalDriver::whenModal<TFSendOneSms>([&](TFSendOneSms* send) {
        number = send->E_num->text();
        text = send->M_sms->toPlainText();
        send->close();
    });
    QTest::mouseClick(w->BB_Sms, Qt::LeftButton);
    // Tells a window that never came up apart from one with the wrong contents; without this check
    // both strings would just be empty.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(number, QStringLiteral("13900001111"));
    // The message starts with a greeting made from the customer's name, ready for the user to go
    // on typing.
    QCOMPARE(text, QStringLiteral("张三您好，"));

    ModalDriver::whenModal<TFEditHis>([this](TFEditHis* editor) {
        // The editor must already be bound to the customer of the dialing window, or the contact
        // would be saved for somebody else.
        QCOMPARE(editor->boundCustomId(), m_zhang);
        auto* subject = editor->findChild<QComboBox*>(QStringLiteral("cbbSubject"));
        subject->setEditText(QStringLiteral("电话回访"));
        editor->findChild<QPlainTextEdit*>(QStringLiteral("memContent"))->setPlainText(QStringLiteral("要报价"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    });
    QTest::mouseClick(w->BB_AddHis, Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // Subject and content are joined with a bar so that one query checks both fields of the saved
    // contact.
    QCOMPARE(
        Db::scalar(db, QStringLiteral("select recSubject || '|' || recContent from S_CustomHistory where CustomId = ?"),
            {m_zhang})
            .toString(),
        QStringLiteral("电话回访|要报价"));
    // The saved contact has to show in the window's own history grid without the window being
    // opened again.
    QCOMPARE(w->DBGE_His->view()->model()->rowCount(), 1);
}

#include "tst_dialing.moc"

// Incoming calls from every source: the simulated GSM modem and caller-id modem on pseudo-terminals, the caller-id
// library stand-in calling back from its own thread, and the phone link's entry point.
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "messaging/DialUp.h"
#include "messaging/IncomingCalls.h"
#include "messaging/OnlyDial.h"
#include "messaging/RecordCall.h"
#include "messaging/SmsState.h"
#include "messaging/logic/SerialSession.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/LockState.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/CallFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/UrlCatcher.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

class IncomingCallsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tenRingsOfOneCallShowOneCard();
    void ringQueryAsksTheModemForTheCaller();
    void withheldCallerLeavesNoCard();
    void landlineFromTheCallerIdModemInPieces();
    void libraryCallIsRecordedWhileTheHandsetIsUp();
    void unknownCallerGetsANewCardAndAWebSearch();
    void unknownMobileCallerIsFilledIn();
    void severalCustomersOpenTheList();
    void lockedWindowShowsNothing();
    void sameCallerWhileHisCardIsOpen();
    void shortNumbersNeverOpenAMobileCard();
    void badNumbersAreDropped();
    void chattyModemStaysBounded();
    void phoneAppCallsShowOncePerCall();
    void ringWhileSendingStopsTheRun();
    void handsetGoesToTheDialWindowFirst();
    void aBookWithoutTheIndexIsReadInTheBackground();
    void aSwitchedDatabaseFindsItsCallers_data();
    void aSwitchedDatabaseFindsItsCallers();

private:
    // Qt Test runs init and cleanup around each test function and each data row, so cards, rows
    // and settings kept by the fixture do not pass from one test to the next.
    std::unique_ptr<CallFixture> m_f;
    bool setUp(bool clip = true);
};

void IncomingCallsTest::init()
{
    // Only constructs the fixture. Starting it is left to the test, because
    // aBookWithoutTheIndexIsReadInTheBackground has to hand start a step that fills the database.
    m_f = std::make_unique<CallFixture>();
}

void IncomingCallsTest::cleanup()
{
    // Destroys the old fixture before the next one exists. If it were left to the assignment in
    // init, make_unique would build the new fixture while the old one was still alive.
    m_f.reset();
}

// Starts the fixture and, unless clip is false, switches on caller reporting in the modem. It
// returns false when the start fails, when the modem refuses or when no answer comes within five
// seconds. Callers wrap it in QVERIFY so that the test ends there.
bool IncomingCallsTest::setUp(bool clip)
{
    if (!m_f->start()) {
        qWarning() << m_f->error();
        return false;
    }
    m_f->messages().allowOthers(mrOk);
    if (!clip)
        return true;
    // The modem reports callers with +CLIP (the set-up asked for AT+CLCC, which this modem takes).
    bool ok = false;
    bool done = false;
    // The answer arrives through the callback, not as a return value: ok keeps the result and done
    // ends the wait below. Two flags are needed because a refusal is also an answer.
    m_f->outbox()->isOKMobile("AT+CLIP=1\r", m_f->outbox(), [&](bool r) {
        ok = r;
        done = true;
    });
    const QDeadlineTimer deadline(5000);
    // qWait runs the event loop between checks, so queued work, the callback's delivery included,
    // can go on while the test waits.
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return ok;
}

// A ringing modem repeats RING and the caller line for as long as the call lasts. The test proves
// that these repeats are one call: one card and one row, not ten.
void IncomingCallsTest::tenRingsOfOneCallShowOneCard()
{
    QVERIFY(setUp());
    const int zhang = m_f->addCustomer("张三", "13900001111", "");
    QVERIFY(m_f->phone().send("clip-form long"));
    QVERIFY(m_f->phone().send("ring-every 60 10 13900001111"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    // With an interval of 60 ms the nine rings after the first take 540 ms, so 700 ms is enough
    // for a wrong second card to show up.
    CallFixture::settle(700); // the other nine rings and caller lines
    const QList<TFEditPerson*> cards = CallFixture::callerCards();
    QCOMPARE(cards.size(), 1);
    TFEditPerson* card = cards.first();
    QCOMPARE(card->windowTitle(), QStringLiteral("来电显示客户信息"));
    QCOMPARE(card->currentCustomId(), zhang);
    QCOMPARE(card->getIncallNum(), QStringLiteral("13900001111"));
    QVERIFY(card->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const auto calls = m_f->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["customid"].toInt(), zhang);
    // userdeffield1 keeps the number as it was received and userdeffield5 the mobile number taken
    // from it. They are equal here; unknownMobileCallerIsFilledIn shows them differing by a trunk
    // "0".
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("13900001111"));
    QCOMPARE(calls[0]["userdeffield2"].toString(), QStringLiteral("手机来电"));
    QCOMPARE(calls[0]["userdeffield5"].toString(), QStringLiteral("13900001111"));
    QVERIFY(calls[0]["userdeffield10"].toString().size() == 19);
    // Repeated rings have to be dropped quietly. The duplicate message belongs to a new call from
    // a caller whose card is still open, as in sameCallerWhileHisCardIsOpen.
    QVERIFY(!m_f->outbox()->logText().contains(QStringLiteral("重复的来电号码")));
}

// With setUp(false) the modem is not told to report callers, so the program has to fetch the
// number itself with AT+CLCC.
void IncomingCallsTest::ringQueryAsksTheModemForTheCaller()
{
    QVERIFY(setUp(false));
    // The mobile number is stored in the telephone field and the mobile field is empty, so the
    // card opens only if the lookup also searches that field for mobile callers.
    const int li = m_f->addCustomer("李四", "", "13800002222");
    QVERIFY(m_f->phone().send("clcc-fields 8"));
    // Forgets the commands recorded so far, so that the count of AT+CLCC below belongs to this
    // call alone.
    QVERIFY(m_f->phone().send("clear"));
    QVERIFY(m_f->phone().send("ring-every 80 4 13800002222"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    QCOMPARE(CallFixture::callerCards().first()->currentCustomId(), li);
    // Four rings 80 ms apart span 240 ms. Waiting 400 ms lets the last ones arrive, so a second
    // query would be counted.
    CallFixture::settle(400);
    // Asked once, at the second ring.
    QCOMPARE(m_f->phone().commands().count(QStringLiteral("AT+CLCC")), 1);
    QVERIFY(m_f->outbox()->logText().contains(QStringLiteral("处理来电开始")));
    QCOMPARE(m_f->calls().size(), 1);
    QCOMPARE(m_f->calls()[0]["customid"].toInt(), li);
}

void IncomingCallsTest::withheldCallerLeavesNoCard()
{
    QVERIFY(setUp());
    m_f->addCustomer("张三", "13900001111", "");
    // setUp has already sent AT+CLIP=1. Without this clearing, the wait below would be met by that
    // old command instead of the one the program sends during the call.
    QVERIFY(m_f->phone().send("clear"));
    QVERIFY(m_f->phone().send("ring-every 80 4 withheld"));
    // The second ring asks; the modem knows no number either, and is told to report callers.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->phone().commands().contains(QStringLiteral("AT+CLIP=1")), 5000);
    CallFixture::settle(300);
    // A call without a number leaves neither a card nor a row, even though a customer exists and
    // the modem was asked.
    QVERIFY(CallFixture::callerCards().isEmpty());
    QVERIFY(m_f->calls().isEmpty());
    QCOMPARE(m_f->phone().commands().count(QStringLiteral("AT+CLCC")), 1);
}

void IncomingCallsTest::landlineFromTheCallerIdModemInPieces()
{
    QVERIFY(setUp());
    // The number is stored with a hyphen, but the call brings 057187654321 without one. The lookup
    // has to treat both forms as the same number.
    const int wang = m_f->addCustomer("王五", "13700003333", "0571-87654321");
    // The doubled backslashes send the letters \r\n as text, which keeps the simulator command on
    // one line; the simulator turns them into real line ends.
    QVERIFY(m_f->callerId().send("emit \\r\\nATLINKOK\\r\\n"));
    // The simulator now hands out its output in small pieces. The reader has to collect a whole
    // line before it takes the number from it, or it would act on a shortened number.
    QVERIFY(m_f->callerId().send("split 3 30"));
    QVERIFY(m_f->callerId().send("num 057187654321"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    QCOMPARE(CallFixture::callerCards().first()->currentCustomId(), wang);
    QVERIFY(m_f->outbox()->logText().contains(QStringLiteral("专用猫连接OK.")));
    const auto calls = m_f->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("057187654321"));
    QCOMPARE(calls[0]["userdeffield2"].toString(), QStringLiteral("座机来电"));
    // The landline number is split into area code and local number: 057187654321 gives 0571 and
    // 87654321. The mobile field stays empty because this is no mobile number.
    QCOMPARE(calls[0]["userdeffield3"].toString(), QStringLiteral("0571"));
    QCOMPARE(calls[0]["userdeffield4"].toString(), QStringLiteral("87654321"));
    QCOMPARE(calls[0]["userdeffield5"].toString(), QString());
}

// Follows one call from the ring to the stored recording. The row is written when the card opens,
// recording starts when the handset is lifted, and hanging up completes that same row with the
// file and the duration.
void IncomingCallsTest::libraryCallIsRecordedWhileTheHandsetIsUp()
{
    QVERIFY(setUp());
    QTemporaryDir copies;
    // The flags go by position. In these tests the first is set where web searches are watched,
    // the second where an unknown caller may get a card, and the fourth where a recorder is docked
    // in the card. The path is the folder that receives the copies of recordings.
    m_f->setCallSettings(false, false, true, true, copies.path());
    const int zhang = m_f->addCustomer("张三", "13900001111", "");
    // The box reports "9" before the number; the setting drops it. Its thread calls back.
    m_f->library().fire(false, "\r\nNUM=913900001111\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    TFEditPerson* card = CallFixture::callerCards().first();
    QCOMPARE(card->currentCustomId(), zhang);
    auto* recorder = qobject_cast<TFRecordCall*>(card->dockedRecorder());
    QVERIFY(recorder);
    QCOMPARE(m_f->calls().size(), 1); // the recorder wrote the row
    FEditPerson = card;

    m_f->library().fire(false, "\r\nOFFHOOK\r\n\r\nOK\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(recorder->isRecording(), 5000);
    // Waits for real sound frames, not just the recording state, so that the file has content
    // before the clock is moved.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedFrames() > 0, 5000);
    // A call of a minute and five seconds.
    Clock::setRunningFrom(Clock::now().addSecs(65));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->lblTime->text(), QStringLiteral("0:01:05"), 5000);
    m_f->library().fire(false, "\r\nONHOOK\r\n\r\nOK\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 5000);

    const auto calls = m_f->calls();
    // Still one row: the end of the call has to update the row written at the start, not add
    // another.
    QCOMPARE(calls.size(), 1);
    const QString file = recorder->recordedFile();
    // The file name starts with the number after the leading "9" was dropped, so the setting has
    // to be applied before the recorder gets the number.
    QVERIFY2(QFileInfo(file).fileName().startsWith(QStringLiteral("13900001111_")), qPrintable(file));
    QVERIFY(file.startsWith(m_f->appPath() + QStringLiteral("Record/")));
    // The call record points at the copy in the recording folder.
    QCOMPARE(calls[0]["filename"].toString(), QDir(copies.path()).filePath(QFileInfo(file).fileName()));
    QVERIFY(QFile::exists(calls[0]["filename"].toString()));
    QVERIFY2(QRegularExpression("^0:01:0[5-6]$").match(calls[0]["recordtime"].toString()).hasMatch(),
        qPrintable(calls[0]["recordtime"].toString()));
    QProcess ogginfo;
    // Needs the ogginfo tool on the search path. If it cannot be started, waitForFinished returns
    // false and the test fails here, not at the comparison of its output.
    ogginfo.start("ogginfo", {file});
    QVERIFY(ogginfo.waitForFinished(10000));
    const QString info = QString::fromUtf8(ogginfo.readAllStandardOutput());
    QVERIFY2(info.contains("Rate: 11025") && info.contains("Channels: 1"), qPrintable(info));
}

void IncomingCallsTest::unknownCallerGetsANewCardAndAWebSearch()
{
    QVERIFY(setUp());
    // Has to exist before the call comes in, so that the search address is caught here and
    // counted.
    UrlCatcher urls({QStringLiteral("https")});
    m_f->setCallSettings(true, true);
    // New customers go into the default directory.
    QFile nodeId(m_f->appPath() + "nodeid.ini");
    QVERIFY(nodeId.open(QIODevice::WriteOnly));
    nodeId.write("1\r\n");
    // Closing writes the buffered content to disk, so the program finds the complete file when the
    // call arrives.
    nodeId.close();
    QVERIFY(m_f->callerId().send("num 057188886666"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    TFEditPerson* card = CallFixture::callerCards().first();
    QCOMPARE(card->windowTitle(), QStringLiteral("新来电添加客户"));
    // 057188886666 is divided on the new card: 0571 goes into the area code field and only
    // 88886666 into the telephone field.
    QCOMPARE(card->record().text("ContactTel"), QStringLiteral("88886666"));
    QCOMPARE(card->record().text("userDefField3"), QStringLiteral("0571"));
    // The number was filled in by the program, not typed, yet it has to count as a change of the
    // telephone field.
    QVERIFY(card->marks().telChanged);
    QCOMPARE(urls.opened.size(), 1);
    QCOMPARE(urls.opened[0].host(), QStringLiteral("www.baidu.com"));
    QCOMPARE(urls.opened[0].path(), QStringLiteral("/s"));
    // The search text joins area code and local number with a hyphen. It is compared fully
    // decoded, so the way the address is escaped does not matter.
    QCOMPARE(QUrlQuery(urls.opened[0]).queryItemValue("wd", QUrl::FullyDecoded), QStringLiteral("0571-88886666"));
    QCOMPARE(QUrlQuery(urls.opened[0]).queryItemValue("cl"), QStringLiteral("3"));
    QCOMPARE(m_f->calls().size(), 1);
    // A row with customer id -1 belongs to a caller who is not a customer yet. Saving the card
    // below has to replace it with the new id.
    QCOMPARE(m_f->calls()[0]["customid"].toInt(), -1);

    // Saving the new customer takes this call's record along.
    card->setFieldValue("CustomName", QStringLiteral("新客户"));
    QVERIFY2(card->SaveCustomer(), qPrintable(m_f->messages().texts().join('|')));
    QCOMPARE(m_f->calls()[0]["customid"].toInt(), card->currentCustomId());

    // The second engine, chosen by its flag file.
    QFile flag(m_f->appPath() + "GoogleFlag.txt");
    QVERIFY(flag.open(QIODevice::WriteOnly));
    // The flag file is left empty: its presence alone switches the search engine, and nothing is
    // read from its content.
    flag.close();
    // This number has no area code, so the search text is expected without a hyphen.
    QVERIFY(m_f->callerId().send("num 88887777"));
    QTRY_COMPARE_WITH_TIMEOUT(urls.opened.size(), 2, 5000);
    QCOMPARE(urls.opened[1].path(), QStringLiteral("/search"));
    QCOMPARE(QUrlQuery(urls.opened[1]).queryItemValue("q"), QStringLiteral("88887777"));
}

void IncomingCallsTest::unknownMobileCallerIsFilledIn()
{
    QVERIFY(setUp());
    m_f->setCallSettings(false, true);
    // A mobile number with a trunk "0": searched and filled in without it, recorded as received.
    m_f->outbox()->incomingCalls()->phoneAppCall("013912345678");
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    TFEditPerson* card = CallFixture::callerCards().first();
    QCOMPARE(card->record().text("mobileNo"), QStringLiteral("13912345678"));
    QCOMPARE(card->record().text("MobileType"), QStringLiteral("移动"));
    // As with landlines, the number filled in by the program counts as a change of the mobile
    // field.
    QVERIFY(card->marks().mobileChanged);
    const auto calls = m_f->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["userdeffield1"].toString(), QStringLiteral("013912345678"));
    QCOMPARE(calls[0]["userdeffield5"].toString(), QStringLiteral("13912345678"));
}

void IncomingCallsTest::severalCustomersOpenTheList()
{
    QVERIFY(setUp());
    const int a = m_f->addCustomer("甲", "", "87654321");
    const int b = m_f->addCustomer("乙", "", "0571-87654321");
    // This mobile number ends in the same eight digits, 87654321, but is a different number. If
    // the lookup compared only endings, the list would have three entries instead of two.
    m_f->addCustomer("丙", "13987654321", "");
    QList<int> listed;
    // Must be set up before the call. The list is a modal window that holds its own event loop, so
    // the handler has to be waiting to read the rows and close it.
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        for (int r = 0; r < list->ADOQry_person()->rowCount(); ++r)
            listed << list->ADOQry_person()->value(r, "CustomId").toInt();
        list->close();
    });
    QVERIFY(m_f->callerId().send("num 87654321"));
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 2, 5000);
    // The order of rows in the list is not part of the check. After sorting, a comes before b
    // because customer ids rise with each insert.
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, (QList<int> {a, b}));
    QVERIFY(CallFixture::callerCards().isEmpty());
    // The list records the call when a customer is chosen from it; nothing yet.
    QVERIFY(m_f->calls().isEmpty());
}

void IncomingCallsTest::lockedWindowShowsNothing()
{
    QVERIFY(setUp());
    m_f->addCustomer("张三", "13900001111", "");
    LockState::setLocked(true);
    m_f->outbox()->incomingCalls()->phoneAppCall("13900001111");
    // The log line shows that the call has been handled. Checking for missing cards before it
    // appears would pass simply because nothing had happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->outbox()->logText().contains(QStringLiteral("已锁定界面，不能弹屏！")), 5000);
    CallFixture::settle(100);
    QVERIFY(CallFixture::callerCards().isEmpty());
    QVERIFY(m_f->calls().isEmpty());
}

void IncomingCallsTest::sameCallerWhileHisCardIsOpen()
{
    QVERIFY(setUp());
    m_f->addCustomer("张三", "13900001111", "");
    QVERIFY(m_f->phone().send("ring 13900001111"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    // Ends the first call. Without it the next ring could pass for another ring of the same call,
    // which is dropped without the message expected below.
    QVERIFY(m_f->phone().send("hangup cend"));
    CallFixture::settle(100);
    // A new call of the same caller, written with a trunk "0", while his card is still up.
    QVERIFY(m_f->phone().send("ring 013900001111"));
    // The message quotes the number as received, with its "0", although the comparison has to
    // ignore that digit to recognise the open card.
    QTRY_VERIFY_WITH_TIMEOUT(m_f->outbox()->logText().contains(QStringLiteral("重复的来电号码：013900001111")), 5000);
    QCOMPARE(CallFixture::callerCards().size(), 1);
    QCOMPARE(m_f->calls().size(), 1);
}

void IncomingCallsTest::shortNumbersNeverOpenAMobileCard()
{
    QVERIFY(setUp());
    m_f->setCallSettings(false, false);
    m_f->addCustomer("张三", "13912345678", "");
    // Two of the numbers are endings of the customer's 13912345678: its last eight digits and its
    // last ten. The lookup must not take either of them for the customer. The calls are still
    // recorded, with customer id -1.
    for (const char* number : {"12345678", "110", "3912345678"}) {
        QVERIFY(m_f->callerId().send(QStringLiteral("num %1").arg(number)));
        // The size is checked first because last() must not be called on an empty list. Comparing
        // the number makes sure that the row of this round is seen, not that of the round before.
        QTRY_VERIFY_WITH_TIMEOUT(m_f->calls().size() > 0 && m_f->calls().last()["userdeffield1"] == number, 5000);
        QCOMPARE(m_f->calls().last()["customid"].toInt(), -1);
    }
    QVERIFY(CallFixture::callerCards().isEmpty());
}

void IncomingCallsTest::badNumbersAreDropped()
{
    QVERIFY(setUp());
    m_f->setCallSettings(true, true);
    UrlCatcher urls({QStringLiteral("https")});
    // Caller lines with a path, with a quote and dashes, with no closing quote, and with letters.
    // None of them is a plain number, so each has to be dropped before it reaches the lookup, the
    // call row or the web search.
    for (const char* text : {"\\r\\n+CLIP: \\\"../etc/x\\\",129\\r\\n", "\\r\\n+CLIP: \\\"139';--\\\",129\\r\\n",
             "\\r\\n+CLIP: \\\"13900001111", "\\r\\n+CLIP: \\\"abc\\\",129\\r\\n"}) {
        QVERIFY(m_f->phone().send(QStringLiteral("emit %1").arg(text)));
    }
    // The other three sources follow with numbers of the same kind, because each brings its text
    // in by a different way.
    QVERIFY(m_f->callerId().send("emit \\r\\nNUM=../../x\\r\\nNUM=12a4\\r\\n"));
    m_f->library().fire(false, "\r\nNUM=1390'0\r\n");
    m_f->outbox()->incomingCalls()->phoneAppCall(QStringLiteral("13900001111&evil=1"));
    // There is no event to wait for when input is dropped, so a fixed time is allowed before the
    // three checks for emptiness.
    CallFixture::settle(400);
    QVERIFY(CallFixture::callerCards().isEmpty());
    QVERIFY(m_f->calls().isEmpty());
    QVERIFY(urls.opened.isEmpty());
    // The port still works: a proper number afterwards shows.
    QVERIFY(m_f->phone().send("emit \\r\\n"));
    QVERIFY(m_f->callerId().send("num 88886666"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
}

void IncomingCallsTest::chattyModemStaysBounded()
{
    QVERIFY(setUp());
    m_f->addCustomer("张三", "13900001111", "");
    // Status lines every few milliseconds, and noise without line ends.
    QVERIFY(m_f->phone().send("chatter 2 \\r\\n^RSSI:18\\r\\n^BOOT:123,0,0,0,56\\r\\n+CMTI: \\\"SM\\\",1\\r\\n"));
    // 6000 characters without a line end must not block the port: the number sent to the same port
    // further down still has to be recognised.
    QVERIFY(m_f->callerId().send(QStringLiteral("emit ") + QString(6000, QLatin1Char('x'))));
    CallFixture::settle(600);
    QVERIFY(m_f->phone().send("ring 13900001111"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    QVERIFY(m_f->callerId().send("num 88886666"));
    // The known caller on the phone and the unknown one on the caller-id modem give one row each,
    // so both ports still deliver.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls().size(), 2, 5000);
    QVERIFY(m_f->phone().send("chatter off"));
    QCOMPARE(m_f->calls().size(), 2);
}

void IncomingCallsTest::phoneAppCallsShowOncePerCall()
{
    QVERIFY(setUp());
    m_f->addCustomer("张三", "13900001111", "");
    IncomingCalls* calls = m_f->outbox()->incomingCalls();
    calls->phoneAppCall("13900001111");
    // The same caller in international form. Without its +86 it equals the number before, so the
    // two reports are one call and leave one card and one row.
    calls->phoneAppCall("+8613900001111");
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    CallFixture::settle(100);
    QCOMPARE(m_f->calls().size(), 1);

    // The end of the call reaches the window registered for it, once.
    auto* dial = new TFOnlyDial;
    m_f->outbox()->SetDialupHandle(dial);
    calls->phoneAppCallEnded();
    QTRY_VERIFY_WITH_TIMEOUT(dial->statusText().contains(QStringLiteral("通话结束。")), 5000);
    // The registration is cleared once the window has been told, so a later end of a call cannot
    // reach this window again.
    QCOMPARE(m_f->outbox()->dialupHandle(), nullptr);
    delete dial;
}

void IncomingCallsTest::ringWhileSendingStopsTheRun()
{
    QVERIFY(setUp());
    m_f->box().setPacing("0", "1", "0");
    for (int i = 0; i < 5; ++i)
        m_f->box().queue(QStringLiteral("1350000000%1").arg(i), QStringLiteral("消息%1").arg(i));
    // Slows the simulator's answer to sending, so that the ring below arrives while the run is
    // still busy.
    QVERIFY(m_f->phone().send("delay SEND 0 400"));
    // Created before the run starts, so the signal that ends it cannot be missed.
    QSignalSpy finished(m_f->outbox(), &TFSmsState::runFinished);
    m_f->outbox()->refreshGrid();
    m_f->outbox()->BB_DealSms->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->outbox()->isSending(), 5000);
    QVERIFY(m_f->phone().send("ring"));
    QVERIFY(finished.wait(20000));
    QVERIFY(m_f->outbox()->logText().contains(QStringLiteral("无法处理来电，忙着呢。")));
    // Messages left in the queue show that the run was stopped by the ring and did not simply
    // finish all five.
    QVERIFY(m_f->box().queued() > 0);
}

void IncomingCallsTest::handsetGoesToTheDialWindowFirst()
{
    QVERIFY(setUp());
    m_f->setCallSettings(false, false, false, true);
    m_f->addCustomer("张三", "13900001111", "");
    QVERIFY(m_f->phone().send("ring 13900001111"));
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 5000);
    auto* recorder = qobject_cast<TFRecordCall*>(CallFixture::callerCards().first()->dockedRecorder());
    QVERIFY(recorder);
    // While this window exists it receives the handset events, and the recorder docked in the card
    // must not start.
    auto* dial = new TFOnlyDial;
    QVERIFY(m_f->callerId().send("hook off"));
    QTRY_VERIFY_WITH_TIMEOUT(dial->isHandsetLifted(), 5000);
    QVERIFY(!recorder->isRecording());
    delete dial;
    // Puts the handset down again, so that the next "hook off" is a new lift. With the dial window
    // gone, that lift goes to the recorder.
    QVERIFY(m_f->callerId().send("hook on"));
    QVERIFY(m_f->callerId().send("hook off"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->isRecording(), 5000);
    QVERIFY(m_f->callerId().send("hook on"));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 5000);
}

void IncomingCallsTest::aBookWithoutTheIndexIsReadInTheBackground()
{
    // A book of 3000 customers written before the index existed (as after an upgrade).
    int last = -1;
    // setUp cannot be used here because it passes no step for filling the database. The customers
    // go in first; then the triggers and the index rows they left are removed, which gives a full
    // book with an empty index.
    QVERIFY(m_f->start(QStringLiteral("专用猫"), [&] {
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        // One transaction for the 3000 inserts means one commit instead of 3000, which keeps the
        // test quick.
        Db::Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            Db::exec(db, "insert into S_CustomInfo (CustomName, mobileNo, nodeId) values (?, ?, 1)",
                {QStringLiteral("客户%1").arg(i), QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))});
        QVERIFY(tx.commit());
        last = Db::scalar(db, "select max(CustomId) from S_CustomInfo").toInt();
        Db::exec(db, "drop trigger if exists TR_CustomInfo_PhoneInsert");
        Db::exec(db, "drop trigger if exists TR_CustomInfo_PhoneUpdate");
        Db::exec(db, "drop trigger if exists TR_CustomInfo_PhoneDelete");
        Db::exec(db, "delete from S_CustomPhone");
        Db::exec(db, "delete from S_CustomPhoneDirty");
    }));
    m_f->messages().allowOthers(mrOk);
    // A call at once finds the last customer of the book.
    m_f->outbox()->incomingCalls()->phoneAppCall("13900002999");
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 10000);
    QCOMPARE(CallFixture::callerCards().first()->currentCustomId(), last);
    // Each customer has one number, so a finished index holds exactly 3000 rows. The call above
    // has to be answered whether or not this work is done.
    QTRY_COMPARE_WITH_TIMEOUT(
        Db::scalar(DM_ADOConn->ADOConn(), "select count(*) from S_CustomPhone").toInt(), 3000, 10000);
}

void IncomingCallsTest::aSwitchedDatabaseFindsItsCallers_data()
{
    // writtenElsewhere is the number of customers put into the file over a plain connection before
    // the switch. addedAfterSwitch makes the caller a customer added through the fixture
    // afterwards.
    QTest::addColumn<int>("writtenElsewhere");
    QTest::addColumn<bool>("addedAfterSwitch");
    // A fresh file from the shipped empty database, its customers written by the program after the switch.
    QTest::newRow("new book") << 0 << true;
    // A file whose customers another program wrote: a few are read at once, a large book in the background.
    QTest::newRow("small book written elsewhere") << 3 << false;
    QTest::newRow("large book written elsewhere") << 2500 << false;
}

void IncomingCallsTest::aSwitchedDatabaseFindsItsCallers()
{
    QFETCH(int, writtenElsewhere);
    QFETCH(bool, addedAfterSwitch);
    QVERIFY(setUp(false));
    const QString other = m_f->appPath() + QStringLiteral("other.mdb");
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp"), other));
    // QFile::copy also copies the permissions, so a read-only shipped file would give a copy that
    // cannot be written.
    QFile::setPermissions(other, QFile::permissions(other) | QFileDevice::WriteOwner);
    if (writtenElsewhere > 0) {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("elsewhere"));
        plain.setDatabaseName(other);
        QVERIFY(plain.open());
        {
            Db::Transaction tx(plain);
            for (int i = 0; i < writtenElsewhere; ++i)
                QVERIFY(Db::exec(plain, "insert into S_CustomInfo (CustomName, mobileNo, nodeId) values (?, ?, 1)",
                    {QStringLiteral("客户%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'))}));
            QVERIFY(tx.commit());
        }
        plain.close();
        // Gives up the last handle on the connection. QSqlDatabase::removeDatabase requires that
        // no copy of it is still in use.
        plain = {};
        QSqlDatabase::removeDatabase(QStringLiteral("elsewhere"));
    }
    // The customers of the file before are not callers any more.
    m_f->addCustomer("张三", "13900001111", "");

    QString error;
    QVERIFY2(DM_ADOConn->connectTo(other, &error), qPrintable(error));
    int last = Db::scalar(DM_ADOConn->ADOConn(), "select max(CustomId) from S_CustomInfo").toInt();
    // The last customer written: 3 gives 13800000002 and 2500 gives 13800002499. With none written
    // the value is meaningless and is replaced below.
    QString number = QStringLiteral("1380000%1").arg(writtenElsewhere - 1, 4, 10, QLatin1Char('0'));
    if (addedAfterSwitch) {
        number = QStringLiteral("13811112222");
        last = m_f->addCustomer("李四", number, "");
    }
    m_f->outbox()->incomingCalls()->phoneAppCall(number);
    QTRY_COMPARE_WITH_TIMEOUT(CallFixture::callerCards().size(), 1, 10000);
    QCOMPARE(CallFixture::callerCards().first()->currentCustomId(), last);
    // Gives 1, 3 and 2500 for the three rows. The customer of the previous file must not be
    // counted, as the index belongs to the open database.
    const int indexed = writtenElsewhere + (addedAfterSwitch ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        Db::scalar(DM_ADOConn->ADOConn(), "select count(distinct CustomId) from S_CustomPhone").toInt(), indexed,
        10000);
}

ORVANE_TEST_CLASS(IncomingCallsTest)
#include "tst_incomingcalls.moc"

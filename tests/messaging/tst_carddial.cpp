/*
 * Checks dialing a customer through a phone on the network, first as plain rules and then from a
 * click on the customer card. The rule tests call PhoneDial and DialSetup directly and need no
 * database. For the others, startOutbox() connects simulated phones, writeDialSetup() may lay down
 * the dial settings, and card() stores and opens the customer; a click on a label then dials, and
 * the signal, toast, simulator events and call records show the outcome. init() tells the two
 * kinds apart by function name, so a new test that needs the database must match its condition.
 */
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "followup/MySch.h"
#include "messaging/CardNetworkDial.h"
#include "messaging/MessagingCommands.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneDial.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/Peers.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Writes a dial setup file holding the given local area code, long-distance prefix and default
// phone. An empty argument leaves its element empty.
void writeDialSetup(const QString& path, const QString& local, const QString& prefix, const QString& phone)
{
    // The placeholders are filled by number, not by position: %3, the phone, comes before %2, the
    // prefix, in the text. The blanks around %2 test the reader, which must return "17951" without
    // them.
    const QString xml
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<拨号设置><MyNode>"
                         "<本地区号>%1</本地区号><默认拨号手机>%3</默认拨号手机><座机拨打外线先拨>9</座机拨打外线先拨>"
                         "<手机拨打长途电话先拨> %2 </手机拨打长途电话先拨></MyNode></拨号设置>\r\n")
              .arg(local, prefix, phone);
    // Written in GB2312 by iconv, as the dialing window writes it.
    QString error;
    const QByteArray gb = Peers::run(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("GB2312")}, xml.toUtf8(),
        &error);
    QFile file(path);
    if (!error.isEmpty() || !file.open(QIODevice::WriteOnly))
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(error));
    file.write(gb);
}

} // namespace

/** Dialing a customer through a phone on the network: the number, the dial string, the phone, the card. */
class CardDialTest : public QObject
{
    Q_OBJECT
private slots:
    void telephoneNumber_data();
    void telephoneNumber();
    void dialString_data();
    void dialString();
    void phoneForDial();
    void dialSetupFile();

    void init();
    void cleanup();
    void cardDialsTheTelephone();
    void cardDialsTheMobileOfAnotherArea();
    void defaultPhoneOfSeveral();
    void refusedDialLeavesNoRecord();
    void refusals_data();
    void refusals();

private:
    // The flag makes the simulated phones stay silent, for the case where none is found online.
    bool startOutbox(int phones, bool silent = false);
    TFEditPerson* card(const QString& tel, const QString& mobile, const QString& area);
    int callRecords();

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<PhoneSimulator> m_sim;
    // Guarded pointers turn null if the object is destroyed elsewhere, so the deletes in cleanup()
    // cannot hit the same object twice.
    QPointer<TFSmsState> m_outbox;
    QPointer<TFEditPerson> m_card;
};

// The number is the first run of at least five digits, once the customer's area code has been
// taken off the front. Later runs, such as a mobile after a comma, are ignored.
void CardDialTest::telephoneNumber_data()
{
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("number");
    QTest::newRow("area, hyphen, number, comma, mobile")
        << QStringLiteral("0571-87654321,13800138000") << QStringLiteral("0571") << QStringLiteral("87654321");
    QTest::newRow("area run into the number")
        << QStringLiteral("057187654321") << QStringLiteral("0571") << QStringLiteral("87654321");
    // The run 1234 has only four digits and is passed over, so 56789 is the result even without an
    // area code to compare.
    QTest::newRow("no area, four then five digits")
        << QStringLiteral("1234 56789") << QString() << QStringLiteral("56789");
    // The 010 does not equal the area 0571, but it is too short to be a number and is skipped for
    // that reason.
    QTest::newRow("short run of another area")
        << QStringLiteral("010-87654321") << QStringLiteral("0571") << QStringLiteral("87654321");
    QTest::newRow("only short runs") << QStringLiteral("0571 123") << QStringLiteral("0571") << QString();
    QTest::newRow("no digits") << QStringLiteral("前台") << QString() << QString();
}

void CardDialTest::telephoneNumber()
{
    QFETCH(QString, tel);
    QFETCH(QString, area);
    QFETCH(QString, number);
    QCOMPARE(PhoneDial::telephoneNumber(tel, area), number);
}

// A number of the local area, or without an area, is dialled as it is. For another area the result
// depends on whether it is a mobile number and whether a long-distance prefix is set.
void CardDialTest::dialString_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("dialled");
    QTest::newRow("local") << QStringLiteral("87654321") << QStringLiteral("0571") << QStringLiteral("0571")
                           << QStringLiteral("17951") << QStringLiteral("87654321");
    QTest::newRow("no area") << QStringLiteral("13800138000") << QString() << QStringLiteral("0571")
                             << QStringLiteral("17951") << QStringLiteral("13800138000");
    // 17951, then 0, then 13800138000 gives 17951013800138000. The area 010 only decides that the
    // call is long distance and is not dialled itself.
    QTest::newRow("mobile of another area")
        << QStringLiteral("13800138000") << QStringLiteral("010") << QStringLiteral("0571") << QStringLiteral("17951")
        << QStringLiteral("17951013800138000");
    // Without a prefix the mobile number is left bare: the 0 is added only together with the
    // prefix.
    QTest::newRow("mobile, no prefix") << QStringLiteral("13800138000") << QStringLiteral("010")
                                       << QStringLiteral("0571") << QString() << QStringLiteral("13800138000");
    // A landline does need its area code: 17951, then 010, then 87654321. Without a prefix the
    // area and the number remain.
    QTest::newRow("landline of another area")
        << QStringLiteral("87654321") << QStringLiteral("010") << QStringLiteral("0571") << QStringLiteral("17951")
        << QStringLiteral("1795101087654321");
    QTest::newRow("landline, no prefix") << QStringLiteral("87654321") << QStringLiteral("010")
                                         << QStringLiteral("0571") << QString() << QStringLiteral("01087654321");
}

void CardDialTest::dialString()
{
    QFETCH(QString, number);
    QFETCH(QString, area);
    QFETCH(QString, local);
    QFETCH(QString, prefix);
    QFETCH(QString, dialled);
    DialSettings setup;
    setup.localAreaCode = local;
    setup.mobileLong = prefix;
    QCOMPARE(PhoneDial::dialString(number, area, setup), dialled);
}

// The default phone is used if it is online, otherwise the first phone in the list. The result is
// empty only when the list is, so the later checks may dereference it.
void CardDialTest::phoneForDial()
{
    const QList<OnlinePhone> two {
        {QStringLiteral("127.10.0.2"), QStringLiteral("A")}, {QStringLiteral("127.10.0.3"), QStringLiteral("B")}};
    QVERIFY(!PhoneDial::phoneForDial({}, QStringLiteral("A")));
    QCOMPARE(PhoneDial::phoneForDial(two, QString())->equip, QStringLiteral("A"));
    QCOMPARE(PhoneDial::phoneForDial(two, QStringLiteral("B"))->equip, QStringLiteral("B"));
    QCOMPARE(PhoneDial::phoneForDial(two, QStringLiteral("C"))->equip, QStringLiteral("A"));
    // mid(1) leaves only phone B, so the configured A is absent and the choice falls to B.
    QCOMPARE(PhoneDial::phoneForDial(two.mid(1), QStringLiteral("A"))->equip, QStringLiteral("B"));
}

void CardDialTest::dialSetupFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(DialSetup::fileName());
    // The file has not been written yet: a missing file reads as empty settings and is not an
    // error.
    QVERIFY(DialSetup::read(path).localAreaCode.isEmpty());
    writeDialSetup(path, QStringLiteral("0571"), QStringLiteral("17951"), QStringLiteral("华为 P30"));
    const DialSettings setup = DialSetup::read(path);
    QCOMPARE(setup.localAreaCode, QStringLiteral("0571"));
    QCOMPARE(setup.mobileLong, QStringLiteral("17951"));
    QCOMPARE(setup.defaultMobile, QStringLiteral("华为 P30"));
    // Missing elements read as empty; another root reads as nothing.
    QFile file(path);
    // WriteOnly truncates, so nothing of the GB2312 version remains and the missing elements are
    // truly absent.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The element names are written as UTF-8 bytes. The declaration names no encoding, so the XML
    // default of UTF-8 applies, which also tests the reader with a second encoding.
    file.write(
        "<?xml version=\"1.0\"?><\xe6\x8b\xa8\xe5\x8f\xb7\xe8\xae\xbe\xe7\xbd\xae><MyNode>"
        "<\xe6\x9c\xac\xe5\x9c\xb0\xe5\x8c\xba\xe5\x8f\xb7>010</\xe6\x9c\xac\xe5\x9c\xb0\xe5\x8c\xba\xe5\x8f\xb7>"
        "</MyNode></\xe6\x8b\xa8\xe5\x8f\xb7\xe8\xae\xbe\xe7\xbd\xae>");
    // The content has to be flushed before DialSetup::read() opens the same path.
    file.close();
    QCOMPARE(DialSetup::read(path).localAreaCode, QStringLiteral("010"));
    QVERIFY(DialSetup::read(path).mobileLong.isEmpty());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><Other><MyNode><x>1</x></MyNode></Other>");
    file.close();
    QVERIFY(DialSetup::read(path).localAreaCode.isEmpty());
}

namespace {
// Fetches the dial object that card() had registered. A card without one ends the whole run
// through qFatal(), since each caller uses the result at once.
CardNetworkDial* dialOf(TFEditPerson* card)
{
    auto* dial = qobject_cast<CardNetworkDial*>(card->networkDial());
    if (!dial)
        qFatal("the card has no network dial");
    return dial;
}
} // namespace

void CardDialTest::init()
{
    // Only the tests that open a customer card pay for a folder and a database. For the rest the
    // members stay null, which cleanup() has to allow for.
    if (QString::fromLatin1(QTest::currentTestFunction()).startsWith(QLatin1String("card"))
        || QTest::currentTestFunction() == QByteArray("defaultPhoneOfSeveral")
        || QTest::currentTestFunction() == QByteArray("refusedDialLeavesNoRecord")
        || QTest::currentTestFunction() == QByteArray("refusals")) {
        m_folder = std::make_unique<AppFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        QVERIFY(m_folder->openDataModule());
        // The value 1234 is also given to the simulator in startOutbox() and appears as RAND in
        // the dial command, so the places must be changed together.
        QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
            QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = '1234', Comport = '关闭', "
                           "TelPort = '关闭'")));
        DM_ADOConn->SelectComSetup();
        // card() files its customer under class 901, so this node has to exist first.
        QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
            QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (901, '客户', 901)")));
        // The phone's answer to a dial is awaited 1 s: enough for a busy machine.
        Clock::setTimeScale(0.2);
    }
}

// Runs after the plain rule tests as well, where nothing was created: deleting a null pointer does
// nothing, and the two owners are tested first. The card and the outbox go before the simulator
// and the database they work with.
void CardDialTest::cleanup()
{
    delete m_card.data();
    delete m_outbox.data();
    delete FMySch.data();
    m_sim.reset();
    Clock::setTimeScale(1);
    if (m_messages) {
        VERIFY_MESSAGES(*m_messages);
        m_messages.reset();
    }
    if (m_folder) {
        m_folder->closeDataModule();
        m_folder.reset();
    }
}

// Starts the simulated phones and then an outbox that looks for them. It returns false at the
// first step that fails, and true does not yet mean a phone is online: callers that need one wait
// for onlinePhones().
bool CardDialTest::startOutbox(int phones, bool silent)
{
    m_sim = std::make_unique<PhoneSimulator>(phones, QStringLiteral("1234"));
    QString error;
    if (!m_sim->start(&error))
        return false;
    // Phones are numbered from 1. The mode is set before the outbox exists, so a silent phone has
    // no chance to answer its first search.
    for (int phone = 1; silent && phone <= phones; ++phone)
        m_sim->set(phone, {{"udp_mode", "silent"}});
    if (!m_sim->sync())
        return false;
    m_outbox = makeWifiOutbox(*m_sim, m_folder->file(QStringLiteral("none")));
    // The program reaches the outbox through this global, so it must be set before the card dials.
    FSmsState = m_outbox;
    return m_outbox != nullptr;
}

// Stores customer 7 with the given numbers and opens the card on it. The row comes first because
// EditState() looks the customer up by id. Id 7 is also what callRecords() counts by.
TFEditPerson* CardDialTest::card(const QString& tel, const QString& mobile, const QString& area)
{
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into S_CustomInfo (CustomId, CustomName, nodeId, ContactTel, mobileNo, userDefField3) "
                       "values (7, '张三', 901, ?, ?, ?)"),
        {tel, mobile, area});
    // The dial as the program registers it with the card.
    MessagingCommands::install();
    m_card = new TFEditPerson;
    // The test keeps ownership: the card must not free itself on closing, because cleanup()
    // deletes it.
    m_card->setFreeOnClose(false);
    m_card->EditState(QStringLiteral("7"));
    m_card->show();
    return m_card;
}

// Counts the outgoing mobile calls recorded for customer 7. One means that the dial was confirmed,
// and zero is expected after each refusal.
int CardDialTest::callRecords()
{
    return Db::scalar(DM_ADOConn->ADOConn(),
        QStringLiteral("select count(*) from S_TelRecord where userDefField2 = '手机去电' and CustomId = 7"))
        .toInt();
}

void CardDialTest::cardDialsTheTelephone()
{
    QVERIFY(startOutbox(1));
    // A click before the phone is online would end in the "no phone" refusal, so the test waits up
    // to 8 s for it.
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 1; }, 8000));
    writeDialSetup(m_folder->file(DialSetup::fileName()), QStringLiteral("0571"), QString(), QString());
    // From "0571-87654321,13800138000" the area is taken off and the mobile ignored. As 0571 is
    // also the local area, 87654321 is dialled without any prefix.
    TFEditPerson* c = card(QStringLiteral("0571-87654321,13800138000"), QString(), QStringLiteral("0571"));
    // The spy has to be connected before the click, or a quick answer would be missed.
    QSignalSpy dialled(dialOf(c), &CardNetworkDial::dialled);
    QTest::mouseClick(c->findChild<QLabel*>(QStringLiteral("lblContactTel")), Qt::LeftButton);
    QVERIFY(dialled.wait(5000));
    QCOMPARE(dialled.first().at(0).toString(), QStringLiteral("Phone1"));
    QCOMPARE(dialled.first().at(1).toString(), QStringLiteral("87654321"));
    // The simulator reports what it received on its own time: wait for the report, not for the dial alone.
    QVERIFY(m_sim->waitFor([&] {
        for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp"), 1))
            if (e.value("text").toString() == QLatin1String("<SCMD=5/><RAND=1234/><MSG=87654321/>"))
                return true;
        return false;
    }));
    QVERIFY(dialOf(c)->toast());
    QCOMPARE(dialOf(c)->toast()->text(), QStringLiteral(" 正在通过手机Phone1拨打电话:87654321 "));
    QCOMPARE(callRecords(), 1);
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select userDefField1 from S_TelRecord")).toString(),
        QStringLiteral("87654321"));
    // The toast goes by itself.
    QVERIFY(QTest::qWaitFor([&] { return !dialOf(c)->toast(); }, 5000));
}

void CardDialTest::cardDialsTheMobileOfAnotherArea()
{
    QVERIFY(startOutbox(1));
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 1; }, 8000));
    writeDialSetup(m_folder->file(DialSetup::fileName()), QStringLiteral("0571"), QStringLiteral("17951"), QString());
    // The blanks around the mobile number must not reach the dial string. The customer's area 010
    // differs from the local 0571, so the prefix and a 0 are put in front.
    TFEditPerson* c = card(QString(), QStringLiteral(" 13800138000 "), QStringLiteral("010"));
    QSignalSpy dialled(dialOf(c), &CardNetworkDial::dialled);
    QTest::mouseClick(c->findChild<QLabel*>(QStringLiteral("lblMobile")), Qt::LeftButton);
    QVERIFY(dialled.wait(5000));
    QCOMPARE(dialled.first().at(1).toString(), QStringLiteral("17951013800138000"));
    QCOMPARE(callRecords(), 1);
}

void CardDialTest::defaultPhoneOfSeveral()
{
    QVERIFY(startOutbox(2));
    // Both phones must be online before the click. With only Phone1 found, the choice would fall
    // back to it and the test would fail for the wrong reason.
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 2; }, 8000));
    writeDialSetup(m_folder->file(DialSetup::fileName()), QString(), QString(), QStringLiteral("Phone2"));
    TFEditPerson* c = card(QString(), QStringLiteral("13800138000"), QString());
    QSignalSpy dialled(dialOf(c), &CardNetworkDial::dialled);
    QTest::mouseClick(c->findChild<QLabel*>(QStringLiteral("lblMobile")), Qt::LeftButton);
    QVERIFY(dialled.wait(5000));
    QCOMPARE(dialled.first().at(0).toString(), QStringLiteral("Phone2"));
    // Phone 2's report stands for the dial having gone out; phone 1 must have none by then.
    QVERIFY(m_sim->waitFor([&] {
        // Code 5 is the dial command, the same that appears as SCMD=5 in the telephone test.
        for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp"), 2))
            if (e.value("code").toInt() == 5)
                return true;
        return false;
    }));
    int dialsOf1 = 0;
    // Adds 1 for each dial event of phone 1, since the comparison converts to 0 or 1.
    for (const QJsonObject& e : m_sim->eventsOf(QStringLiteral("udp"), 1))
        dialsOf1 += e.value("code").toInt() == 5;
    QCOMPARE(dialsOf1, 0);
}

// A call record is written only after the phone has confirmed the dial. No setup file is written
// here, so the settings read as empty and the only phone is chosen.
void CardDialTest::refusedDialLeavesNoRecord()
{
    QVERIFY(startOutbox(1));
    // The phone stays online but gives no answer to a dial, which separates this case from having
    // no phone at all.
    m_sim->set(1, {{"dial", "none"}});
    QVERIFY(m_sim->sync());
    QVERIFY(m_sim->waitFor([&] { return m_outbox->onlinePhones().count() == 1; }, 8000));
    TFEditPerson* c = card(QString(), QStringLiteral("13800138000"), QString());
    QSignalSpy dialled(dialOf(c), &CardNetworkDial::dialled);
    QTest::mouseClick(c->findChild<QLabel*>(QStringLiteral("lblMobile")), Qt::LeftButton);
    // The phone never confirms: no toast, no call record; the outbox log says why.
    QVERIFY(m_sim->waitFor([&] { return m_outbox->logText().contains(QStringLiteral("拨号失败：超时。")); }, 5000));
    // These checks mean something only after the timeout has been logged. Made right after the
    // click, they would pass while the dial was still waiting.
    QCOMPARE(dialled.count(), 0);
    QVERIFY(!dialOf(c)->toast());
    QCOMPARE(callRecords(), 0);
}

// Each row has one reason for a refusal, and the other conditions are met as far as that reason is
// reached, so the message shows which check stopped the dial.
void CardDialTest::refusals_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("clickTel");
    QTest::addColumn<bool>("phoneOnline");
    QTest::addColumn<QString>("message");
    const QString wifi = QStringLiteral("安卓(Wifi)");
    // Two blanks count as an empty telephone field, so the text is trimmed before it is tested.
    QTest::newRow("no telephone") << wifi << QStringLiteral("  ") << QString() << true << true
                                  << QStringLiteral("没有填写电话号码，不能拨号。");
    QTest::newRow("no mobile") << wifi << QString() << QString() << false << true
                               << QStringLiteral("没有填写手机号码，不能拨号。");
    QTest::newRow("serial phone") << QStringLiteral("常规") << QStringLiteral("87654321") << QString() << true << true
                                  << QStringLiteral("安卓Wifi连接才可以直接拨号。");
    // The field is filled in, but its only run of digits, 123, is shorter than five. The parsed
    // number is empty and gets its own message.
    QTest::newRow("no number in the text") << wifi << QStringLiteral("前台 123") << QString() << true << true
                                           << QStringLiteral("解析的电话号码为空，不能拨号。");
    QTest::newRow("no phone answers") << wifi << QString() << QStringLiteral("13800138000") << false << false
                                      << QStringLiteral("没有手机Wifi连接，不能拨号。");
}

void CardDialTest::refusals()
{
    QFETCH(QString, type);
    QFETCH(QString, tel);
    QFETCH(QString, mobile);
    QFETCH(bool, clickTel);
    QFETCH(bool, phoneOnline);
    QFETCH(QString, message);
    // Replaces the connection type that init() stored. It must be selected again before the outbox
    // and the card are created.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_ComSetup set userDefField2 = ?"), {type}));
    DM_ADOConn->SelectComSetup();
    QVERIFY(startOutbox(1, !phoneOnline));
    TFEditPerson* c = card(tel, mobile, QString());
    m_messages->expect(MsgIcon::Warning, message);
    QTest::mouseClick(c->findChild<QLabel*>(clickTel ? QStringLiteral("lblContactTel") : QStringLiteral("lblMobile")),
        Qt::LeftButton);
    // The refusal may be shown after the click has returned, so the test waits until the expected
    // message has been used up before it counts the records.
    QVERIFY(QTest::qWaitFor([&] { return m_messages->pending() == 0; }, 5000));
    QCOMPARE(callRecords(), 0);
}

ORVANE_TEST_CLASS(CardDialTest)
#include "tst_carddial.moc"

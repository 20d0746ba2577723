// The transfer windows driven as a user does, against the simulated companion app on loopback: the phone-book
// download and import, the message download, the call log's download, and the phone-book upload.
#include "core/logic/UnitDM.h"
#include "customers/logic/PhoneBookUpload.h"
#include "messaging/DownFlexPB.h"
#include "messaging/DownFlexSms.h"
#include "messaging/ImportNokiaPB.h"
#include "messaging/SearchTel.h"
#include "messaging/SelectDownDate.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/uploadNokiaPB.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/Counting.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Peers.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

namespace {
// One string serves both ends: the simulator is started with it and init() writes the same value
// to PortType4 in the set-up table, so the two must stay equal.
const QString kPairing = QStringLiteral("k(1)+");

qint64 ms(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

// A well-formed stored message, with its text given plainly. The broken ones in messageDownload()
// bypass this helper and set smsinfo or raw themselves.
QJsonObject message(const QString& number, const QString& time, const QString& text)
{
    return {{"number", number}, {"time", time}, {"text", text}};
}

// The time goes out as milliseconds since the epoch, while the duration stays a string so that a
// test can send an empty one, as for the missed call in callLogDownloadOverTheNetwork().
QJsonObject call(const QDateTime& when, const QString& number, int type, const QString& duration)
{
    return {{"date", ms(when)}, {"number", number}, {"type", type}, {"duration", duration}};
}

// The titles of the progress windows on screen.
QStringList progressOnScreen()
{
    QStringList titles;
    // allWidgets() also returns hidden windows, so visibility is tested as well: a progress window
    // that is closed but not yet destroyed must not count.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* progress = qobject_cast<TfrmShowProgress*>(w); progress && progress->isVisible())
            titles << progress->STtitle->text();
    }
    return titles;
}

/** The scripted boxes, noting every box that comes while a progress window is still on screen. */
class BoxesOverProgress : public ScriptedMessages
{
public:
    // The look at the screen comes before the scripted answer, while the caller is still waiting
    // in its message call. A box over a progress window is noted, not refused, so the script runs
    // on and the test reports all such boxes at the end.
    int show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) override
    {
        const QStringList progress = progressOnScreen();
        if (!progress.isEmpty())
            underProgress << text + QStringLiteral(" | ") + progress.join(QLatin1Char(','));
        return ScriptedMessages::show(caption, text, icon, buttons);
    }
    // Each entry is the box's text followed by the progress titles. It is not emptied between the
    // two halves of a test, so a later check covers the earlier boxes too.
    QStringList underProgress;
};
} // namespace

// One simulated phone serves the whole class, while the application folder with its database, the
// message script and the outbox are made anew by init() for each test and each data row. A test
// fills the phone with setData(), scripts the boxes it expects, registers ModalDriver handlers for
// windows that block, and then starts a transfer. What it checks afterwards comes from the
// database, the files in the folder and the phone's own event list.
class TransferWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void phoneBookDownloadAndImport();
    void phoneBookImportedAgainAddsNobodyTwice();
    void progressWindowsCloseBeforeWhatFollows();
    void phoneBookDownloadFaults_data();
    void phoneBookDownloadFaults();
    void messageDownload();
    void messageDownloadCancelledMidway();
    void callLogDownloadOverTheNetwork();
    void callLogDownloadWithoutACount();
    void callLogDownloadNeedsThePhoneLink();
    void uploadLeavesOutWhatThePhoneHas();
    void uploadCancelledSaysHowManyWent();

private:
    QSqlDatabase db() const { return DM_ADOConn->ADOConn(); }
    int addCustomer(const QString& name, const QString& mobile, const QString& tel = {});
    void resetPhone();

    std::unique_ptr<PhoneSimulator> m_sim;
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    // Owned by the fixture as a raw pointer, because the global FSmsState shares it; cleanup()
    // clears the global before deleting the object.
    TFSmsState* m_outbox = nullptr;
};

// If the simulator does not start, the failed check here makes QtTest skip all the test functions.
void TransferWindowsTest::initTestCase()
{
    m_sim = std::make_unique<PhoneSimulator>(1, kPairing);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

void TransferWindowsTest::cleanupTestCase()
{
    m_sim.reset();
}

// Puts back the three settings the tests change (prepare, count_answer, line_delay_ms) and empties
// the three kinds of data. The simulator outlives each test, so a test that changes another
// setting needs it reset here too. Contacts uploaded to the phone are not cleared, which is why
// the upload tests count from a starting figure.
void TransferWindowsTest::resetPhone()
{
    m_sim->set(1, {{"prepare", "ready"}, {"count_answer", QJsonValue::Null}, {"line_delay_ms", 0}});
    for (const char* kind : {"contacts", "messages", "calls"})
        m_sim->setData(1, QString::fromLatin1(kind), {});
}

void TransferWindowsTest::init()
{
    resetPhone();
    QVERIFY(m_sim->sync());
    // Tests read the last tcp_first event or expect none, so events of earlier tests must go. The
    // outbox connects only after this point.
    m_sim->clearEvents();
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    // The windows under test take the phone kind from this set-up row: with this value rbAndroid
    // comes up checked, and with '常规' it does not. A direct write to S_ComSetup is followed by
    // SelectComSetup() throughout this class, so that the data module has the new values.
    QVERIFY(Db::exec(db(),
        QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = ?, Comport = '关闭', "
                       "TelPort = '关闭'"),
        {kPairing}));
    DM_ADOConn->SelectComSetup();
    // This is a static setting and not part of any fixture object, so cleanup() has to set it back
    // to 1.
    Clock::setTimeScale(0.01);
    m_outbox = makeWifiOutbox(*m_sim, m_folder->file(QStringLiteral("none")));
    QVERIFY(m_outbox);
    FSmsState = m_outbox;
    // The link comes up while events are processed. QTRY_VERIFY keeps the event loop running until
    // the phone is ready or its time limit passes; a plain QVERIFY would look too early.
    QTRY_VERIFY(m_outbox->GetMobileHandOk());
}

void TransferWindowsTest::cleanup()
{
    // The global is cleared first so that it never points to a deleted outbox.
    FSmsState = nullptr;
    delete m_outbox;
    m_outbox = nullptr;
    Clock::setTimeScale(1);
    // Everything goes before the verdict, so that a failure leaves nothing behind for the next test.
    const bool kept = m_messages->verify();
    // The text is copied out now because the script object is gone by the time the verdict is
    // given.
    const QString problems = m_messages->problems();
    m_messages.reset();
    m_folder->closeDataModule();
    m_folder.reset();
    QVERIFY2(kept, qPrintable(problems));
}

// Returns the id by reading the highest CustomId, which is the new row as long as nothing else
// inserts in between. The customer is filed under nodeId 1, apart from the class the imports go
// to.
int TransferWindowsTest::addCustomer(const QString& name, const QString& mobile, const QString& tel)
{
    Db::exec(db(), "insert into S_CustomInfo (CustomName, mobileNo, ContactTel, nodeId) values (?, ?, ?, 1)",
        {name, mobile, tel});
    return Db::scalar(db(), "select max(CustomId) from S_CustomInfo").toInt();
}

// Follows six contacts through download and import. One is malformed, which leaves 5 in the list.
// Of those, 老客户 matches the stored 139 0000 1111 once the spaces and the 86 are disregarded, and
// 又一个 has the number of the first contact, so 5 - 2 = 3 are imported.
void TransferWindowsTest::phoneBookDownloadAndImport()
{
    addCustomer(QStringLiteral("老客户"), QStringLiteral("139 0000 1111"));
    QVERIFY(Db::exec(db(), "insert into S_ClassType (NodeName) values ('我的朋友')"));
    const int friends = Db::scalar(db(), "select max(ClassId) from S_ClassType").toInt();
    m_sim->setData(1, "contacts",
        {QJsonObject {{"customname", "A&B <\"老王\"> 'x'"}, {"companyname", "A&B"}, {"mobileno", "+86 139-0000-2222"}},
            QJsonObject {{"customname", "小明😀"}, {"worktel", "0571-87654321"}, {"notes", "第一行\n第二行"}},
            QJsonObject {{"raw", "<customname>A&B</customname>"}}, // not escaped by the phone
            QJsonObject {{"customname", "老客户"}, {"mobileno", "8613900001111"}}, // a customer already
            QJsonObject {{"customname", "又一个"}, {"mobileno", "13900002222"}}, // earlier in this download
            QJsonObject {{"customname", "新朋友"}, {"mobileno", "19900003333"}}});

    m_messages->expect(MsgIcon::Warning, QStringLiteral("有1条联系人数据格式有误，没有下载。"));
    m_messages->expect(MsgIcon::Question, QStringLiteral("确实要将手机通讯薄导入到目录\"我的朋友\"中去吗？"), mrYes);
    m_messages->expect(MsgIcon::Information, QStringLiteral("导入记录数：3\r\n\r\n重复记录2条没有导入。"));
    QString count;
    QString faxTitle;
    bool birthdayHidden = false;
    int chosen = -1;
    // Handlers are registered before ShowModal(), which blocks until the window closes. They are
    // chosen by window type, so the import window's handler can be given first although that
    // window opens second.
    ModalDriver::whenModal<TFImportNokiaPB>([&](TFImportNokiaPB* w) {
        // The values are copied to locals while the import window is open, since the checks run
        // after ShowModal() has returned.
        count = w->lblCount->text();
        faxTitle = w->DBGE_List->columnTitle(PhoneRecords::CustomFax);
        birthdayHidden = w->DBGE_List->view()->isColumnHidden(PhoneRecords::Birthday);
        // Read before the click, with no class picked by the test: the window itself must come up
        // with the newly added 我的朋友.
        chosen = w->classId();
        w->BB_Import->click();
    });
    ModalDriver::whenModal<TFDownFlexPB>([](TFDownFlexPB* w) { w->BB_Down->click(); });
    // The main window recounts and offers the backup at exit.
    QSignalSpy written(DM_ADOConn, &TDM_ADOConn::customersWritten);
    // Starts at 5 to show that setSelectPointer() itself writes -1 through the pointer; the
    // completed download then turns it into 0.
    int select = 5;
    auto* window = new TFDownFlexPB;
    window->setSelectPointer(&select);
    QCOMPARE(select, -1);
    QVERIFY(window->rbAndroid->isChecked());
    QCOMPARE(window->ShowModal(), int(mrOk));
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(select, 0);
    QCOMPARE(count, QStringLiteral("记录数：5"));
    QCOMPARE(faxTitle, QStringLiteral("工作传真"));
    QVERIFY(birthdayHidden);
    QCOMPARE(chosen, friends);
    // One signal stands for the whole import, not one for each of the three customers.
    QCOMPARE(written.size(), 1);

    // Ordering by CustomId gives the order of import, which is the order on the phone.
    QSqlQuery q = Db::query(db(),
        "select CustomName, CustomCompany, mobileNo, MobileType, ContactTel, MyField11 from S_CustomInfo "
        "where nodeId = ? order by CustomId",
        {friends});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("A&B <\"老王\"> 'x'"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("A&B"));
    // The number is stored just as the phone wrote it; the country code, spaces and dashes are
    // disregarded only when numbers are compared.
    QCOMPARE(q.value(2).toString(), QStringLiteral("+86 139-0000-2222"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("移动"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("小明😀"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("0571-87654321"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("第一行\n第二行"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("新朋友"));
    // No fourth row: neither the two duplicates nor the malformed contact was added.
    QVERIFY(!q.next());

    // The files hold what came, escaped, in GB18030: xmllint and iconv read them.
    for (const QString& name : {PhoneRecords::kPhoneBookFile, PhoneRecords::kPacketFile}) {
        // Any complaint from xmllint lands in error, so an unescaped & in a name would fail here.
        QString error;
        Peers::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), m_folder->file(name)}, {}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(name + QStringLiteral(": ") + error));
    }
    QString error;
    const QString text = QString::fromUtf8(Peers::run(QStringLiteral("iconv"),
        {"-f", "GB18030", "-t", "UTF-8", m_folder->file(PhoneRecords::kPhoneBookFile)}, {}, &error));
    QVERIFY(text.contains(QStringLiteral("<customname>A&amp;B &lt;&quot;老王&quot;&gt; &apos;x&apos;</customname>")));
    // The emoji lies outside the two-byte range and needs a four-byte GB18030 sequence, so it
    // shows that the full encoding is used.
    QVERIFY(text.contains(QStringLiteral("小明😀")));
}

// A contact with only a name is not taken for a stored namesake who has a number, nor for another
// name-only contact in the same download. On the second import it does match the name-only
// customer stored by the first.
void TransferWindowsTest::phoneBookImportedAgainAddsNobodyTwice()
{
    QVERIFY(Db::exec(db(), "insert into S_ClassType (NodeName) values ('我的朋友')"));
    // Namesakes already in the book: one with a mobile, one with a phone; neither is the name-only contact.
    addCustomer(QStringLiteral("周八"), QStringLiteral("13900008888"));
    addCustomer(QStringLiteral("吴九"), {}, QStringLiteral("0571-87659999"));
    m_sim->setData(1, "contacts",
        {QJsonObject {{"customname", "老王"}, {"mobileno", "13900001111"}},
            QJsonObject {{"customname", "小李"}, {"worktel", "0571-87654321"}},
            QJsonObject {{"customname", "阿姨"}, {"hometel", "0571-86001234"}},
            QJsonObject {{"customname", "送水的"}, {"notes", "周三来"}}, // a name only
            QJsonObject {{"customname", "周八"}, {"companyname", "八方"}}, // a name only
            QJsonObject {{"customname", "吴九"}}, // a name only
            QJsonObject {{"customname", "吴九"}}}); // twice on the phone: two people of one name
    QVERIFY(m_sim->sync());
    // Plays one full run, from download to import to report, and registers its handlers and
    // expected boxes anew each time. The script is verified inside, so that nothing left from the
    // first run can satisfy the second.
    const auto importOnce = [&](const QString& report) {
        m_messages->expect(
            MsgIcon::Question, QStringLiteral("确实要将手机通讯薄导入到目录\"我的朋友\"中去吗？"), mrYes);
        m_messages->expect(MsgIcon::Information, report);
        ModalDriver::whenModal<TFImportNokiaPB>([](TFImportNokiaPB* w) { w->BB_Import->click(); });
        ModalDriver::whenModal<TFDownFlexPB>([](TFDownFlexPB* w) { w->BB_Down->click(); });
        auto* window = new TFDownFlexPB;
        QCOMPARE(window->ShowModal(), int(mrOk));
        QVERIFY(!ModalDriver::timedOut());
        VERIFY_MESSAGES(*m_messages);
    };
    importOnce(QStringLiteral("导入记录数：7"));
    const auto names = [this] {
        QStringList all;
        QSqlQuery q = Db::query(db(), "select CustomName from S_CustomInfo order by CustomName, CustomId");
        while (q.next())
            all << q.value(0).toString();
        return all;
    };
    const QStringList once = names();
    // Two customers were there and all 7 contacts were added, which makes 9.
    QCOMPARE(once.size(), 9);
    // One stored with a phone number plus the two on the phone.
    QCOMPARE(once.count(QStringLiteral("吴九")), 3);
    QCOMPARE(once.count(QStringLiteral("送水的")), 1);

    // The next month the shop imports the same phone book: every contact is there already.
    importOnce(QStringLiteral("导入记录数：0\r\n\r\n重复记录7条没有导入。"));
    // The lists are compared, not just their sizes, so a lost or changed name would show as well
    // as an added one.
    QCOMPARE(names(), once);
}

// A progress window still on screen would cover the box or window that follows it. The test looks
// at such moments in the download, the import and the upload's duplicate check.
void TransferWindowsTest::progressWindowsCloseBeforeWhatFollows()
{
    QVERIFY(Db::exec(db(), "insert into S_ClassType (NodeName) values ('我的朋友')"));
    m_sim->setData(1, "contacts",
        {QJsonObject {{"customname", "老王"}, {"mobileno", "13900001111"}},
            QJsonObject {{"raw", "<customname>A&B</customname>"}}});
    QVERIFY(m_sim->sync());
    // All the boxes of this test are scripted on this object; m_messages is given no expectations
    // here.
    BoxesOverProgress boxes;
    boxes.expect(MsgIcon::Warning, QStringLiteral("有1条联系人数据格式有误，没有下载。"));
    boxes.expect(MsgIcon::Question, QStringLiteral("确实要将手机通讯薄导入到目录\"我的朋友\"中去吗？"), mrYes);
    boxes.expect(MsgIcon::Information, QStringLiteral("导入记录数：1"));
    // The initial entry makes the later isEmpty() check fail if the import window never opens.
    QStringList underImport {QStringLiteral("not shown")};
    ModalDriver::whenModal<TFImportNokiaPB>([&](TFImportNokiaPB* w) {
        underImport = progressOnScreen();
        w->BB_Import->click();
    });
    ModalDriver::whenModal<TFDownFlexPB>([](TFDownFlexPB* w) { w->BB_Down->click(); });
    auto* window = new TFDownFlexPB;
    QCOMPARE(window->ShowModal(), int(mrOk));
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(boxes);
    QVERIFY2(underImport.isEmpty(), qPrintable(underImport.join(QLatin1Char(','))));
    QVERIFY2(boxes.underProgress.isEmpty(), qPrintable(boxes.underProgress.join(QLatin1Char('\n'))));

    // The upload asks about the customers the phone has once its download's progress window is gone.
    const QList<int> ids = {addCustomer(QStringLiteral("老王"), QStringLiteral("13900001111")),
        addCustomer(QStringLiteral("新客"), QStringLiteral("13900002222"))};
    QVERIFY(PhoneBookUpload::write(db(), ids, m_folder->file(PhoneBookUpload::kFileName)).ok);
    // The phone still holds 13900001111 from the first half, so one of the two customers is found
    // there. Answering No ends the upload after the question.
    boxes.expectPrefix(MsgIcon::Question, QStringLiteral("列表中的客户在手机中已存在1条。"), mrNo);
    auto* upload = new TFuploadNokiaPB;
    upload->SetWinPB(3);
    upload->uploadClick();
    VERIFY_MESSAGES(boxes);
    QVERIFY2(boxes.underProgress.isEmpty(), qPrintable(boxes.underProgress.join(QLatin1Char('\n'))));
    delete upload;
}

// Each row gives the phone's settings, its contacts, whether the Wi-Fi link is set up, and the one
// box expected. The message can be written as a plain literal because QtTest stores a streamed
// const char* as a QString.
void TransferWindowsTest::phoneBookDownloadFaults_data()
{
    QTest::addColumn<QJsonObject>("phone");
    QTest::addColumn<QJsonArray>("contacts");
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<QString>("message");
    QTest::newRow("no phone kind chosen") << QJsonObject {} << QJsonArray {} << false << "请选择手机类型。";
    QTest::newRow("refused") << QJsonObject {{"prepare", "refuse"}} << QJsonArray {} << true
                             << "手机端拒绝了下载联系人。";
    QTest::newRow("no answer") << QJsonObject {{"prepare", "none"}} << QJsonArray {} << true << "手机端应答超时。";
    QTest::newRow("count not a number") << QJsonObject {{"count_answer", "abc"}} << QJsonArray {} << true
                                        << "下载失败：ErrorCode:203(0)\r\n握手失败。请重新启动一下手机再试。";
    QTest::newRow("empty phone book") << QJsonObject {} << QJsonArray {} << true << "没有数据。";
    // With one contact, and that one malformed, nothing is left to list. The result is this box in
    // place of the count of bad contacts shown when others are readable.
    QTest::newRow("nothing readable") << QJsonObject {}
                                      << QJsonArray {QJsonObject {{"raw", "<customname>A&B</customname>"}}} << true
                                      << "数据格式有误！";
}

// init() and cleanup() run for each row, so a changed phone setting or set-up row does not reach
// the next one. No handler for the import window is registered, because none of these rows gets
// that far.
void TransferWindowsTest::phoneBookDownloadFaults()
{
    QFETCH(QJsonObject, phone);
    QFETCH(QJsonArray, contacts);
    QFETCH(bool, wifi);
    QFETCH(QString, message);
    // An empty object keeps the defaults that resetPhone() has set.
    if (!phone.isEmpty())
        m_sim->set(1, phone);
    m_sim->setData(1, "contacts", contacts);
    QVERIFY(m_sim->sync());
    const int customers = Db::scalar(db(), "select count(*) from S_CustomInfo").toInt();
    if (!wifi) {
        QVERIFY(Db::exec(db(), "update S_ComSetup set userDefField2 = '常规'"));
        DM_ADOConn->SelectComSetup();
    }
    // The icon follows from how the text begins: the first four rows are warnings, while 没有数据。 and
    // 数据格式有误！ are information. A new row must fit these prefixes or extend them.
    const bool warning = message.startsWith(QStringLiteral("请选择")) || message.startsWith(QStringLiteral("手机端"))
        || message.startsWith(QStringLiteral("下载失败"));
    m_messages->expect(warning ? MsgIcon::Warning : MsgIcon::Information, message);
    // QPointer becomes null if the window destroys itself, which makes the delete at the end
    // harmless in either case.
    QPointer<TFDownFlexPB> window = new TFDownFlexPB;
    QCOMPARE(window->rbAndroid->isChecked(), wifi);
    window->downloadClick();
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(Db::scalar(db(), "select count(*) from S_CustomInfo").toInt(), customers);
    delete window;
}

// Of seven messages three are new, one is stored already and two are malformed. The seventh lies
// before the period and appears in none of the counts. A repeat needs the same number without its
// country code, the same second and the same text, so 新的 is kept beside 旧的. The 13-character
// 1065912345678 must not lose any leading digits.
void TransferWindowsTest::messageDownload()
{
    addCustomer(QStringLiteral("甲"), QStringLiteral("13900001111"));
    QVERIFY(Db::exec(db(),
        "insert into Receive_Sms (MobileNo, sms_time, sms_content) values ('13800002222', '2024-01-05 08:00:00', "
        "'旧的')"));
    m_sim->setData(1, "messages",
        {message("+8613900001111", "2024-01-02 03:04:05", "您好😀"), // 14 characters
            message("8613800002222", "2024-01-05 08:00:00", "旧的"), // 13 characters, stored already
            message("13800002222", "2024-01-05 08:00:00", "新的"), // the same second, another text
            message("1065912345678", "2024-01-06 09:00:00", "服务号"), // 13 characters, no country code
            QJsonObject {{"number", "10086"}, {"time", "2024-01-07 10:00:00"}, {"smsinfo", "@@@"}}, // bad Base64
            QJsonObject {{"raw", "<smsinfo>5L2g<mobileno>10086</mobileno>"}}, // no end of smsinfo
            message("13900001111", "2023-12-31 23:59:59", "before the period")});
    m_messages->expect(MsgIcon::Information,
        QStringLiteral("下载完成，新短信：3，重复短信：1\r\n\r\n有2条短信数据格式有误，没有保存。"));
    ModalDriver::whenModal<TFSelectDownDate>([](TFSelectDownDate* picker) {
        picker->setPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
        picker->BB_Ok->click();
    });
    auto* window = new TFDownFlexSms;
    QVERIFY(window->rbAndroid->isChecked());
    int select = -3;
    window->setSelectPointer(&select);
    window->downloadClick();
    QCOMPARE(select, 0);
    // The period reaches the phone as a condition in the request, so the dates set in the picker
    // are checked on the phone's side.
    const QString where = m_sim->eventsOf("tcp_first").last()["where"].toString();
    QCOMPARE(where, PhoneProtocol::smsDownloadWhere(QDate(2024, 1, 1), QDate(2024, 1, 31)));

    QSqlQuery q = Db::query(
        db(), "select MobileNo, sms_content, CustomName, MobileType from Receive_Sms order by sms_time, sms_id");
    // The two messages of 08:00:00 are told apart by sms_id, the older row first. Its name is
    // empty because the test inserted it without one, while a downloaded message from a stranger
    // gets 未知.
    const QStringList expected[] = {{"13900001111", "您好😀", "甲"}, {"13800002222", "旧的", ""},
        {"13800002222", "新的", "未知"}, {"1065912345678", "服务号", "未知"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), e[0]);
        QCOMPARE(q.value(1).toString(), e[1]);
        QCOMPARE(q.value(2).toString(), e[2]);
    }
    QVERIFY(!q.next());
    QString error;
    Peers::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), m_folder->file(PhoneRecords::kMessagesFile)}, {},
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TransferWindowsTest::messageDownloadCancelledMidway()
{
    m_sim->generate(1, "messages", 60);
    // The delay spreads the 60 lines out in time, so the cancel arrives while the transfer is
    // still running.
    m_sim->set(1, {{"line_delay_ms", 15}});
    QVERIFY(m_sim->sync());
    // Cancelling the picker does not cancel the download; it only leaves it without a period.
    ModalDriver::whenModal<TFSelectDownDate>([](TFSelectDownDate* picker) { picker->BB_Cancel->click(); });
    ProgressWatch watch(5);
    // Limits the watch to the window with this title, so no other progress window is cancelled by
    // mistake.
    watch.onlyTitle = QStringLiteral("正在检查手机短信息，请稍候......");
    // Only the beginning is fixed, since the number stored depends on when the cancel takes
    // effect.
    m_messages->expectPrefix(MsgIcon::Information, QStringLiteral("下载完成，新短信："));
    auto* window = new TFDownFlexSms;
    window->downloadClick();
    QVERIFY(watch.cancelled);
    QCOMPARE(watch.maximum, 60);
    const int stored = Db::scalar(db(), "select count(*) from Receive_Sms").toInt();
    // A range, not an exact figure: messages received before the cancel are kept, and the rest
    // must not have come.
    QVERIFY2(stored >= 5 && stored < 60, qPrintable(QString::number(stored)));
    // Without a period every message is asked for; the phone heard the quit.
    QCOMPARE(m_sim->eventsOf("tcp_first").last()["where"].toString(), QString());
    QVERIFY(m_sim->waitForCount("quit", 1));
}

// Five calls come from the phone. The one at t + 60 s has the number of the stored call at t + 40
// s and is taken for the same call, and the raw one has an unreadable date. That leaves 3 new
// rows, and with the stored one the list counts 4.
void TransferWindowsTest::callLogDownloadOverTheNetwork()
{
    const int customer = addCustomer(QStringLiteral("乙"), QStringLiteral("139 0000 1111"));
    const QDateTime t(QDate(2024, 2, 1), QTime(9, 0, 0));
    QVERIFY(Db::exec(db(),
        "insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField10) "
        "values (-1, '13700001111', '手机来电', ?)",
        {DbDates::bind(t.addSecs(40))}));
    m_sim->setData(1, "calls",
        {call(t, "+8613900001111", 1, "35"), call(t.addSecs(60), "13700001111", 3, ""), // 20 s from a stored call
            call(t.addSecs(120), "-1", 1, "0"), call(t.addSecs(180), "057187654321", 2, "61"),
            QJsonObject {{"raw", "<date=2024年2月1日/><number=110/><type=1/><duration=5/>"}}});
    m_messages->expect(MsgIcon::Warning, QStringLiteral("处理数据出错：有1条通话记录格式有误，没有导入。"));
    ModalDriver::whenModal<TFSelectDownDate>([](TFSelectDownDate* picker) { picker->BB_Cancel->click(); });
    auto* log = new TFSearchTel;
    QSignalSpy changed(log, &TFSearchTel::callsChanged);
    log->downloadWifi();
    // The signal comes once for the whole download, not once for each call.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_sim->eventsOf("tcp_first").last()["transfer"].toInt(), 9);
    // The calls listed anew are counted on a worker.
    counted(log);
    QCOMPARE(log->lblCount->text(), QStringLiteral("记录数：4"));
    // userDefField7 = '1' selects the downloaded calls; the call inserted by the test does not set
    // that field.
    QSqlQuery q = Db::query(db(),
        "select CustomId, userDefField2, RecordTime, userDefField5, userDefField3, userDefField4, userDefField7 "
        "from S_TelRecord where userDefField7 = '1' order by userDefField10");
    // The columns follow the select. 35 seconds become 0:00:35 and 61 become 0:01:01. A landline
    // number is split into area code and number, 0571 and 87654321, while a known customer's
    // mobile goes whole into userDefField5.
    const QStringList expected[] = {{QString::number(customer), "手机来电", "0:00:35", "13900001111", "", ""},
        {"-1", "未接手机来电", "0", "", "", "-1"}, {"-1", "手机去电", "0:01:01", "", "0571", "87654321"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        for (int i = 0; i < e.size(); ++i)
            QCOMPARE(q.value(i).toString(), e[i]);
    }
    QVERIFY(!q.next());
    // Newest first; the missed call drawn red; downloaded calls without recording bold.
    PagedQueryModel* model = log->model();
    // The grid shows the number joined again, although the table holds area code and number in
    // separate fields.
    QCOMPARE(model->value(0, QStringLiteral("CallNumber")).toString(), QStringLiteral("057187654321"));
    const int missed = model->findRow(QStringLiteral("CallNumber"), QStringLiteral("-1"));
    QCOMPARE(log->grid()->cellLook(missed, 0, false).foreground, QColor(Qt::red));
    QVERIFY(model->data(model->index(missed, 0), Qt::FontRole).value<QFont>().bold());
    delete log;
}

void TransferWindowsTest::callLogDownloadWithoutACount()
{
    // The phone's answer where the count belongs is shown; nothing is written.
    m_sim->set(1, {{"count_answer", "err 7"}});
    m_messages->expect(MsgIcon::Warning, QStringLiteral("返回码错误：err 7"));
    ModalDriver::whenModal<TFSelectDownDate>([](TFSelectDownDate* picker) { picker->BB_Cancel->click(); });
    auto* log = new TFSearchTel;
    QSignalSpy changed(log, &TFSearchTel::callsChanged);
    log->downloadWifi();
    // With no signal, a listener is not told to reload a list that has not changed.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(Db::scalar(db(), "select count(*) from S_TelRecord").toInt(), 0);
    delete log;
}

// Without the Wi-Fi set-up the refusal comes before the period is asked for, so no handler for the
// date picker is registered.
void TransferWindowsTest::callLogDownloadNeedsThePhoneLink()
{
    QVERIFY(Db::exec(db(), "update S_ComSetup set userDefField2 = '常规'"));
    DM_ADOConn->SelectComSetup();
    m_messages->expect(MsgIcon::Warning, QStringLiteral("安卓Wifi连接才可以直接拨号。"));
    auto* log = new TFSearchTel;
    log->downloadWifi();
    // The phone saw no transfer begin. This relies on init() having cleared the events of earlier
    // tests.
    QCOMPARE(m_sim->count("tcp_first"), 0);
    delete log;
}

// Four customers are listed and two are on the phone already, so two are uploaded: 李四 with a
// position corrected in the grid, and 赵六 with a company name that needs escaping.
void TransferWindowsTest::uploadLeavesOutWhatThePhoneHas()
{
    const QList<int> ids = {addCustomer(QStringLiteral("张三"), QStringLiteral("13900001111")),
        addCustomer(QStringLiteral("李四"), QStringLiteral("13900002222")),
        addCustomer(QStringLiteral("王五"), {}, QStringLiteral("0571-87654321")),
        addCustomer(QStringLiteral("赵六"), QStringLiteral("13900004444"))};
    QVERIFY(Db::exec(db(), "update S_CustomInfo set CustomCompany = 'A&B \"C\"' where CustomName = '赵六'"));
    QVERIFY(Db::exec(db(), "update S_CustomInfo set userDefField3 = '' where 1"));
    // The customers travel through this file: write() saves them and the window lists them from
    // it. Changes to the customer table must therefore be made before this call.
    QVERIFY(PhoneBookUpload::write(db(), ids, m_folder->file(PhoneBookUpload::kFileName)).ok);
    // The phone has 张三's number written otherwise, and 王五 by name and work phone.
    m_sim->setData(1, "contacts",
        {QJsonObject {{"customname", "Zhang"}, {"mobileno", "+86 139 0000 1111"}},
            QJsonObject {{"customname", "王五"}, {"worktel", "057187654321"}}});
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("列表中的客户在手机中已存在2条。\r\n\r\n不重复的条数：2\r\n\r\n确定要将这些不重复的客户资料上传"
                       "到手机通讯薄里吗？"),
        mrYes);
    m_messages->expect(MsgIcon::Information, QStringLiteral("上传完成。"));
    auto* window = new TFuploadNokiaPB;
    window->SetWinPB(3);
    QCOMPARE(window->lblCount->text(), QStringLiteral("记录数：4"));
    QVERIFY(window->DBGE_List->view()->isColumnHidden(4)); // 常用电话
    // A value corrected in the grid is the value uploaded.
    QTableView* view = window->DBGE_List->view();
    // The row is searched for, not assumed. match() stops at the first hit by default, so a size
    // of 1 means that 李四 was found.
    const QModelIndexList li = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("李四"));
    QCOMPARE(li.size(), 1);
    view->setCurrentIndex(view->model()->index(li.first().row(), 1)); // 职务
    QTest::keyClick(view, Qt::Key_F2);
    // The grid creates its editor as a child of the viewport when editing starts, so a missing
    // editor means that F2 did not open the cell.
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    typeText(editor, QStringLiteral("经理"));
    // Return commits the text to the model; without it the upload would not see the new value.
    QTest::keyClick(editor, Qt::Key_Return);
    // The phone's uploads are kept from test to test, so the new ones are counted and indexed from
    // here.
    const qsizetype before = m_sim->uploaded(1).size();
    window->uploadClick();
    // The customers found on the phone have been taken out of the list, 4 - 2 = 2.
    QCOMPARE(window->lblCount->text(), QStringLiteral("记录数：2"));
    const QJsonArray all = m_sim->uploaded(1);
    QCOMPARE(all.size() - before, 2);
    // The full name 李四 is split for the phone, with 李 as the last name.
    QCOMPARE(all[before].toObject()["lastname"].toString(), QStringLiteral("李"));
    QCOMPARE(all[before].toObject()["position"].toString(), QStringLiteral("经理"));
    QCOMPARE(all[before + 1].toObject()["companyname"].toString(), QStringLiteral("A&B \"C\""));
    const QString today = Clock::today().toString(ShortDateFormat::get());
    QCOMPARE(IniFile(m_folder->file(QStringLiteral("lastup.ini"))).readString("UPSETUP", "LASTDAY"), today);
    QCOMPARE(window->lblLastUp->text(), QStringLiteral("上次上传时间：") + today);
    delete window;
}

void TransferWindowsTest::uploadCancelledSaysHowManyWent()
{
    QList<int> ids;
    // Each number is padded to 11 digits so that all ten differ: i = 3 gives 客户3 and 13800000003.
    for (int i = 0; i < 10; ++i)
        ids << addCustomer(QStringLiteral("客户%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')));
    QVERIFY(PhoneBookUpload::write(db(), ids, m_folder->file(PhoneBookUpload::kFileName)).ok);
    m_sim->set(1, {{"line_delay_ms", 20}});
    // resetPhone() left the phone book empty, so there is nothing to compare with. The upload says
    // so and then asks whether to send all 10 unchecked.
    m_messages->expect(MsgIcon::Warning, QStringLiteral("手机通讯录没有数据，无法检查重复记录！"));
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("检查手机中的重复记录出错。\r\n\r\n\r\n\r\n确定要将这10条客户记录上传到手机通讯薄里吗？"),
        mrYes);
    m_messages->expect(MsgIcon::Information, QStringLiteral("已取消（已上传3条）"));
    // Cancelled while the third line is on its way: it is answered, no more go.
    ProgressWatch watch(2);
    // The duplicate check comes before the upload; the title keeps the watch from cancelling that
    // step.
    watch.onlyTitle = QStringLiteral("正在上传客户资料到手机联系人，请稍候......");
    auto* window = new TFuploadNokiaPB;
    window->SetWinPB(3);
    const qsizetype before = m_sim->uploaded(1).size();
    window->uploadClick();
    QVERIFY(watch.cancelled);
    QCOMPARE(m_sim->uploaded(1).size() - before, 3);
    // A cancelled upload writes no date.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("lastup.ini"))));
    delete window;
}

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included here, after
// the class is complete.
ORVANE_TEST_CLASS(TransferWindowsTest)
#include "tst_transferwindows.moc"

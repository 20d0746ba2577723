// The downloads and the upload with the simulated companion app on loopback: counts, records, bad lines, cancel,
// refusals of the line.
#include "core/logic/UrlText.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/PhoneRecords.h"
#include "messaging/logic/PhoneTransfers.h"
#include "tests/messaging/PhoneSimulator.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QtTest>

// Lets a TransferResult travel in the QVariants of a QSignalSpy; the upload tests read it back
// with value<TransferResult>(). The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TransferResult)

namespace {
// Short enough that a silent phone is given up after 2 s, well inside the 10 s the tests wait for
// the end of a transfer.
TransferTimeouts shortTimeouts()
{
    TransferTimeouts t;
    t.connectMs = 2000;
    t.readMs = 2000;
    t.quitMs = 300;
    return t;
}

// What one download reported through its signals. A count of -1 means that none was announced,
// which differs from an announced 0.
struct Download
{
    QStringList records;
    QStringList bad;
    int count = -1;
    TransferResult result;
};

// Runs a download to its end; `cancelAfter` records cancel it.
Download download(const QString& ip, int transfer, const QString& where = {}, int cancelAfter = -1)
{
    Download d;
    PhoneDownload job;
    job.setTimeouts(shortTimeouts());
    bool done = false;
    QObject::connect(&job, &PhoneDownload::countKnown, [&d](int n) { d.count = n; });
    QObject::connect(&job, &PhoneDownload::recordReceived, [&](const QString& r) {
        d.records << r;
        // The default of -1 never equals a size, so without the argument nothing is cancelled. The
        // cancel happens inside the record's own signal, while the download is still handling that
        // line.
        if (int(d.records.size()) == cancelAfter)
            job.cancel();
    });
    QObject::connect(&job, &PhoneDownload::badRecord, [&d](const QString& r) { d.bad << r; });
    QObject::connect(&job, &PhoneDownload::finished, [&](const TransferResult& r) {
        d.result = r;
        done = true;
    });
    // Started after all four connections are made, so no early signal is missed.
    job.start(ip, transfer, where);
    // A timeout only warns, because QVERIFY cannot be used in a function that returns a value. The
    // result then keeps its initial values, and the caller's checks have to catch it.
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("the download did not end");
    return d;
}
} // namespace

class PhoneTransfersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void contactsWithBadLines();
    void messagesWithinTheBounds();
    void callLog();
    void cancelKeepsWhatCame();
    void refusedAndBrokenLines_data();
    void refusedAndBrokenLines();
    void uploadGoesLineByLine();
    void uploadCancelStopsAfterTheLineInHand();

private:
    // One simulator serves the whole class, so whatever a test changes on it lasts until init()
    // puts it back.
    std::unique_ptr<PhoneSimulator> m_sim;
};

void PhoneTransfersTest::initTestCase()
{
    qRegisterMetaType<TransferResult>();
    m_sim = std::make_unique<PhoneSimulator>(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

// Runs before each test and each data row. It puts back the settings that tests change, such as
// the line delay and the count answer, and empties the three stores. Add any newly changed setting
// here, or it leaks into the next test.
void PhoneTransfersTest::init()
{
    m_sim->set(
        1, {{"line_delay_ms", 0}, {"count_answer", QJsonValue::Null}, {"first_answer", QJsonObject {{"7", "ready"}}}});
    m_sim->setData(1, "contacts", {});
    m_sim->setData(1, "messages", {});
    m_sim->setData(1, "calls", {});
    QVERIFY(m_sim->sync());
    // Cleared last, after the simulator has caught up, so that checks such as one "quit" count the
    // events of the current test alone. Uploaded contacts are not cleared here.
    m_sim->clearEvents();
}

// Faults are caught at two levels. A line that cannot be URL-decoded is reported through
// badRecord; a line that decodes but holds broken markup arrives as a record, and the parser
// refuses it.
void PhoneTransfersTest::contactsWithBadLines()
{
    m_sim->setData(1, "contacts",
        {QJsonObject {{"customname", "A&B <\"老王\"> 'x'"}, {"mobileno", "+86 139-0000-1111"}},
            QJsonObject {{"raw", "<customname>A&B</customname>"}}, // not escaped: a bad record
            QJsonObject {{"raw", "%ZZ"}, {"encoded", false}}, // not URL-encoded: a bad line
            QJsonObject {{"customname", "小明😀"}, {"worktel", "0571-87654321"}}});
    const Download d = download(m_sim->phoneIp(1), PhoneProtocol::Transfer::PhoneBookDownload);
    QCOMPARE(d.result.outcome, TransferResult::Outcome::Complete);
    // The announced count covers bad lines too: 3 records and 1 bad line make 4.
    QCOMPARE(d.count, 4);
    QCOMPARE(d.records.size(), 3);
    QCOMPARE(d.bad, QStringList {QStringLiteral("%ZZ")});
    const auto first = PhoneRecords::parseContactLine(d.records[0]);
    QVERIFY(first);
    QCOMPARE((*first)[PhoneRecords::CustomName], QStringLiteral("A&B <\"老王\"> 'x'"));
    QVERIFY(!PhoneRecords::parseContactLine(d.records[1]));
    QCOMPARE((*PhoneRecords::parseContactLine(d.records[2]))[PhoneRecords::CustomName], QStringLiteral("小明😀"));
    // The phone was asked with the opening line of transfer 6 and every record with "goon".
    const QJsonObject first_line = m_sim->eventsOf("tcp_first").last();
    QCOMPARE(first_line["transfer"].toInt(), 6);
    QCOMPARE(m_sim->count("bad_line"), 0);
}

// Both bounds are inclusive to the second. Messages one second before January and one second after
// it stay out, while those at 00:00:00 on the 1st and 23:59:59 on the 31st come through.
void PhoneTransfersTest::messagesWithinTheBounds()
{
    const auto message = [](const QString& number, const QString& time, const QString& text) {
        return QJsonObject {{"number", number}, {"time", time}, {"text", text}};
    };
    m_sim->setData(1, "messages",
        {message("+8613900001111", "2023-12-31 23:59:59", "before"),
            message("+8613900001111", "2024-01-01 00:00:00", "你好😀"),
            message("8613900001111", "2024-01-31 23:59:59", "last"), message("10086", "2024-02-01 00:00:00", "after")});
    const QString where = PhoneProtocol::smsDownloadWhere(QDate(2024, 1, 1), QDate(2024, 1, 31));
    const Download d = download(m_sim->phoneIp(1), PhoneProtocol::Transfer::SmsDownload, where);
    QCOMPARE(d.result.outcome, TransferResult::Outcome::Complete);
    QCOMPARE(d.count, 2);
    QCOMPARE(d.records.size(), 2);
    const auto m = PhoneRecords::parseSmsLine(d.records[0]);
    QVERIFY(m);
    QCOMPARE(m->text, QStringLiteral("你好😀"));
    QCOMPARE(m->time, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    // The phone must receive the condition exactly as it was built.
    QCOMPARE(m_sim->eventsOf("tcp_first").last()["where"].toString(), where);
}

// All three lines arrive as records, since the download does not look inside them; the parser
// refuses the second. Its empty duration cannot be the reason, because the third has one too and
// parses.
void PhoneTransfersTest::callLog()
{
    const qint64 ms = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch();
    m_sim->setData(1, "calls",
        {QJsonObject {{"date", ms}, {"number", "13900001111"}, {"type", 1}, {"duration", "35"}},
            QJsonObject {{"raw", "<date=yesterday/><number=1/><type=1/><duration=/>"}},
            QJsonObject {{"date", ms + 1000}, {"number", "-1"}, {"type", 3}, {"duration", ""}}});
    const Download d = download(m_sim->phoneIp(1), PhoneProtocol::Transfer::CallLogDownload);
    QCOMPARE(d.result.outcome, TransferResult::Outcome::Complete);
    QCOMPARE(d.records.size(), 3);
    QVERIFY(PhoneRecords::parseCallLine(d.records[0]));
    QVERIFY(!PhoneRecords::parseCallLine(d.records[1]));
    // The number -1 is kept as text and not turned into an empty one.
    QCOMPARE(PhoneRecords::parseCallLine(d.records[2])->number, QStringLiteral("-1"));
}

void PhoneTransfersTest::cancelKeepsWhatCame()
{
    m_sim->generate(1, "contacts", 20);
    // The delay keeps the phone from sending all 20 records before the cancel after the third
    // takes effect.
    m_sim->set(1, {{"line_delay_ms", 10}});
    const Download d = download(m_sim->phoneIp(1), PhoneProtocol::Transfer::PhoneBookDownload, {}, 3);
    QCOMPARE(d.result.outcome, TransferResult::Outcome::Cancelled);
    // The count remains the announced 20, although far fewer records came.
    QCOMPARE(d.count, 20);
    // The record answering the last "goon" still counts.
    QVERIFY(d.records.size() >= 3 && d.records.size() <= 4);
    QVERIFY(m_sim->waitForCount("quit", 1));
    // The phone's own tally must equal the records received: a record sent around the cancel is
    // neither lost nor counted twice.
    QCOMPARE(m_sim->eventsOf("quit").last()["sent"].toInt(), int(d.records.size()));
}

// The messages are beginnings: for "nobody there" whatever follows the line break is not compared.
// The code ending in (0) marks a phone that did answer, but not with a number.
void PhoneTransfersTest::refusedAndBrokenLines_data()
{
    QTest::addColumn<QString>("answer"); // the phone's first answer; "" leaves it
    QTest::addColumn<bool>("noPhone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("count not a number") << "abc" << false << "ErrorCode:203(0)"
                                        << "握手失败。请重新启动一下手机再试。";
    QTest::newRow("phone closes") << "CLOSE" << false << "ErrorCode:203"
                                  << "传输失败：\r\n连接已被手机关闭。";
    // This row waits out the read timeout of 2 s.
    QTest::newRow("phone silent") << "SILENT" << false << "ErrorCode:203"
                                  << "传输失败：\r\n等待手机应答超时。";
    QTest::newRow("nobody there") << "" << true << "ErrorCode:202"
                                  << "连接出错：\r\n";
}

void PhoneTransfersTest::refusedAndBrokenLines()
{
    QFETCH(QString, answer);
    QFETCH(bool, noPhone);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // Without an answer the null set by init() stays, and the phone counts as usual.
    if (!answer.isEmpty())
        m_sim->set(1, {{"count_answer", answer}});
    QVERIFY(m_sim->sync());
    // .9 in the simulated network listens nowhere.
    const QString ip = noPhone ? m_sim->subnet() + QStringLiteral(".9") : m_sim->phoneIp(1);
    const Download d = download(ip, PhoneProtocol::Transfer::CallLogDownload);
    QCOMPARE(d.result.outcome, TransferResult::Outcome::Failed);
    QCOMPARE(d.result.code, code);
    QVERIFY2(d.result.message.startsWith(message), qPrintable(d.result.message));
    // Only an answer that is no count is kept as the reply.
    QCOMPARE(d.result.reply, code == QLatin1String("ErrorCode:203(0)") ? answer : QString());
    QVERIFY(d.records.isEmpty());
}

void PhoneTransfersTest::uploadGoesLineByLine()
{
    PhoneRecords::Contact a;
    a[PhoneRecords::CustomName] = QStringLiteral("张三");
    a[PhoneRecords::CompanyName] = QStringLiteral("A&B");
    a[PhoneRecords::MobileNo] = QStringLiteral("13900001111");
    PhoneRecords::Contact b;
    b[PhoneRecords::CustomName] = QStringLiteral("王");
    b[PhoneRecords::Web] = QStringLiteral("http://x.cn/?a=1&b=2");
    // Uploads pile up in the simulator across tests, so the new ones are found from this index on:
    // with 3 stored before, they are all[3] and all[4].
    const qsizetype before = m_sim->uploaded(1).size();
    PhoneBookSend send;
    send.setTimeouts(shortTimeouts());
    QSignalSpy finished(&send, &PhoneBookSend::finished);
    send.start(m_sim->phoneIp(1), {PhoneRecords::uploadLine(a), PhoneRecords::uploadLine(b)});
    QVERIFY(finished.wait(10000));
    const auto result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, TransferResult::Outcome::Complete);
    QCOMPARE(result.done, 2);
    const QJsonArray all = m_sim->uploaded(1);
    QCOMPARE(all.size() - before, 2);
    const QJsonArray got = QJsonArray {all[before], all[before + 1]};
    QCOMPARE(got[0].toObject()["companyname"].toString(), QStringLiteral("A&B"));
    // The upload splits the name after its first character: 张三 becomes 张 and 三. The one-character
    // name 王 leaves no rest, and its firstname must be absent, not empty.
    QCOMPARE(got[0].toObject()["lastname"].toString(), QStringLiteral("张"));
    QCOMPARE(got[0].toObject()["firstname"].toString(), QStringLiteral("三"));
    // The & and = of the address must survive both the markup and the encoding.
    QCOMPARE(got[1].toObject()["web"].toString(), QStringLiteral("http://x.cn/?a=1&b=2"));
    QVERIFY(!got[1].toObject().contains("firstname"));
    QCOMPARE(m_sim->count("quit"), 1);
    QCOMPARE(m_sim->count("encoding_mismatch"), 0);
}

void PhoneTransfersTest::uploadCancelStopsAfterTheLineInHand()
{
    m_sim->set(1, {{"line_delay_ms", 30}});
    QStringList lines;
    for (int i = 0; i < 10; ++i) {
        PhoneRecords::Contact c;
        c[PhoneRecords::CustomName] = QStringLiteral("客户%1").arg(i);
        lines << PhoneRecords::uploadLine(c);
    }
    const qsizetype before = m_sim->uploaded(1).size();
    PhoneBookSend send;
    send.setTimeouts(shortTimeouts());
    QSignalSpy finished(&send, &PhoneBookSend::finished);
    // The sender is cancelled from within its own signal, so cancel() has to cope with being
    // called in the middle of handling an answer.
    connect(&send, &PhoneBookSend::lineTaken, &send, [&send](int done) {
        if (done == 3)
            send.cancel();
    });
    send.start(m_sim->phoneIp(1), lines);
    QVERIFY(finished.wait(10000));
    const auto result = finished.first().first().value<TransferResult>();
    QCOMPARE(result.outcome, TransferResult::Outcome::Cancelled);
    QCOMPARE(result.done, 3);
    QCOMPARE(m_sim->uploaded(1).size() - before, 3);
    QCOMPARE(m_sim->count("quit"), 1);
}

// The .moc include below supplies the meta-object code for the Q_OBJECT class above.
ORVANE_TEST_CLASS(PhoneTransfersTest)
#include "tst_phonetransfers.moc"

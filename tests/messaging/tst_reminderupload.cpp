/*
 * Runs reminder uploads against a simulated phone and checks the customer summary separately
 * against a database. An upload test starts the link, tells the simulator how to answer, lets the
 * phone come online through the handshake, and then starts the upload by phone name. The result
 * arrives through the finished signal, while the simulator's event list shows what really went
 * over the connection. The simulator has to be set up before the upload starts, since its answers
 * decide how the upload ends. The summary test needs no phone, only the data module and a fixed
 * short date format.
 */
#include "core/logic/UnitDM.h"
#include "messaging/logic/ReminderUpload.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace PhoneProtocol;

namespace {

// The description runs through a to z again and again, so a lost, doubled or swapped piece changes
// the joined text. The length steers how many pieces the message needs.
ReminderEntry entryOf(int descriptionLength)
{
    ReminderEntry entry;
    entry.title = QStringLiteral("回访：续费");
    for (int i = 0; i < descriptionLength; ++i)
        entry.description += QChar(u'a' + i % 26);
    entry.start = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
    entry.end = entry.start.addSecs(1800);
    return entry;
}

// `done` is kept apart from `ok`, so that an upload that never reported can be told from one that
// reported a failure.
struct Result
{
    bool done = false;
    bool ok = false;
    QString error;
};

} // namespace

/** The reminder upload through a simulated phone, and the description it carries. */
class ReminderUploadTest : public QObject
{
    Q_OBJECT
private slots:
    void uploadsInPieces();
    void answers_data();
    void answers();
    void phoneNotOnline();
    void phoneGone();
    void cancelDuringSilence();
    void summaryOfTheCustomer();

private:
    // Not a slot, so Qt Test doesn't run it as a test of its own. summaryOfTheCustomer() calls it
    // with an open database.
    void summaryChecks(const QSqlDatabase& db);
    bool run(LinkFixture& f, ReminderUpload& upload, const QString& phone, const ReminderEntry& entry, Result* result,
        int timeoutMs = 5000);
};

// Returns whether the upload reported an end within timeoutMs. That says nothing about success,
// which is in result->ok, so the callers check both.
bool ReminderUploadTest::run(LinkFixture& f, ReminderUpload& upload, const QString& phone, const ReminderEntry& entry,
    Result* result, int timeoutMs)
{
    // Connected before start(), so that an end reported during that call is not lost.
    connect(&upload, &ReminderUpload::finished, &upload, [result](bool ok, const QString& error) {
        result->done = true;
        result->ok = ok;
        result->error = error;
    });
    upload.start(phone, entry);
    return f.sim.waitFor([result] { return result->done; }, timeoutMs);
}

void ReminderUploadTest::uploadsInPieces()
{
    LinkFixture f(1);
    QString error;
    QVERIFY2(f.start(&error), qPrintable(error));
    f.sim.set(1, {{"name", "P1"}});
    QVERIFY(f.handshake(1));
    // A message of two full pieces and a short one, then the closing line.
    const ReminderEntry entry = entryOf(1500);
    const QString message = reminderMessage(entry);
    // Guards the premise of the test. Pieces hold 1024 characters, so a length between 2048 and
    // 3072 gives two full pieces and a shorter third one.
    QVERIFY(message.size() > 2048 && message.size() < 3072);

    ReminderUpload upload(f.link.online());
    QStringList log;
    connect(&upload, &ReminderUpload::logged, &upload, [&](const QString& line) { log << line; });
    Result result;
    QVERIFY(run(f, upload, QStringLiteral("P1"), entry, &result));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(upload.piecesTaken(), 3);
    const QList<QJsonObject> first = f.sim.eventsOf(QStringLiteral("tcp_first"), 1);
    QCOMPARE(first.size(), 1);
    // The first line on the connection names command 3. This is why the other tests script the
    // phone's first answer under the key "3".
    QCOMPARE(first.first().value("text").toString(), QStringLiteral("<TSCMD=3/>"));
    const QList<QJsonObject> pieces = f.sim.eventsOf(QStringLiteral("piece"), 1);
    QCOMPARE(pieces.size(), 3);
    QCOMPARE(pieces.at(0).value("length").toInt(), 1024);
    QCOMPARE(pieces.at(1).value("length").toInt(), 1024);
    QCOMPARE(pieces.at(2).value("length").toInt(), message.size() - 2048);
    QString joined;
    for (const QJsonObject& piece : pieces)
        joined += piece.value("text").toString();
    // Joined in order of arrival, the pieces must give the message exactly, with nothing lost at
    // the borders.
    QCOMPARE(joined, message);
    QCOMPARE(f.sim.count(QStringLiteral("quit"), 1), 1);
    // Counted over all phones, as no phone number is given.
    QCOMPARE(f.sim.count(QStringLiteral("encoding_mismatch")), 0);
    QVERIFY(f.sim.waitForCount(QStringLiteral("tcp_closed"), 1, 1));
    // The whole list is compared, so the upload must log one line in total and not one for each
    // piece.
    QCOMPARE(log, QStringList {QStringLiteral("上传提醒到P1：已发送3/3段。")});
}

// Each row scripts the phone's answers to the handshake, the pieces and the closing line, and
// names the expected outcome. `taken` counts only acknowledged pieces, so a piece that was sent
// but met silence doesn't count.
void ReminderUploadTest::answers_data()
{
    QTest::addColumn<QString>("handshake");
    QTest::addColumn<QStringList>("pieceAnswers");
    QTest::addColumn<QString>("quitAnswer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("taken");
    const QStringList none;
    QTest::newRow("wrong handshake") << QStringLiteral("8") << none << QStringLiteral("bye") << false
                                     << QStringLiteral("P1握手失败：返回码不正确。") << 0;
    QTest::newRow("silent handshake") << QStringLiteral("SILENT") << none << QStringLiteral("bye") << false
                                      << QStringLiteral("P1握手失败：等待手机应答超时。") << 0;
    QTest::newRow("handshake closed") << QStringLiteral("CLOSE") << none << QStringLiteral("bye") << false
                                      << QStringLiteral("P1握手失败：连接已被手机关闭。") << 0;
    // The second piece is answered with a text other than OK. That text becomes the error as it
    // stands, and only the first piece counts as taken.
    QTest::newRow("piece refused") << QStringLiteral("3")
                                   << QStringList {QStringLiteral("OK"), QStringLiteral("日历已满")}
                                   << QStringLiteral("bye") << false << QStringLiteral("日历已满") << 1;
    // A "bye" after the first piece ends the upload as a success, although more pieces were
    // waiting.
    QTest::newRow("bye early") << QStringLiteral("3") << QStringList {QStringLiteral("bye")} << QStringLiteral("bye")
                               << true << QString() << 1;
    QTest::newRow("silent piece") << QStringLiteral("3") << QStringList {QStringLiteral("SILENT")}
                                  << QStringLiteral("bye") << false << QStringLiteral("传输失败：等待手机应答超时。")
                                  << 0;
    QTest::newRow("closed mid-line") << QStringLiteral("3") << QStringList {QStringLiteral("MIDLINE")}
                                     << QStringLiteral("bye") << false << QStringLiteral("传输失败：连接已被手机关闭。")
                                     << 0;
    // All three pieces are accepted, but the closing line needs "bye". An OK at that point is a
    // failure.
    QTest::newRow("quit answered OK") << QStringLiteral("3") << none << QStringLiteral("OK") << false
                                      << QStringLiteral("传输失败：手机没有确认结束。") << 3;
}

void ReminderUploadTest::answers()
{
    QFETCH(QString, handshake);
    QFETCH(QStringList, pieceAnswers);
    QFETCH(QString, quitAnswer);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, taken);
    LinkFixture f(1);
    QString startError;
    QVERIFY2(f.start(&startError), qPrintable(startError));
    f.sim.set(1, {{"name", "P1"}, {"first_answer", QJsonObject {{"3", handshake}}}, {"quit_answer", quitAnswer}});
    f.sim.script(1, {}, pieceAnswers);
    QVERIFY(f.handshake(1));
    ReminderUpload upload(f.link.online());
    // Both limits are shorter than the 5 seconds that run() waits, so in the silent rows it is the
    // upload's own timeout that ends the attempt and supplies the error text.
    upload.setTimeouts(2000, 300);
    Result result;
    // 2100 characters of description make a message of three pieces, as the last data row expects.
    QVERIFY(run(f, upload, QStringLiteral("P1"), entryOf(2100), &result));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.error, error);
    QCOMPARE(upload.piecesTaken(), taken);
    // Whatever the outcome, the upload must be idle again once it has reported.
    QVERIFY(!upload.isRunning());
}

void ReminderUploadTest::phoneNotOnline()
{
    LinkFixture f(1);
    QString error;
    QVERIFY2(f.start(&error), qPrintable(error));
    ReminderUpload upload(f.link.online());
    Result result;
    QVERIFY(run(f, upload, QStringLiteral("P9"), entryOf(10), &result));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("没有找到该手机：P9"));
    // The name is looked up among the online phones first, so an unknown one must fail without any
    // connection being opened.
    QCOMPARE(f.sim.count(QStringLiteral("tcp_open")), 0);
}

void ReminderUploadTest::phoneGone()
{
    LinkFixture f(1);
    QString error;
    QVERIFY2(f.start(&error), qPrintable(error));
    f.sim.set(1, {{"name", "P1"}});
    QVERIFY(f.handshake(1));
    // The phone went away after the list was filled: its port answers no more.
    f.sim.command({{"cmd", "vanish"}, {"phone", 1}});
    // Waits until the simulator has carried out the command. Otherwise the upload could still
    // reach the phone.
    QVERIFY(f.sim.sync());
    ReminderUpload upload(f.link.online());
    Result result;
    QVERIFY(run(f, upload, QStringLiteral("P1"), entryOf(10), &result));
    QVERIFY(!result.ok);
    // Only the presence of a message is checked, not its wording.
    QVERIFY(!result.error.isEmpty());
}

void ReminderUploadTest::cancelDuringSilence()
{
    LinkFixture f(1);
    QString error;
    QVERIFY2(f.start(&error), qPrintable(error));
    f.sim.set(1, {{"name", "P1"}, {"first_answer", QJsonObject {{"3", "SILENT"}}}});
    QVERIFY(f.handshake(1));
    ReminderUpload upload(f.link.online());
    Result result;
    // Connected by hand and not through run(), which would wait for the end, while this test has
    // to step in during the upload.
    connect(&upload, &ReminderUpload::finished, &upload, [&](bool ok, const QString& text) {
        result = {true, ok, text};
    });
    upload.start(QStringLiteral("P1"), entryOf(10));
    // Once the phone has received the first line, the upload is waiting for an answer that won't
    // come. Cancelling earlier would test another state.
    QVERIFY(f.sim.waitForCount(QStringLiteral("tcp_first"), 1));
    QVERIFY(upload.isRunning());
    QElapsedTimer clock;
    clock.start();
    upload.cancel();
    // No event loop runs between cancel() and this line, so finished must be emitted inside
    // cancel() itself.
    QVERIFY(result.done);
    QVERIFY(clock.elapsed() < 100);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("已取消上传。"));
    QVERIFY(f.sim.waitForCount(QStringLiteral("tcp_closed"), 1, 1));
}

void ReminderUploadTest::summaryOfTheCustomer()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    // The checks are in a method of their own, so a failing QVERIFY returns only from there and
    // the data module is still closed below.
    summaryChecks(DM_ADOConn->ADOConn());
    folder.closeDataModule();
}

void ReminderUploadTest::summaryChecks(const QSqlDatabase& db)
{
    // The expected dates, such as 2024-5-6 without leading zeros, depend on this setting and not
    // on the machine's.
    QVERIFY(ShortDateFormat::set(QStringLiteral("yyyy-M-d")));
    QVERIFY(
        Db::exec(db, QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (50, 'VIP', 50)")));
    // This customer has each field filled that the summary prints. StrDef1 appears as 家庭地址 and
    // MyField11 as 特别关注, and nodeId 50 leads to the directory name VIP.
    QVERIFY(Db::exec(db,
        QStringLiteral(
            "insert into S_CustomInfo (CustomId, CustomName, nodeId, CustomPosition, CustomCity, "
            "CustomCompany, CompanyAddress, StrDef1, MyField11, mobileNo, ContactTel) values "
            "(1, '张三', 50, '经理', '杭州', '某公司', '文三路1号', '家里', '老客户', '13800138000', '0571-1')")));
    // Directory 77 does not exist; empty fields leave their lines out.
    QVERIFY(Db::exec(db,
        QStringLiteral("insert into S_CustomInfo (CustomId, CustomName, nodeId, CustomPosition, mobileNo) "
                       "values (2, '李四', 77, '', '13900000000')")));
    const QDateTime when(QDate(2024, 5, 6), QTime(9, 30));
    const QChar lf(10);

    ContactSummary::Summary full
        = ContactSummary::getContactSummary(db, when, QStringLiteral("续费"), QStringLiteral("谈了价格"), 1);
    QVERIFY(full.customerFound);
    QCOMPARE(full.text,
        QStringList({QStringLiteral("上次交流日期：2024-5-6 9:30:00"), QStringLiteral("上次交流内容：续费"),
                        QStringLiteral("谈了价格"), QStringLiteral("所属目录：VIP"), QStringLiteral("客户姓名：张三"),
                        QStringLiteral("职务：经理"), QStringLiteral("城市：杭州"), QStringLiteral("单位名称：某公司"),
                        QStringLiteral("单位地址：文三路1号"), QStringLiteral("家庭地址：家里"),
                        QStringLiteral("特别关注：老客户"), QStringLiteral("手机：13800138000"),
                        QStringLiteral("电话：0571-1")})
            .join(lf));

    // At midnight the time is left out of the date line. The labels for the last subject and the
    // directory stay even with nothing behind them, while the empty notes and the empty position
    // produce no line.
    ContactSummary::Summary orphan
        = ContactSummary::getContactSummary(db, QDateTime(QDate(2024, 5, 6), QTime(0, 0)), QString(), QString(), 2);
    QVERIFY(orphan.customerFound);
    QCOMPARE(orphan.text,
        QStringList(
            {QStringLiteral("上次交流日期：2024-5-6"), QStringLiteral("上次交流内容："), QStringLiteral("所属目录："),
                QStringLiteral("客户姓名：李四"), QStringLiteral("手机：13900000000")})
            .join(lf));

    // An unknown customer is no reason for an empty text: the lines about the last contact are
    // still returned, and customerFound tells the caller that the rest is absent.
    ContactSummary::Summary missing = ContactSummary::getContactSummary(db, when, QStringLiteral("x"), QString(), 99);
    QVERIFY(!missing.customerFound);
    QCOMPARE(missing.text, QStringLiteral("上次交流日期：2024-5-6 9:30:00") + lf + QStringLiteral("上次交流内容：x"));
}

ORVANE_TEST_CLASS(ReminderUploadTest)
#include "tst_reminderupload.moc"

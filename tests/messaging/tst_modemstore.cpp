// The modem's message store, phone book and call lists, read over AT from the simulated modem on a worker thread
// (as the outbox's workers do), with a connection of its own to the database.
#include "core/logic/UnitDM.h"
#include "messaging/logic/ModemStore.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/sim/ModemSimulator.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
// Runs the modem store code against a simulated modem and compares its results with the database
// and with what is left on the SIM. The simulator and the serial session are shared by the whole
// class, while each test gets a fresh database folder and a modem put back into a known mode. A
// test loads the simulator, passes its work to onWorker, which returns once the thread has ended,
// and then reads the rows through the main thread's connection. The parser test needs no modem and
// checks the listing rules directly.
const PhoneNumbers::AreaCodeSet& areas()
{
    static const PhoneNumbers::AreaCodeSet set({"010", "0571"});
    return set;
}
} // namespace

class ModemStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listingsAreReadHeaderByHeader();
    void pduStoreIsDownloadedAndEmptied();
    void longMessagesSharingAReferenceAreJoined();
    void textModeKeepsTextsThatReadAsResults_data();
    void textModeKeepsTextsThatReadAsResults();
    void messagesStayOnTheSimWhenTheyCannotBeStored();
    void phoneBookIsReadInOneRange();
    void aFullPhoneBookComesInOneAnswer();
    void phoneBookEntriesAreWrittenQuoted();
    void callListsOfTheSerialPhone();

private:
    /// Runs `work` on a worker thread with a ModemLink over the session and a connection of its own.
    template<class F> auto onWorker(F work);
    QSqlDatabase db() const { return DM_ADOConn->ADOConn(); }
    QJsonArray simStore(const QString& store);

    // The order of these members matters: they are destroyed from last to first, so the session
    // closes its port before the simulator that provides it goes away.
    std::unique_ptr<ModemSimulator> m_sim;
    std::unique_ptr<SerialSession> m_session;
    std::unique_ptr<AppFolder> m_folder;
    // The time scale found at the start, put back by cleanupTestCase because the setting is shared
    // by the whole process.
    double m_scale = 1.0;
};

// The return type is whatever work returns. It has to be default-constructible and must not be
// void, since a result is created first and assigned by the thread.
template<class F> auto ModemStoreTest::onWorker(F work)
{
    using Result = decltype(work(std::declval<ModemLink&>(), std::declval<const QSqlDatabase&>()));
    Result result {};
    // Read here, on the calling thread, because a database connection may only be used by the
    // thread that opened it. The worker gets just the file name and opens its own.
    const QString file = DM_ADOConn->databaseFile();
    SerialSession* session = m_session.get();
    // result and work are captured by reference. That holds only because this function does not
    // return before the thread has ended.
    std::unique_ptr<QThread> thread(QThread::create([&result, &work, file, session] {
        const QString name = QStringLiteral("modem-store-test");
        {
            QString error;
            if (!Db::open(name, file, Db::OpenMode::ReadWrite, &error))
                qWarning() << error;
            ModemLink link(session, nullptr);
            result = work(link, Db::connection(name));
        }
        Db::close(name);
    }));
    thread->start();
    // Waits with the event loop running, so anything the worker needs from the main thread can be
    // delivered. After a minute it only warns.
    if (!QTest::qWaitFor([&thread] { return thread->isFinished(); }, 60000))
        qWarning("the worker did not end");
    // Waits without a limit, because the worker still writes to result and uses the caller's
    // locals until it ends.
    thread->wait();
    return result;
}

// Asks the simulator what one of its stores still holds, which shows what was really deleted. An
// unknown store name gives an empty array, the same as an empty store.
QJsonArray ModemStoreTest::simStore(const QString& store)
{
    return m_sim->command(QStringLiteral("sim-list"))[QStringLiteral("stores")].toObject()[store].toArray();
}

void ModemStoreTest::initTestCase()
{
    m_scale = Clock::timeScale();
    Clock::setTimeScale(0.05);
    m_sim = std::make_unique<ModemSimulator>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->error()));
    m_session = std::make_unique<SerialSession>(QStringLiteral("phone"));
    QString error;
    QVERIFY2(m_session->open(m_sim->portPath(), 115200, &error), qPrintable(error));
}

void ModemStoreTest::cleanupTestCase()
{
    // The session goes first, while the simulator still provides the port it has open.
    m_session.reset();
    m_sim.reset();
    Clock::setTimeScale(m_scale);
}

// The simulator outlives each test, so faults, stored messages and recorded commands are cleared
// first. The modem is then set to no echo, PDU mode and the GSM character set, because some tests
// leave it in text mode or in UCS2.
void ModemStoreTest::init()
{
    QVERIFY(m_sim->send(QStringLiteral("reset-faults")));
    QVERIFY(m_sim->send(QStringLiteral("sim-clear")));
    QVERIFY(m_sim->send(QStringLiteral("clear")));
    m_folder = std::make_unique<AppFolder>();
    QVERIFY(m_folder->openDataModule());
    onWorker([](ModemLink& link, const QSqlDatabase&) {
        return link.isOK("ATE0\r") && link.isOK("AT+CMGF=0\r") && link.isOK("AT+CSCS=\"GSM\"\r");
    });
}

void ModemStoreTest::cleanup()
{
    // The database has to be closed before the folder that contains its file is removed.
    m_folder->closeDataModule();
    m_folder.reset();
}

void ModemStoreTest::listingsAreReadHeaderByHeader()
{
    // Text mode in GSM: a text that reads "OK" is the data of its header.
    int bad = 0;
    // Three headers: the first is followed by a text reading "OK", the second has a length of 0
    // and so no text line, and the third has an invalid number. The third is counted as bad and
    // its line "x" is skipped, which leaves two messages.
    const QList<ModemStore::Listed> text
        = ModemStore::parseTextListing({"+CMGL: 1,\"REC READ\",\"+8613900001111\",,\"24/01/02,03:04:05+32\"", "OK",
                                           "+CMGL: 2,\"REC UNREAD\",\"10086\",,\"24/01/03,10:00:00+32\",129,0",
                                           "+CMGL: 3,\"REC READ\",\"bad number\",,\"24/01/03,10:00:00+32\"", "x"},
            false, &bad);
    QCOMPARE(bad, 1);
    QCOMPARE(text.size(), 2);
    QCOMPARE(text[0].indexes, QList<int> {1});
    QCOMPARE(text[0].text, QStringLiteral("OK"));
    // The expected time is the clock time written in the header. The +32 after it counts quarter
    // hours, that is eight hours ahead of UTC, and does not shift the result.
    QCOMPARE(text[0].time, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(text[1].text, QString()); // a length of 0: no data line
    // A reader needs this answer to tell a text "OK" from the modem's final OK. Data follows a
    // header without a length; a header ending in a length of 0 has none, and a line that is no
    // header has none either.
    QVERIFY(ModemStore::listingDataFollows("+CMGL: 1,\"REC READ\",\"10086\",,\"24/01/03,10:00:00+32\""));
    QVERIFY(!ModemStore::listingDataFollows("+CMGL: 1,\"REC READ\",\"10086\",,\"24/01/03,10:00:00+32\",129,0"));
    QVERIFY(!ModemStore::listingDataFollows("OK"));
    // In UCS2 numbers and texts are hex.
    const QList<ModemStore::Listed> ucs2 = ModemStore::parseTextListing(
        {"+CMGL: 4,\"REC READ\",\"002B0038003600310033003900300030003000310031003100310031\",,\"24/01/02,03:04:05+32\"",
            "4F60597DD83DDE00"},
        true);
    QCOMPARE(ucs2.size(), 1);
    QCOMPARE(ucs2[0].number, QStringLiteral("+8613900011111"));
    QCOMPARE(ucs2[0].text, QStringLiteral("你好😀"));
}

void ModemStoreTest::pduStoreIsDownloadedAndEmptied()
{
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 +8613900001111 2024-01-02 03:04:05 你好OK")));
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 0 13800138000 2024-01-02 03:04:05 ERROR")));
    // A hundred Chinese characters do not fit into one message, which holds 70. They are stored as
    // two parts of 67 and 33 that have to become one row.
    QVERIFY(m_sim->send(QStringLiteral("sim-sms ME 1 10659000 2024-01-04 10:00:00 ") + QString(100, QChar(u'长'))));
    // Too short to be a message. It has to be counted as bad and left on the SIM, not deleted with
    // the others.
    QVERIFY(m_sim->send(QStringLiteral("sim-pdu SM 1 0011")));
    QVERIFY(m_sim->send(QStringLiteral("sms-stores SM,ME")));
    const QString listing = m_folder->file(QStringLiteral("listhis.tes"));
    const auto got = onWorker([&listing](ModemLink& link, const QSqlDatabase& db) {
        return ModemStore::downLoadSms(link, db, true, areas(), listing);
    });
    QVERIFY(got.modeKnown);
    QCOMPARE(got.storesRead, 2); // "MT" refused
    QCOMPARE(got.added, 3);
    QCOMPARE(got.repeats, 0);
    QCOMPARE(got.bad, 1);
    // One for each of the two short messages and two for the parts of the long one, so deleted is
    // higher than the three messages added.
    QCOMPARE(got.deleted, 4); // the long message's two parts
    QCOMPARE(ModemStore::downloadReport(got, true), QStringLiteral("已下载短消息：3条，已从SIM卡中删除。"));
    // The first two messages have the same time, so the number decides their order: 13800138000
    // comes before 13900001111.
    QSqlQuery q = Db::query(
        db(), "select MobileNo, sms_content, MobileType, sms_time from Receive_Sms order by sms_time, MobileNo");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("13800138000"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("ERROR"));
    QVERIFY(q.next());
    // The message came from +8613900001111; the country code is removed before the number is
    // stored.
    QCOMPARE(q.value(0).toString(), QStringLiteral("13900001111"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("你好OK"));
    QCOMPARE(DbDates::fromValue(q.value(3)), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QString(100, QChar(u'长')));
    QCOMPARE(q.value(2).toString(), QStringLiteral("小灵通"));
    // Only the PDU nobody could read is left.
    QCOMPARE(simStore("SM").size(), 1);
    QCOMPARE(simStore("ME").size(), 0);
    QVERIFY(QFile(listing).size() > 0);

    // Kept on the SIM, a second reading finds every message stored.
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 +8613900001111 2024-01-02 03:04:05 你好OK")));
    QVERIFY(m_sim->send(QStringLiteral("sms-stores SM")));
    const auto again = onWorker(
        [](ModemLink& link, const QSqlDatabase& db) { return ModemStore::downLoadSms(link, db, false, areas(), {}); });
    QCOMPARE(again.storesRead, 1);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.repeats, 1);
    QCOMPARE(
        ModemStore::downloadReport(again, false), QStringLiteral("已下载短消息：0 条，重复：1 条，未从SIM卡中删除。"));
    // The unreadable PDU from before and the message just read, which stays because deleting was
    // switched off.
    QCOMPARE(simStore("SM").size(), 2);
}

void ModemStoreTest::longMessagesSharingAReferenceAreJoined()
{
    // The parts of a message, as python3-gammu encodes them under a reference of ours.
    const auto pdus = [this](const QString& number, int reference, const QString& moment, const QString& text) {
        // The simulator returns the finished PDUs as a list with one entry for each part.
        return m_sim
            ->command(
                QStringLiteral("deliver-pdus %1 %2 %3 %4").arg(number).arg(reference).arg(moment, text))[QStringLiteral(
                "pdus")]
            .toArray();
    };
    const QString first = QString(90, QChar(u'甲'));
    const QString second = QString(90, QChar(u'乙'));
    // 67 is what one part of a long UCS2 message holds: 140 octets less 6 for the part header
    // leave 134, at two octets a character. The first part of the third message is therefore
    // exactly this text.
    const QString stale = QString(67, QChar(u'丙'));
    const QJsonArray a = pdus(QStringLiteral("13900001111"), 7, QStringLiteral("2024-01-05 09:00:00"), first);
    const QJsonArray b = pdus(QStringLiteral("13900001111"), 7, QStringLiteral("2024-01-05 09:00:00"), second);
    // The first part of a message whose second part never came, ten days earlier, under the same reference.
    const QJsonArray c = pdus(
        QStringLiteral("13900001111"), 7, QStringLiteral("2023-12-26 08:00:00"), stale + QString(10, QChar(u'丁')));
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 2);
    QCOMPARE(c.size(), 2);
    // Two messages of one sender under one reference, their parts stored in turn.
    for (const QJsonValue& pdu : {a[0], b[0], c[0], a[1], b[1]})
        QVERIFY(m_sim->send(QStringLiteral("sim-pdu SM 1 ") + pdu.toString()));
    QVERIFY(m_sim->send(QStringLiteral("sms-stores SM")));
    QStringList log;
    const auto got = onWorker([&log](ModemLink& link, const QSqlDatabase& db) {
        // The lines are added on the worker thread. The test reads them only after onWorker has
        // returned, so no lock is needed.
        return ModemStore::downLoadSms(link, db, true, areas(), {}, [&log](const QString& line) { log << line; });
    });
    QCOMPARE(got.added, 3);
    // The five stored parts: two each for the complete messages and the single one of the
    // incomplete message, which is deleted too once its text is saved.
    QCOMPARE(got.deleted, 5);
    QSqlQuery q = Db::query(db(), "select sms_content from Receive_Sms");
    QStringList texts;
    while (q.next())
        texts << q.value(0).toString();
    // The query sets no order, so both lists are sorted before they are compared.
    texts.sort();
    QStringList expected {stale, first, second};
    expected.sort();
    QCOMPARE(texts, expected);
    // Exactly one line: only the message from ten days earlier is past the three days and is saved
    // incomplete.
    QCOMPARE(log, QStringList {QStringLiteral("长短信的分段3天内没有收齐，按收到的部分保存：13900001111")});
}

void ModemStoreTest::textModeKeepsTextsThatReadAsResults_data()
{
    QTest::addColumn<bool>("ucs2");
    QTest::newRow("UCS2") << true;
    QTest::newRow("GSM") << false;
}

void ModemStoreTest::textModeKeepsTextsThatReadAsResults()
{
    QFETCH(bool, ucs2);
    QVERIFY(m_sim->send(QStringLiteral("sms-stores SM")));
    // The times are one second apart, so that sorting by time below gives the messages in this
    // order.
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 +8613900001111 2024-01-02 03:04:05 OK")));
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 13900002222 2024-01-02 03:04:06 ERROR")));
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 13900003333 2024-01-02 03:04:07 第三条")));
    if (!ucs2)
        QVERIFY(m_sim->send(QStringLiteral("charsets GSM,IRA")));
    const auto got = onWorker([](ModemLink& link, const QSqlDatabase& db) {
        // Switches to text mode, where the text of a message stands on a line of its own and "OK"
        // or "ERROR" looks like the end of the answer.
        link.isOK("AT+CMGF=1\r");
        return ModemStore::downLoadSms(link, db, true, areas(), {});
    });
    QCOMPARE(got.added, 3);
    QCOMPARE(got.deleted, 3);
    QSqlQuery q = Db::query(db(), "select MobileNo, sms_content from Receive_Sms order by sms_time");
    const QStringList expected[] = {{"13900001111", "OK"}, {"13900002222", "ERROR"}, {"13900003333", "第三条"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), e[0]);
        // The GSM alphabet has no Chinese characters, so without UCS2 the third text cannot come
        // through unchanged. Its number is still checked.
        if (ucs2 || e[0] != QLatin1String("13900003333"))
            QCOMPARE(q.value(1).toString(), e[1]);
    }
    // "ALL" is the text mode form of the listing command; PDU mode takes a number. This proves
    // that the listing was really read in text mode.
    QVERIFY(m_sim->commands().contains(QStringLiteral("AT+CMGL=\"ALL\"")));
}

void ModemStoreTest::messagesStayOnTheSimWhenTheyCannotBeStored()
{
    QVERIFY(m_sim->send(QStringLiteral("sms-stores SM")));
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 13900001111 2024-01-02 03:04:05 一")));
    QVERIFY(m_sim->send(QStringLiteral("sim-sms SM 1 13900002222 2024-01-02 03:04:05 二")));
    // The trigger makes the insert of the second message alone fail, as a full disk would. The
    // first message shows that one failure does not stop the others.
    QVERIFY(Db::exec(db(),
        "create trigger T_full before insert on Receive_Sms when new.sms_content = '二' "
        "begin select raise(abort, 'disk full'); end"));
    QStringList log;
    const auto got = onWorker([&log](ModemLink& link, const QSqlDatabase& db) {
        return ModemStore::downLoadSms(link, db, true, areas(), {}, [&log](const QString& line) { log << line; });
    });
    QCOMPARE(got.added, 1);
    QCOMPARE(got.failed, 1);
    // Only the message that reached the database is deleted. Deleting the failed one as well would
    // lose it for good.
    QCOMPARE(got.deleted, 1);
    QCOMPARE(log, QStringList {QStringLiteral("下载短信没有添加到数据库：13900002222")});
    const QJsonArray left = simStore("SM");
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].toObject()["text"].toString(), QStringLiteral("二"));
}

void ModemStoreTest::phoneBookIsReadInOneRange()
{
    QVERIFY(m_sim->send(QStringLiteral("pb-entry SM 1 13900001111 张三")));
    QVERIFY(m_sim->send(QStringLiteral("pb-entry SM 5 +8613800138000 Li Si")));
    QVERIFY(m_sim->send(QStringLiteral("pb-entry SM 240 15300001111 客服😀")));
    // A row from an earlier reading. It must be gone afterwards, which the check for no further
    // row below proves.
    QVERIFY(Db::exec(db(), "insert into S_MobilePB (mobileNo) values ('old')"));
    const auto got = onWorker([](ModemLink& link, const QSqlDatabase& db) {
        // The store name carries its own quotes, because it is passed in the form the AT command
        // takes.
        return ModemStore::downLoadPbNew(link, db, QStringLiteral("\"SM\""));
    });
    QVERIFY2(got.ok, qPrintable(got.error));
    QCOMPARE(got.used, 3);
    QCOMPARE(got.first, 1);
    // The last index is the size of the store, not the highest entry in use, which is 240.
    QCOMPARE(got.last, 250);
    // The position is sorted as a number. Sorted as text, "240" would come before "5".
    QSqlQuery q = Db::query(db(),
        "select mobileNo, MobileType, CustomName, Position, SaveEquip from S_MobilePB "
        "order by cast(Position as integer)");
    const QStringList expected[] = {{"13900001111", "移动", "张三", "1", "SIM卡"},
        {"+8613800138000", "移动", "Li Si", "5", "SIM卡"}, {"15300001111", "电信", "客服😀", "240", "SIM卡"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        for (int i = 0; i < e.size(); ++i)
            QCOMPARE(q.value(i).toString(), e[i]);
    }
    QVERIFY(!q.next());
    // One query for the range and one read of the whole range. Reading index by index would show
    // up here as further commands.
    QCOMPARE(m_sim->commands().filter(QStringLiteral("AT+CPBR=")), (QStringList {"AT+CPBR=?", "AT+CPBR=1,250"}));
    // A store the phone does not have.
    const auto refused = onWorker([](ModemLink& link, const QSqlDatabase& db) {
        return ModemStore::downLoadPbNew(link, db, QStringLiteral("\"ON\""));
    });
    QVERIFY(!refused.ok);
}

void ModemStoreTest::aFullPhoneBookComesInOneAnswer()
{
    // Twice the size the other tests count on, to get an answer of several hundred lines in one
    // piece.
    QVERIFY(m_sim->send(QStringLiteral("pb-size SM 500")));
    int entries = 0;
    for (int i = 1; i <= 500; ++i) {
        // Leaves gaps at the multiples of 5 and 7, so the number of entries, 343, differs from the
        // highest index.
        if (i % 5 == 0 || i % 7 == 0)
            continue;
        QVERIFY(m_sim->send(QStringLiteral("pb-entry SM %1 139%2 联系人%1").arg(i).arg(i, 8, 10, QChar(u'0'))));
        ++entries;
    }
    const auto got = onWorker([](ModemLink& link, const QSqlDatabase& db) {
        return ModemStore::downLoadPbNew(link, db, QStringLiteral("\"SM\""));
    });
    QVERIFY2(got.ok, qPrintable(got.error));
    QCOMPARE(got.entries.size(), entries);
    // 500 is a multiple of 5 and was skipped, so 499 is the last entry. Finding it shows that the
    // answer was read to its end.
    QCOMPARE(got.entries.last().name, QStringLiteral("联系人499"));
    QCOMPARE(Db::scalar(db(), "select count(*) from S_MobilePB").toInt(), entries);
    // The simulator is shared, and phoneBookIsReadInOneRange expects a last index of 250.
    QVERIFY(m_sim->send(QStringLiteral("pb-size SM 250")));
}

void ModemStoreTest::phoneBookEntriesAreWrittenQuoted()
{
    const bool written = onWorker([](ModemLink& link, const QSqlDatabase&) {
        // The name contains a comma and quotes, both of which have a meaning in the AT command. It
        // has to come back unchanged, neither cut off nor split into further fields.
        return ModemStore::writeNum(link, 3, QStringLiteral("张三, \"老\""), QStringLiteral("+8613900001111"))
            && ModemStore::writeNum(link, 4, QStringLiteral("Li"), QStringLiteral("13800138000"));
    });
    QVERIFY(written);
    QJsonArray entries = m_sim->command(QStringLiteral("pb-list SM"))["entries"].toArray();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].toObject()["name"].toString(), QStringLiteral("张三, \"老\""));
    QCOMPARE(entries[0].toObject()["number"].toString(), QStringLiteral("+8613900001111"));
    // 145 is the type of an international number with "+", 129 that of a number without it.
    QCOMPARE(entries[0].toObject()["type"].toInt(), 145);
    QCOMPARE(entries[1].toObject()["type"].toInt(), 129);
    // A number that is no phone number never reaches the modem; erasing takes the index alone.
    const bool refused = onWorker([](ModemLink& link, const QSqlDatabase&) {
        // The number contains a line end followed by a dial command. Sent as it stands, the modem
        // would take the second line for a command of its own.
        return ModemStore::writeNum(link, 5, QStringLiteral("x"), QStringLiteral("139\r\nATD110;"));
    });
    QVERIFY(!refused);
    QVERIFY(onWorker([](ModemLink& link, const QSqlDatabase&) { return ModemStore::writeNum(link, 3, {}, {}, true); }));
    entries = m_sim->command(QStringLiteral("pb-list SM"))["entries"].toArray();
    QCOMPARE(entries.size(), 1);
    // Entry 3 was erased and the refused entry 5 was never written, so only entry 4 remains.
    QCOMPARE(entries[0].toObject()["index"].toInt(), 4);
}

void ModemStoreTest::callListsOfTheSerialPhone()
{
    // The store of missed calls is left out, so the phone has to refuse it, while received and
    // dialled calls can still be read.
    QVERIFY(m_sim->send(QStringLiteral("pb-stores SM,RC,LD")));
    QVERIFY(m_sim->send(QStringLiteral("pb-call RC 2 13900001111 24/01/02,03:04:05")));
    QVERIFY(m_sim->send(QStringLiteral("pb-call RC 9 +8657187654321 24/01/03,10:00:00")));
    QVERIFY(m_sim->send(QStringLiteral("pb-call LD 1 10086 24/01/04,08:00:00")));
    // The outbox leaves the modem in UCS2: numbers come as hex.
    const ModemStore::CallLists lists = onWorker([](ModemLink& link, const QSqlDatabase&) {
        link.isOK("AT+CSCS=\"UCS2\"\r");
        return ModemStore::readCallLists(link);
    });
    QVERIFY(lists.answered);
    // The refused list keeps its place in the result, which is why dialled calls are at index 2
    // and not 1.
    QCOMPARE(lists.lists.size(), 3);
    QCOMPARE(lists.lists[0].calls.size(), 2);
    QCOMPARE(lists.lists[0].calls[1].number, QStringLiteral("+8657187654321"));
    QCOMPARE(lists.lists[0].calls[0].time, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QCOMPARE(lists.lists[0].calls[0].kind, PhoneImports::CallKind::Received);
    QCOMPARE(lists.lists[2].calls[0].kind, PhoneImports::CallKind::Dialled);
    // One paragraph for each list, in reading order: two received calls, the refusal with code 002
    // for missed calls, and one dialled call.
    QCOMPARE(ModemStore::callListReport(lists),
        QStringLiteral(
            "读取该手机来电记录数：2\r\n\r\n不能读取该手机未接来电记录。Code=002\r\n\r\n读取该手机已拨电话记录数：1"));
    // A list whose range does not come.
    QVERIFY(m_sim->send(QStringLiteral("fault AT+CPBR=? 1 ERROR")));
    const ModemStore::CallLists failed
        = onWorker([](ModemLink& link, const QSqlDatabase&) { return ModemStore::readCallLists(link); });
    QVERIFY(ModemStore::callListReport(failed).startsWith(QStringLiteral("读取该手机来电记录出错！Code=003")));
}

ORVANE_TEST_CLASS(ModemStoreTest)
#include "tst_modemstore.moc"

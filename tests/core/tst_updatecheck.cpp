/*
 * Drives the check for a newer program version against a scripted HTTP server on the loopback
 * address and verifies what the user is asked, which lines the update window shows and which files
 * stay on disk. Before a check starts, the test writes the server's address into updateconfig.ini,
 * fills in the answers and scripts the expected message boxes, because all three are used while
 * the check runs. The helper check() waits for checkEnded, so what follows it looks at a finished
 * run. The reminder test works differently: it needs no answers from the server and turns on a
 * date stored in the database.
 */
#include "core/CheckVer.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "core/logic/UpdateCheck.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/UrlCatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace SafetyFixture;

namespace {

// init() fixes the clock to this day at 10:00, so the day counts of the reminder rows do not
// depend on when the tests run: 99 days back is 2024-02-06 and 100 days back is 2024-02-05.
const QDate kToday(2024, 5, 15);
const QString kNoNewer = QStringLiteral("服务器上的程序没有更新的版本");
// One short line with its line break. It stays under the limits of the history excerpt, so the
// question is expected to show it unchanged, trailing line break included.
const QString kHistory = QStringLiteral("3.6.0 版本：\r\n1、新增数据备份的校验。\r\n");

/** A small HTTP server on the loopback address: each path answers with a status and a body. */
class TestHttpServer : public QTcpServer
{
public:
    // An aggregate that the tests fill by position, as {status, body, stall, noLength}. Changing
    // the order of these fields silently changes what those initialisers mean.
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool stall = false; // sends part of the body and then nothing more
        bool noLength = false; // says nothing of the body's length: it ends when the connection closes
    };

    TestHttpServer()
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide. base() can
        // name the port only after this call has succeeded, which init() checks through
        // isListening().
        listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until nextPendingConnection() returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Ends with a slash because the file names are appended directly: the check asks for base() +
    // "ver.ini", which arrives here as the path /crm/update1/ver.ini.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/crm/update1/").arg(serverPort()); }
    // Keyed by the absolute path without host and port. A path with no entry is answered with 404,
    // so a test for a missing file just leaves this empty.
    QHash<QString, Answer> answers;
    // Paths in the order they arrived, noted before the answer is looked up, so requests that end
    // in 404 are listed too. An empty list proves that nothing was asked.
    QStringList requested;

private:
    // Runs on each readyRead. A request may come in pieces, so the bytes are gathered per socket
    // until the blank line that ends an HTTP header is there; answering earlier could act on half
    // a path.
    void answer(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // The request line "GET /crm/update1/ver.ini HTTP/1.1" has the path as its second word.
        // value(1) gives an empty path instead of an out-of-range access when there is no space,
        // and that ends in the 404 answer.
        const QString path = QString::fromLatin1(pending.split(' ').value(1));
        requested << path;
        const Answer a = answers.value(path, Answer {404, QByteArray("not here")});
        // Every status but 200 gets the same reason phrase. statusOtherThanOkIsARequestError()
        // expects it in the message text, as "HTTP 404 Not Found".
        const QByteArray reason = a.status == 200 ? "OK" : "Not Found";
        // With noLength the header is left out, so the client cannot know the size beforehand and
        // can only count the bytes as they come in.
        const QByteArray length
            = a.noLength ? QByteArray() : "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason + "\r\n" + length
            + "Content-Type: text/plain\r\nConnection: close\r\n\r\n");
        if (a.stall) {
            // A piece every 100 ms for a second, then nothing: the transfer never ends by itself.
            auto* drip = new QTimer(socket);
            // A shared counter, because a lambda that is not mutable cannot change a value it
            // captured by copy. Ten pieces of 1000 bytes are sent, so of the 200030 bytes the stop
            // test announces only 10000 arrive, and the connection then stays open.
            auto sent = std::make_shared<int>(0);
            connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = a.body] {
                socket->write(body.mid(*sent * 1000, 1000));
                if (++*sent == 10)
                    drip->stop();
            });
            drip->start(100);
            return;
        }
        socket->write(a.body);
        // disconnectFromHost() first writes out what is still queued and closes afterwards, so a
        // large body is not cut short. The close also marks the end of a body sent without a
        // length.
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> m_pending;
};

// The smallest version file the check can read: verIni("3.6") yields a [VersionInfo] section with
// VersionNo=3.6, 30 bytes in all.
QByteArray verIni(const QString& version)
{
    return (QStringLiteral("[VersionInfo]\r\nVersionNo=") + version + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

// Qt Test calls init() and cleanup() around every row of a data-driven slot, so rows do not share
// a folder, a server or a window.
class UpdateCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void versionOrder_data();
    void versionOrder();
    void withoutAServerNothingIsChecked();
    void onlyANewerVersionIsOffered_data();
    void onlyANewerVersionIsOffered();
    void newerVersionStartsTheUpdaterAndEnds();
    void withoutTheUpdaterTheDownloadPageOpens_data();
    void withoutTheUpdaterTheDownloadPageOpens();
    void statusOtherThanOkIsARequestError();
    void stopDuringASlowBodyShowsNoError();
    void oversizedAnswerIsRefused_data();
    void oversizedAnswerIsRefused();
    void longHistoryIsCut();
    void reminderEveryHundredDays_data();
    void reminderEveryHundredDays();

private:
    void setServer(const QString& base);
    QString updateFile(const QString& name) const { return m_folder->file(QStringLiteral("update/") + name); }
    QString storedDate() const;
    /// Runs a check in a new update window and waits for its end.
    TFCheckVer* check();

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<TestHttpServer> m_server;
    // A guarded pointer: it becomes null if the window is destroyed earlier, and the delete in
    // cleanup() then does nothing.
    QPointer<TFCheckVer> m_window;
};

void UpdateCheckTest::init()
{
    QVERIFY(SafetyFixture::openAsManager(m_folder));
    Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
}

// Also runs after a failed test. The windows go first, so that none of them outlives the server
// and the folder it was working with.
void UpdateCheckTest::cleanup()
{
    delete m_window.data();
    SafetyFixture::closeWindows();
    m_server.reset();
    Clock::reset();
    m_folder.reset();
}

// The running data module notices the new address without a restart:
// withoutAServerNothingIsChecked() sees getCANUPDATE() turn from false to true right after this
// call.
void UpdateCheckTest::setServer(const QString& base)
{
    IniFile(updateFile(QStringLiteral("updateconfig.ini")))
        .writeString(QStringLiteral("UPDATE"), QStringLiteral("HttpPath"), base);
}

// Despite its general name, the column holds the date of the last update reminder as text. A null
// column reads as an empty string.
QString UpdateCheckTest::storedDate() const
{
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select UserDefField1 from S_DBInfo")).toString();
}

// The returned window still belongs to the test class and is deleted by cleanup(), so callers must
// not delete it. Running out of time is not reported here; it shows up in the checks the caller
// makes.
TFCheckVer* UpdateCheckTest::check()
{
    m_window = new TFCheckVer;
    QSignalSpy ended(m_window.data(), &TFCheckVer::checkEnded);
    m_window->checkClick();
    // A check that stops early, for instance for want of a server address, can end inside
    // checkClick(). The spy therefore exists before that call, and waiting happens only if no
    // signal has come yet; otherwise the full ten seconds would pass.
    if (ended.isEmpty())
        ended.wait(10000);
    return m_window;
}

void UpdateCheckTest::versionOrder_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("newer");
    QTest::newRow("next patch") << QStringLiteral("3.5.8") << true;
    QTest::newRow("two-digit part") << QStringLiteral("3.5.10") << true;
    QTest::newRow("next minor, fewer parts") << QStringLiteral("3.6") << true;
    QTest::newRow("next major") << QStringLiteral("4") << true;
    QTest::newRow("spaces around") << QStringLiteral(" 3.5.8 ") << true;
    QTest::newRow("equal") << QStringLiteral("3.5.7") << false;
    QTest::newRow("equal with a zero part") << QStringLiteral("3.5.7.0") << false;
    QTest::newRow("older and different") << QStringLiteral("3.5.6") << false;
    QTest::newRow("much older, longer") << QStringLiteral("3.4.99.1") << false;
    QTest::newRow("being updated") << QStringLiteral("0") << false;
    QTest::newRow("not a version") << QStringLiteral("新版本") << false;
    QTest::newRow("empty") << QString() << false;
}

void UpdateCheckTest::versionOrder()
{
    QFETCH(QString, server);
    QFETCH(bool, newer);
    // Pins the version the rows were written for. When the program's version changes, this line
    // fails first and the table has to be revised with it.
    QCOMPARE(DM_ADOConn->getVer(), QStringLiteral("3.5.7"));
    QCOMPARE(UpdateCheck::isNewer(server, DM_ADOConn->getVer()), newer);
}

void UpdateCheckTest::withoutAServerNothingIsChecked()
{
    QVERIFY(!DM_ADOConn->getCANUPDATE());
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    FMainFrm = new TFMainFrm;
    QVERIFY(!FMainFrm->findChild<QAction*>(QStringLiteral("N_CheckVer"))->isVisible());
    QTest::qWait(20); // the reminder would come now
    QCOMPARE(storedDate(), QString());
    // A script without expectations: the check without an address must report its reason in the
    // window's own lines and not in a message box.
    ScriptedMessages none;
    TFCheckVer* window = check();
    VERIFY_MESSAGES(none);
    QVERIFY(window->messages().last().startsWith(QStringLiteral("没有设置升级服务器地址")));
    QVERIFY(m_server->requested.isEmpty());
    // The menu command is looked at again in a new main window, created after the address has been
    // written.
    delete FMainFrm.data();

    // With the address set, the command is there and the reminder writes its first date.
    setServer(m_server->base());
    QVERIFY(DM_ADOConn->getCANUPDATE());
    FMainFrm = new TFMainFrm;
    QVERIFY(FMainFrm->findChild<QAction*>(QStringLiteral("N_CheckVer"))->isVisible());
    // The reminder runs from the event loop after the window has been built, so the date is polled
    // for. No date was stored before, and in that case today is written without a question.
    QTRY_COMPARE(storedDate(), QStringLiteral("2024-05-15"));
}

// The column "lines" holds only the last lines of the window's memo; the test compares that tail
// and leaves the lines before it open.
void UpdateCheckTest::onlyANewerVersionIsOffered_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("0: being updated") << QStringLiteral(
        "0") << QStringList {kNoNewer, QStringLiteral("服务器正在更新最新的版本，请稍候再升级")};
    QTest::newRow("equal") << QStringLiteral("3.5.7") << QStringList {kNoNewer};
    QTest::newRow("older") << QStringLiteral("3.5.6") << QStringList {kNoNewer};
    QTest::newRow("newer, declined") << QStringLiteral("3.6.0")
                                     << QStringList {QStringLiteral("检测到了服务器上有更新的版本：3.6.0"),
                                            QStringLiteral("您放弃了下载最新版本")};
}

void UpdateCheckTest::onlyANewerVersionIsOffered()
{
    QFETCH(QString, version);
    QFETCH(QStringList, lines);
    setServer(m_server->base());
    m_server->answers.insert(QStringLiteral("/crm/update1/ver.ini"), {200, verIni(version)});
    m_server->answers.insert(QStringLiteral("/crm/update1/history.txt"), {200, kHistory.toUtf8()});
    ScriptedMessages messages;
    // Only this version is newer than 3.5.7 and brings up the question. For the other rows the
    // script stays empty, although the server would hand out a history for them too.
    if (version == QLatin1String("3.6.0"))
        messages.expect(
            MsgIcon::Question, QStringLiteral("服务器有最新版本程序，下载并安装吗？\r\n\r\n") + kHistory, mrNo);
    TFCheckVer* window = check();
    VERIFY_MESSAGES(messages);
    const QStringList shown = window->messages();
    QCOMPARE(shown.mid(shown.size() - lines.size()), lines);
    QVERIFY(shown.contains(QStringLiteral("目前本机程序版本：3.5.7")));
    // A localver.ini must not remain in the folder after the check, here after a refusal and in
    // later tests after an error or a stop.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("localver.ini"))));
    QVERIFY(!window->isChecking());
}

void UpdateCheckTest::newerVersionStartsTheUpdaterAndEnds()
{
    setServer(m_server->base());
    // Leftovers of an earlier update, planted to prove that they are gone once the updater has
    // been started.
    writeFile(updateFile(QStringLiteral("history.txt")), QByteArray("旧的"));
    writeFile(updateFile(QStringLiteral("update.data")), QByteArray("旧的"));
    writeFile(
        updateFile(QStringLiteral("newupdate")), QByteArray("#!/bin/sh\npwd > \"$(dirname \"$0\")/started.txt\"\n"));
    // Without the execute permission the system would refuse to start the script.
    QFile(updateFile(QStringLiteral("newupdate")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // History in GB18030, as older servers keep it.
    m_server->answers.insert(QStringLiteral("/crm/update1/ver.ini"), {200, verIni(QStringLiteral("3.5.10"))});
    m_server->answers.insert(
        QStringLiteral("/crm/update1/history.txt"), {200, QByteArray("\xd0\xc2\xb0\xe6\xb1\xbe", 6)});
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    FMainFrm = new TFMainFrm;
    // Must be watching before the check starts, because accepting the update closes the main
    // window while check() is still running.
    QSignalSpy ended(FMainFrm.data(), &TFMainFrm::closedForGood);
    ScriptedMessages messages;
    // The server sends the history as GB18030 bytes, and the question has to show it decoded into
    // characters.
    messages.expect(MsgIcon::Question, QStringLiteral("服务器有最新版本程序，下载并安装吗？\r\n\r\n新版本"), mrYes);
    TFCheckVer* window = check();
    VERIFY_MESSAGES(messages);
    QCOMPARE(window->messages().last(), QStringLiteral("开始下载升级包......"));
    // The updater is a process of its own and may write its file after check() has returned, so
    // the file is polled for.
    QTRY_VERIFY(QFile::exists(updateFile(QStringLiteral("started.txt"))));
    QFile started(updateFile(QStringLiteral("started.txt")));
    QVERIFY(started.open(QIODevice::ReadOnly));
    // Both sides are made canonical because the temporary folder may be reached through symbolic
    // links and pwd may print another spelling of the same directory.
    QCOMPARE(QDir(QString::fromUtf8(started.readAll().trimmed())).canonicalPath(),
        QDir(m_folder->file(QStringLiteral("update"))).canonicalPath());
    QVERIFY(!QFile::exists(updateFile(QStringLiteral("history.txt"))));
    QVERIFY(!QFile::exists(updateFile(QStringLiteral("update.data"))));
    const IniFile config(updateFile(QStringLiteral("updateconfig.ini")));
    // The program adds its name under "title" to the configuration file beside the updater, and
    // the address written by setServer() must survive that.
    QCOMPARE(config.readString(QStringLiteral("UPDATE"), QStringLiteral("title")), DM_ADOConn->getSOFTNAME());
    QCOMPARE(config.readString(QStringLiteral("UPDATE"), QStringLiteral("HttpPath")), m_server->base());
    // The updater replaces the program: it ends.
    QCOMPARE(ended.count(), 1);
    // The signal has been counted already, but the window object is destroyed later from the event
    // loop, so its pointer is polled.
    QTRY_VERIFY(FMainFrm.isNull());
}

void UpdateCheckTest::withoutTheUpdaterTheDownloadPageOpens_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser takes the page") << true;
    QTest::newRow("nothing opens the page") << false;
}

// No newupdate file is created in the folder, so accepting the update takes the path without an
// updater. The page to open is the server address itself, not a separate setting.
void UpdateCheckTest::withoutTheUpdaterTheDownloadPageOpens()
{
    QFETCH(bool, browser);
    setServer(m_server->base());
    m_server->answers.insert(QStringLiteral("/crm/update1/ver.ini"), {200, verIni(QStringLiteral("3.6"))});
    m_server->answers.insert(QStringLiteral("/crm/update1/history.txt"), {200, kHistory.toUtf8()});
    // Without a catcher no program takes the address (the test platform opens nothing).
    std::unique_ptr<UrlCatcher> links;
    if (browser)
        links = std::make_unique<UrlCatcher>(QStringList {QStringLiteral("http")});
    ScriptedMessages messages;
    messages.expect(
        MsgIcon::Question, QStringLiteral("服务器有最新版本程序，下载并安装吗？\r\n\r\n") + kHistory, mrYes);
    // The failure to open the page adds a second message after the question; the expectations are
    // listed in the order in which the boxes appear.
    if (!browser)
        messages.expect(MsgIcon::Warning,
            QStringLiteral("无法打开网址：") + m_server->base()
                + QStringLiteral("\n请确认电脑上装有网页浏览器，或把网址复制到浏览器中打开。"));
    TFCheckVer* window = check();
    VERIFY_MESSAGES(messages);
    if (browser) {
        QCOMPARE(links->opened, QList<QUrl> {QUrl(m_server->base())});
        QCOMPARE(window->messages().last(), QStringLiteral("缺少升级组件，已打开下载页面，请下载完全版安装。"));
    } else {
        // The memo never says the page opened when it did not.
        QVERIFY2(!window->messages().join(QLatin1Char('|')).contains(QStringLiteral("已打开下载页面")),
            qPrintable(window->messages().join(QLatin1Char('|'))));
        QCOMPARE(window->messages().last(), QStringLiteral("缺少升级组件，无法打开下载页面：") + m_server->base());
    }
}

// The server has no answers at all, so the version file gets the default 404.
void UpdateCheckTest::statusOtherThanOkIsARequestError()
{
    setServer(m_server->base());
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("请求出错：HTTP 404 Not Found"));
    check();
    VERIFY_MESSAGES(messages);
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("localver.ini"))));
    // After the failed version request the history must not be asked for, which is why the list is
    // compared as a whole.
    QCOMPARE(m_server->requested, QStringList {QStringLiteral("/crm/update1/ver.ini")});
}

void UpdateCheckTest::stopDuringASlowBodyShowsNoError()
{
    setServer(m_server->base());
    m_server->answers.insert(
        QStringLiteral("/crm/update1/ver.ini"), {200, verIni(QStringLiteral("3.6")) + QByteArray(200000, ' '), true});
    // check() is not used here since it would wait for the end, while this test has to press the
    // stop button in the middle of the transfer.
    m_window = new TFCheckVer;
    QSignalSpy ended(m_window.data(), &TFCheckVer::checkEnded);
    ScriptedMessages none;
    m_window->checkClick();
    auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    // A value above zero proves that body bytes have arrived, so the click falls into a running
    // transfer and not before it.
    QTRY_VERIFY(bar->value() > 0);
    QVERIFY(m_window->isChecking());
    m_window->findChild<QPushButton*>(QStringLiteral("BB_Stop"))->click();
    QTRY_COMPARE(ended.count(), 1);
    // Stopping a transfer makes the network reply finish with an error as well; that one must end
    // as a line in the memo and not as a request error.
    VERIFY_MESSAGES(none);
    QCOMPARE(m_window->messages().last(), QStringLiteral("下载中止"));
    QVERIFY(!m_window->isChecking());
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("localver.ini"))));
}

// With an announced length the size is known from the header. Without it the limit can only be
// noticed while the bytes arrive, so both ways are covered.
void UpdateCheckTest::oversizedAnswerIsRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("noLength");
    QTest::newRow("version, length announced") << QStringLiteral("ver.ini") << false;
    QTest::newRow("version, length not told") << QStringLiteral("ver.ini") << true;
    QTest::newRow("history, length not told") << QStringLiteral("history.txt") << true;
}

void UpdateCheckTest::oversizedAnswerIsRefused()
{
    QFETCH(QString, file);
    QFETCH(bool, noLength);
    setServer(m_server->base());
    // A readable start, then far more than such a file holds.
    const QByteArray flood(8 << 20, ' ');
    // The flood is 8 << 20 bytes, or 8 MiB, eight times the 1024 KB named in the message.
    const QString path = QStringLiteral("/crm/update1/") + file;
    // In the history row this small version file stays and lets the check get as far as the
    // history. In the version rows the next insert replaces it, since both use the same key.
    m_server->answers.insert(QStringLiteral("/crm/update1/ver.ini"), {200, verIni(QStringLiteral("3.6"))});
    m_server->answers.insert(path,
        {200, (file == QLatin1String("ver.ini") ? verIni(QStringLiteral("3.6")) : kHistory.toUtf8()) + flood, false,
            noLength});
    ScriptedMessages messages;
    messages.expect(
        MsgIcon::Error, QStringLiteral("请求出错：服务器的应答过大（超过1024KB）：") + m_server->base() + file);
    TFCheckVer* window = check();
    VERIFY_MESSAGES(messages);
    QVERIFY(!window->isChecking());
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("localver.ini"))));
    QVERIFY(!QFile::exists(updateFile(QStringLiteral("history.txt"))));
}

void UpdateCheckTest::longHistoryIsCut()
{
    setServer(m_server->base());
    QString history;
    // arg() replaces both places of %1 with the same number, so i = 7 gives a line with 7 at its
    // start and in its text. The expected excerpt below is built with the same pattern.
    for (int i = 1; i <= 100; ++i)
        history += QStringLiteral("%1、改进第%1项。\r\n").arg(i);
    m_server->answers.insert(QStringLiteral("/crm/update1/ver.ini"), {200, verIni(QStringLiteral("3.6"))});
    m_server->answers.insert(QStringLiteral("/crm/update1/history.txt"), {200, history.toUtf8()});
    QString firstLines;
    for (int i = 1; i <= UpdateCheck::kHistoryLines; ++i)
        firstLines += QStringLiteral("%1、改进第%1项。\r\n").arg(i);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Question,
        QStringLiteral("服务器有最新版本程序，下载并安装吗？\r\n\r\n") + firstLines + QStringLiteral("……"), mrNo);
    TFCheckVer* window = check();
    VERIFY_MESSAGES(messages);
    QCOMPARE(window->messages().last(), QStringLiteral("您放弃了下载最新版本"));

    // One long line is cut by its characters, never inside a character of two units.
    const QString line = QString(UpdateCheck::kHistoryChars - 1, QLatin1Char('x')) + QStringLiteral("😀😀");
    // The line holds kHistoryChars - 1 letters and then two emoji of two UTF-16 units each. A cut
    // at exactly kHistoryChars would split the first emoji, so the excerpt ends one unit earlier,
    // before the dots.
    const QString cut = UpdateCheck::historyExcerpt(line);
    QCOMPARE(cut, QString(UpdateCheck::kHistoryChars - 1, QLatin1Char('x')) + QStringLiteral("……"));
}

// The column "after" is the date expected in the database. An unusable or future date is replaced
// by today without asking, 99 days leave the stored text as it was, short form included, and from
// 100 days on the question comes. Both answers store today, so a No also puts the next question
// off by 100 days.
void UpdateCheckTest::reminderEveryHundredDays_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("after");
    const QString today = QStringLiteral("2024-05-15");
    QTest::newRow("empty") << QString() << false << 0 << today;
    QTest::newRow("not a date") << QStringLiteral("上个月") << false << 0 << today;
    QTest::newRow("in the future") << QStringLiteral("2024-12-01") << false << 0 << today;
    QTest::newRow("99 days, the old short form") << kToday.addDays(-99).toString(QStringLiteral("yyyy-M-d")) << false
                                                 << 0 << kToday.addDays(-99).toString(QStringLiteral("yyyy-M-d"));
    QTest::newRow("100 days, no") << kToday.addDays(-100).toString(Qt::ISODate) << true << int(mrNo) << today;
    QTest::newRow("a year, yes") << QStringLiteral("2023/5/15") << true << int(mrYes) << today;
}

void UpdateCheckTest::reminderEveryHundredDays()
{
    QFETCH(QString, stored);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(QString, after);
    setServer(m_server->base());
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_DBInfo set UserDefField1 = ?"), {stored}));
    ScriptedMessages messages;
    if (asked) {
        // The date is parsed by the same function the reminder's formats rely on, then shown in
        // ISO form: "2023/5/15" appears as 2023-05-15 with 366 days, because 29 February 2024 lies
        // in between.
        const QDate last = UpdateCheck::parseCheckDate(stored, kToday);
        messages.expect(MsgIcon::Question,
            QStringLiteral("您上次检查新版本的时间为：%1\r\n距今天已有 %2 天\r\n现在检查新版本？")
                .arg(last.toString(Qt::ISODate))
                .arg(last.daysTo(kToday)),
            answer);
    }
    bool windowShown = false;
    if (answer == mrYes) {
        // Has to be set up before the reminder is called, since a Yes opens the window modally and
        // the call returns only when it is closed.
        ModalDriver::whenModal<TFCheckVer>([&](TFCheckVer* w) {
            windowShown = true;
            w->close();
        });
    }
    TFCheckVer::checkUpdateReminder(nullptr);
    VERIFY_MESSAGES(messages);
    QCOMPARE(windowShown, answer == mrYes);
    QCOMPARE(storedDate(), after);

    // No version row at all.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_DBInfo")));
    // With the row deleted there is no date to judge, so a plain message takes the place of the
    // question. The script can be reused because its earlier expectations were met.
    messages.expect(MsgIcon::None, QStringLiteral("版本信息错误"));
    TFCheckVer::checkUpdateReminder(nullptr);
    VERIFY_MESSAGES(messages);
}

// The class with Q_OBJECT is defined in this source file, so the generated .moc file is included
// after it; without that the meta-object code would be missing at link time.
ORVANE_TEST_CLASS(UpdateCheckTest)
#include "tst_updatecheck.moc"

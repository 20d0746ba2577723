/*
 * Tests switching the program to another database file, from the selection dialog and its history
 * list to the main window's switch command, the login and the fallback when a step fails. A fresh
 * application folder and a separate folder for shared files are built around each test, with a
 * marker customer put into the application's own database. Tests either drive the dialog directly
 * or run the switch command, whose modal windows are answered by handlers that must be registered
 * before the command blocks. Afterwards they compare the open file, the marker, the window caption
 * and often the raw file bytes, so a refused switch has to leave everything as it was.
 */
#include "core/DatabaseCommands.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/SelectDB.h"
#include "core/logic/DatabaseCheck.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatabaseFile.h"
#include "platform/logic/Registry.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDriver>
#include <QTableView>
#include <QtTest>

#include <sqlite3.h>

using namespace SafetyFixture;

namespace {

const QString kNotValid
    = QStringLiteral("该文件不是有效的数据库。\r\n如果是局域网共享文件，请确保共享文件夹有写权限。");
// Inserted by init() into the application's own database only, so finding it means that file is
// behind the connection.
const QString kMarker = QStringLiteral("本机的标记客户");
// Appended to the main window's caption while a shared file is open, and gone again once the local
// file is back.
const QString kShareMark = QStringLiteral("[共享数据库]");

// Asks the live connection instead of the recorded file name, so it shows whose rows are really
// being read. The result is an empty string when the open database has no marker row.
QString marker()
{
    return Db::scalar(
        DM_ADOConn->ADOConn(), QStringLiteral("select CustomName from S_CustomInfo where CustomName = ?"), {kMarker})
        .toString();
}

QString caption()
{
    return FMainFrm->windowTitle();
}

// The placeholder keeps an absent file apart from an empty one: comparing two snapshots then also
// catches a file that was created or deleted in between.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The mark of the run that last wrote the file (its header's user_version).
quint32 runMark(const QString& path)
{
    // SQLite stores this field as four big-endian bytes at offset 60, hence the minimum of 64
    // bytes. A missing file yields the 9-byte placeholder and so reads as 0, the same as a file
    // without a mark.
    const QByteArray header = fileBytes(path);
    return header.size() >= 64 ? qFromBigEndian<quint32>(header.constData() + 60) : 0;
}

// The numbers in the outbox's queue, as its grid shows them.
QStringList queue()
{
    // The model may load its rows in batches, so it is fetched to the end first; otherwise
    // rowCount() could cover only part of a long queue. Column 3 holds the mobile number.
    QAbstractItemModel* model = FSmsState->findChild<DataGrid*>(QStringLiteral("DBGE_List"))->view()->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList numbers;
    for (int row = 0; row < model->rowCount(); ++row)
        numbers << model->index(row, 3).data().toString();
    return numbers;
}

QString queueCount()
{
    // Keeps the text before the first full-width comma, for example “目前待发短信共2条”, so the checks
    // don't depend on what the label says after it.
    return FSmsState->findChild<QLabel*>(QStringLiteral("lblCount"))->text().section(QStringLiteral("，"), 0, 0);
}

void addToQueue(const QSqlDatabase& db, const QStringList& numbers)
{
    // A failing QVERIFY returns from this helper only; the calling test runs on, though it is
    // already marked as failed.
    for (const QString& number : numbers) {
        QVERIFY(Db::exec(
            db, QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo) values ('周末有活动', ?)"), {number}));
    }
}

} // namespace

// The fixture is rebuilt for each test and each data row, so a switched file, a flag file or a
// history list can't leak into the next one.
class SelectDBTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dialogRefuses_data();
    void dialogRefuses();
    void historyKeepsUniqueLines();
    void deletedLineIsWrittenOnlyAfterASuccessfulTest();
    void flagFileFollowsTheBox();

    void switchWithLogin();
    void cancelledLoginGoesBackToTheFileBefore_data();
    void cancelledLoginGoesBackToTheFileBefore();
    void fileThatCannotBeWrittenKeepsTheCurrentOne();
    void networkPathAsksFirst_data();
    void networkPathAsksFirst();
    void switchWaitsForSending();
    void switchShowsTheQueueOfTheFileOpen();
    void switchedFileIsMarkedForItsRun();
    void leftOverLogOfASharedFile_data();
    void leftOverLogOfASharedFile();
    void flagFileOpensTheDialogAtStart();

private:
    // The application's own database lies in m_folder and shared files in m_home, two separate
    // trees, so a path alone tells which kind of file is open.
    QString appDb() const { return m_folder->file(QStringLiteral("DudizURE.mdb")); }
    QString shared(const QString& name) const { return m_home->filePath(QStringLiteral("共享/") + name); }
    QString makeShared(const QString& name, int seed);
    /// The switch command with the dialog given `file`, and the login answered (OK or cancel).
    bool switchTo(const QString& file, bool login, ScriptedMessages& messages);

    // Holds the shared files. It is created before the application folder and released after it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<AppFolder> m_folder;
};

// The marker row and the fixed clock are in place before the windows open, so the windows start
// from the same data and time in each test.
void SelectDBTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(openAsManager(m_folder));
    QVERIFY(
        Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName) values (?)"), {kMarker}));
    Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
    openWindows();
}

// The windows go first, since they work on the database inside m_folder; the folders are removed
// only after that. The network path test and the clock are global state and would otherwise carry
// over into the next test.
void SelectDBTest::cleanup()
{
    closeWindows();
    DatabaseCheck::setNetworkPathTest({});
    Clock::reset();
    m_folder.reset();
    m_home.reset();
}

// Creates a current-version database with two rows per table, varied by the seed. The filling
// connection is closed before returning, so the file is free for the switch and the name “fill”
// can be used again.
QString SelectDBTest::makeShared(const QString& name, int seed)
{
    const QString file = shared(name);
    makeDatabase(file);
    const QString connection = QStringLiteral("fill");
    Db::open(connection, file, Db::OpenMode::ReadWrite);
    fillEveryTable(Db::connection(connection), 2, seed);
    Db::close(connection);
    return file;
}

// Both handlers are registered before the command runs, because it blocks in the modal dialogs
// until they are answered. Returns what the command reports: true only if the switch went through.
bool SelectDBTest::switchTo(const QString& file, bool login, ScriptedMessages& messages)
{
    ModalDriver::whenModal<TFSelectDB>([file](TFSelectDB* w) {
        w->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(file);
        w->confirm();
    });
    ModalDriver::whenModal<TFLogin>([login](TFLogin* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("共享数据库用户登录"));
        if (login)
            w->confirm();
        else
            w->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    const bool switched = FMainFrm->databaseCommands()->N_ChangeDBClick();
    // The check macro sits in a void lambda because a bare return on failure wouldn't compile in a
    // function returning bool. A mismatch is recorded, and the switch result is still returned.
    [&] { VERIFY_MESSAGES(messages); }();
    return switched;
}

// The kind selects how the candidate file is made. An empty kind leaves the path empty, and a kind
// such as “3.5” names no special format but the version given to makeDatabase().
void SelectDBTest::dialogRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << QStringLiteral("请选择文件");
    QTest::newRow("zip") << QStringLiteral("zip") << QStringLiteral("该文件已压缩，请先解压。");
    QTest::newRow("rar") << QStringLiteral("rar") << QStringLiteral("该文件已压缩，请先解压。");
    QTest::newRow("missing")
        << QStringLiteral("missing")
        << QStringLiteral("该文件不存在，请浏览找到正确的文件。\r\n如果是局域网共享文件，请确保能正常访问该文件夹。");
    QTest::newRow("text file named .mdb") << QStringLiteral("text") << kNotValid;
    QTest::newRow("empty file") << QStringLiteral("empty") << kNotValid;
    QTest::newRow("SQLite file of another program") << QStringLiteral("foreign") << kNotValid;
    QTest::newRow("Jet file") << QStringLiteral("jet")
                              << QStringLiteral("该文件是旧版Windows程序的Access数据库（Jet格式），本程序无法使用。\r\n"
                                                "请在原来的电脑上用旧版程序导出客户资料，再导入本程序。");
    // Both neighbours of the program's version 4.1 are covered: 3.5 is too old and is pointed to a
    // restore, 5.0 is too new and needs a newer program.
    QTest::newRow("version 3.5") << QStringLiteral("3.5")
                                 << QStringLiteral("该数据库的版本是3.5，比本程序所用的版本4.1旧，不能直接使用。\r\n"
                                                   "请用“恢复数据库”把它恢复到本机，程序重新启动时会自动升级。");
    QTest::newRow("version 5.0") << QStringLiteral(
        "5.0") << QStringLiteral("数据库的版本是5.0，比本程序所用的版本4.1新。\r\n请用新版本的程序打开它。");
}

// Runs the dialog without the switch command, so a refusal is judged on its own. Besides the
// message, it checks that the dialog stays open and that neither the history, the candidate nor
// the open database changes.
void SelectDBTest::dialogRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString file;
    if (!kind.isEmpty()) {
        // The name ends in .mdb for all kinds, so the archives and foreign formats have to be
        // recognised by their content, not by their extension.
        file = shared(QStringLiteral("候选.mdb"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The Rar and Jet signatures contain zero bytes, so their lengths are given explicitly: 4
        // + 3 = 7 and 4 + 15 + 1 = 20. Without a length QByteArray would stop at the first zero,
        // and the Jet header would come out empty.
        if (kind == QLatin1String("zip"))
            writeZip(file, {{QStringLiteral("DudizURE.mdb"), QByteArray("x")}});
        else if (kind == QLatin1String("rar"))
            writeFile(file, QByteArray("Rar!\x1a\x07\x00", 7));
        else if (kind == QLatin1String("text"))
            writeFile(file, QByteArray("不是数据库"));
        else if (kind == QLatin1String("empty"))
            writeFile(file, QByteArray());
        else if (kind == QLatin1String("jet"))
            writeFile(file, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0'));
        else if (kind == QLatin1String("foreign")) {
            // A sound SQLite file whose only table is unknown to the program: it has to be refused
            // for its contents, as its format is right.
            QVERIFY(Db::open(QStringLiteral("foreign"), file, Db::OpenMode::Create));
            QVERIFY(Db::exec(Db::connection(QStringLiteral("foreign")), QStringLiteral("create table t (a)")));
            Db::close(QStringLiteral("foreign"));
        } else if (kind != QLatin1String("missing"))
            makeDatabase(file, kind);
    }
    // For the empty path and the missing file this is the “<missing>” placeholder, so the later
    // comparison also proves that testing the path didn't create a file there.
    const QByteArray candidate = fileBytes(file);
    writeFile(m_folder->file(TFSelectDB::kListFile), QByteArray("/一个/以前的.mdb\r\n"));
    const QString title = caption();

    auto* dialog = new TFSelectDB(FMainFrm);
    dialog->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(file);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning, message);
    QVERIFY(!dialog->confirm());
    VERIFY_MESSAGES(messages);
    // mrNone means the dialog hasn't been closed, so the user can correct the path and try again.
    QCOMPARE(dialog->modalResult(), int(mrNone));
    QCOMPARE(dialog->history(), QStringList {QStringLiteral("/一个/以前的.mdb")});
    delete dialog;
    // The test never touched the open database nor the candidate.
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QCOMPARE(marker(), kMarker);
    QCOMPARE(caption(), title);
    QCOMPARE(fileBytes(file), candidate);
    QCOMPARE(fileBytes(m_folder->file(TFSelectDB::kListFile)), QByteArray("/一个/以前的.mdb\r\n"));
}

// Follows the history from file to list and back: blank and repeated lines are dropped on reading,
// and confirming a path adds it only if it isn't listed yet.
void SelectDBTest::historyKeepsUniqueLines()
{
    const QString a = makeShared(QStringLiteral("甲.mdb"), 4);
    // Four lines, namely a, a blank one, 乙 and a again, must come out as two, with a keeping its
    // first position.
    writeFile(m_folder->file(TFSelectDB::kListFile),
        (a + QStringLiteral("\r\n\r\n/别的/乙.mdb\r\n") + a + QStringLiteral("\r\n")).toUtf8());
    auto* dialog = new TFSelectDB(FMainFrm);
    QCOMPARE(dialog->history(), (QStringList {a, QStringLiteral("/别的/乙.mdb")}));
    // A click on a line puts it into the box; OK does not add it again.
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("LB_DBList"));
    // Item views receive mouse events through their viewport, and visualItemRect() is given in
    // viewport coordinates, so the click has to be sent there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->text(), a);
    ScriptedMessages none;
    QVERIFY(dialog->confirm());
    VERIFY_MESSAGES(none);
    QCOMPARE(dialog->history(), (QStringList {a, QStringLiteral("/别的/乙.mdb")}));
    QCOMPARE(TFSelectDB::readHistory(m_folder->path()), (QStringList {a, QStringLiteral("/别的/乙.mdb")}));
    QCOMPARE(FMainFrm->databaseCommands()->backupSource(), appDb()); // chosen, not switched yet
    delete dialog;
    // A new file goes at the end, once.
    const QString b = makeShared(QStringLiteral("丙.mdb"), 5);
    // A new dialog reads the list from disk, so this also shows that the earlier confirm left a
    // usable file.
    dialog = new TFSelectDB(FMainFrm);
    dialog->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(b);
    QVERIFY(dialog->confirm());
    delete dialog;
    QCOMPARE(TFSelectDB::readHistory(m_folder->path()), (QStringList {a, QStringLiteral("/别的/乙.mdb"), b}));
}

// Deleting a line changes only the list in the dialog. Cancel drops that change, while a confirm
// that passes the file test writes the deletions together with the new path.
void SelectDBTest::deletedLineIsWrittenOnlyAfterASuccessfulTest()
{
    const QString a = makeShared(QStringLiteral("甲.mdb"), 4);
    const QByteArray before = (QStringLiteral("/旧/一.mdb\r\n/旧/二.mdb\r\n")).toUtf8();
    writeFile(m_folder->file(TFSelectDB::kListFile), before);
    auto* dialog = new TFSelectDB(FMainFrm);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("LB_DBList"));
    auto* remove = dialog->findChild<QAction*>(QStringLiteral("N_DelList"));
    list->setCurrentRow(0);
    remove->trigger();
    QCOMPARE(dialog->history(), QStringList {QStringLiteral("/旧/二.mdb")});
    dialog->findChild<QPushButton*>(QStringLiteral("BB_Cancel"))->click();
    QCOMPARE(dialog->modalResult(), int(mrCancel));
    QCOMPARE(fileBytes(m_folder->file(TFSelectDB::kListFile)), before);

    dialog = new TFSelectDB(FMainFrm);
    list = dialog->findChild<QListWidget*>(QStringLiteral("LB_DBList"));
    // The lower row is removed first, so row 0 still means the first line afterwards. With both
    // gone the delete action must be disabled, as nothing is left to act on.
    list->setCurrentRow(1);
    dialog->findChild<QAction*>(QStringLiteral("N_DelList"))->trigger();
    list->setCurrentRow(0);
    dialog->findChild<QAction*>(QStringLiteral("N_DelList"))->trigger();
    QVERIFY(!dialog->findChild<QAction*>(QStringLiteral("N_DelList"))->isEnabled());
    dialog->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(a);
    QVERIFY(dialog->confirm());
    // Both old lines are gone and only the confirmed path remains, so the list was rewritten, not
    // appended to.
    QCOMPARE(TFSelectDB::readHistory(m_folder->path()), QStringList {a});
}

// The setting is the mere existence of the flag file. It changes with the click on the box itself,
// so Cancel doesn't undo it, and a new dialog takes its state from the file.
void SelectDBTest::flagFileFollowsTheBox()
{
    const QString flag = m_folder->file(TFSelectDB::kFlagFile);
    auto* dialog = new TFSelectDB(FMainFrm);
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chkAutoOpen"));
    QVERIFY(!box->isChecked());
    box->click();
    QVERIFY(QFile::exists(flag));
    dialog->findChild<QPushButton*>(QStringLiteral("BB_Cancel"))->click();
    QVERIFY(QFile::exists(flag));
    dialog = new TFSelectDB(FMainFrm);
    box = dialog->findChild<QCheckBox*>(QStringLiteral("chkAutoOpen"));
    QVERIFY(box->isChecked());
    box->click();
    QVERIFY(!QFile::exists(flag));
    delete dialog;
}

// The full successful path: the dialog accepts the file, the login is confirmed, and then the
// connection, caption, backup source, counters and the schedule window's store must all belong to
// the new file.
void SelectDBTest::switchWithLogin()
{
    const QString file = makeShared(QStringLiteral("客户.mdb"), 6);
    const QString title = caption();
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
    QVERIFY(switchTo(file, true, messages));
    QCOMPARE(DM_ADOConn->databaseFile(), file);
    QCOMPARE(caption(), title + kShareMark);
    QCOMPARE(FMainFrm->databaseCommands()->shareMark(), kShareMark);
    QCOMPARE(FMainFrm->databaseCommands()->backupSource(), file);
    QVERIFY(marker().isEmpty()); // another file's rows now
    // Polled because the total may be filled in after the command has returned. The 2 comes from
    // the two rows that makeShared() puts into each table.
    QTRY_COMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblTotalCustom"))->text(), QStringLiteral("客户：2 人"));
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("SB_Main1"))->text(), QStringLiteral("登录用户：管理员"));
    QVERIFY(FMySch->store().isConnected());
    // Shows that the shared file is open for writing, not just for reading.
    QVERIFY(
        Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName) values ('写进共享库')")));
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void SelectDBTest::cancelledLoginGoesBackToTheFileBefore_data()
{
    QTest::addColumn<bool>("fromShared");
    QTest::newRow("from the local file") << false;
    QTest::newRow("from another shared file") << true;
}

// The fallback is the file that was open before the attempt, which need not be the local one: the
// second row first switches to 甲 and then cancels the login for 乙, so 甲 must be open again.
void SelectDBTest::cancelledLoginGoesBackToTheFileBefore()
{
    QFETCH(bool, fromShared);
    const QString title = caption();
    QString before = appDb();
    if (fromShared) {
        before = makeShared(QStringLiteral("甲.mdb"), 8);
        ScriptedMessages messages;
        messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
        QVERIFY(switchTo(before, true, messages));
    }
    const QString titleBefore = caption();
    // Remembered because a cancelled login must also leave the earlier user logged in.
    const QString user = DM_ADOConn->GetLogUserName();
    const QString file = makeShared(QStringLiteral("乙.mdb"), 9);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning,
        fromShared ? QStringLiteral("共享数据库用户登录失败！\r\n系统将继续使用原来的数据库。")
                   : QStringLiteral("共享数据库用户登录失败！\r\n系统将正常运行在本地数据库系统中。"));
    QVERIFY(!switchTo(file, false, messages));
    QCOMPARE(DM_ADOConn->databaseFile(), before);
    QCOMPARE(caption(), titleBefore);
    // From a shared file the caption carries the mark exactly once; going back mustn't add a
    // second one.
    QCOMPARE(caption(), fromShared ? title + kShareMark : title);
    QCOMPARE(FMainFrm->databaseCommands()->backupSource(), before);
    QCOMPARE(DM_ADOConn->GetLogUserName(), user);
    // The marker exists only in the local file, so it must be absent exactly when the fallback is
    // the shared one.
    QCOMPARE(marker().isEmpty(), fromShared);
}

// No login handler is registered, because the switch has to fail on the read-only file before a
// login is asked for.
void SelectDBTest::fileThatCannotBeWrittenKeepsTheCurrentOne()
{
    const QString file = makeShared(QStringLiteral("只读.mdb"), 3);
    // Takes away the write permission only, so the file can still be read and examined.
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString title = caption();
    ModalDriver::whenModal<TFSelectDB>([file](TFSelectDB* w) {
        w->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(file);
        w->confirm();
    });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning,
        QStringLiteral("切换数据库失败！\r\n数据库文件 %1 是只读的，无法写入").arg(QDir::toNativeSeparators(file)));
    QVERIFY(!FMainFrm->databaseCommands()->N_ChangeDBClick());
    VERIFY_MESSAGES(messages);
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QCOMPARE(marker(), kMarker);
    QCOMPARE(caption(), title);
}

// The answers are stored as int, the form in which the scripted question takes them.
void SelectDBTest::networkPathAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(mrNo);
    QTest::newRow("yes") << int(mrYes);
}

// With “yes” the switch goes on and the file gets a rollback journal in place of WAL. With “no”
// the command ends before the login and the local file stays open.
void SelectDBTest::networkPathAsksFirst()
{
    QFETCH(int, answer);
    const QString file = makeShared(QStringLiteral("网络.mdb"), 2);
    // Makes this one local path count as a network path, so no real share is needed. cleanup()
    // removes the test again.
    DatabaseCheck::setNetworkPathTest([file](const QString& path) { return path == file; });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Question,
        QStringLiteral("该数据库文件位于网络共享文件夹中。\r\n"
                       "多台电脑同时使用同一个数据库文件会损坏数据：同一时间只能由一台电脑使用它。\r\n"
                       "确定要切换到该数据库吗？"),
        answer);
    if (answer == mrYes) {
        messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
        QVERIFY(switchTo(file, true, messages));
        QCOMPARE(DM_ADOConn->databaseFile(), file);
        // No shared memory across computers: a plain journal.
        QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("PRAGMA journal_mode")).toString(),
            QStringLiteral("delete"));
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
        return;
    }
    ModalDriver::whenModal<TFSelectDB>([file](TFSelectDB* w) {
        w->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(file);
        w->confirm();
    });
    // This handler is there to prove an absence: it waits up to 1000 ms for a login window and
    // would record and cancel one if it came.
    bool loginShown = false;
    ModalDriver::whenModal<TFLogin>(
        [&](TFLogin* w) {
            loginShown = true;
            w->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        },
        1000);
    QVERIFY(!FMainFrm->databaseCommands()->N_ChangeDBClick());
    VERIFY_MESSAGES(messages);
    bool gaveUp = false; // timedOut() answers once
    // QTRY_VERIFY may evaluate its expression again after it was true, so the single answer is
    // latched in gaveUp. Waiting for the timeout also keeps the handler, which refers to the local
    // loginShown, from running after this function has returned.
    QTRY_VERIFY((gaveUp = gaveUp || ModalDriver::timedOut()));
    QVERIFY(!loginShown);
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QCOMPARE(marker(), kMarker);
}

// The disabled button stands for a running send. The command has to refuse before it shows the
// dialog, so no modal handler is registered here.
void SelectDBTest::switchWaitsForSending()
{
    FSmsState->BB_DealSms->setEnabled(false);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning, QStringLiteral("现在不能切换数据库：正在发送短信，请先停止发送。"));
    QVERIFY(!FMainFrm->databaseCommands()->N_ChangeDBClick());
    VERIFY_MESSAGES(messages);
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
}

// The two files hold different queues, one number against two, so a grid or label left over from
// the previous file shows up at once. The test goes there and back again.
void SelectDBTest::switchShowsTheQueueOfTheFileOpen()
{
    addToQueue(DM_ADOConn->ADOConn(), {QStringLiteral("13900000001")});
    // The row was inserted behind the window's back, so the grid has to be reloaded before it can
    // show it.
    FSmsState->refreshGrid();
    QCOMPARE(queue(), QStringList {QStringLiteral("13900000001")});
    const QString file = shared(QStringLiteral("队列.mdb"));
    makeDatabase(file);
    QVERIFY(Db::open(QStringLiteral("fill"), file, Db::OpenMode::ReadWrite));
    addToQueue(Db::connection(QStringLiteral("fill")), {QStringLiteral("13700000001"), QStringLiteral("13700000002")});
    Db::close(QStringLiteral("fill"));
    const QString title = caption();

    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
    QVERIFY(switchTo(file, true, messages));
    QCOMPARE(queue(), (QStringList {QStringLiteral("13700000001"), QStringLiteral("13700000002")}));
    QCOMPARE(queueCount(), QStringLiteral("目前待发短信共2条"));
    QCOMPARE(caption(), title + kShareMark);

    // Back to the program's own file: no shared database any more.
    ScriptedMessages back;
    back.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
    // Going back uses the same dialog, login and message as going away; only the shared mark must
    // disappear.
    QVERIFY(switchTo(appDb(), true, back));
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QCOMPARE(caption(), title);
    QCOMPARE(FMainFrm->databaseCommands()->shareMark(), QString());
    QCOMPARE(queue(), QStringList {QStringLiteral("13900000001")});
    QCOMPARE(queueCount(), QStringLiteral("目前待发短信共1条"));
    QCOMPARE(marker(), kMarker);
}

// A switch writes a run mark into the file, which ties its write-ahead log to it. The mark must
// outlast the switch away, while the log must not.
void SelectDBTest::switchedFileIsMarkedForItsRun()
{
    const QString file = makeShared(QStringLiteral("客户.mdb"), 5);
    // A file that has had no run yet carries 0, so any other value after the switch must have been
    // written by it.
    QCOMPARE(runMark(file), 0u);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
    QVERIFY(switchTo(file, true, messages));
    const quint32 mark = runMark(file);
    QVERIFY(mark != 0);
    // The insert puts something into the write-ahead log, so that there is a log to be judged
    // while the file is open.
    QVERIFY(
        Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName) values ('写进共享库')")));
    // The log names the run, so it can be told from the log of another copy.
    QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Belongs);
    // Left for another file, it stands alone.
    ScriptedMessages back;
    back.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
    QVERIFY(switchTo(appDb(), true, back));
    // SQLite folds the log into the database and deletes it when the last connection closes
    // normally, so a remaining file would mean that a connection is still open.
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    QCOMPARE(runMark(file), mark);
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void SelectDBTest::leftOverLogOfASharedFile_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("its own log: folded in") << false;
    QTest::newRow("the log of another copy: nothing is touched") << true;
}

// The same leftover log is met in two situations. Beside its own file it is folded in and the last
// customer is recovered; beside a replaced file both must stay byte for byte as they are, since
// replaying it would mix two databases.
void SelectDBTest::leftOverLogOfASharedFile()
{
    QFETCH(bool, replaced);
    const QString file = makeShared(QStringLiteral("共享.mdb"), 4);
    const QString log = file + QStringLiteral("-wal");
    const QString copy = shared(QStringLiteral("副本.mdb"));
    // Copied before the simulated run, so this copy knows nothing of the run mark or of the
    // customer added later.
    QVERIFY(QFile::copy(file, copy));
    // A run on another computer that ended in a crash: its last customer is only in the log.
    {
        QVERIFY(Db::open(QStringLiteral("crashed"), file, Db::OpenMode::Checking));
        const QSqlDatabase db = Db::connection(QStringLiteral("crashed"));
        QVERIFY(DbFile::beginRun(db, file));
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_CustomInfo (CustomName) values ('崩溃前的客户')")));
        // SQLite would normally fold in and delete the log on the last close. This switch turns
        // that off for the connection, so closing leaves the log behind as a crash would. The
        // driver handle holds a pointer to the sqlite3 pointer, hence the extra dereference.
        sqlite3_db_config(
            *static_cast<sqlite3* const*>(db.driver()->handle().data()), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Db::close(QStringLiteral("crashed"));
    }
    // Without a log that has content, both cases below would pass without testing anything.
    QVERIFY(QFileInfo(log).size() > 0);
    // That computer's record of its runs is not kept here.
    QVERIFY(QFile::remove(Registry::root() + QStringLiteral("/DatabaseRuns.ini")));
    const QString title = caption();

    if (!replaced) {
        ScriptedMessages messages;
        messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
        QVERIFY(switchTo(file, true, messages));
        // The customer was only in the log, so a count of 1 shows that it was replayed, and
        // replayed once.
        QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(),
                     QStringLiteral("select count(*) from S_CustomInfo where CustomName = '崩溃前的客户'"))
                     .toInt(),
            1);
        return;
    }
    // The other copy put in its place, the log left beside it.
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::copy(copy, file));
    // Taken after the exchange, so they describe the mismatched pair that the refusal must leave
    // alone.
    const QByteArray fileBefore = fileBytes(file);
    const QByteArray logBefore = fileBytes(log);
    ModalDriver::whenModal<TFSelectDB>([file](TFSelectDB* w) {
        w->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(file);
        // A refused file leaves the dialog open, so it has to be cancelled to let the blocked
        // switch command return.
        QVERIFY(!w->confirm());
        w->findChild<QPushButton*>(QStringLiteral("BB_Cancel"))->click();
    });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning,
        QStringLiteral("上次程序没有正常退出，留下了日志文件“共享.mdb-wal”；此后数据库文件被替换了"
                       "（例如复制了另一个文件过来），这个日志文件不属于它。"
                       "为免损坏数据，程序没有打开数据库，也未作任何更改。\r\n"
                       "若数据库文件是您有意换上的，请删除日志文件“共享.mdb-wal”后再打开它。"));
    QVERIFY(!FMainFrm->databaseCommands()->N_ChangeDBClick());
    VERIFY_MESSAGES(messages);
    QVERIFY(fileBytes(file) == fileBefore);
    QVERIFY(fileBytes(log) == logBefore);
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QCOMPARE(marker(), kMarker);
    QCOMPARE(caption(), title);
    // The data module refuses it too, whoever asks.
    QString error;
    // Calls the data module directly, past the dialog and its check, so the refusal must hold at
    // this level as well.
    QVERIFY(!DM_ADOConn->connectTo(file, &error));
    QVERIFY2(error.contains(QStringLiteral("这个日志文件不属于它")), qPrintable(error));
    QVERIFY(fileBytes(file) == fileBefore);
    QVERIFY(fileBytes(log) == logBefore);
    // Ends with the local file connected again, which also shows that a refusal doesn't stand in
    // the way of the next connection.
    QVERIFY(DM_ADOConn->connectTo(appDb(), &error));
}

// The flag is looked at when the main window starts, so the window made by init() is deleted and a
// new one built once the flag file exists. An empty file is enough.
void SelectDBTest::flagFileOpensTheDialogAtStart()
{
    delete FMainFrm.data();
    writeFile(m_folder->file(TFSelectDB::kFlagFile), QByteArray());
    bool opened = false;
    ModalDriver::whenModal<TFSelectDB>([&](TFSelectDB* w) {
        opened = true;
        QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("chkAutoOpen"))->isChecked());
        w->findChild<QPushButton*>(QStringLiteral("BB_Cancel"))->click();
    });
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    // The dialog may appear only once the event loop runs after show(), so the test waits for it.
    // Cancelling it must leave the program on its own file, without the shared mark.
    QTRY_VERIFY(opened);
    QCOMPARE(DM_ADOConn->databaseFile(), appDb());
    QVERIFY(!FMainFrm->windowTitle().contains(kShareMark));
}

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file,
// so its generated code has to be compiled in here.
ORVANE_TEST_CLASS(SelectDBTest)
#include "tst_selectdb.moc"

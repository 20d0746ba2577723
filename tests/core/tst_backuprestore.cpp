/*
 * Tests backing up the customer database and its "Data" folder into a zip archive, restoring from
 * one, and the scheduled backup, by driving the real windows and commands against a temporary
 * application folder. A test queues the answers for file dialogs, modal windows and message boxes
 * first, then calls the command, which runs through them before it returns. Results are judged by
 * database dumps, file hashes and the exact messages shown. The fixed clock, the HOME variable and
 * the busy check are shared by the whole process, so init() sets up what the tests rely on and
 * cleanup() puts it back.
 */
#include "core/AutoBackup.h"
#include "core/DatabaseCommands.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/SelectBack.h"
#include "core/SelectDB.h"
#include "core/logic/BackupArchive.h"
#include "core/logic/DatabaseUse.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerPhones.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace SafetyFixture;

namespace {

// 15 May 2024 is a Wednesday, day 3 in the schedule's numbering. The date also shows up as
// "2024-5-15" in the archive names used below, so changing it means changing those too.
const QDateTime kWednesday10(QDate(2024, 5, 15), QTime(10, 0));
// These texts are compared in full, line breaks included, so a change of wording in the program
// has to be made here as well.
const QString kDone = QStringLiteral("备份数据库完成。\r\n\r\n建议保存到安全的地方。");
const QString kRestoreQuestion = QStringLiteral("恢复数据操作将覆盖目前的数据库，确定吗？");
const QString kRestored = QStringLiteral("恢复数据库完成。请重新运行软件。");
const QString kInvalidZip = QStringLiteral("该压缩文件无效！");
const QString kInvalidDb = QStringLiteral("该数据库无效！");

// A failing statement marks the test as failed and leaves only this helper: QVERIFY2 returns from
// the function it stands in, so the calling test goes on with its next line.
void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    QVERIFY2(Db::exec(DM_ADOConn->ADOConn(), sql, values, &error), qPrintable(error));
}

// Counts through the program's own connection, so a result above zero also shows that this
// connection still works after a refused restore.
qint64 customers()
{
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from S_CustomInfo")).toLongLong();
}

/** A connection of another thread (a worker's), held open until released. */
class ThreadConnection : public QThread
{
public:
    // The thread does nothing until start(). The connection is opened in run(), not here, because
    // a Qt SQL connection belongs to the thread that creates it.
    ThreadConnection(const QString& file, const QString& name)
        : m_file(file)
        , m_name(name)
    { }
    // Lets run() go on to close its connection, then joins the thread. Without the wait, the
    // semaphores and strings would be destroyed while run() may still use them.
    ~ThreadConnection() override
    {
        m_release.release();
        wait();
    }
    // Blocks until run() has been through its open call. There is one permit per run, so a second
    // call would block for good.
    void waitOpen() { m_opened.acquire(); }

protected:
    void run() override
    {
        // Open, signal, hold, close: m_opened tells the test it may begin, m_release tells this
        // thread to stop. Opening and closing both happen on this thread.
        Db::open(m_name, m_file, Db::OpenMode::ReadWrite);
        m_opened.release();
        m_release.acquire();
        Db::close(m_name);
    }

private:
    QString m_file;
    QString m_name;
    QSemaphore m_opened;
    QSemaphore m_release;
};

/** Every file of the application folder but those a restore may write (and the log index readers mark). */
QMap<QString, QByteArray> appFiles(const QString& folder)
{
    // Maps each path below the folder to the hash of its content, so one comparison finds added,
    // removed and altered files alike. The three names passed along are left out of the walk.
    QMap<QString, QByteArray> files
        = tree(folder, {QStringLiteral("tempUnzip"), QStringLiteral("BackLast"), QStringLiteral("TEMP")});
    files.remove(QStringLiteral("DudizURE.mdb-shm"));
    return files;
}

} // namespace

// Qt Test runs init() and cleanup() around each test, and around each data row of a test with a
// "_data" partner, so rows do not share a folder, a database or windows.
class BackupRestoreTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void roundTripGivesBackTheDataAsBackedUp();
    void backupAfterASwitchRestoresAsTheDatabase();
    void backupProposesAZipArchive();
    void backupRefusesToOverwriteTheDatabase();
    void backupFailuresSayWhyInChinese_data();
    void backupFailuresSayWhyInChinese();
    void badSourcesLeaveEverythingAsItWas_data();
    void badSourcesLeaveEverythingAsItWas();
    void restoreWhileTheDatabaseIsOpen();
    void restoreWaitsForWorkers_data();
    void restoreWaitsForWorkers();
    void exitOffersTheBackup();

    void scheduleBacksUpOnceADueDay_data();
    void scheduleBacksUpOnceADueDay();
    void scheduleKeepsOnePendingArchiveWhileTheFolderIsMissing();
    void scheduleWindowWritesTheSettings();
    void userNameStaysInsideTheArchiveName();

private:
    // The application folder's own database, which a restore writes. It is not always the open
    // one: after a switch, DM_ADOConn->databaseFile() names another file.
    QString db() const { return m_folder->file(QStringLiteral("DudizURE.mdb")); }
    QString data() const { return m_folder->file(QStringLiteral("Data")); }
    // Goes through the main window, which is gone some time after a successful restore or an exit.
    // Once FMainFrm is null this must not be called.
    DatabaseCommands* commands() const { return FMainFrm->databaseCommands(); }
    bool backupByHand(const QString& archive);
    bool restoreFrom(const QString& chosen, MsgIcon icon, const QString& text, bool prefix = false);
    void writeData();
    void writeSchedule(int autoDay, int autoTime);
    /// Ticks the schedule every 10 minutes from `from` to `to`, each tick's backup run to its end.
    void tick(const QDateTime& from, const QDateTime& to);

    std::unique_ptr<QTemporaryDir> m_home;
    // HOME as it was before init() replaced it, kept for cleanup().
    QByteArray m_oldHome;
    std::unique_ptr<AppFolder> m_folder;
    // The backup folder written into the settings file: the save dialog proposes it and the
    // schedule delivers archives to it.
    QString m_backups;
};

void BackupRestoreTest::init()
{
    // The default backup folder lies under the home folder: the test's own.
    m_home = std::make_unique<QTemporaryDir>();
    // Read before it is overwritten on the next line, since nothing else keeps the old value.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_home->path().toLocal8Bit());
    QVERIFY(openAsManager(m_folder));
    // From here on the program's dates stand still until a test moves them, so proposed names and
    // due days do not depend on when the tests run.
    Clock::setFixed(kWednesday10);
    m_backups = m_home->filePath(QStringLiteral("备份"));
    QDir().mkpath(m_backups);
    writeFile(m_folder->file(TFSelectBack::kBackDirFile), m_backups.toUtf8());
    // The last writes stay in the write-ahead log.
    exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    openWindows();
}

void BackupRestoreTest::cleanup()
{
    // The order matters: commands and windows go first, while the database and its folder still
    // exist, and the folders are removed last. This also runs after a test that failed halfway.
    TFMainFrm::clearCommands();
    closeWindows();
    // An empty function takes back the check that one row of restoreWaitsForWorkers() sets. It is
    // registered process-wide and would otherwise block restores in later tests.
    DatabaseUse::setBusyCheck(QStringLiteral("test"), {});
    Clock::reset();
    m_folder.reset();
    // HOME is put back before the temporary home is deleted, so it does not point at a removed
    // folder.
    qputenv("HOME", m_oldHome);
    m_home.reset();
}

// Runs a complete manual backup to the given path and expects it to succeed. Returns true only if
// the command reported success, the expected message came and no modal window had to be given up
// on.
bool BackupRestoreTest::backupByHand(const QString& archive)
{
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(archive);
    // Has to be registered before the command is called: N_backDBClick() stays inside the modal
    // window, so nothing after that call could confirm it.
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, kDone);
    const bool ok = commands()->N_backDBClick();
    // The lambda gives the macro a void function to leave: a check that ends in a bare return, as
    // QVERIFY's does, would not compile directly in a method returning bool.
    [&] { VERIFY_MESSAGES(messages); }();
    return ok && messages.verify() && !ModalDriver::timedOut();
}

// Chooses a file, answers the overwrite question with yes and expects exactly one closing message,
// which may be a success or a refusal. The result is the command's own; a wrong message fails the
// test separately. With prefix set, only the beginning of the text has to match.
bool BackupRestoreTest::restoreFrom(const QString& chosen, MsgIcon icon, const QString& text, bool prefix)
{
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(chosen);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Question, kRestoreQuestion, mrYes);
    if (prefix)
        messages.expectPrefix(icon, text);
    else
        messages.expect(icon, text);
    const bool restored = commands()->N_restoreDBClick();
    [&] { VERIFY_MESSAGES(messages); }();
    return restored;
}

void BackupRestoreTest::writeData()
{
    // Covers a file at the top, nested folders and Chinese names, so comparing trees after a
    // restore also checks that paths and their encoding survive the archive.
    writeFile(data() + QStringLiteral("/合同.pdf"), noise(80000, 11));
    writeFile(data() + QStringLiteral("/照片/客户一/正面.jpg"), noise(20000, 12));
    writeFile(data() + QStringLiteral("/照片/客户二/侧面.jpg"), noise(20000, 13));
    writeFile(data() + QStringLiteral("/记录/2024/五月.txt"), QStringLiteral("五月的记录").toUtf8());
}

void BackupRestoreTest::roundTripGivesBackTheDataAsBackedUp()
{
    fillEveryTable(DM_ADOConn->ADOConn(), 3, 1);
    writeData();
    // The precondition that gives the test its point: rows still sit in the write-ahead log, so a
    // backup that copied only the main file would miss them.
    QVERIFY(QFileInfo(db() + QStringLiteral("-wal")).size() > 0);
    // Set by hand so that the check after the backup shows the backup clearing it. Starting from
    // false would prove nothing.
    FMainFrm->setIsNeedSave(true);
    // No ".zip" at the end: the archive is expected under exactly the chosen name, and the restore
    // has to accept it without an extension.
    const QString archive = m_backups + QStringLiteral("/客户资料备份(管理员2024-5-15)");
    QVERIFY(backupByHand(archive));
    QVERIFY(!FMainFrm->isNeedSave());
    const QString atBackup = dump(db());
    const QMap<QString, QByteArray> dataAtBackup = tree(data());
    // Guards against comparing two empty dumps. The first number in the text matches the last
    // argument given to fillEveryTable: 1 here, 7 in the test that switches databases.
    QVERIFY(atBackup.contains(QStringLiteral("客户资料S_CustomInfo-1-2")));

    // Changed and deleted after the backup, some of it still in the log.
    exec(QStringLiteral("update S_CustomInfo set CustomName = '改过的名字'"));
    exec(QStringLiteral("delete from S_CustomInfo where CustomId % 2 = 0"));
    exec(QStringLiteral("delete from S_CustomHistory"));
    writeFile(data() + QStringLiteral("/合同.pdf"), QByteArray("改过的合同"));
    QVERIFY(QDir(data() + QStringLiteral("/照片")).removeRecursively());
    writeFile(data() + QStringLiteral("/后来的文件.txt"), QByteArray("备份之后加的"));
    // The state just before the restore, which the safety archive has to bring back at the end of
    // this test.
    const QString changed = dump(db());
    QVERIFY(changed != atBackup);

    // Must be connected before the restore, as the signal is sent while the program shuts down.
    // The count is read before waiting for the window to disappear.
    QSignalSpy ended(FMainFrm.data(), &TFMainFrm::closedForGood);
    QVERIFY(restoreFrom(archive, MsgIcon::Information, kRestored));
    // The old log is gone before anything opens the file again.
    QVERIFY(!QFile::exists(db() + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(db() + QStringLiteral("-shm")));
    QCOMPARE(dump(db()), atBackup);
    QCOMPARE(integrityCheck(db()), QStringLiteral("ok"));
    // "Data" as backed up; a file added after the backup stays (the archive's files are copied over the folder).
    QMap<QString, QByteArray> expectedData = dataAtBackup;
    // Hashed from the disk because this file was never in the archive. The restore copies over
    // "Data" without emptying it first, so it counts as expected.
    expectedData.insert(QStringLiteral("后来的文件.txt"), sha256(data() + QStringLiteral("/后来的文件.txt")));
    QCOMPARE(tree(data()), expectedData);
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("tempUnzip"))));
    QVERIFY(!QFile::exists(db() + QStringLiteral(".new")));
    // The program ends, and writes nothing into the restored file meanwhile.
    QCOMPARE(ended.count(), 1);
    QTRY_VERIFY(FMainFrm.isNull());
    QString error;
    // The statement has to fail: a connection still open here could write rows into the file that
    // was just restored.
    QVERIFY(!Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_CustomInfo"), {}, &error));
    QCOMPARE(dump(db()), atBackup);

    // The safety archive made before the restore gives back the state before it, after a new start.
    const QStringList safety = QDir(m_folder->file(QStringLiteral("BackLast"))).entryList(QDir::Files);
    // Exactly one safety archive, named by a 14-digit time stamp. The parse checks the format
    // only, not which moment it names.
    QCOMPARE(safety.size(), 1);
    QVERIFY(QDateTime::fromString(safety.first(), QStringLiteral("yyyyMMddHHmmss")).isValid());
    // Plays a new start of the program: windows closed, data module opened again, user logged in,
    // windows opened. The user is set before the windows are built, and only then can commands()
    // be used again.
    closeWindows();
    ScriptedMessages none;
    QVERIFY(m_folder->openDataModule());
    VERIFY_MESSAGES(none);
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    openWindows();
    // A safety archive goes through the same restore command as one made by hand. It holds the
    // edited rows and the edited contract, so both are compared with the changed state, not with
    // the first backup.
    QVERIFY(restoreFrom(m_folder->file(QStringLiteral("BackLast/")) + safety.first(), MsgIcon::Information, kRestored));
    QCOMPARE(dump(db()), changed);
    QFile contract(data() + QStringLiteral("/合同.pdf"));
    QVERIFY(contract.open(QIODevice::ReadOnly));
    QCOMPARE(contract.readAll(), QByteArray("改过的合同"));
}

void BackupRestoreTest::backupProposesAZipArchive()
{
    // The user keeps the name the save dialog proposes.
    const QString proposed = m_backups + QStringLiteral("/客户资料备份(管理员2024-5-15).zip");
    ScriptedFileDialogs dialogs;
    // The dialog returns the very path it is expected to propose. That the program really proposed
    // it is checked further down through dialogs.folders, which records what the dialog was opened
    // with.
    dialogs.queueFile(proposed);
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, kDone);
    QVERIFY(commands()->N_backDBClick());
    VERIFY_MESSAGES(messages);
    QCOMPARE(dialogs.folders, QStringList {proposed});
    // Looks at the written file itself, so a file merely named ".zip" would not pass.
    QVERIFY(TFMainFrm::isZipFile(proposed));
}

void BackupRestoreTest::backupAfterASwitchRestoresAsTheDatabase()
{
    const QString shared = m_home->filePath(QStringLiteral("共享/客户.mdb"));
    makeDatabase(shared);
    {
        // Filled through a connection of its own, which is closed again before the program opens
        // the same file.
        QVERIFY(Db::open(QStringLiteral("shared"), shared, Db::OpenMode::ReadWrite));
        fillEveryTable(Db::connection(QStringLiteral("shared")), 2, 7);
        Db::close(QStringLiteral("shared"));
    }
    // Switching shows two windows in turn, the file choice and then the login. Both handlers are
    // in place before the click because the command does not return in between.
    ModalDriver::whenModal<TFSelectDB>([&](TFSelectDB* w) {
        w->findChild<QLineEdit*>(QStringLiteral("E_FileName"))->setText(shared);
        w->confirm();
    });
    ModalDriver::whenModal<TFLogin>([](TFLogin* w) { w->confirm(); });
    {
        ScriptedMessages messages;
        messages.expect(MsgIcon::Information, QStringLiteral("切换数据库完成。"));
        QVERIFY(commands()->N_ChangeDBClick());
        VERIFY_MESSAGES(messages);
    }
    QCOMPARE(DM_ADOConn->databaseFile(), shared);
    // A manual backup has to follow the open database, not the file in the application folder.
    QCOMPARE(commands()->backupSource(), shared);
    // A book new to the callers' number index is listed for it on a thread after the switch: the file is compared
    // once that is written (late on a busy machine).
    QTRY_VERIFY_WITH_TIMEOUT(CustomerPhones::isPrepared(DM_ADOConn->ADOConn())
            && CustomerPhones::pending(DM_ADOConn->ADOConn()) == 0,
        30000);

    const QString archive = m_backups + QStringLiteral("/共享备份");
    QVERIFY(backupByHand(archive));
    // "客户.mdb" is stored under the fixed name "DudizURE.mdb". A restore looks for that name at the
    // top of the archive, so keeping the original name would make the archive unusable.
    QCOMPARE(zipNames(archive), QStringList {QStringLiteral("DudizURE.mdb")});
    const QString sharedAtBackup = dump(shared);
    QVERIFY(sharedAtBackup.contains(QStringLiteral("客户资料S_CustomInfo-7-1")));

    // A restore writes the application folder's own file, whatever is open.
    QVERIFY(restoreFrom(archive, MsgIcon::Information, kRestored));
    QCOMPARE(dump(db()), sharedAtBackup);
    // The shared file is the one that was open, yet it must come through unchanged: other
    // computers may be using it.
    QCOMPARE(dump(shared), sharedAtBackup);
}

void BackupRestoreTest::backupRefusesToOverwriteTheDatabase()
{
    const QByteArray before = sha256(db());
    ScriptedFileDialogs dialogs;
    // The user picks the live database as the target. The hash taken before shows that not a byte
    // of it was touched by the refusal.
    dialogs.queueFile(db());
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning, QStringLiteral("不能覆盖正在使用的数据库文件，请换一个文件名。"));
    QVERIFY(!commands()->N_backDBClick());
    VERIFY_MESSAGES(messages);
    QCOMPARE(sha256(db()), before);

    // A folder that is not there: the failure is said, never "完成".
    dialogs.queueFile(m_home->filePath(QStringLiteral("没有的文件夹/备份")));
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    // Only the beginning is compared here; the full text with the reason is covered by
    // backupFailuresSayWhyInChinese(). The message script is used a second time, its first
    // expectation having been met above.
    messages.expectPrefix(MsgIcon::Error, QStringLiteral("压缩失败！"));
    QVERIFY(!commands()->N_backDBClick());
    VERIFY_MESSAGES(messages);
}

void BackupRestoreTest::backupFailuresSayWhyInChinese_data()
{
    // Decides whether the target folder is created, read-only, or left missing. The two cases must
    // give different reasons.
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("reason"); // %1 the folder, %2 the archive
    QTest::newRow("a folder that is not there") << false << QStringLiteral("文件夹 %1 不存在，无法写入文件 %2");
    QTest::newRow("a read-only folder") << true << QStringLiteral("文件夹 %1 是只读的，无法写入其中的文件 %2");
}

void BackupRestoreTest::backupFailuresSayWhyInChinese()
{
    QFETCH(bool, folderExists);
    QFETCH(QString, reason);
    const QString folder = m_home->filePath(QStringLiteral("备份盘"));
    const QString archive = folder + QStringLiteral("/客户备份");
    if (folderExists) {
        QVERIFY(QDir().mkpath(folder));
        // Read and enter, but no write. The superuser is not held back by such permissions, so
        // this row needs an ordinary account to fail as expected.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(archive);
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    ScriptedMessages messages;
    // Both paths are put in by one arg() call, so a percent sign inside the first path could not
    // be taken for a placeholder. They are in native form, as the message shows them.
    messages.expect(MsgIcon::Error,
        QStringLiteral("压缩失败！\r\n")
            + reason.arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(archive)));
    const bool made = commands()->N_backDBClick();
    // Made writable again before the first check that could leave the test, so that the temporary
    // home can be removed. In the row without a folder this simply has no effect.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!made);
    VERIFY_MESSAGES(messages);
    QVERIFY(!QFile::exists(archive));
}

// Names the kinds of file offered to the restore. The data rows carry the value as an int and the
// switch in the test turns it back into a prepared file, so a new kind needs a case there and a
// row.
enum class Source {
    TruncatedZip,
    BadCrc,
    NoDatabase,
    TextAsDatabase,
    TruncatedDatabase,
    JetAsDatabase,
    NewerAsDatabase,
    ParentEntry,
    AbsoluteEntry,
    Rar,
    BareText,
    BareJet,
    LiveFile,
    LiveLog,
    DiskFull,
    DiskFullArchive,
    ExpandsBeyondItsSize,
    ClaimsTooMuch,
};

// Sets the uncompressed size an archive records for an entry, in its local header and in the central directory
// alike, as a crafted archive does; the data stays as it is.
void claimSize(const QString& archive, const QString& entry, quint32 size)
{
    // Patches the size field at offset 22 of the entry's local header, then walks the central
    // directory and patches offset 24 of the record whose name matches. Names are compared as
    // UTF-8 bytes: "Data/图片.jpg" has 11 characters but a recorded length of 15. Each step skips 46
    // bytes, the fixed part of a record, before searching on.
    const QString script = QStringLiteral("import sys, struct, zipfile\n"
                                          "path, name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
                                          "data = bytearray(open(path, 'rb').read())\n"
                                          "info = zipfile.ZipFile(path).getinfo(name)\n"
                                          "struct.pack_into('<I', data, info.header_offset + 22, size)\n"
                                          "at = data.find(b'PK\\x01\\x02')\n"
                                          "while at >= 0:\n"
                                          "    length = struct.unpack_from('<H', data, at + 28)[0]\n"
                                          "    if data[at + 46:at + 46 + length] == name.encode():\n"
                                          "        struct.pack_into('<I', data, at + 24, size)\n"
                                          "    at = data.find(b'PK\\x01\\x02', at + 46)\n"
                                          "open(path, 'wb').write(data)\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive, entry, QString::number(size)});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

void BackupRestoreTest::badSourcesLeaveEverythingAsItWas_data()
{
    // The columns are the kind of source, the icon and text of the closing message, and whether
    // the text is only a beginning. That last one is true for the two disk-full rows.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("prefix");
    const int warning = int(MsgIcon::Warning);
    // Shared by two rows: the same explanation is due whether the old database is chosen directly
    // or sits inside an archive.
    const QString jet = QStringLiteral("该文件是旧版Windows程序的Access数据库（Jet格式），本程序无法使用。\r\n"
                                       "请在原来的电脑上用旧版程序导出客户资料，再导入本程序。");
    QTest::newRow("truncated zip") << int(Source::TruncatedZip) << warning << kInvalidZip << false;
    QTest::newRow("bad CRC") << int(Source::BadCrc) << warning << kInvalidZip << false;
    QTest::newRow("no database") << int(Source::NoDatabase) << warning
                                 << QStringLiteral("该压缩文件不存在DudizUre.mdb文件！") << false;
    QTest::newRow("text as the database") << int(Source::TextAsDatabase) << warning << kInvalidDb << false;
    QTest::newRow("truncated database") << int(Source::TruncatedDatabase) << warning << kInvalidDb << false;
    QTest::newRow("Jet file as the database") << int(Source::JetAsDatabase) << warning << jet << false;
    // The database made for this row says 5.0, above the 4.1 the program uses. It is otherwise
    // intact, so the version alone has to cause the refusal.
    QTest::newRow("newer version") << int(Source::NewerAsDatabase) << warning
                                   << QStringLiteral(
                                          "数据库的版本是5.0，比本程序所用的版本4.1新。\r\n请用新版本的程序打开它。")
                                   << false;
    QTest::newRow("../x entry") << int(Source::ParentEntry) << warning
                                << QStringLiteral("该压缩文件含有不安全的路径“../x”，不能恢复。") << false;
    QTest::newRow("absolute entry") << int(Source::AbsoluteEntry) << warning
                                    << QStringLiteral("该压缩文件含有不安全的路径“/tmp/x”，不能恢复。") << false;
    QTest::newRow("RAR file") << int(Source::Rar) << warning << kInvalidZip << false;
    QTest::newRow("bare text file") << int(Source::BareText) << warning << kInvalidDb << false;
    QTest::newRow("bare Jet file") << int(Source::BareJet) << warning << jet << false;
    QTest::newRow("the live file") << int(Source::LiveFile) << warning
                                   << QStringLiteral("不能用正在使用的数据库文件恢复，请选择备份文件。") << false;
    QTest::newRow("the live log") << int(Source::LiveLog) << warning
                                  << QStringLiteral("不能用正在使用的数据库文件恢复，请选择备份文件。") << false;
    QTest::newRow("disk full while copying")
        << int(Source::DiskFull) << warning << QStringLiteral("恢复数据库出错！") << true;
    QTest::newRow("disk full while extracting")
        << int(Source::DiskFullArchive) << warning << QStringLiteral("恢复数据库出错！") << true;
    QTest::newRow("entry larger than it says") << int(Source::ExpandsBeyondItsSize) << warning << kInvalidZip << false;
    QTest::newRow("claims more than can be restored")
        << int(Source::ClaimsTooMuch) << warning
        << QStringLiteral("该压缩文件解压后有68.0GB，超过了能恢复的64GB，不能恢复。") << false;
}

void BackupRestoreTest::badSourcesLeaveEverythingAsItWas()
{
    QFETCH(int, source);
    QFETCH(int, icon);
    QFETCH(QString, message);
    QFETCH(bool, prefix);

    fillEveryTable(DM_ADOConn->ADOConn(), 2, 3);
    writeData();
    const QString work = m_home->filePath(QStringLiteral("sources"));
    QDir().mkpath(work);
    const QString good = work + QStringLiteral("/good.zip");
    QString error;
    // A real backup and a plain copy of the database are the raw material from which the damaged
    // sources below are made.
    QVERIFY(BackupArchive::makeBackup(good, db(), data(), work + QStringLiteral("/TEMP"), &error));
    const QString copy = work + QStringLiteral("/copy.mdb");
    QVERIFY(BackupArchive::snapshot(db(), copy, &error));
    QFile copyFile(copy);
    QVERIFY(copyFile.open(QIODevice::ReadOnly));
    // Taken from the snapshot, not the live file, whose latest rows may be only in the log. These
    // bytes are a complete database on their own.
    const QByteArray database = copyFile.readAll();
    QByteArray jet(4096, '\0');
    // The length is given because the text contains zero bytes: 4 leading bytes plus the 15
    // characters of "Standard Jet DB" make 19. Without it the array would end before its first
    // byte.
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));

    // Written after the good archive and the copy: some rows are only in the log.
    exec(QStringLiteral("insert into S_CustomInfo (CustomName) values ('日志里的客户')"));
    QVERIFY(QFileInfo(db() + QStringLiteral("-wal")).size() > 0);

    // Without an extension, so the kind of file has to be recognised by its content.
    QString chosen = work + QStringLiteral("/chosen");
    switch (Source(source)) {
    case Source::TruncatedZip: {
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A zip keeps its central directory at the end, so the first half has entries but no
        // directory to find them by.
        writeFile(chosen, f.read(f.size() / 2));
        break;
    }
    case Source::BadCrc: {
        // Stored, not compressed: one changed byte inside the database leaves only the CRC to tell.
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), database}}, true);
        QFile f(chosen);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The database starts after 30 bytes of local header and 12 of name, so this is byte 5000
        // of the database. peek() does not move the position, so the write lands on the byte just
        // read; XOR with 0x55 always changes it.
        f.seek(30 + 12 + 5000);
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x55)));
        break;
    }
    case Source::NoDatabase:
        // The archive does hold a database, but in a subfolder. Only one at the top level counts,
        // so this has to be reported as missing.
        writeZip(chosen,
            {{QStringLiteral("Data/x.txt"), QByteArray("x")}, {QStringLiteral("backup/DudizURE.mdb"), database}});
        break;
    case Source::TextAsDatabase:
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), QByteArray("这不是数据库\n")}});
        break;
    case Source::TruncatedDatabase:
        // The start of the file is genuine and so looks like a database; only a check that goes
        // further than the header can tell that two thirds are missing.
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), database.left(database.size() / 3)}});
        break;
    case Source::JetAsDatabase:
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), jet}});
        break;
    case Source::NewerAsDatabase: {
        const QString newer = work + QStringLiteral("/newer.mdb");
        makeDatabase(newer, QStringLiteral("5.0"));
        QFile f(newer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), f.readAll()}});
        break;
    }
    case Source::ParentEntry:
        // The database entry is good, so the bad path alone must stop the restore, and before
        // anything is taken from the archive. The absolute path below works the same way.
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), database}, {QStringLiteral("../x"), QByteArray("x")}});
        break;
    case Source::AbsoluteEntry:
        writeZip(chosen, {{QStringLiteral("DudizURE.mdb"), database}, {QStringLiteral("/tmp/x"), QByteArray("x")}});
        break;
    case Source::Rar:
        writeFile(chosen, QByteArray("Rar!\x1a\x07\x00", 7) + noise(2000, 5));
        break;
    case Source::BareText:
        writeFile(chosen, QByteArray("姓名,电话\n张三,13800138000\n"));
        break;
    case Source::BareJet:
        writeFile(chosen, jet);
        break;
    case Source::LiveFile:
        chosen = db();
        break;
    case Source::LiveLog:
        // The log belongs to the live database too and gets the same refusal as the main file.
        chosen = db() + QStringLiteral("-wal");
        break;
    case Source::DiskFull:
    case Source::DiskFullArchive:
        // A database larger than the files this process may write.
        chosen = work + QStringLiteral("/big.mdb");
        makeDatabase(chosen);
        QVERIFY(Db::open(QStringLiteral("big"), chosen, Db::OpenMode::ReadWrite));
        // One transaction around all 300 inserts, so they are not each committed to disk. At
        // 20,000 bytes a row this comes to 6,000,000 bytes, well beyond the 3 MB limit set later.
        QVERIFY(Db::exec(Db::connection(QStringLiteral("big")), QStringLiteral("BEGIN")));
        for (int i = 0; i < 300; ++i) {
            QVERIFY(Db::exec(Db::connection(QStringLiteral("big")),
                QStringLiteral("insert into S_CustomInfo (CustomName, CustomMemo) values ('大', ?)"),
                {noise(20000, i)}));
        }
        QVERIFY(Db::exec(Db::connection(QStringLiteral("big")), QStringLiteral("COMMIT")));
        Db::close(QStringLiteral("big"));
        if (Source(source) == Source::DiskFullArchive) {
            // The same large database packed, without a data folder: here the write has to fail
            // while extracting instead of while copying. The archive is made before the limit
            // applies.
            QVERIFY(BackupArchive::makeBackup(
                work + QStringLiteral("/big.zip"), chosen, QString(), work + QStringLiteral("/TEMP"), &error));
            chosen = work + QStringLiteral("/big.zip");
        }
        break;
    case Source::ExpandsBeyondItsSize:
        // 64 MB of zeros that say they are 1000 bytes: beyond the file size this process may write (3 MB, below),
        // so an extraction that believed the data rather than the size would fail as on a full disk.
        writeZip(chosen,
            {{QStringLiteral("DudizURE.mdb"), database},
                {QStringLiteral("Data/图片.jpg"), QByteArray(64 << 20, '\0')}});
        claimSize(chosen, QStringLiteral("Data/图片.jpg"), 1000);
        break;
    case Source::ClaimsTooMuch: {
        // Seventeen entries of just under 4 GB each, as their headers say.
        QList<QPair<QString, QByteArray>> entries {{QStringLiteral("DudizURE.mdb"), database}};
        // 17 entries of 4 GB less 2 bytes come to the 68.0GB in the message, above the 64GB
        // allowed; 16 would stay just under it. 0xFFFFFFFE is used because 0xFFFFFFFF would mark a
        // size kept in a zip64 field.
        for (int i = 0; i < 17; ++i)
            entries.append({QStringLiteral("Data/%1.bin").arg(i), QByteArray("x")});
        writeZip(chosen, entries);
        claimSize(chosen, QStringLiteral("DudizURE.mdb"), quint32(database.size()));
        for (int i = 0; i < 17; ++i)
            claimSize(chosen, QStringLiteral("Data/%1.bin").arg(i), 0xFFFFFFFEu);
        break;
    }
    }

    // Taken after the source is prepared, so that only what the restore itself does can make a
    // difference.
    const QByteArray dbBefore = sha256(db());
    const QByteArray walBefore = sha256(db() + QStringLiteral("-wal"));
    const QMap<QString, QByteArray> dataBefore = tree(data());
    const QMap<QString, QByteArray> filesBefore = appFiles(m_folder->path());
    const qint64 customersBefore = customers();

    struct rlimit oldLimit
    {
    };
    const bool diskFull = Source(source) == Source::DiskFull || Source(source) == Source::DiskFullArchive
        || Source(source) == Source::ExpandsBeyondItsSize;
    if (diskFull) {
        // Beyond 3 MB every write fails as on a full disk; the live files are not written at all.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        struct rlimit limit = oldLimit;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise
        // the soft one again afterwards.
        limit.rlim_cur = 3 << 20;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    const bool restored = restoreFrom(chosen, MsgIcon(icon), message, prefix);
    // Lifted right after the call and before any check, since the limit holds for the whole
    // process and a failing check would leave it in place for later tests.
    if (diskFull)
        setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY(!restored);

    QCOMPARE(sha256(db()), dbBefore);
    QVERIFY(QFile::exists(db() + QStringLiteral("-wal")));
    // The same bytes in the log mean that it was not folded into the database: the source was
    // turned down without disturbing the open one.
    QCOMPARE(sha256(db() + QStringLiteral("-wal")), walBefore);
    QCOMPARE(tree(data()), dataBefore);
    QCOMPARE(appFiles(m_folder->path()), filesBefore);
    QVERIFY(!QFile::exists(db() + QStringLiteral(".new")));
    QCOMPARE(DM_ADOConn->databaseFile(), db());
    // Beyond the bytes on disk, the running program has to stay usable: the connection still
    // reads, the insert below still writes, the main window is there and nothing is marked as
    // restored.
    QCOMPARE(customers(), customersBefore);
    exec(QStringLiteral("insert into S_CustomInfo (CustomName) values ('之后还能写')"));
    QVERIFY(FMainFrm);
    QVERIFY(!commands()->hasRestored());
}

void BackupRestoreTest::restoreWhileTheDatabaseIsOpen()
{
    fillEveryTable(DM_ADOConn->ADOConn(), 3, 2);
    const QString archive = m_backups + QStringLiteral("/打开时");
    QVERIFY(backupByHand(archive));
    const QString atBackup = dump(db());

    // A customer list with its statement open, the calendar loaded, a worker's connection, frames in the log.
    PagedQueryModel list;
    // Each of the following is something that could keep the old file in use during the restore:
    // an open query, the calendar's store and a second connection.
    QVERIFY(list.setQuery(
        DM_ADOConn->ADOConn(), QStringLiteral("select * from S_CustomInfo"), {}, QStringLiteral("CustomId")));
    QVERIFY(list.rowCount() > 0);
    QVERIFY(FMySch->store().isConnected());
    // Opened on this thread, so the restore can close it by itself; the check after the restore
    // finds the name gone. A connection owned by another thread is refused instead, see
    // restoreWaitsForWorkers().
    QVERIFY(Db::open(QStringLiteral("worker"), db(), Db::OpenMode::ReadWrite));
    exec(QStringLiteral("insert into S_CustomInfo (CustomName) values ('只在日志里')"));
    QVERIFY(Db::exec(Db::connection(QStringLiteral("worker")),
        QStringLiteral("insert into S_CustomInfo (CustomName) values ('工作线程写的')")));
    QVERIFY(QFileInfo(db() + QStringLiteral("-wal")).size() > 0);

    QVERIFY(restoreFrom(archive, MsgIcon::Information, kRestored));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("worker")));
    QVERIFY(!QFile::exists(db() + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(db() + QStringLiteral("-shm")));
    const QString after = dump(db());
    QCOMPARE(after, atBackup);
    // Neither row was in the archive. If one turned up, it would have come from the old log or
    // from a connection that wrote after the file was replaced.
    QVERIFY(!after.contains(QStringLiteral("只在日志里")));
    QVERIFY(!after.contains(QStringLiteral("工作线程写的")));
    QCOMPARE(integrityCheck(db()), QStringLiteral("ok"));
    // The old handles write nothing: the list and the calendar fail quietly, the file stays as restored.
    list.refresh();
    QString error;
    QVERIFY(!Db::exec(
        DM_ADOConn->ADOConn(), QStringLiteral("insert into S_CustomInfo (CustomName) values ('晚了')"), {}, &error));
    // Closing the windows is the last chance for something to write, so the file is compared once
    // more when the main window has gone.
    QTRY_VERIFY(FMainFrm.isNull());
    QCOMPARE(dump(db()), atBackup);
}

void BackupRestoreTest::restoreWaitsForWorkers_data()
{
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("message");
    // Whether the user is still asked to confirm. Known work is refused before the question; a
    // file in use shows only when the restore tries to get hold of it, after the yes.
    QTest::addColumn<bool>("asked");
    QTest::newRow("sending") << QStringLiteral("sending")
                             << QStringLiteral("现在不能恢复数据库：正在发送短信，请先停止发送。") << false;
    QTest::newRow("a part that says it is busy")
        << QStringLiteral("check") << QStringLiteral("现在不能恢复数据库：短信正在发送。") << false;
    QTest::newRow("a connection of another thread")
        << QStringLiteral("thread")
        << QStringLiteral("恢复数据库出错！\r\n后台任务正在使用数据库（worker-thread），请稍后再试。") << true;
    QTest::newRow("another program with the file open")
        << QStringLiteral("program") << QStringLiteral("恢复数据库出错！\r\n数据库正被其他程序使用，请关闭后再试。")
        << true;
}

void BackupRestoreTest::restoreWaitsForWorkers()
{
    QFETCH(QString, worker);
    QFETCH(QString, message);
    QFETCH(bool, asked);
    const QString archive = m_backups + QStringLiteral("/工作中");
    QVERIFY(backupByHand(archive));
    // Written after the archive, so it exists only in the live database. A restore that went ahead
    // regardless would lose it, and the check of the rows would show it.
    exec(QStringLiteral("insert into S_CustomInfo (CustomName) values ('恢复前')"));

    std::unique_ptr<ThreadConnection> thread;
    QProcess program;
    if (worker == QLatin1String("program")) {
        // Python's sqlite3 holds the file open, idle, after a write of its own.
        program.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys\n"
                               "c = sqlite3.connect(sys.argv[1])\n"
                               "c.execute(\"insert into S_CustomInfo (CustomName) values ('别的程序')\")\n"
                               "c.commit()\n"
                               "print('ready', flush=True)\n"
                               "sys.stdin.read()\n"),
                db()});
        // "ready" is printed after the commit, so from here the other program has written its row
        // and keeps its connection open, blocked on its standard input until the channel is
        // closed.
        QVERIFY(program.waitForReadyRead(10000));
    }
    // Closing the input ends the Python program on every way out from here, a failed check
    // included. It runs before the QProcess is destroyed; in the rows that start no program it has
    // nothing to wait for.
    const auto release = qScopeGuard([&] {
        program.closeWriteChannel();
        program.waitForFinished(10000);
    });
    if (worker == QLatin1String("sending")) {
        // The disabled button is enough for the restore to take it that messages are being sent;
        // no message is actually sent.
        FSmsState->BB_DealSms->setEnabled(false);
    } else if (worker == QLatin1String("check")) {
        // The returned text becomes the second half of the refusal, after "现在不能恢复数据库：". cleanup()
        // removes the check again.
        DatabaseUse::setBusyCheck(QStringLiteral("test"), [] { return QStringLiteral("短信正在发送。"); });
    } else if (worker == QLatin1String("thread")) {
        thread = std::make_unique<ThreadConnection>(db(), QStringLiteral("worker-thread"));
        thread->start();
        // Without this the restore could come first and find no connection in its way.
        thread->waitOpen();
    }
    // The restore folds the log into the file before it closes: the rows, not the bytes, stay as they were. The
    // file opened again gets its caller-id index brought up to date, which only empties the list of customers
    // whose numbers changed.
    const auto rows = [this] {
        QStringList lines = dump(db()).split(QLatin1Char('\n'));
        lines.removeIf(
            [](const QString& line) { return line.startsWith(QLatin1String("INSERT INTO S_CustomPhoneDirty ")); });
        return lines.join(QLatin1Char('\n'));
    };
    const QString before = rows();
    QVERIFY(before.contains(QStringLiteral("恢复前")));
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(archive);
    ScriptedMessages messages;
    // The refusals that come first must not ask at all; a question that appears without being
    // scripted fails the test.
    if (asked)
        messages.expect(MsgIcon::Question, kRestoreQuestion, mrYes);
    messages.expect(MsgIcon::Warning, message);
    QVERIFY(!commands()->N_restoreDBClick());
    VERIFY_MESSAGES(messages);
    // Shows both that nothing was lost and that the log was folded in correctly. The checks that
    // follow make sure the program has the same file open again and can read it.
    QCOMPARE(rows(), before);
    QVERIFY(!QFile::exists(db() + QStringLiteral(".new")));
    QCOMPARE(DM_ADOConn->databaseFile(), db());
    QVERIFY(customers() > 0);
    QVERIFY(FMainFrm);
}

void BackupRestoreTest::exitOffersTheBackup()
{
    const QString archive = m_backups + QStringLiteral("/退出时");
    // Without unsaved changes there would be no offer to back up, and the second question scripted
    // below would not come.
    FMainFrm->setIsNeedSave(true);
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(archive);
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
    ScriptedMessages messages;
    // The order is part of the test: confirm leaving, accept the backup, then see it done. The
    // program may close only after that.
    messages.expect(MsgIcon::Question, QStringLiteral("确定要退出吗？"), mrYes)
        .expect(MsgIcon::Question,
            QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)"), mrYes)
        .expect(MsgIcon::Information, kDone);
    FMainFrm->N_exitClick();
    VERIFY_MESSAGES(messages);
    QTRY_VERIFY(FMainFrm.isNull());
    QCOMPARE(zipNames(archive).first(), QStringLiteral("DudizURE.mdb"));
}

// Turns the schedule on. autoDay is 0 for every day or 1 to 7 for Monday to Sunday, autoTime is
// the hour. The last backup time is not set, so the schedule starts as if none had been made.
void BackupRestoreTest::writeSchedule(int autoDay, int autoTime)
{
    IniFile ini(m_folder->file(QStringLiteral("Autoback.ini")));
    ini.writeBool(QStringLiteral("IsAuto"), QStringLiteral("IsNeedAutoHD"), true);
    ini.writeInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoDay"), autoDay);
    ini.writeInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoTime"), autoTime);
    // The file is written behind the program's back, so it has to be read again for the new
    // settings to apply.
    FMainFrm->readBackIni();
    QVERIFY(commands()->isAutoBackupOn());
}

void BackupRestoreTest::tick(const QDateTime& from, const QDateTime& to)
{
    // Both ends are included: 3:00 to 3:20 gives three ticks. The clock is moved first because the
    // tick decides by it whether a backup is due.
    for (QDateTime t = from; t <= to; t = t.addSecs(600)) {
        Clock::setFixed(t);
        commands()->autoBackupTick();
        // The backup goes on after autoBackupTick() has returned. Waiting here keeps the clock
        // from moving on during a backup and makes the outcome repeatable.
        QTRY_VERIFY(!commands()->isScheduledBackupRunning());
        // The timer never goes off while the schedule is on.
        QVERIFY(commands()->isAutoBackupOn());
    }
}

void BackupRestoreTest::scheduleBacksUpOnceADueDay_data()
{
    QTest::addColumn<int>("autoDay");
    QTest::addColumn<int>("autoTime");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("made"); // yyyyMMddHHmmss of each archive
    const QDate tuesday(2024, 5, 14);
    // 289 ticks over two days, of which one makes an archive: Tuesday is not day 3, and after 3:00
    // on Wednesday the day's backup is done.
    QTest::newRow("Wednesday 3:00, started on Tuesday")
        << 3 << 3 << QDateTime(tuesday, QTime(9, 0)) << QDateTime(tuesday.addDays(2), QTime(9, 0))
        << QStringList {QStringLiteral("20240515030000")};
    QTest::newRow("every day 3:00, three days")
        << 0 << 3 << QDateTime(tuesday, QTime(0, 0)) << QDateTime(tuesday.addDays(2), QTime(23, 50))
        << QStringList {
               QStringLiteral("20240514030000"), QStringLiteral("20240515030000"), QStringLiteral("20240516030000")};
    QTest::newRow("started at 2:50") << 0 << 3 << QDateTime(tuesday, QTime(2, 50)) << QDateTime(tuesday, QTime(4, 0))
                                     << QStringList {QStringLiteral("20240514030000")};
    // The hour has passed, but there is no backup for today, so the first tick makes one at once,
    // at 9:10.
    QTest::newRow("started at 9:00, none yet today")
        << 0 << 3 << QDateTime(tuesday, QTime(9, 10)) << QDateTime(tuesday, QTime(11, 0))
        << QStringList {QStringLiteral("20240514091000")};
    // Day 5 is Friday, while the ticks cover only Tuesday and Wednesday.
    QTest::newRow("another weekday") << 5 << 3 << QDateTime(tuesday, QTime(0, 0))
                                     << QDateTime(tuesday.addDays(1), QTime(23, 50)) << QStringList {};
}

void BackupRestoreTest::scheduleBacksUpOnceADueDay()
{
    QFETCH(int, autoDay);
    QFETCH(int, autoTime);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, made);
    writeSchedule(autoDay, autoTime);
    // Nothing is expected, so a scheduled backup that shows a message box fails the test.
    ScriptedMessages none;
    tick(from, to);
    VERIFY_MESSAGES(none);
    QStringList expected;
    for (const QString& stamp : made)
        expected << QStringLiteral("客户资料备份(管理员") + stamp + QStringLiteral(")");
    // The stamps have a fixed width, so sorting by name is sorting by time and matches the order
    // in the data row.
    QCOMPARE(QDir(m_backups).entryList(QDir::Files, QDir::Name), expected);
    if (!made.isEmpty()) {
        QCOMPARE(zipNames(m_backups + QLatin1Char('/') + expected.last()).first(), QStringLiteral("DudizURE.mdb"));
        // The time of the latest backup, in another format than in the name: 20240516030000 is
        // stored as 2024-05-16 03:00:00.
        QCOMPARE(IniFile(m_folder->file(QStringLiteral("Autoback.ini")))
                     .readString(QStringLiteral("LastBackup"), QStringLiteral("LastTime")),
            QDateTime::fromString(made.last(), QStringLiteral("yyyyMMddHHmmss"))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    // Archives are built in TEMP and moved from there; one left behind would mean a copy or a
    // failed delivery.
    QVERIFY(QDir(m_folder->file(QStringLiteral("TEMP"))).entryList(QDir::Files).isEmpty());
}

void BackupRestoreTest::scheduleKeepsOnePendingArchiveWhileTheFolderIsMissing()
{
    // A backup folder on a drive that is not plugged in.
    const QString drive = m_home->filePath(QStringLiteral("U盘/备份"));
    // Replaces the folder set by init() before the schedule settings are read.
    writeFile(m_folder->file(TFSelectBack::kBackDirFile), drive.toUtf8());
    writeSchedule(0, 3);
    const QString temp = m_folder->file(QStringLiteral("TEMP"));
    ScriptedMessages none;
    // 13 ticks without a target. The first one makes the archive and the others must leave it
    // alone, so a single file with the 3:00 stamp remains.
    tick(QDateTime(QDate(2024, 5, 15), QTime(3, 0)), QDateTime(QDate(2024, 5, 15), QTime(5, 0)));
    QCOMPARE(
        QDir(temp).entryList(QDir::Files), QStringList {QStringLiteral("管理员客户数据压缩备份20240515030000.zip")});
    // The missing folder must not be created: on an unplugged drive's mount point that would put
    // the backup on the wrong disk.
    QVERIFY(!QFileInfo::exists(drive));

    // The drive comes back: the pending archive goes there, once.
    QVERIFY(QDir().mkpath(drive));
    tick(QDateTime(QDate(2024, 5, 15), QTime(5, 10)), QDateTime(QDate(2024, 5, 15), QTime(6, 0)));
    VERIFY_MESSAGES(none);
    QVERIFY(QDir(temp).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(drive).entryList(QDir::Files), QStringList {QStringLiteral("客户资料备份(管理员20240515030000)")});
    // The archive keeps the 3:00 stamp of its making, while the last backup time is that of its
    // delivery, the first tick at 5:10.
    QCOMPARE(IniFile(m_folder->file(QStringLiteral("Autoback.ini")))
                 .readString(QStringLiteral("LastBackup"), QStringLiteral("LastTime")),
        QStringLiteral("2024-05-15 05:10:00"));

    // A pending archive of an earlier day is made anew, not moved with old data.
    QVERIFY(QDir(drive).removeRecursively());
    // Start and end are equal, which gives one tick. With the folder gone again, its archive stays
    // in TEMP for the next day to find.
    tick(QDateTime(QDate(2024, 5, 16), QTime(3, 0)), QDateTime(QDate(2024, 5, 16), QTime(3, 0)));
    QCOMPARE(
        QDir(temp).entryList(QDir::Files), QStringList {QStringLiteral("管理员客户数据压缩备份20240516030000.zip")});
    tick(QDateTime(QDate(2024, 5, 17), QTime(3, 0)), QDateTime(QDate(2024, 5, 17), QTime(3, 20)));
    QCOMPARE(
        QDir(temp).entryList(QDir::Files), QStringList {QStringLiteral("管理员客户数据压缩备份20240517030000.zip")});
}

void BackupRestoreTest::userNameStaysInsideTheArchiveName()
{
    // A name with a path separator: put into a file name as it is, it would lead out of the backup
    // folder.
    DM_ADOConn->setLogUser(1, QStringLiteral("../x"));
    // By hand: the name proposed in the backup folder.
    {
        // No file is queued, so the save dialog counts as cancelled. The proposed path is recorded
        // all the same, which is all this part needs.
        ScriptedFileDialogs dialogs;
        ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* w) { w->confirm(); });
        QVERIFY(!commands()->N_backDBClick()); // the dialog is cancelled
        QVERIFY(!ModalDriver::timedOut());
        QCOMPARE(dialogs.folders.size(), 1);
        const QFileInfo proposed(dialogs.folders.first());
        // The slash becomes a dash, so "../x" turns into "..-x": the dots stay but no longer mean
        // the parent folder. Slashes in the date are replaced in the same way.
        QCOMPARE(proposed.fileName(),
            QStringLiteral("客户资料备份(..-x") + Clock::today().toString(ShortDateFormat::get()).replace(u'/', u'-')
                + QStringLiteral(").zip"));
        // Canonical paths resolve links and dots, so a proposal that really pointed elsewhere
        // could not pass by its spelling.
        QCOMPARE(QDir(proposed.absolutePath()).canonicalPath(), QDir(m_backups).canonicalPath());
    }
    // Scheduled: made in TEMP and moved into the backup folder under that name.
    writeSchedule(0, 3);
    const QMap<QString, QByteArray> filesBefore = appFiles(m_folder->path());
    ScriptedMessages none;
    tick(QDateTime(QDate(2024, 5, 15), QTime(3, 0)), QDateTime(QDate(2024, 5, 15), QTime(3, 10)));
    VERIFY_MESSAGES(none);
    QCOMPARE(QDir(m_backups).entryList(QDir::Files), QStringList {QStringLiteral("客户资料备份(..-x20240515030000)")});
    QVERIFY(QDir(m_folder->file(QStringLiteral("TEMP"))).entryList(QDir::Files).isEmpty());
    // Only names are compared, to find a file that landed somewhere it should not. Autoback.ini is
    // taken out because the schedule records the last backup in it.
    QMap<QString, QByteArray> filesAfter = appFiles(m_folder->path());
    filesAfter.remove(QStringLiteral("Autoback.ini"));
    QMap<QString, QByteArray> expected = filesBefore;
    expected.remove(QStringLiteral("Autoback.ini"));
    QCOMPARE(filesAfter.keys(), expected.keys());
}

void BackupRestoreTest::scheduleWindowWritesTheSettings()
{
    QVERIFY(!commands()->isAutoBackupOn());
    // From the backup dialog's "高级...".
    ModalDriver::whenModal<TFSelectBack>([](TFSelectBack* back) {
        // Registered inside the outer handler, before the click that opens the second window: that
        // click returns only when the settings window has closed.
        ModalDriver::whenModal<TFAutoBackup>([](TFAutoBackup* w) {
            auto* day = w->findChild<QComboBox*>(QStringLiteral("cbbDay"));
            auto* hour = w->findChild<QComboBox*>(QStringLiteral("cbbHour"));
            QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("RB_Off"))->isChecked());
            QVERIFY(!day->isEnabled());
            // "Every day" plus seven weekdays, so the index is the value stored as AutoDay: 3 for
            // Wednesday. The hours work the same way, index 22 being 22:00.
            QCOMPARE(day->count(), 8);
            QCOMPARE(hour->count(), 24);
            QCOMPARE(hour->currentText(), QStringLiteral("3:00"));
            w->findChild<QRadioButton*>(QStringLiteral("RB_Auto"))->setChecked(true);
            QVERIFY(day->isEnabled());
            day->setCurrentIndex(3);
            hour->setCurrentIndex(22);
            w->confirm();
        });
        back->findChild<QPushButton*>(QStringLiteral("BB_Advanced"))->click();
        // The backup window is closed without confirming, so the command below reports that no
        // backup was made although the settings were saved.
        back->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    QVERIFY(!commands()->N_backDBClick());
    VERIFY_MESSAGES(messages);
    QVERIFY(!ModalDriver::timedOut());
    // Read from the file afresh, so the values are known to be on disk. The last check shows that
    // the running program took them over as well, without a restart.
    const IniFile ini(m_folder->file(QStringLiteral("Autoback.ini")));
    QVERIFY(ini.readBool(QStringLiteral("IsAuto"), QStringLiteral("IsNeedAutoHD")));
    QCOMPARE(ini.readInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoDay")), 3);
    QCOMPARE(ini.readInteger(QStringLiteral("AutoBackup"), QStringLiteral("AutoTime")), 22);
    QVERIFY(commands()->isAutoBackupOn());
}

// The class with its Q_OBJECT is declared in this source file, so the generated moc code has to be
// included at its end.
ORVANE_TEST_CLASS(BackupRestoreTest)
#include "tst_backuprestore.moc"

#include "app/StartUp.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/BackupArchive.h"
#include "core/logic/DataRestore.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatabaseFile.h"
#include "platform/logic/InstanceLock.h"
#include "platform/logic/Registry.h"
#include "tests/support/AppFolder.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/HeldFile.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/OldDatabase.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/SqlTrace.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void clickLoginWith(const QString& password)
{
    ModalDriver::whenModal<TFLogin>([password](TFLogin* login) {
        login->findChild<QLineEdit*>(QStringLiteral("Epass"))->setText(password);
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
}

/// The files below a folder, by their path inside it (folders end with '/').
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        found << QDir(folder).relativeFilePath(info.absoluteFilePath())
                + (info.isDir() ? QStringLiteral("/") : QString());
    }
    found.sort();
    return found;
}

/// Runs a restore of `archive` into the folder in a child process that the system kills (SIGKILL) once the safety
/// archive of the present data is half written: a restore ended by a power cut or a kill. True when it was killed so.
bool restoreKilledMidway(const QString& appPath, const QString& archive)
{
    const pid_t child = fork();
    if (child == 0) {
        DataRestore restore(appPath, appPath + QStringLiteral("DudizURE.mdb"));
        QString message;
        if (!restore.prepare(archive, &message))
            _exit(2);
        restore.makeSafetyArchive(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), &message, [](qint64 done, qint64 total) {
            if (done * 2 > total)
                ::kill(::getpid(), SIGKILL);
            return true;
        });
        _exit(3);
    }
    if (child < 0)
        return false;
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        QThread::msleep(20);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
// A 3.5 book of `customers` customers with mobiles, made before the callers' number index existed.
bool makeBookWithoutNumberIndex(const AppFolder& folder, int customers, QString* error)
{
    if (!OldDatabase::makeDatabaseAt(folder, QStringLiteral("3.5"), {}, error))
        return false;
    OldDatabase::Side side(folder.file(QStringLiteral("DudizURE.mdb")));
    if (side.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
            + QString::number(customers)
            + QStringLiteral(R"()
            INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName, mobileNo)
                SELECT i, (SELECT min(ClassId) FROM S_ClassType), printf('客户%d', i), printf('1390000%04d', i) FROM n;
        )")))
        return true;
    *error = side.error();
    return false;
}

} // namespace

class StartUpTest : public QObject
{
    Q_OBJECT
private slots:
    void loginWithTheFirstUserShowsTheMainWindow();
    void cancelledLoginEndsWithoutWindows();
    void wrongPasswordKeepsTheLoginOpen();
    void unsuitableDateFormatAsksToClose_data();
    void unsuitableDateFormatAsksToClose();
    void secondCopyIsRefusedAndTouchesNothing();
    void leftOverLockFileIsTakenOver();
    void lockFileThatCannotBeMadeEndsTheStart_data();
    void lockFileThatCannotBeMadeEndsTheStart();
    void missingDatabaseFilesEndTheStart();
    void programStartsFromACopiedApplicationFolder();
    void qtDialogsSpeakChinese();
    void fileDatesAndSizesAreChineseWhateverTheSystemLocale_data();
    void fileDatesAndSizesAreChineseWhateverTheSystemLocale();
    void applicationFolderHoldsOnlyWhatShips();
    void leftOverLogOfACrashedRun_data();
    void leftOverLogOfACrashedRun();
    void lockedDatabaseShowsAWaitNote();
    void fileIsCheckedWhileTheLoginIsUp();
    void loginCancelledAfterTheRunWasMarkedLeavesTheFileAlone();
    void killedWhileTheRunIsMarkedLosesNothing_data();
    void killedWhileTheRunIsMarkedLosesNothing();
    void damagedFileEndsTheStartWithItsMessage();
    void upgradeShowsItsProgress();
    void numberIndexOfAnUpgradedBookIsBuiltAfterTheStart();
    void mainWindowIsUpBeforeTheCalendarAndTheOutbox();
    void keyTypedAheadFindsTheCalendarAndTheOutbox();
    void whatARestoreKilledMidwayLeftGoesAtTheNextStart();
};

void StartUpTest::loginWithTheFirstUserShowsTheMainWindow()
{
    AppFolder folder;
    ScriptedMessages messages;
    {
        StartUp start;
        clickLoginWith(QString());
        QVERIFY(start.run());
        QVERIFY(!ModalDriver::timedOut());
        VERIFY_MESSAGES(messages);
        QVERIFY(FMainFrm && FMainFrm->isVisible());
        // The calendar and the outbox come just after the main window.
        QTRY_VERIFY(FMySch && FSmsState
            && FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms"))->text() == QStringLiteral("待发短信(0)"));
        QVERIFY(!FMySch->isVisible());
        QVERIFY(!FSmsState->isVisible());
        // The login freed itself when it closed: the calendar's first check, half a second on, finds no login open
        // and shows the reminders due.
        QVERIFY(FLogin.isNull());
        // The outbox writes its count on the main window's tile.
        QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms"))->text(), QStringLiteral("待发短信(0)"));
        QCOMPARE(DM_ADOConn->GetLogUserName(), QStringLiteral("管理员"));
        QCOMPARE(DM_ADOConn->readDbVersion(), QStringLiteral("4.1"));
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
        // The long-lived windows only hide when closed.
        FMySch->show();
        FMySch->close();
        QVERIFY(FMySch && !FMySch->isVisible());
        // While running, the guard refuses a second copy.
        InstanceLock other(QStringLiteral("m_APP_NAME"));
        QVERIFY(!other.tryAcquire());
    }
    QVERIFY(!FMainFrm && !FMySch && !FSmsState && !DM_ADOConn);
    InstanceLock after(QStringLiteral("m_APP_NAME"));
    QVERIFY(after.tryAcquire());
}

void StartUpTest::cancelledLoginEndsWithoutWindows()
{
    AppFolder folder;
    ScriptedMessages messages;
    StartUp start;
    ModalDriver::whenModal<TFLogin>([](TFLogin* login) {
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    QVERIFY(!start.run());
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(!FMainFrm && !FMySch && !FSmsState);
    VERIFY_MESSAGES(messages);
    // The user's own choice: the program ends normally.
    QCOMPARE(start.exitCode(), 0);
}

void StartUpTest::wrongPasswordKeepsTheLoginOpen()
{
    AppFolder folder;
    ScriptedMessages messages;
    messages.expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
    QVERIFY(folder.openDataModule());
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_User set user_Pass = 'Abc'")));
    folder.closeDataModule();

    StartUp start;
    ModalDriver::whenModal<TFLogin>([](TFLogin* login) {
        auto* pass = login->findChild<QLineEdit*>(QStringLiteral("Epass"));
        auto* ok = login->findChild<QPushButton*>(QStringLiteral("btnOK"));
        // Passwords compare with case.
        pass->setText(QStringLiteral("abc"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(login->isVisible());
        QVERIFY(DM_ADOConn->GetLogUserName().isEmpty());
        pass->setText(QStringLiteral("  Abc "));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QVERIFY(start.run());
    VERIFY_MESSAGES(messages);
    QCOMPARE(DM_ADOConn->GetLogUserName(), QStringLiteral("管理员"));
}

void StartUpTest::unsuitableDateFormatAsksToClose_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("started");
    QTest::newRow("slashes, Yes ends") << "yyyy/M/d" << int(mrYes) << true << false;
    QTest::newRow("slashes, No goes on") << "yyyy/MM/dd" << int(mrNo) << true << true;
    QTest::newRow("long format accepted") << "yyyy-MM-dd" << int(mrOk) << false << true;
    QTest::newRow("case matters") << "YYYY-M-D" << int(mrYes) << true << false;
}

void StartUpTest::unsuitableDateFormatAsksToClose()
{
    QFETCH(QString, format);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, started);
    AppFolder folder;
    ShortDateFormat::set(format);
    ScriptedMessages messages;
    if (asked) {
        messages.expect(MsgIcon::Question,
            QStringLiteral("您的操作系统默认的日期格式为：") + format
                + QStringLiteral(
                    "，无法正常运行\r\r该软件。现已修改为规范的格式：yyyy-M-d，请重新运行软件！\r\r现在关闭系统吗？"),
            answer);
    }
    StartUp start;
    if (started)
        clickLoginWith(QString());
    QCOMPARE(start.run(), started);
    VERIFY_MESSAGES(messages);
    QCOMPARE(start.exitCode(), 0);
    QCOMPARE(ShortDateFormat::get(), asked ? QStringLiteral("yyyy-M-d") : format);
    if (!started) {
        // Ended before the guard and the database: a new start is not refused and nothing was opened.
        InstanceLock guard(QStringLiteral("m_APP_NAME"));
        QVERIFY(guard.tryAcquire());
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
    }
}

void StartUpTest::secondCopyIsRefusedAndTouchesNothing()
{
    AppFolder folder;
    InstanceLock running(QStringLiteral("m_APP_NAME"));
    QVERIFY(running.tryAcquire());
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("系统 已经启动！\r\r系统 已经运行！"));
    StartUp start;
    QVERIFY(!start.run());
    VERIFY_MESSAGES(messages);
    QCOMPARE(start.exitCode(), 1);
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
    QVERIFY(running.isHeld());
}

void StartUpTest::leftOverLockFileIsTakenOver()
{
    // An empty lock file, as a crash while writing it leaves behind.
    AppFolder folder;
    QVERIFY(QDir().mkpath(Registry::root()));
    QFile lock(Registry::root() + QStringLiteral("/m_APP_NAME.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    ScriptedMessages messages;
    StartUp start;
    clickLoginWith(QString());
    QVERIFY(start.run());
    VERIFY_MESSAGES(messages);
    QVERIFY(FMainFrm && FMainFrm->isVisible());
    InstanceLock other(QStringLiteral("m_APP_NAME"));
    QVERIFY(!other.tryAcquire());
}

void StartUpTest::lockFileThatCannotBeMadeEndsTheStart_data()
{
    QTest::addColumn<bool>("fileInPlace");
    QTest::newRow("configuration folder without write permission") << false;
    QTest::newRow("a file where the configuration folder belongs") << true;
}

void StartUpTest::lockFileThatCannotBeMadeEndsTheStart()
{
    QFETCH(bool, fileInPlace);
    AppFolder folder;
    const QString root = Registry::root();
    if (fileInPlace) {
        QFile blocker(root);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // Refused for root as well: the folder's permission bits decide.
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("无法创建锁文件：") + root + QStringLiteral("/m_APP_NAME.lock"));
    {
        StartUp start;
        QVERIFY(!start.run());
        QCOMPARE(start.exitCode(), 1);
    }
    VERIFY_MESSAGES(messages);
    if (!fileInPlace)
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!QFile::exists(root + QStringLiteral("/m_APP_NAME.lock")));
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
    QVERIFY(!DM_ADOConn && !FLogin && !FMainFrm);
}

void StartUpTest::missingDatabaseFilesEndTheStart()
{
    AppFolder folder(QStringList {QStringLiteral("nowhere.bd")});
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("不存在原表文件"))
        .expect(MsgIcon::Error, QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
    StartUp start;
    QVERIFY(!start.run());
    VERIFY_MESSAGES(messages);
    QCOMPARE(start.exitCode(), 1);
    QVERIFY(!FLogin && !FMainFrm);
}

void StartUpTest::programStartsFromACopiedApplicationFolder()
{
    // The real program, from a copy of build/app: it makes its database and waits at the login.
    AppFolder folder(
        QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QVERIFY(folder.startProgram(program, env));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))), 10000);
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
    QTest::qWait(300);
    QCOMPARE(program.state(), QProcess::Running);
    // A second copy of the program is refused while the first waits at its login.
    InstanceLock guard(QStringLiteral("m_APP_NAME"));
    QVERIFY(!guard.tryAcquire());
    program.kill();
    program.waitForFinished();
    QVERIFY(Db::open(QStringLiteral("check"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("check")), QStringLiteral("select DBVersion from S_DBInfo"))
                 .toString(),
        QStringLiteral("4.1"));
    Db::close(QStringLiteral("check"));
}

void StartUpTest::qtDialogsSpeakChinese()
{
    const auto buttonTexts = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return QStringList {box.button(QDialogButtonBox::Ok)->text(), box.button(QDialogButtonBox::Cancel)->text()};
    };
    AppFolder folder;
    ScriptedMessages messages;
    {
        StartUp start;
        clickLoginWith(QString());
        QVERIFY(start.run());
        QCOMPARE(buttonTexts(), (QStringList {QStringLiteral("确定"), QStringLiteral("取消")}));
        // The input box of the directory rules and the file dialog of the exports.
        QInputDialog input;
        input.show();
        const QList<QPushButton*> inputButtons = input.findChildren<QPushButton*>();
        QStringList inputTexts;
        for (QPushButton* b : inputButtons)
            inputTexts << b->text();
        inputTexts.sort();
        QCOMPARE(inputTexts, (QStringList {QStringLiteral("取消"), QStringLiteral("确定")}));
        QFileDialog files(nullptr, QString(), folder.path());
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        QCOMPARE(files.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("查找范围："));
        QCOMPARE(files.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("文件名称(&N)："));
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        VERIFY_MESSAGES(messages);
    }
    // The start's end takes them back.
    QCOMPARE(buttonTexts(), (QStringList {QStringLiteral("OK"), QStringLiteral("Cancel")}));
}

void StartUpTest::fileDatesAndSizesAreChineseWhateverTheSystemLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("language");
    QTest::newRow("English desktop") << "en_US.UTF-8" << QString() << "en_US:en";
    QTest::newRow("English forced for everything") << "en_US.UTF-8"
                                                   << "en_US.UTF-8" << QString();
    QTest::newRow("German desktop") << "de_DE.UTF-8" << QString() << "de";
    QTest::newRow("Chinese desktop") << "zh_CN.UTF-8" << QString() << QString();
}

void StartUpTest::fileDatesAndSizesAreChineseWhateverTheSystemLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, lcAll);
    QFETCH(QString, language);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("客户.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(512, 'x'));
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 5, 15), QTime(14, 30)), QFileDevice::FileModificationTime));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), lang);
    for (const auto& [name, value] :
        {std::pair {QStringLiteral("LC_ALL"), lcAll}, std::pair {QStringLiteral("LANGUAGE"), language}}) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    for (const char* name : {"LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LC_MEASUREMENT", "LC_MONETARY"})
        env.remove(QString::fromLatin1(name));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(ORVANE_LOCALE_PROBE), {folder.path()});
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QCOMPARE(lines.value(0),
        QStringLiteral("date=") + chinese.toString(QDateTime(QDate(2024, 5, 15), QTime(14, 30)), QLocale::ShortFormat));
    QCOMPARE(lines.value(1), QStringLiteral("size=") + chinese.formattedDataSize(512));
    // Programs started later, and the C library, get the user's own settings.
    QCOMPARE(lines.value(2), QStringLiteral("LC_ALL=") + (lcAll.isEmpty() ? QStringLiteral("(unset)") : lcAll));
    QCOMPARE(lines.value(3), QStringLiteral("LANGUAGE=") + (language.isEmpty() ? QStringLiteral("(unset)") : language));
    QVERIFY2(!lines.value(4).contains(QStringLiteral("zh_CN")) || lang.startsWith(QStringLiteral("zh")),
        qPrintable(lines.value(4)));
}

void StartUpTest::applicationFolderHoldsOnlyWhatShips()
{
    const QDir folder(AppFolder::shippedFolder());
    QStringList expected = QString::fromUtf8(ORVANE_SHIPPED_NAMES).split(QLatin1Char('|'));
    expected << QStringLiteral("OrvaneCRM") << QStringLiteral("libOrvaneSound.so")
             << QStringLiteral("libOrvaneCharts.so");
    for (const QString& name : std::as_const(expected))
        QVERIFY2(folder.exists(name), qPrintable(name));
    // Nothing of the build: the folder is what a user copies, and where the export dialog starts.
    QStringList leftovers;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (name == QLatin1String("CMakeFiles") || name.endsWith(QLatin1String("_autogen"))
            || name.endsWith(QLatin1String(".a")) || name.endsWith(QLatin1String(".o"))
            || name.endsWith(QLatin1String(".cmake")) || name == QLatin1String("Makefile")
            || name.endsWith(QLatin1String(".ninja")))
            leftovers << name;
    }
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QStringLiteral(", "))));
}

void StartUpTest::leftOverLogOfACrashedRun_data()
{
    QTest::addColumn<bool>("replaced");
    // Another user, or the folder copied or moved elsewhere: the program kept no record of the run.
    QTest::addColumn<bool>("unrecorded");
    QTest::newRow("the same file: its log is folded in") << false << false;
    QTest::newRow("a file copied over it: nothing is touched") << true << false;
    QTest::newRow("a copied folder, its own log: folded in") << false << true;
    QTest::newRow("a copied folder, the log of another copy: nothing is touched") << true << true;
}

void StartUpTest::leftOverLogOfACrashedRun()
{
    QFETCH(bool, replaced);
    QFETCH(bool, unrecorded);
    AppFolder folder(
        QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("OrvaneCRM")});
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    const QString log = mdb + QStringLiteral("-wal");
    // A run that ended normally, and the file it left, kept aside as a user keeps a copy.
    {
        ScriptedMessages messages;
        QVERIFY(folder.openDataModule());
        folder.closeDataModule();
        VERIFY_MESSAGES(messages);
    }
    const QString kept = folder.file(QStringLiteral("kept.mdb"));
    QVERIFY(QFile::copy(mdb, kept));
    if (unrecorded) {
        // Unmarked, as a backup copy is.
        QProcess unmark;
        unmark.start(QStringLiteral("sqlite3"), {kept, QStringLiteral("PRAGMA user_version = 0;")});
        QVERIFY(unmark.waitForFinished());
        QCOMPARE(unmark.exitCode(), 0);
    }

    // The real program runs and waits at its login; another program writes meanwhile; the program is killed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QVERIFY(folder.startProgram(program, env));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000);
    QProcess writer;
    // It waits for the program's own writes of its start, as the program waits for others.
    writer.start(QStringLiteral("sqlite3"),
        {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), mdb,
            QStringLiteral("insert into S_ClassType (NodeName) values ('崩溃前写入');")});
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitCode(), 0);
    program.kill();
    program.waitForFinished();
    QVERIFY(QFileInfo(log).size() > 0);

    if (replaced) {
        QVERIFY(QFile::remove(mdb));
        QVERIFY(QFile::copy(kept, mdb));
    }
    if (unrecorded)
        QVERIFY(QFile::remove(folder.configPath() + QStringLiteral("/OrvaneCRM/DatabaseRuns.ini")));
    const QByteArray fileBefore = fileBytes(mdb);
    const QByteArray logBefore = fileBytes(log);
    ScriptedMessages messages;
    if (replaced) {
        messages.expect(MsgIcon::Error,
            QStringLiteral("连接数据库出错。%1：上次程序没有正常退出，留下了日志文件“DudizURE.mdb-wal”；"
                           "此后数据库文件被替换了（例如复制了另一个文件过来），这个日志文件不属于它。"
                           "为免损坏数据，程序没有打开数据库，也未作任何更改。\r\n"
                           "若数据库文件是您有意换上的，请删除日志文件“DudizURE.mdb-wal”后再启动程序。")
                .arg(mdb));
        QVERIFY(!folder.openDataModule());
        VERIFY_MESSAGES(messages);
        QVERIFY(fileBytes(mdb) == fileBefore);
        QVERIFY(fileBytes(log) == logBefore);
        return;
    }
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(),
                 QStringLiteral("select count(*) from S_ClassType where NodeName = '崩溃前写入'"))
                 .toInt(),
        1);
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
}

void StartUpTest::lockedDatabaseShowsAWaitNote()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    folder.closeDataModule();
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    HeldFile other(mdb);
    QVERIFY(other.isHeld());

    // Every window shown during the start, as the window system would map it.
    struct ShownWindows : QObject
    {
        QStringList names;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                names << watched->objectName();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    Db::setBusyTimeout(300);
    messages.expectPrefix(
        MsgIcon::Error, QStringLiteral("连接数据库出错。%1：数据库文件 %1 正被其他程序使用").arg(mdb));
    {
        StartUp start;
        QVERIFY(!start.run());
        QCOMPARE(start.exitCode(), 1);
    }
    Db::setBusyTimeout(10000);
    qApp->removeEventFilter(&shown);
    VERIFY_MESSAGES(messages);
    QCOMPARE(shown.names, QStringList {QStringLiteral("lblWaitDatabase")});
    const auto windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
        [](QWidget* w) { return w->objectName() == QLatin1String("lblWaitDatabase"); }));
}

void StartUpTest::fileIsCheckedWhileTheLoginIsUp()
{
    AppFolder folder;
    ScriptedMessages messages;
    SqlTrace trace;
    StartUp start;
    bool loginUp = false;
    ModalDriver::whenModal<TFLogin>([&loginUp](TFLogin* login) {
        loginUp = true;
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QVERIFY(start.run());
    QVERIFY(loginUp);
    VERIFY_MESSAGES(messages);
    // The check for damage reads the file on a connection of its own, off the window thread, so the login does not
    // wait for it.
    QVERIFY(!trace.statements(QStringLiteral("PRAGMA quick_check"), SqlTrace::Thread::Other).isEmpty());
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA quick_check"), SqlTrace::Thread::Window), QStringList());
    // The run's mark came after it, on the check's own thread too: the window thread, answering the login
    // meanwhile, neither marks the file nor changes its journal.
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA user_version ="), SqlTrace::Thread::Other).size(), 1);
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA user_version ="), SqlTrace::Thread::Window), QStringList());
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA journal_mode=DELETE"), SqlTrace::Thread::Window), QStringList());
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA wal_checkpoint"), SqlTrace::Thread::Window), QStringList());
    QVERIFY(FMainFrm && FMainFrm->isVisible());
    // The window's connection writes into the log the run started, which names the file.
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_ComSetup set userDefField1 = '61'")));
    QCOMPARE(DbFile::leftoverLog(mdb), DbFile::LeftoverLog::Belongs);
}

void StartUpTest::loginCancelledAfterTheRunWasMarkedLeavesTheFileAlone()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    // A file large enough for its check to outlast the login.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("create table Padding (x)")));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
                       "insert into Padding select randomblob(1000) from n")));
    folder.closeDataModule();
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    SqlTrace trace;
    {
        StartUp start;
        ModalDriver::whenModal<TFLogin>([](TFLogin* login) {
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        });
        QVERIFY(!start.run());
    }
    VERIFY_MESSAGES(messages);
    // The check's thread marked the run after the login had gone; the set-up went no further.
    QCOMPARE(trace.statements(QStringLiteral("PRAGMA user_version ="), SqlTrace::Thread::Other).size(), 1);
    QCOMPARE(trace.statements(QStringLiteral("select userDefField1"), SqlTrace::Thread::Window), QStringList());
    // The program ended: the file stands alone, out of its log mode.
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-wal")));
    QVERIFY(Db::open(QStringLiteral("after"), mdb, Db::OpenMode::ReadOnly));
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("after")), QStringLiteral("PRAGMA journal_mode")).toString(),
        QStringLiteral("delete"));
    Db::close(QStringLiteral("after"));
}

void StartUpTest::killedWhileTheRunIsMarkedLosesNothing_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<QString>("left");
    // The marking of a run after a normal exit, call by call: the kept mark written and its file synced, the mark
    // into the file (journal synced, its folder, its header, the file, the journal deleted), the log mode the same
    // way, then the log with its copy of the header (the log's own header synced with its folder, then the frame).
    QTest::newRow("kept mark") << "fdatasync" << 1 << "nothing";
    for (int n = 2; n <= 5; ++n)
        QTest::addRow("mark, sync %d", n) << "fdatasync" << n << "journal";
    QTest::newRow("mark, journal deleted") << "unlink" << 1 << "journal";
    for (int n = 6; n <= 9; ++n)
        QTest::addRow("log mode, sync %d", n) << "fdatasync" << n << "journal";
    QTest::newRow("log mode, journal deleted") << "unlink" << 2 << "journal";
    QTest::newRow("log begun") << "fdatasync" << 10 << "nothing";
    QTest::newRow("log begun, its folder") << "fdatasync" << 11 << "nothing";
    QTest::newRow("header into the log") << "fdatasync" << 12 << "log";
}

void StartUpTest::killedWhileTheRunIsMarkedLosesNothing()
{
    QFETCH(QString, call);
    QFETCH(int, nth);
    QFETCH(QString, left);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QFAIL("strace is missing (scripts/setup installs it)");
    // A container may forbid tracing another process; the kills then cannot be placed.
    if (QProcess::execute(strace,
            {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("/bin/true")})
        != 0)
        QSKIP("this system lets no process trace another (ptrace)");
    AppFolder folder(
        QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("OrvaneCRM")});
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // A run that ended normally, with a row of its own.
    {
        ScriptedMessages messages;
        QVERIFY(folder.openDataModule());
        QVERIFY(
            Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_ClassType (NodeName) values ('上次写入')")));
        folder.closeDataModule();
        VERIFY_MESSAGES(messages);
    }

    // The real program, killed by the system at that call of its start (SIGKILL, as a power cut leaves the page
    // cache: written but maybe not synced).
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.configPath());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    QFile::setPermissions(folder.file(QStringLiteral("OrvaneCRM")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    program.start(strace,
        {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
            QStringLiteral("-e"), QStringLiteral("trace=") + call, QStringLiteral("-e"),
            QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(nth),
            folder.file(QStringLiteral("OrvaneCRM"))});
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program started and was not killed during its start");
    // strace ends as its program did.
    QVERIFY2(program.exitStatus() == QProcess::CrashExit,
        qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));

    // What the kill left beside the file.
    const bool hotJournal = QFileInfo(mdb + QStringLiteral("-journal")).size() > 0;
    const DbFile::LeftoverLog log = DbFile::leftoverLog(mdb);
    QString found = QStringLiteral("nothing");
    if (hotJournal)
        found = QStringLiteral("journal");
    else if (log != DbFile::LeftoverLog::None)
        found = QStringLiteral("log");
    QCOMPARE(found, left);
    QVERIFY(log == DbFile::LeftoverLog::None || log == DbFile::LeftoverLog::Belongs);

    // Started again: it opens the file without a word, marks its own run and has every row.
    ScriptedMessages messages;
    {
        StartUp start;
        clickLoginWith(QString());
        QVERIFY(start.run());
        VERIFY_MESSAGES(messages);
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        QCOMPARE(
            Db::scalar(db, QStringLiteral("select count(*) from S_ClassType where NodeName = '上次写入'")).toInt(), 1);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_ClassType (NodeName) values ('这次写入')")));
        QCOMPARE(DbFile::leftoverLog(mdb), DbFile::LeftoverLog::Belongs);
    }
    // Closed normally, the file stands alone again.
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-journal")));
    QVERIFY(Db::open(QStringLiteral("after"), mdb, Db::OpenMode::ReadOnly));
    {
        const QSqlDatabase db = Db::connection(QStringLiteral("after"));
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(Db::scalar(
                     db, QStringLiteral("select count(*) from S_ClassType where NodeName in ('上次写入', '这次写入')"))
                     .toInt(),
            2);
    }
    Db::close(QStringLiteral("after"));
}

void StartUpTest::damagedFileEndsTheStartWithItsMessage()
{
    AppFolder folder;
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), mdb));
    QFile::setPermissions(mdb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The root of the customers' table overwritten: the login reads nothing of it, the check finds it.
    QVERIFY(DamagedFile::overwriteRoot(mdb, QStringLiteral("S_CustomInfo")));
    const QByteArray before = fileBytes(mdb);
    ScriptedMessages messages;
    const QString file = QDir::toNativeSeparators(mdb);
    messages.expect(MsgIcon::Error,
        QStringLiteral("连接数据库出错。%1：数据库文件 %1 已损坏\r\n程序未作任何更改，请用备份的数据库文件替换它。")
            .arg(file));
    StartUp start;
    // A login shown meanwhile goes by itself; nobody logs in.
    bool stayed = false;
    ModalDriver::whenModal<TFLogin>([&stayed](TFLogin* login) {
        QPointer<TFLogin> shown(login);
        stayed = !QTest::qWaitFor([&shown] { return !shown || !shown->isVisible(); }, 10000);
        if (stayed)
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    QVERIFY(!start.run());
    QVERIFY(!stayed);
    VERIFY_MESSAGES(messages);
    QCOMPARE(start.exitCode(), 1);
    QVERIFY(!FMainFrm && !FMySch && !FSmsState);
    QVERIFY(fileBytes(mdb) == before);
}

void StartUpTest::upgradeShowsItsProgress()
{
    AppFolder folder;
    QString error;
    QVERIFY2(OldDatabase::makeDatabaseAt(folder, QStringLiteral("3.5"), {}, &error), qPrintable(error));
    {
        OldDatabase::Side side(folder.file(QStringLiteral("DudizURE.mdb")));
        QVERIFY2(side.run(QStringLiteral(R"(
            INSERT INTO S_CustomInfo (CustomId, nodeId, CustomName)
                VALUES (1, (SELECT min(ClassId) FROM S_ClassType), '李四');
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)
            INSERT INTO S_SaleMaster (SaleNo, SaleMoney, CustomID, SendDate)
                SELECT printf('S%05d', i), 10, 1, '2023-05-02 10:00:00' FROM n;
        )")),
            qPrintable(side.error()));
    }
    // What the progress window says while it is the active modal window.
    QStringList said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&said] {
        auto* progress = qobject_cast<TfrmShowProgress*>(QApplication::activeModalWidget());
        if (progress && progress->isVisible()) {
            const QString text = progress->STtitle->text() + QLatin1Char(' ') + progress->STprompt->text();
            if (!said.contains(text))
                said << text;
        }
    });
    watch.start(0);
    ScriptedMessages messages;
    StartUp start;
    // The login reads the users of the upgraded file.
    QString versionAtLogin;
    ModalDriver::whenModal<TFLogin>([&versionAtLogin](TFLogin* login) {
        versionAtLogin = DM_ADOConn->readDbVersion();
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QVERIFY(start.run());
    watch.stop();
    VERIFY_MESSAGES(messages);
    QCOMPARE(versionAtLogin, QStringLiteral("4.1"));
    QCOMPARE(DM_ADOConn->readDbVersion(), QStringLiteral("4.1"));
    QVERIFY2(said.contains(QStringLiteral("正在升级数据库（3.5 → 3.6），请稍候... ")), qPrintable(said.join('|')));
    QVERIFY2(
        said.contains(QStringLiteral("正在升级数据库（3.8 → 3.9），请稍候... 2000/2500")), qPrintable(said.join('|')));
    const auto windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(),
        [](QWidget* w) { return qobject_cast<TfrmShowProgress*>(w) && w->isVisible(); }));
}

void StartUpTest::numberIndexOfAnUpgradedBookIsBuiltAfterTheStart()
{
    // A book of 3000 customers that never had the callers' number index: too many to read while the window
    // waits, so the start reads them on a thread of its own connection.
    AppFolder folder;
    QString error;
    QVERIFY2(makeBookWithoutNumberIndex(folder, 3000, &error), qPrintable(error));
    ScriptedMessages messages;
    StartUp start;
    clickLoginWith(QString());
    QVERIFY(start.run());
    VERIFY_MESSAGES(messages);
    QTRY_VERIFY(FSmsState);
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // The index thread lists the book some time after the start (late on a busy machine): an empty list before
    // that says nothing yet.
    QTRY_VERIFY_WITH_TIMEOUT(Db::scalar(db, "select count(distinct CustomId) from S_CustomPhone").toInt() == 3000
            && Db::scalar(db, "select count(*) from S_CustomPhoneDirty").toInt() == 0,
        30000);
    QCOMPARE(Db::scalar(db, "select count(distinct CustomId) from S_CustomPhone").toInt(), 3000);
    QCOMPARE(Db::scalar(db, "select CustomId from S_CustomPhone where Phone like '%13900002999'").toInt(), 2999);
    QVERIFY2(!FSmsState->logText().contains(QStringLiteral("来电号码索引出错")), qPrintable(FSmsState->logText()));
}

void StartUpTest::mainWindowIsUpBeforeTheCalendarAndTheOutbox()
{
    // A book that never had the callers' number index, small enough to have been listed on the window thread.
    AppFolder folder;
    QString error;
    QVERIFY2(makeBookWithoutNumberIndex(folder, 50, &error), qPrintable(error));
    ScriptedMessages messages;
    StartUp start;
    clickLoginWith(QString());
    SqlTrace trace;
    QVERIFY(start.run());
    QVERIFY(!ModalDriver::timedOut());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    trace.follow(db);
    // The main window is shown and its start returns to the event loop before the calendar and the outbox are built.
    QVERIFY(FMainFrm && FMainFrm->isVisible());
    QVERIFY(!FMySch);
    QVERIFY(!FSmsState);
    // Then both come, and nothing of what they did at the start is missing: the outbox's counts on the main window,
    // the calendar's notice handler, the whole book in the number index.
    QTRY_VERIFY(FMySch && FSmsState);
    QTRY_COMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms"))->text(), QStringLiteral("待发短信(0)"));
    QTRY_COMPARE_WITH_TIMEOUT(Db::scalar(db, "select count(distinct CustomId) from S_CustomPhone").toInt(), 50, 30000);
    QCOMPARE(Db::scalar(db, "select count(*) from S_CustomPhoneDirty").toInt(), 0);
    // The book was listed for the index on a connection of its own, not on the window's.
    QCOMPARE(trace.statements(QStringLiteral("insert or ignore into S_CustomPhoneDirty"), SqlTrace::Thread::Window),
        QStringList());
    QCOMPARE(
        trace.statements(QStringLiteral("insert or ignore into S_CustomPhoneDirty"), SqlTrace::Thread::Other).size(),
        1);
    QVERIFY2(!FSmsState->logText().contains(QStringLiteral("来电号码索引出错")), qPrintable(FSmsState->logText()));
    VERIFY_MESSAGES(messages);
}

void StartUpTest::keyTypedAheadFindsTheCalendarAndTheOutbox()
{
    AppFolder folder;
    ScriptedMessages messages;
    StartUp start;
    clickLoginWith(QString());
    QVERIFY(start.run());
    // A key that reaches the main window at once meets the calendar and the outbox built.
    QPointer<QWidget> target = FMainFrm->focusWidget() ? FMainFrm->focusWidget() : FMainFrm.data();
    QTest::keyClick(target, Qt::Key_Shift);
    QVERIFY(FMySch);
    QVERIFY(FSmsState);
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblWaitSms"))->text(), QStringLiteral("待发短信(0)"));
    VERIFY_MESSAGES(messages);
}

void StartUpTest::whatARestoreKilledMidwayLeftGoesAtTheNextStart()
{
    AppFolder folder(
        QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml")});
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // A book of some size, with attachments, and a backup of it to restore from.
    {
        ScriptedMessages messages;
        QVERIFY(folder.openDataModule());
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_ClassType (NodeName) values ('恢复前')")));
        QVERIFY(Db::exec(db, QStringLiteral("create table Filler (t text)")));
        QVERIFY(Db::exec(db,
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                           "where i < 4000) insert into Filler select hex(randomblob(600)) from n")));
        folder.closeDataModule();
        VERIFY_MESSAGES(messages);
    }
    QVERIFY(QDir().mkpath(folder.file(QStringLiteral("Data/附件"))));
    {
        QFile attachment(folder.file(QStringLiteral("Data/附件/合同.txt")));
        QVERIFY(attachment.open(QIODevice::WriteOnly));
        attachment.write(QByteArray(200000, 'x'));
    }
    QTemporaryDir elsewhere;
    const QString archive = elsewhere.filePath(QStringLiteral("备份.zip"));
    QString error;
    QVERIFY2(BackupArchive::makeBackup(
                 archive, mdb, folder.file(QStringLiteral("Data")), elsewhere.filePath(QStringLiteral("work")), &error),
        qPrintable(error));
    // A safety archive of an earlier restore, and a scheduled backup waiting for its folder: both are kept.
    QVERIFY(QDir().mkpath(folder.file(QStringLiteral("BackLast"))));
    QVERIFY(QFile::copy(archive, folder.file(QStringLiteral("BackLast/20260401080000"))));
    QVERIFY(QDir().mkpath(folder.file(QStringLiteral("TEMP"))));
    QVERIFY(QFile::copy(archive, folder.file(QStringLiteral("TEMP/管理员客户数据压缩备份20260430030000.zip"))));
    const QByteArray database = fileBytes(mdb);

    QVERIFY(restoreKilledMidway(folder.path(), archive));
    // What the kill left: the extracted backup, the image of the database and the safety archive half written.
    const QStringList left = filesBelow(folder.path());
    const auto holds = [&left](const QString& pattern) {
        return !left.filter(QRegularExpression(QRegularExpression::anchoredPattern(pattern))).isEmpty();
    };
    QVERIFY2(holds(QStringLiteral("tempUnzip/DudizURE\\.mdb")), qPrintable(left.join(QLatin1Char('\n'))));
    QVERIFY2(holds(QStringLiteral("TEMP/DudizURE\\.mdb-\\d+\\.snapshot")), qPrintable(left.join(QLatin1Char('\n'))));
    QVERIFY2(holds(QStringLiteral("BackLast/20260501090000\\.part\\..+")), qPrintable(left.join(QLatin1Char('\n'))));
    QCOMPARE(fileBytes(mdb), database);

    // Another copy holds the guard (its restore may be running): this one ends and touches nothing.
    {
        InstanceLock running(QStringLiteral("m_APP_NAME"));
        QVERIFY(running.tryAcquire());
        ScriptedMessages messages;
        messages.expect(MsgIcon::Error, QStringLiteral("系统 已经启动！\r\r系统 已经运行！"));
        StartUp start;
        QVERIFY(!start.run());
        VERIFY_MESSAGES(messages);
        QCOMPARE(filesBelow(folder.path()), left);
    }

    // The next start clears it; the database, its attachments and the archives made whole stay.
    ScriptedMessages messages;
    {
        StartUp start;
        clickLoginWith(QString());
        QVERIFY(start.run());
        VERIFY_MESSAGES(messages);
        QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(),
                     QStringLiteral("select count(*) from S_ClassType where NodeName = "
                                    "'恢复前'"))
                     .toInt(),
            1);
    }
    const QStringList after = filesBelow(folder.path());
    for (const QString& gone : {QStringLiteral("tempUnzip/"), QStringLiteral("DudizURE.mdb.new")})
        QVERIFY2(!after.contains(gone), qPrintable(after.join(QLatin1Char('\n'))));
    QCOMPARE(after.filter(QRegularExpression(QStringLiteral("^TEMP/."))),
        QStringList {QStringLiteral("TEMP/管理员客户数据压缩备份20260430030000.zip")});
    QCOMPARE(after.filter(QRegularExpression(QStringLiteral("^BackLast/."))),
        QStringList {QStringLiteral("BackLast/20260401080000")});
    QVERIFY(after.contains(QStringLiteral("Data/附件/合同.txt")));
    QVERIFY(after.contains(QStringLiteral("DudizURE.mdb")));
}

ORVANE_TEST_CLASS(StartUpTest)
#include "tst_startup.moc"

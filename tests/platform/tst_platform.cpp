/*
 * Exercises the platform layer through Qt Test: settings files, the instance lock, dates and SQL
 * functions, database files and their logs, forms, message boxes, hot keys, idle time and file
 * dialogs. Around each case, and each data row, a new temporary folder is made that also serves as
 * the configuration root, so files written by one case are out of reach of the next. Cases share
 * little else, but environment variables, the program clock, the form show hook and named database
 * connections belong to the whole process and have to be put back. Modal windows block their
 * caller, so the action that answers one is queued before the window is opened. Cases that depend
 * on the display system skip themselves where it does not fit.
 */
#include "platform/AfterFirstPaint.h"
#include "platform/FileDialogs.h"
#include "platform/FormBase.h"
#include "platform/GlobalHotKeys.h"
#include "platform/IdleTime.h"
#include "platform/MessageBoxService.h"
#include "platform/QtTranslations.h"
#include "platform/SheetPreview.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatabaseFile.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/FreeMemory.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/InstanceLock.h"
#include "platform/logic/Registry.h"
#include "platform/logic/TextCodec.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"

#include <QBackingStore>
#include <QClipboard>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <barrier>
#include <csignal>
#include <malloc.h>
#include <sqlite3.h>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. init and cleanup are run around the cases, and a slot ending in _data fills the table of
// rows for the slot of the same name.
class PlatformTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void iniFileReadsWithoutCaseAndWritesBack();
    void iniFileReadsLegacyGb18030();
    void iniFileOfManyKeysAndSectionsIsReadAtOnce();
    void iniFilePastItsBoundIsNeitherReadNorReplaced();
    void registryValuesLiveUnderTheConfigFolder();
    void shortDateFormatDefaultsAndKeeps();
    void instanceLockRefusesASecondHolder();
    void instanceLockTakesOverTheLockOfACrashedCopy();
    void instanceLockTakesOverAnyLeftOverFile_data();
    void instanceLockTakesOverAnyLeftOverFile();
    void instanceLockRefusesWhileAnotherProcessLives();
    void instanceLockReportsAFileItCannotMake();

    void dbDatesParse_data();
    void dbDatesParse();
    void dbDatesKeepTheReadingsTheClocksSkipped();
    void jetFunctions_data();
    void jetFunctions();
    void dbOpenRefusesWhatIsNotAWritableDatabase();
    void dbOpenUsesWriteAheadLogAndBindsValues();
    void transactionRollsBackWhenNotCommitted();
    void leftOverLogIsToldByTheRunThatMarkedTheFile();
    void checkOfALargeFileReadsEveryTreeToItsEdges();

    void formShowModalAnswersTheModalResult();
    void formCloseBoxGivesCancelAndFreesTheWindow();
    void formCanRefuseToClose();
    void formRunsTheShowHook();
    void formPaintMemoryIsReadyAtShowAndSafeToDropAtOnce();
    void workerThreadsShareTheArenas();
    void workAfterTheFirstPaintRunsOnceAndNotForAWindowGone();
    void messageBoxAnswersWithThePressedButton();
    void messageBoxWithNoAsDefaultAnswersNoToEnter();

    void hotKeysWithoutX11AreApplicationShortcuts();
    void hotKeysOnX11AreGrabbedForTheWholeDesktop();
    void idleTimeOnX11IsTheServers();
    void windowsFiltersBecomeQtFilters_data();
    void windowsFiltersBecomeQtFilters();
    void fileDialogNamesFoldersAndWidensItsNames_data();
    void fileDialogNamesFoldersAndWidensItsNames();
    void idleTimeOfTheProgramFollowsItsInput();
    void capturedTextPrefersTheSelection();

private:
    // Held by pointer so that each case can get a new folder. Destroying the QTemporaryDir deletes
    // the folder with its contents, so whatever a case needs from it must be read before cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function and again before every data row. XDG_CONFIG_HOME names a folder
// that is not created here, so a case that puts a file there by hand has to call mkpath first.
void PlatformTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + QStringLiteral("/config")).toLocal8Bit());
    Clock::reset();
}

void PlatformTest::cleanup()
{
    // A failed QCOMPARE or QVERIFY returns from its test at once, so a clock fixed by a test is
    // put back here, where Qt Test comes even after a failure.
    Clock::reset();
    m_dir.reset();
}

// Writes through one IniFile and reads through others opened on the same path, so the values
// compared come from the disk and not from the memory of the object that wrote them.
void PlatformTest::iniFileReadsWithoutCaseAndWritesBack()
{
    const QString path = m_dir->path() + QStringLiteral("/a.ini");
    {
        IniFile ini(path);
        // The file does not exist yet: a missing file or key gives the default passed in, here 5,
        // and is no error.
        QCOMPARE(ini.readInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 5), 5);
        QVERIFY(ini.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"), QStringLiteral("客户姓名")));
        QVERIFY(ini.writeString(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), QStringLiteral("abc")));
    }
    IniFile again(path);
    QCOMPARE(again.readString(QStringLiteral("sort1"), QStringLiteral("fieldname")), QStringLiteral("客户姓名"));
    // A value that is not a whole number reads as the default.
    QCOMPARE(again.readInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 0), 0);
    // Section and key differ from the stored ones only in case, so this has to change the existing
    // entry. A second entry would make three keys, and the count that follows allows two. The
    // writing object is still alive there, so a write must reach the file at once.
    QVERIFY(again.writeString(QStringLiteral("Sort1"), QStringLiteral("FieldName"), QStringLiteral("x")));
    QCOMPARE(IniFile(path).keys(QStringLiteral("SORT1")).size(), 2);
    QVERIFY(again.deleteKey(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE")));
    QVERIFY(!IniFile(path).valueExists(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE")));
}

void PlatformTest::iniFileReadsLegacyGb18030()
{
    const QString path = m_dir->path() + QStringLiteral("/old.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes are GB18030 and nothing tells IniFile so: it has to find out the encoding from the
    // content. Read as UTF-8 the name would not come back, and a carriage return kept from the
    // line end would spoil the comparison too.
    f.write(TextCodec::toGb18030(QStringLiteral("[OTHER]\r\nName=张三丰\r\n")));
    f.close();
    QCOMPARE(IniFile(path).readString(QStringLiteral("OTHER"), QStringLiteral("Name")), QStringLiteral("张三丰"));
}

void PlatformTest::iniFileOfManyKeysAndSectionsIsReadAtOnce()
{
    // 60,000 keys in one section and 60,000 sections: each line searched all before it, minutes to read and walk.
    const QString path = m_dir->path() + QStringLiteral("/many.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray text = "; a comment\n[Fields]\n";
    for (int i = 1; i <= 60000; ++i)
        text += "Field" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    for (int i = 0; i < 60000; ++i)
        text += "[S" + QByteArray::number(i) + "]\nKey=" + QByteArray::number(i) + "\n";
    // The section comes again in another case and repeats a key. Lines so far are 2 + 60000 + 2 *
    // 60000 = 180002, which puts [fields] on 180003 and FIELD7 on 180004.
    text += "[fields]\nFIELD7=seven\n";
    f.write(text);
    f.close();
    QElapsedTimer clock;
    clock.start();
    // Made after the clock starts, so the time limit covers reading the file as well as the
    // lookups below.
    IniFile ini(path);
    int found = 0;
    // Ends at the first key that is not there, Field60001, so the count proves that no key in
    // between was lost.
    for (int i = 1; ini.valueExists(QStringLiteral("Fields"), QStringLiteral("Field%1").arg(i)); ++i)
        ++found;
    // A sample of every seventh section, 8572 lookups, each with section and key in another case
    // than the file has.
    for (int i = 0; i < 60000; i += 7)
        QCOMPARE(ini.readInteger(QStringLiteral("s%1").arg(i), QStringLiteral("key")), i);
    // Minutes before; a loaded machine reads it in seconds.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(found, 60000);
    // S0 to S59999 are 60000 sections, and the two spellings of Fields count as one more.
    QCOMPARE(ini.sections().size(), 60001);
    // Without case, the later line wins, and each key knows its line.
    QCOMPARE(ini.readString(QStringLiteral("FIELDS"), QStringLiteral("field7")), QStringLiteral("seven"));
    QCOMPARE(ini.lineOf(QStringLiteral("Fields"), QStringLiteral("Field7")), 60000 + 2 * 60000 + 4);
    QCOMPARE(ini.lineOf(QStringLiteral("Fields"), QStringLiteral("Field8")), 10);
    QCOMPARE(ini.lineOf(QStringLiteral("Fields"), QStringLiteral("none")), 0);
    // Keys and sections removed leave the others found.
    QVERIFY(ini.deleteKey(QStringLiteral("Fields"), QStringLiteral("Field1")));
    QVERIFY(ini.eraseSection(QStringLiteral("S0")));
    // Field1 stood before this key and S0 before S59999, so the removals move the lines of both.
    // Positions kept for quick lookup have to follow, or these reads would return a neighbour's
    // value.
    QCOMPARE(ini.readString(QStringLiteral("Fields"), QStringLiteral("Field2")), QStringLiteral("2"));
    QCOMPARE(ini.readString(QStringLiteral("S59999"), QStringLiteral("Key")), QStringLiteral("59999"));
    QVERIFY(!ini.sectionExists(QStringLiteral("S0")));
    // Read anew from the disk: 60000 keys less Field1. The repeated FIELD7 replaced the earlier
    // value and adds nothing to the count.
    QCOMPARE(IniFile(path).keys(QStringLiteral("Fields")).size(), 59999);
}

void PlatformTest::iniFilePastItsBoundIsNeitherReadNorReplaced()
{
    const QString path = m_dir->path() + QStringLiteral("/huge.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Page]\nWidth=240\n");
    // The semicolons make one long comment line, so the file is valid in form and only its size
    // speaks against it. With the 17 bytes written before, it is 17 bytes over the bound.
    f.write(QByteArray(IniFile::kMaxBytes, ';'));
    f.close();
    const qint64 size = QFileInfo(path).size();
    IniFile ini(path);
    QCOMPARE(ini.error(), QStringLiteral("文件 %1 超过8 MB，不是本程序的设置文件，没有读取。").arg(path));
    QVERIFY(!ini.sectionExists(QStringLiteral("Page")));
    // The refused file was never read, so writing it back would replace its contents with this one
    // key. The unchanged size below shows that the write left the file alone.
    QVERIFY(!ini.writeString(QStringLiteral("Page"), QStringLiteral("Width"), QStringLiteral("1")));
    QCOMPARE(QFileInfo(path).size(), size);
}

void PlatformTest::registryValuesLiveUnderTheConfigFolder()
{
    Registry key(QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM"));
    // Making a Registry object creates nothing: the key exists only once a value has been written.
    QVERIFY(!key.keyExists());
    QVERIFY(key.writeString(QStringLiteral("Info2"), QStringLiteral("3")));
    // The backslash path turns into folders below the configuration root, and its last part into
    // the name of an ini file. The leading backslash adds no empty folder.
    QCOMPARE(key.fileName(), m_dir->path() + QStringLiteral("/config/OrvaneCRM/SOFTWARE/QVTech/QVCRM.ini"));
    Registry same(QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM"));
    QVERIFY(same.valueExists(QStringLiteral("info2")));
    QCOMPARE(same.readString(QStringLiteral("INFO2")), QStringLiteral("3"));
    QVERIFY(same.deleteValue(QStringLiteral("info2")));
    QVERIFY(!Registry(QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM")).valueExists(QStringLiteral("Info2")));
}

void PlatformTest::shortDateFormatDefaultsAndKeeps()
{
    // Nothing is stored in the new configuration folder, so this is the built-in default. It holds
    // only because init has moved the configuration root away from the user's own settings.
    QCOMPARE(ShortDateFormat::get(), QStringLiteral("yyyy-M-d"));
    QVERIFY(ShortDateFormat::set(QStringLiteral("yyyy/MM/dd")));
    QCOMPARE(ShortDateFormat::get(), QStringLiteral("yyyy/MM/dd"));
}

void PlatformTest::instanceLockRefusesASecondHolder()
{
    InstanceLock first(QStringLiteral("m_APP_NAME"));
    QVERIFY(first.tryAcquire());
    InstanceLock second(QStringLiteral("m_APP_NAME"));
    // Both holders live in one process, so a lock that asked only whether the process id is alive
    // and foreign would let the second one in.
    QVERIFY(!second.tryAcquire());
    first.release();
    QVERIFY(second.tryAcquire());
}

void PlatformTest::instanceLockTakesOverTheLockOfACrashedCopy()
{
    const QString file = Registry::root() + QStringLiteral("/m_APP_NAME.lock");
    // QLockFile does not create folders, and the configuration root does not exist at this point.
    QDir().mkpath(Registry::root());
    const pid_t child = fork();
    if (child == 0) {
        // The child takes the lock and dies without giving it back.
        QLockFile lock(file);
        lock.tryLock(0);
        // _exit skips the destructor of QLockFile, which would remove the file, and keeps the
        // child from running on into the test's own code. The exit code tells the parent whether
        // the lock was really taken.
        _exit(lock.isLocked() ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist as a zombie, and
    // the lock could look as if its holder were alive.
    waitpid(child, &status, 0);
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(QFile::exists(file));
    InstanceLock guard(QStringLiteral("m_APP_NAME"));
    QVERIFY(guard.tryAcquire());
}

void PlatformTest::instanceLockTakesOverAnyLeftOverFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty, from a crash while writing") << QByteArray();
    // The length is given because the content starts with a zero byte: taken as a C string it
    // would be empty and repeat the row above. The twelve bytes are three unprintable ones, seven
    // letters and two line ends.
    QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage\n\n", 12);
    QTest::newRow("lock of another machine") << QByteArray("4242\nOrvaneCRM\nother-host\n{7d0c}\n");
}

void PlatformTest::instanceLockTakesOverAnyLeftOverFile()
{
    QFETCH(QByteArray, content);
    InstanceLock guard(QStringLiteral("m_APP_NAME"));
    QVERIFY(QDir().mkpath(Registry::root()));
    // The path is asked of the guard itself, so the left-over file is sure to lie where the lock
    // will look. fileName() answers before the lock is taken.
    QFile file(guard.fileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(guard.tryAcquire());
    QVERIFY(!guard.failed());
    InstanceLock second(QStringLiteral("m_APP_NAME"));
    QVERIFY(!second.tryAcquire());
    // A refusal has two causes that must stay apart: another holder, where failed() is false, and
    // a lock file that could not be made, where it is true.
    QVERIFY(!second.failed());
    guard.release();
    // Releasing removes the file, so an orderly end leaves nothing for the next start to take
    // over.
    QVERIFY(!QFile::exists(guard.fileName()));
    QVERIFY(second.tryAcquire());
}

void PlatformTest::instanceLockRefusesWhileAnotherProcessLives()
{
    InstanceLock childGuard(QStringLiteral("m_APP_NAME"));
    // The child reports over this pipe once it has tried the lock, so the parent's own attempt
    // cannot come too early.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The child holds the guard and waits to be killed.
        const char held = childGuard.tryAcquire() ? 'y' : 'n';
        (void)::write(ready[1], &held, 1);
        // pause returns after a handled signal, hence the loop. The child must never leave this
        // branch, or it would go on running the test beside its parent.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own writing end, so if the child dies early, read returns 0 and
    // the comparison fails. With that end open it would wait forever.
    char held = 0;
    QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(held, 'y');

    InstanceLock guard(QStringLiteral("m_APP_NAME"));
    // Both answers are kept and checked only after the child has been killed and reaped, because a
    // failed check returns at once and would leave the child waiting.
    const bool refused = !guard.tryAcquire();
    const bool failed = guard.failed();
    // Killed while holding it: the system gives the lock back and the file left behind is taken over.
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(refused);
    QVERIFY(!failed);
    QVERIFY(QFile::exists(guard.fileName()));
    QVERIFY(guard.tryAcquire());
}

void PlatformTest::instanceLockReportsAFileItCannotMake()
{
    // A file stands where the configuration folder should be, so even root cannot make the lock file.
    QVERIFY(QDir().mkpath(QFileInfo(Registry::root()).absolutePath()));
    QFile blocker(Registry::root());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    InstanceLock guard(QStringLiteral("m_APP_NAME"));
    QVERIFY(!guard.tryAcquire());
    QVERIFY(guard.failed());
    // A failed attempt leaves no half-held state behind.
    QVERIFY(!guard.isHeld());
    QVERIFY(blocker.remove());
    // The same object is used again: an earlier failure does not stick, and failed() is cleared.
    // The configuration folder is missing now, so tryAcquire also has to create it.
    QVERIFY(guard.tryAcquire());
    QVERIFY(!guard.failed());
}

// Each row gives a text and the form in which it is stored, always with seconds. An empty second
// column means that the input must be refused.
void PlatformTest::dbDatesParse_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    QTest::newRow("short") << "2024-2-9"
                           << "2024-02-09 00:00:00";
    QTest::newRow("iso") << "2024-02-09 13:05:07"
                         << "2024-02-09 13:05:07";
    QTest::newRow("slashes, no seconds") << "2024/2/9 8:05"
                                         << "2024-02-09 08:05:00";
    QTest::newRow("T separator") << "2024-02-09T23:59:59"
                                 << "2024-02-09 23:59:59";
    QTest::newRow("no such day") << "2023-2-29"
                                 << "";
    QTest::newRow("no such hour") << "2024-2-9 25:00:00"
                                  << "";
    // China's clocks skipped 1940-06-01 00:00-00:59 and 1986-05-04 02:00-02:59, and read 1986-09-14 01:00-01:59
    // twice: every reading stands as written.
    QTest::newRow("midnight the clocks skipped") << "1940-6-1"
                                                 << "1940-06-01 00:00:00";
    QTest::newRow("an hour the clocks skipped") << "1986-05-04 02:30:00"
                                                << "1986-05-04 02:30:00";
    QTest::newRow("an hour read twice") << "1986-09-14 01:30:00"
                                        << "1986-09-14 01:30:00";
    // In 1899 Shanghai kept local mean time, 8:05:43 ahead of UTC. A conversion that assumed eight
    // hours would move the reading by 5 minutes 43 seconds.
    QTest::newRow("local mean time") << "1899-12-30 12:00:00"
                                     << "1899-12-30 12:00:00";
    QTest::newRow("junk") << "abc"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void PlatformTest::dbDatesParse()
{
    QFETCH(QString, input);
    QFETCH(QString, stored);
    // Set before anything is parsed: which readings are skipped or doubled depends on the local
    // time zone, and the machine running the tests may have another.
    const TestZone china("Asia/Shanghai");
    const QDateTime moment = DbDates::parse(input);
    // An invalid moment is turned into a null QString, which compares equal to the empty text of
    // the refused rows.
    QCOMPARE(moment.isValid() ? DbDates::text(moment) : QString(), stored);
}

void PlatformTest::dbDatesKeepTheReadingsTheClocksSkipped()
{
    const TestZone china("Asia/Shanghai");
    // A birthday on the day China's clocks went from 00:00 to 01:00 is a date like any other.
    const QDate day(1940, 6, 1);
    QCOMPARE(DbDates::text(day), QStringLiteral("1940-06-01 00:00:00"));
    QCOMPARE(DbDates::bind(day).toString(), QStringLiteral("1940-06-01 00:00:00"));
    const QDateTime midnight = DbDates::fromValue(QVariant(day));
    QVERIFY(midnight.isValid());
    QCOMPARE(DbDates::text(midnight), QStringLiteral("1940-06-01 00:00:00"));
    // Day numbers count from 1899-12-30, so 14763 is 1940-06-01, and the fraction .75 is 18 hours.
    // Adding these as seconds to the start of the day would go wrong here, since this day's clock
    // began at 01:00.
    QCOMPARE(DbDates::text(DbDates::fromValue(QVariant(14763.75))), QStringLiteral("1940-06-01 18:00:00"));
    // A local QDateTime a window built on that midnight is invalid in Qt, yet the reading it holds is stored.
    const QDateTime built(day, QTime(0, 0));
    QCOMPARE(DbDates::text(built), QStringLiteral("1940-06-01 00:00:00"));
    QCOMPARE(DbDates::bind(built).toString(), QStringLiteral("1940-06-01 00:00:00"));
    QVERIFY(DbDates::fromValue(QVariant(built)).isValid());
    // An invalid QDateTime alone does not decide: the one above still holds a date and time and is
    // stored, while this one holds nothing and becomes NULL.
    QVERIFY(DbDates::bind(QDateTime()).isNull());
    // A skipped reading still sorts among the moments around it.
    const QDateTime skipped = DbDates::local(day, QTime(0, 30));
    QVERIFY(skipped.isValid());
    QCOMPARE(skipped.time(), QTime(0, 30));
    QVERIFY(DbDates::local(day.addDays(-1), QTime(23, 59, 59)) < skipped);
    QVERIFY(skipped < DbDates::local(day, QTime(2, 0)));
    // Time of the clock on the days it jumped: 1:30 to 3:30 is two hours of it on 1986-05-04 and 1986-09-14 alike.
    for (const QDate& jumped : {QDate(1986, 5, 4), QDate(1986, 9, 14)}) {
        // In elapsed time the same span is one hour on the spring day and three hours from the
        // first 1:30 on the autumn day. Arithmetic by way of UTC would therefore miss the 7200
        // seconds expected for both.
        const QDateTime half = DbDates::local(jumped, QTime(1, 30));
        QCOMPARE(DbDates::clockSecsTo(half, DbDates::local(jumped, QTime(3, 30))), 7200);
        QCOMPARE(DbDates::text(DbDates::addClockSecs(half, 7200)), jumped.toString("yyyy-MM-dd 03:30:00"));
    }
    // 23:45 plus 1800 seconds is 00:15 on the next day, inside the hour that was skipped. The
    // result must stay there and not be pushed on to 01:15.
    QCOMPARE(DbDates::text(DbDates::addClockSecs(DbDates::local(QDate(1940, 5, 31), QTime(23, 45)), 1800)),
        QStringLiteral("1940-06-01 00:15:00"));
    // An ordinary reading is the plain local moment.
    QCOMPARE(DbDates::local(QDate(2024, 3, 1), QTime(8, 0)), QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
}

// An expected value of "error" means that the statement has to fail, and an invalid QVariant that
// the result is NULL. The rows built on now() or date() rely on the clock that jetFunctions fixes
// at 2024-03-01 10:20:30.
void PlatformTest::jetFunctions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("now") << "now()" << QVariant("2024-03-01 10:20:30");
    QTest::newRow("date") << "date()" << QVariant("2024-03-01 00:00:00");
    QTest::newRow("cdate short") << "cdate('2024-3-1')" << QVariant("2024-03-01 00:00:00");
    QTest::newRow("cdate with time") << "cdate('2024-3-1 23:59:59')" << QVariant("2024-03-01 23:59:59");
    // 45352 days after 1899-12-30 is 2024-03-01, and half a day is noon.
    QTest::newRow("cdate day number") << "cdate(45352.5)" << QVariant("2024-03-01 12:00:00");
    QTest::newRow("cdate null") << "cdate(null)" << QVariant();
    // Day numbers count days and the time of day, whatever offset the zone had in 1899 or in summer time.
    QTest::newRow("cdate day number of a date") << "cdate(45352)" << QVariant("2024-03-01 00:00:00");
    QTest::newRow("cdate day number of a skipped midnight") << "cdate(14763)" << QVariant("1940-06-01 00:00:00");
    // Day 31536 is 1986-05-04, and 2.5 / 24 of a day is 02:30. That fraction has no exact binary
    // form, so the time must still come out on the whole second.
    QTest::newRow("cdate day number in a skipped hour") << "cdate(31536 + 2.5 / 24)" << QVariant("1986-05-04 02:30:00");
    // Before day zero the whole part counts backwards but the fraction still counts forwards: -1
    // is 1899-12-29 and .25 is 06:00 of that day. Plain addition of -1.25 days would give
    // 1899-12-28 18:00.
    QTest::newRow("cdate day number before 1899-12-30") << "cdate(-1.25)" << QVariant("1899-12-29 06:00:00");
    QTest::newRow("cdate day number out of range") << "cdate(1e300)" << QVariant("error");
    QTest::newRow("month of a skipped midnight") << "month('1940-06-01')" << QVariant(6);
    QTest::newRow("hour in a skipped hour") << "hour('1986-05-04 02:30:00')" << QVariant(2);
    QTest::newRow("datevalue of a skipped midnight")
        << "datevalue('1940-06-01 08:00:00')" << QVariant("1940-06-01 00:00:00");
    QTest::newRow("dateadd hours over the spring change")
        << "DateAdd('h', 1, '1986-05-04 01:30:00')" << QVariant("1986-05-04 02:30:00");
    QTest::newRow("dateadd hours over the autumn change")
        << "DateAdd('h', 1, '1986-09-14 01:30:00')" << QVariant("1986-09-14 02:30:00");
    QTest::newRow("dateadd minutes to a skipped midnight")
        << "DateAdd('n', 30, '1940-05-31 23:45:00')" << QVariant("1940-06-01 00:15:00");
    // DateDiff counts the boundaries crossed, not full units. These moments are 26 hours apart,
    // yet two midnights lie between them, so the answer is 2.
    QTest::newRow("days") << "DateDiff('d', '2024-02-28 23:00:00', '2024-03-01 01:00:00')" << QVariant(2);
    QTest::newRow("days backwards") << "DateDiff('d', '2024-03-01', '2024-02-28')" << QVariant(-2);
    // One day apart, but in different months, which counts as 1. The rows for years, hours and
    // minutes follow the same rule: 10:59:59 to 11:00:00 is one hour.
    QTest::newRow("months cross a boundary") << "DateDiff('m', '2024-01-31', '2024-02-01')" << QVariant(1);
    QTest::newRow("years") << "DateDiff('yyyy', '2023-12-31', '2024-01-01')" << QVariant(1);
    QTest::newRow("hours") << "DateDiff('h', '2024-03-01 10:59:59', '2024-03-01 11:00:00')" << QVariant(1);
    QTest::newRow("minutes") << "DateDiff('n', '2024-03-01 10:00:30', '2024-03-01 10:01:10')" << QVariant(1);
    QTest::newRow("seconds") << "DateDiff('s', '2024-03-01 10:00:30', '2024-03-01 10:01:10')" << QVariant(40);
    // 2024-03-02 is a Saturday, 2024-03-03 a Sunday.
    QTest::newRow("weeks count Sundays") << "DateDiff('ww', '2024-03-02', '2024-03-03')" << QVariant(1);
    // The Sunday on which the span starts is not counted, and the next one is 2024-03-10, so the
    // six days give 0.
    QTest::newRow("weeks no Sunday") << "DateDiff('ww', '2024-03-03', '2024-03-09')" << QVariant(0);
    // February 2024 has 29 days, and the time of day in now() plays no part.
    QTest::newRow("days from today") << "DateDiff('d', '2024-02-01', now())" << QVariant(29);
    // February has no 31st, so the day is drawn back to the last one of the month.
    QTest::newRow("dateadd month end") << "DateAdd('m', 1, '2024-01-31')" << QVariant("2024-02-29 00:00:00");
    QTest::newRow("dateadd days") << "DateAdd('d', -1, '2024-03-01')" << QVariant("2024-02-29 00:00:00");
    QTest::newRow("year") << "year('2024-03-01 10:00:00')" << QVariant(2024);
    QTest::newRow("month") << "month('2024-03-01')" << QVariant(3);
    // The days of the week are numbered from Sunday as 1 to Saturday as 7.
    QTest::newRow("weekday Sunday") << "weekday('2024-03-03')" << QVariant(1);
    QTest::newRow("weekday Saturday") << "weekday('2024-03-02')" << QVariant(7);
    QTest::newRow("isnumeric text") << "isnumeric(' 12.5 ')" << QVariant(1);
    QTest::newRow("isnumeric letters") << "isnumeric('12a')" << QVariant(0);
    QTest::newRow("isnumeric empty") << "isnumeric('')" << QVariant(0);
    // val reads the number at the start of the text and ignores the rest, and without one it gives
    // 0 instead of an error.
    QTest::newRow("val") << "val('12.5kg')" << QVariant(12.5);
    QTest::newRow("val none") << "val('kg')" << QVariant(0.0);
    // Counted in characters: in UTF-8 the two take six bytes.
    QTest::newRow("len chinese") << "len('张三')" << QVariant(2);
    // Positions start at 1, so this takes the first seven digits.
    QTest::newRow("mid") << "mid('13812345678', 1, 7)" << QVariant("1381234");
    QTest::newRow("iif is built in") << "iif(1 > 2, 'a', 'b')" << QVariant("b");
    QTest::newRow("instr is built in") << "instr('abcabc', 'ca')" << QVariant(3);
    // Halves go to the even neighbour, so 2.5 becomes 2 while 3.5 becomes 4. Always rounding
    // halves up would give 3 for the first.
    QTest::newRow("clng half to even") << "clng(2.5)" << QVariant(2);
    QTest::newRow("clng half up to even") << "clng('3.5')" << QVariant(4);
    QTest::newRow("clng negative") << "clng(-2.6)" << QVariant(-3);
    QTest::newRow("clng null") << "clng(null)" << QVariant();
    QTest::newRow("clng too large") << "clng(1e30)" << QVariant("error");
}

void PlatformTest::jetFunctions()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    const TestZone china("Asia/Shanghai");
    // The QDateTime is in local time, so the zone has to be set before it is built.
    Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)));
    QString error;
    QVERIFY2(Db::open(QStringLiteral("jet"), m_dir->path() + QStringLiteral("/jet.db"), Db::OpenMode::Create, &error),
        qPrintable(error));
    const QVariant value
        = Db::scalar(Db::connection(QStringLiteral("jet")), QStringLiteral("select ") + expression, {}, &error);
    // Closed before the result is looked at, since a failed check returns and would leave the
    // connection open for the next row. Value and error text have been copied by then.
    Db::close(QStringLiteral("jet"));
    if (expected == QVariant("error")) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An invalid QVariant stands for NULL. Doubles are compared as numbers, and everything else by
    // its text, so that an expected int matches whatever integer type the driver returns.
    if (!expected.isValid())
        QVERIFY(value.isNull());
    else if (expected.typeId() == QMetaType::Double)
        QCOMPARE(value.toDouble(), expected.toDouble());
    else
        QCOMPARE(value.toString(), expected.toString());
}

void PlatformTest::dbOpenRefusesWhatIsNotAWritableDatabase()
{
    QString error;
    const QString missing = m_dir->path() + QStringLiteral("/missing.db");
    QVERIFY(!Db::open(QStringLiteral("t"), missing, Db::OpenMode::ReadWrite, &error));
    // SQLite by itself would create a missing file on opening. ReadWrite must not, or a mistyped
    // path would turn into a new, empty database.
    QVERIFY(!QFile::exists(missing));

    const QString text = m_dir->path() + QStringLiteral("/text.mdb");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QVERIFY(!Db::open(QStringLiteral("t"), text, Db::OpenMode::ReadWrite, &error));
    QVERIFY2(error.contains(QStringLiteral("不是有效的数据库文件")), qPrintable(error));
    // A refused open has to take its connection name off again, because the same name is used for
    // the next attempts.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("t")));

    const QString readOnly = m_dir->path() + QStringLiteral("/ro.db");
    QVERIFY(Db::open(QStringLiteral("t"), readOnly, Db::OpenMode::Create, &error));
    QVERIFY(Db::exec(Db::connection(QStringLiteral("t")), QStringLiteral("create table a (x)")));
    Db::close(QStringLiteral("t"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // The permission bits decide for every user, root included.
    QVERIFY(!Db::open(QStringLiteral("t"), readOnly, Db::OpenMode::ReadWrite, &error));
    QVERIFY2(error.contains(QStringLiteral("只读")), qPrintable(error));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("t")));
    // The same file that was just refused for writing opens for reading, so the refusal concerns
    // the mode and not the file.
    QVERIFY(Db::open(QStringLiteral("t"), readOnly, Db::OpenMode::ReadOnly, &error));
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("t")), QStringLiteral("select count(*) from a")).toInt(), 0);
    Db::close(QStringLiteral("t"));

    // A writable file in a folder without write permission is read only as well.
    const QString folder = m_dir->path() + QStringLiteral("/locked");
    QVERIFY(QDir().mkpath(folder));
    const QString inside = folder + QStringLiteral("/in.db");
    QVERIFY(Db::open(QStringLiteral("t"), inside, Db::OpenMode::Create, &error));
    Db::close(QStringLiteral("t"));
    // SQLite puts its journal or log beside the database, so writing needs a folder in which files
    // can be made, however writable the database file itself is.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QVERIFY(!Db::open(QStringLiteral("t"), inside, Db::OpenMode::ReadWrite, &error));
    QVERIFY2(error.contains(QStringLiteral("只读")), qPrintable(error));
    const QString created = folder + QStringLiteral("/new.db");
    QVERIFY(!Db::open(QStringLiteral("t"), created, Db::OpenMode::Create, &error));
    QVERIFY(!QFile::exists(created));
    // Write permission is given back so that the temporary folder can be deleted with all it
    // holds.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A file without the table that marks the program's own database is refused, and left as it was.
    const QString empty = m_dir->path() + QStringLiteral("/empty.db");
    // The temporary QFile closes at the end of the statement and leaves a file of no bytes. To
    // SQLite that is a valid empty database, so only the check for the required table can refuse
    // it.
    QVERIFY(QFile(empty).open(QIODevice::WriteOnly));
    QVERIFY(!Db::open(QStringLiteral("t"), empty, Db::OpenMode::ReadWrite, &error, QStringLiteral("S_DBInfo")));
    QVERIFY2(error.contains(QStringLiteral("S_DBInfo")), qPrintable(error));
    QCOMPARE(QFileInfo(empty).size(), 0);
    QVERIFY(!QFile::exists(empty + QStringLiteral("-wal")));
    // The table was created as "a" and is asked for as "A": the check for the required table
    // ignores case.
    QVERIFY(Db::open(QStringLiteral("t"), readOnly, Db::OpenMode::ReadOnly, &error, QStringLiteral("A")));
    Db::close(QStringLiteral("t"));
}

void PlatformTest::dbOpenUsesWriteAheadLogAndBindsValues()
{
    QString error;
    QVERIFY(Db::open(QStringLiteral("w"), m_dir->path() + QStringLiteral("/w.db"), Db::OpenMode::Create, &error));
    QSqlDatabase db = Db::connection(QStringLiteral("w"));
    QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QVERIFY(Db::exec(db, QStringLiteral("create table t (name varchar(20) collate nocase)")));
    // The apostrophe would end a text literal and the rest would run as SQL. Bound as a value it
    // is plain data, and the count below finds the table still there with its one row.
    const QString quoted = QStringLiteral("O'Brien; drop table t; --");
    QVERIFY(Db::exec(db, QStringLiteral("insert into t values (?)"), {quoted}));
    QCOMPARE(Db::scalar(db, QStringLiteral("select count(*) from t where name = ?"), {quoted.toUpper()}).toInt(), 1);
    Db::close(QStringLiteral("w"));
}

void PlatformTest::transactionRollsBackWhenNotCommitted()
{
    // The error text is left out here: the last argument of open is optional.
    QVERIFY(Db::open(QStringLiteral("tx"), m_dir->path() + QStringLiteral("/tx.db"), Db::OpenMode::Create));
    QSqlDatabase db = Db::connection(QStringLiteral("tx"));
    QVERIFY(Db::exec(db, QStringLiteral("create table t (x)")));
    {
        // Leaving the block without commit lets the destructor roll back, so the row with 1 is
        // gone by the count that follows.
        Db::Transaction tx(db);
        QVERIFY(tx.isActive());
        QVERIFY(Db::exec(db, QStringLiteral("insert into t values (1)")));
    }
    QCOMPARE(Db::scalar(db, QStringLiteral("select count(*) from t")).toInt(), 0);
    {
        Db::Transaction tx(db);
        QVERIFY(Db::exec(db, QStringLiteral("insert into t values (2)")));
        // After a commit the destructor at the end of the block has nothing to undo, so one row
        // remains.
        QVERIFY(tx.commit());
    }
    QCOMPARE(Db::scalar(db, QStringLiteral("select count(*) from t")).toInt(), 1);
    Db::close(QStringLiteral("tx"));
}

namespace {
// A form whose consent to closing the test controls, and which counts how often it was asked.
class TestForm : public FormBase
{
public:
    using FormBase::FormBase;
    bool allowClose = true;
    int asked = 0;

protected:
    bool canClose() override
    {
        ++asked;
        return allowClose;
    }
};
} // namespace

void PlatformTest::formShowModalAnswersTheModalResult()
{
    QPointer<TestForm> form = new TestForm;
    // ShowModal does not return before the window closes, so the answer is queued first and
    // delivered by the event loop it runs. With the form as context, the call is dropped if the
    // form goes away earlier.
    QTimer::singleShot(0, form, [form] { form->setModalResult(mrOk); });
    QCOMPARE(form->ShowModal(), int(mrOk));
    // Still readable right after the modal run, freed once the event loop runs.
    QVERIFY(form);
    QCOMPARE(form->modalResult(), int(mrOk));
    QTRY_VERIFY(!form);
}

void PlatformTest::formCloseBoxGivesCancelAndFreesTheWindow()
{
    QPointer<TestForm> form = new TestForm;
    QTimer::singleShot(0, form, [form] { form->close(); });
    // Closing a window without a result of its own counts as cancelling, after canClose has been
    // asked exactly once.
    QCOMPARE(form->ShowModal(), int(mrCancel));
    QCOMPARE(form->asked, 1);
    QTRY_VERIFY(!form);
}

void PlatformTest::formCanRefuseToClose()
{
    QPointer<TestForm> form = new TestForm;
    form->allowClose = false;
    // canClose is asked three times: by close(), which is refused, by the first setModalResult,
    // refused as well, and by the second, which is allowed. A refused result must leave the window
    // visible and the modal run going.
    QTimer::singleShot(0, form, [form] {
        form->close();
        form->setModalResult(mrOk);
        QVERIFY(form->isVisible());
        form->allowClose = true;
        form->setModalResult(mrOk);
    });
    QCOMPARE(form->ShowModal(), int(mrOk));
    QCOMPARE(form->asked, 3);
}

void PlatformTest::formRunsTheShowHook()
{
    int calls = 0;
    // The hook belongs to the class and serves every form. This one refers to a local variable, so
    // it must be taken off before the function returns.
    FormBase::setShowHook([&calls] { ++calls; });
    auto* form = new TestForm;
    form->show();
    QCOMPARE(calls, 1);
    form->close();
    FormBase::setShowHook(nullptr);
}

namespace {

// The allocator's arenas ("heaps" of its own report).
int allocatorArenas()
{
    // open_memstream allocates the buffer and sets both variables when the stream is flushed or
    // closed. The report can therefore be read only after fclose, and the buffer has to be freed
    // here.
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    malloc_info(0, report);
    fclose(report);
    // The report of malloc_info has one such element per arena.
    const int arenas = QByteArray(text, qsizetype(size)).count("<heap nr=");
    free(text);
    return arenas;
}

} // namespace

void PlatformTest::workerThreadsShareTheArenas()
{
    // Workers running at once, as a list's count, the number index and a report do: each would take an arena of
    // its own, holding its freed pages for itself.
    FreeMemory::shareArenas();
    const int before = allocatorArenas();
    constexpr int kWorkers = 8;
    // Used twice by each worker. The first wait lets none allocate until all eight are running;
    // the second keeps every block in use until all have one. Otherwise a worker could finish
    // early and leave its arena to the next, and the count would prove nothing.
    std::barrier together(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&together] {
            together.arrive_and_wait();
            void* block = malloc(4096);
            together.arrive_and_wait();
            free(block);
        });
    }
    for (std::thread& t : workers)
        t.join();
    const int after = allocatorArenas();
    // Two arenas are always allowed, so a start with one may grow to two. A start with five must
    // stay at five. One arena for each worker would give about nine.
    QVERIFY2(after <= std::max(before, 2), qPrintable(QStringLiteral("%1 arenas, %2 before").arg(after).arg(before)));
}

void PlatformTest::formPaintMemoryIsReadyAtShowAndSafeToDropAtOnce()
{
    // A window's backing store is made when it is shown and its pages handed out on a thread while the window is
    // mapped. Windows destroyed or hidden straight after showing, before their first paint, must not leave the
    // thread reading memory that has gone: each store gets pages of its own, unmapped when it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Six passes through each of the four cases, each with its own width. At 4 bytes a pixel the
    // smallest store takes 1110 * 640 * 4 = 2841600 bytes, far above the threshold of 131072.
    // Setting that threshold also keeps glibc from raising it after large blocks are freed.
    for (int round = 0; round < 24; ++round) {
        auto* form = new TestForm;
        form->resize(1110 + round, 640);
        form->show();
        QCOMPARE(form->backingStore()->size(), form->size());
        // Round 0 and every fourth after it fall to the default branch, where the form is deleted
        // straight after being shown.
        switch (round % 4) {
        case 1:
            form->hide();
            break;
        case 2:
            // Without this, close() could delete the form, and the delete at the end of the round
            // would free it a second time.
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->close();
            break;
        case 3:
            // Grown before its first paint: that paint makes a new store and frees the one being prepared.
            form->resize(form->width() + 200, 700);
            QVERIFY(QTest::qWaitForWindowExposed(form));
            form->repaint();
            break;
        default:
            break;
        }
        delete form;
    }
    // One left to paint: it paints whole, as without the thread.
    TestForm form;
    QPalette red = form.palette();
    red.setColor(QPalette::Window, Qt::red);
    form.setPalette(red);
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The paint device is a QImage only with the raster backing store, so the cast is checked
    // before any pixel is read.
    const auto* image = dynamic_cast<const QImage*>(form.backingStore()->paintDevice());
    QVERIFY(image);
    // The last pixel of 400 by 300 is waited for, as painting may follow exposure a little later.
    // Together with the first pixel it shows that the paint reached from corner to corner.
    QTRY_COMPARE(image->pixelColor(399, 299), QColor(Qt::red));
    QCOMPARE(image->pixelColor(0, 0), QColor(Qt::red));
}

void PlatformTest::workAfterTheFirstPaintRunsOnceAndNotForAWindowGone()
{
    int runs = 0;
    auto* form = new TestForm;
    AfterFirstPaint::run(form, [&runs] { ++runs; });
    QTest::qWait(50);
    QCOMPARE(runs, 0); // not before the window is shown
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->update();
    QTRY_COMPARE(runs, 1);
    // Later paints and shows run nothing more.
    form->hide();
    form->show();
    form->repaint();
    // Long enough for a wrongly repeated run to show up in the count.
    QTest::qWait(600);
    QCOMPARE(runs, 1);
    delete form;
    // A window closed before the moment comes takes its work along.
    int gone = 0;
    auto* brief = new TestForm;
    AfterFirstPaint::run(brief, [&gone] { ++gone; });
    brief->show();
    // Deleted before the event loop has run again, so the window has been shown but its work has
    // not come due. The wait that follows would reveal a call that outlived its window.
    delete brief;
    QTest::qWait(600);
    QCOMPARE(gone, 0);
}

void PlatformTest::messageBoxAnswersWithThePressedButton()
{
    // A lone carriage return is one line break, and the pairs \n\r and \r\n are one break each as
    // well. So \r\r leaves an empty line, while the other two do not.
    QCOMPARE(MessageBoxService::displayText(QStringLiteral("a\r\rb\n\rc\r\nd")), QStringLiteral("a\n\nb\nc\nd"));
    // However long a message grows, its box stays on the screen: 40 lines at most, each cut at 400 characters.
    QStringList numbers;
    for (int i = 1; i <= 16383; ++i)
        numbers << QString::number(i);
    const QString manyLines = MessageBoxService::displayText(numbers.join(QStringLiteral("\r\n")));
    QCOMPARE(manyLines.split(QLatin1Char('\n')).size(), 40);
    QVERIFY(manyLines.endsWith(QStringLiteral("……\n16383")));
    const QString longLine = MessageBoxService::displayText(numbers.join(QLatin1Char(' ')));
    // 400 characters of text and the two of the mark "……".
    QCOMPARE(longLine.size(), 402);
    QVERIFY(longLine.endsWith(QStringLiteral("……")));
    // Lists in messages keep their first items, the last one and the count.
    QCOMPARE(SheetPreview::shortList(numbers.mid(1)), QStringLiteral("2 3 4 5 6 7 8 9 10 11 12 … 16383 （共16382个）"));
    // The long list above shows 2 to 12, then the last item and 16382, the count of all items
    // given. A list this short is written out in full, without a count and with a space after each
    // item.
    QCOMPARE(SheetPreview::shortList({QStringLiteral("1"), QStringLiteral("2")}), QStringLiteral("1 2 "));
    MessageBoxService boxes;
    QString shownText;
    QString caption;
    // Arranged before show() is called, since that blocks until the box is answered. Text and
    // caption are copied while the box exists and compared afterwards.
    ModalDriver::whenModal<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        caption = box->windowTitle();
        // The button is picked by its visible label, so this also proves that the Chinese text
        // with its access key is on the button and that this button leads to mrNo.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == QStringLiteral("否(&N)"))
                b->click();
        }
    });
    const int answer = boxes.show(
        QStringLiteral("提示"), QStringLiteral("现在关闭系统吗？\r\r是否"), MsgIcon::Question, MsgButtons::YesNo);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(answer, int(mrNo));
    QCOMPARE(caption, QStringLiteral("提示"));
    QCOMPARE(shownText, QStringLiteral("现在关闭系统吗？\n\n是否"));
}

void PlatformTest::messageBoxWithNoAsDefaultAnswersNoToEnter()
{
    MessageBoxService boxes;
    QString defaultText;
    ModalDriver::whenModal<QMessageBox>([&](QMessageBox* box) {
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Enter goes to the box and not to a button, so it is the default button that answers.
        QTest::keyClick(box, Qt::Key_Return);
    });
    const int answer = boxes.show(QStringLiteral("提示"), QStringLiteral("确定要清空所有的日志吗？"), MsgIcon::Question,
        MsgButtons::YesNoDefaultNo);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(defaultText, QStringLiteral("否(&N)"));
    QCOMPARE(answer, int(mrNo));
}

void PlatformTest::hotKeysWithoutX11AreApplicationShortcuts()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("runs where keys cannot be grabbed");
    QWidget window;
    window.show();
    window.activateWindow();
    // Application shortcuts react only while a window of the program is active, so the keys below
    // must not be sent earlier.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    GlobalHotKeys keys(&window);
    QVERIFY(!keys.isSystemWide());
    QSignalSpy spy(&keys, &GlobalHotKeys::activated);
    QVERIFY(keys.registerKey(7, QKeyCombination(Qt::ControlModifier, Qt::Key_F9)));
    QVERIFY(keys.registerKey(8, QKeyCombination(Qt::Key_F2)));
    // The number 7 is taken, so another key under it is refused and Ctrl+F9 stays in force, as the
    // presses below show.
    QVERIFY(!keys.registerKey(7, QKeyCombination(Qt::Key_F3)));
    QVERIFY(keys.isRegistered(7));

    // Three presses give two activations: F9 without Ctrl is not a registered combination.
    QTest::keyClick(&window, Qt::Key_F9, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_F9);
    QTest::keyClick(&window, Qt::Key_F2);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 7);
    QCOMPARE(spy.at(1).at(0).toInt(), 8);

    QVERIFY(keys.unregisterKey(7));
    QVERIFY(!keys.unregisterKey(7));
    QVERIFY(!keys.isRegistered(7));
    QTest::keyClick(&window, Qt::Key_F9, Qt::ControlModifier);
    QCOMPARE(spy.count(), 2);
}

void PlatformTest::hotKeysOnX11AreGrabbedForTheWholeDesktop()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (the test runs again under Xvfb)");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool to press keys");
    // No window of ours is shown or focused: the key reaches us from the desktop.
    GlobalHotKeys keys(nullptr);
    QVERIFY(keys.isSystemWide());
    QSignalSpy spy(&keys, &GlobalHotKeys::activated);
    QVERIFY(keys.registerKey(3, QKeyCombination(Qt::ControlModifier, Qt::Key_F9)));
    QVERIFY(keys.registerKey(4, QKeyCombination(Qt::Key_F6)));
    // xdotool is a process of its own that presses the key through the X server, so the test does
    // not hand an event to itself. The activation arrives later, hence the waiting comparison.
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+F9")}), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    // CapsLock on does not stop a hot key.
    QCOMPARE(
        QProcess::execute(xdotool,
            {QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("F6"), QStringLiteral("Caps_Lock")}),
        0);
    // An X11 key grab matches the modifiers exactly, and CapsLock is one of them, so a grab of
    // bare F6 alone would miss this press. The second Caps_Lock turns the lock off again.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 4);
    QVERIFY(keys.unregisterKey(3));
    QVERIFY(!keys.isRegistered(3));
}

void PlatformTest::idleTimeOnX11IsTheServers()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (the test runs again under Xvfb)");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool to move the mouse");
    std::unique_ptr<IdleSource> server = IdleTime::x11Source();
    QVERIFY(server);
    std::unique_ptr<IdleSource> system = IdleTime::systemSource();
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")}), 0);
    QTest::qWait(600);
    // 600 ms of waiting against a limit of 500 leaves room for a slow answer. With no value at
    // hand 0 is taken, which fails the check.
    QVERIFY(server->idleMs().value_or(0) >= 500);
    // Input in another program (xdotool) counts: the server's count starts again.
    QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40")}), 0);
    // The count had passed 500 ms, so a value below 400 can only come from a new start. Here the
    // replacement for a missing value is large, so that it fails as well.
    QTRY_VERIFY(server->idleMs().value_or(100000) < 400);
    QVERIFY(system->idleMs().value_or(100000) < 400);
}

void PlatformTest::idleTimeOfTheProgramFollowsItsInput()
{
    // Fixed before the source is made, so idle time is counted from 10:00 and depends only on the
    // steps the test sets.
    Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
    const auto reset = qScopeGuard([] { Clock::reset(); });
    std::unique_ptr<IdleSource> own = IdleTime::applicationSource();
    QWidget window;
    window.show();
    Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 5)));
    // From 10:00 to 10:05 there was no input: 5 * 60 * 1000 = 300000 ms. Showing the window does
    // not count as input.
    QCOMPARE(own->idleMs(), std::optional<qint64>(5 * 60 * 1000));
    QTest::keyClick(&window, Qt::Key_A);
    QCOMPARE(own->idleMs(), std::optional<qint64>(0));
    // The clock moves on a minute, so without the mouse events the idle time would be 60000 ms and
    // not 0.
    Clock::setFixed(QDateTime(QDate(2024, 5, 15), QTime(10, 6)));
    QTest::mouseMove(&window, QPoint(3, 3));
    QTest::mouseClick(&window, Qt::LeftButton);
    QCOMPARE(own->idleMs(), std::optional<qint64>(0));
}

void PlatformTest::windowsFiltersBecomeQtFilters_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("qt");
    // "*.*" matches only names with a dot in them, while the Windows dialogs mean every file by
    // it, so it becomes "*".
    QTest::newRow("every file") << QStringLiteral("所有文件 (*.*)|*.*") << QStringLiteral("所有文件 (*)");
    QTest::newRow("two kinds") << QStringLiteral("Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*")
                               << QStringLiteral("Excel文件(*.xlsx);;所有文件(*)");
    // A label that does not name its patterns gets them added in brackets, with spaces in place of
    // the semicolons. Where the label already has them, as in the row above, they are not added
    // twice.
    QTest::newRow("label without patterns")
        << QStringLiteral("文本文件|*.txt;*.csv") << QStringLiteral("文本文件 (*.txt *.csv)");
    QTest::newRow("both cases") << QStringLiteral("数据库文件(*.mdb *.MDB)|*.mdb *.MDB")
                                << QStringLiteral("数据库文件(*.mdb *.MDB)");
    // Text without a bar is taken to be in Qt's form already and passes unchanged.
    QTest::newRow("Qt's own form") << QStringLiteral("Images (*.png)") << QStringLiteral("Images (*.png)");
}

void PlatformTest::windowsFiltersBecomeQtFilters()
{
    QFETCH(QString, windows);
    QFETCH(QString, qt);
    QCOMPARE(FileDialogs::qtFilter(windows), qt);
}

void PlatformTest::capturedTextPrefersTheSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("0571-88886666"));
    // Not every platform has a selection apart from the clipboard, as X11 does. Where it exists,
    // an empty one must fall back to the clipboard and a filled one must win.
    if (clipboard->supportsSelection()) {
        clipboard->setText(QString(), QClipboard::Selection);
        QCOMPARE(GlobalHotKeys::capturedText(), QStringLiteral("0571-88886666"));
        clipboard->setText(QStringLiteral("13800138000"), QClipboard::Selection);
        QTRY_COMPARE(GlobalHotKeys::capturedText(), QStringLiteral("13800138000"));
    } else {
        QCOMPARE(GlobalHotKeys::capturedText(), QStringLiteral("0571-88886666"));
    }
}

void PlatformTest::leftOverLogIsToldByTheRunThatMarkedTheFile()
{
    const QString file = m_dir->path() + QStringLiteral("/book.db");
    const QString copy = m_dir->path() + QStringLiteral("/copy.db");
    const QString runs = Registry::root() + QStringLiteral("/DatabaseRuns.ini");
    // A run of the program; `restartLog` lets SQLite start the log anew before the last write, which then
    // changes a page other than the header.
    const auto run = [&](bool leaveLog, bool restartLog) {
        // The lambda is called several times on the same file, so Create also has to open one that
        // exists, and the table is made only if it is not there.
        QVERIFY(Db::open(QStringLiteral("run"), file, Db::OpenMode::Create));
        const QSqlDatabase db = Db::connection(QStringLiteral("run"));
        QVERIFY(DbFile::beginRun(db, file));
        QVERIFY(Db::exec(db, QStringLiteral("create table if not exists notes (body text)")));
        QVERIFY(Db::exec(db, QStringLiteral("insert into notes values ('一')")));
        if (restartLog) {
            // The checkpoint copies the log into the database. With no reader left, the next write
            // starts again at the beginning of the log, so the frames of the earlier writes, the
            // header page among them, are overwritten.
            QVERIFY(Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")));
            QVERIFY(Db::exec(db, QStringLiteral("update notes set body = '二' where rowid = 1")));
        }
        // Closing the last connection normally folds the log into the file and deletes it, so this
        // has to be switched off. A killed run would not reach endRun either, and that call is
        // left out on this path.
        if (leaveLog) {
            // What a run that is killed leaves: the log, not folded in.
            sqlite3_db_config(*static_cast<sqlite3* const*>(db.driver()->handle().data()),
                SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        } else {
            QVERIFY(DbFile::endRun(db));
        }
        Db::close(QStringLiteral("run"));
    };
    const QString kept = m_dir->path() + QStringLiteral("/kept.db");
    run(false, false);
    QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::None);
    // A copy of the state after an orderly end: the same database as the later file, but older
    // than the log that the next run leaves.
    QVERIFY(QFile::copy(file, copy));
    for (const bool restartLog : {false, true}) {
        run(true, restartLog);
        QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Belongs);
        // The file of the earlier run copied over this one.
        QVERIFY(QFile::rename(file, kept));
        QVERIFY(QFile::copy(copy, file));
        // The log on disk was written for the file just moved away. Applied to this older copy it
        // would mix pages of two states, so it must be told apart although path and database are
        // the same.
        QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Foreign);
        // Without the program's record of its runs (another user, a moved folder) the log tells by itself.
        QVERIFY(QFile::remove(runs));
        QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Foreign);
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(kept, file));
        // The original file is back beside its log, and the record of the runs is still deleted,
        // so the answer comes from the file and its log alone.
        QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Belongs);
        QVERIFY(QFile::remove(file + QStringLiteral("-wal")));
        // Not checked, because this index of the log need not exist. Both are removed so that the
        // next round starts without a log.
        QFile::remove(file + QStringLiteral("-shm"));
    }

    // A log written by another program holds no header when its writes left page 1 alone: only the record of
    // the runs can tell, and without it nobody can.
    run(false, false);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(file);
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(q.exec(QStringLiteral("update notes set body = '三' where rowid = 1")));
        sqlite3_db_config(*static_cast<sqlite3* const*>(other.driver()->handle().data()),
            SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // The query has to let go of its statement before the connection is closed and its name
        // removed, and the block ends the life of the QSqlDatabase for the same reason.
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    // The orderly run before has left its record, and the log is judged by that. Once the record
    // is deleted below, the same file and log give Unknown.
    QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Belongs);
    QVERIFY(QFile::remove(runs));
    QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::Unknown);
    // A log cut inside its first frame holds nothing SQLite would take.
    QVERIFY(QFile::resize(file + QStringLiteral("-wal"), 32 + 24 + 100));
    // The 156 bytes are the 32 of the log header, the 24 of a frame header and 100 of a page. An
    // SQLite page has at least 512 bytes, so not even the first frame is complete.
    QCOMPARE(DbFile::leftoverLog(file), DbFile::LeftoverLog::None);
}

void PlatformTest::checkOfALargeFileReadsEveryTreeToItsEdges()
{
    const QString file = m_dir->path() + QStringLiteral("/book.db");
    QVERIFY(Db::open(QStringLiteral("make"), file, Db::OpenMode::Create));
    // The 3000 names give table and index several pages each. Leaving the log mode at the end puts
    // everything into the main file, where the damage done later will be met.
    QVERIFY(Db::execScript(Db::connection(QStringLiteral("make")),
        QStringLiteral("create table people (id integer primary key, name text);\n"
                       "create index people_name on people (name);\n"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)\n"
                       "insert into people (name) select printf('客户%05d', i) from n;\n"
                       "PRAGMA journal_mode=DELETE;\n")));
    // The index starts at this page, and its number is read from the schema because it depends on
    // how the pages were laid out.
    const int root = Db::scalar(Db::connection(QStringLiteral("make")),
        QStringLiteral("select rootpage from sqlite_master where name = 'people_name'"))
                         .toInt();
    Db::close(QStringLiteral("make"));
    const auto check = [&](QString* problem) {
        bool ok = false;
        // Damage may show as early as opening or only in the check, and either way ok stays false
        // with the reason in problem. The connection is closed after every call, so the next one
        // reads the file anew.
        if (Db::open(QStringLiteral("check"), file, Db::OpenMode::Checking, problem))
            ok = DbFile::check(Db::connection(QStringLiteral("check")), file, problem, 0);
        Db::close(QStringLiteral("check"));
        return ok;
    };
    QString problem;
    // The undamaged file has to pass first; only then can the refusal below be put down to the
    // damaged page.
    QVERIFY2(check(&problem), qPrintable(problem));
    // The root of the index is damaged: the start says so.
    QVERIFY(DamagedFile::overwritePage(file, root));
    QVERIFY(!check(&problem));
    QCOMPARE(problem, QStringLiteral("数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(file)));
}

void PlatformTest::fileDialogNamesFoldersAndWidensItsNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open") << "open";
    QTest::newRow("save") << "save";
    QTest::newRow("folder") << "folder";
}

void PlatformTest::fileDialogNamesFoldersAndWidensItsNames()
{
    QFETCH(QString, kind);
    // The only entry in the folder, so the list must have exactly one row and that row shows how a
    // folder's type is named.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("子文件夹")));
    QtChinese chinese;
    QVERIFY(chinese.loaded());
    QString folderType;
    QStringList cut;
    int before = 0;
    int after = 0;
    // A failed check in here leaves only the lambda, not the test. The readings therefore go into
    // variables outside, whose starting values make the comparisons at the end fail if they were
    // never set.
    ModalDriver::whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // Read, then closed whatever was read: a failed check must not leave the dialog running.
        const auto close = qScopeGuard([dialog] { dialog->reject(); });
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        const QModelIndex root = view->rootIndex();
        // The dialog's file model reads the folder in the background, so the row appears only
        // after a while.
        QTRY_COMPARE(view->model()->rowCount(root), 1);
        folderType = view->model()->index(0, 2, root).data().toString();
        // Type and date show whole.
        for (int column : {2, 3}) {
            const QString text = view->model()->index(0, column, root).data().toString();
            // The section must be wider than the text itself; at equal width it counts as cut,
            // because the cell has margins too.
            if (view->header()->sectionSize(column) <= view->fontMetrics().horizontalAdvance(text))
                cut << text;
        }
        before = view->header()->sectionSize(0);
        // All of the 400 added pixels have to go to the name column. If the type or date column
        // took a share, the difference measured at the end would be smaller.
        dialog->resize(dialog->width() + 400, dialog->height());
        QTRY_VERIFY(view->header()->sectionSize(0) > before);
        after = view->header()->sectionSize(0);
    });
    FileDialogs* dialogs = FileDialogs::instance();
    QString chosen;
    if (kind == QLatin1String("open"))
        chosen = dialogs->getOpenFileName(nullptr, QStringLiteral("打开"), m_dir->path(), QString(), nullptr);
    else if (kind == QLatin1String("save"))
        chosen = dialogs->getSaveFileName(nullptr, QStringLiteral("保存"), m_dir->path(), QString(), nullptr, true);
    else
        chosen = dialogs->getExistingDirectory(nullptr, QStringLiteral("请选择一个文件夹"), m_dir->path());
    QVERIFY(!ModalDriver::timedOut());
    // The dialog was rejected, and all three kinds report that as an empty name.
    QVERIFY(chosen.isEmpty());
    QCOMPARE(folderType, QStringLiteral("文件夹"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    // The name column takes what the wider dialog gives.
    QCOMPARE(after, before + 400);
}

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included in
// that same file, after the class.
ORVANE_TEST_CLASS(PlatformTest)
#include "tst_platform.moc"

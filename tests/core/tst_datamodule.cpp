/*
 * Checks how the data module makes, opens, refuses and closes its database, using real files in an
 * AppFolder that each test creates for itself. A test first prepares the folder with permissions,
 * foreign or damaged bytes or settings, scripts the messages it expects, and then calls
 * openDataModule. After a good start it works through DM_ADOConn and its connection. After a
 * refused start it checks the wording of the message and, where a database file was already there,
 * that the file was left as it was. Preparation has to be finished before the start, because the
 * start is what reads the files.
 */
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"
#include "tests/support/AppFolder.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/HeldFile.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Hashes the whole content, so two equal results around a refused start show that no byte of the
// file has changed.
QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Every table of the schema at 4.1 and the columns a later step adds, as probes that the file is complete.
const char* const kTables[] = {"S_CustomInfo", "S_ClassType", "S_CustomType", "S_CustomHistory", "S_TelRecord",
    "Ready_sms", "Temp_Ready_sms", "S_SmsLog", "Receive_Sms", "S_SmsClass", "S_Sms", "S_MobilePB", "S_DBInfo",
    "S_CompanyName", "S_User", "S_ComSetup", "S_CustomSale", "S_ChatType", "S_ChatInfo", "S_ChatSetup",
    "S_PrintCoverTemp", "S_GroupEmailTemp", "S_GoodsLib", "S_GoodsType", "S_GoodsProvider", "S_BuyMaster", "S_BuySlave",
    "S_SaleMaster", "S_SaleSlave", "S_NotesType", "S_NotesDes", "S_PayoutType", "S_PayoutList", "S_IncomeList",
    "S_TempMonth", "Resources", "RecordIDS", "Events", "S_MyField", "S_MoneyLog", "S_RECIEVELIST", "S_MONEYLOG2",
    "S_BUYPAYLIST", "S_AUTOCLASSSETUP", "S_GOODSSPLITSETUP"};
} // namespace

// There is no init or cleanup here: the tests open the module themselves, since many need the
// folder changed first or expect the start to fail.
class DataModuleTest : public QObject
{
    Q_OBJECT
private slots:
    void firstStartMovesTheEmptyDatabase();
    void secondStartReusesTheDatabase();
    void neitherFileEndsWithBothMessages();
    void readOnlyFolderCannotMakeTheDatabase();
    void damagedDatabaseIsNeverReplaced_data();
    void damagedDatabaseIsNeverReplaced();
    void lockedDatabaseIsLeftAlone();
    void registryValuesFollowTheProgram();
    void dealLastDateKeepsWholeNumbersOnly_data();
    void dealLastDateKeepsWholeNumbersOnly();
    void denyFlagsOfTheLoggedInUser();
    void sortSettingsFromDefaultSortIni();
    void smsLogStampsItsInsertTime();
    void closedProgramLeavesOneSelfContainedFile();
    void fullDiskIsToldInChinese();
    void startFailuresNameTheirCauseInChinese_data();
    void startFailuresNameTheirCauseInChinese();
    void diskErrorIsToldInChinese();
};

void DataModuleTest::firstStartMovesTheEmptyDatabase()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    // The shipped .emp file is moved and not copied: after the first start the .mdb is there and
    // the .emp is gone.
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
    QCOMPARE(DM_ADOConn->readDbVersion(), QStringLiteral("4.1"));
    // currentPath has no slash at its end while the folder's path has one, hence the added
    // character. The check shows that the start also makes the folder the current directory.
    QCOMPARE(QDir::currentPath() + QLatin1Char('/'), folder.path());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    for (const char* table : kTables)
        QVERIFY2(Db::tableExists(db, QLatin1String(table)), table);
    QVERIFY(Db::columnExists(db, QStringLiteral("S_CustomInfo"), QStringLiteral("CUSTOMREGION")));
    QVERIFY(Db::columnExists(db, QStringLiteral("S_User"), QStringLiteral("L30")));
    QVERIFY(Db::columnExists(db, QStringLiteral("S_TelRecord"), QStringLiteral("userDefField10")));
    const auto count = [&](const char* sql) { return Db::scalar(db, QString::fromUtf8(sql)).toInt(); };
    QCOMPARE(count("select count(*) from S_DBInfo"), 1);
    QCOMPARE(count("select count(*) from S_ComSetup"), 1);
    QCOMPARE(count("select count(*) from S_CompanyName"), 1);
    // A new database has exactly one user without a password, and the password may be stored as
    // null or as an empty text.
    QCOMPARE(count("select count(*) from S_User where user_Pass is null or user_Pass = ''"), 1);
    QCOMPARE(count("select count(*) from Resources where ResourceID = 1 and Description = 'Admin'"), 1);
    QCOMPARE(count("select count(*) from S_MyField"), 9);
    // In SQLite || gives null as soon as one part is null, so a single unset field turns the whole
    // result empty and not just shorter.
    QCOMPARE(Db::scalar(db, QStringLiteral("select UserDefField2 || UserDefField3 || UserDefField5 from S_DBInfo"))
                 .toString(),
        QStringLiteral("yesyesyes"));
    QCOMPARE(DM_ADOConn->getMobileType(), QStringLiteral("常规"));
    // Names compare without case, as the statements spell them in varying case.
    QCOMPARE(count("select count(*) from s_user where USER_NAME = '管理员'"), 1);
}

void DataModuleTest::secondStartReusesTheDatabase()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    // The row serves as a marker: had the second start put a new database in place of the old one,
    // the count below would be 0.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_ClassType (NodeName) values ('老客户')")));
    folder.closeDataModule();
    QVERIFY(folder.openDataModule());
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from S_ClassType where NodeName = '老客户'"))
            .toInt(),
        1);
    VERIFY_MESSAGES(messages);
}

void DataModuleTest::neitherFileEndsWithBothMessages()
{
    AppFolder folder(QStringList {QStringLiteral("nowhere.bd")});
    ScriptedMessages messages;
    // Two messages belong to this case: first that the source file is missing, then that the
    // database could not be made. In the read-only folder below the source is there, so only the
    // second one is expected.
    messages.expect(MsgIcon::Error, QStringLiteral("不存在原表文件"))
        .expect(MsgIcon::Error, QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
    QVERIFY(!folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
}

void DataModuleTest::readOnlyFolderCannotMakeTheDatabase()
{
    // Runs as root too: the folder's permission bits decide, not the user's rights.
    AppFolder folder;
    // Moving a file needs write permission on its folder, so without it the start can neither
    // rename the .emp nor leave a half-made .mdb behind.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
    QVERIFY(!folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("DudizURE.mdb"))));
}

// Each row gives the bytes to be put in place as the .mdb, whether to use a read-only copy of the
// shipped file instead, and a piece of text that the message must contain.
void DataModuleTest::damagedDatabaseIsNeverReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QByteArray("这不是数据库\n").repeated(200) << false
                               << QStringLiteral("不是有效的数据库文件");
    // The length is given because the literal starts with a zero byte and would otherwise end
    // there: 4 bytes, then the 15 of the text, make 19.
    QTest::newRow("access file") << (QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(4000, '\0'))
                                 << false << QStringLiteral("不是有效的数据库文件");
    QTest::newRow("empty header of garbage")
        << QByteArray(100, '\xff') << false << QStringLiteral("不是有效的数据库文件");
    // SQLite takes a file of 0 bytes for a valid, empty database, so this one is refused for the
    // missing table S_DBInfo and not for its format.
    QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("不是有效的数据库文件（没有表 S_DBInfo）");

    // SQLite files of another program, in both journal modes.
    QTemporaryDir dir;
    for (const char* journal : {"delete", "wal"}) {
        const QString file = dir.filePath(QLatin1String(journal));
        QVERIFY(Db::open(QStringLiteral("foreign"), file, Db::OpenMode::Create));
        {
            const QSqlDatabase db = Db::connection(QStringLiteral("foreign"));
            // Write-ahead log mode is recorded in the file's header, so the two files differ in
            // their bytes although they hold the same table.
            QVERIFY(Db::exec(db, QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(journal))));
            QVERIFY(Db::exec(db, QStringLiteral("create table notes (id integer primary key, body text)")));
            QVERIFY(Db::exec(db, QStringLiteral("insert into notes (body) values ('别人的数据')")));
        }
        Db::close(QStringLiteral("foreign"));
        // Read only after the connection is closed; until then rows may still sit in a log beside
        // the file and be missing from these bytes.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::addRow("sqlite file of another program, %s journal", journal)
            << f.readAll() << false << QStringLiteral("不是有效的数据库文件（没有表 S_DBInfo）");
    }
    // The content stays unused in this row, because the read-only case copies the shipped file.
    QTest::newRow("read only") << QByteArray() << true << QStringLiteral("只读");

    // The program's own database with a few pages of customers, as a closed program leaves it.
    const QString book = dir.filePath(QStringLiteral("book"));
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp"), book));
    // QFile::copy takes over the permissions of the source, so write permission is given here
    // before the copy is opened for writing.
    QFile(book).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(Db::open(QStringLiteral("book"), book, Db::OpenMode::ReadWrite));
    {
        const QSqlDatabase db = Db::connection(QStringLiteral("book"));
        // Makes 400 rows with a memo of 200 characters each, 80,000 characters in all, so that the
        // table spreads over enough pages to damage one in the middle.
        QVERIFY(Db::exec(db,
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                           "insert into S_CustomInfo (nodeId, CustomName, CustomMemo) "
                           "select 1, '客户' || i, printf('%.200c', '备') from n")));
        // Back to a rollback journal, so that the copy read below is complete in one file and
        // needs no log beside it.
        QVERIFY(Db::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE")));
    }
    Db::close(QStringLiteral("book"));
    const QList<int> leaves = DamagedFile::pagesOf(book, QStringLiteral("S_CustomInfo"));
    QVERIFY(leaves.size() > 3);
    QFile bookFile(book);
    QVERIFY(bookFile.open(QIODevice::ReadOnly));
    const QByteArray whole = bookFile.readAll();
    bookFile.close();
    // A copy that stopped half way: the header counts more pages than the file has.
    QTest::newRow("cut short") << whole.left(whole.size() / 2) << false << QStringLiteral("数据库文件不完整");
    // The whole file was read above, before this damage, so the row that is cut short and this one
    // each show a single fault. With 9 pages in the list, 9 / 2 picks index 4.
    QVERIFY(DamagedFile::overwritePage(book, leaves.at(leaves.size() / 2)));
    QVERIFY(bookFile.open(QIODevice::ReadOnly));
    QTest::newRow("a damaged page of customers") << bookFile.readAll() << false << QStringLiteral("已损坏");
}

void DataModuleTest::damagedDatabaseIsNeverReplaced()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    AppFolder folder;
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    if (readOnly) {
        // Runs as root too: a file without write permission for its owner is read only for everyone.
        QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), mdb));
        // Taken away only now, as the copy itself has to be written first.
        QFile::setPermissions(mdb, QFileDevice::ReadOwner);
    } else {
        QFile f(mdb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Taken after the file is in place and before the start, so it describes the damaged file
    // itself.
    const QByteArray before = digest(mdb);
    const qint64 sizeBefore = QFileInfo(mdb).size();
    ScriptedMessages messages;
    // The start of the message is fixed and names the file; the cause differs from row to row and
    // is looked for separately with contains.
    messages.expectPrefix(MsgIcon::Error, QStringLiteral("连接数据库出错。") + mdb + QStringLiteral("："));
    QVERIFY(!folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QVERIFY2(messages.texts().first().contains(reason), qPrintable(messages.texts().first()));
    QCOMPARE(digest(mdb), before);
    QCOMPARE(QFileInfo(mdb).size(), sizeBefore);
    // Even opening a database can create side files, so a refused start must leave none of the
    // three next to the user's file.
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-shm")));
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-journal")));
    // The shipped file must still be waiting: a refused .mdb is no reason to start over with an
    // empty database.
    QVERIFY(QFile::exists(folder.file(QStringLiteral("DudizURE.emp"))));
    QVERIFY(!DM_ADOConn->isConnected());
}

void DataModuleTest::lockedDatabaseIsLeftAlone()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    // The first start is there only to turn the .emp into an .mdb; it must be closed again before
    // another holder can take the file.
    folder.closeDataModule();
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));

    HeldFile other(mdb);
    QVERIFY(other.isHeld());

    // The holder does not let go during this start, so a long wait would only slow the test. The
    // setting outlives the failed start and is therefore put back to 10000 right after it.
    Db::setBusyTimeout(200);
    messages.expectPrefix(MsgIcon::Error, QStringLiteral("连接数据库出错。") + mdb);
    QVERIFY(!folder.openDataModule());
    Db::setBusyTimeout(10000);
    VERIFY_MESSAGES(messages);
    QVERIFY2(
        messages.texts().first().contains(QStringLiteral("正被其他程序使用")), qPrintable(messages.texts().first()));
    // Once the file is free the same folder opens normally, which shows that the refusal was
    // temporary and changed nothing.
    other.release();
    QVERIFY(QFile::exists(mdb));
    QVERIFY(folder.openDataModule());
}

void DataModuleTest::registryValuesFollowTheProgram()
{
    AppFolder folder;
    Registry key(QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM"));
    // Old values are written before the start, so the test shows that they are overwritten and not
    // only filled in when missing.
    key.writeString(QStringLiteral("VER"), QStringLiteral("3.1.0"));
    key.writeString(QStringLiteral("Path"), QStringLiteral("/elsewhere/"));
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const Registry after(QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM"));
    // Written as VER and Path, read as ver and path. With dbver added by the start that makes 3
    // names; if case counted, there could be 5.
    QCOMPARE(after.readString(QStringLiteral("ver")), QStringLiteral("3.5.7"));
    QCOMPARE(after.readString(QStringLiteral("dbver")), QStringLiteral("3.1"));
    QCOMPARE(after.readString(QStringLiteral("path")), folder.path());
    // Names compare without case: the old values were rewritten, not doubled.
    QCOMPARE(after.valueNames().size(), 3);
}

void DataModuleTest::dealLastDateKeepsWholeNumbersOnly_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("after");
    QTest::newRow("letters") << QVariant("abc") << "60";
    QTest::newRow("empty") << QVariant("") << "60";
    // A QVariant that has a type but no value is bound as SQL NULL, which is a different case from
    // the empty text above.
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << "60";
    // A number, but not a whole one, so it falls back to 60 just as letters do.
    QTest::newRow("fraction") << QVariant("7.5") << "60";
    QTest::newRow("whole") << QVariant("90") << "90";
    QTest::newRow("zero switches colouring off") << QVariant("0") << "0";
}

void DataModuleTest::dealLastDateKeepsWholeNumbersOnly()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, after);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    // Stored after the start and followed by an explicit call, so the result comes from
    // dealLastDate working on exactly this value. No where clause is needed, as the table has one
    // row.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update s_comSetup set userDefField1 = ?"), {stored}));
    DM_ADOConn->dealLastDate();
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select userDefField1 from s_comSetup")).toString(), after);
}

void DataModuleTest::denyFlagsOfTheLoggedInUser()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QSqlDatabase db = DM_ADOConn->ADOConn();
    QVERIFY(Db::exec(db,
        QStringLiteral(
            "insert into S_User (user_name, user_Pass, L1, L12, L21, L22) values ('店员', '1', 1, 1, 1, 1)")));
    const QString id = Db::scalar(db, QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString();
    // Before a user has been loaded no flag is reported, although the row with the flags is
    // already in the table.
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L1")));
    QVERIFY(DM_ADOConn->setRightByUserID(id));
    QVERIFY(DM_ADOConn->getRightByL(QStringLiteral("L1")));
    QVERIFY(DM_ADOConn->getRightByL(QStringLiteral("L12")));
    QVERIFY(DM_ADOConn->getRightByL(QStringLiteral("L21")));
    // The name has to match as a whole: L2 is not set, and the 2 in L12 or the start of L21 must
    // not be taken for it.
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L2")));
    // L22 is stored as 1 like the others and still must not be reported.
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L22")));
    // Only the exact spelling counts: a small letter, a leading zero or a missing number gives
    // false and not the flag of L1.
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("l1")));
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L01")));
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L")));
    // Another user's flags replace the first one's.
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L1")));
    // An id that no user has is answered with false.
    QVERIFY(!DM_ADOConn->setRightByUserID(QStringLiteral("999")));
}

void DataModuleTest::sortSettingsFromDefaultSortIni()
{
    AppFolder folder;
    IniFile ini(folder.file(QStringLiteral("defaultsort.ini")));
    // Written before the start, since the getters below are checked without any further call that
    // would load the file.
    ini.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"), QStringLiteral("CustomName"));
    ini.writeString(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), QStringLiteral("1"));
    // The type must be a number: this text gives 0, while "1" in the first section gives 1. The
    // missing FIELDNAME gives an empty string.
    ini.writeString(QStringLiteral("SORT2"), QStringLiteral("SORTTYPE"), QStringLiteral("降序"));
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QCOMPARE(DM_ADOConn->getSortFieldName1(), QStringLiteral("CustomName"));
    QCOMPARE(DM_ADOConn->getSortType1(), 1);
    QCOMPARE(DM_ADOConn->getSortFieldName2(), QString());
    QCOMPARE(DM_ADOConn->getSortType2(), 0);
}

void DataModuleTest::smsLogStampsItsInsertTime()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QSqlDatabase db = DM_ADOConn->ADOConn();
    // CurTime is left out on purpose, so the value read back can only come from the database
    // itself.
    QVERIFY(Db::exec(db, QStringLiteral("insert into S_SmsLog (isOk, MobileNo) values ('是', '13800000000')")));
    const QDateTime stamped
        = QDateTime::fromString(Db::scalar(db, QStringLiteral("select CurTime from S_SmsLog")).toString(),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(stamped.isValid());
    // Both times are taken as local time. A stamp in UTC would be 28,800 seconds off in a zone 8
    // hours ahead and fail the limit of 60.
    QVERIFY(qAbs(stamped.secsTo(QDateTime::currentDateTime())) < 60);
}

void DataModuleTest::closedProgramLeavesOneSelfContainedFile()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // The log beside the open file shows that the program runs in write-ahead log mode, without
    // which the checks after closing would prove nothing.
    QVERIFY(QFile::exists(mdb + QStringLiteral("-wal")));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("insert into S_ClassType (NodeName) values ('关门前')")));
    folder.closeDataModule();
    // No log beside the file, and the file is back in rollback-journal mode (header bytes 18 and 19).
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(mdb + QStringLiteral("-shm")));
    QFile file(mdb);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Offsets 18 and 19 are the last two of these 20 bytes. SQLite keeps the write and read
    // version there: 1 for a rollback journal, 2 for a write-ahead log.
    const QByteArray header = file.read(20);
    QCOMPARE(int(header.at(18)), 1);
    QCOMPARE(int(header.at(19)), 1);
    // The file alone, copied elsewhere as a user copies it, holds everything.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("copy.mdb"));
    QVERIFY(QFile::copy(mdb, copy));
    QVERIFY(Db::open(QStringLiteral("copy"), copy, Db::OpenMode::ReadOnly));
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("copy")),
                 QStringLiteral("select count(*) from S_ClassType where NodeName = '关门前'"))
                 .toInt(),
        1);
    Db::close(QStringLiteral("copy"));
    VERIFY_MESSAGES(messages);
}

void DataModuleTest::fullDiskIsToldInChinese()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // SQLite's own full-disk error: no page may be added to the file.
    const int pages = Db::scalar(db, QStringLiteral("PRAGMA page_count")).toInt();
    // The limit equals the present size, so the file may still use its free space but cannot grow.
    // The 5000 memos of 500 characters below need 2,500,000 characters and are bound to hit it.
    QVERIFY(Db::exec(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    QString error;
    QVERIFY(!Db::exec(db,
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
                       "insert into S_CustomInfo (nodeId, CustomMemo) select 1, printf('%.500c', 'x') from n"),
        {}, &error));
    const QString mdb = QDir::toNativeSeparators(folder.file(QStringLiteral("DudizURE.mdb")));
    // The message names the root of the volume that holds the folder, which differs between
    // machines and is therefore asked for here.
    const QString disk = QDir::toNativeSeparators(QStorageInfo(folder.path()).rootPath());
    QCOMPARE(error, QStringLiteral("磁盘 %1 已满，无法写入数据库文件 %2，请腾出磁盘空间后再试").arg(disk, mdb));
}

void DataModuleTest::startFailuresNameTheirCauseInChinese_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // %1 the database file, %2 its folder
    QTest::newRow("read-only file") << QStringLiteral("file") << QStringLiteral("数据库文件 %1 是只读的，无法写入");
    QTest::newRow("read-only folder") << QStringLiteral("folder")
                                      << QStringLiteral("文件夹 %2 是只读的，无法写入其中的数据库文件 %1");
    QTest::newRow("not a database") << QStringLiteral("text") << QStringLiteral("文件 %1 不是有效的数据库文件");
    QTest::newRow("damaged") << QStringLiteral(
        "damaged") << QStringLiteral("数据库文件 %1 已损坏\r\n程序未作任何更改，请用备份的数据库文件替换它。");
}

void DataModuleTest::startFailuresNameTheirCauseInChinese()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    AppFolder folder;
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    const QString home = QDir::toNativeSeparators(QFileInfo(mdb).absolutePath());
    // Only the text case writes its own file; the other three start from a good copy of the
    // shipped database and spoil one thing about it.
    if (kind == QLatin1String("text")) {
        QFile f(mdb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("这不是数据库\n").repeated(300));
    } else {
        QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), mdb));
        QFile::setPermissions(mdb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (kind == QLatin1String("file"))
        QFile::setPermissions(mdb, QFileDevice::ReadOwner);
    if (kind == QLatin1String("damaged")) {
        // The root of the customers' table overwritten: SQLite reads garbage where a page of the tree should be.
        QVERIFY(DamagedFile::overwriteRoot(mdb, QStringLiteral("S_CustomInfo")));
    }
    // Taken after the damage and before the folder is locked, so the damage counts as the state to
    // be kept.
    const QByteArray before = digest(mdb);
    // Comes last because the .mdb could not have been created in a folder without write
    // permission.
    if (kind == QLatin1String("folder"))
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScriptedMessages messages;
    // The two templates are filled separately and then joined, so the %1 of the reason is not used
    // up by the arg call for the beginning.
    messages.expect(MsgIcon::Error,
        QStringLiteral("连接数据库出错。%1：").arg(QDir::toNativeSeparators(mdb))
            + reason.arg(QDir::toNativeSeparators(mdb), home));
    QVERIFY(!folder.openDataModule());
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    VERIFY_MESSAGES(messages);
    QCOMPARE(digest(mdb), before);
    // Nothing of SQLite's own English is left once the paths are taken out.
    QString text = messages.texts().first();
    // The longer path goes first. Taking out the folder first would leave the file name behind,
    // and its Latin letters would fail the check below.
    text.remove(QDir::toNativeSeparators(mdb)).remove(home);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!latin.match(text).hasMatch(), qPrintable(text));
}

void DataModuleTest::diskErrorIsToldInChinese()
{
    // A file in write-ahead log mode whose shared-memory file cannot be mapped: SQLite's "disk I/O error".
    AppFolder folder;
    ScriptedMessages messages;
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // Renamed and not copied, so the start finds a finished .mdb and has no .emp to move.
    QVERIFY(QFile::rename(folder.file(QStringLiteral("DudizURE.emp")), mdb));
    QVERIFY(Db::open(QStringLiteral("side"), mdb, Db::OpenMode::ReadWrite));
    Db::close(QStringLiteral("side"));
    // Made only after the side connection is closed: mkfifo fails when the name exists, and an
    // open connection may have its own -shm file there.
    QCOMPARE(::mkfifo(QFile::encodeName(mdb + QStringLiteral("-shm")).constData(), 0600), 0);
    const QByteArray before = digest(mdb);
    // %1 stands twice in the text, and the single arg call fills both places with the path; %2 is
    // the root of the volume.
    messages.expect(MsgIcon::Error,
        QStringLiteral("连接数据库出错。%1：读写磁盘 %2 上的数据库文件 %1 时出错，磁盘可能有故障或已被移除")
            .arg(QDir::toNativeSeparators(mdb), QDir::toNativeSeparators(QStorageInfo(folder.path()).rootPath())));
    QVERIFY(!folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(digest(mdb), before);
}

ORVANE_TEST_CLASS(DataModuleTest)
#include "tst_datamodule.moc"

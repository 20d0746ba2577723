#include "core/logic/BackupArchive.h"
#include "platform/logic/Database.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace SafetyFixture;

namespace {

const QString kLive = QStringLiteral("live");

qint64 count(const QString& file, const QString& table = QStringLiteral("S_CustomInfo"))
{
    const QString name = QStringLiteral("count");
    if (!Db::open(name, file, Db::OpenMode::ReadOnly))
        return -1;
    const qint64 n = Db::scalar(Db::connection(name), QStringLiteral("select count(*) from ") + table).toLongLong();
    Db::close(name);
    return n;
}

void addCustomers(const QSqlDatabase& db, int from, int n, int blobSize = 0)
{
    Db::Transaction transaction(db);
    const auto commit = qScopeGuard([&] { QVERIFY(transaction.commit()); });
    for (int i = from; i < from + n; ++i) {
        QString error;
        QVERIFY2(Db::exec(db, QStringLiteral("insert into S_CustomInfo (CustomName, CustomMemo) values (?, ?)"),
                     {QStringLiteral("客户%1").arg(i),
                         blobSize ? QVariant(noise(blobSize, i)) : QVariant(QStringLiteral("备注"))},
                     &error),
            qPrintable(error));
    }
}

} // namespace

class BackupArchiveTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void snapshotHoldsRowsStillInTheLog();
    void snapshotIsOneMomentWhileAnotherConnectionWrites();
    void archiveHoldsTheDatabaseAtTheRootAndDataBelow();
    void failedArchiveLeavesThePreviousOne();
    void entryNames_data();
    void entryNames();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

void BackupArchiveTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("DudizURE.mdb"));
    makeDatabase(m_db);
    QString error;
    QVERIFY2(Db::open(kLive, m_db, Db::OpenMode::ReadWrite, &error), qPrintable(error));
    // The last writes stay in the write-ahead log.
    QVERIFY(Db::exec(Db::connection(kLive), QStringLiteral("PRAGMA wal_autocheckpoint=0")));
}

void BackupArchiveTest::cleanup()
{
    Db::close(kLive);
    m_dir.reset();
}

void BackupArchiveTest::snapshotHoldsRowsStillInTheLog()
{
    // The running program's mark of its run is not carried into the copy.
    QVERIFY(Db::exec(Db::connection(kLive), QStringLiteral("PRAGMA user_version=12345")));
    addCustomers(Db::connection(kLive), 1, 101);
    QVERIFY(QFileInfo(m_db + QStringLiteral("-wal")).size() > 0);
    const QString image = m_dir->filePath(QStringLiteral("image.db"));
    QString error;
    QVERIFY2(BackupArchive::snapshot(m_db, image, &error), qPrintable(error));
    QCOMPARE(count(image), 101);
    QCOMPARE(dump(image), dump(m_db));
    QCOMPARE(integrityCheck(image), QStringLiteral("ok"));
    // A plain journal: the file alone is the whole database, with no log beside it.
    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(20);
    QCOMPARE(int(header.at(18)), 1);
    QCOMPARE(int(header.at(19)), 1);
    QVERIFY(f.seek(60));
    QCOMPARE(f.read(4), QByteArray(4, '\0'));
    QVERIFY(!QFile::exists(image + QStringLiteral("-wal")));
}

void BackupArchiveTest::snapshotIsOneMomentWhileAnotherConnectionWrites()
{
    // About 12 MB: several steps of the copy, between which another connection writes.
    addCustomers(Db::connection(kLive), 1, 3000, 4000);
    const QString before = dump(m_db);
    const QString image = m_dir->filePath(QStringLiteral("image.db"));
    int steps = 0;
    QString error;
    QVERIFY2(BackupArchive::snapshot(m_db, image, &error,
                 [&](qint64, qint64) {
                     ++steps;
                     addCustomers(Db::connection(kLive), 100000 + steps, 1);
                     return steps < 1000; // a copy that starts again after each write would run into this
                 }),
        qPrintable(error));
    QVERIFY(steps >= 2);
    QCOMPARE(count(image), 3000);
    QCOMPARE(count(m_db), 3000 + steps);
    QCOMPARE(dump(image), before);
}

void BackupArchiveTest::archiveHoldsTheDatabaseAtTheRootAndDataBelow()
{
    addCustomers(Db::connection(kLive), 1, 50);
    const QString data = m_dir->filePath(QStringLiteral("Data"));
    const QMap<QString, QByteArray> files {
        {QStringLiteral("合同.pdf"), noise(70000, 1)},
        {QStringLiteral("照片/客户一/正面.jpg"), noise(5000, 2)},
        {QStringLiteral("空文件.txt"), QByteArray()},
        {QStringLiteral("a/b/c/深处.txt"), QByteArray("深处的文件")},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(data + QLatin1Char('/') + it.key(), it.value());
    const QString archive = m_dir->filePath(QStringLiteral("备份/客户资料备份(管理员2024-5-15)"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QString error;
    QVERIFY2(BackupArchive::makeBackup(archive, m_db, data, m_dir->filePath(QStringLiteral("TEMP")), &error),
        qPrintable(error));
    QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("TEMP"))).isEmpty());

    // Another implementation reads it: the names, every CRC, and the contents.
    QStringList expected {QStringLiteral("DudizURE.mdb")};
    for (const QString& name : files.keys())
        expected << QStringLiteral("Data/") + name;
    QStringList names = zipNames(archive);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    const QString out = m_dir->filePath(QStringLiteral("unzipped"));
    QCOMPARE(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}), 0);
    QCOMPARE(dump(out + QStringLiteral("/DudizURE.mdb")), dump(m_db));
    QCOMPARE(tree(out + QStringLiteral("/Data")), tree(data));

    BackupArchive::Contents contents;
    QCOMPARE(BackupArchive::list(archive, &contents), BackupArchive::Problem::None);
    QCOMPARE(contents.databaseEntry, QStringLiteral("DudizURE.mdb"));
    QCOMPARE(contents.dataEntries.size(), files.size());
    QVERIFY(BackupArchive::verify(archive, &error));
}

void BackupArchiveTest::failedArchiveLeavesThePreviousOne()
{
    addCustomers(Db::connection(kLive), 1, 20);
    const QString archive = m_dir->filePath(QStringLiteral("backup"));
    const QString data = m_dir->filePath(QStringLiteral("Data"));
    writeFile(data + QStringLiteral("/a.bin"), noise(300000, 3));
    QString error;
    QVERIFY(BackupArchive::makeBackup(archive, m_db, data, m_dir->filePath(QStringLiteral("TEMP")), &error));
    const QByteArray first = sha256(archive);

    addCustomers(Db::connection(kLive), 100, 20);
    int calls = 0;
    QVERIFY(!BackupArchive::makeBackup(archive, m_db, data, m_dir->filePath(QStringLiteral("TEMP")), &error,
        [&](qint64 done, qint64 total) { return ++calls < 3 || done == total; }));
    QCOMPARE(error, QStringLiteral("已取消"));
    QCOMPARE(sha256(archive), first);
    QVERIFY(!QFile::exists(archive + QStringLiteral(".part")));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("TEMP"))).isEmpty());
}

void BackupArchiveTest::entryNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("database");
    const int none = int(BackupArchive::Problem::None);
    const int unsafe = int(BackupArchive::Problem::UnsafeEntry);
    const int noDb = int(BackupArchive::Problem::NoDatabase);
    QTest::newRow("ours") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("Data/x.txt")} << none
                          << QStringLiteral("DudizURE.mdb");
    QTest::newRow("name in another case")
        << QStringList {QStringLiteral("dudizure.MDB")} << none << QStringLiteral("dudizure.MDB");
    QTest::newRow("dots inside a name") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("Data/a..b.txt")}
                                        << none << QStringLiteral("DudizURE.mdb");
    QTest::newRow("not at the root") << QStringList {QStringLiteral("backup/DudizURE.mdb")} << noDb << QString();
    QTest::newRow("parent folder") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("../x")} << unsafe
                                   << QString();
    QTest::newRow("parent inside Data") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("Data/../../x")}
                                        << unsafe << QString();
    QTest::newRow("backslashes") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("Data\\..\\..\\x")}
                                 << unsafe << QString();
    QTest::newRow("absolute") << QStringList {QStringLiteral("DudizURE.mdb"), QStringLiteral("/etc/x")} << unsafe
                              << QString();
    QTest::newRow("drive letter") << QStringList {QStringLiteral("C:/x"), QStringLiteral("DudizURE.mdb")} << unsafe
                                  << QString();
}

void BackupArchiveTest::entryNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, problem);
    QFETCH(QString, database);
    QList<QPair<QString, QByteArray>> entries;
    for (const QString& name : names)
        entries.append({name, QByteArray("x")});
    const QString archive = m_dir->filePath(QStringLiteral("names.zip"));
    writeZip(archive, entries);
    BackupArchive::Contents contents;
    QCOMPARE(int(BackupArchive::list(archive, &contents)), problem);
    QCOMPARE(contents.databaseEntry, database);
}

ORVANE_TEST_CLASS(BackupArchiveTest)
#include "tst_backuparchive.moc"

#include "tests/core/SafetyFixture.h"

#include "core/CoreCommands.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace SafetyFixture {

namespace {

// Tables that hold exactly one row in every database of the program.
const QStringList kOneRowTables
    = {QStringLiteral("S_DBInfo"), QStringLiteral("S_ComSetup"), QStringLiteral("S_CompanyName")};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QVariant valueFor(const QString& table, const QString& type, int seed, int row)
{
    const QString t = type.toUpper();
    const int n = seed * 1000 + row;
    if (t.contains(QLatin1String("INT")))
        return n;
    for (const char* real : {"REAL", "FLOA", "DOUB", "MONEY", "CURRENCY", "NUMERIC", "DECIMAL"}) {
        if (t.contains(QLatin1String(real)))
            return n + 0.25;
    }
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return QStringLiteral("2024-05-%1 10:%2:00")
            .arg(1 + row % 28, 2, 10, QLatin1Char('0'))
            .arg(seed % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("客户资料%1-%2-%3").arg(table).arg(seed).arg(row);
}

} // namespace

bool openAsManager(std::unique_ptr<AppFolder>& folder)
{
    CoreCommands::install();
    folder = std::make_unique<AppFolder>();
    ScriptedMessages none;
    if (!folder->openDataModule() || !none.verify())
        return false;
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    return true;
}

void openWindows(const std::function<TFMainFrm*()>& makeMain)
{
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    FMainFrm = makeMain ? makeMain() : new TFMainFrm;
    FMainFrm->show();
}

void closeWindows()
{
    TFMainFrm::clearCommands();
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
}

void fillEveryTable(const QSqlDatabase& db, int rows, int seed)
{
    QStringList tables;
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral(
                "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"));
        while (q.next())
            tables << q.value(0).toString();
    }
    QVERIFY(!tables.isEmpty());
    Db::Transaction transaction(db);
    QVERIFY2(transaction.isActive(), qPrintable(transaction.error()));
    for (const QString& table : std::as_const(tables)) {
        if (kOneRowTables.contains(table, Qt::CaseInsensitive))
            continue;
        QStringList columns;
        QStringList types;
        {
            QSqlQuery q = Db::query(db, QStringLiteral("select name, type, pk from pragma_table_info(?)"), {table});
            while (q.next()) {
                // An integer key numbers itself.
                if (q.value(2).toInt() == 1
                    && q.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    continue;
                columns << q.value(0).toString();
                types << q.value(1).toString();
            }
        }
        QStringList quoted;
        for (const QString& c : std::as_const(columns))
            quoted << Db::quotedName(c);
        // A table of nothing but its key takes default values.
        const QString sql = columns.isEmpty()
            ? QStringLiteral("insert into %1 default values").arg(Db::quotedName(table))
            : QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(Db::quotedName(table), quoted.join(QLatin1String(", ")),
                      QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")));
        for (int r = 0; r < rows; ++r) {
            QVariantList values;
            for (const QString& type : std::as_const(types))
                values << valueFor(table, type, seed, r);
            QString error;
            QVERIFY2(Db::exec(db, sql, values, &error), qPrintable(table + QStringLiteral(": ") + error));
        }
    }
    QVERIFY2(transaction.commit(), qPrintable(transaction.error()));
}

QString dump(const QString& file)
{
    return run(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, QStringLiteral(".dump")});
}

QString integrityCheck(const QString& file)
{
    return run(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, QStringLiteral("PRAGMA integrity_check")})
        .trimmed();
}

QByteArray sha256(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

QMap<QString, QByteArray> tree(const QString& folder, const QStringList& skipFolders)
{
    QMap<QString, QByteArray> files;
    if (!QFileInfo(folder).isDir())
        return files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (std::any_of(skipFolders.cbegin(), skipFolders.cend(),
                [&](const QString& skip) { return relative.startsWith(skip + QLatin1Char('/')); }))
            continue;
        files.insert(relative, sha256(path));
    }
    return files;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray noise(int size, int seed)
{
    QRandomGenerator generator {quint32(seed)};
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

void writeZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries, bool stored)
{
    QTemporaryDir work;
    QString manifest;
    int n = 0;
    for (const auto& [name, bytes] : entries) {
        const QString path = work.filePath(QString::number(++n));
        writeFile(path, bytes);
        manifest += name + QLatin1Char('\t') + path + QLatin1Char('\n');
    }
    writeFile(work.filePath(QStringLiteral("manifest")), manifest.toUtf8());
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "method = zipfile.ZIP_STORED if sys.argv[3] == '1' else zipfile.ZIP_DEFLATED\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
        "    for line in open(sys.argv[2], encoding='utf-8').read().splitlines():\n"
        "        name, path = line.split('\\t')\n"
        "        z.writestr(zipfile.ZipInfo(name, (2024, 5, 15, 10, 0, 0)), open(path, 'rb').read(), method)\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, archive, work.filePath(QStringLiteral("manifest")),
            stored ? QStringLiteral("1") : QStringLiteral("0")});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

QStringList zipNames(const QString& archive)
{
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "bad = z.testzip()\n"
                                          "print('' if bad else '\\n'.join(z.namelist()))\n");
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void makeDatabase(const QString& file, const QString& version)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp"), file));
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString name = QStringLiteral("makeDatabase");
    QString error;
    QVERIFY2(Db::open(name, file, Db::OpenMode::ReadWrite, &error), qPrintable(error));
    QVERIFY(Db::exec(Db::connection(name), QStringLiteral("update S_DBInfo set DBVersion = ?"), {version}));
    Db::close(name);
}

} // namespace SafetyFixture

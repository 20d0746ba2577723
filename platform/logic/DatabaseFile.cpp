#include "platform/logic/DatabaseFile.h"

#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

namespace DbFile {

namespace {

// The mark of a run is the file's user_version (offset 60 of its header); the mark each file got last is kept
// beside the program's registry values, under a digest of the file's path.
const QString kRunsSection = QStringLiteral("Runs");

IniFile runsFile()
{
    return IniFile(Registry::root() + QStringLiteral("/DatabaseRuns.ini"));
}

QString runKey(const QString& file)
{
    QFileInfo info(file);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray readBytes(const QString& file, qint64 offset, qint64 count)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return {};
    return f.read(count);
}

quint32 bigEndian32(const QByteArray& bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

// A log whose first frame carries the salts of its header holds frames that SQLite would copy into the file.
bool logHasFrames(const QString& log)
{
    const QByteArray head = readBytes(log, 0, 32 + 24);
    if (head.size() < 32 + 24)
        return false;
    const quint32 magic = bigEndian32(head, 0);
    if (magic != 0x377f0682 && magic != 0x377f0683)
        return false;
    return head.mid(16, 8) == head.mid(32 + 8, 8);
}

bool fail(QString* out, const QString& text)
{
    if (out)
        *out = text;
    return false;
}

// One statement of the check; an error reading it is damage, a statement SQLite cannot plan is skipped.
bool probe(const QSqlDatabase& db, const QString& sql, QString* problem)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        const QString text = q.lastError().databaseText();
        if (text.contains(QLatin1String("no query solution")))
            return true;
        return fail(problem, Db::errorText(db, q.lastError()));
    }
    if (!q.exec())
        return fail(problem, Db::errorText(db, q.lastError()));
    while (q.next()) { }
    if (q.lastError().isValid())
        return fail(problem, Db::errorText(db, q.lastError()));
    return true;
}

// quick_check answers "ok", or one line per problem found.
bool quickCheck(const QSqlDatabase& db, const QString& pragma, QString* problem)
{
    QString error;
    QSqlQuery q = Db::query(db, pragma, {}, &error);
    if (!q.isActive())
        return fail(problem, error);
    QStringList lines;
    while (q.next() && lines.size() < 3)
        lines << q.value(0).toString();
    if (q.lastError().isValid())
        return fail(problem, Db::errorText(db, q.lastError()));
    if (lines == QStringList {QStringLiteral("ok")})
        return true;
    return fail(problem, QStringLiteral("数据库文件已损坏（%1）").arg(lines.join(QStringLiteral("；"))));
}

// Every table and index from its root to its first and last entry: a damaged root or edge page fails here.
bool checkEdges(const QSqlDatabase& db, QString* problem)
{
    struct Tree
    {
        QString type;
        QString name;
        QString table;
    };
    QList<Tree> trees;
    {
        QString error;
        QSqlQuery q = Db::query(db,
            QStringLiteral("select type, name, tbl_name from sqlite_master where type in ('table', 'index') "
                           "and rootpage > 0 and name not like 'sqlite_stat%'"),
            {}, &error);
        if (!q.isActive())
            return fail(problem, error);
        while (q.next())
            trees.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    for (const Tree& tree : trees) {
        QString column = QStringLiteral("rowid");
        QString from = Db::quotedName(tree.table);
        if (tree.type == QLatin1String("index")) {
            const QString first
                = Db::scalar(db, QStringLiteral("select name from pragma_index_info(?) order by seqno"), {tree.name})
                      .toString();
            if (first.isEmpty())
                continue;
            column = Db::quotedName(first);
            from += QStringLiteral(" INDEXED BY ") + Db::quotedName(tree.name);
        }
        for (const char* direction : {"", " DESC"}) {
            const QString sql
                = QStringLiteral("SELECT %1 FROM %2 ORDER BY %1%3 LIMIT 1").arg(column, from, QLatin1String(direction));
            if (!probe(db, sql, problem))
                return false;
        }
    }
    return true;
}

} // namespace

LeftoverLog leftoverLog(const QString& file)
{
    if (!logHasFrames(file + QStringLiteral("-wal")))
        return LeftoverLog::None;
    const QString expected = runsFile().readString(kRunsSection, runKey(file));
    const QByteArray header = readBytes(file, 0, 100);
    if (expected.isEmpty() || header.size() < 100)
        return LeftoverLog::Unknown;
    return QString::number(bigEndian32(header, 60)) == expected ? LeftoverLog::Belongs : LeftoverLog::Foreign;
}

bool checkHeader(const QString& file, QString* problem)
{
    const QByteArray header = readBytes(file, 0, 100);
    // Only an SQLite file is judged here; opening says what else a file is.
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return true;
    const quint32 rawPageSize = qFromBigEndian<quint16>(header.constData() + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return fail(problem, QStringLiteral("数据库文件已损坏（页大小 %1 无效）").arg(rawPageSize));
    // The page count in the header is valid while the change counter equals the version-valid-for number.
    const quint32 pages = bigEndian32(header, 28);
    if (bigEndian32(header, 24) == bigEndian32(header, 92) && pages > 0) {
        const qint64 expected = pages * pageSize;
        const qint64 size = QFileInfo(file).size();
        if (size < expected)
            return fail(problem,
                QStringLiteral("数据库文件不完整（应有 %1 字节，只有 %2 字节），可能是复制时中断了")
                    .arg(expected)
                    .arg(size));
    }
    return true;
}

bool check(const QSqlDatabase& db, const QString& file, QString* problem, qint64 fullCheckUpTo)
{
    if (QFileInfo(file).size() <= fullCheckUpTo)
        return quickCheck(db, QStringLiteral("PRAGMA quick_check"), problem);
    return checkEdges(db, problem);
}

bool beginRun(const QSqlDatabase& db, const QString& file, QString* error)
{
    // The mark goes into the file itself, not into a log: the log of a run that ends
    // unexpectedly then names the file it was written for.
    QString mode;
    if (!Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, error))
        return false;
    {
        QString problem;
        QSqlQuery q = Db::query(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &problem);
        if (q.isActive() && q.next())
            mode = q.value(0).toString();
        else if (!Db::isBusyText(problem))
            return fail(error, problem);
    }
    IniFile runs = runsFile();
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
        // Another program holds the file in its log mode: this run leaves no mark, and a log it leaves is
        // judged by the check at the next start.
        runs.deleteKey(kRunsSection, runKey(file));
        return Db::startWriting(db, error);
    }
    const quint32 mark = QRandomGenerator::system()->bounded(1u, 0x7fffffffu);
    // Kept before the file gets it, so that a kept mark never lags behind the file's.
    if (!runs.writeString(kRunsSection, runKey(file), QString::number(mark))) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(runs.path());
        return false;
    }
    return Db::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(mark), {}, error) && Db::startWriting(db, error);
}

bool endRun(const QSqlDatabase& db, QString* error)
{
    return Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, error)
        && Db::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, error);
}

} // namespace DbFile

#include "platform/logic/DatabaseFile.h"

#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <optional>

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

// What SQLite would take from a write-ahead log: the frames up to its last commit that carry the salts of the
// header and whose running checksums hold.
struct LogFrames
{
    int committed = 0;
    // The run mark (user_version) in the newest copy of page 1 among them, when the log holds one.
    std::optional<quint32> mark;
};

quint32 word(const char* bytes, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
}

// The log's checksum: pairs of words summed into two running values.
void addChecksum(const char* data, qint64 size, bool bigEndian, quint32& s0, quint32& s1)
{
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        s0 += word(data + i, bigEndian) + s1;
        s1 += word(data + i + 4, bigEndian) + s0;
    }
}

LogFrames readLog(const QString& log)
{
    LogFrames out;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray header = f.read(32);
    if (header.size() < 32)
        return out;
    const quint32 magic = bigEndian32(header, 0);
    if (magic != 0x377f0682 && magic != 0x377f0683)
        return out;
    const bool bigEndian = magic & 1;
    const quint32 pageSize = bigEndian32(header, 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return out;
    quint32 s0 = 0;
    quint32 s1 = 0;
    addChecksum(header.constData(), 24, bigEndian, s0, s1);
    if (s0 != bigEndian32(header, 24) || s1 != bigEndian32(header, 28))
        return out;
    const QByteArray salts = header.mid(16, 8);
    std::optional<quint32> mark;
    for (int frames = 1;; ++frames) {
        const QByteArray frame = f.read(24 + pageSize);
        if (frame.size() < qsizetype(24 + pageSize) || frame.mid(8, 8) != salts)
            break;
        addChecksum(frame.constData(), 8, bigEndian, s0, s1);
        addChecksum(frame.constData() + 24, pageSize, bigEndian, s0, s1);
        if (s0 != bigEndian32(frame, 16) || s1 != bigEndian32(frame, 20))
            break;
        if (bigEndian32(frame, 0) == 1)
            mark = bigEndian32(frame, 24 + 60);
        if (bigEndian32(frame, 4) != 0) {
            out.committed = frames;
            out.mark = mark;
        }
    }
    return out;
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
bool quickCheck(const QSqlDatabase& db, const QString& file, const QString& pragma, QString* problem)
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
    qWarning("%s: %s", qPrintable(file), qPrintable(lines.join(QLatin1Char('\n'))));
    return fail(problem, QStringLiteral("数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(file)));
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
    const LogFrames log = readLog(file + QStringLiteral("-wal"));
    if (log.committed == 0)
        return LeftoverLog::None;
    const QByteArray header = readBytes(file, 0, 100);
    if (header.size() < 100)
        return LeftoverLog::Unknown;
    const quint32 fileMark = bigEndian32(header, 60);
    // The log's own copy of the header names the run it was written in, wherever the file is now and whoever
    // starts it.
    if (log.mark)
        return *log.mark == fileMark ? LeftoverLog::Belongs : LeftoverLog::Foreign;
    const QString expected = runsFile().readString(kRunsSection, runKey(file));
    if (expected.isEmpty())
        return LeftoverLog::Unknown;
    return QString::number(fileMark) == expected ? LeftoverLog::Belongs : LeftoverLog::Foreign;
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
        return quickCheck(db, file, QStringLiteral("PRAGMA quick_check"), problem);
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
    if (!Db::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(mark), {}, error) || !Db::startWriting(db, error))
        return false;
    // Another writer may come first (it then adds the header itself, or the kept mark decides).
    Db::logHeader(db);
    return true;
}

bool endRun(const QSqlDatabase& db, QString* error)
{
    return Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, error)
        && Db::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, error);
}

} // namespace DbFile

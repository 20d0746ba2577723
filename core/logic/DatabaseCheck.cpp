/*
 * Judges a file in stages, cheapest first: it must exist, open, and carry the right header before
 * SQLite touches it; then come the integrity check, the search for the version table and the
 * version itself. The first stage that fails settles the verdict, which travels in a Result that
 * message() turns into the user's text. Errors met on the SQLite connection are sorted by their
 * result code. The path tests at the end work without a database connection, and the network test
 * can be swapped through a global function.
 */
#include "core/logic/DatabaseCheck.h"

#include "core/logic/SchemaLadder.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>
#include <sys/statfs.h>

namespace DatabaseCheck {

namespace {

// Plain global without a lock; while it is empty, isNetworkPath asks the system.
std::function<bool(const QString&)> g_networkTest;

// Gives fewer bytes than asked for a shorter file and none when it cannot be opened, so callers
// must allow for a short result.
QByteArray head(const QString& file, int bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(bytes);
}

/** A connection of the sqlite3 library that only reads. */
class ReadOnlyConnection
{
public:
    explicit ReadOnlyConnection(const QString& file, int busyTimeoutMs)
    {
        // The path goes in percent-encoded because a raw "?" or "#" in a file name would end the
        // path part of the URI: "a?b.mdb" is passed as "a%3Fb.mdb". mode=ro also keeps SQLite from
        // creating a file that is not there.
        const QByteArray uri
            = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded).toUtf8()
            + "?mode=ro";
        m_rc = sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (m_rc == SQLITE_OK)
            sqlite3_busy_timeout(m_db, busyTimeoutMs);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed in either case;
    // closing a null handle does nothing.
    ~ReadOnlyConnection() { sqlite3_close_v2(m_db); }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;

    // Meaningful only before the first column() call, which overwrites m_rc with the codes of its
    // own statement.
    bool isOpen() const { return m_rc == SQLITE_OK; }
    int code() const { return m_rc; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }

    /// The first column of every row; false on an error (code() and error() tell which).
    bool column(const char* sql, QStringList* rows, int limit = 100)
    {
        sqlite3_stmt* statement = nullptr;
        m_rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        if (m_rc != SQLITE_OK)
            return false;
        // The step runs before the limit is tested, so a full list ends the loop with SQLITE_ROW
        // still in m_rc. That is why both SQLITE_ROW and SQLITE_DONE count as success below. Rows
        // are appended, and those already in the list count towards the limit.
        while ((m_rc = sqlite3_step(statement)) == SQLITE_ROW && rows->size() < limit)
            rows->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        const bool ok = m_rc == SQLITE_DONE || m_rc == SQLITE_ROW;
        if (!ok)
            m_rc = sqlite3_errcode(m_db);
        sqlite3_finalize(statement);
        return ok;
    }

private:
    sqlite3* m_db = nullptr;
    int m_rc = SQLITE_OK;
};

// The low byte is the primary result code; the extended codes add detail above it. A read error of
// 266, for example, gives 266 & 0xff = 10, which is SQLITE_IOERR. Codes not listed, such as a busy
// or locked database, say nothing about the content and so become Unreadable.
Verdict verdictOfError(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return Verdict::NotDatabase;
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_IOERR:
        return Verdict::Damaged;
    default:
        return Verdict::Unreadable;
    }
}

// Exact matches go first, so the numeric comparison sees only versions the program does not know.
Verdict verdictOfVersion(const QString& version)
{
    if (version == TDM_ADOConn::kCurrentVersion)
        return Verdict::Current;
    if (SchemaLadder::knownVersions().contains(version))
        return Verdict::Older;
    static const QRegularExpression number(QStringLiteral(R"(^(\d+)\.(\d+)$)"));
    const auto m = number.match(version);
    // Compares as number pairs, not as text or decimals: "4.10" gives (4, 10), which is above (4,
    // 1) and so Newer, while an unlisted "3.9" falls through to UnknownVersion. The bound is a
    // literal of its own, separate from kCurrentVersion.
    if (m.hasMatch() && std::pair(m.captured(1).toInt(), m.captured(2).toInt()) > std::pair(4, 1))
        return Verdict::Newer;
    return Verdict::UnknownVersion;
}

} // namespace

// A path that does not exist or is a folder keeps the default verdict, Missing. The version is
// filled in only when the last stage is reached.
Result inspect(const QString& file, int busyTimeoutMs)
{
    Result result;
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        return result;
    // Opened through Qt first so that a refusal is reported with the system's own reason.
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        result.verdict = Verdict::Unreadable;
        result.detail = FileErrors::readFailure(file, 0, probe.errorString());
        return result;
    }
    const QByteArray header = probe.read(100);
    probe.close();
    if (isJetFile(file)) {
        result.verdict = Verdict::JetFile;
        return result;
    }
    // SQLite takes an empty file for an empty database: only a file with its header is one.
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        result.verdict = Verdict::NotDatabase;
        return result;
    }
    ReadOnlyConnection db(file, busyTimeoutMs);
    // Must run right after the failing call, since it reads the connection's latest code and
    // message.
    const auto failed = [&] {
        result.verdict = verdictOfError(db.code());
        result.detail = Db::describe(db.error(), file);
        return result;
    };
    const auto verdict = [&](Verdict v, const QString& detail = {}) {
        result.verdict = v;
        result.detail = detail;
        return result;
    };
    if (!db.isOpen())
        return failed();
    QStringList rows;
    if (!db.column("PRAGMA quick_check", &rows))
        return failed();
    // A sound database answers with the single row "ok"; otherwise the rows describe the problems.
    // They go to the log, and the user gets only a short sentence.
    if (rows != QStringList {QStringLiteral("ok")}) {
        qWarning("%s: %s", qPrintable(file), qPrintable(rows.join(QLatin1Char('\n'))));
        return verdict(Verdict::Damaged, QStringLiteral("数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(file)));
    }
    // column() appends, so the list is emptied before each query; a leftover row would pass for an
    // answer.
    rows.clear();
    if (!db.column("select name from sqlite_master where type = 'table' and name = 'S_DBInfo' collate nocase", &rows))
        return failed();
    if (rows.isEmpty())
        return verdict(Verdict::NoVersion);
    rows.clear();
    if (!db.column("select DBVersion from S_DBInfo", &rows, 1))
        return failed();
    if (rows.isEmpty())
        return verdict(Verdict::NoVersion);
    result.version = rows.first();
    return verdict(verdictOfVersion(result.version));
}

// Only Unreadable shows the detail to the user. Both numbers go into one arg() call, so a "%2"
// inside a version read from the file is not replaced in turn.
QString message(const Result& result)
{
    const QString detail = result.detail.isEmpty() ? QString() : QStringLiteral("\r\n") + result.detail;
    switch (result.verdict) {
    case Verdict::Current:
        return {};
    case Verdict::Older:
        return QStringLiteral("该数据库的版本是%1，比本程序所用的版本%2旧，不能直接使用。\r\n"
                              "请用“恢复数据库”把它恢复到本机，程序重新启动时会自动升级。")
            .arg(result.version, TDM_ADOConn::kCurrentVersion);
    case Verdict::Missing:
        return QStringLiteral("该文件不存在。");
    case Verdict::Unreadable:
        return QStringLiteral("无法读取该数据库文件。") + detail;
    case Verdict::JetFile:
        return QStringLiteral("该文件是旧版Windows程序的Access数据库（Jet格式），本程序无法使用。\r\n"
                              "请在原来的电脑上用旧版程序导出客户资料，再导入本程序。");
    case Verdict::NotDatabase:
    case Verdict::Damaged:
    case Verdict::NoVersion:
        return QStringLiteral("该数据库无效！");
    case Verdict::Newer:
        return QStringLiteral("数据库的版本是%1，比本程序所用的版本%2新。\r\n请用新版本的程序打开它。")
            .arg(result.version, TDM_ADOConn::kCurrentVersion);
    case Verdict::UnknownVersion:
        return QStringLiteral("无法识别数据库的版本“%1”。").arg(result.version);
    }
    return {};
}

bool isJetFile(const QString& file)
{
    // The signature follows four leading bytes: 4 + 15 characters make the 19 bytes needed.
    const QByteArray start = head(file, 19);
    return start.size() == 19
        && (start.mid(4, 15) == QByteArrayLiteral("Standard Jet DB")
            || start.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"));
}

bool isZipFile(const QString& file)
{
    const QByteArray start = head(file, 4);
    return start.startsWith("PK") || start == QByteArrayLiteral("Rar!");
}

bool isNetworkPath(const QString& file)
{
    if (g_networkTest)
        return g_networkTest(file);
    struct statfs fs
    {
    };
    // The folder is asked, not the file, so the test also works for a file yet to be created.
    const QString folder = QFileInfo(file).absolutePath();
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    // The cast lets magic numbers with the top bit set, such as 0xFF534D42, match where f_type is
    // a signed 32-bit type.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
        return true;
    case 0x65735546: { // FUSE: network when the mount is sshfs or a desktop's share mount
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        // The closing slash on both sides keeps a mount at "/mnt/a" from matching a folder
        // "/mnt/ab".
        const QString path = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
        QString best;
        QString bestType;
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 3)
                continue;
            // The mount table writes a space inside a path as \040, which keeps the split at
            // spaces intact.
            const QString point
                = QString::fromLocal8Bit(fields[1]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
            const QString prefix = point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/');
            // Mounts nest, so the longest matching prefix is the one that holds the folder:
            // "/mnt/share/" wins over "/".
            if (path.startsWith(prefix) && prefix.size() > best.size()) {
                best = prefix;
                bestType = QString::fromLatin1(fields[2]);
            }
        }
        return bestType == QLatin1String("fuse.sshfs") || bestType == QLatin1String("fuse.gvfsd-fuse")
            || bestType == QLatin1String("fuse.rclone") || bestType == QLatin1String("fuse.smbnetfs");
    }
    default:
        return false;
    }
}

void setNetworkPathTest(std::function<bool(const QString&)> test)
{
    g_networkTest = std::move(test);
}

} // namespace DatabaseCheck

/*
 * Times database work against reference runs and prepares what those runs need. measure() clocks a
 * callback in this process and measureShell() clocks whole runs of the sqlite3 shell; both
 * condense their samples through summarize() into the Figures that report() prints side by side.
 * PlainConnection runs statements straight on the SQLite library. An AppFolder has to exist, with
 * a database put there by freshDatabase(), before openDataModule() is called, because its
 * constructor sets the application path and the message service. A run that cannot be set up ends
 * the process through fail() instead of yielding figures.
 */
#include "bench/BenchSupport.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/LocalZone.h"
#include "platform/logic/MessageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp() so that the shell inherits this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace Bench {

namespace {

// Takes its samples by value because it sorts them. An even count has no middle sample, so the two
// middle ones are averaged: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5. No samples
// at all give the default Figures with runs at 0.
Figures summarize(std::vector<double> ms)
{
    Figures f;
    f.runs = int(ms.size());
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.minMs = ms.front();
    f.maxMs = ms.back();
    const size_t mid = ms.size() / 2;
    f.medianMs = ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
    return f;
}

/** A message box during a benchmark is a failure: say it and stop. */
class FailingMessages : public MessageService
{
public:
    // Needs no return value, since fail() does not come back.
    int show(const QString& caption, const QString& text, MsgIcon, MsgButtons) override
    {
        fail(QStringLiteral("message box \"%1\": %2").arg(caption, text));
    }
};

} // namespace

// The key includes its colon, as the line has to start with it and the rest is read as the number:
// "VmRSS:  1234 kB" leaves "1234 kB" after trimming, and its first word gives 1234. Answers -1
// when the file cannot be opened or no line has the key.
long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long residentKb()
{
    return statusKb("VmRSS:");
}

// Writing "5" to clear_refs makes Linux reset the peak resident size to the present one. If the
// file cannot be opened nothing happens, and a later peak still includes earlier work.
void forgetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// User plus system time of all threads of this process: 1 s and 250000 µs count as 1250 ms.
// RUSAGE_SELF leaves out child processes, so the shells started by measureShell() do not show
// here.
double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
        + usage.ru_stime.tv_usec / 1000.0;
}

// Ends the process with status 1. Callers rely on that: the code after a failed check goes on as
// if the check had passed.
void fail(const QString& message)
{
    QTextStream(stderr) << "benchmark failed: " << message << Qt::endl;
    std::exit(1);
}

// The path is made absolute because the working directory may change later, as it does in
// ~AppFolder().
QString largeDatabase(int argc, char** argv)
{
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1])))
        fail(
            QStringLiteral("usage: %1 <large database> (scripts/bench makes it)").arg(QString::fromLocal8Bit(argv[0])));
    return QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
}

// BENCH_TODAY fixes the day as yyyy-MM-dd; an unset or malformed value falls back to the current
// date.
QDate databaseToday()
{
    const QDate day = QDate::fromString(qEnvironmentVariable("BENCH_TODAY"), Qt::ISODate);
    return day.isValid() ? day : QDate::currentDate();
}

// Text that is no number, zero and negative counts all give the fallback.
int runs(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS", &ok);
    return ok && n > 0 ? n : fallback;
}

// prepare may be empty; when given, it runs before each pass and outside the clock, so its cost
// stays out of the figures.
Figures measure(int runs, const std::function<void()>& work, const std::function<void()>& prepare)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarize(ms);
}

// Writes the values into the statement as literals, because the shell gets finished text and no
// bindings. Strings are quoted with inner quotes doubled, other types go in bare. The search
// resumes behind each inserted value, so a question mark inside a value is not taken for a place:
// "a=? and b=?" with "x?" and 5 becomes "a='x?' and b=5". A question mark within a literal of the
// statement itself would count as a place.
QString shellStatement(QString sql, const QVariantList& values)
{
    int at = 0;
    for (const QVariant& v : values) {
        at = int(sql.indexOf(QLatin1Char('?'), at));
        if (at < 0)
            fail(QStringLiteral("more values than places in: %1").arg(sql));
        const QString text = v.typeId() == QMetaType::QString
            ? QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'')
            : v.toString();
        sql.replace(at, 1, text);
        at += int(text.size());
    }
    return sql.replace(QStringLiteral("sswr("), QStringLiteral("round("));
}

// The time covers the shell's whole life: process start, opening the file, the query and the exit.
// Its output goes to /dev/null, so no terminal slows it down, while its error messages still
// appear.
Figures measureShell(int runs, const std::function<QString()>& file, const QString& sql)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> ms;
    QElapsedTimer timer;
    // The shell knows none of the program's functions: SQLite's own sum() stands in for its exact sums.
    const QByteArray query = QString(sql).replace(QStringLiteral("exactsum("), QStringLiteral("sum(")).toUtf8();
    for (int i = 0; i < runs; ++i) {
        // file() is called for each run before the clock starts, so it can supply a fresh or
        // evicted database. The byte array has to stay alive until the spawn, as args only points
        // into it.
        const QByteArray path = QFile::encodeName(file());
        char* const args[] = {const_cast<char*>("sqlite3"), const_cast<char*>(path.constData()),
            const_cast<char*>(query.constData()), nullptr};
        timer.start();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, args, environ) != 0)
            fail(QStringLiteral("cannot start the sqlite3 shell"));
        int status = 0;
        waitpid(pid, &status, 0);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        // A shell that died from a signal or reported an error did not do the full work, so its
        // time must not reach the summary.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(QStringLiteral("the sqlite3 shell failed on: %1").arg(sql));
    }
    posix_spawn_file_actions_destroy(&actions);
    return summarize(ms);
}

// Pushes the file out of the page cache so that the next read comes from the disk. The sync has to
// come first, since the kernel keeps dirty pages when told to drop a file's cache.
void evict(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        fail(QStringLiteral("cannot open %1").arg(file));
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Drops Qt's warnings and hands other messages to the handler that was there before. Call it once
// per process: a second call would store this same handler as next, and it would then call itself
// without end. The pointer is static because a message handler is a plain function and cannot
// capture.
void quietQt()
{
    static QtMessageHandler next = nullptr;
    next = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtWarningMsg && next)
            next(type, context, message);
    });
}

// Opens without the create flag, so a wrong path is an error and not a new, empty database.
PlainConnection::PlainConnection(const QString& file)
{
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3 library cannot open %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

PlainConnection::~PlainConnection()
{
    sqlite3_close(m_db);
}

// SQLite keeps functions per connection, so each PlainConnection needs this call before it can
// prepare a statement that uses the program's own ones.
void PlainConnection::addProgramFunctions()
{
    if (!Db::registerJetFunctions(m_db))
        fail(QStringLiteral("the program's SQL functions could not be registered"));
}

// Binds every value as text and steps through all rows without reading them, so the time is that
// of the complete query. Only the first statement in sql is run, as the rest of the text is not
// looked at.
void PlainConnection::run(const QString& sql, const QStringList& values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3 library: %1 in %2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        // SQLite counts parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, which is
        // necessary because value is gone at the end of each pass while the statement runs after
        // the loop.
        sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) { }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        fail(QStringLiteral("sqlite3 library: %1 in %2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
}

// The ratio compares medians, ours over the reference: 30 ms against 20 ms prints 1.50, so above 1
// means slower than the reference. A reference median of zero prints 0.00 instead of dividing, and
// a maximum of zero is left out of the line.
void report(const QString& measure, const QString& ours, const Figures& oursFigures, const QString& reference,
    const Figures& referenceFigures)
{
    const double ratio = referenceFigures.medianMs > 0 ? oursFigures.medianMs / referenceFigures.medianMs : 0;
    const auto largest
        = [](const Figures& f) { return f.maxMs > 0 ? QStringLiteral(", max %1").arg(f.maxMs, 0, 'f', 2) : QString(); };
    QTextStream(stdout) << QStringLiteral(
        "%1: %2 %3 ms (min %4%5, %6 runs) | reference %7 %8 ms (min %9%10) | ratio %11")
                               .arg(measure, ours)
                               .arg(oursFigures.medianMs, 0, 'f', 2)
                               .arg(oursFigures.minMs, 0, 'f', 2)
                               .arg(largest(oursFigures))
                               .arg(oursFigures.runs)
                               .arg(reference)
                               .arg(referenceFigures.medianMs, 0, 'f', 2)
                               .arg(referenceFigures.minMs, 0, 'f', 2)
                               .arg(largest(referenceFigures))
                               .arg(ratio, 0, 'f', 2)
                        << Qt::endl;
}

// Places the run folder beside the large database, so that the copies are made on the same file
// system. The path, the environment variable and the message service set here apply to the whole
// process.
AppFolder::AppFolder(const QString& largeDatabase)
    : m_source(largeDatabase)
    , m_dir(QFileInfo(largeDatabase).absolutePath() + QStringLiteral("/run-XXXXXX"))
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot make a folder beside %1").arg(largeDatabase));
    QDir().mkpath(path());
    QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
    // The shipped files of the application folder (its modules, not the programs, not the empty database).
    const QDir shipped(QStringLiteral(ORVANE_APP_DIR));
    for (const QFileInfo& file : shipped.entryInfoList(QDir::Files)) {
        if ((file.isExecutable() && file.suffix() != QLatin1String("so")) || file.suffix() == QLatin1String("a")
            || file.suffix() == QLatin1String("cmake") || file.completeBaseName() == QLatin1String("DudizURE"))
            continue;
        if (!QFile::copy(file.filePath(), path() + file.fileName()))
            fail(QStringLiteral("cannot copy %1").arg(file.filePath()));
    }
    // The local time zone as the program's start reads it.
    LocalZone::readSystemZoneOnce();
    // Registry values of the runs stay in the folder, away from the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    AppInfo::setApplicationPath(path());
    // Static, because the service is installed by address and has to outlive this folder.
    static FailingMessages messages;
    MessageService::install(&messages);
}

// This body runs before the members are destroyed, so the working directory has already left the
// folder when m_dir goes.
AppFolder::~AppFolder()
{
    QDir::setCurrent(QDir::tempPath());
}

// Ends with a slash; callers append file names directly.
QString AppFolder::path() const
{
    return m_dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
}

QString AppFolder::database() const
{
    return path() + QStringLiteral("DudizURE.mdb");
}

// Replaces the working copy with an untouched one. The -wal and -shm files have to go too, since
// they belong to the old copy and SQLite would look at them when opening the new one; the database
// itself has to go because QFile::copy() does not overwrite. Connections to the old copy should be
// closed before this call.
void AppFolder::freshDatabase()
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(database() + QLatin1String(suffix));
    if (!QFile::copy(m_source, database()))
        fail(QStringLiteral("cannot copy %1").arg(m_source));
    // A copy takes over the permissions of its source, so a read-only source would otherwise give
    // a database that cannot be written.
    QFile copy(database());
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On disk before the clock runs: a start that syncs must not pay for writing the copy.
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        fail(QStringLiteral("cannot sync %1").arg(database()));
}

// The caller owns the module, and DM_ADOConn only borrows it, so the result must be kept for as
// long as anything uses the global. The global is set before DataModuleCreate(), so that code
// reached from there already finds the module.
std::unique_ptr<TDM_ADOConn> openDataModule()
{
    DM_ADOConn = nullptr;
    auto module = std::make_unique<TDM_ADOConn>();
    DM_ADOConn = module.get();
    if (!module->DataModuleCreate())
        fail(QStringLiteral("the data module did not open the database"));
    return module;
}

// Writes an order export in GB18030 with a header and the given number of orders, exactly bytes
// long. rows must be at least 1, since the last order is what brings the file to its size.
void writeChineseExport(const QString& file, int rows, qint64 bytes)
{
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田"
                                                   "董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方");
    static const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂文华建国志红玉梅凤春燕"
                                                "晓东海波鹏飞宇浩然子涵欣怡梓萱诗雨嘉琪思远雅婷俊杰");
    static const QStringList places {QStringLiteral("浙江省 杭州市 西湖区"), QStringLiteral("广东省 深圳市 南山区"),
        QStringLiteral("江苏省 南京市 鼓楼区"), QStringLiteral("四川省 成都市 武侯区"),
        QStringLiteral("湖北省 武汉市 洪山区"), QStringLiteral("山东省 青岛市 市南区"),
        QStringLiteral("北京 北京市 朝阳区"), QStringLiteral("上海 上海市 浦东新区"),
        QStringLiteral("福建省 厦门市 思明区"), QStringLiteral("河南省 郑州市 金水区")};
    static const QStringList streets {QStringLiteral("文三路"), QStringLiteral("人民路"), QStringLiteral("解放大道"),
        QStringLiteral("中山北路"), QStringLiteral("建设路"), QStringLiteral("和平街道幸福里"),
        QStringLiteral("科华北路"), QStringLiteral("长江中路")};
    static const QStringList estates {QStringLiteral("阳光花园"), QStringLiteral("东方明珠小区"),
        QStringLiteral("翠苑一区"), QStringLiteral("金色家园"), QStringLiteral("锦绣华庭")};
    static const QStringList items {QStringLiteral("纯棉短袖T恤男士宽松圆领半袖体恤衫潮流百搭上衣"),
        QStringLiteral("加厚保暖羽绒服女中长款修身显瘦连帽外套"), QStringLiteral("儿童益智积木拼装玩具男孩女孩生日礼物"),
        QStringLiteral("304不锈钢保温杯大容量便携学生水杯"), QStringLiteral("真皮男士商务休闲皮鞋系带英伦风"),
        QStringLiteral("家用多功能电煮锅宿舍小电锅一体"), QStringLiteral("新鲜现摘红富士苹果水果整箱包邮")};
    static const QStringList seasons {QStringLiteral("2024夏季新款"), QStringLiteral("秋冬新品"),
        QStringLiteral("限时特价"), QStringLiteral("官方旗舰店正品"), QStringLiteral("包邮")};
    static const QStringList notes {QString(), QStringLiteral("请尽快发货，谢谢！"), QStringLiteral("周末送货上门"),
        QStringLiteral("不要放快递柜，打电话联系"), QString()};
    static const QStringList states {QStringLiteral("交易成功"), QStringLiteral("卖家已发货，等待买家确认"),
        QStringLiteral("买家已付款，等待卖家发货"), QStringLiteral("交易关闭")};
    static const QStringList couriers {QStringLiteral("顺丰速运"), QStringLiteral("中通快递"),
        QStringLiteral("圆通速递"), QStringLiteral("韵达快递")};
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(file));
    QStringEncoder gb("GB18030");
    // A fixed seed lets the same build repeat the same file for the same arguments. Every draw
    // advances it, so adding or removing one changes all that follows.
    quint32 seed = 20240601;
    // Relies on unsigned wrap-around. The low eight bits are dropped because they repeat with
    // short periods in such a generator; the result lies between 0 and n - 1, and n must not be
    // zero.
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    // One surname character and one or two given characters, as k starts at 1 or 2.
    const auto name = [&] {
        QString n = surnames.at(next(int(surnames.size())));
        for (int k = 1 + next(2); k > 0; --k)
            n += given.at(next(int(given.size())));
        return n;
    };
    QByteArray block = gb.encode(QStringLiteral(
        "订单编号,买家会员名,买家支付宝账号,收货人姓名,联系电话 ,联系手机,收货地址 ,宝贝标题 ,宝贝总数量,宝贝种类 ,"
        "买家实际支付金额,订单创建时间,订单付款时间 ,买家应付货款,买家应付邮费,买家支付积分,总金额,返点积分,"
        "买家实际支付积分,订单状态,买家留言,运送方式,物流单号 ,物流公司,订单备注,店铺Id,店铺名称,订单关闭原因,"
        "卖家服务费,买家服务费,发票抬头,是否手机订单\r\n"));
    qint64 written = 0;
    for (int i = 0; i < rows; ++i) {
        const QString buyer = name();
        const QString consignee = next(4) == 0 ? name() : buyer;
        // Draws of 41 and 5 give "50.05": the whole part runs from 9 to 908 and the cents are
        // padded to two digits.
        const QString price = QStringLiteral("%1.%2").arg(9 + next(900)).arg(next(100), 2, 10, QLatin1Char('0'));
        // Days stop at 28, so each date exists in every month.
        const QString when = QStringLiteral("2023-%1-%2 %3:%4:%5")
                                 .arg(1 + next(12), 2, 10, QLatin1Char('0'))
                                 .arg(1 + next(28), 2, 10, QLatin1Char('0'))
                                 .arg(next(24), 2, 10, QLatin1Char('0'))
                                 .arg(next(60), 2, 10, QLatin1Char('0'))
                                 .arg(next(60), 2, 10, QLatin1Char('0'));
        // The quote opened before the address is closed by the next append, which adds the rest of
        // the address. The order number counts up with i and is therefore unique.
        QString line = QStringLiteral("=\"%1\",%2%3,%4,%5,'0%6-%7,'1%8,\"%9 ")
                           .arg(2023000000000000LL + i)
                           .arg(buyer)
                           .arg(next(10000))
                           .arg(next(3) == 0 ? QStringLiteral("%1@163.com").arg(i) : QStringLiteral("1%1").arg(next(1000000000)))
                           .arg(consignee)
                           .arg(10 + next(890))
                           .arg(10000000 + next(89999999))
                           .arg(3 + next(7))
                           .arg(places.at(next(int(places.size()))));
        line += QStringLiteral("%1%2号%3%4栋(%5)\",%6%7,")
                    .arg(streets.at(next(int(streets.size()))))
                    .arg(1 + next(300))
                    .arg(estates.at(next(int(estates.size()))))
                    .arg(1 + next(30))
                    .arg(100000 + next(800000))
                    .arg(seasons.at(next(int(seasons.size()))), items.at(next(int(items.size()))));
        // A third of the orders not paid yet.
        const QString paid = next(3) == 0 ? QString() : when;
        // The price fills the amount paid, the amount due and the total alike, so the three agree.
        // Shop numbers repeat after 5000 orders, while the shop's name is drawn anew for each
        // order.
        line += QStringLiteral("1,1,%1,%2,%3,%1,0.00,0,%1,0,0,%4,%5,快递,%6,%7,,%8,%9店,,0.00,0.00,,%10\r\n")
                    .arg(price, when, paid, states.at(next(int(states.size()))), notes.at(next(int(notes.size()))))
                    .arg(QStringLiteral("SF%1").arg(1000000000LL + i), couriers.at(next(int(couriers.size()))))
                    .arg(100000 + i % 5000)
                    .arg(name(), next(2) == 0 ? QStringLiteral("手机订单") : QString());
        QByteArray bytesOfLine = gb.encode(line);
        // A note of the seller's fills the file evenly up to its size, in two-byte characters and a dot; the last one
        // takes what is left (some kilobytes).
        const qint64 goal = i == rows - 1 ? bytes : (bytes - 16384) * (i + 1) / rows;
        // The goal is cumulative, so what lies on disk, in the block and in this line is taken
        // off. With 4 rows and 116384 bytes the goals are 25000, 50000, 75000 and then the full
        // 116384. A line that overshoots its goal gets no note, and later rows make up for it;
        // only the last row cannot, hence the failure below.
        const qint64 wanted = goal - written - block.size() - bytesOfLine.size();
        if (i == rows - 1 && wanted < 0)
            fail(QStringLiteral("%1 orders take more than %2 bytes").arg(rows).arg(bytes));
        if (wanted > 0) {
            // Seven wanted bytes become three two-byte characters and a dot.
            QByteArray note = gb.encode(QString(int(wanted / 2), u'备'));
            if (wanted % 2)
                note += '.';
            // The note lands in the empty field ahead of the two fees, which is found by their
            // text; the line's template has to keep that text.
            bytesOfLine.insert(bytesOfLine.lastIndexOf(",0.00,0.00,"), note);
        }
        block += bytesOfLine;
        // Collects about a megabyte per write. written counts flushed bytes only, which is why the
        // sum above adds block.size().
        if (block.size() > (1 << 20)) {
            written += f.write(block);
            block.clear();
        }
    }
    written += f.write(block);
    // A failed write returns -1, so the sum no longer matches the file's size.
    if (written != f.size())
        fail(QStringLiteral("cannot write %1").arg(file));
}

} // namespace Bench

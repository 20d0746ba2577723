// The customer import on the large database: a 10,000-row, 20-column workbook written by openpyxl (a tenth of its
// mobile numbers on file already, a twentieth twice in the sheet) imported into one directory in one transaction,
// with the time of reading, checking, the duplicate tests and writing apart and the resident memory; a 30,000-row
// sheet to see that memory does not follow the rows. References in the same run: openpyxl reading the sheet, and the
// sqlite3 shell appending 10,000 customers with one statement (rolled back). And a sheet of 300,000 rows walked as the
// customer import walks it (merged cells spread) against the walk of the goods import (BENCH_SHEET_ONLY=1: that alone).
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerImport.h"
#include "customers/logic/CustomerPhones.h"
#include "platform/logic/Database.h"
#include "platform/logic/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Times the customer import in this process and prints the results beside two references: Python
// reading the same sheet and the sqlite3 shell inserting rows. Control starts in main, which sets
// up a database copy, the area codes and the caller index before writeSheet's workbooks go through
// importSheet. That order matters: db() works only once the data module is open, and both
// workbooks must be written before the first import adds customers. Both imports share one
// connection and one new directory, so the second meets what the first wrote. walkBigSheet needs
// no database and can run alone.
void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// QSqlDatabase is a handle, so each copy returned here refers to the same open connection.
// DM_ADOConn is dereferenced unchecked, so the data module must be open before the first call.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Peak resident memory of this process (VmHWM), in kB.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line such as "VmHWM:   123456 kB" loses its six-character label, is trimmed and split
        // at the space, which gives 123456. An unreadable file or a missing line gives -1 instead.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resets VmHWM to the current resident memory, so that each import's peak is its own.
void resetPeak()
{
    // Writing 5 to clear_refs is Linux's way to reset the peak. If the file cannot be opened
    // nothing is reported, and peakKb() then still includes earlier work.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString writeSheet(const QTemporaryDir& dir, const QString& database, int rows)
{
    const QString file = dir.filePath(QStringLiteral("customers%1.xlsx").arg(rows));
    // Row 10 takes the second known number, and the index wraps when there are fewer numbers than
    // needed. Row 21 repeats row 19's 18600000019, while row 1 keeps its own because no row lies
    // two before it. From row 10,000 the prefix changes to 187 with eight digits, so numbers stay
    // 11 digits long. Days run from 1 to 28, which every month has. The registration date is a
    // real date cell and the birthday is text, so both forms are read.
    const QString script = QStringLiteral(
        "import sys,sqlite3,datetime,random,openpyxl\n"
        "random.seed(7)\n"
        "known=[r[0] for r in sqlite3.connect('file:'+sys.argv[3]+'?mode=ro',uri=True).execute(\n"
        "  \"select mobileNo from S_CustomInfo where length(mobileNo)=11 limit 5000\")]\n"
        "rows=int(sys.argv[2])\n"
        "wb=openpyxl.Workbook(write_only=True); ws=wb.create_sheet('客户')\n"
        "ws.append(['公司名称','姓名','性别','职务','手机号码','联系电话','公司传真','公司地址','邮政编码','省份','"
        "城市',"
        "'E-mail','客户类型','登记日期','客户生日','费用','客户编号','身份证号码','归属业务员','备注'])\n"
        "for i in range(rows):\n"
        "  if i%10==0 and known: mobile=known[(i//10)%len(known)]\n"
        "  elif i%20==1 and i>2: mobile=('1860000%04d'%(i-2)) if i<10000 else '187%08d'%(i-2)\n"
        "  else: mobile='1860000%04d'%(i%10000) if i<10000 else '187%08d'%i\n"
        "  ws.append(['导入公司%d'%(i//5),'导入客户%d'%i,random.choice(['男','女']),'经理','%s'%mobile,"
        "'0571-%08d'%(80000000+i),None,'杭州市西湖区%d号'%i,'310000','浙江','杭州','c%d@example.com'%i,'A类',"
        "datetime.date(2024,1,1)+datetime.timedelta(days=i%300),'19%02d-%d-%d'%(50+i%50,1+i%12,1+i%28),"
        "round(random.uniform(0,999),2),'IMP%06d'%i,'33010619%02d%02d%02d%04d'%(50+i%50,1+i%12,1+i%28,i%10000),"
        "'业务员%d'%(i%9),'备注%d'%i if i%7==0 else None])\n"
        "wb.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file, QString::number(rows), database});
    // Waits up to ten minutes. The wait also returns false when Python could not be started, in
    // which case the error text may be empty.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        Bench::fail(QStringLiteral("openpyxl: ") + QString::fromUtf8(p.readAllStandardError()));
    return file;
}

// What one importSheet call measured: the importer's own outcome, the wall time in milliseconds,
// and two memory figures in kB.
struct Run
{
    CustomerImport::Outcome outcome;
    double totalMs = 0;
    long residentBefore = 0;
    long peak = 0;
};

// Walks the sheet twice on one open workbook: first to collect the titles and count the rows, then
// to import. Opening, both walks and the column mapping all count in totalMs.
Run importSheet(const QString& file, int classId, const PhoneNumbers::AreaCodeSet& areas)
{
    Run run;
    // The peak is reset before the workbook is opened, so it covers the opening, the counting walk
    // and the import.
    resetPeak();
    run.residentBefore = Bench::residentKb();
    QElapsedTimer clock;
    clock.start();
    QString error;
    auto book = Workbook::open(file, &error);
    if (!book)
        Bench::fail(error);
    // Set before the first walk, so that the counting and the import see the merged cells the same
    // way.
    book->setSpreadMerged(true);
    QStringList titles;
    int rows = 0;
    Workbook::forEachRecord(*book, 0, &titles, [&](int, const Workbook::Row&) {
        ++rows;
        return true;
    });
    CustomerImport::Options options;
    options.classId = classId;
    // Needs the titles that the counting walk filled in, so it cannot move above that walk.
    options.mapping = CustomerImport::autoMap(CustomerImport::fields(db()), titles);
    options.repeats = CustomerImport::Repeats::Both;
    options.areas = areas;
    options.expectedRows = rows;
    // The progress callback handles pending events, and the time they take is part of totalMs.
    run.outcome = CustomerImport::run(db(), *book, 0, options, [](int, int, bool) {
        QCoreApplication::processEvents();
        return true;
    });
    if (!run.outcome.ok)
        Bench::fail(QStringLiteral("import: %1 %2").arg(run.outcome.error, run.outcome.errorLines.value(0)));
    run.totalMs = clock.nsecsElapsed() / 1e6;
    run.peak = peakKb();
    return run;
}

// The sheet of 300,000 customers the desktop benchmark reads in both import windows: walked with its merged cells
// spread over their rows, as the customer import walks it, and without, as the goods import does.
void walkBigSheet(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("customers-300000.xlsx"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ORVANE_SOURCE_DIR "/tests/support/bad_workbooks.py"), QStringLiteral("rows-300000"), file});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        Bench::fail(QStringLiteral("bad_workbooks.py rows-300000 failed"));
    // Opens the file anew on each call, so the opening is inside the measured time of both
    // variants.
    const auto walk = [&](bool spread) {
        QString error;
        auto book = Workbook::open(file, &error);
        if (!book)
            Bench::fail(error);
        book->setSpreadMerged(spread);
        int records = 0;
        // The counter is above zero after its increment, so the callback never asks to stop, and a
        // false result means the walk failed.
        if (!Workbook::forEachRecord(
                *book, 0, nullptr, [&](int, const Workbook::Row&) { return ++records > 0; }, &error))
            Bench::fail(error);
        // A walk that lost or added records would give a meaningless time, so the count must be
        // exact with and without spreading.
        if (records != 300000)
            Bench::fail(QStringLiteral("%1 records").arg(records));
    };
    const int runs = Bench::runs(3);
    // Both measurements are arguments of one call, and C++ does not fix which is evaluated first.
    // Don't rely on either walk warming the file cache for the other.
    Bench::report(QStringLiteral("import.sheet300k"),
        QStringLiteral("300,000 rows walked as the customer import walks them (merged cells spread)"),
        Bench::measure(runs, [&] { walk(true); }), QStringLiteral("the same rows walked as the goods import walks them"),
        Bench::measure(runs, [&] { walk(false); }));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    // The imports write to this copy, which has to be in place before the data module opens it.
    folder.freshDatabase();
    auto dm = Bench::openDataModule();
    const PhoneNumbers::AreaCodeSet areas
        = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));

    QTemporaryDir dir;
    // Only the variable's presence counts, so BENCH_SHEET_ONLY=0 selects the short run too.
    if (qEnvironmentVariableIsSet("BENCH_SHEET_ONLY")) {
        walkBigSheet(dir);
        return 0;
    }
    // Both sheets are written before any import, so their known numbers come from the database as
    // it was copied.
    const QString ten = writeSheet(dir, folder.database(), 10000);
    const QString thirty = writeSheet(dir, folder.database(), 30000);

    // The caller index of a book that never had one: built once, as the program does at its first start.
    QElapsedTimer clock;
    clock.start();
    QString error;
    // The update runs only if the preparation succeeded, and error then belongs to whichever step
    // failed.
    if (!CustomerPhones::prepare(db(), &error) || !CustomerPhones::update(db(), areas, &error))
        Bench::fail(error);
    say(QStringLiteral("import.phoneindex: the caller index of %1 customers built in %2 ms (once per book)")
            .arg(Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt())
            .arg(clock.elapsed()));

    Db::exec(db(), QStringLiteral("insert into S_ClassType (NodeName, prentId) values ('导入', 0)"));
    // Takes the highest id as that of the directory just inserted. Both imports and the shell's
    // insert use it.
    const int classId = Db::scalar(db(), QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    const int before = Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt();
    const Run first = importSheet(ten, classId, areas);
    const CustomerImport::Outcome& o = first.outcome;
    const int after = Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt();
    // Each row read must fall into exactly one group, and the table must grow by the imported
    // ones. With 10,000 read, 1,000 on file and 499 twice in the sheet, 8,501 must be imported.
    if (after != before + o.imported || o.imported + o.repeated + o.repeatedInSheet + o.emptyRows != o.read)
        Bench::fail(QStringLiteral("counts do not add up"));
    // A single sample: importing the same sheet again would find its customers on file and time
    // different work.
    Bench::Figures ours {first.totalMs, first.totalMs, 1};

    QElapsedTimer openpyxlClock;
    openpyxlClock.start();
    QProcess p;
    // The measured time includes starting Python and loading openpyxl, not just reading the rows.
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1],read_only=True).active\n"
                           "n=sum(1 for r in ws.iter_rows(values_only=True))\n"),
            ten});
    p.waitForFinished(600000);
    const double openpyxlMs = openpyxlClock.nsecsElapsed() / 1e6;
    Bench::report(QStringLiteral("import.customers10k"),
        QStringLiteral("%1 rows: %2 imported, %3 on file, %4 twice in the sheet; read %5 ms, check %6 ms, duplicates "
                       "%7 ms, write %8 ms; peak RSS %9 MB")
            .arg(o.read)
            .arg(o.imported)
            .arg(o.repeated)
            .arg(o.repeatedInSheet)
            .arg(o.readMs)
            .arg(o.checkMs)
            .arg(o.dedupeMs)
            .arg(o.writeMs)
            .arg(first.peak / 1024.0, 0, 'f', 1),
        ours, QStringLiteral("openpyxl (read-only mode) only reading the same sheet"),
        Bench::Figures {openpyxlMs, openpyxlMs, 1});

    // The shell appending as many customers in one statement, taken back.
    const Bench::Figures shell = Bench::measureShell(
        1, [&] { return folder.database(); },
        QStringLiteral("begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                       "insert into S_CustomInfo (nodeId, CustomCompany, CustomName, CustomSex, CustomPosition, "
                       "mobileNo, ContactTel, CompanyAddress, postCode, CustomProvince, CustomCity, ContactEmail, "
                       "customType, curDate, CustomBirth, fee, CustomNo, PersonId, CustomWork, CustomMemo) select %1, "
                       "'导入公司' || (i / 5), '导入客户' || i, '男', '经理', '1880000' || printf('%04d', i), "
                       "'0571-' || (80000000 + i), '杭州市西湖区' || i || '号', '310000', '浙江', '杭州', "
                       "'c' || i || '@example.com', 'A类', '2024-01-01 00:00:00', '1970-01-01 00:00:00', 12.5, "
                       "'SH' || i, '330106197001010000', '业务员', null from n; rollback;")
            .arg(classId));
    // The two sides differ in size: ours covers only the imported rows, while the shell inserts a
    // full 10,000. Compare them per row.
    Bench::report(QStringLiteral("import.write10k"),
        QStringLiteral("our write of %1 customers with initials and carrier").arg(o.imported),
        Bench::Figures {double(o.writeMs), double(o.writeMs), 1},
        QStringLiteral("sqlite3 shell: 10,000 customers in one insert statement (no initials, no checks)"), shell);

    // The first 10,000 rows carry the same mobile numbers as the smaller sheet, so many are
    // already on file by now.
    const Run third = importSheet(thirty, classId, areas);
    // Compare each peak with its own starting figure, since the second import starts in a process
    // that has already done the first. Memory that followed the rows would show a gain about three
    // times as large.
    say(QStringLiteral("import.memory: peak resident memory %1 MB for 10,000 rows (%2 MB before), %3 MB for 30,000 "
                       "rows (%4 MB before; %5 ms, %6 imported)")
            .arg(first.peak / 1024.0, 0, 'f', 1)
            .arg(first.residentBefore / 1024.0, 0, 'f', 1)
            .arg(third.peak / 1024.0, 0, 'f', 1)
            .arg(third.residentBefore / 1024.0, 0, 'f', 1)
            .arg(third.totalMs, 0, 'f', 0)
            .arg(third.outcome.imported));
    walkBigSheet(dir);
    return 0;
}

// An online shop's buyer file of 20,000 orders imported into the large database, written one transaction per row and
// in chunks, against the same lookups and inserts in one transaction on a plain sqlite3 connection; the three
// order-page readers on a 2 MB page, against one plain pass over the page; and a shop's export in GB18030 of 312,033
// orders (103 MB) read, narrowed by an item title and ordered by the titles, with the memory each step takes, against
// reading and decoding the file whole (BENCH_BIG_EXPORT_ONLY=1: that part alone).
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/BuyerImport.h"
#include "customers/logic/CustomerPhones.h"
#include "customers/logic/OrderPage.h"
#include "platform/logic/CsvTable.h"
#include "platform/logic/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTextStream>

#include <numeric>
#include <optional>

namespace {

// Every generated field is derived from the row index below this count. The mobiles keep seven
// digits for that index, so they stay eleven digits long and distinct only while the count is at
// most 10,000,000.
constexpr int kOrders = 20'000;

// Every tenth order is a buyer already in the book (his stored mobile), every tenth an earlier order's buyer again.
QString buyerFile(const QStringList& storedMobiles)
{
    // The column order matters beyond the import: the plain reference loop in main picks its
    // fields by position, 1 to 6, so a column moved here has to be moved there too.
    QStringList lines {
        QStringLiteral("订单编号,买家会员名,买家支付宝账号,收货人姓名,联系电话 ,联系手机,收货地址 ,宝贝标题 ")};
    for (int i = 0; i < kOrders; ++i) {
        // The apostrophe is part of the value, so row 12 gives '17700000012. The import gets it as
        // it stands, while the reference loop strips it before its insert.
        QString mobile = QStringLiteral("'1770%1").arg(i, 7, 10, QLatin1Char('0'));
        QString name = QStringLiteral("网购客户%1").arg(i);
        // The index wraps round the stored list. With 2,000 stored mobiles, rows 3, 2003 and 4003
        // all take entry 3, so 200 different mobiles are used ten times each. With an empty list
        // these rows keep their own new number. The other case goes back five rows, to one ending
        // in 2, which always has a number of its own: row 17 repeats the mobile of row 12.
        if (i % 10 == 3 && !storedMobiles.isEmpty())
            mobile = storedMobiles.at(i % storedMobiles.size());
        else if (i % 10 == 7)
            mobile = QStringLiteral("'1770%1").arg(i - 5, 7, 10, QLatin1Char('0'));
        // The first call fills %1 to %3 in one pass, and %2 appears three times: in the account,
        // the e-mail address and the house number. The landline is the digit 8 followed by the
        // index padded to seven digits, so row 12 gets 0571-80000012.
        lines << QStringLiteral("\"%1\",\"tb_%2\",\"buyer%2@example.com\",\"%3\",\"'0571-8%4\",\"%5\","
                                "\"浙江省 杭州市 西湖区 文三路 %2 号(310012)\",\"夏季新款 T恤\"")
                     .arg(QString::number(2026121300000LL + i), QString::number(i), name)
                     .arg(i % 10'000'000, 7, 10, QLatin1Char('0'))
                     .arg(mobile);
    }
    // The join leaves the last record open, so the line end is added once more to close it like
    // the others.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The address headings at the front have no order behind them, and the filler is full of the wide
// commas and colons that also separate the fields of an order. The real order comes last, so it
// lies behind about a million characters of near matches.
QString bigPage(const QString& order)
{
    QString filler;
    // The size counts UTF-16 units of two bytes each, so a million of them make the 2 MB that main
    // prints as size times two.
    while (filler.size() < 1'000'000)
        filler += QStringLiteral("<td>商品，规格：红色，尺码 XL，数量 1，单价 99.00，</td> <span>说明</span>\r\n");
    return QStringLiteral("收货地址：<th>收货地址：</th>邮件：") + filler + order;
}

// Each of the three fragments belongs to one reader in main and has to yield a consignee there, or
// the run fails. They differ in layout: labelled lines of text, a table cell in HTML, and one
// label per line with padded label names.
const QString kTextOrder = QStringLiteral(
    "收货地址：张三，13912345678，0571-88886666，浙江省 杭州市 西湖区 文三路 90 号 ，310012\r\n买家信息\r\n"
    "昵称：tb_zhangsan 旺旺在线 \r\n真实姓名：张三丰 \r\n所在地区：浙江省 杭州市 \r\n"
    "联系电话：0571-88886666 邮件：zs@example.com发站内信\r\n");
const QString kHtmlOrder = QStringLiteral(
    "<h4>买家信息</h4><span class=\"nickname\">tb_html</span><table><tr><th>收货地址：</th><td>钱七，13500004444，"
    "020-83334444，广东省 广州市 天河区 天河路 385 号 ，510620</td></tr></table>");
const QString kOtherOrder = QStringLiteral(
    "我的今合网\n收货人： 孙八\n电   话： 17712345678\n地   址： 四川省 成都市 武侯区 科华北路 65 号\n");

// One step over the big export: its time, and the peak and held memory it added.
void step(const QString& name, const std::function<void()>& work)
{
    // The resident size before the work is the base line that the peak is measured from, so it is
    // read before anything of this step is allocated.
    const long before = Bench::statusKb("VmRSS:");
    // VmHWM is a high-water mark. Unless it is reset for each step, a large earlier step would
    // show up as the peak of a small later one.
    Bench::forgetPeak();
    QElapsedTimer clock;
    clock.start();
    work();
    // The time is taken before the status lines are read and the text is built, so neither counts
    // towards the step.
    const qint64 ms = clock.elapsed();
    // The peak is given as a difference and the other two values as totals. With 51,200 kB before
    // and a mark of 153,600 kB, the line says 100.0 MB above the 50.0 MB held before.
    QTextStream(stdout) << QStringLiteral("  %1: %2 ms, peak %3 MB above the %4 MB held before, %5 MB held after")
                               .arg(name)
                               .arg(ms)
                               .arg((Bench::statusKb("VmHWM:") - before) / 1024.0, 0, 'f', 1)
                               .arg(before / 1024.0, 0, 'f', 1)
                               .arg(Bench::statusKb("VmRSS:") / 1024.0, 0, 'f', 1)
                        << Qt::endl;
}

// The export of 312,033 orders in GB18030 read as the import window reads it, narrowed and sorted by its titles.
void bigExport(const QString& folder)
{
    // The name is appended directly, so the folder has to end with a separator.
    const QString file = folder + QStringLiteral("buyers-gb18030-103mb.csv");
    Bench::writeChineseExport(file, 312033, 103000368);
    QTextStream(stdout) << QStringLiteral("buyer export in GB18030, %1 bytes:").arg(QFileInfo(file).size())
                        << Qt::endl;
    step(QStringLiteral("reference: the file read and decoded whole"), [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            Bench::fail(QStringLiteral("cannot read %1").arg(file));
        // The raw bytes live until the end of this statement, next to the decoded UTF-16 text, so
        // the peak covers both at once. Both are released when the step's function returns, before
        // the held memory is read.
        const QString text = QStringDecoder("GB18030").decode(f.readAll());
        if (text.isEmpty())
            Bench::fail(QStringLiteral("nothing decoded"));
    });
    // The table is declared outside the step so that it outlives it. Its memory then counts as
    // held after reading, and the filter and the sort work on the same table.
    std::optional<CsvTable> table;
    step(QStringLiteral("read as the window reads it"), [&] {
        QString error;
        table = CsvTable::readFile(file, &error);
        if (!table)
            Bench::fail(error);
    });
    // Rows are passed around as a list of indexes into the table. This one names all of them in
    // file order.
    QList<int> rows(table->rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    QList<int> narrowed;
    step(QStringLiteral("包含查询 \"羽绒服\" over %1 rows").arg(rows.size()),
        [&] { narrowed = BuyerImport::titleFilter(*table, rows, QStringLiteral("羽绒服"), true); });
    // The sort gets the full list of rows and not the narrowed one, so its time is for the whole
    // export. A result that tests false counts as a failed run.
    step(QStringLiteral("%1 rows sorted by 宝贝标题").arg(rows.size()), [&] {
        if (!table->sorted(rows, table->column(QStringLiteral("宝贝标题")), Qt::AscendingOrder))
            Bench::fail(QStringLiteral("the sort stopped"));
    });
    QTextStream(stdout) << QStringLiteral("  %1 of %2 rows hold the title, values %3")
                               .arg(narrowed.size())
                               .arg(table->rowCount())
                               .arg(table->keptInFile() ? QStringLiteral("in a scratch file") : QStringLiteral("in memory"))
                        << Qt::endl;
    // The table is destroyed before the file it was read from is removed.
    table.reset();
    QFile::remove(file);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    // The repeat count is for the page readers. An import changes its database and is therefore
    // measured once per fresh copy.
    const int runs = Bench::runs(5);
    // Only the presence of the variable counts, so a value of 0 selects the export part as well.
    // The folder has to exist by now because the export is written into it.
    if (qEnvironmentVariableIsSet("BENCH_BIG_EXPORT_ONLY")) {
        bigExport(folder.path());
        return 0;
    }

    // The order-page readers.
    struct Reader
    {
        const char* name;
        QString page;
        std::function<OrderPage::Capture(const QString&)> read;
    };
    const Reader readers[] = {
        {"order page as text", bigPage(kTextOrder), &OrderPage::GetBuyerFromText},
        {"order page as HTML", bigPage(kHtmlOrder), &OrderPage::GetBuyerFromHtml},
        {"今合网 order page", bigPage(kOtherOrder), &OrderPage::GetBuyerFromOtherSite},
    };
    for (const Reader& r : readers) {
        // The capture is overwritten by each run and checked once after the timing, so a reader
        // that finds nothing cannot pass as a fast one.
        OrderPage::Capture c;
        const Bench::Figures ours = Bench::measure(runs, [&] { c = r.read(r.page); });
        if (c.consignee.isEmpty())
            Bench::fail(QStringLiteral("%1: no consignee").arg(QString::fromUtf8(r.name)));
        // The sum is set back in each run. The three markers are counted one after the other, so
        // the comparison walks the page three times.
        qsizetype found = 0;
        const Bench::Figures plain = Bench::measure(runs, [&] {
            found = 0;
            for (const QString& marker : {QStringLiteral("收货人"), QStringLiteral("收货地址："), QStringLiteral("，")})
                found += r.page.count(marker);
        });
        Bench::report(
            QStringLiteral("%1, %2 MB").arg(QString::fromUtf8(r.name)).arg(r.page.size() * 2 / 1e6, 0, 'f', 1),
            QStringLiteral("reader"), ours, QStringLiteral("three counts over the page"), plain);
    }

    // The buyer import, once per way of committing, each on a fresh copy of the large database.
    folder.freshDatabase();
    // The mobiles are collected in an inner block, so the query and then the data module are gone
    // before the import loop replaces the database. The fixed order and limit pick the same buyers
    // each time, and the length test keeps to mobiles as long as the generated ones.
    QStringList storedMobiles;
    {
        auto dm = Bench::openDataModule();
        QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
            QStringLiteral(
                "select mobileNo from S_CustomInfo where length(mobileNo) = 11 order by CustomId limit 2000"));
        while (q.next())
            storedMobiles << q.value(0).toString();
    }
    QElapsedTimer parse;
    parse.start();
    const CsvTable table = CsvTable::parse(buyerFile(storedMobiles)).value();
    QTextStream(stdout)
        << QStringLiteral("buyer file of %1 orders parsed in %2 ms").arg(table.rowCount()).arg(parse.elapsed())
        << Qt::endl;
    QList<int> rows(table.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));

    // This is filled in the first round, where the chunk is 1, and used by all four reports. The
    // chunk size 1 therefore has to stay first in the list, or the earlier reports would compare
    // with empty figures.
    Bench::Figures reference;
    for (const int chunk : {1, 100, 500, 5000}) {
        // Each chunk size needs an untouched copy, since the buyers imported in the round before
        // would otherwise be in the book already.
        folder.freshDatabase();
        auto dm = Bench::openDataModule();
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        // The number index of the whole book is made once, on the first capture or import of a file.
        QElapsedTimer index;
        index.start();
        // The number index is brought up to date outside the measured import and timed by itself,
        // so that its one-off cost is not charged to the import.
        CustomerPhones::prepare(db);
        CustomerPhones::update(db, areas);
        const qint64 indexMs = index.elapsed();
        // Read after the index is made, so the growth printed below belongs to the import alone.
        const long rssBefore = Bench::residentKb();
        BuyerImport::Result result;
        BuyerImport::Options options;
        // The same node as the constant 1 in the reference insert, so both put the buyers in one
        // place.
        options.nodeId = 1;
        options.chunk = chunk;
        options.cityXml = folder.path() + QStringLiteral("city.xml");
        // A warning goes straight to the failure routine, since an import that had to warn gives
        // no usable figure.
        options.warn = [](const QString& text) { Bench::fail(text); };
        const Bench::Figures ours
            = Bench::measure(1, [&] { result = BuyerImport::importBuyers(db, areas, table, rows, options); });
        QTextStream(stdout) << QStringLiteral("  chunk %1: %2 imported, %3 duplicates, %4 failed; number index %5 ms; "
                                              "resident memory %6 → %7 MB")
                                   .arg(chunk)
                                   .arg(result.imported)
                                   .arg(result.duplicates)
                                   .arg(result.failed)
                                   .arg(indexMs)
                                   .arg(rssBefore / 1024)
                                   .arg(Bench::residentKb() / 1024)
                            << Qt::endl;
        if (chunk == 1) {
            // The same lookups and inserts in one transaction, in this process, without the program around them.
            dm.reset();
            folder.freshDatabase();
            Bench::PlainConnection plain(folder.database());
            reference = Bench::measure(1, [&] {
                plain.run(QStringLiteral("begin"));
                // The reference looks up and inserts every row, the repeated buyers included. It
                // makes no decision from what it finds, so it shows the bare cost of the
                // statements.
                for (const int row : rows) {
                    const QStringList& r = table.row(row);
                    QString mobile = r.at(5);
                    mobile.remove(QLatin1Char('\''));
                    // The lookup goes by id, with row 0 asking for customer 1, and its result is
                    // not used.
                    plain.run(QStringLiteral("select CustomName, CompanyAddress, ContactTel from S_CustomInfo "
                                             "where CustomId = ?"),
                        {QString::number(row + 1)});
                    // The values follow the column list of the statement and not the order of the
                    // file: the cleaned mobile comes before the landline, and the address is field
                    // 6.
                    plain.run(QStringLiteral("insert into S_CustomInfo (nodeId, StrDef3, ContactEmail, CustomName, "
                                             "mobileNo, ContactTel, CompanyAddress) values (1, ?, ?, ?, ?, ?, ?)"),
                        {r.at(1), r.at(2), r.at(3), mobile, r.at(4), r.at(6)});
                }
                plain.run(QStringLiteral("commit"));
            });
        }
        Bench::report(QStringLiteral("buyer import of %1 orders").arg(kOrders),
            chunk == 1 ? QStringLiteral("one transaction per row") : QStringLiteral("chunks of %1 rows").arg(chunk),
            ours, QStringLiteral("plain lookups by id and inserts in one transaction"), reference);
    }
    // The small table and its rows are still in memory here, which is why each step of the export
    // measures from its own base line.
    bigExport(folder.path());
    return 0;
}

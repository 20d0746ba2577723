/*
 * Checks that sale bills are read from layout files, printed to PDF and copied as JSON, by running
 * the shop code against a fixture and examining what comes out. Each test gets a fresh fixture
 * folder and database content from init(), usually adds a sale through addSale(), sends
 * BillPrinter's output to a file in that folder and reads the PDF back through PdfTools. Messages
 * the shop code shows are announced to the fixture before the call that raises them, and cleanup()
 * verifies them. The output file set on BillPrinter is shared static state, so it is set before
 * printing and cleared after each test.
 */
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "shop/BillPrinter.h"
#include "shop/logic/SaleBill.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TestMain.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QRadioButton>
#include <QPrinter>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// Copied into the fixture folder by init(). The first entry has to stay SaleBill.rmf, because
// shippedLayoutsRead() takes kLayouts[0] for its page size check.
const QStringList kLayouts {QStringLiteral("SaleBill.rmf"), QStringLiteral("SaleBill2.rmf"),
    QStringLiteral("SaleBill3.rmf"), QStringLiteral("SaleBill4.rmf"), QStringLiteral("SmallBill.rmf"),
    QStringLiteral("SmallBill2.rmf")};

/// pdftotext's text comes in Unicode form KC ("：" reads ":"); the CJK font maps a few characters (民) to their
/// radical forms, which the expected texts avoid.
QString kc(const QString& text)
{
    // Apply this to the expected text only, as the text from pdftotext is already in this form.
    // Texts made of ordinary characters and ASCII digits, such as sale numbers, match without it.
    return text.normalized(QString::NormalizationForm_KC);
}

} // namespace

/** Sale bills: the shipped layouts, printing to PDF read back by pdftotext, the JSON copy. */
class SaleBillTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so a row never sees a layout file changed by the row before it.
    void init();
    void cleanup();

    void shippedLayoutsRead();
    // QtTest pairs a function with its table by the _data suffix, so the two names must change
    // together.
    void companyVariables_data();
    void companyVariables();
    void billPrintsSaleCustomerLinesAndTotal();
    void longSaleFlowsOverPages();
    void everyListedBillPrintsOnce();
    void missingLayoutPrintsNothing();
    void layoutNumbersOutOfRangeAreRefusedWithTheirLine_data();
    void layoutNumbersOutOfRangeAreRefusedWithTheirLine();
    void pageSettingsWrittenBack();
    void pageSetupDialogSavesIntoTheLayout();
    void jsonCopyParsesWhateverTheBarcode();
    void jsonCopyNeedsLines();

private:
    // Adds goods and a sale with the given number of lines and returns saleNo, so that calls can
    // stand inside a list. Line i has amount i and money i × price: three lines at 12.5 give 12.5
    // + 25 + 37.5 = 75.
    QString addSale(const QString& saleNo, int lines, double price = 12.5);
    QString pdf(const QString& name) const { return m_shop->folder().file(name); }

    // Owns the folder, the database content and the message expectations of the running test. It
    // is replaced in init() and released in cleanup().
    std::unique_ptr<ShopFixture> m_shop;
    // Key of the customer inserted by init(); addSale() writes it into the sale so that the bill
    // has customer details to print.
    int m_customId = 0;
};

void SaleBillTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // Tests work on these copies, so those that rewrite a layout leave the shipped file alone.
    for (const QString& name : kLayouts)
        QVERIFY(QFile::copy(AppFolder::shippedFolder() + QLatin1Char('/') + name, m_shop->folder().file(name)));
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, CustomCompany, ContactTel, nodeId) values (?, ?, ?, 1)"),
        {QStringLiteral("张三"), QStringLiteral("远山贸易"), QStringLiteral("010-5550001")});
    m_customId = q.lastInsertId().toInt();
    // Any company row already there is removed first, which leaves the one inserted below as the
    // only source for the company name, address and telephone on the bills.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_CompanyName")));
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CompanyName (CompanyName, CompanyAddress, CompanyTel, CompanyFax) "
                       "values (?, ?, ?, ?)"),
        {QStringLiteral("和丰商行"), QStringLiteral("东街8号"), QStringLiteral("0571-1234"), QString()}));
}

void SaleBillTest::cleanup()
{
    BillPrinter::setOutputFile({});
    // The result and the problem text are taken out before the fixture is destroyed. The check
    // comes last because a failing QVERIFY2 returns at once, which would leave the fixture alive
    // past this test.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    QVERIFY2(kept, qPrintable(problems));
}

QString SaleBillTest::addSale(const QString& saleNo, int lines, double price)
{
    QList<ShopFixture::Line> rows;
    for (int i = 1; i <= lines; ++i) {
        const int goods = ShopFixture::addGoods(QStringLiteral("商品%1号").arg(i), 0,
            {{QStringLiteral("GoodsNo"), QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0'))},
                {QStringLiteral("GoodsBar"), QStringLiteral("69%1").arg(i)}});
        rows << ShopFixture::Line {goods, double(i), SSWR(i * price), 3.0};
    }
    ShopFixture::addSale(saleNo, rows);
    // The customer and the remark are not part of the fixture's addSale() call, so they are
    // written into the master row afterwards.
    Db::exec(db(), QStringLiteral("update S_SaleMaster set CustomId = ?, SaleRemark = ? where SaleNo = ?"),
        {m_customId, QStringLiteral("门店自提"), saleNo});
    return saleNo;
}

void SaleBillTest::shippedLayoutsRead()
{
    for (const QString& name : kLayouts) {
        QString error;
        const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(m_shop->folder().file(name), &error);
        QVERIFY2(layout, qPrintable(name + error));
        QVERIFY(!layout->columns.isEmpty());
        QVERIFY(!layout->header.isEmpty());
    }
    const std::optional<SaleBill::Layout> bill = SaleBill::readLayout(m_shop->folder().file(kLayouts[0]));
    QCOMPARE(bill->pageMm, QSizeF(240, 140));
    QString error;
    // A file that does not exist yields an empty optional and fills the error text, here compared
    // word for word.
    QVERIFY(!SaleBill::readLayout(m_shop->folder().file(QStringLiteral("none.rmf")), &error));
    QCOMPARE(error, QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。"));
}

void SaleBillTest::companyVariables_data()
{
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("telText");
    QTest::addColumn<QString>("addressText");
    QTest::newRow("none") << "" << "" << "" << "" << "";
    // The telephone part keeps its three trailing spaces even when no fax follows; in the row
    // "both" the same spaces separate the two parts. An empty number or address leaves out its
    // label as well.
    QTest::newRow("tel") << "123" << "" << "东街" << "电话：123   " << "地址：东街";
    QTest::newRow("fax") << "" << "456" << "" << "传真：456" << "";
    QTest::newRow("both") << "123" << "456" << "" << "电话：123   传真：456" << "";
}

void SaleBillTest::companyVariables()
{
    QFETCH(QString, tel);
    QFETCH(QString, fax);
    QFETCH(QString, address);
    QFETCH(QString, telText);
    QFETCH(QString, addressText);
    const QVariantMap v = SaleBill::companyVariables(QStringLiteral("店"), address, tel, fax);
    QCOMPARE(v.value(QStringLiteral("companytel")).toString(), telText);
    QCOMPARE(v.value(QStringLiteral("companyaddress")).toString(), addressText);
    // Text that is not a number gives an empty string rather than the label with nothing after it.
    QCOMPARE(SaleBill::capitalTotal(QStringLiteral("abc")), QString());
    QCOMPARE(SaleBill::capitalTotal(1005.07), QStringLiteral("（人民币大写）：") + GetCmoney(1005.07));
}

void SaleBillTest::billPrintsSaleCustomerLinesAndTotal()
{
    const QString saleNo = addSale(QStringLiteral("202405100001"), 3);
    const QString file = pdf(QStringLiteral("bill.pdf"));
    BillPrinter::setOutputFile(file);
    QVERIFY(BillPrinter::printSale(nullptr, m_shop->folder().file(QStringLiteral("SaleBill.rmf")), saleNo,
        BillPrinter::Output::Direct));
    const QString text = PdfTools::text(file);
    const double total = ShopFixture::value(QStringLiteral("select SaleMoney from S_SaleMaster where SaleNo = ?"),
        {saleNo}).toDouble();
    QCOMPARE(total, 75.0); // 12.5 + 25 + 37.5
    // The amount in words is searched for from 币 on, because 民 just before it may come back as
    // another character. The date 2024-05-01 is not taken from the sale number, which begins with
    // 20240510.
    for (const QString& expected : {saleNo, QStringLiteral("远山贸易张三"), QStringLiteral("和丰商行销售单"),
             QStringLiteral("商品1号"), QStringLiteral("商品2号"), QStringLiteral("商品3号"), QStringLiteral("37.50"),
             QStringLiteral("合计金额：75.00"), QStringLiteral("币大写）：") + GetCmoney(total),
             QStringLiteral("地址：东街8号"), QStringLiteral("电话：0571-1234"), QStringLiteral("门店自提"),
             QStringLiteral("2024-05-01")})
        QVERIFY2(text.contains(kc(expected)), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    QCOMPARE(PdfTools::pages(file), 1);
    QVERIFY(PdfTools::landscape(file));
    // Printing changes nothing of the sale.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave where SaleNo = ?"), {saleNo}), 3);

    // The same sale goes through a narrow layout, into a second file so that the first PDF is not
    // overwritten. This one must come out in portrait, with the shorter label for the total.
    const QString small = pdf(QStringLiteral("small.pdf"));
    BillPrinter::setOutputFile(small);
    QVERIFY(BillPrinter::printSale(nullptr, m_shop->folder().file(QStringLiteral("SmallBill.rmf")), saleNo,
        BillPrinter::Output::Direct));
    QVERIFY(!PdfTools::landscape(small));
    QVERIFY(PdfTools::text(small).contains(kc(QStringLiteral("合计：75.00"))));
}

void SaleBillTest::longSaleFlowsOverPages()
{
    // With a price of 1, line i costs i, so the total is 200 × 201 / 2 = 20100, the sum expected
    // on the last page.
    const QString saleNo = addSale(QStringLiteral("202405100002"), 200, 1);
    const QString file = pdf(QStringLiteral("long.pdf"));
    BillPrinter::setOutputFile(file);
    QVERIFY(BillPrinter::printSale(nullptr, m_shop->folder().file(QStringLiteral("SaleBill.rmf")), saleNo,
        BillPrinter::Output::Direct));
    const int pages = PdfTools::pages(file);
    QVERIFY2(pages > 5, qPrintable(QString::number(pages)));
    const QString text = PdfTools::text(file);
    // The closing 号 keeps the search exact: 商品1号 is not found inside 商品11号, so a lost line cannot
    // hide behind a longer number.
    for (int i = 1; i <= 200; ++i)
        QVERIFY2(text.contains(QStringLiteral("商品%1号").arg(i)), qPrintable(QString::number(i)));
    // The header repeats on every page; the sums follow the last line only.
    for (int page = 1; page <= pages; ++page)
        QVERIFY(PdfTools::text(file, page).contains(saleNo));
    QVERIFY(PdfTools::text(file, pages).contains(kc(QStringLiteral("合计金额：20100.00"))));
    QVERIFY(!PdfTools::text(file, 1).contains(QStringLiteral("合计金额")));
}

void SaleBillTest::everyListedBillPrintsOnce()
{
    // The third number is never added to the database. It stands between existing sales to show
    // that the bill after it is still printed.
    const QStringList sales {addSale(QStringLiteral("202405100003"), 2), addSale(QStringLiteral("202405100004"), 1),
        QStringLiteral("202405109999"), addSale(QStringLiteral("202405100005"), 3)};
    const QString file = pdf(QStringLiteral("all.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // The one that is gone is reported and the loop goes on.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("您可能没有正确安装打印机！\r\n该销售单已不存在。"));
    // The result counts the bills printed, not the numbers passed in: four go in and three come
    // out. The pages follow the order of the list, so page 3 holds sales[3].
    QCOMPARE(BillPrinter::printSales(&printer, m_shop->folder().file(QStringLiteral("SaleBill.rmf")), sales), 3);
    QCOMPARE(PdfTools::pages(file), 3);
    QVERIFY(PdfTools::text(file, 1).contains(sales[0]));
    QVERIFY(PdfTools::text(file, 2).contains(sales[1]));
    QVERIFY(PdfTools::text(file, 3).contains(sales[3]));
}

void SaleBillTest::missingLayoutPrintsNothing()
{
    const QString saleNo = addSale(QStringLiteral("202405100006"), 1);
    const QString file = pdf(QStringLiteral("missing.pdf"));
    BillPrinter::setOutputFile(file);
    // A missing layout is reported with this text alone and no icon, unlike a refused number,
    // which arrives as a warning with a sentence about the printer in front.
    m_shop->messages().expect(MsgIcon::None, QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。"));
    QVERIFY(!BillPrinter::printSale(nullptr, m_shop->folder().file(QStringLiteral("SaleBill9.rmf")), saleNo,
        BillPrinter::Output::Direct));
    QVERIFY(!QFile::exists(file));
}

void SaleBillTest::layoutNumbersOutOfRangeAreRefusedWithTheirLine_data()
{
    // Each row replaces one line of a shipped layout: "line" finds it by its start, "hostile"
    // takes its place, and the last three columns are the name, value and range the refusal must
    // quote. The value is quoted as spelled in the file, so 2.77778e+64 is not reformatted.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line"); // the start of the line replaced
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("range");
    const QString bill = QStringLiteral("SaleBill.rmf");
    const QString column = QStringLiteral("Column6=");
    // Two billion decimals took 9 GB; a number past int was converted to one.
    QTest::newRow("two billion decimals") << bill << column << "Column6=数量;SaleSlaveAmount;18;right;2000000000"
                                          << "小数位数" << "2000000000" << "0至10";
    QTest::newRow("decimals past int") << bill << column << "Column6=数量;SaleSlaveAmount;18;right;2.77778e+64"
                                       << "小数位数" << "2.77778e+64" << "0至10";
    // A fraction inside the range is refused too, and the range text then adds that a whole number
    // is needed.
    QTest::newRow("half a decimal") << bill << column << "Column6=数量;SaleSlaveAmount;18;right;2.5" << "小数位数"
                                    << "2.5" << "0至10的整数";
    QTest::newRow("negative column width") << bill << column << "Column6=数量;SaleSlaveAmount;-18;right;2" << "列宽"
                                           << "-18" << "0至2000";
    // Pages of these sizes came out on A4 as if all were well.
    QTest::newRow("page width NaN") << bill << "Width=" << "Width=nan" << "纸张宽度" << "nan" << "10至2000";
    QTest::newRow("page height infinite") << bill << "Height=" << "Height=inf" << "纸张高度" << "inf" << "10至2000";
    QTest::newRow("page a kilometre wide") << bill << "Width=" << "Width=1e9" << "纸张宽度" << "1e9" << "10至2000";
    QTest::newRow("page of no width") << bill << "Width=" << "Width=1e-300" << "纸张宽度" << "1e-300" << "10至2000";
    // The value quoted here is a sum and not the text of the line: the new right margin of 235 and
    // the layout's left margin of 10 make 245, which must be less than the page width of 240.
    QTest::newRow("margins wider than the page")
        << bill << "Right=" << "Right=235" << "左右边距之和" << "245" << "小于240";
    QTest::newRow("table font of a billion points") << bill << "FontSize=" << "FontSize=1e9" << "字号" << "1e9"
                                                    << "1至400";
    QTest::newRow("header line of no size") << bill << "Line1=center" << "Line1=center;bold;0;[CompanyName]销售单"
                                            << "字号" << "0" << "1至400";
    // The cheque layout goes through the same reader. Its rows stop after the readLayout() check,
    // since it is no sale bill to print.
    QTest::newRow("cheque field far off the paper")
        << "primarycheck.rmf" << "Field1=" << "Field1=dxn;98e9;13;11" << "横向位置" << "98e9" << "-2000至2000";
    QTest::newRow("cheque field of infinite points")
        << "primarycheck.rmf" << "Field2=" << "Field2=dxy;128;13;-inf" << "字号" << "-inf" << "1至400";
}

void SaleBillTest::layoutNumbersOutOfRangeAreRefusedWithTheirLine()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, hostile);
    QFETCH(QString, what);
    QFETCH(QString, text);
    QFETCH(QString, range);
    const QString path = m_shop->folder().file(file);
    // The result is ignored because primarycheck.rmf is not among the layouts init() copies, so
    // there may be nothing to remove.
    QFile::remove(path);
    QFile shipped(AppFolder::shippedFolder() + QLatin1Char('/') + file);
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(shipped.readAll()).split(QLatin1Char('\n'));
    int number = 0;
    // Only the first matching line is replaced, since the loop ends once number is set. Numbers
    // count from 1, as in the message, so 0 still means that nothing matched.
    for (int i = 0; i < lines.size() && number == 0; ++i) {
        if (lines[i].startsWith(line)) {
            lines[i] = hostile;
            number = i + 1;
        }
    }
    QVERIFY(number > 0);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    out.close();
    // The last arg() call fills %3 to %5 in one pass, so a percent sign in one of these texts
    // would not be taken for another placeholder.
    const QString refusal = QStringLiteral("报表文件“%1”第%2行的%3“%4”超出范围（%5），请修改后再打印。")
                                .arg(file)
                                .arg(number)
                                .arg(what, text, range);
    QString error;
    QVERIFY(!SaleBill::readLayout(path, &error));
    QCOMPARE(error, refusal);
    if (file != QLatin1String("SaleBill.rmf"))
        return;
    // "打印预览" and printing say so at once, and print nothing.
    const QString saleNo = addSale(QStringLiteral("202405100009"), 2);
    const QString pdfFile = pdf(QStringLiteral("hostile.pdf"));
    BillPrinter::setOutputFile(pdfFile);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("您可能没有正确安装打印机！\r\n") + refusal);
    // The time limit shows that the number is refused before any work in proportion to it begins,
    // such as formatting two billion decimals.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!BillPrinter::printSale(nullptr, path, saleNo, BillPrinter::Output::Direct));
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!QFile::exists(pdfFile));
}

void SaleBillTest::pageSettingsWrittenBack()
{
    const QString file = m_shop->folder().file(QStringLiteral("SaleBill2.rmf"));
    // The four margins differ, so a mix-up of left, top, right and bottom would show when they are
    // read back.
    QVERIFY(SaleBill::writePage(file, QSizeF(210, 297), QMarginsF(5, 6, 7, 8)));
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(file);
    QVERIFY(layout);
    QCOMPARE(layout->pageMm, QSizeF(210, 297));
    QCOMPARE(layout->marginsMm, QMarginsF(5, 6, 7, 8));
    QCOMPARE(layout->columns.size(), 9); // the rest is kept
    QCOMPARE(layout->footer.size(), 3);
    QPrinter printer(QPrinter::HighResolution);
    BillPrinter::applyPage(&printer, *layout);
    // The size in millimetres is rounded before comparing, as the printer may hold it in other
    // units. 210 is less than 297, hence portrait.
    QCOMPARE(printer.pageLayout().pageSize().size(QPageSize::Millimeter).toSize(), QSize(210, 297));
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

void SaleBillTest::pageSetupDialogSavesIntoTheLayout()
{
    const QString file = m_shop->folder().file(QStringLiteral("SaleBill3.rmf"));
    // pageSetup() blocks while its dialog is open, so the message and the dialog's handler are
    // both registered before the call. The handler makes the user's change and then accepts. It
    // captures user by value because it runs later, from within the dialog's event loop.
    const auto setUp = [&](const std::function<void(QWidget*)>& user) {
        m_shop->messages().expectPrefix(MsgIcon::Information, QStringLiteral("默认的打印纸宽度和高度分别为24厘米和14厘米"));
        ModalDriver::whenModal("QPageSetupDialog", [user](QWidget* dialog) {
            user(dialog);
            static_cast<QDialog*>(dialog)->accept();
        });
        return BillPrinter::pageSetup(nullptr, file);
    };
    // Margins changed, paper left: the layout's own 240 × 140 stays.
    QVERIFY(setUp([](QWidget* dialog) { dialog->findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"))->setValue(15); }));
    std::optional<SaleBill::Layout> layout = SaleBill::readLayout(file);
    QVERIFY(layout);
    QCOMPARE(layout->pageMm.toSize(), QSize(240, 140));
    QCOMPARE(qRound(layout->marginsMm.left()), 15);
    QCOMPARE(layout->columns.size(), 8);
    // A4 chosen.
    QVERIFY(setUp([](QWidget* dialog) {
        auto* sizes = dialog->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        // The match is on the start of the entry, since the list may show dimensions after the
        // name.
        sizes->setCurrentIndex(sizes->findText(QStringLiteral("A4"), Qt::MatchStartsWith));
        // The layout was wider than high until now, so portrait is chosen as well to get 210 × 297
        // and not the sides swapped.
        dialog->findChild<QRadioButton*>(QStringLiteral("portrait"))->click();
    }));
    layout = SaleBill::readLayout(file);
    QCOMPARE(layout->pageMm.toSize(), QSize(210, 297));
    // No dialog handler is registered here: without a layout file, pageSetup() has to report the
    // problem and return false without waiting for a user.
    m_shop->messages().expect(MsgIcon::None, QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。"));
    QVERIFY(!BillPrinter::pageSetup(nullptr, m_shop->folder().file(QStringLiteral("none.rmf"))));
}

void SaleBillTest::jsonCopyParsesWhateverTheBarcode()
{
    const QString saleNo = addSale(QStringLiteral("202405100007"), 2);
    // A quote and a backslash are the characters that would end or distort a JSON string if they
    // were copied unescaped.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsBar = ? where GoodsNo = 'G0001'"),
        {QStringLiteral("a\"b\\c")});
    Db::exec(db(), QStringLiteral("update S_SaleSlave set SaleSlavePoint = 1.5 where SaleNo = ?"), {saleNo});
    // German writes 12.5 as 12,5, and in JSON that comma would split the number in two. The copy
    // must therefore format numbers independently of the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    m_shop->messages().expect(MsgIcon::None, QStringLiteral("复制完成。"));
    QVERIFY(BillPrinter::copyLines(saleNo));
    QLocale::setDefault(QLocale::c());
    const QString text = QGuiApplication::clipboard()->text();
    // The exact layout is compared, including the space before the first comma and the line break
    // between records, so a change in spacing fails here even if the JSON stays valid.
    QVERIFY2(text.startsWith(QStringLiteral("{\"qvsaledata\":[{\"bar\":\"a\\\"b\\\\c\" ,\"price\":12.50, "
                                            "\"amount\":1.00,\"salemoney\":12.50,\"point\":1.50},\r\n{")),
        qPrintable(text));
    QByteArray out;
    // A real JSON parser reads the text as well. The second line has amount 2 and money 2 × 12.5 =
    // 25, which Python prints as 2.0 and 25.0.
    QVERIFY(ShopFixture::python(QStringLiteral("import json,sys\n"
                                               "d=json.loads(sys.argv[1])['qvsaledata']\n"
                                               "print(len(d), d[0]['bar'], d[1]['salemoney'], d[1]['amount'])"),
        {text}, &out));
    QCOMPARE(QString::fromUtf8(out).trimmed(), QStringLiteral("2 a\"b\\c 25.0 2.0"));
}

void SaleBillTest::jsonCopyNeedsLines()
{
    ShopFixture::addSale(QStringLiteral("202405100008"), {});
    // A known text is put on the clipboard first, to show that a refused copy leaves it alone,
    // both for a sale without lines and for a number that does not exist.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(!BillPrinter::copyLines(QStringLiteral("202405100008")));
    QVERIFY(!BillPrinter::copyLines(QStringLiteral("nothing")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

ORVANE_TEST_CLASS(SaleBillTest)
#include "tst_salebill.moc"

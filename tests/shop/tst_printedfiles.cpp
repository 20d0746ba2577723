/*
 * Drives the shop's printing and exporting windows and reads back the PDFs they leave. Before
 * every test row a new shop folder is set up with the shipped templates and a fixed clock, and a
 * string column then picks the window class to drive. Expected messages and file names are queued
 * before the click that uses them, and cleanup checks that the messages came. The PDF is found
 * through the queued file name, the printer's output file or the recorded previews, and its text,
 * word boxes and page size are compared with what the window was given.
 */
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/BillPrinter.h"
#include "shop/ManGoodsBuy.h"
#include "shop/ManGoodsSale.h"
#include "shop/ManIncomeList.h"
#include "shop/ManPayoutList.h"
#include "shop/PrintCheck.h"
#include "shop/PrintCover.h"
#include "shop/PrintExpress.h"
#include "shop/ShopContext.h"
#include "shop/StatCustomSale.h"
#include "shop/StatGoodsSale.h"
#include "shop/StatPayout.h"
#include "shop/StatSaleMonth.h"
#include "shop/logic/Waybill.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// Ends the whole run through qFatal when a setup statement fails, so a broken insert cannot pass
// for a wrong printout. In a plain helper like this a QtTest check would only return to the caller
// and let the test go on.
void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    if (!Db::exec(db(), sql, values, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

// Characters that CJK fonts draw with the glyph of a radical (角 ⾓, 至 ⾄, 长 ⻓, 民 ⺠, 广 ⼴, 大 ⼤, 文 ⽂).
const QString kShared = QStringLiteral("广大文至长民角");

// The CJK radicals (U+2E80–U+2FDF) a text holds.
QString radicalsIn(const QString& text)
{
    QString found;
    for (const QChar c : text) {
        // The range covers two neighbouring Unicode blocks, the CJK Radicals Supplement and the
        // Kangxi Radicals. ⾓ (U+2F93) is caught, while the ordinary character 角 (U+89D2) lies far
        // above the range and passes.
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            found += c;
    }
    return found;
}

int addCustomer(const QString& name, const QString& address)
{
    exec(QStringLiteral("insert into S_CustomInfo (CustomName, CompanyAddress, CustomCompany) values (?, ?, ?)"),
        {name, address, QStringLiteral("广大文化长民公司")});
    // The highest id is taken as the row just inserted, which holds as long as ids grow and
    // nothing else adds customers between the two statements.
    return ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

void copyShipped(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to overwrite, so a file already standing at the target has to go first;
    // the folder is made beforehand because copy does not create it either.
    QFile::remove(to);
    if (!QFile::copy(AppFolder::shippedFolder() + from, to))
        qFatal("cannot copy %s", qPrintable(from));
}

} // namespace

/**
 * The files the shop's windows write and open: a file nothing on the desktop opens is named to the user, PDFs read
 * back as written, and grid printouts keep their heading where the window puts it.
 */
class PrintedFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void filesNothingOpensAreNamed_data();
    void filesNothingOpensAreNamed();
    void pdfTextReadsBackAsWritten_data();
    void pdfTextReadsBackAsWritten();
    void gridHeadingsStandWhereTheWindowPutsThem_data();
    void gridHeadingsStandWhereTheWindowPutsThem();
    void aPreviewWithoutHeadingKeepsItsCaption();

private:
    // Made anew by init and destroyed by cleanup, so no row sees files, database rows or queued
    // messages of another.
    std::unique_ptr<ShopFixture> m_shop;
};

// Builds the fixture first, since its folder is the target of the cheque template, then fixes the
// date and puts the three templates in place that the windows open or print with.
void PrintedFilesTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    Clock::setFixed(QDateTime(QDate(2026, 4, 20), QTime(9, 0)));
    copyShipped(QStringLiteral("primarycheck.rmf"), m_shop->folder().file(QStringLiteral("primarycheck.rmf")));
    copyShipped(QStringLiteral("信封/信封模板.ini"), TFPrintCover::templateFile());
    copyShipped(
        QStringLiteral("快递单/通用快递单.ini"), TFPrintExpress::templateFolder() + QStringLiteral("通用快递单.ini"));
}

// The order matters. The output file is cleared because it is set on BillPrinter itself and would
// otherwise last into the next row. Objects waiting for deleteLater are destroyed while the shop
// still exists. The outcome of the messages is copied to locals before the fixture that owns them
// goes, and it is checked last because a failing QVERIFY2 returns at once and would skip the
// teardown.
void PrintedFilesTest::cleanup()
{
    BillPrinter::setOutputFile({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

void PrintedFilesTest::filesNothingOpensAreNamed_data()
{
    // The strings must match the comparisons in the test body; a name that matches none of them
    // falls into its last branch and drives the monthly sales window.
    QTest::addColumn<QString>("window");
    QTest::newRow("cheque: 修改模板") << "cheque";
    QTest::newRow("waybill: 修改模板") << "waybill";
    QTest::newRow("envelope: 修改信封模板") << "envelope";
    QTest::newRow("monthly sales: 导出该图表到word") << "chart";
}

void PrintedFilesTest::filesNothingOpensAreNamed()
{
    QFETCH(QString, window);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // Handed to the desktop as the program does: offscreen, no program takes any file.
    dialogs.toDesktop = true;
    ScriptedMessages& m = m_shop->messages();
    // Queues the exact warning for one file, with the path in the platform's separators. It is
    // called after the hint is queued and before the click, so that the expectations stand in the
    // order the messages come.
    const auto unopened = [&m](const QString& file) {
        m.expect(MsgIcon::Warning,
            QStringLiteral("无法打开文件：") + QDir::toNativeSeparators(file)
                + QStringLiteral("\n请确认电脑上装有能打开这类文件的程序。"));
    };
    QString file;
    if (window == QLatin1String("cheque")) {
        TFPrintCheck w;
        // The window lives on the stack, so closing must not delete it; the same holds for the
        // other windows created this way.
        w.setFreeOnClose(false);
        file = TFPrintCheck::templateFile();
        // Only the opening words of the hint are compared, so the rest of its text may change
        // without touching this test.
        m.expectPrefix(MsgIcon::Information, QStringLiteral("如果支票模板各项内容的位置没有对齐"));
        unopened(file);
        w.modifyClick();
    } else if (window == QLatin1String("waybill")) {
        TFPrintExpress w;
        w.setFreeOnClose(false);
        auto* list = child<QComboBox>(&w, "CB_BillList");
        list->setCurrentIndex(list->findText(QStringLiteral("通用快递单.ini")));
        // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the
        // signal is sent by hand to let the window react as to a real choice.
        emit list->activated(list->currentIndex());
        file = TFPrintExpress::templateFolder() + QStringLiteral("通用快递单.ini");
        m.expectPrefix(MsgIcon::Information, QStringLiteral("如果您打印的快递单各项内容的位置没有对齐"));
        unopened(file);
        w.modifyClick();
    } else if (window == QLatin1String("envelope")) {
        TFPrintCover w;
        w.setFreeOnClose(false);
        file = TFPrintCover::templateFile();
        m.expectPrefix(MsgIcon::Information, QStringLiteral("如果您打印的信封各项内容的位置没有对齐"));
        unopened(file);
        w.modifyClick();
    } else {
        TFStatSaleMonth w;
        w.setFreeOnClose(false);
        // The export does nothing until the months are counted, so the test waits for the count
        // before it queues the file and clicks.
        counted(&w);
        file = m_shop->folder().file(QStringLiteral("月份销售.pdf"));
        dialogs.queueFile(file);
        unopened(file);
        // The chart is written; only the opening failed, and said so.
        w.exportChartClick();
        QVERIFY(QFile::exists(file));
    }
    // Exactly one document went to the desktop, and it is the one the warning named.
    QCOMPARE(dialogs.openedDocuments, QStringList {file});
}

void PrintedFilesTest::pdfTextReadsBackAsWritten_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("cheque") << "cheque";
    QTest::newRow("waybill") << "waybill";
    QTest::newRow("envelope") << "envelope";
    QTest::newRow("monthly sales chart") << "chart";
    QTest::newRow("expense list printout") << "expenses";
}

// Each branch prints or exports through one window and leaves two things for the common part at
// the end: the path of the PDF and the texts that must be found in it. The inputs are full of the
// characters from kShared, since those are the ones that can come back as radicals.
void PrintedFilesTest::pdfTextReadsBackAsWritten()
{
    QFETCH(QString, window);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    QString pdf;
    QStringList written;
    if (window == QLatin1String("cheque")) {
        // The payee file is written and closed before the window is created, so that its one line
        // is there to be chosen as entry 0 below.
        QFile payees(ShopContext::appPath() + QStringLiteral("Checkskr.ini"));
        QVERIFY(payees.open(QIODevice::WriteOnly));
        payees.write(QStringLiteral("广大文至长民商行\n").toUtf8());
        payees.close();
        TFPrintCheck w;
        w.setFreeOnClose(false);
        // The amount is typed key by key. On paper 1234.5 must read 壹仟贰佰叁拾肆元伍角: one thousand, two
        // hundred, three tens, four yuan and five jiao.
        QTest::keyClicks(child<QLineEdit>(&w, "edtXX"), QStringLiteral("1234.5"));
        child<QComboBox>(&w, "cbbSkr")->setCurrentIndex(0);
        QVERIFY(w.printClick());
        // Without a preview value(0) gives an empty path instead of crashing, and the check for
        // the file further down then fails.
        pdf = dialogs.previewFiles.value(0);
        written = {QStringLiteral("广大文至长民商行"), QStringLiteral("壹仟贰佰叁拾肆元伍角")};
    } else if (window == QLatin1String("waybill")) {
        TFPrintExpress w;
        w.setFreeOnClose(false);
        w.setSjr(QStringLiteral("文民"), QStringLiteral("大连"), QStringLiteral("广东省"), QStringLiteral("广州市"),
            QStringLiteral("长至路大文街"), QStringLiteral("广大文化"), {}, QStringLiteral("13800002222"));
        auto* list = child<QComboBox>(&w, "CB_BillList");
        list->setCurrentIndex(list->findText(QStringLiteral("通用快递单.ini")));
        emit list->activated(list->currentIndex());
        pdf = m_shop->folder().file(QStringLiteral("waybill.pdf"));
        // The answer to the file dialog and the expected message both have to be queued before
        // pdfClick, which uses them while it runs.
        dialogs.queueFile(pdf);
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("快递单已保存到“%1”。").arg(pdf));
        QVERIFY(w.pdfClick());
        written = {QStringLiteral("长至路大文街"), QStringLiteral("广大文化"), QStringLiteral("大连")};
    } else if (window == QLatin1String("envelope")) {
        // The envelopes are printed for the customers listed in S_PrintCoverTemp, so the new
        // customer's id is put there; the one row gives the count of 1 expected from printCovers.
        exec(QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"),
            {addCustomer(QStringLiteral("文大民"), QStringLiteral("广州市长至路1号"))});
        pdf = m_shop->folder().file(QStringLiteral("envelopes.pdf"));
        // Sends the printout to a file instead of a printer. The setting outlives this window and
        // is taken back in cleanup.
        BillPrinter::setOutputFile(pdf);
        TFPrintCover w;
        w.setFreeOnClose(false);
        QCOMPARE(w.printCovers(false), 1);
        written = {QStringLiteral("广州市长至路1号"), QStringLiteral("广大文化长民公司"), QStringLiteral("文大民")};
    } else if (window == QLatin1String("chart")) {
        TFStatSaleMonth w;
        w.setFreeOnClose(false);
        pdf = m_shop->folder().file(QStringLiteral("chart.pdf"));
        // While the months are counted there is no chart to export.
        QVERIFY(!w.exportChartClick());
        counted(&w);
        dialogs.queueFile(pdf);
        QVERIFY(w.exportChartClick());
        // The chart's title: "2026-01-01至2026-12-31销售统计图".
        written = {QStringLiteral("至"), QStringLiteral("销售统计图")};
    } else {
        exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                            "values ('2026-04-02 10:00:00', '广大文至长民', 12.5)"));
        TFManPayoutList w;
        w.setFreeOnClose(false);
        child<QPushButton>(&w, "BB_Print")->click();
        pdf = dialogs.previewFiles.value(0);
        written = {QStringLiteral("广大文至长民"), QStringLiteral("支出费用列表")};
    }
    QVERIFY(QFile::exists(pdf));
    // As a reader copies it: the characters written, none of them turned into a radical.
    const QString text = PdfTools::rawText(pdf);
    QVERIFY2(radicalsIn(text).isEmpty(), qPrintable(radicalsIn(text) + QLatin1Char('\n') + text));
    for (const QString& expected : std::as_const(written))
        QVERIFY2(text.contains(expected), qPrintable(expected + QLatin1Char('\n') + text));
    // Guards against an empty success: if the PDF held none of the characters that can be swapped,
    // the search for radicals above would prove nothing. One of them is enough, such as 至 in the
    // chart's title.
    bool shared = false;
    for (const QChar c : kShared)
        shared = shared || text.contains(c);
    QVERIFY(shared);
}

void PrintedFilesTest::gridHeadingsStandWhereTheWindowPutsThem_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("heading"); // empty: none printed
    QTest::addColumn<int>("alignment");
    // No dates chosen: the heading names no range.
    QTest::newRow("expenses: centred") << "expenses"
                                       << "支出费用列表" << int(Qt::AlignHCenter);
    QTest::newRow("other income: at the left") << "income"
                                               << "其它收入列表" << int(Qt::AlignLeft);
    // The alignment of 0 is only a filler here, because the test returns before it looks at the
    // alignment when the heading is empty.
    QTest::newRow("customer statistics: no heading") << "customers" << QString() << 0;
    QTest::newRow("purchases") << "purchases"
                               << "入库单列表" << int(Qt::AlignHCenter);
    QTest::newRow("sales list") << "sales"
                                << "销售单列表" << int(Qt::AlignHCenter);
    QTest::newRow("expense items") << "expenseItems"
                                   << "支出项目统计" << int(Qt::AlignHCenter);
    QTest::newRow("goods summary") << "goodsSummary"
                                   << "商品销售汇总" << int(Qt::AlignHCenter);
    QTest::newRow("expenses of April: the range") << "expensesOfApril"
                                                  << "2026-04-01至2026-04-30支出费用列表" << int(Qt::AlignHCenter);
}

// Prints one list through the window named by the row and works out from the word boxes of page 1
// what the top line says and where it stands.
void PrintedFilesTest::gridHeadingsStandWhereTheWindowPutsThem()
{
    QFETCH(QString, window);
    QFETCH(QString, heading);
    QFETCH(int, alignment);
    // One expense, one other income and one sale are stored for every row, so that the lists built
    // from them have something to print.
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2026-04-02 10:00:00', '电费', 12.5)"));
    exec(QStringLiteral("insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                        "values ('2026-04-02 10:00:00', '房租', 800)"));
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), ShopFixture::addType(QStringLiteral("饮料")));
    ShopFixture::addSale(QStringLiteral("202604020001"), {{cola, 2, 5, 1.5}});
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    std::unique_ptr<FormBase> w;
    // The prefix takes in both "expenses" and "expensesOfApril". "expenseItems" does not match it,
    // since the comparison is case-sensitive and its eighth letter is I, not s.
    if (window.startsWith(QLatin1String("expenses")))
        w = std::make_unique<TFManPayoutList>();
    else if (window == QLatin1String("income"))
        w = std::make_unique<TFManIncomeList>();
    else if (window == QLatin1String("purchases"))
        w = std::make_unique<TFManGoodsBuy>();
    else if (window == QLatin1String("sales"))
        w = std::make_unique<TFManGoodsSale>();
    else if (window == QLatin1String("expenseItems"))
        w = std::make_unique<TFStatPayout>();
    else if (window == QLatin1String("goodsSummary"))
        w = std::make_unique<TFStatGoodsSale>();
    else
        w = std::make_unique<TFStatCustomSale>();
    w->setFreeOnClose(false);
    if (window == QLatin1String("expensesOfApril")) {
        // Choosing the dates alone is not enough; the click on btnStat makes the list use them,
        // and only then does the heading carry the range.
        DatePicking::setRange(w.get(), QDate(2026, 4, 1), QDate(2026, 4, 30));
        child<QPushButton>(w.get(), "btnStat")->click();
    }
    counted(w.get());
    // Three of the windows print through a method of their own class, found by the cast; the
    // others have a button named BB_Print.
    if (auto* purchases = dynamic_cast<TFManGoodsBuy*>(w.get()))
        purchases->printListClick();
    else if (auto* sales = dynamic_cast<TFManGoodsSale*>(w.get()))
        sales->printListClick();
    else if (auto* goods = dynamic_cast<TFStatGoodsSale*>(w.get()))
        goods->groupClick();
    else
        child<QPushButton>(w.get(), "BB_Print")->click();
    const QString pdf = dialogs.previewFiles.value(0);
    QVERIFY(QFile::exists(pdf));
    const QList<PdfTools::Word> words = PdfTools::words(pdf, 1);
    QVERIFY(!words.isEmpty());
    // The heading line: the first words on the page, above the column titles.
    const qreal top = words.first().box.top();
    QString line;
    QRectF box;
    for (const PdfTools::Word& word : words) {
        // Words whose tops differ by less than 2 count as one line: with the first top at 50, a
        // word at 51.5 joins and one at 52 does not. The texts are joined without spaces, so it
        // does not matter into how many words the PDF splits the heading.
        if (std::abs(word.box.top() - top) < 2) {
            line += word.text;
            // A null box means that no word has been taken yet; uniting with it would be
            // meaningless, so the first word's box is used as it is.
            box = box.isNull() ? word.box : box.united(word.box);
        }
    }
    const qreal pageWidth = PdfTools::pageSize(pdf).width();
    if (heading.isEmpty()) {
        // The grid's titles come first.
        QVERIFY2(
            line.startsWith(QStringLiteral("序号")) || line.contains(QStringLiteral("所属目录")), qPrintable(line));
        QVERIFY(!PdfTools::text(pdf).contains(QStringLiteral("客户销售统计")));
        return;
    }
    QCOMPARE(line, heading);
    // On a page 600 wide, a heading at the left must start before 90, and a centred one must have
    // its middle between 270 and 330.
    if (alignment == Qt::AlignLeft)
        QVERIFY2(box.left() < pageWidth * 0.15, qPrintable(QString::number(box.left())));
    else
        QVERIFY2(
            std::abs(box.center().x() - pageWidth / 2) < pageWidth * 0.05, qPrintable(QString::number(box.left())));
}

void PrintedFilesTest::aPreviewWithoutHeadingKeepsItsCaption()
{
    // "客户销售统计" prints its list without a heading; its preview on the screen is still captioned as a preview, not
    // left without a caption (the window manager shows the program's name then).
    QPrinter printer;
    // The expected caption is read from a preview dialog that is never shown, so the test does not
    // depend on the language Qt uses for it.
    const QString previewCaption = QPrintPreviewDialog(&printer).windowTitle();
    QVERIFY(!previewCaption.isEmpty());
    TFStatCustomSale w;
    w.setFreeOnClose(false);
    counted(&w);
    // This text stays if no preview appears, and the comparison at the end then fails instead of
    // passing by chance.
    QString caption = QStringLiteral("(not shown)");
    // The handler is set before the click because the click returns only when the modal preview
    // has closed. No scripted file dialogs are set up in this test, so the real preview opens and
    // is read here.
    ModalDriver::whenModal("QPrintPreviewDialog", [&caption](QWidget* preview) {
        caption = preview->windowTitle();
        static_cast<QDialog*>(preview)->reject();
    });
    child<QPushButton>(&w, "BB_Print")->click();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(caption, previewCaption);
}

ORVANE_TEST_CLASS(PrintedFilesTest)

#include "tst_printedfiles.moc"

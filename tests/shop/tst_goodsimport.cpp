/*
 * Exercises the import of goods lists from Excel sheets into the table S_GoodsLib, both by calling
 * GoodsImporter directly and by driving the window TFGoodsImport. A direct test writes or takes a
 * workbook, opens it, maps its titles to fields with autoMap, passes that map to run, and then
 * compares the Outcome and the stored rows. A window test queues the file choices and expected
 * messages before the action that uses them, because the dialogs are answered from a script. The
 * fixture, the goods type and the fixed clock are set up anew around each test, while the
 * temporary folder is shared by them all.
 */
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/SafeFiles.h"
#include "platform/logic/Workbook.h"
#include "shop/GoodsImport.h"
#include "shop/logic/GoodsImporter.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/BadWorkbooks.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A workbook written by openpyxl: rows of values, null for an empty cell or row; {"d": "yyyy-mm-dd"} a date cell,
// {"dt": "yyyy-mm-ddThh:mm:ss"} a date-time cell.
bool writeXlsx(const QString& path, const QJsonArray& rows, const QString& sheet = QStringLiteral("Sheet1"))
{
    // The script gets the target path, the JSON file and the sheet title as arguments, so no cell
    // text has to be quoted inside Python source. A null row becomes an append of an empty list,
    // which still moves openpyxl one row down; the row numbers expected in the error messages
    // depend on that.
    return ShopFixture::python(
        QStringLiteral("import sys,json,datetime,openpyxl\n"
                       "wb=openpyxl.Workbook(); ws=wb.active; ws.title=sys.argv[3]\n"
                       "def cell(v):\n"
                       "  if isinstance(v,dict) and 'd' in v: return datetime.date.fromisoformat(v['d'])\n"
                       "  if isinstance(v,dict) and 'dt' in v: return datetime.datetime.fromisoformat(v['dt'])\n"
                       "  return v\n"
                       "for r in json.loads(open(sys.argv[2],encoding='utf-8').read()):\n"
                       "  ws.append([] if r is None else [cell(v) for v in r])\n"
                       "wb.save(sys.argv[1])\n"),
        {path,
            [&] {
                // The rows go into a file beside the workbook, named after it. The QFile closes
                // when the lambda returns, so the JSON is completely on disk before Python starts
                // to read it.
                const QString json = path + QStringLiteral(".json");
                QFile f(json);
                f.open(QIODevice::WriteOnly);
                f.write(QJsonDocument(rows).toJson());
                return json;
            }(),
            sheet});
}

// Turns mixed strings, numbers, nulls and date objects into one sheet row, the cells in column
// order.
QJsonArray row(std::initializer_list<QJsonValue> values)
{
    return QJsonArray(values);
}

// Serves at two levels: inside row() it is an empty cell, in place of a row() it is an empty sheet
// row.
const QJsonValue null = QJsonValue::Null;

// Builds the {"d": ...} object that the script's cell() turns into a real date cell; a plain
// string with the same digits would stay a text cell.
QJsonObject date(const char* iso)
{
    return {{"d", QString::fromLatin1(iso)}};
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each, and feeds
// a slot from its _data namesake. The helpers stand outside the slots section so that they are not
// run as tests themselves.
class GoodsImportTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mappingPrefersTheFirstTitleTheSheetHas();
    void numbersAndDatesAreParsedOnce_data();
    void numbersAndDatesAreParsedOnce();
    void goodRowsAreAppendedAsNumbersAndDatesWithDefaults();
    void anyErrorImportsNothingAndNamesTheSheetsRows();
    void lengthsAndRequiredCellsAreCheckedPerRow();
    void legacyXlsFromLibreOfficeImports();
    void windowImportsAndSummarises();
    void windowRefusesWhatItCannotImport();
    void windowRefusesAWorkbookItsReaderCannotReadAndGoesOn();
    void windowWritesTheErrorListAndOpensIt();
    void windowReadsUnderProgressAndACancelKeepsTheSheetBefore();
    void repeatedGoodsNumbersAreNamedByRowAndWriteNothing();
    void windowAsksBeforeImportingGoodsNumbersTwice();

private:
    // Gives only a path and creates nothing. The folder outlives the single test, so a new test
    // needs a file name no other test uses; QFile::copy, for one, does not overwrite.
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QStringList names() const;

    // Exists only between init() and cleanup(); references taken from it, such as messages(), must
    // not outlive the test.
    std::unique_ptr<ShopFixture> m_fx;
    QTemporaryDir m_dir;
    // The goods type created by init(), into which the test imports.
    int m_type = 0;
};

void GoodsImportTest::init()
{
    // Fixes today as 2024-06-01, the date that a row without an on-sale date is later expected to
    // carry.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    m_type = ShopFixture::addType(QStringLiteral("导入"));
}

void GoodsImportTest::cleanup()
{
    // Carries out pending deleteLater() calls while the fixture still exists, so that no object
    // left over from the test is destroyed after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The result and its text are fetched first because the messages go away with the fixture.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    // Must stay last: a failing QVERIFY2 returns at once, and the fixture and fixed clock would
    // then leak into the next test.
    QVERIFY2(kept, qPrintable(problems));
}

// Reads the names in id order, so a comparison with a list checks the order of the import as well
// as its content.
QStringList GoodsImportTest::names() const
{
    QStringList out;
    QSqlQuery q = Db::query(db(), QStringLiteral("select GoodsName from S_GoodsLib order by GoodsLibId"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void GoodsImportTest::mappingPrefersTheFirstTitleTheSheetHas()
{
    const QStringList titles {"产品名称", "货号", "单位", "零售单价", "品名规格", "库存单价", "备注", "多余"};
    // The map is indexed by field and holds the sheet's column, or -1 for a field without one.
    // Field 0, the name, finds both 品名规格 in column 4 and 产品名称 in column 0, and the former wins
    // although it stands further right.
    const QVector<int> map = GoodsImporter::autoMap(titles);
    QCOMPARE(map[0], 4); // 品名规格 before 产品名称
    QCOMPARE(map[1], 1);
    QCOMPARE(map[3], 3);
    QCOMPARE(map[10], 5); // 进货单价 from 库存单价
    QCOMPARE(map[9], 6);
    QCOMPARE(map[4], -1); // no 条码
    // With the titles given in field order, each field must find its own column, so the map is 0,
    // 1, 2 and so on. This pins the field numbers used as indexes elsewhere in these tests.
    // Without 品名规格 in the sheet, field 0 falls back to 产品名称.
    const QVector<int> all = GoodsImporter::autoMap({"产品名称", "货号", "单位", "零售单价", "条码", "积分", "目前库存",
        "预警库存", "上架日期", "备注", "进货单价", "规格型号", "成本单价", "批发单价"});
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i], i);
}

void GoodsImportTest::numbersAndDatesAreParsedOnce_data()
{
    // "number" and "isDate" say whether the two parsers accept the text; "value" counts only where
    // "number" is true and is a filler otherwise.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("isDate");
    QTest::newRow("plain") << "12.5" << true << 12.5 << false;
    QTest::newRow("negative") << "-3" << true << -3.0 << false;
    QTest::newRow("grouped") << "1,234.50" << true << 1234.5 << false;
    QTest::newRow("spaces") << "  7 " << true << 7.0 << false;
    QTest::newRow("digits and a Chinese character") << "12元" << false << 0.0 << false;
    // A comma is accepted only as in 1,234.50. Here it must lead to a refusal, not to 125 or 12.5,
    // since a wrong price would go unnoticed.
    QTest::newRow("comma decimal") << "12,5" << false << 0.0 << false;
    QTest::newRow("date with slashes") << "2024/3/5" << false << 0.0 << true;
    QTest::newRow("date with time") << "2024-03-05 08:30:00" << false << 0.0 << true;
    QTest::newRow("no date") << "明天" << false << 0.0 << false;
}

void GoodsImportTest::numbersAndDatesAreParsedOnce()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    QFETCH(bool, isDate);
    const auto n = GoodsImporter::parseNumber(text);
    // Comparing has_value() first ends the test on a mismatch, so the value is read only where one
    // was both expected and found.
    QCOMPARE(n.has_value(), number);
    if (n)
        QCOMPARE(*n, value);
    QCOMPARE(GoodsImporter::parseDate(text).has_value(), isDate);
}

void GoodsImportTest::goodRowsAreAppendedAsNumbersAndDatesWithDefaults()
{
    const QString path = file(QStringLiteral("good.xlsx"));
    // Mixes the forms a cell can take: prices as number and as text, one grouped with a comma,
    // dates as date cell and as text, a bar code as text and as number. The name with an
    // apostrophe must reach the database unharmed.
    QVERIFY(writeXlsx(path,
        {row({"货号", "产品名称", "单位", "零售单价", "上架日期", "进货单价", "积分", "条码"}),
            row({"A1", "红笔", "支", 2.5, date("2024-01-15"), "1,200.5", null, "6901"}),
            null, // an empty row in the sheet
            row({"A2", "蓝笔", "支", "3", "2024/2/1", null, 2, 6902}),
            row({null, null, null, 9, null, null, null, null}), // no name, number or unit: dropped
            row({"A3", "O'Brien 笔", "支", 4, null, null, null, null})}));
    auto book = Workbook::open(path);
    QVERIFY(book);
    QStringList titles;
    // This pass is made only for the titles: the callback ignores the record and returns false at
    // the first one.
    Workbook::forEachRecord(*book, 0, &titles, [](int, const Workbook::Row&) { return false; });
    // The map must come from the titles of this very sheet, because it refers to columns by
    // position.
    const GoodsImporter::Outcome out
        = GoodsImporter::run(db(), *book, 0, GoodsImporter::autoMap(titles), m_type, Clock::today());
    // On failure the importer's own messages are printed, which tell more than the bare flag.
    QVERIFY2(out.ok, qPrintable(out.error + out.errorLines.join(QLatin1Char('|'))));
    QCOMPARE(out.appended, 3);
    // Of the five rows under the titles three are appended. The row holding just the price 9
    // counts as empty; the wholly blank one is not counted at all.
    QCOMPARE(out.emptyRows, 1);
    QCOMPARE(names(), (QStringList {"红笔", "蓝笔", "O'Brien 笔"}));
    // Numbers are stored as numbers, dates as the database's date text; nothing is left as typed text.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where typeof(GoodsPrice) <> 'real' or "
                                               "typeof(LastPrice) <> 'real' or typeof(GoodsStock) <> 'real'")),
        0);
    // The checks below address these columns by position, 0 for GoodsPrice to 11 for BuyNowPrice,
    // so a new column belongs at the end.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GoodsPrice, LastPrice, BeginUpDate, GoodsPoint, GoodsStock, "
                       "riskyStock, SaleAmount, IntDef1, GOODSPY, GoodsBar, GoodsTypeId, BuyNowPrice "
                       "from S_GoodsLib order by GoodsLibId"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 2.5);
    // The text cell "1,200.5" has lost its grouping comma on the way to a number.
    QCOMPARE(q.value(1).toDouble(), 1200.5);
    QCOMPARE(q.value(2).toString(), QStringLiteral("2024-01-15 00:00:00"));
    QCOMPARE(q.value(3).toDouble(), 0.0); // mapped but empty: 0
    QCOMPARE(q.value(4).toDouble(), 0.0); // not mapped: the editor's 0
    QCOMPARE(q.value(5).toDouble(), 1.0); // not mapped: the editor's warning stock 1
    QCOMPARE(q.value(6).toDouble(), 0.0);
    QCOMPARE(q.value(7).toInt(), 2);
    // The initials of the name's pinyin: 红笔 is hong bi, hence HB.
    QCOMPARE(q.value(8).toString(), QStringLiteral("HB"));
    QCOMPARE(q.value(10).toInt(), m_type);
    QCOMPARE(q.value(11).toDouble(), 0.0);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 3.0);
    QCOMPARE(q.value(2).toString(), QStringLiteral("2024-02-01 00:00:00"));
    QCOMPARE(q.value(3).toDouble(), 2.0);
    // The bar code was a numeric cell and must come back as plain digits, not as 6902.0.
    QCOMPARE(q.value(9).toString(), QStringLiteral("6902"));
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), QStringLiteral("2024-06-01 00:00:00")); // empty date: put on sale today
    // Looks at all the rows at once: a quantity the sheet leaves out or blank has to be stored as
    // a number, never as null.
    QCOMPARE(
        ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GoodsStock is null or SaleAmount is "
                                          "null or GoodsPoint is null or riskyStock is null")),
        0);
}

void GoodsImportTest::anyErrorImportsNothingAndNamesTheSheetsRows()
{
    const QString path = file(QStringLiteral("bad.xlsx"));
    // Rows 2 and 6 of the sheet are sound, rows 5 and 7 are not. Row 5 has two faults, which must
    // be gathered under one heading instead of stopping at the first.
    QVERIFY(writeXlsx(path,
        {row({"货号", "产品名称", "单位", "零售单价", "上架日期"}), row({"A1", "红笔", "支", 2.5, null}), null,
            null, // the sheet's rows 3 and 4 are empty
            row({"A2", "蓝笔", "支", "3元", "明天"}), row({"A3", "黑笔", "支", 1, null}),
            row({"A4", "白笔", "支", "1,5", null})}));
    auto book = Workbook::open(path);
    QVERIFY(book);
    const GoodsImporter::Outcome out = GoodsImporter::run(db(), *book, 0,
        GoodsImporter::autoMap({"货号", "产品名称", "单位", "零售单价", "上架日期"}), m_type, Clock::today());
    QVERIFY(!out.ok);
    // The two sound rows are held back as well: the import is all or nothing, so the user can
    // correct the sheet and import it again without doubling goods.
    QCOMPARE(out.appended, 0);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 0);
    // The sheet's own row numbers, the later field's message first.
    QCOMPARE(out.errorLines,
        (QStringList {QStringLiteral("第5行：\n上架日期日期格式错误:明天\n零售单价不是数字:3元"),
            QStringLiteral("第7行：\n零售单价不是数字:1,5")}));
    const QString errors = file(QStringLiteral("ErrorInfo.txt"));
    // An entry may itself span lines, so the two entries fill five lines of the file. Called
    // directly like this, writeLines keeps the entries' "\n" and ends each entry with one.
    QVERIFY(SafeFiles::writeLines(errors, out.errorLines));
    QFile f(errors);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
        QStringLiteral("第5行：\n上架日期日期格式错误:明天\n零售单价不是数字:3元\n第7行：\n零售单价不是数字:1,5\n"));
}

void GoodsImportTest::lengthsAndRequiredCellsAreCheckedPerRow()
{
    const QStringList titles {"货号", "产品名称", "单位", "零售单价"};
    const QVector<int> map = GoodsImporter::autoMap(titles);
    // Builds a row of text cells in the order of the titles and checks it without a workbook or
    // database. An empty string makes a text cell with no text, not a missing cell.
    const auto check = [&](const QStringList& texts) {
        Workbook::Row r;
        for (const QString& t : texts) {
            Workbook::Cell c;
            c.type = Workbook::Cell::Type::Text;
            c.text = t;
            r << c;
        }
        return GoodsImporter::checkRow(r, map, titles);
    };
    // The limit of 125 counts characters, not bytes: 125 times 名 is 375 bytes in UTF-8 and still
    // passes, while one more character is refused.
    QVERIFY(check({"A1", QString(125, QChar(u'名')), "个", "1"}).messages.isEmpty());
    QCOMPARE(check({"A1", QString(126, QChar(u'名')), "个", "1"}).messages,
        QStringList {QStringLiteral("产品名称超过长度：") + QString(126, QChar(u'名'))});
    QCOMPARE(check({"A1", "笔", "", "1"}).messages, QStringList {QStringLiteral("单位不能为空")});
    QCOMPARE(check({"A1", "笔", "个", ""}).messages, QStringList {QStringLiteral("零售单价不能为空")});
    // "0" is a valid number and gets past the parser, so it must be caught by the range check with
    // a message of its own.
    QCOMPARE(check({"A1", "笔", "个", "0"}).messages, QStringList {QStringLiteral("零售单价必须大于0:0")});
    // Numbers the ledger cannot hold: a bar code read into the price.
    QCOMPARE(check({"A1", "笔", "个", "6948425828790"}).messages,
        QStringList {QStringLiteral("零售单价不能超过1000000000:6948425828790")});
    // The upper bound is inclusive: exactly 1000000000 is accepted.
    QVERIFY(check({"A1", "笔", "个", "1000000000"}).messages.isEmpty());
    // Name, goods number and unit decide whether a row is empty; the price of 1 does not make it a
    // record. Such a row is dropped silently, so it must not bring messages about its missing
    // cells either.
    QCOMPARE(check({"", "", "", "1"}).empty, true);
    QVERIFY(check({"", "", "", "1"}).messages.isEmpty());
    // A row with only a goods number is no empty row, and misses its name.
    QCOMPARE(check({"A9", "", "", ""}).messages.size(), 3);
}

void GoodsImportTest::legacyXlsFromLibreOfficeImports()
{
    // Uses a ready .xls from the source tree, since openpyxl writes only the newer format.
    auto book = Workbook::open(AppFolder::sourceFolder() + QStringLiteral("tests/shop/fixtures/goods.xls"));
    QVERIFY(book);
    QStringList titles;
    Workbook::forEachRecord(*book, 0, &titles, [](int, const Workbook::Row&) { return false; });
    const QVector<int> map = GoodsImporter::autoMap(titles);
    // value() yields an empty string for an index of -1, so an unmapped field fails the comparison
    // instead of reading outside the list.
    QCOMPARE(titles.value(map[0]), QStringLiteral("品名规格"));
    QCOMPARE(titles.value(map[10]), QStringLiteral("库存单价"));
    const GoodsImporter::Outcome out = GoodsImporter::run(db(), *book, 0, map, m_type, Clock::today());
    QVERIFY2(out.ok, qPrintable(out.error + out.errorLines.join(QLatin1Char('|'))));
    QCOMPARE(out.appended, 3);
    QCOMPARE(out.emptyRows, 1);
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GoodsName, GoodsPrice, LastPrice, GoodsStock, BeginUpDate, GoodsBar "
                       "from S_GoodsLib order by GoodsLibId"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("钢笔 黑"));
    QCOMPARE(q.value(1).toDouble(), 12.5);
    QCOMPARE(q.value(2).toDouble(), 8.0);
    QCOMPARE(q.value(3).toDouble(), 30.0);
    QCOMPARE(q.value(4).toString(), QStringLiteral("2024-01-15 00:00:00"));
    // All 13 digits must survive; a bar code passed through a rounded or exponent notation would
    // no longer match.
    QCOMPARE(q.value(5).toString(), QStringLiteral("6901234567892"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toDouble(), 6.8);
    QCOMPARE(q.value(4).toString(), QStringLiteral("2024-02-01 00:00:00"));
    QVERIFY(q.next());
    // A cell with a time of day keeps it, whereas the pure dates above are stored with 00:00:00.
    QCOMPARE(q.value(4).toString(), QStringLiteral("2024-03-01 09:30:00"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("6901234567899"));
}

void GoodsImportTest::windowImportsAndSummarises()
{
    const QString path = file(QStringLiteral("window.xlsx"));
    // Three records under five titles: the fifth title belongs to no field, and the last record
    // has text in that column only.
    QVERIFY(writeXlsx(path,
        {row({"货号", "产品名称", "单位", "零售单价", "多余的列"}), row({"B1", "直尺", "把", 3, "x"}),
            row({"B2", "圆规", "个", 8, null}), row({null, null, null, null, "只有这格"})},
        QStringLiteral("库存")));
    // Has to exist before chooseFileClick(), which takes the queued path as the user's choice.
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(path);
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    window->chooseFileClick();
    QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("cbbSheet"))->currentText(), QStringLiteral("库存"));
    // The count taken on opening includes the third record, as the sheet has not yet been checked
    // for empty rows.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("共3条记录"));
    QCOMPARE(window->fieldBox(QStringLiteral("产品名称"))->currentText(), QStringLiteral("产品名称"));
    QCOMPARE(window->fieldBox(QStringLiteral("条码"))->currentIndex(), -1);
    ScriptedMessages& m = m_fx->messages();
    // An expectation is queued ahead of the call that shows the message. No goods type is chosen
    // yet, so the import stops there.
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要导入的目录！"));
    QVERIFY(!window->importClick());
    window->setTypeId(m_type);
    // Five columns and four fields: the user is asked, and No imports nothing.
    m.expect(
        MsgIcon::Question, QStringLiteral("Excel文件共5列，而您选择与系统对\r\n\r\n应的字段是4个，继续吗？"), mrNo);
    QVERIFY(!window->importClick());
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 0);
    // A second attempt on the same window, now answered Yes. The messages are expected in this
    // order: the differing column count, the confirmation, then the summary.
    m.expect(
        MsgIcon::Question, QStringLiteral("Excel文件共5列，而您选择与系统对\r\n\r\n应的字段是4个，继续吗？"), mrYes);
    m.expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的4列导入到目录\"导入\"中去吗？"), mrYes);
    m.expect(MsgIcon::Information,
        QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。\r\n\r\n删除的空记录1条。"));
    QVERIFY(window->importClick());
    QCOMPARE(m.shown().last().caption, QStringLiteral("保存完成"));
    // The label drops from 3 to 2 because the record without name, number and unit has been
    // removed.
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("共2条记录"));
    QCOMPARE(names(), (QStringList {"直尺", "圆规"}));
    // The successful import also sets the dialog's result to mrOk.
    QCOMPARE(window->modalResult(), int(mrOk));
}

void GoodsImportTest::windowRefusesWhatItCannotImport()
{
    ScriptedMessages& m = m_fx->messages();
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    // No workbook has been opened at this point, so that is what the window asks for first.
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    QVERIFY(!window->importClick());
    // A text file named as a workbook.
    const QString fake = file(QStringLiteral("fake.xls"));
    QFile f(fake);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("货号,产品名称\n");
    // Closing flushes the text to disk; openWorkbook() reads the file by its path.
    f.close();
    // The tail of the refusal messages, naming the file with the platform's own separators.
    const auto named = [](const QString& path) { return QStringLiteral("\r\n文件：") + QDir::toNativeSeparators(path); };
    // A refusal consists of two messages, first the error code without an icon and then the
    // warning with its explanation.
    m.expect(MsgIcon::None, QStringLiteral("Error code:009"));
    m.expect(MsgIcon::Warning, QStringLiteral("该文件不是Excel文件格式，请打开后另存为2003格式。") + named(fake));
    QVERIFY(!window->openWorkbook(fake));
    // The same bytes under the other extension: the code stays 009, but the wording differs for
    // .xls and .xlsx.
    QFile::copy(fake, file(QStringLiteral("fake.xlsx")));
    m.expect(MsgIcon::None, QStringLiteral("Error code:009"));
    m.expect(MsgIcon::Warning, QStringLiteral("该文件不规范，请打开后另存为2003格式。") + named(file(QStringLiteral("fake.xlsx"))));
    QVERIFY(!window->openWorkbook(file(QStringLiteral("fake.xlsx"))));
    // Parts packed as no spreadsheet program packs them.
    const QString lzma = file(QStringLiteral("商品.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("lzma-parts"), lzma));
    m.expect(MsgIcon::None, QStringLiteral("Error code:009"));
    m.expect(MsgIcon::Warning, QStringLiteral("该文件不规范，请打开后另存为2003格式。") + named(lzma));
    QVERIFY(!window->openWorkbook(lzma));
    // An .xls whose sheets cannot be listed has no first sheet either.
    const QString noSheets = file(QStringLiteral("商品.xls"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("xls-no-sheets"), noSheets));
    m.expect(MsgIcon::None, QStringLiteral("Error code:008"));
    m.expect(MsgIcon::Warning,
        QStringLiteral("该Excel文件太简化，请打开后另存为2003格式。\r\n或者在系统中重新导出。") + named(noSheets));
    QVERIFY(!window->openWorkbook(noSheets));
    // Titles without rows.
    const QString empty = file(QStringLiteral("empty.xlsx"));
    QJsonArray titlesOnly;
    titlesOnly.append(row({"货号", "产品名称"})); // one element: not a copy of the row
    QVERIFY(writeXlsx(empty, titlesOnly));
    m.expect(MsgIcon::Warning, QStringLiteral("该Excel文件没有数据。"));
    QVERIFY(!window->openWorkbook(empty));
    // A sheet without the unit column.
    const QString noUnit = file(QStringLiteral("nounit.xlsx"));
    QVERIFY(writeXlsx(noUnit, {row({"货号", "产品名称", "零售单价"}), row({"C1", "笔", 1})}));
    // Opening accepts this sheet, and the missing unit column is refused only on import. The type
    // is set in between so that its absence is not what stops the import.
    QVERIFY(window->openWorkbook(noUnit));
    window->setTypeId(m_type);
    m.expect(MsgIcon::Warning, QStringLiteral("Excel文件必须有单位列。"));
    QVERIFY(!window->importClick());
}

void GoodsImportTest::windowRefusesAWorkbookItsReaderCannotReadAndGoesOn()
{
    ScriptedMessages& m = m_fx->messages();
    ScriptedFileDialogs dialogs;
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    const QString damaged = file(QStringLiteral("商品 损坏.xls"));
    // The copy gets a name with a space and Chinese characters, so the message is also tested with
    // such a path.
    QVERIFY(QFile::copy(BadWorkbooks::freexlFault(), damaged));
    dialogs.queueFile(damaged);
    m.expect(MsgIcon::None, QStringLiteral("Error code:009"));
    m.expect(
        MsgIcon::Warning, QStringLiteral("无法读取文件：") + damaged + QStringLiteral("\n文件已损坏，读取时出错。"));
    // Clicks the real button, so the path runs from the dialog through the reader to the message.
    window->findChild<QPushButton*>(QStringLiteral("btnOpenFile"))->click();
    // Checks the messages up to here already now, so that a missing one is not mixed up with those
    // expected later.
    QVERIFY(m.verify());
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    // After the failed opening the window holds no workbook and asks for one, as a new window
    // does.
    QVERIFY(!window->importClick());
    // The next workbook is read as ever.
    dialogs.queueFile(AppFolder::sourceFolder() + QStringLiteral("tests/shop/fixtures/goods.xls"));
    window->findChild<QPushButton*>(QStringLiteral("btnOpenFile"))->click();
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text() != QStringLiteral("共0条记录"));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 0);
}

void GoodsImportTest::windowReadsUnderProgressAndACancelKeepsTheSheetBefore()
{
    const QString goods = AppFolder::sourceFolder() + QStringLiteral("tests/shop/fixtures/goods.xls");
    const QString large = file(QStringLiteral("large.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("rows-300000"), large));
    ScriptedFileDialogs dialogs;
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    QVERIFY(window->openWorkbook(goods));
    // Count and mapping of the first workbook are kept here as the measure for the state after the
    // cancelled reading.
    const QString count = window->findChild<QLabel*>(QStringLiteral("lblCount"))->text();
    const QVector<int> mapping = window->mapping();
    {
        // Watches only within this block, around the one reading that is to be cancelled.
        ProgressWatch watch(0);
        dialogs.queueFile(large);
        window->findChild<QPushButton*>(QStringLiteral("btnOpenFile"))->click();
        // Without this check the test could pass with no progress shown and nothing cancelled.
        QVERIFY(watch.cancelled);
        QCOMPARE(watch.title, QStringLiteral("正在读取Excel文件，请稍候......"));
    }
    // Path, count and mapping must all still belong to the first workbook; a mixture would import
    // its rows under the wrong columns.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("edtFile"))->text(), QDir::toNativeSeparators(goods));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), count);
    QCOMPARE(window->mapping(), mapping);
    QVERIFY(window->fieldBox(QStringLiteral("产品名称"))->count() > 0);
}

void GoodsImportTest::windowWritesTheErrorListAndOpensIt()
{
    const QString path = file(QStringLiteral("errors.xlsx"));
    QVERIFY(writeXlsx(path, {row({"货号", "产品名称", "单位", "零售单价"}), row({"D1", "笔", "支", "贵"})}));
    // No file is queued, as openWorkbook() is given its path; the object is here to record which
    // document the window opens.
    ScriptedFileDialogs dialogs;
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    QVERIFY(window->openWorkbook(path));
    window->setTypeId(m_type);
    ScriptedMessages& m = m_fx->messages();
    // Four columns meet four fields, so the question about differing numbers does not come and the
    // confirmation is the first message.
    m.expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的4列导入到目录\"导入\"中去吗？"), mrYes);
    m.expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QVERIFY(!window->importClick());
    QCOMPARE(m.shown().last().caption, QStringLiteral("警告"));
    const QString errors = m_fx->folder().file(QStringLiteral("ErrorInfo.txt"));
    QCOMPARE(dialogs.openedDocuments, QStringList {errors});
    QFile f(errors);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file written by the window has "\r\n" even inside an entry, unlike the one written
    // straight from the outcome's lines in the test above.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("第2行：\r\n零售单价不是数字:贵\r\n"));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 0);
}

void GoodsImportTest::repeatedGoodsNumbersAreNamedByRowAndWriteNothing()
{
    ShopFixture::addGoods(QStringLiteral("旧红笔"), m_type, {{"GoodsNo", QStringLiteral("A1")}});
    const QString path = file(QStringLiteral("repeats.xlsx"));
    // Counting the titles as row 1 and the blank row as row 4, a1 is in row 2, B1 and b1 in rows 3
    // and 6, C1 in rows 5 and 9, and 1001 as number and as text in rows 10 and 11.
    QVERIFY(writeXlsx(path,
        {row({"货号", "产品名称", "单位", "零售单价"}), row({"a1", "红笔", "支", 2}), row({"B1", "蓝笔", "支", 3}),
            null, row({"C1", "黑笔", "支", 1}), row({"b1", "蓝笔二", "支", 3}), row({null, "无号笔", "支", 1}),
            row({null, "无号笔二", "支", 1}), row({"C1", "黑笔二", "支", 1}), row({1001, "数字号", "支", 1}),
            row({"1001", "文字号", "支", 1})}));
    auto book = Workbook::open(path);
    QVERIFY(book);
    const QVector<int> map = GoodsImporter::autoMap({"货号", "产品名称", "单位", "零售单价"});
    // Without a further argument, run refuses repeated numbers. They are reported in a list of
    // their own, so a caller can tell them from faulty cells and ask the user.
    const GoodsImporter::Outcome refused = GoodsImporter::run(db(), *book, 0, map, m_type, Clock::today());
    QVERIFY(!refused.ok);
    QVERIFY(refused.errorLines.isEmpty());
    QVERIFY(refused.error.isEmpty());
    QCOMPARE(refused.appended, 0);
    // The library compares goods numbers without case; rows without a number repeat nothing.
    QCOMPARE(refused.repeatedNumbers,
        (QStringList {QStringLiteral("第2行：货号a1，商品库中已有"), QStringLiteral("第6行：货号b1，与第3行相同"),
            QStringLiteral("第9行：货号C1，与第5行相同"), QStringLiteral("第11行：货号1001，与第10行相同")}));
    QCOMPARE(names(), QStringList {QStringLiteral("旧红笔")});

    // Allow takes in the same sheet unchanged: nine records, counting the two without a goods
    // number but not the blank row.
    const GoodsImporter::Outcome allowed
        = GoodsImporter::run(db(), *book, 0, map, m_type, Clock::today(), {}, GoodsImporter::Repeats::Allow);
    QVERIFY2(allowed.ok, qPrintable(allowed.error));
    QCOMPARE(allowed.appended, 9);
    QVERIFY(allowed.repeatedNumbers.isEmpty());
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GoodsNo = 'C1'")), 2);
}

void GoodsImportTest::windowAsksBeforeImportingGoodsNumbersTwice()
{
    const QString path = file(QStringLiteral("twice.xlsx"));
    QVERIFY(writeXlsx(path,
        {row({"货号", "产品名称", "单位", "零售单价"}), row({"E1", "订书机", "个", 12}),
            row({"E2", "订书钉", "盒", 2})}));
    auto* window = new TFGoodsImport;
    QScopedPointer<TFGoodsImport> guard(window);
    QVERIFY(window->openWorkbook(path));
    window->setTypeId(m_type);
    ScriptedMessages& m = m_fx->messages();
    const QString confirm = QStringLiteral("确实要将Excel文件中的4列导入到目录\"导入\"中去吗？");
    m.expect(MsgIcon::Question, confirm, mrYes);
    // With no empty rows removed, the summary ends after the second sentence; the line about
    // deleted records is left out.
    m.expect(MsgIcon::Information, QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。"));
    QVERIFY(window->importClick());
    QCOMPARE(names(), (QStringList {"订书机", "订书钉"}));

    // The same workbook again: every row is named, and No leaves the library as it was.
    const QString asked = QStringLiteral("第2行：货号E1，商品库中已有\r\n第3行：货号E2，商品库中已有\r\n\r\n"
                                         "该货号已存在，是否继续？");
    // The confirmation comes before the question about repeats, so both have to be queued in this
    // order.
    m.expect(MsgIcon::Question, confirm, mrYes);
    m.expect(MsgIcon::Question, asked, mrNo);
    QVERIFY(!window->importClick());
    QCOMPARE(names(), (QStringList {"订书机", "订书钉"}));
    // Yes imports them as the user wants.
    m.expect(MsgIcon::Question, confirm, mrYes);
    m.expect(MsgIcon::Question, asked, mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。"));
    QVERIFY(window->importClick());
    // The second import adds new records after the old ones and does not replace them, which is
    // why the names appear twice.
    QCOMPARE(names(), (QStringList {"订书机", "订书钉", "订书机", "订书钉"}));
}

ORVANE_TEST_CLASS(GoodsImportTest)

#include "tst_goodsimport.moc"

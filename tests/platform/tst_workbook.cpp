/*
 * Checks the workbook reader from outside: files are written by Python scripts or the bad-workbook
 * helper, or taken from a fixture, then opened, walked row by row and compared with expected
 * cells, reasons or time limits. The ordinary path is open, then a walk that hands rows or records
 * to a visitor, whose answer decides whether the walk goes on. Reasons come back through an error
 * text and a failure kind, and both are compared exactly where a cause matters. The last tests
 * leave files aside and feed hand-built byte streams to the decoder of the .xls reader's output.
 * Files go into one temporary folder shared by the tests, so file names matter when a test runs
 * for several data rows.
 */
#include "platform/SheetPreview.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Workbook.h"
#include "platform/logic/XlsStream.h"
#include "tests/support/AppFolder.h"
#include "tests/support/BadWorkbooks.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a Python script of Debian's interpreter (openpyxl) with arguments; answers its standard output.
QByteArray python(const QString& script, const QStringList& arguments = {})
{
    // A script that fails or runs past a minute only logs a warning, and whatever it printed is
    // still returned. The caller notices through its own checks: the workbook is not there to
    // open, or the JSON is empty.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), script} + arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Every cell as openpyxl reads it: {"B2": value}, dates as ISO text.
QJsonObject openpyxlCells(const QString& file, const QString& sheet)
{
    // Empty cells and empty strings are skipped in the script because ourCells skips empty cells
    // too, so the two objects can be compared as wholes. Output that is no JSON turns into an
    // empty object.
    const QByteArray out = python(
        QStringLiteral("import json,sys,datetime,openpyxl\n"
                       "ws=openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]\n"
                       "d={}\n"
                       "for row in ws.iter_rows():\n"
                       "  for c in row:\n"
                       "    v=c.value\n"
                       "    if v is None or v=='': continue\n"
                       "    if isinstance(v,(datetime.date,datetime.datetime,datetime.time)): v=v.isoformat()\n"
                       "    d[c.coordinate]=v\n"
                       "print(json.dumps(d))"),
        {file, sheet});
    return QJsonDocument::fromJson(out).object();
}

// Brings a cell into the form the openpyxl script prints, so that values compare by type as well:
// numbers and booleans stay such, dates become ISO text, and the rest goes by its text.
QJsonValue asJson(const Workbook::Cell& c)
{
    switch (c.type) {
    case Workbook::Cell::Type::Number:
        return c.number;
    case Workbook::Cell::Type::Boolean:
        return c.number != 0;
    case Workbook::Cell::Type::DateTime:
        // Day 0 of the serial count is 1899-12-30, so a cell on that date holds a time of day
        // only. 0.75 becomes "18:00:00", which is also what Python's time.isoformat() gives.
        if (c.dateTime.date() == QDate(1899, 12, 30))
            return c.dateTime.time().toString(Qt::ISODate);
        // A text of ten characters, such as 2024-03-01, marks a cell without a time. openpyxl
        // still reads it as a datetime at midnight, so the zero time is written out to match.
        return c.dateTime.time() == QTime(0, 0) && c.text.size() == 10
            ? c.dateTime.toString(QStringLiteral("yyyy-MM-ddT00:00:00"))
            : c.dateTime.toString(Qt::ISODate);
    default:
        return c.text;
    }
}

// Builds the same map as openpyxlCells from a walk of the sheet. Columns count from 0 and rows
// from 1, so column 1 of row 2 gets the key "B2".
QJsonObject ourCells(Workbook::Reader& book, int sheet)
{
    QJsonObject d;
    book.forEachRow(sheet, [&](int row, const Workbook::Row& cells) {
        for (int c = 0; c < cells.size(); ++c) {
            if (!cells[c].isEmpty())
                d.insert(Workbook::columnName(c) + QString::number(row), asJson(cells[c]));
        }
        // Answering true asks for the next row; false would end the walk and leave the map short.
        return true;
    });
    return d;
}

// Each row of the sample sets up a case the tests rely on. The empty append still uses up row 4,
// F2 and F3 hold a barcode once as text and once as a number, and B8 holds 45000, which would pass
// for a date if only its value were looked at. Changing a cell here changes the expected values in
// xlsxTypesTextsAndRowNumbers.
const QString kWriteSample
    = QStringLiteral("import sys,datetime,openpyxl\n"
                     "wb=openpyxl.Workbook(); ws=wb.active; ws.title='商品'\n"
                     "ws.append(['产品名称','零售单价','上架日期','备注',None,'条码'])\n"
                     "ws.append(['圆珠笔',2.5,datetime.date(2024,3,1),'蓝色',None,'6901234567892'])\n"
                     "ws.append(['笔记本',12,datetime.datetime(2024,3,2,14,30,5),'  两端空格 ',None,6901234567893])\n"
                     "ws.append([])\n"
                     "ws.append(['橡皮',-0.125,None,'第5行',True,None])\n"
                     "ws['B5'].number_format='0.000'\n"
                     "ws['C7']=datetime.datetime(2023,12,31); ws['C7'].number_format='yyyy\"年\"m\"月\"d\"日\"'\n"
                     "ws['A7']='合并'; ws['D7']='跨两列'; ws.merge_cells('D7:E7')\n"
                     "ws['B8']=45000; ws['B8'].number_format='#,##0.00'\n"
                     "ws['B9']=0.75; ws['B9'].number_format='h:mm'\n"
                     "s2=wb.create_sheet('第二页'); s2['C3']='只有一格'\n"
                     "wb.save(sys.argv[1])\n");

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named without it. The tests do not depend on each other's results, so any of them
// can be run alone.
class WorkbookTest : public QObject
{
    Q_OBJECT
private slots:
    void xlsxCellsAgreeWithOpenpyxl();
    void xlsxTypesTextsAndRowNumbers();
    void xlsxInlineStringsRichTextAnd1904Dates();
    void xlsFromLibreOfficeReadsTheSameCells();
    void recordsNameTheirColumnsByTheFirstRow();
    void unreadableFilesAreRefusedWithAReason_data();
    void unreadableFilesAreRefusedWithAReason();
    void serialDaysAndDateFormats_data();
    void serialDaysAndDateFormats();
    void columnNamesAndReferences();
    void columnReferencesEndAtXfd_data();
    void columnReferencesEndAtXfd();
    void hostileWorkbooksAreRefusedWithTheirCause_data();
    void hostileWorkbooksAreRefusedWithTheirCause();
    void sheetThatIsNotWellFormedIsSaidInChinese();
    void xlsSheetClaimingBillionsOfRowsIsWalkedAtOnce();
    void xlsSheetOnTheWholeGridIsRead();
    void cellAtXfdOnEveryRowIsNotLaidOut();
    void manyMergedRangesSpreadWithoutWalkingThemAll();
    void widePreviewMakesBoundedCells();
    void walksTellTheirProgressAndStopWhenAsked_data();
    void walksTellTheirProgressAndStopWhenAsked();
    void xlsReaderIsFoundBesideTheProgramOrRefused();
    void readerStreamOutOfItsBoundsIsMalformed_data();
    void readerStreamOutOfItsBoundsIsMalformed();

private:
    // Lives as long as the test object and removes its files at the end. Files stay between the
    // data rows of a test, so a row either uses a name of its own, clears the old file or
    // knowingly reuses it.
    QTemporaryDir m_dir;
};

// Reads the same file with two independent readers and compares every cell that is not empty, on
// both sheets. A missing cell, an extra one or a wrong type each makes the objects differ.
void WorkbookTest::xlsxCellsAgreeWithOpenpyxl()
{
    const QString file = m_dir.filePath(QStringLiteral("sample.xlsx"));
    python(kWriteSample, {file});
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList {QStringLiteral("商品"), QStringLiteral("第二页")}));
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QJsonObject theirs = openpyxlCells(file, book->sheetNames()[sheet]);
        // A failed script gives an empty object, and that would agree with a reader that finds no
        // cells at all.
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(ourCells(*book, sheet), theirs);
    }
}

// Covers what the JSON comparison cannot show: the cell types, the display texts and the row
// numbers given to the visitor.
void WorkbookTest::xlsxTypesTextsAndRowNumbers()
{
    const QString file = m_dir.filePath(QStringLiteral("types.xlsx"));
    python(kWriteSample, {file});
    auto book = Workbook::open(file);
    QVERIFY(book);
    QList<int> rows;
    QHash<QString, Workbook::Cell> cells;
    QVERIFY(book->forEachRow(0, [&](int row, const Workbook::Row& r) {
        rows << row;
        for (int c = 0; c < r.size(); ++c)
            cells.insert(Workbook::columnName(c) + QString::number(row), r[c]);
        return true;
    }));
    // The empty fourth row is left out; the others keep the sheet's numbers.
    QCOMPARE(rows, (QList<int> {1, 2, 3, 5, 7, 8, 9}));
    using T = Workbook::Cell::Type;
    QCOMPARE(cells.value("B2").type, T::Number);
    QCOMPARE(cells.value("B2").text, QStringLiteral("2.5"));
    // A whole number is shown without a decimal point or trailing zeros.
    QCOMPARE(cells.value("B3").text, QStringLiteral("12"));
    QCOMPARE(cells.value("B5").number, -0.125);
    QCOMPARE(cells.value("F2").type, T::Text); // a number stored as text stays text
    // All thirteen digits come out, with no exponent. A barcode typed as a number would be useless
    // otherwise.
    QCOMPARE(cells.value("F3").text, QStringLiteral("6901234567893"));
    QCOMPARE(cells.value("C2").type, T::DateTime);
    // The text follows the moment: at midnight only the date is written, and with a time of day,
    // as in C3, the seconds are there too.
    QCOMPARE(cells.value("C2").text, QStringLiteral("2024-03-01"));
    QCOMPARE(cells.value("C3").text, QStringLiteral("2024-03-02 14:30:05"));
    // The format of C7 has quoted Chinese characters between its date letters and must still be
    // taken for a date.
    QCOMPARE(cells.value("C7").dateTime, QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    QCOMPARE(cells.value("B8").type, T::Number); // a thousands format is no date
    QCOMPARE(cells.value("B9").type, T::DateTime); // a time format is
    // 0.75 of a day is 18 hours.
    QCOMPARE(cells.value("B9").dateTime.time(), QTime(18, 0));
    QCOMPARE(cells.value("D3").text, QStringLiteral("  两端空格 "));
    QCOMPARE(cells.value("E5").type, T::Boolean);
    QCOMPARE(cells.value("E5").text, QStringLiteral("TRUE"));
    // A merged range holds its value in its first cell only.
    QCOMPARE(cells.value("D7").text, QStringLiteral("跨两列"));
    // A key that is absent from the hash also yields an empty cell, so this holds whether the row
    // ends at D or carries an empty E.
    QVERIFY(cells.value("E7").isEmpty());
    // A stop from the visitor ends the walk.
    int seen = 0;
    // The visitor answers 1 < 2, true, for the first row and 2 < 2, false, for the second. The
    // walk therefore reports false after exactly two calls.
    QVERIFY(!book->forEachRow(0, [&](int, const Workbook::Row&) { return ++seen < 2; }));
    QCOMPARE(seen, 2);
    QString error;
    // The workbook has sheets 0 and 1 only. An index past them must fail with a reason instead of
    // passing for a sheet without rows.
    QVERIFY(!book->forEachRow(
        5, [](int, const Workbook::Row&) { return true; }, &error));
    QVERIFY(!error.isEmpty());
}

void WorkbookTest::xlsxInlineStringsRichTextAnd1904Dates()
{
    // A workbook as streaming writers make it: inline strings, a rich shared string with a phonetic run, no row
    // numbers on the cells, the 1904 date system and absolute relationship targets.
    const QString file = m_dir.filePath(QStringLiteral("inline.xlsx"));
    // The parts are placed so that shortcuts fail. The main part is not at its usual path, the
    // sheet's target counts from the archive root, and the strings' and styles' targets count from
    // the folder book/. Style 1 of the last row means the second entry of cellXfs, the date format
    // 170. If the entry of cellStyleXfs were counted in as well, index 1 would land on format 0
    // and the date would be read as a number.
    python(QStringLiteral(
               "import sys,zipfile\n"
               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
               "z.writestr('[Content_Types].xml','<?xml version=\"1.0\"?><Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>')\n"
               "z.writestr('_rels/.rels','<?xml version=\"1.0\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"book/main.xml\"/></Relationships>')\n"
               "z.writestr('book/main.xml','<?xml version=\"1.0\"?><workbook "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr "
               "date1904=\"1\"/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>')\n"
               "z.writestr('book/_rels/main.xml.rels','<?xml version=\"1.0\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
               "Target=\"/book/s/one.xml\"/><Relationship Id=\"rId2\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
               "Target=\"strings.xml\"/><Relationship Id=\"rId3\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
               "Target=\"styles.xml\"/></Relationships>')\n"
               "z.writestr('book/strings.xml','<?xml version=\"1.0\"?><sst "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><r><t>王</t></r><r><rPr><b/></"
               "rPr><t xml:space=\"preserve\">小 明</t></r><rPh sb=\"0\" eb=\"1\"><t>wang</t></rPh></si></sst>')\n"
               "z.writestr('book/styles.xml','<?xml version=\"1.0\"?><styleSheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt "
               "numFmtId=\"170\" formatCode=\"[$-804]yyyy/m/d;@\"/></numFmts><cellStyleXfs count=\"1\"><xf "
               "numFmtId=\"14\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf "
               "numFmtId=\"170\"/></cellXfs></styleSheet>')\n"
               "z.writestr('book/s/one.xml','<?xml version=\"1.0\"?><worksheet "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row><c "
               "t=\"inlineStr\"><is><t>名称</t></is></c><c "
               "t=\"inlineStr\"><is><r><t>日</t></r><r><t>期</t></r></is></c></row><row><c t=\"s\"><v>0</v></c><c "
               "s=\"1\"><v>0</v></c><c "
               "t=\"e\"><v>#DIV/0!</v></c><c><f>1+1</f><v>2</v></c></row></sheetData></worksheet>')\n"
               "z.close()\n"),
        {file});
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), QStringList {QStringLiteral("Data")});
    QList<Workbook::Row> rows;
    QList<int> numbers;
    QVERIFY(book->forEachRow(0, [&](int n, const Workbook::Row& r) {
        numbers << n;
        rows << r;
        return true;
    }));
    // Neither row carries a number, so they are counted in the order they appear.
    QCOMPARE(numbers, (QList<int> {1, 2}));
    QCOMPARE(rows[0][0].text, QStringLiteral("名称"));
    QCOMPARE(rows[0][1].text, QStringLiteral("日期"));
    // The runs "王" and "小 明" are joined with the inner space kept, and the phonetic run "wang" is
    // left out.
    QCOMPARE(rows[1][0].text, QStringLiteral("王小 明"));
    // In the 1904 system serial 0 is 1904-01-01 itself. The cell holds 0, so ignoring the flag
    // would give a date in 1899.
    QCOMPARE(rows[1][1].dateTime, QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
    QCOMPARE(rows[1][2].type, Workbook::Cell::Type::Error);
    QCOMPARE(rows[1][2].text, QStringLiteral("#DIV/0!"));
    QCOMPARE(rows[1][3].number, 2.0); // a formula gives its cached value
}

// openpyxl does not read .xls files, so the expected values stand here as literals that belong to
// the fixture. If the fixture is saved anew, these and the rows expected in
// xlsSheetOnTheWholeGridIsRead have to follow.
void WorkbookTest::xlsFromLibreOfficeReadsTheSameCells()
{
    const QString file = AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/workbook.xls");
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList {QStringLiteral("商品"), QStringLiteral("Sheet2")}));
    QHash<QString, Workbook::Cell> cells;
    QList<int> rows;
    QVERIFY(book->forEachRow(0, [&](int row, const Workbook::Row& r) {
        rows << row;
        for (int c = 0; c < r.size(); ++c)
            cells.insert(Workbook::columnName(c) + QString::number(row), r[c]);
        return true;
    }));
    QCOMPARE(rows, (QList<int> {1, 2, 3, 5, 6}));
    QCOMPARE(cells.value("A1").text, QStringLiteral("产品名称"));
    QCOMPARE(cells.value("B2").number, 2.5);
    QCOMPARE(cells.value("B3").text, QStringLiteral("12"));
    QCOMPARE(cells.value("C2").type, Workbook::Cell::Type::DateTime);
    QCOMPARE(cells.value("C2").text, QStringLiteral("2024-03-01"));
    QCOMPARE(cells.value("C3").text, QStringLiteral("2024-03-02 14:30:00"));
    QCOMPARE(cells.value("A5").text, QStringLiteral("橡皮'擦\""));
    QCOMPARE(cells.value("B5").number, -0.125);
    QCOMPARE(cells.value("F2").text, QStringLiteral("6901234567892"));
    QCOMPARE(cells.value("F3").text, QStringLiteral("6901234567893"));
    QCOMPARE(cells.value("D6").text, QStringLiteral("跨两列"));
    QVERIFY(cells.value("E6").isEmpty());
    int second = 0;
    // The visitor's answer doubles as the check of the content: a row without the expected text in
    // column B ends the walk, which then reports false. The row number is compared afterwards.
    QVERIFY(book->forEachRow(1, [&](int row, const Workbook::Row& r) {
        second = row;
        return r.value(1).text == QStringLiteral("只有一格");
    }));
    QCOMPARE(second, 3);
}

// Row 2 is the first row with content and so gives the titles. A and C have none and are called F1
// and F3 after their positions. The last title is in D, which makes each record four cells wide:
// the value in F3 of the sheet is dropped, and row 5, with only B filled, is padded with empty
// cells.
void WorkbookTest::recordsNameTheirColumnsByTheFirstRow()
{
    const QString file = m_dir.filePath(QStringLiteral("records.xlsx"));
    python(QStringLiteral("import sys,openpyxl\n"
                          "wb=openpyxl.Workbook(); ws=wb.active\n"
                          "ws['B2']='货号'; ws['D2']='单位'; ws['E2']=None\n"
                          "ws['B3']='A01'; ws['C3']='无标题'; ws['D3']='个'; ws['F3']='远处'\n"
                          "ws['B5']='A02'\n"
                          "wb.save(sys.argv[1])\n"),
        {file});
    auto book = Workbook::open(file);
    QVERIFY(book);
    QStringList titles;
    QList<QPair<int, QStringList>> records;
    QVERIFY(Workbook::forEachRecord(*book, 0, &titles, [&](int row, const Workbook::Row& r) {
        QStringList texts;
        for (const Workbook::Cell& c : r)
            texts << c.text;
        records << qMakePair(row, texts);
        return true;
    }));
    // E2 was set to None, which is no title, so the list ends at D.
    QCOMPARE(titles, (QStringList {"F1", "货号", "F3", "单位"}));
    QCOMPARE(records.size(), 2);
    // Records keep the row numbers of the sheet, 3 and 5; they are not renumbered from 1.
    QCOMPARE(records[0].first, 3);
    QCOMPARE(records[0].second, (QStringList {"", "A01", "无标题", "个"}));
    QCOMPARE(records[1].first, 5);
    QCOMPARE(records[1].second, (QStringList {"", "A02", "", ""}));
}

// All of these are offered under the same .xlsx name, so only the content can tell them apart.
void WorkbookTest::unreadableFilesAreRefusedWithAReason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("名称,单价\n笔,2\n");
    QTest::newRow("broken zip") << QByteArray("PK\x03\x04garbage that is no archive");
    QTest::newRow("broken xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing else", 30);
    QTest::newRow("empty") << QByteArray();
    // The single dash is no content but a mark for the test to write no file at all.
    QTest::newRow("missing") << QByteArray("-");
}

void WorkbookTest::unreadableFilesAreRefusedWithAReason()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir.filePath(QStringLiteral("bad.xlsx"));
    // The rows share this file name. Without the removal the "missing" row would find the file
    // left by the row before it and test that one again.
    QFile::remove(file);
    if (content != "-") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString error;
    QVERIFY(!Workbook::open(file, &error));
    QVERIFY(!error.isEmpty());
}

void WorkbookTest::serialDaysAndDateFormats_data()
{
    // The expected moments are local times, so they must be built in the same zone in which the
    // test later compares them.
    const TestZone china("Asia/Shanghai");
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDateTime>("moment");
    QTest::newRow("1900-01-01") << 1.0 << false << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    // Excel counts a 29 February 1900 that never was, as serial 60. Up to 59 the days therefore
    // count from 1899-12-31 and from 61 on from 1899-12-30: 31 + 28 = 59 is 28 February, and 61 is
    // 1 March.
    QTest::newRow("1900-02-28") << 59.0 << false << QDateTime(QDate(1900, 2, 28), QTime(0, 0));
    QTest::newRow("1900-03-01") << 61.0 << false << QDateTime(QDate(1900, 3, 1), QTime(0, 0));
    QTest::newRow("2024-03-01 noon") << 45352.5 << false << QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    // Day 0 is 1904-01-01, so 1.25 is the day after it plus a quarter of 24 hours, 6:00.
    QTest::newRow("1904 system") << 1.25 << true << QDateTime(QDate(1904, 1, 2), QTime(6, 0));
    // Times are rounded to the whole second. 0.99999 of 86,400 seconds is 86,399.136, which gives
    // 23:59:59. In the next row 0.999999999 gives 86,399.9999, which rounds to 86,400 and must
    // carry over into the next date.
    QTest::newRow("a second short of midnight")
        << 45352.99999 << false << QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59));
    QTest::newRow("rounded up to midnight") << 45352.999999999 << false << QDateTime(QDate(2024, 3, 2), QTime(0, 0));
    // China's clocks went from 1940-06-01 0:00 to 1:00, and from 1986-05-04 2:00 to 3:00: cells read as written.
    QTest::newRow("a midnight the clocks skipped")
        << 14763.0 << false << DbDates::local(QDate(1940, 6, 1), QTime(0, 0));
    // This day had only 23 hours. Adding twelve elapsed hours to its midnight would give 13:00, so
    // the time of day has to be set on the date, not added to it.
    QTest::newRow("noon of the day summer time began")
        << 31536.5 << false << QDateTime(QDate(1986, 5, 4), QTime(12, 0));
    // The opposite case, a day of 25 hours: twelve elapsed hours after midnight the clock showed
    // 11:00.
    QTest::newRow("noon of the day summer time ended")
        << 31669.5 << false << QDateTime(QDate(1986, 9, 14), QTime(12, 0));
}

void WorkbookTest::serialDaysAndDateFormats()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDateTime, moment);
    const TestZone china("Asia/Shanghai");
    const QDateTime read = Workbook::fromSerial(serial, date1904);
    QVERIFY(read.isValid());
    // Compared first as written text, which shows a readable difference when it fails, and then as
    // moments.
    QCOMPARE(DbDates::text(read), DbDates::text(moment));
    QCOMPARE(read, moment);

    // The format checks do not use the data row and simply run again with each one. Here the id
    // alone decides, without a format code.
    QVERIFY(Workbook::isDateFormat(14));
    QVERIFY(Workbook::isDateFormat(57));
    QVERIFY(!Workbook::isDateFormat(2));
    QVERIFY(!Workbook::isDateFormat(49));
    // From 164 on the ids belong to the workbook itself, so the format code has to be read.
    QVERIFY(Workbook::isDateFormat(164, QStringLiteral("yyyy-mm-dd h:mm:ss")));
    QVERIFY(Workbook::isDateFormat(165, QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\";@")));
    // Brackets cannot just be skipped: [h] stands for elapsed hours and makes this a time, while
    // the letters of [$-804] above and of [Red] below say nothing about dates.
    QVERIFY(Workbook::isDateFormat(166, QStringLiteral("[h]:mm:ss")));
    QVERIFY(!Workbook::isDateFormat(167, QStringLiteral("[Red]#,##0.00;[Blue]-#,##0.00")));
    QVERIFY(!Workbook::isDateFormat(168, QStringLiteral("0.00E+00")));
    // The d, y and s are inside quotes and are printed as they stand, so they do not make a date.
    QVERIFY(!Workbook::isDateFormat(169, QStringLiteral("\"days\" 0")));
    QVERIFY(!Workbook::isDateFormat(170, QStringLiteral("General")));
}

// Column names have no digit for zero, so they are not plain base 26. The 26 single letters take 0
// to 25 and the 676 pairs take 26 to 701, which puts AAA at 702.
void WorkbookTest::columnNamesAndReferences()
{
    QCOMPARE(Workbook::columnName(0), QStringLiteral("A"));
    QCOMPARE(Workbook::columnName(25), QStringLiteral("Z"));
    QCOMPARE(Workbook::columnName(26), QStringLiteral("AA"));
    QCOMPARE(Workbook::columnName(701), QStringLiteral("ZZ"));
    QCOMPARE(Workbook::columnName(702), QStringLiteral("AAA"));
    QCOMPARE(Workbook::columnOf(QStringLiteral("C12")), 2);
    QCOMPARE(Workbook::columnOf(QStringLiteral("aa1")), 26);
    // Without a leading letter there is no column, and -1 says so.
    QCOMPARE(Workbook::columnOf(QStringLiteral("12")), -1);
}

// XFD is 24 * 676 + 6 * 26 + 4 = 16,384, so its index counted from 0 is 16,383. Anything beyond it
// answers -1, the same as a reference without letters.
void WorkbookTest::columnReferencesEndAtXfd_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("column");
    QTest::newRow("XFD, the last column") << QStringLiteral("XFD1048576") << 16383;
    QTest::newRow("lower case") << QStringLiteral("xfd7") << 16383;
    QTest::newRow("XFE, one past it") << QStringLiteral("XFE1") << -1;
    QTest::newRow("ZZZ") << QStringLiteral("ZZZ1") << -1;
    QTest::newRow("four letters") << QStringLiteral("AAAA1") << -1;
    QTest::newRow("seven letters") << QStringLiteral("AAAAAAA1") << -1;
    // The value of forty letters is far larger than an integer can hold, so the answer must not
    // depend on a sum taken over all of them.
    QTest::newRow("letters without end") << QString(40, QLatin1Char('Z')) << -1;
    // The row number may be absent; the letters are enough.
    QTest::newRow("letters only") << QStringLiteral("B") << 1;
}

void WorkbookTest::columnReferencesEndAtXfd()
{
    QFETCH(QString, reference);
    QFETCH(int, column);
    QCOMPARE(Workbook::columnOf(reference), column);
}

// Each row names a kind of file and the exact sentence the user is to read. The causes differ on
// purpose: a file stopped by another limit than the one meant for it fails the comparison.
void WorkbookTest::hostileWorkbooksAreRefusedWithTheirCause_data()
{
    QTest::addColumn<QString>("kind"); // of bad_workbooks.py, or "freexl-fault"
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("spread"); // merged values spread down, as the customer import reads
    QTest::newRow("64 MB of blanks in a sheet")
        << "blank-bomb"
        << "文件中的“xl/worksheets/sheet1.xml”有一段内容超过1 MB，不是正常的Excel文件。" << false;
    QTest::newRow("one value of 8 MB") << "long-value"
                                       << "文件中的“xl/worksheets/sheet1.xml”有一段内容超过1 MB，不是正常的Excel文件。"
                                       << false;
    // Each run is short enough on its own, so the length has to be checked on the joined text,
    // where 1.1 million characters exceed 1,048,576.
    QTest::newRow("a cell text of 1.1 million characters in short runs")
        << "long-rich-text"
        << "文件中有一段文字超过1048576个字符，不是正常的Excel文件。" << false;
    QTest::newRow("129 MB of shared strings")
        << "shared-flood"
        << "文件中的“xl/sharedStrings.xml”解压后超过128 MB，不是正常的Excel文件。" << false;
    QTest::newRow("a document type with entities")
        << "doctype"
        << "文件中的“xl/worksheets/sheet1.xml”带有文档类型声明，不是正常的Excel文件。" << false;
    QTest::newRow("seven column letters") << "far-column"
                                          << "单元格位置“AAAAAAA2”超出了Excel的范围（A至XFD列）。" << false;
    QTest::newRow("column XFE") << "past-xfd"
                                << "单元格位置“XFE2”超出了Excel的范围（A至XFD列）。" << false;
    QTest::newRow("row 1048577") << "far-row"
                                 << "工作表的行号“1048577”超出了Excel的范围（1至1048576行）。" << false;
    QTest::newRow("an xls freexl faults on") << "freexl-fault"
                                             << "文件已损坏，读取时出错。" << false;
    // The titles make each record 16,384 cells wide, and 50,000 such rows would be 819 million
    // cells. The limit of 20 million is passed at about 1,221 rows.
    QTest::newRow("a title row out to XFD, a value at XFD on 50,000 rows")
        << "xfd-titles"
        << "工作表太大：16384列的数据超过20000000个单元格，不能导入。请删除多余的行或列，或分成几个文件导入。" << false;
    // One range more than the 100,000 allowed. Spreading is switched on so that the ranges are
    // needed.
    QTest::newRow("100,001 merged ranges")
        << "merged-flood"
        << "工作表中合并的单元格超过100000处，不能导入。请取消合并单元格后再导入。" << true;
    QTest::newRow("a used range past the grid, said before the rows")
        << "dimension-past-the-grid" << "工作表的行号“1048577”超出了Excel的范围（1至1048576行）。" << true;
    // The merged cells come after the rows: their walk stops at the first row past the grid, before what follows.
    QTest::newRow("a row past the grid, then broken XML, walked for the merged cells")
        << "far-row-then-broken" << "工作表的行号“1048577”超出了Excel的范围（1至1048576行）。" << true;
    QTest::newRow("a shared string nested a million elements deep")
        << "deep-shared-string"
        << "文件中的“xl/sharedStrings.xml”嵌套超过64层，不是正常的Excel文件。" << false;
}

void WorkbookTest::hostileWorkbooksAreRefusedWithTheirCause()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(bool, spread);
    // The path from freexlFault() stands for the one .xls case; every other kind is written afresh
    // under its own name below.
    QString file = BadWorkbooks::freexlFault();
    if (kind != QLatin1String("freexl-fault")) {
        file = m_dir.filePath(kind + QStringLiteral(".xlsx"));
        QVERIFY(BadWorkbooks::write(kind, file));
    }
    // Refused when it is opened or when its sheet is read, never read in part.
    QString error;
    Workbook::Failure failure = Workbook::Failure::None;
    QElapsedTimer clock;
    clock.start();
    // Some kinds are refused here already and others only in the walk. In the first case error and
    // failure are filled by this call and the block below is skipped.
    auto book = Workbook::open(file, &error, &failure);
    int records = 0;
    if (book) {
        QCOMPARE(failure, Workbook::Failure::None);
        book->setSpreadMerged(spread);
        // The visitor counts and always answers true, so a walk that ends with false was ended by
        // the reader and not by the visitor.
        QVERIFY(!Workbook::forEachRecord(
            *book, 0, nullptr, [&](int, const Workbook::Row&) { return ++records > 0; }, &error));
        // The walk itself only reports false; the kind of failure is kept in the reader.
        failure = book->failure();
    }
    QCOMPARE(error, cause);
    QCOMPARE(failure, Workbook::Failure::Refused);
    // Refused before the records are handed on, and soon.
    if (kind != QLatin1String("xfd-titles"))
        QCOMPARE(records, 0);
    // The clock started after the file was written, so the five seconds cover only opening and
    // walking.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The reader is fine for the next file.
    QVERIFY(Workbook::open(AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/workbook.xls")));
}

void WorkbookTest::sheetThatIsNotWellFormedIsSaidInChinese()
{
    const QString file = m_dir.filePath(QStringLiteral("broken-sheet.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("broken-sheet"), file));
    QString error;
    auto book = Workbook::open(file, &error);
    // Either step may find the fault. The sentence is compared in both cases, and the kind only
    // when there is a reader to ask: Damaged here, where the files of the test above give Refused.
    if (book) {
        QVERIFY(!Workbook::forEachRecord(
            *book, 0, nullptr, [](int, const Workbook::Row&) { return true; }, &error));
        QCOMPARE(book->failure(), Workbook::Failure::Damaged);
    }
    // The line of the fault, and none of the XML reader's English words.
    QCOMPARE(error, QStringLiteral("工作表内容有误（第3行）。"));
}

void WorkbookTest::xlsSheetClaimingBillionsOfRowsIsWalkedAtOnce()
{
    const QString file = m_dir.filePath(QStringLiteral("dimension.xls"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("xls-dimension"), file));
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList {QStringLiteral("Data"), QStringLiteral("Empty")}));
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    // The visitor would let the walk go on, so true together with a count of 0 means that the
    // sheet was walked to its end and had no rows.
    QVERIFY2(book->forEachRow(
                 1, [&](int, const Workbook::Row&) { return ++rows > 0; }, &error),
        qPrintable(error));
    QCOMPARE(rows, 0);
    // Walking four billion empty rows took half a minute; the sheet has no column to walk.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QStringList names;
    // The other sheet of the same file still gives its rows after the empty one was walked.
    QVERIFY(book->forEachRow(0, [&](int row, const Workbook::Row& cells) {
        names << QStringLiteral("%1:%2").arg(row).arg(cells.value(0).text);
        return true;
    }));
    QCOMPARE(names, (QStringList {QStringLiteral("1:名称"), QStringLiteral("2:圆珠笔")}));
    // A visitor that stops ends the reader's walk.
    QVERIFY(!book->forEachRow(
        0, [](int, const Workbook::Row&) { return false; }, &error));
    // Being stopped by the visitor is no fault, so the walk answers false and leaves no reason
    // behind.
    QVERIFY(error.isEmpty());
}

void WorkbookTest::xlsSheetOnTheWholeGridIsRead()
{
    // LibreOffice's workbook with the dimensions of its first sheet raised to the whole grid, 65,536 x 256: the
    // reader program's limits leave room for the largest sheet the format has.
    QFile source(AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/workbook.xls"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray content = source.readAll();
    // The length is given because the pattern starts with a zero byte, which would otherwise end
    // the string at once and leave nothing to search for.
    const qsizetype at = content.indexOf(QByteArray("\x00\x02\x0e\x00", 4));
    // Not finding the pattern gives -1, and the replacement below would then hit the wrong place.
    QVERIFY(at > 0);
    const char grid[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Skips the four bytes of the pattern and overwrites as many bytes as it puts in, so nothing
    // behind them in the file moves.
    content.replace(at + 4, sizeof grid, grid, sizeof grid);
    const QString file = m_dir.filePath(QStringLiteral("grid.xls"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    // Closed before the workbook is opened, so that the written bytes are in the file and not
    // still in a buffer.
    out.close();
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    QList<int> rows;
    QVERIFY2(book->forEachRow(
                 0,
                 [&](int row, const Workbook::Row&) {
                     rows << row;
                     return true;
                 },
                 &error),
        qPrintable(error));
    // The same rows as in the untouched fixture: the larger claimed size adds no empty rows.
    QCOMPARE(rows, (QList<int> {1, 2, 3, 5, 6}));
}

void WorkbookTest::cellAtXfdOnEveryRowIsNotLaidOut()
{
    // 500,000 rows, each with a value in A and one in XFD.
    const QString file = m_dir.filePath(QStringLiteral("xfd.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("xfd-every-row"), file));
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    // XFD is a column like any other.
    int widest = 0;
    // The visitor answers false at row 3, so the walk ends there and reports false.
    QVERIFY(!book->forEachRow(0, [&](int row, const Workbook::Row& cells) {
        widest = std::max(widest, int(cells.size()));
        return row < 3;
    }));
    QCOMPARE(widest, Workbook::kMaxColumns);
    QCOMPARE(book->rowWidth(), Workbook::kMaxColumns);
    // Records are as wide as their titles: the cells out at XFD are not laid out, row after row.
    const auto walk = [&](Workbook::Reader& walked, qint64* took) {
        QElapsedTimer clock;
        clock.start();
        QStringList titles;
        int records = 0;
        int wider = 0;
        // Inside the lambda a failed check returns from the lambda only and not from the test. The
        // callers therefore ask currentTestFailed() after each walk.
        QVERIFY2(Workbook::forEachRecord(
                     walked, 0, &titles,
                     [&](int row, const Workbook::Row& cells) {
                         ++records;
                         // Column A holds the row's own number, so this counts records that are
                         // not exactly one cell wide as well as records given under a wrong row
                         // number.
                         if (cells.size() != 1 || cells[0].text != QString::number(row))
                             ++wider;
                         return true;
                     },
                     &error),
            qPrintable(error));
        *took = clock.elapsed();
        QCOMPARE(titles, QStringList {QStringLiteral("名称")});
        QCOMPARE(records, 500000);
        QCOMPARE(wider, 0);
    };
    qint64 took = 0;
    walk(*book, &took);
    if (QTest::currentTestFailed())
        return;
    // The record walk narrows the rows to the titles only while it runs; afterwards the reader has
    // its full width again.
    QCOMPARE(book->rowWidth(), Workbook::kMaxColumns);
    // Laying out 16,384 cells for each row took over half a minute, twenty times the walk of the same rows with
    // their second cell in B, timed in the same run (and so on a machine as busy).
    const QString near = m_dir.filePath(QStringLiteral("b.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("b-every-row"), near));
    auto reference = Workbook::open(near, &error);
    QVERIFY2(reference, qPrintable(error));
    qint64 referenceTook = 0;
    walk(*reference, &referenceTook);
    if (QTest::currentTestFailed())
        return;
    // The limit moves with the speed of the machine: a reference walk of 1,500 ms allows 7,000 ms,
    // while a walk twenty times as long would take 30,000 ms. The fixed second keeps very short
    // reference times from making the check too tight.
    QVERIFY2(took < 4 * referenceTook + 1000,
        qPrintable(QStringLiteral("%1 ms against %2 ms").arg(took).arg(referenceTook)));
    // A narrower width holds for any walk.
    book->setRowWidth(1);
    // Each row overwrites the width seen before, so the value compared is that of row 3, which
    // also has a cell out at XFD.
    QVERIFY(!book->forEachRow(0, [&](int row, const Workbook::Row& cells) {
        widest = int(cells.size());
        return row < 3;
    }));
    QCOMPARE(widest, 1);
}

void WorkbookTest::manyMergedRangesSpreadWithoutWalkingThemAll()
{
    // 90,000 ranges over 20,000 rows: each row walked every range, minutes in all.
    const QString file = m_dir.filePath(QStringLiteral("merged-many.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("merged-many"), file));
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    // Has to be set before the walk, since it decides whether the values of merged ranges are
    // filled in while rows are read. Testing each of the 90,000 ranges on each of the 20,000 rows
    // would take 1.8 billion steps.
    book->setSpreadMerged(true);
    QElapsedTimer clock;
    clock.start();
    int records = 0;
    int named = 0;
    QVERIFY2(Workbook::forEachRecord(
                 *book, 0, nullptr,
                 [&](int row, const Workbook::Row& cells) {
                     ++records;
                     // Column A of row 5 is expected to read "客户5". A value spread over the wrong
                     // row would lower this count while the number of records stayed right.
                     named += cells.value(0).text == QStringLiteral("客户%1").arg(row) ? 1 : 0;
                     return true;
                 },
                 &error),
        qPrintable(error));
    QCOMPARE(records, 20000);
    // Every cell of column A holds its own value: nothing is spread over it.
    QCOMPARE(named, 20000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void WorkbookTest::widePreviewMakesBoundedCells()
{
    // 2,000 titled columns and 200 rows: the preview of 1,000 rows made 400,000 items (16 million at XFD).
    const QString file = m_dir.filePath(QStringLiteral("wide.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("wide-2000"), file));
    // Declared first so that it is destroyed last. The widgets below are its children but live on
    // the stack, and they have to detach themselves before their parent goes, as it would
    // otherwise delete them.
    QWidget owner;
    QLineEdit fileBox(&owner);
    QComboBox sheets(&owner);
    QLabel count(&owner);
    QStandardItemModel preview;
    SheetPreview::SheetSource source(&owner, &fileBox, &sheets, &preview, &count, {}, {});
    QVERIFY(source.openWorkbook(file));
    QCOMPARE(source.rows(), 200);
    QCOMPARE(source.titles().size(), 2000);
    QCOMPARE(count.text(), QStringLiteral("共200条记录"));
    QCOMPARE(preview.columnCount(), 2000);
    // Only 50 of the 200 rows become items, 100,000 instead of 400,000, while the count above
    // still gives all the records of the sheet.
    QCOMPARE(preview.rowCount(), 50);
    // The last item of the last row shown: the preview is filled right to its corner.
    QCOMPARE(preview.item(49, 1999)->text(), QStringLiteral("1"));
}

void WorkbookTest::walksTellTheirProgressAndStopWhenAsked_data()
{
    QTest::addColumn<QString>("kind"); // of bad_workbooks.py, or "xls" for the .xls fixture
    QTest::addColumn<bool>("merges"); // the walk for the merged cells instead of the rows
    QTest::newRow("xlsx rows") << "rows-20000" << false;
    QTest::newRow("xlsx merged cells") << "rows-20000" << true;
    QTest::newRow("xls rows") << "xls" << false;
}

void WorkbookTest::walksTellTheirProgressAndStopWhenAsked()
{
    QFETCH(QString, kind);
    QFETCH(bool, merges);
    QString file = AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/workbook.xls");
    if (kind != QLatin1String("xls")) {
        file = m_dir.filePath(kind + QStringLiteral(".xlsx"));
        // Both .xlsx rows of the data use the same file, so the second finds it already written.
        if (!QFileInfo::exists(file))
            QVERIFY(BadWorkbooks::write(kind, file));
    }
    QString error;
    auto book = Workbook::open(file, &error);
    QVERIFY2(book, qPrintable(error));
    // Puts both kinds of walk behind one call, so that the checks below hold for either. Both
    // answer false when they are stopped and share the same error text.
    const auto walk = [&] {
        if (merges) {
            QVector<Workbook::MergedRange> ranges;
            return book->mergedRanges(0, &ranges, &error);
        }
        return book->forEachRow(0, [](int, const Workbook::Row&) { return true; }, &error);
    };
    // Told all along, never past the whole when the whole is known.
    qint64 last = -1;
    qint64 whole = 0;
    int told = 0;
    // The answer of this callback decides whether the walk goes on. Going past a known total
    // answers false, which ends the walk and so fails the check of walk() below. A total of 0
    // means that the whole is not known.
    book->setProgress([&](qint64 done, qint64 total) {
        ++told;
        last = done;
        whole = total;
        return total == 0 || done <= total;
    });
    QVERIFY2(walk(), qPrintable(error));
    QVERIFY(told > 0);
    QVERIFY(last > 0);
    // For the .xls walk no total is demanded, only that some progress was told.
    if (kind != QLatin1String("xls"))
        QVERIFY(whole >= last);
    // Asked to stop, the walk ends at once: not a fault, no reason.
    int afterStop = 0;
    // Answers true three times and false on the fourth call. A count of exactly 4 then shows that
    // the walk did not ask again after it was told to stop.
    book->setProgress([&](qint64, qint64) { return ++afterStop > 3 ? false : true; });
    QVERIFY(!walk());
    QCOMPARE(afterStop, 4);
    QCOMPARE(error, QString());
    QCOMPARE(book->failure(), Workbook::Failure::None);
    // An empty function takes the callback away. The same reader must then walk to the end, so an
    // earlier stop leaves nothing behind in it.
    book->setProgress({});
    QVERIFY2(walk(), qPrintable(error));
}

void WorkbookTest::xlsReaderIsFoundBesideTheProgramOrRefused()
{
    const QString xls = AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/workbook.xls");
    const QString shipped = AppFolder::shippedFolder() + QStringLiteral("OrvaneXlsReader");
    // Checked before anything is changed, as the copy made further down can run only if its source
    // is executable.
    QVERIFY(QFileInfo(shipped).isExecutable());
    const QString oldAppPath = AppInfo::applicationPath();
    const QByteArray oldShipped = qgetenv("ORVANE_APP_DIR");
    // Set up before the first change, so that the path and the variable are put back even when a
    // check below leaves the test early. Later tests need them to read .xls files.
    const auto restore = qScopeGuard([&] {
        AppInfo::setApplicationPath(oldAppPath);
        qputenv("ORVANE_APP_DIR", oldShipped);
    });
    QTemporaryDir folder;
    // With an empty folder as the program's own and the variable removed, there is no reader to be
    // found, and opening must fail with the name of the program that is absent.
    AppInfo::setApplicationPath(folder.path());
    qunsetenv("ORVANE_APP_DIR");
    QString error;
    Workbook::Failure failure = Workbook::Failure::None;
    QVERIFY(!Workbook::open(xls, &error, &failure));
    QCOMPARE(failure, Workbook::Failure::Refused);
    QCOMPARE(error, QStringLiteral("找不到读取.xls文件的程序OrvaneXlsReader，它应在程序所在的文件夹中。"));
    // In the application folder.
    QVERIFY(QFile::copy(shipped, folder.filePath(QStringLiteral("OrvaneXlsReader"))));
    auto book = Workbook::open(xls, &error);
    QVERIFY2(book, qPrintable(error));
    // Asked for after a successful open, this shows that the copy in the temporary folder was the
    // one chosen.
    QCOMPARE(
        Workbook::xlsReaderProgram(), QFileInfo(folder.filePath(QStringLiteral("OrvaneXlsReader"))).absoluteFilePath());
}

namespace {
// Puts the four header bytes in front of the given records. It adds no end record: a stream meant
// to be whole has to bring its own "Z".
QByteArray streamOf(std::initializer_list<QByteArray> parts)
{
    QByteArray out("OXR1");
    for (const QByteArray& p : parts)
        out += p;
    return out;
}
// Low byte first, so 256 becomes the bytes 0 and 1.
QByteArray u16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}
// Low half first, which makes the four bytes little-endian as well: 65536 becomes 0, 0, 1, 0.
QByteArray u32(quint32 v)
{
    return u16(int(v & 0xFFFF)) + u16(int(v >> 16));
}
// The length counts bytes and not characters: "名称" has two characters but is announced as 6 in
// UTF-8.
QByteArray text(const QByteArray& t)
{
    return u32(quint32(t.size())) + t;
}
// The number of cells is stated apart from the cells themselves, so a caller that passes two cells
// has to pass 2 as well. Row numbers in the stream start at 0.
QByteArray row(quint32 r, const QByteArray& cells, int count = 1)
{
    return QByteArray("R") + u32(r) + u16(count) + cells;
}
// A cell is its column, a kind byte, here 2 for text, and the content.
QByteArray textCell(int column, const QByteArray& t)
{
    return u16(column) + char(2) + text(t);
}
} // namespace

void WorkbookTest::readerStreamOutOfItsBoundsIsMalformed_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("rows"); // rows read before the stream ends
    QTest::addColumn<bool>("whole");
    const QByteArray name = QByteArray("N") + text("Sheet1");
    QTest::newRow("a whole stream") << streamOf({name, row(0, textCell(0, "名称")), row(4, textCell(3, "x")), "Z"}) << 2
                                    << true;
    QTest::newRow("no header") << QByteArray("XXXX") << 0 << false;
    // Row numbers must rise. The second row repeats 4 and is refused, after the first was already
    // read.
    QTest::newRow("rows out of order") << streamOf({row(4, textCell(0, "a")), row(4, textCell(0, "b"))}) << 1 << false;
    // Rows run from 0 to 65535, so this is the first number outside; likewise 256 is the first
    // column outside in the row below.
    QTest::newRow("row past 65536") << streamOf({row(65536, textCell(0, "a"))}) << 0 << false;
    QTest::newRow("column past 256") << streamOf({row(0, textCell(256, "a"))}) << 0 << false;
    QTest::newRow("columns out of order") << streamOf({row(0, textCell(3, "a") + textCell(3, "b"), 2)}) << 0 << false;
    QTest::newRow("a row without cells") << streamOf({row(0, {}, 0)}) << 0 << false;
    // Only the length is sent and no text follows it. The decoder has to refuse on the announced
    // size instead of waiting for the bytes.
    QTest::newRow("a text past its bound")
        << streamOf({row(0, u16(0) + char(2) + u32(XlsStream::kMaxTextBytes + 1))}) << 0 << false;
    QTest::newRow("an unknown cell kind") << streamOf({row(0, u16(0) + char(9) + text("a"))}) << 0 << false;
    QTest::newRow("an unknown record") << streamOf({"Q"}) << 0 << false;
    // Takes the first and last row, then the first and last column, both ends included.
    const auto merged
        = [](int r1, int r2, int c1, int c2) { return QByteArray("M") + u16(r1) + u16(r2) + u16(c1) + u16(c2); };
    // The two merged records are steps of their own and do not count as rows, hence 1.
    QTest::newRow("merged cells before the rows")
        << streamOf({merged(1, 3, 0, 0), merged(0, 0, 1, 4), row(0, textCell(0, "a")), "Z"}) << 1 << true;
    QTest::newRow("merged rows upside down") << streamOf({merged(3, 1, 0, 0)}) << 0 << false;
    QTest::newRow("merged columns past 256") << streamOf({merged(0, 1, 0, 256)}) << 0 << false;
}

void WorkbookTest::readerStreamOutOfItsBoundsIsMalformed()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, rows);
    QFETCH(bool, whole);
    // Fed a byte at a time: a record is read only once it has arrived whole.
    XlsStream::Decoder decoder;
    int read = 0;
    XlsStream::Decoder::Step step = XlsStream::Decoder::Step::NeedMore;
    // Runs one turn past the last byte. Each turn first takes what the decoder can already give
    // and then feeds byte i, so the extra turn collects what the last byte completed.
    for (qsizetype i = 0; i <= stream.size(); ++i) {
        // Takes every finished item before more is fed. Sheet names and merged ranges are passed
        // over, and only rows are counted.
        while ((step = decoder.next()) == XlsStream::Decoder::Step::Row || step == XlsStream::Decoder::Step::SheetName
            || step == XlsStream::Decoder::Step::Merged)
            read += step == XlsStream::Decoder::Step::Row ? 1 : 0;
        if (step != XlsStream::Decoder::Step::NeedMore || i == stream.size())
            break;
        decoder.feed(stream.mid(i, 1));
    }
    QCOMPARE(read, rows);
    // A decoder still waiting for more at the end fails both expectations, so a broken stream must
    // be recognised as such and not merely left unfinished.
    QCOMPARE(step, whole ? XlsStream::Decoder::Step::End : XlsStream::Decoder::Step::Malformed);
}

ORVANE_TEST_CLASS(WorkbookTest)

#include "tst_workbook.moc"

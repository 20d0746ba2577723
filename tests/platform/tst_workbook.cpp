#include "platform/logic/Workbook.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a Python script of Debian's interpreter (openpyxl) with arguments; answers its standard output.
QByteArray python(const QString& script, const QStringList& arguments = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), script} + arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Every cell as openpyxl reads it: {"B2": value}, dates as ISO text.
QJsonObject openpyxlCells(const QString& file, const QString& sheet)
{
    const QByteArray out = python(QStringLiteral("import json,sys,datetime,openpyxl\n"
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

QJsonValue asJson(const Workbook::Cell& c)
{
    switch (c.type) {
    case Workbook::Cell::Type::Number:
        return c.number;
    case Workbook::Cell::Type::Boolean:
        return c.number != 0;
    case Workbook::Cell::Type::DateTime:
        if (c.dateTime.date() == QDate(1899, 12, 30))
            return c.dateTime.time().toString(Qt::ISODate);
        return c.dateTime.time() == QTime(0, 0) && c.text.size() == 10
            ? c.dateTime.toString(QStringLiteral("yyyy-MM-ddT00:00:00"))
            : c.dateTime.toString(Qt::ISODate);
    default:
        return c.text;
    }
}

QJsonObject ourCells(Workbook::Reader& book, int sheet)
{
    QJsonObject d;
    book.forEachRow(sheet, [&](int row, const Workbook::Row& cells) {
        for (int c = 0; c < cells.size(); ++c) {
            if (!cells[c].isEmpty())
                d.insert(Workbook::columnName(c) + QString::number(row), asJson(cells[c]));
        }
        return true;
    });
    return d;
}

const QString kWriteSample = QStringLiteral(
    "import sys,datetime,openpyxl\n"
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

private:
    QTemporaryDir m_dir;
};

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
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(ourCells(*book, sheet), theirs);
    }
}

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
    QCOMPARE(cells.value("B3").text, QStringLiteral("12"));
    QCOMPARE(cells.value("B5").number, -0.125);
    QCOMPARE(cells.value("F2").type, T::Text); // a number stored as text stays text
    QCOMPARE(cells.value("F3").text, QStringLiteral("6901234567893"));
    QCOMPARE(cells.value("C2").type, T::DateTime);
    QCOMPARE(cells.value("C2").text, QStringLiteral("2024-03-01"));
    QCOMPARE(cells.value("C3").text, QStringLiteral("2024-03-02 14:30:05"));
    QCOMPARE(cells.value("C7").dateTime, QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    QCOMPARE(cells.value("B8").type, T::Number); // a thousands format is no date
    QCOMPARE(cells.value("B9").type, T::DateTime); // a time format is
    QCOMPARE(cells.value("B9").dateTime.time(), QTime(18, 0));
    QCOMPARE(cells.value("D3").text, QStringLiteral("  两端空格 "));
    QCOMPARE(cells.value("E5").type, T::Boolean);
    QCOMPARE(cells.value("E5").text, QStringLiteral("TRUE"));
    // A merged range holds its value in its first cell only.
    QCOMPARE(cells.value("D7").text, QStringLiteral("跨两列"));
    QVERIFY(cells.value("E7").isEmpty());
    // A stop from the visitor ends the walk.
    int seen = 0;
    QVERIFY(!book->forEachRow(0, [&](int, const Workbook::Row&) { return ++seen < 2; }));
    QCOMPARE(seen, 2);
    QString error;
    QVERIFY(!book->forEachRow(5, [](int, const Workbook::Row&) { return true; }, &error));
    QVERIFY(!error.isEmpty());
}

void WorkbookTest::xlsxInlineStringsRichTextAnd1904Dates()
{
    // A workbook as streaming writers make it: inline strings, a rich shared string with a phonetic run, no row
    // numbers on the cells, the 1904 date system and absolute relationship targets.
    const QString file = m_dir.filePath(QStringLiteral("inline.xlsx"));
    python(QStringLiteral(
               "import sys,zipfile\n"
               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
               "z.writestr('[Content_Types].xml','<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>')\n"
               "z.writestr('_rels/.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"book/main.xml\"/></Relationships>')\n"
               "z.writestr('book/main.xml','<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"1\"/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>')\n"
               "z.writestr('book/_rels/main.xml.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/book/s/one.xml\"/><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"strings.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>')\n"
               "z.writestr('book/strings.xml','<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><r><t>王</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">小 明</t></r><rPh sb=\"0\" eb=\"1\"><t>wang</t></rPh></si></sst>')\n"
               "z.writestr('book/styles.xml','<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"[$-804]yyyy/m/d;@\"/></numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/></cellXfs></styleSheet>')\n"
               "z.writestr('book/s/one.xml','<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row><c t=\"inlineStr\"><is><t>名称</t></is></c><c t=\"inlineStr\"><is><r><t>日</t></r><r><t>期</t></r></is></c></row><row><c t=\"s\"><v>0</v></c><c s=\"1\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c><c><f>1+1</f><v>2</v></c></row></sheetData></worksheet>')\n"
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
    QCOMPARE(numbers, (QList<int> {1, 2}));
    QCOMPARE(rows[0][0].text, QStringLiteral("名称"));
    QCOMPARE(rows[0][1].text, QStringLiteral("日期"));
    QCOMPARE(rows[1][0].text, QStringLiteral("王小 明"));
    QCOMPARE(rows[1][1].dateTime, QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
    QCOMPARE(rows[1][2].type, Workbook::Cell::Type::Error);
    QCOMPARE(rows[1][2].text, QStringLiteral("#DIV/0!"));
    QCOMPARE(rows[1][3].number, 2.0); // a formula gives its cached value
}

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
    QVERIFY(book->forEachRow(1, [&](int row, const Workbook::Row& r) {
        second = row;
        return r.value(1).text == QStringLiteral("只有一格");
    }));
    QCOMPARE(second, 3);
}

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
    QCOMPARE(titles, (QStringList {"F1", "货号", "F3", "单位"}));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].first, 3);
    QCOMPARE(records[0].second, (QStringList {"", "A01", "无标题", "个"}));
    QCOMPARE(records[1].first, 5);
    QCOMPARE(records[1].second, (QStringList {"", "A02", "", ""}));
}

void WorkbookTest::unreadableFilesAreRefusedWithAReason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("名称,单价\n笔,2\n");
    QTest::newRow("broken zip") << QByteArray("PK\x03\x04garbage that is no archive");
    QTest::newRow("broken xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing else", 30);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("missing") << QByteArray("-");
}

void WorkbookTest::unreadableFilesAreRefusedWithAReason()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir.filePath(QStringLiteral("bad.xlsx"));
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
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QDateTime>("moment");
    QTest::newRow("1900-01-01") << 1.0 << false << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    QTest::newRow("1900-02-28") << 59.0 << false << QDateTime(QDate(1900, 2, 28), QTime(0, 0));
    QTest::newRow("1900-03-01") << 61.0 << false << QDateTime(QDate(1900, 3, 1), QTime(0, 0));
    QTest::newRow("2024-03-01 noon") << 45352.5 << false << QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    QTest::newRow("1904 system") << 1.25 << true << QDateTime(QDate(1904, 1, 2), QTime(6, 0));
    QTest::newRow("a second short of midnight") << 45352.99999 << false << QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59));
}

void WorkbookTest::serialDaysAndDateFormats()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QDateTime, moment);
    QCOMPARE(Workbook::fromSerial(serial, date1904), moment);

    QVERIFY(Workbook::isDateFormat(14));
    QVERIFY(Workbook::isDateFormat(57));
    QVERIFY(!Workbook::isDateFormat(2));
    QVERIFY(!Workbook::isDateFormat(49));
    QVERIFY(Workbook::isDateFormat(164, QStringLiteral("yyyy-mm-dd h:mm:ss")));
    QVERIFY(Workbook::isDateFormat(165, QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\";@")));
    QVERIFY(Workbook::isDateFormat(166, QStringLiteral("[h]:mm:ss")));
    QVERIFY(!Workbook::isDateFormat(167, QStringLiteral("[Red]#,##0.00;[Blue]-#,##0.00")));
    QVERIFY(!Workbook::isDateFormat(168, QStringLiteral("0.00E+00")));
    QVERIFY(!Workbook::isDateFormat(169, QStringLiteral("\"days\" 0")));
    QVERIFY(!Workbook::isDateFormat(170, QStringLiteral("General")));
}

void WorkbookTest::columnNamesAndReferences()
{
    QCOMPARE(Workbook::columnName(0), QStringLiteral("A"));
    QCOMPARE(Workbook::columnName(25), QStringLiteral("Z"));
    QCOMPARE(Workbook::columnName(26), QStringLiteral("AA"));
    QCOMPARE(Workbook::columnName(701), QStringLiteral("ZZ"));
    QCOMPARE(Workbook::columnName(702), QStringLiteral("AAA"));
    QCOMPARE(Workbook::columnOf(QStringLiteral("C12")), 2);
    QCOMPARE(Workbook::columnOf(QStringLiteral("aa1")), 26);
    QCOMPARE(Workbook::columnOf(QStringLiteral("12")), -1);
}

ORVANE_TEST_CLASS(WorkbookTest)

#include "tst_workbook.moc"

#include "platform/logic/Workbook.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Changes = QList<QPair<int, quint32>>;

QString fixture(const QString& name)
{
    return AppFolder::sourceFolder() + QStringLiteral("tests/customers/fixtures/") + name;
}

// The first column of every record, with the sheet's row numbers.
QStringList firstColumn(Workbook::Reader& book)
{
    QStringList out;
    QStringList titles;
    Workbook::forEachRecord(book, 0, &titles, [&](int sheetRow, const Workbook::Row& cells) {
        out << QStringLiteral("%1:%2").arg(sheetRow).arg(cells.value(0).text);
        return true;
    });
    return out;
}

} // namespace

/** Merged cells and numbers longer than a workbook keeps, in workbooks written by openpyxl and LibreOffice. */
class WorkbookMergesTest : public QObject
{
    Q_OBJECT
private slots:
    void mergedValuesReachEveryRowOfTheRange_data();
    void mergedValuesReachEveryRowOfTheRange();
    void mergedValuesComeWithinOneWalkOfTheRows_data();
    void mergedValuesComeWithinOneWalkOfTheRows();
    void mergedCellsAreTakenOnlyFromTheSheetsOwnList();
    void numbersOfMoreThanFifteenDigitsAreMarked_data();
    void numbersOfMoreThanFifteenDigitsAreMarked();
    void damagedXlsFilesGiveNoMergesAndNoHarm_data();
    void damagedXlsFilesGiveNoMergesAndNoHarm();

private:
    QTemporaryDir m_dir;
};

void WorkbookMergesTest::mergedValuesReachEveryRowOfTheRange_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("xls saved by LibreOffice") << fixture(QStringLiteral("customers.xls"));
    QTest::newRow("xlsx saved by LibreOffice") << fixture(QStringLiteral("customers-lo.xlsx"));
    QTest::newRow("xlsx written by openpyxl") << QString();
}

void WorkbookMergesTest::mergedValuesReachEveryRowOfTheRange()
{
    QFETCH(QString, path);
    if (path.isEmpty()) {
        // A range over two columns and three rows, one over a column of two rows, and one within a row.
        path = m_dir.filePath(QStringLiteral("merged.xlsx"));
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import sys,openpyxl\n"
                               "wb=openpyxl.Workbook(); ws=wb.active\n"
                               "ws.append(['公司名称','姓名','备注'])\n"
                               "ws.append(['宏达商贸',None,'王明'])\n"
                               "ws.append([None,None,'O\\'Neil'])\n"
                               "ws.append([None,None,'李四'])\n"
                               "ws.append([None,None,None])\n"
                               "ws.append(['永盛五金',None,'赵六'])\n"
                               "ws.append([None,None,'钱七'])\n"
                               "ws.merge_cells('A2:B4'); ws.merge_cells('A6:A7')\n"
                               "wb.save(sys.argv[1])\n"),
                path});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    }
    QString error;
    auto book = Workbook::open(path, &error);
    QVERIFY2(book, qPrintable(error));
    QVector<Workbook::MergedRange> ranges;
    QVERIFY2(book->mergedRanges(0, &ranges, &error), qPrintable(error));
    QVERIFY(!ranges.isEmpty());
    QCOMPARE(ranges.first().firstRow, 2);
    QCOMPARE(ranges.first().lastRow, 4);
    QCOMPARE(ranges.first().firstColumn, 0);
    // Unless asked, the reader gives the cells as the file holds them.
    const QStringList plain = firstColumn(*book);
    QCOMPARE(plain.mid(0, 3), (QStringList {"2:宏达商贸", "3:", "4:"}));
    book->setSpreadMerged(true);
    const QStringList spread = firstColumn(*book);
    QCOMPARE(spread.mid(0, 3), (QStringList {"2:宏达商贸", "3:宏达商贸", "4:宏达商贸"}));
    QVERIFY(spread.size() >= 5);
    QCOMPARE(spread.value(3), QStringLiteral("6:永盛五金"));
    if (ranges.size() > 1) {
        QCOMPARE(spread.value(4), QStringLiteral("7:永盛五金"));
        // The other columns of a range stay empty: a name is never copied into the next column.
        QStringList titles;
        QString second;
        Workbook::forEachRecord(*book, 0, &titles, [&](int sheetRow, const Workbook::Row& cells) {
            if (sheetRow == 3)
                second = cells.value(1).text;
            return true;
        });
        QCOMPARE(second, QString());
    }
}

void WorkbookMergesTest::mergedValuesComeWithinOneWalkOfTheRows_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx written by openpyxl") << "xlsx";
    QTest::newRow("xls written by xlwt") << "xls";
}

void WorkbookMergesTest::mergedValuesComeWithinOneWalkOfTheRows()
{
    // 6,000 people, their company merged over each three of them: 2,000 ranges listed after the rows.
    QFETCH(QString, suffix);
    const QString path = m_dir.filePath(QStringLiteral("companies.") + suffix);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\n"
                           "path=sys.argv[1]\n"
                           "if path.endswith('.xlsx'):\n"
                           "  import openpyxl\n"
                           "  wb=openpyxl.Workbook(); ws=wb.active\n"
                           "  ws.append(['公司名称','姓名'])\n"
                           "  for i in range(6000): ws.append(['公司%d'%(i//3) if i%3==0 else None,'客户%d'%i])\n"
                           "  for k in range(2000): ws.merge_cells('A%d:A%d'%(2+3*k,4+3*k))\n"
                           "  wb.save(path)\n"
                           "else:\n"
                           "  import xlwt\n"
                           "  wb=xlwt.Workbook(encoding='utf-8'); ws=wb.add_sheet('客户')\n"
                           "  ws.write(0,0,'公司名称'); ws.write(0,1,'姓名')\n"
                           "  for k in range(2000): ws.write_merge(1+3*k,3+3*k,0,0,'公司%d'%k)\n"
                           "  for i in range(6000): ws.write(1+i,1,'客户%d'%i)\n"
                           "  wb.save(path)\n"),
            path});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QString error;
    auto book = Workbook::open(path, &error);
    QVERIFY2(book, qPrintable(error));
    book->setSpreadMerged(true);
    // How far the walk said it was, and how many records it had handed over by then.
    struct Told
    {
        qint64 done;
        qint64 total;
        int records;
    };
    QList<Told> told;
    int records = 0;
    book->setProgress([&](qint64 done, qint64 total) {
        told << Told {done, total, records};
        return true;
    });
    int spread = 0;
    QVERIFY2(Workbook::forEachRecord(
                 *book, 0, nullptr,
                 [&](int sheetRow, const Workbook::Row& cells) {
                     ++records;
                     spread += cells.value(0).text == QStringLiteral("公司%1").arg((sheetRow - 2) / 3) ? 1 : 0;
                     return true;
                 },
                 &error),
        qPrintable(error));
    QCOMPARE(records, 6000);
    // Every person has his company.
    QCOMPARE(spread, 6000);
    QVERIFY(!told.isEmpty());
    // One walk: its progress never goes back, and it moves with the records handed over (the merged cells were not
    // walked for first, up to the end of the sheet, with no record read).
    const qint64 last = told.last().done;
    QVERIFY(last > 0);
    for (qsizetype i = 0; i < told.size(); ++i) {
        if (i > 0)
            QVERIFY2(told[i].done >= told[i - 1].done,
                qPrintable(QStringLiteral("%1 after %2").arg(told[i].done).arg(told[i - 1].done)));
        if (told[i].records == 0)
            QVERIFY2(told[i].done <= last / 10, qPrintable(QStringLiteral("%1 of %2 before a record").arg(told[i].done).arg(last)));
    }
    // An .xlsx walk says its whole and gets near it.
    if (suffix == QLatin1String("xlsx"))
        QVERIFY2(last >= told.last().total * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(last).arg(told.last().total)));
}

void WorkbookMergesTest::mergedCellsAreTakenOnlyFromTheSheetsOwnList()
{
    // A sheet written with a prefix on every element; texts, a comment, a CDATA section and an instruction that look
    // like merged cells; attributes in single quotes and with ">" in them. Its own list has two ranges.
    const QString path = m_dir.filePath(QStringLiteral("prefixed.xlsx"));
    const QString sheet = QStringLiteral(
        "<?xml version='1.0'?><x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
        "<x:dimension ref='A1:B5'/><x:sheetData>"
        "<x:row r='1'><x:c r='A1' t='inlineStr'><x:is><x:t>公司名称</x:t></x:is></x:c>"
        "<x:c r='B1' t='inlineStr'><x:is><x:t>姓名</x:t></x:is></x:c></x:row>"
        "<x:row r='2'><x:c r='A2' t='inlineStr'><x:is><x:t>宏达 &lt;mergeCell ref=\"B2:B5\"/&gt;</x:t></x:is></x:c>"
        "<x:c r='B2' t='inlineStr'><x:is><x:t><![CDATA[<mergeCell ref=\"B2:B4\"/>]]></x:t></x:is></x:c></x:row>"
        "<!-- <mergeCell ref=\"B3:B5\"/> --><?note <mergeCell ref=\"B4:B5\"/> ?>"
        "<x:row r='3' x:note='a > b'><x:c r='B3' t='inlineStr'><x:is><x:t>李四</x:t></x:is></x:c></x:row>"
        "<x:row r='4'><x:c r='A4' t='inlineStr'><x:is><x:t>永盛</x:t></x:is></x:c>"
        "<x:c r='B4' t='inlineStr'><x:is><x:t>王五</x:t></x:is></x:c></x:row>"
        "<x:row r='5'><x:c r='B5' t='inlineStr'><x:is><x:t>赵六</x:t></x:is></x:c></x:row>"
        "</x:sheetData><x:mergeCells count='2'><x:mergeCell ref='A2:A3'/><x:mergeCell  ref = \"A4:A5\" />"
        "</x:mergeCells></x:worksheet>");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import bad_workbooks\n"
                           "bad_workbooks.xlsx(sys.argv[2], [sys.argv[3]])\n"),
            AppFolder::sourceFolder() + QStringLiteral("tests/support"), path, sheet});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QString error;
    auto book = Workbook::open(path, &error);
    QVERIFY2(book, qPrintable(error));
    QVector<Workbook::MergedRange> ranges;
    QVERIFY2(book->mergedRanges(0, &ranges, &error), qPrintable(error));
    QCOMPARE(ranges.size(), 2);
    QCOMPARE((QList<int> {ranges[0].firstRow, ranges[0].lastRow, ranges[0].firstColumn, ranges[0].lastColumn}),
        (QList<int> {2, 3, 0, 0}));
    QCOMPARE((QList<int> {ranges[1].firstRow, ranges[1].lastRow, ranges[1].firstColumn, ranges[1].lastColumn}),
        (QList<int> {4, 5, 0, 0}));
    book->setSpreadMerged(true);
    QCOMPARE(firstColumn(*book),
        (QStringList {QStringLiteral("2:宏达 <mergeCell ref=\"B2:B5\"/>"), QStringLiteral("3:宏达 <mergeCell ref=\"B2:B5\"/>"),
            QStringLiteral("4:永盛"), QStringLiteral("5:永盛")}));
}

void WorkbookMergesTest::numbersOfMoreThanFifteenDigitsAreMarked_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("xls saved by LibreOffice") << fixture(QStringLiteral("customers.xls"));
    QTest::newRow("xlsx saved by LibreOffice") << fixture(QStringLiteral("customers-lo.xlsx"));
}

void WorkbookMergesTest::numbersOfMoreThanFifteenDigitsAreMarked()
{
    QFETCH(QString, path);
    auto book = Workbook::open(path);
    QVERIFY(book);
    QStringList titles;
    QHash<int, Workbook::Row> rows;
    QVERIFY(Workbook::forEachRecord(*book, 0, &titles, [&](int sheetRow, const Workbook::Row& cells) {
        rows.insert(sheetRow, cells);
        return true;
    }));
    const int id = int(titles.indexOf(QStringLiteral("身份证号码")));
    const int mobile = int(titles.indexOf(QStringLiteral("手机号码")));
    QVERIFY(id >= 0 && mobile >= 0);
    // Typed as a number: rounded by the spreadsheet, shown as it shows it.
    const Workbook::Cell rounded = rows.value(7).value(id);
    QCOMPARE(rounded.type, Workbook::Cell::Type::Number);
    QVERIFY(rounded.lostDigits());
    QCOMPARE(rounded.text, QStringLiteral("1.10101199001011E+17"));
    // Typed as text: every digit kept.
    const Workbook::Cell typed = rows.value(2).value(id);
    QVERIFY(!typed.lostDigits());
    QCOMPARE(typed.text, QStringLiteral("110101198005170011"));
    // An eleven-digit mobile number typed as a number keeps all its digits.
    const Workbook::Cell number = rows.value(2).value(mobile);
    QCOMPARE(number.type, Workbook::Cell::Type::Number);
    QVERIFY(!number.lostDigits());
    QCOMPARE(number.text, QStringLiteral("13800138000"));
}

void WorkbookMergesTest::damagedXlsFilesGiveNoMergesAndNoHarm_data()
{
    // Changes to a good .xls: {offset, 32-bit value}; a negative offset truncates the file to that many bytes.
    QTest::addColumn<Changes>("changes");
    QTest::newRow("allocation list in a loop") << Changes {{0x44, 0}, {0x48, 1}, {512 + 508, 0}};
    QTest::newRow("directory outside the file") << Changes {{0x30, 0x7FFFFFF0}};
    QTest::newRow("allocation sector outside the file") << Changes {{0x4C, 0x7FFFFFF0}};
    QTest::newRow("cut after its header") << Changes {{-1024, 0}};
    QTest::newRow("sheet offset past the stream") << Changes {{0x200 + 0x3000, 0xFFFFFFFF}};
}

void WorkbookMergesTest::damagedXlsFilesGiveNoMergesAndNoHarm()
{
    QFETCH(Changes, changes);
    QFile source(fixture(QStringLiteral("customers.xls")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    for (const auto& [offset, value] : changes) {
        if (offset < 0) {
            bytes.truncate(-offset);
            continue;
        }
        if (offset + 4 > bytes.size())
            continue;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
    }
    const QString path = m_dir.filePath(QStringLiteral("damaged.xls"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    QString error;
    auto book = Workbook::open(path, &error);
    if (!book)
        return; // refused as a whole, with its reason: nothing to merge
    QElapsedTimer clock;
    clock.start();
    QVector<Workbook::MergedRange> ranges;
    const bool read = book->mergedRanges(0, &ranges, &error);
    // The reader program answers at once, with well-formed ranges or none.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY2(read || !error.isEmpty(), "a failure says why");
    for (const Workbook::MergedRange& r : std::as_const(ranges))
        QVERIFY(r.firstRow >= 1 && r.firstRow <= r.lastRow && r.firstColumn <= r.lastColumn);
}

ORVANE_TEST_CLASS(WorkbookMergesTest)

#include "tst_workbookmerges.moc"

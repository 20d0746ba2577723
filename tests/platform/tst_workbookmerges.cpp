#include "platform/logic/Workbook.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    void numbersOfMoreThanFifteenDigitsAreMarked_data();
    void numbersOfMoreThanFifteenDigitsAreMarked();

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

ORVANE_TEST_CLASS(WorkbookMergesTest)

#include "tst_workbookmerges.moc"

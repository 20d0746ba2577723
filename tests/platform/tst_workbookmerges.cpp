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

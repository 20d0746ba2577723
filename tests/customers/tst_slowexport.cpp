/*
 * Exports the customer list to a workbook through its real window and dialogs, then reads the file
 * back in a separate Python process and checks the cells. A fixture filled before every test holds
 * three customers who differ in sales, contact records and remark. The dialogs run inside
 * exportClick, so a test queues the file name, the choices for the type dialog and the expected
 * messages beforehand; cleanup then judges the messages and a timed-out dialog. The last test
 * leaves the window out and compares reading the memo in blocks with reading it customer by
 * customer.
 */
#include "core/ExpExcelType.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "customers/logic/SalesContactMemo.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Every cell of the first sheet as [value, data type, number format], read by openpyxl. Control characters of a
// text (the CR of a line end) are kept in the file as "_x000D_", which spreadsheet programs read back as the
// character and openpyxl leaves as it is: the reader decodes them.
QJsonArray readCells(const QString& file)
{
    QProcess python;
    // The path is an argument of its own, so blanks in it need no quoting; after -c Python hands
    // it over as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,re,sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "d=lambda v: re.sub('_x([0-9A-Fa-f]{4})_',lambda m:chr(int(m.group(1),16)),v) "
                           "if isinstance(v,str) else v\n"
                           "print(json.dumps([[[d(c.value),c.data_type,c.number_format] for c in r] "
                           "for r in ws.iter_rows()]))"),
            file});
    python.waitForFinished(60000);
    // If Python cannot start, fails or needs more than a minute, there is no valid JSON to parse
    // and the result is an empty array. Nothing is reported here: the lookups below then find
    // nothing and the caller's checks have to notice.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Finds a column by its heading in the first row, so the tests do not depend on the column order.
// An unknown heading gives -1, for which QJsonArray::at returns an undefined value.
int columnTitled(const QJsonArray& rows, const QString& title)
{
    const QJsonArray head = rows.at(0).toArray();
    for (int c = 0; c < head.size(); ++c) {
        if (head.at(c).toArray().at(0).toString() == title)
            return c;
    }
    return -1;
}

// Takes the first row whose 姓名 cell equals the name, so a name looked up here must be unique in
// the list. The heading row is searched too, but holds the word 姓名 itself in that place. An
// unknown name gives an empty array.
QJsonArray rowOf(const QJsonArray& rows, const QString& name)
{
    const int nameColumn = columnTitled(rows, QStringLiteral("姓名"));
    for (const QJsonValue& row : rows) {
        if (row.toArray().at(nameColumn).toArray().at(0).toString() == name)
            return row.toArray();
    }
    return {};
}

// An empty cell arrives as JSON null and a missing row or column as undefined, and toString makes
// an empty string of both. A test that must tell them apart has to ask the value itself with
// isNull, which is false for undefined.
QString cell(const QJsonArray& rows, const QString& name, const QString& title)
{
    return rowOf(rows, name).at(columnTitled(rows, title)).toArray().at(0).toString();
}

int addGoods(const QString& no, const QString& name, const QString& size)
{
    Db::exec(db(), QStringLiteral("insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, StrDef1) values (1,?,?,?)"),
        {no, name, size});
    // The highest id is taken for the row just inserted, which holds as long as ids ascend and
    // nothing else inserts in between.
    return Db::scalar(db(), QStringLiteral("select max(GoodsLibId) from S_GoodsLib")).toInt();
}

// Stores a sale with a single line; the sale number ties the two rows together, so each sale needs
// its own. The money is stored as given and not worked out from price and amount.
void addSale(
    const QString& saleNo, const QString& date, int customId, int goods, double price, double amount, double money)
{
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID) values (?,?,?)"),
        {saleNo, date, customId});
    Db::exec(db(),
        QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlavePrice, SaleSlaveAmount, "
                       "SaleSlaveMoney) values (?,?,?,?,?)"),
        {saleNo, goods, price, amount, money});
}

// The person, the handling and the next appointment are the same for all records, so a test that
// checks the full text has to repeat these literals.
void addContact(int customId, const QString& recNo, const QString& time, const QString& subject)
{
    Db::exec(db(),
        QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, whoDo, recSubject, howDo, nextTime, "
                       "NextContent) values (?,?,?,'小王',?,'回访','2024-07-01 00:00:00','送样品')"),
        {customId, recNo, time, subject});
}

} // namespace

/** The customer list's slow export: a workbook with every column, number columns as text and the sales memo. */
class SlowExportTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void memoHoldsSalesAndContactsAndNumbersStayText();
    void withoutTheOptionTheMemoIsTheRemarkAlone();
    void longCellIsCutWithAMarkAndCounted();
    void quickExportCutsTooAndSaysSo();
    void failedExportKeepsTheOldFile();
    void cancelKeepsTheOldFile();
    void memoReadsCustomersInBlocks();

private:
    TFSearchPerson* openList();
    QString exportSlow(TFSearchPerson* list, bool memo, const QString& done);
    // Holds the database, the folder and the expected messages of one test; built in init and
    // released in cleanup.
    std::unique_ptr<CustomerFixture> m_fx;
    // Ids of the three customers from init, valid for the current test.
    int m_zhang = 0, m_li = 0, m_wang = 0;
};

// Qt Test calls this before each test function. 张三 gets sales, contacts and a remark, 李四 none of
// these, and 王五 a contact and a remark but no sale, which covers the different shapes a memo can
// take.
void SlowExportTest::init()
{
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    m_fx = std::make_unique<CustomerFixture>();
    const int a = CustomerFixture::addDirectory(QStringLiteral("A区客户"));
    using M = QVariantMap;
    // These numbers begin with zeros or have more digits than the 15 a spreadsheet number keeps,
    // so a cell written as a number would visibly lose some of them.
    m_zhang = CustomerFixture::addCustomer(QStringLiteral("张三"), a,
        M {{"mobileNo", "013800001111"}, {"ContactTel", "0571-88880000"}, {"PersonId", "012345199001011234"},
            {"userDefField1", "00123456789012345678"}, {"CustomMemo", "老客户"}});
    m_li = CustomerFixture::addCustomer(QStringLiteral("李四"), a, M {{"mobileNo", "13900002222"}});
    m_wang = CustomerFixture::addCustomer(QStringLiteral("王五"), a, M {{"CustomMemo", "备注王"}});
    const int shirt = addGoods(QStringLiteral("G001"), QStringLiteral("衬衫"), QStringLiteral("XL"));
    const int tea = addGoods(QStringLiteral("G002"), QStringLiteral("龙井"), QString());
    // The amount has a fraction on purpose: the memo is expected to show 2.7 as 2, cut and not
    // rounded, beside the unchanged money of 268.65. Midnight in the date is expected to vanish
    // from the text, while the 14:30 of the next sale stays.
    addSale(QStringLiteral("201"), QStringLiteral("2024-03-01 00:00:00"), m_zhang, shirt, 99.5, 2.7, 268.65);
    addSale(QStringLiteral("202"), QStringLiteral("2024-05-02 14:30:00"), m_zhang, tea, 10, 3, 30);
    addContact(m_zhang, QStringLiteral("0000001"), QStringLiteral("2024-04-01 09:00:00"), QStringLiteral("询价"));
    // A record numbered "notice" must not turn up in the memo; the expected text of 张三 has just
    // the record of 2024-04-01.
    addContact(m_zhang, QStringLiteral("notice"), QStringLiteral("2024-04-02 09:00:00"), QStringLiteral("提醒"));
    addContact(m_wang, QStringLiteral("0000002"), QStringLiteral("2024-02-01 00:00:00"), QStringLiteral("投诉"));
}

// Collects the results first, then tears everything down, and checks last. A failing QVERIFY
// returns at once, so checking earlier would skip the teardown and leave windows, commands and the
// fixed clock to the next test.
void SlowExportTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Objects released with deleteLater are destroyed now, while the fixture still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    TFSearchPerson::clearWindows();
    TFMainFrm::clearCommands();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// The caller owns the window. A window that does not appear is just warned about, because QVERIFY
// returns without a value and cannot be used in a function that returns one.
TFSearchPerson* SlowExportTest::openList()
{
    auto* list = new TFSearchPerson;
    list->show();
    if (!QTest::qWaitForWindowExposed(list))
        qWarning("list not exposed");
    return list;
}

QString SlowExportTest::exportSlow(TFSearchPerson* list, bool memo, const QString& done)
{
    ScriptedFileDialogs dialogs;
    const QString file = m_fx->folder().path() + QStringLiteral("slow.xlsx");
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>([memo](TFExpExcelType* dialog) {
        dialog->rbSlow()->setChecked(true);
        // A disabled box stays as it is, and the memo argument then has no effect.
        if (dialog->chkMemo()->isEnabled())
            dialog->chkMemo()->setChecked(memo);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    m_fx->messages().expect(MsgIcon::Information, done);
    list->exportClick();
    if (!dialogs.openedDocuments.contains(file))
        qWarning("the workbook was not opened");
    return dialogs.openedDocuments.contains(file) ? file : QString();
}

void SlowExportTest::memoHoldsSalesAndContactsAndNumbersStayText()
{
    QScopedPointer<TFSearchPerson> list(openList());
    // A hidden column is written as well.
    list->grid()->setColumnHidden(QStringLiteral("CustomMemo"), true);
    const QString file = exportSlow(list.data(), true, QStringLiteral("导出完成"));
    QVERIFY(!file.isEmpty());
    // No part file may be left beside the finished workbook.
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    const QJsonArray rows = readCells(file);
    // The heading row and the three customers from init.
    QCOMPARE(rows.size(), 1 + 3);
    QCOMPARE(rows.at(0).toArray().size(), 55);
    QVERIFY(columnTitled(rows, QStringLiteral("备注")) >= 0);

    const QString crlf = QStringLiteral("\r\n");
    const QString contact = QStringLiteral("记录时间：2024-04-01 09:00:00\r\n经办人：小王\r\n记录摘要：询价\r\n"
                                           "处理意见：回访\r\n下次联系时间：2024-07-01\r\n下次联系内容：送样品\r\n");
    // The later sale comes first. The tea has no size, so its separators meet as "||||". The
    // contacts stand between two rulers, and an empty line parts them from the customer's own
    // remark.
    const QString zhang = QStringLiteral("销售日期  货号  产品名称  规格型号  单价  销售数量   金额") + crlf
        + QStringLiteral("2024-05-02 14:30:00||G002||龙井||||10.00||3||30.00") + crlf
        + QStringLiteral("2024-03-01||G001||衬衫||XL||99.50||2||268.65") + crlf + QStringLiteral("==================")
        + crlf + contact + QStringLiteral("==================") + crlf + crlf + QStringLiteral("老客户");
    QCOMPARE(cell(rows, QStringLiteral("张三"), QStringLiteral("备注")), zhang);
    // The text put together directly for this one customer must equal the exported cell.
    QCOMPARE(cell(rows, QStringLiteral("张三"), QStringLiteral("备注")),
        SalesContactMemo::remarkCell(SalesContactMemo::textFor(db(), m_zhang), QStringLiteral("老客户")));
    // Neither sales nor contacts and no remark: an empty cell.
    QVERIFY(
        rowOf(rows, QStringLiteral("李四")).at(columnTitled(rows, QStringLiteral("备注"))).toArray().at(0).isNull());
    // Without sales the heading of the sales table is missing too, so the text starts with a line
    // break and the ruler.
    QVERIFY(cell(rows, QStringLiteral("王五"), QStringLiteral("备注")).startsWith(crlf + QStringLiteral("=====")));
    QVERIFY(cell(rows, QStringLiteral("王五"), QStringLiteral("备注")).endsWith(crlf + QStringLiteral("备注王")));

    // The number columns are text cells with every digit and leading zero.
    const QList<QPair<QString, QString>> numbers {{QStringLiteral("手机号码"), QStringLiteral("013800001111")},
        {QStringLiteral("联系电话"), QStringLiteral("0571-88880000")},
        {QStringLiteral("身份证号码"), QStringLiteral("012345199001011234")},
        {QStringLiteral("OICQ"), QStringLiteral("00123456789012345678")}};
    for (const auto& [title, value] : numbers) {
        // One cell as readCells delivers it: value, data type, number format.
        const QJsonArray c = rowOf(rows, QStringLiteral("张三")).at(columnTitled(rows, title)).toArray();
        QCOMPARE(c.at(0).toString(), value);
        // openpyxl reports "s" for a string cell, and "@" is the text format, which keeps the
        // digits as typed when somebody edits the cell.
        QCOMPARE(c.at(1).toString(), QStringLiteral("s"));
        QCOMPARE(c.at(2).toString(), QStringLiteral("@"));
    }
}

// 张三 and 王五 have sales or contacts on record, so a remark standing alone shows that the unticked
// box really leaves them out.
void SlowExportTest::withoutTheOptionTheMemoIsTheRemarkAlone()
{
    QScopedPointer<TFSearchPerson> list(openList());
    const QString file = exportSlow(list.data(), false, QStringLiteral("导出完成"));
    const QJsonArray rows = readCells(file);
    QCOMPARE(cell(rows, QStringLiteral("张三"), QStringLiteral("备注")), QStringLiteral("老客户"));
    QCOMPARE(cell(rows, QStringLiteral("王五"), QStringLiteral("备注")), QStringLiteral("备注王"));
}

void SlowExportTest::longCellIsCutWithAMarkAndCounted()
{
    // Many sales make a memo longer than a cell holds.
    const int goods = addGoods(QStringLiteral("G9"), QString(300, QChar(0x7EF8)), QString());
    // One transaction around all the inserts saves a commit for every statement.
    db().transaction();
    for (int i = 0; i < 120; ++i)
        addSale(QStringLiteral("9%1").arg(i), QStringLiteral("2023-01-01 00:00:00"), m_li, goods, 1, 1, 1);
    db().commit();
    // Checks the test's own premise: without an overlong text the cut would not be tried at all.
    QVERIFY(SalesContactMemo::textFor(db(), m_li).size() > DataGrid::kMaxCellLength);
    QScopedPointer<TFSearchPerson> list(openList());
    const QString file = exportSlow(list.data(), true,
        QStringLiteral("导出完成\n\n有1个单元格的内容超过32767个字符，已截断，截断处标有“…(截断)”。"));
    QVERIFY(!file.isEmpty());
    const QJsonArray rows = readCells(file);
    const QString memo = cell(rows, QStringLiteral("李四"), QStringLiteral("备注"));
    // The mark counts towards the limit, so the cut cell is exactly as long as allowed and not
    // longer by the mark.
    QCOMPARE(memo.size(), DataGrid::kMaxCellLength);
    QVERIFY(memo.endsWith(QStringLiteral("…(截断)")));
    QVERIFY(memo.startsWith(QStringLiteral("销售日期")));
    // The other rows are whole.
    QVERIFY(cell(rows, QStringLiteral("张三"), QStringLiteral("备注")).endsWith(QStringLiteral("老客户")));
}

void SlowExportTest::quickExportCutsTooAndSaysSo()
{
    // 40000 characters, the first half taking three bytes each in UTF-8. A limit counted in bytes
    // would cut within the first half; counted in characters, 32767 less the five of the mark
    // leaves 32762, that is all 20000 of the first half and 12762 of the second.
    const QString longRemark = QString(20000, QChar(0x5907)) + QString(20000, QLatin1Char('x'));
    Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomMemo = ? where CustomId = ?"), {longRemark, m_wang});
    QScopedPointer<TFSearchPerson> list(openList());
    ScriptedFileDialogs dialogs;
    const QString file = m_fx->folder().path() + QStringLiteral("quick.xlsx");
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    // Confirms the dialog without choosing a type, so the preset one is used.
    ModalDriver::whenModal<TFExpExcelType>(
        [](TFExpExcelType* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click(); });
    m_fx->messages().expect(MsgIcon::Information,
        QStringLiteral("导出完成\n\n有1个单元格的内容超过32767个字符，已截断，截断处标有“…(截断)”。"));
    list->exportClick();
    const QJsonArray rows = readCells(file);
    QCOMPARE(rows.size(), 1 + 3);
    const QString memo = cell(rows, QStringLiteral("王五"), QStringLiteral("备注"));
    QCOMPARE(memo, longRemark.left(DataGrid::kMaxCellLength - DataGrid::cutMark().size()) + DataGrid::cutMark());
}

void SlowExportTest::failedExportKeepsTheOldFile()
{
    const QString file = m_fx->folder().path() + QStringLiteral("slow.xlsx");
    {
        // The inner block closes the file, so its content is on disk before the export starts.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the workbook of last week");
    }
    QScopedPointer<TFSearchPerson> list(openList());
    // The contact records cannot be read: the export stops and tells why.
    QVERIFY(Db::exec(db(), QStringLiteral("alter table S_CustomHistory rename to S_CustomHistoryGone")));
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>([](TFExpExcelType* dialog) {
        dialog->rbSlow()->setChecked(true);
        // The memo must be ticked, as it is what needs the contact records.
        dialog->chkMemo()->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    // Replacing it is agreed to; it stays as it was all the same.
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), mrYes);
    m_fx->messages().expectPrefix(MsgIcon::Warning, QString());
    list->exportClick();
    // The message has to name the table that could not be read; its exact wording is not fixed
    // here.
    QVERIFY(m_fx->messages().texts().last().contains(QStringLiteral("S_CustomHistory")));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the workbook of last week"));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    // A failed export must not open the old file as if it were the result.
    QVERIFY(dialogs.openedDocuments.isEmpty());
    Db::exec(db(), QStringLiteral("alter table S_CustomHistoryGone rename to S_CustomHistory"));
}

void SlowExportTest::cancelKeepsTheOldFile()
{
    const int a = CustomerFixture::addDirectory(QStringLiteral("B区客户"));
    db().transaction();
    // The additional customers keep the export busy long enough for the timer to meet the progress
    // dialog.
    for (int i = 0; i < 1200; ++i)
        CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), a);
    db().commit();
    const QString file = m_fx->folder().path() + QStringLiteral("slow.xlsx");
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the workbook of last week");
    }
    QScopedPointer<TFSearchPerson> list(openList());
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>([](TFExpExcelType* dialog) {
        dialog->rbSlow()->setChecked(true);
        dialog->chkMemo()->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    // Stays empty if no progress dialog turns up, so the comparison after the export also proves
    // that one was shown.
    QString progressText;
    QTimer cancel;
    // With an interval of 0 the timer fires whenever events are processed, also during the earlier
    // dialogs. It does nothing until the grid has a progress dialog as its child, and then reads
    // the label and cancels.
    QObject::connect(&cancel, &QTimer::timeout, list.data(), [&] {
        if (auto* progress = list->grid()->findChild<QProgressDialog*>()) {
            progressText = progress->labelText();
            progress->cancel();
        }
    });
    cancel.start(0);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), mrYes);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("导出已取消。"));
    list->exportClick();
    cancel.stop();
    QCOMPARE(progressText, QStringLiteral("正在导出Excel，请稍候......"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the workbook of last week"));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    QVERIFY(dialogs.openedDocuments.isEmpty());
}

// Compares the memo reader working in blocks with the text fetched for each customer singly. Every
// 7th customer has a sale and every 11th a contact, so number 0 and number 77 have both and many
// have nothing, which must not shift texts to a neighbour.
void SlowExportTest::memoReadsCustomersInBlocks()
{
    const int a = CustomerFixture::addDirectory(QStringLiteral("B区客户"));
    const int goods = addGoods(QStringLiteral("G3"), QStringLiteral("茶杯"), QString());
    QVector<int> ids;
    db().transaction();
    for (int i = 0; i < 1200; ++i) {
        const int id = CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), a);
        ids << id;
        if (i % 7 == 0)
            addSale(QStringLiteral("7%1").arg(i), QStringLiteral("2024-01-02 00:00:00"), id, goods, 2, 1, 2);
        if (i % 11 == 0)
            addContact(id, QStringLiteral("%1").arg(1000000 + i), QStringLiteral("2024-01-03 00:00:00"),
                QStringLiteral("记录%1").arg(i));
    }
    db().commit();
    // The ids now descend, so the blocks have to follow the order handed in and not the order of
    // the ids.
    std::reverse(ids.begin(), ids.end());
    SalesContactMemo memo(db(), ids, 500);
    for (int id : std::as_const(ids))
        QCOMPARE(memo.textOf(id), SalesContactMemo::textFor(db(), id));
    // 1200 customers in blocks of 500 make 500, 500 and 200. The count is checked before a
    // customer outside the order is asked for, so that request cannot affect it.
    QCOMPARE(memo.blocksRead(), 3);
    // A customer outside the order is still answered.
    QCOMPARE(memo.textOf(m_zhang), SalesContactMemo::textFor(db(), m_zhang));
}

ORVANE_TEST_CLASS(SlowExportTest)
#include "tst_slowexport.moc"

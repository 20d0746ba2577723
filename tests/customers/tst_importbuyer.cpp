#include "core/logic/UnitDM.h"
#include "customers/ImportBuyer.h"
#include "customers/logic/BuyerImport.h"
#include "customers/logic/CustomerPhones.h"
#include "customers/logic/ShopBuyers.h"
#include "platform/DbTreeView.h"
#include "platform/logic/CsvTable.h"
#include "platform/logic/Database.h"
#include "platform/logic/TextCodec.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QtTest>

namespace {

// The columns of the marketplace's export, six of them with a trailing blank.
const QStringList kHeader {"订单编号", "买家会员名", "买家支付宝账号", "收货人姓名", "联系电话 ", "联系手机",
    "收货地址 ", "宝贝标题 ", "宝贝总数量", "宝贝种类 ", "买家实际支付金额", "订单创建时间", "订单付款时间 ",
    "买家应付货款", "买家应付邮费", "买家支付积分", "总金额", "返点积分", "买家实际支付积分", "订单状态", "买家留言",
    "运送方式", "物流单号 ", "物流公司", "订单备注", "店铺Id", "店铺名称", "订单关闭原因", "卖家服务费", "买家服务费",
    "发票抬头", "是否手机订单"};

struct Order
{
    QString order;
    QString member;
    QString alipay;
    QString name;
    QString tel;
    QString mobile;
    QString address;
    QString title;
};

QString quoted(const QString& value)
{
    QString v = value;
    v.replace('"', "\"\"");
    return '"' + v + '"';
}

/// A file as the marketplace exports it: every value quoted, "=" apostrophes before numbers, CRLF line ends.
QString csvText(const QList<Order>& orders, const QStringList& header = kHeader)
{
    QStringList lines;
    lines << header.join(',');
    for (const Order& o : orders) {
        QStringList values;
        for (const QString& h : header) {
            const QString f = h.trimmed();
            QString v;
            if (f == "订单编号")
                v = o.order;
            else if (f == "买家会员名")
                v = o.member;
            else if (f == "买家支付宝账号")
                v = o.alipay;
            else if (f == "收货人姓名")
                v = o.name;
            else if (f == "联系电话")
                v = o.tel;
            else if (f == "联系手机")
                v = o.mobile;
            else if (f == "收货地址")
                v = o.address;
            else if (f == "宝贝标题")
                v = o.title;
            else if (f == "订单状态")
                v = "交易成功";
            else if (f == "总金额")
                v = "99.00";
            else if (f == "店铺Id")
                v = "00123";
            values << quoted(v);
        }
        lines << values.join(',');
    }
    return lines.join("\r\n") + "\r\n";
}

/// Writes the text in GB18030 through iconv, as another program would.
bool writeGb18030(const QString& path, const QString& text)
{
    QProcess iconv;
    iconv.setStandardOutputFile(path);
    iconv.start("iconv", {"-f", "UTF-8", "-t", "GB18030"});
    if (!iconv.waitForStarted())
        return false;
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    return iconv.waitForFinished() && iconv.exitCode() == 0;
}

// A figure of /proc/self/status, in kB; -1 when it cannot be read.
long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts the peak of resident memory (VmHWM) again from what is resident now.
bool forgetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QVariant column(int customId, const QString& name)
{
    return Db::scalar(
        DM_ADOConn->ADOConn(), QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(name), {customId});
}

int idOf(const QString& name)
{
    return Db::scalar(DM_ADOConn->ADOConn(), "select min(CustomId) from S_CustomInfo where CustomName = ?", {name})
        .toInt();
}

} // namespace

/// The rows of the values in the order Python gives their UTF-16 text, equal values in the order given.
QList<int> pythonOrder(const QStringList& values, Qt::SortOrder order)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {"-c",
            "import json, sys\n"
            "v = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
            "print(json.dumps(sorted(range(len(v)), key=lambda i: v[i].encode('utf-16-be'), reverse=sys.argv[1] == "
            "'1')))\n",
            order == Qt::DescendingOrder ? "1" : "0"});
    if (!python.waitForStarted())
        return {};
    python.write(QJsonDocument(QJsonArray::fromStringList(values)).toJson());
    python.closeWriteChannel();
    if (!python.waitForFinished() || python.exitCode() != 0)
        return {};
    QList<int> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows << v.toInt();
    return rows;
}

/** The buyer import: the existing-customer test, the order file and the import window over a real database. */
class ImportBuyerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void existingCustomer_data();
    void existingCustomer();
    void csvReadsQuotesBreaksAndLeadingZeros();
    void csvDecodesGb18030AndUtf8();
    void addressParts_data();
    void addressParts();
    void importsTheShownBuyers();
    void failedRowIsCountedAndListed();
    void hiddenRowsComeBackOnANewQuery();
    void refusals_data();
    void refusals();
    void chunksAndSingleRowsAgree();
    void hostileOrderFilesAreRefusedNamingTheFile_data();
    void hostileOrderFilesAreRefusedNamingTheFile();
    void fileReadInPiecesGivesTheTableOfItsText();
    void valuesLongerThanTheirColumnsImportNothing();
    void aLargeFileIsReadUnderProgressAndACancelKeepsTheListBefore();
    void aSecondFileIsReadWhileTheFirstIsShownInLittleMemory();
    void valuesStayInMemoryWhereNoScratchFileCanBeMade();
    void aTitleSortsTheListInTheOrderOfItsTextWhileTheWindowAnswers_data();
    void aTitleSortsTheListInTheOrderOfItsTextWhileTheWindowAnswers();

private:
    std::unique_ptr<CustomerFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedFileDialogs> m_dialogs;
    int m_node = 0;
};

void ImportBuyerTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<ScriptedFileDialogs>(m_dir->path());
    m_node = CustomerFixture::addDirectory("淘宝买家");
    CustomerFixture::addDirectory("其他");
}

void ImportBuyerTest::cleanup()
{
    // Everything goes before the check, so that a failed test leaves nothing to the next one.
    const bool kept = m_fixture->messages().verify();
    const QString problems = m_fixture->messages().problems();
    m_dialogs.reset();
    m_fixture.reset();
    m_dir.reset();
    QVERIFY2(kept, qPrintable(problems));
}

void ImportBuyerTest::existingCustomer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("found"); // the customer's name, empty for none

    QTest::newRow("mobile, whatever the name") << "别人"
                                               << "13900001111"
                                               << ""
                                               << "张三";
    QTest::newRow("mobile written with +86 and blanks") << ""
                                                        << "+86 139 0000 1111"
                                                        << ""
                                                        << "张三";
    QTest::newRow("mobile kept in the telephone field") << ""
                                                        << "13655556666"
                                                        << ""
                                                        << "李四";
    QTest::newRow("unknown mobile, name and telephone not asked") << "王五"
                                                                  << "13811112222"
                                                                  << "0571-88880000"
                                                                  << "";
    QTest::newRow("name and telephone") << "王五"
                                        << ""
                                        << "0571-88880000"
                                        << "王五";
    QTest::newRow("telephone without dash") << "王五"
                                            << ""
                                            << "057188880000"
                                            << "王五";
    QTest::newRow("area code only") << "王五"
                                    << ""
                                    << "0571-"
                                    << "";
    QTest::newRow("four digits") << "王五"
                                 << ""
                                 << "0571-8888"
                                 << "";
    QTest::newRow("four digits, stored alike") << "赵四"
                                               << ""
                                               << "0571-8888"
                                               << "";
    QTest::newRow("part of a number") << "王五"
                                      << ""
                                      << "0571-8888000"
                                      << "";
    QTest::newRow("another name") << "王六"
                                  << ""
                                  << "0571-88880000"
                                  << "";
    QTest::newRow("name with apostrophe") << "O'Neil"
                                          << ""
                                          << "010-66778899"
                                          << "O'Neil";
    QTest::newRow("neither") << "张三"
                             << ""
                             << ""
                             << "";
}

void ImportBuyerTest::existingCustomer()
{
    QFETCH(QString, name);
    QFETCH(QString, mobile);
    QFETCH(QString, tel);
    QFETCH(QString, found);
    CustomerFixture::addCustomer("张三", m_node, {{"mobileNo", "13900001111"}, {"ContactTel", "0571-87654321"}});
    CustomerFixture::addCustomer("李四", m_node, {{"ContactTel", "13655556666"}});
    CustomerFixture::addCustomer("王五", m_node, {{"ContactTel", "0571-88880000"}, {"CompanyAddress", "西湖路1号"}});
    CustomerFixture::addCustomer("王五", m_node, {{"ContactTel", "0571-"}});
    CustomerFixture::addCustomer("O'Neil", m_node, {{"ContactTel", "010-66778899"}});
    CustomerFixture::addCustomer("赵四", m_node, {{"ContactTel", "8888"}});
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(m_fixture->folder().file("city.xml"));
    QVERIFY(CustomerPhones::prepare(db));
    QVERIFY(CustomerPhones::update(db, areas));
    QString error;
    const auto match = ShopBuyers::CheckRepeatTaobao(db, areas, name, mobile, tel, &error);
    QCOMPARE(error, QString());
    QCOMPARE(match ? match->customName : QString(), found);
    if (match) {
        QCOMPARE(match->customId, idOf(found));
        QCOMPARE(match->contactTel, column(match->customId, "ContactTel").toString());
        QCOMPARE(match->companyAddress, column(match->customId, "CompanyAddress").toString());
    }
}

void ImportBuyerTest::csvReadsQuotesBreaksAndLeadingZeros()
{
    const CsvTable t = CsvTable::parse("编号,名称 ,备注\r\n"
                                       "00123,\"逗号,在内\",\"两行\r\n第二行\"\r\n"
                                       "\"0571\",\"引号\"\"在内\"\"\",\r\n"
                                       "\r\n"
                                       "7\n")
                           .value();
    QCOMPARE(t.fields(), (QStringList {"编号", "名称 ", "备注"}));
    QCOMPARE(t.column("名称"), 1);
    QCOMPARE(t.column(" 名称 "), 1);
    QCOMPARE(t.column("没有"), -1);
    QCOMPARE(t.rowCount(), 3);
    QCOMPARE(t.row(0), (QStringList {"00123", "逗号,在内", "两行\r\n第二行"}));
    QCOMPARE(t.row(1), (QStringList {"0571", "引号\"在内\"", ""}));
    QCOMPARE(t.row(2), (QStringList {"7", "", ""}));
    QCOMPARE(t.value(0, "名称 "), QStringLiteral("逗号,在内"));
}

void ImportBuyerTest::csvDecodesGb18030AndUtf8()
{
    const QString text = csvText({{"001", "tb_甲", "a@b.cn", "𠀀张", "'0571-1234567", "'13900001111", "", "T恤"}});
    const QString gbFile = m_dir->filePath("gb.csv");
    QVERIFY(writeGb18030(gbFile, text));
    QFile gb(gbFile);
    QVERIFY(gb.open(QIODevice::ReadOnly));
    const QByteArray gbBytes = gb.readAll();
    QVERIFY(!TextCodec::strictUtf8(gbBytes)); // really not UTF-8
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    for (const QByteArray& bytes : {gbBytes, bom, text.toUtf8()}) {
        const CsvTable t = CsvTable::fromBytes(bytes).value();
        QCOMPARE(t.fields().first(), QStringLiteral("订单编号"));
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.value(0, "收货人姓名"), QStringLiteral("𠀀张"));
        QCOMPARE(t.value(0, "联系手机"), QStringLiteral("'13900001111"));
        QCOMPARE(t.value(0, "店铺Id"), QStringLiteral("00123"));
    }
}

void ImportBuyerTest::addressParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parts"); // province|city|district|street|postCode|address
    QTest::newRow("joined") << "浙江省 杭州市 西湖区 文三路 90 号(310012)"
                            << "浙江省|杭州市|西湖区|文三路 90 号|310012|浙江省杭州市西湖区文三路 90 号";
    QTest::newRow("street repeats the area")
        << "浙江省 杭州市 西湖区 浙江省杭州西湖区文三路90号(310012)"
        << "浙江省|杭州市|西湖区|浙江省杭州西湖区文三路90号|310012|浙江省杭州西湖区文三路90号";
    QTest::newRow("no post code") << "浙江省 杭州市 西湖区 文三路 90 号"
                                  << "|||||";
    QTest::newRow("empty") << ""
                           << "|||||";
}

void ImportBuyerTest::addressParts()
{
    QFETCH(QString, text);
    QFETCH(QString, parts);
    const ShopBuyers::AddressParts a = ShopBuyers::splitCsvAddress(text);
    QCOMPARE(QStringList({a.province, a.city, a.district, a.street, a.postCode, a.address}).join('|'), parts);
}

void ImportBuyerTest::importsTheShownBuyers()
{
    const int wang = CustomerFixture::addCustomer("老王", m_node,
        {{"mobileNo", "13900001111"}, {"ContactTel", "0571-12345678"}, {"CustomMemo", "老客户"},
            {"ContactEmail", " "}});
    const int li
        = CustomerFixture::addCustomer("李四", m_node, {{"mobileNo", "13800002222"}, {"ContactEmail", "old@x.com"}});
    const int before = CustomerFixture::count("select count(*) from S_CustomInfo");
    const QList<Order> orders {
        {"1001", "tb_zs", "zs@example.com", "张三", "'0571-88886666", "'13712345678",
            "浙江省 杭州市 西湖区 文三路 90 号(310012)", "红色 T恤"},
        {"1002", "tb_wang", "wang@example.com", "王先生", "", "13900001111", "", "T恤 两件"},
        {"1003", "tb_li", "li_new@example.com", "李四", "", "13800002222", "", "白色T恤"},
        {"1004", "tb_zs2", "zs2@example.com", "张三", "", "13712345678", "", "T恤"},
        {"1005", "tb_zl", "13011112222", "赵六", "021-66667777", "",
            "上海 上海市 浦东新区 世纪大道 100 号，近地铁\n2号口(200120)", "t恤"},
        {"1006", "tb_x", "x@example.com", "钱七", "", "13300003333", "", "牛仔裤"},
        {"1007", "tb_sb", "sb@example.com", "孙八", "", "13300004444", "", "T恤 白色"},
        {"1008", "tb_w2", "w2@example.com", "老王", "0571-", "", "", "T恤"},
    };
    const QString file = m_dir->filePath("已卖出的宝贝.csv");
    QVERIFY(writeGb18030(file, csvText(orders)));

    TFImportBuyer window;
    window.show();
    m_dialogs->queueFile(file);
    window.findChild<QToolButton*>("SB_CSV")->click();
    auto* count = window.findChild<QLabel*>("lblCount");
    QCOMPARE(count->text(), QStringLiteral("8"));
    window.findChild<QLineEdit*>("Edit1")->setText("t恤");
    window.findChild<QPushButton*>("btnQuery")->click();
    QCOMPARE(count->text(), QStringLiteral("7"));
    auto* grid = window.findChild<QTableView*>("DBGridEh1");
    int sunRow = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (grid->model()->index(r, 3).data().toString() == "孙八")
            sunRow = r;
    }
    QVERIFY(sunRow >= 0);
    grid->setCurrentIndex(grid->model()->index(sunRow, 0));
    grid->selectRow(sunRow);
    window.findChild<QAction*>("N_HideRow")->trigger();
    QCOMPARE(count->text(), QStringLiteral("6"));
    window.findChild<DbTreeView*>("DBLTV_cat")->setCurrentId(m_node);

    m_fixture->messages()
        .expect(MsgIcon::Question, "确定要将列表数据导入到目录：淘宝买家 中去吗？", mrYes)
        .expect(MsgIcon::Information,
            "CSV文件共有记录 6 条。\r\n\r\n导入的有效记录 3 条。\r\n\r\n未导入的重复记录 3 条。\r\n\r\n"
            "重复记录中填充的Email 1 条。\r\n\r\n重复记录中填充的旺旺账户 2 条。");
    window.findChild<QPushButton*>("btnBeginImport")->click();
    VERIFY_MESSAGES(m_fixture->messages());

    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), before + 3);
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo where CustomName in ('钱七', '孙八')"), 0);
    const int zs = idOf("张三");
    const QVariantMap expected {{"nodeId", m_node}, {"mobileNo", "13712345678"}, {"ContactTel", "0571-88886666"},
        {"CustomProvince", "浙江省"}, {"CustomCity", "杭州市"}, {"CUSTOMREGION", "西湖区"}, {"postCode", "310012"},
        {"CompanyAddress", "浙江省杭州市西湖区文三路 90 号"}, {"StrDef3", "tb_zs"}, {"ContactEmail", "zs@example.com"},
        {"userDefField3", "0571"}, {"NAMEPY", "ZS"}, {"MobileType", "移动"}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(column(zs, it.key()).toString(), it.value().toString());
    // Only the empty e-mail and Wangwang account of a stored buyer are filled, and nothing else of his.
    QCOMPARE(column(wang, "ContactEmail").toString(), QStringLiteral("wang@example.com"));
    QCOMPARE(column(wang, "StrDef3").toString(), QStringLiteral("tb_wang"));
    QCOMPARE(column(wang, "CustomName").toString(), QStringLiteral("老王"));
    QCOMPARE(column(wang, "CustomMemo").toString(), QStringLiteral("老客户"));
    QCOMPARE(column(li, "ContactEmail").toString(), QStringLiteral("old@x.com"));
    QCOMPARE(column(li, "StrDef3").toString(), QStringLiteral("tb_li"));
    // The second order of the same buyer finds the first one imported.
    QCOMPARE(column(zs, "StrDef3").toString(), QStringLiteral("tb_zs"));
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo where CustomName = '张三'"), 1);
    // An Alipay account that is a number is no e-mail; an address with a comma and a line break stays whole.
    const int zl = idOf("赵六");
    QVERIFY(column(zl, "ContactEmail").isNull());
    QCOMPARE(
        column(zl, "CompanyAddress").toString(), QStringLiteral("上海上海市浦东新区世纪大道 100 号，近地铁\n2号口"));
    // "0571-" alone does not make this buyer the stored 老王.
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo where CustomName = '老王'"), 2);
    QCOMPARE(column(wang, "ContactEmail").toString(), QStringLiteral("wang@example.com"));
    QVERIFY(DM_ADOConn->GetCustomChange());
    // The new buyers are in the number index at once.
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(m_fixture->folder().file("city.xml"));
    QCOMPARE(CustomerPhones::customersOf(DM_ADOConn->ADOConn(), PhoneNumbers::normalise("13712345678", areas)),
        QList<int> {zs});
}

void ImportBuyerTest::failedRowIsCountedAndListed()
{
    // A row the database refuses, between two it takes.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        "create trigger refuse_buyer before insert on S_CustomInfo when new.CustomName = '坏人' "
        "begin select raise(abort, 'refused'); end"));
    const QString file = m_dir->filePath("orders.csv");
    QVERIFY(writeGb18030(file,
        csvText({{"2001", "tb_a", "", "甲", "", "13700000001", "", "袜子"},
            {"2002", "tb_b", "", "坏人", "", "13700000002", "", "袜子"},
            {"2003", "tb_c", "", "乙", "", "13700000003", "", "袜子"}})));
    const int before = CustomerFixture::count("select count(*) from S_CustomInfo");
    TFImportBuyer window;
    QVERIFY(window.openFile(file));
    window.findChild<DbTreeView*>("DBLTV_cat")->setCurrentId(m_node);
    m_fixture->messages()
        .expect(MsgIcon::Question, "确定要将列表数据导入到目录：淘宝买家 中去吗？", mrYes)
        .expectPrefix(MsgIcon::Warning, "保存出错！\r\n")
        .expect(
            MsgIcon::Information, "CSV文件共有记录 3 条。\r\n\r\n导入的有效记录 2 条。\r\n\r\n导入不成功的记录 1 条。");
    window.beginImport();
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), before + 2);
    QCOMPARE(m_dialogs->openedDocuments.size(), 1);
    QFile errors(m_dialogs->openedDocuments.first());
    QVERIFY(errors.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(errors.readAll());
    QVERIFY2(lines.startsWith("以下记录导出失败："), qPrintable(lines));
    QVERIFY2(lines.contains("订单编号：2002，会员名：tb_b，姓名：坏人，手机：13700000002"), qPrintable(lines));
}

void ImportBuyerTest::hiddenRowsComeBackOnANewQuery()
{
    const QString file = m_dir->filePath("orders.csv");
    QVERIFY(writeGb18030(file,
        csvText({{"5001", "tb_a", "", "甲", "", "13700000001", "", "红袜子"},
            {"5002", "tb_b", "", "乙", "", "13700000002", "", "蓝袜子"},
            {"5003", "tb_c", "", "丙", "", "13700000003", "", "帽子"}})));
    TFImportBuyer window;
    QVERIFY(window.openFile(file));
    auto* grid = window.findChild<QTableView*>("DBGridEh1");
    auto* count = window.findChild<QLabel*>("lblCount");
    grid->setCurrentIndex(grid->model()->index(0, 0));
    window.findChild<QAction*>("N_HideRow")->trigger();
    QCOMPARE(count->text(), QStringLiteral("2"));
    QCOMPARE(window.shownRows(), (QList<int> {1, 2}));
    window.findChild<QLineEdit*>("Edit1")->setText("袜子");
    window.findChild<QPushButton*>("btnQuery")->click();
    QCOMPARE(window.shownRows(), (QList<int> {0, 1}));
    window.findChild<QPushButton*>("btnNotQuery")->click();
    QCOMPARE(window.shownRows(), (QList<int> {2}));
    window.findChild<QPushButton*>("btnQueryAll")->click();
    QCOMPARE(window.findChild<QLineEdit*>("Edit1")->text(), QString());
    QCOMPARE(count->text(), QStringLiteral("3"));
    // The list sorts by a column title; the import takes the rows in the order shown.
    grid->sortByColumn(3, Qt::AscendingOrder);
    QCOMPARE(window.shownRows(), (QList<int> {2, 1, 0}));
}

void ImportBuyerTest::refusals_data()
{
    QTest::addColumn<QString>("step"); // what the user does
    QTest::addColumn<QString>("message");
    QTest::newRow("starting without a file") << "import"
                                             << "请先选择要导入的CSV文件。";
    QTest::newRow("filter without a file") << "filter"
                                           << "您没有导入CSV文件。";
    QTest::newRow("all without a file") << "all"
                                        << "您没有导入CSV文件。";
    QTest::newRow("missing field") << "missing"
                                   << "导入的CSV文件不存在标题：联系电话 ";
    QTest::newRow("no directory") << "nodir"
                                  << "请选择要导入的目录！";
    QTest::newRow("nothing shown") << "empty"
                                   << "没有数据。";
}

void ImportBuyerTest::refusals()
{
    QFETCH(QString, step);
    QFETCH(QString, message);
    QStringList header = kHeader;
    if (step == "missing")
        header.removeAll("联系电话 ");
    const QString file = m_dir->filePath("orders.csv");
    QVERIFY(writeGb18030(file, csvText({{"3001", "tb_a", "", "甲", "", "13700000001", "", "袜子"}}, header)));
    const int before = CustomerFixture::count("select count(*) from S_CustomInfo");
    TFImportBuyer window;
    if (step != "import" && step != "filter" && step != "all")
        QVERIFY(window.openFile(file));
    if (step != "nodir")
        window.findChild<DbTreeView*>("DBLTV_cat")->setCurrentId(m_node);
    m_fixture->messages().expect(MsgIcon::Warning, message);
    if (step == "filter") {
        window.findChild<QPushButton*>("btnNotQuery")->click();
    } else if (step == "all") {
        window.findChild<QPushButton*>("btnQueryAll")->click();
    } else {
        if (step == "empty") {
            window.findChild<QLineEdit*>("Edit1")->setText("袜");
            window.findChild<QPushButton*>("btnNotQuery")->click();
        }
        window.findChild<QPushButton*>("btnBeginImport")->click();
    }
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), before);
}

void ImportBuyerTest::chunksAndSingleRowsAgree()
{
    QList<Order> orders;
    for (int i = 0; i < 40; ++i) {
        // Every fifth order repeats an earlier buyer.
        const int buyer = i % 5 == 4 ? i - 3 : i;
        orders << Order {QString::number(4000 + i), QStringLiteral("tb_%1").arg(buyer), "",
            QStringLiteral("买家%1").arg(buyer), "", QStringLiteral("1370000%1").arg(buyer, 4, 10, QLatin1Char('0')),
            "", "袜子"};
    }
    const CsvTable table = CsvTable::parse(csvText(orders)).value();
    QList<int> rows(table.rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(m_fixture->folder().file("city.xml"));
    QList<int> imported;
    for (const int chunk : {1, 7, 500}) {
        Db::exec(DM_ADOConn->ADOConn(), "delete from S_CustomInfo");
        BuyerImport::Options options;
        options.nodeId = m_node;
        options.chunk = chunk;
        const BuyerImport::Result r = BuyerImport::importBuyers(DM_ADOConn->ADOConn(), areas, table, rows, options);
        QCOMPARE(r.imported + r.duplicates + r.failed, r.rows);
        QCOMPARE(r.rows, 40);
        QCOMPARE(r.duplicates, 8);
        QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), 32);
        QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo where NAMEPY is null or NAMEPY = ''"), 0);
        imported << r.imported;
    }
    QCOMPARE(imported, (QList<int> {32, 32, 32}));
}

ORVANE_TEST_CLASS(ImportBuyerTest)
void ImportBuyerTest::hostileOrderFilesAreRefusedNamingTheFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause"); // after "文件 <path>"; empty: read
    QTest::addColumn<int>("rows");
    // 20 MB of commas froze the window 18 s at +1.25 GB; one value of 20 MB took 31 s and 621 MB.
    QTest::newRow("20 MB of commas") << "commas" << " 的标题超过1024列，不是正常的CSV文件。" << 0;
    QTest::newRow("20 MB of commas under the titles") << "titled-commas" << "" << 0;
    QTest::newRow("one value of 20 MB") << "one-value"
                                        << " 第2行有一个值超过65536个字符，不是正常的CSV文件（可能少了一个引号）。" << 0;
    QTest::newRow("a quote never closed") << "open-quote"
                                          << " 第3行有一个值超过65536个字符，不是正常的CSV文件（可能少了一个引号）。"
                                          << 0;
    QTest::newRow("a workbook picked as CSV") << "workbook" << " 不是文本文件，请选择从网店导出的CSV文件。" << 0;
    QTest::newRow("past 100 MB") << "huge" << " 超过100 MB，不能导入。请分成几个文件导入。" << 0;
}

void ImportBuyerTest::hostileOrderFilesAreRefusedNamingTheFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(int, rows);
    const QString path = m_dir->filePath(kind + ".csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray header = kHeader.join(',').toUtf8() + "\r\n";
    if (kind == "commas") {
        file.write(QByteArray(20 << 20, ','));
    } else if (kind == "titled-commas") {
        file.write(header + QByteArray(20 << 20, ',') + "\r\n");
    } else if (kind == "one-value") {
        file.write(header + '"' + QByteArray(20 << 20, 'x') + "\"\r\n");
    } else if (kind == "open-quote") {
        file.write(header + csvText({{"1", "tb_a", "", "甲", "", "13700000001", "", "袜子"}}).section("\r\n", 1).toUtf8());
        file.write("\"");
        for (int i = 0; i < 2000; ++i)
            file.write("2,tb_b,,乙,,13700000002,,袜子,,,,,,,,,,,,,,,,,,,,,,,,\r\n");
    } else if (kind == "workbook") {
        QFile xlsx(AppFolder::sourceFolder() + "tests/platform/fuzz_seeds/file-customers.xlsx");
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        file.write(xlsx.readAll());
    } else if (kind == "huge") {
        file.write(header);
        QVERIFY(file.resize(CsvTable::kMaxBytes + 1));
    }
    file.close();
    TFImportBuyer window;
    const int before = CustomerFixture::count("select count(*) from S_CustomInfo");
    if (!cause.isEmpty())
        m_fixture->messages().expect(MsgIcon::None, "文件 " + QDir::toNativeSeparators(path) + cause);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(window.openFile(path), cause.isEmpty());
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(window.findChild<QLabel*>("lblCount")->text(), QString::number(rows));
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), before);
}

void ImportBuyerTest::fileReadInPiecesGivesTheTableOfItsText()
{
    // Values with quotes, commas and line breaks of both kinds, wide characters and long values across the 1 MB pieces
    // the file is read in, in UTF-8 with a byte-order mark and in GB18030.
    QList<Order> orders;
    for (int i = 0; i < 4000; ++i)
        orders << Order {QString::number(i), "tb_" + QString::number(i), "a" + QString::number(i) + "@b.cn",
            QStringLiteral("𠀀张%1").arg(i), i % 3 ? "" : "'0571-1234", "'139" + QString::number(10000000 + i),
            QStringLiteral("浙江省 杭州市 西湖区 文三路\"%1\"号,\r\n近地铁\n%2(310012)").arg(i).arg(QString(i % 500, u'路')),
            QStringLiteral("T恤") + QString(i % 900, u'a')};
    const QString text = csvText(orders);
    const CsvTable whole = CsvTable::parse(text).value();
    QCOMPARE(whole.rowCount(), 4000);
    for (const bool gb : {false, true}) {
        const QString path = m_dir->filePath(gb ? "gb.csv" : "utf8.csv");
        if (gb) {
            QVERIFY(writeGb18030(path, text));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\xEF\xBB\xBF" + text.toUtf8());
        }
        QVERIFY(QFileInfo(path).size() > 3 << 20);
        QString error;
        const std::optional<CsvTable> read = CsvTable::readFile(path, &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->fields(), whole.fields());
        QCOMPARE(read->rowCount(), whole.rowCount());
        // Read back from the table's scratch file, the same values as kept in memory.
        QVERIFY(read->keptInFile());
        QVERIFY(!whole.keptInFile());
        for (int r = 0; r < whole.rowCount(); ++r) {
            QCOMPARE(read->row(r), whole.row(r));
            // Each row begins two lines after the one before: its address holds a line break of each kind.
            QCOMPARE(read->lineOf(r), 2 + 3 * r);
        }
    }
}

void ImportBuyerTest::valuesLongerThanTheirColumnsImportNothing()
{
    // Stored before as valid, then not to be saved from the customer's card.
    const QString file = m_dir->filePath("long.csv");
    QVERIFY(writeGb18030(file,
        csvText({{"4001", "tb_a", "", "甲", "", "13700000001", "", "袜子"},
            {"4002", "tb_b", "", QString(300, u'名'), "", "13700000002", "", "袜子"},
            {"4003", "tb_c", "", "丙", "", QString(400, u'1'), "", "袜子"},
            {"4004", "tb_d", "", "丁", "", "13700000004",
                QStringLiteral("浙江省 杭州市 西湖区 ") + QString(4980, u'路') + "(310012)", "袜子"}})));
    const int before = CustomerFixture::count("select count(*) from S_CustomInfo");
    TFImportBuyer window;
    QVERIFY(window.openFile(file));
    window.findChild<DbTreeView*>("DBLTV_cat")->setCurrentId(m_node);
    m_fixture->messages()
        .expect(MsgIcon::Question, "确定要将列表数据导入到目录：淘宝买家 中去吗？", mrYes)
        .expect(MsgIcon::Warning, "CSV文件数据有错误，没有导入任何记录！请检查。");
    window.beginImport();
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(CustomerFixture::count("select count(*) from S_CustomInfo"), before);
    QCOMPARE(m_dialogs->openedDocuments.size(), 1);
    QFile errors(m_dialogs->openedDocuments.first());
    QVERIFY(errors.open(QIODevice::ReadOnly));
    // ErrorInfo.txt is written with CR LF line ends.
    const QStringList lines = QString::fromUtf8(errors.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0), QStringLiteral("第3行："));
    QCOMPARE(lines.value(1), QStringLiteral("收货人姓名超过长度（最多40个字）：") + QString(300, u'名'));
    QCOMPARE(lines.value(3), QStringLiteral("第4行："));
    QCOMPARE(lines.value(4), QStringLiteral("联系手机超过长度（最多200个字）：") + QString(400, u'1'));
    QCOMPARE(lines.value(6), QStringLiteral("第5行："));
    QVERIFY2(lines.value(7).startsWith(QStringLiteral("收货地址超过长度（最多250个字）：浙江省杭州市西湖区路路")),
        qPrintable(lines.value(7).left(60)));
}

void ImportBuyerTest::aLargeFileIsReadUnderProgressAndACancelKeepsTheListBefore()
{
    const QString small = m_dir->filePath("small.csv");
    QFile f(small);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csvText({{"1", "tb_a", "", "甲", "", "13700000001", "", "袜子"}}).toUtf8());
    f.close();
    // 150,000 orders, some 20 MB.
    const QString large = m_dir->filePath("large.csv");
    QFile l(large);
    QVERIFY(l.open(QIODevice::WriteOnly));
    l.write(kHeader.join(',').toUtf8() + "\r\n");
    for (int i = 0; i < 150000; ++i)
        l.write(QStringLiteral("%1,tb_%1,b%1@x.cn,买家%1,'0571-%1,'139%2,浙江省 杭州市 西湖区 文三路%1号(310012),T恤,1,1,"
                               "20.00,2023-01-01 12:00:00,,,,,,,,交易成功,,快递,,,,,,,,,,\r\n")
                    .arg(i)
                    .arg(10000000 + i)
                    .toUtf8());
    l.close();
    TFImportBuyer window;
    window.setFreeOnClose(false);
    QVERIFY(window.openFile(small));
    auto* count = window.findChild<QLabel*>("lblCount");
    QCOMPARE(count->text(), QStringLiteral("1"));
    {
        ProgressWatch watch(0);
        m_dialogs->queueFile(large);
        window.findChild<QToolButton*>("SB_CSV")->click();
        QVERIFY(watch.cancelled);
        QVERIFY(watch.cancelEnabled);
        QCOMPARE(watch.title, QStringLiteral("正在读取CSV文件，请稍候......"));
    }
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(count->text(), QStringLiteral("1"));
    QCOMPARE(window.shownRows(), QList<int> {0});
    const QAbstractItemModel* grid = window.findChild<QTableView*>("DBGridEh1")->model();
    QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("tb_a"));
}


void ImportBuyerTest::aSecondFileIsReadWhileTheFirstIsShownInLittleMemory()
{
    // Two exports in GB18030 of 100,000 orders with Chinese names, addresses and titles, some 24 MB each. Their values
    // were held in memory as UTF-8 (more than the file), and the second beside the first while it was read.
    QList<Order> orders;
    for (int i = 0; i < 100000; ++i)
        orders << Order {QString::number(2023000000000LL + i), QStringLiteral("买家会员%1").arg(i),
            QStringLiteral("b%1@163.com").arg(i), QStringLiteral("收货人%1").arg(i), QStringLiteral("'0571-8%1").arg(i),
            QStringLiteral("'139%1").arg(10000000 + i),
            QStringLiteral("浙江省 杭州市 西湖区 文三路%1号阳光花园%2栋(310012)").arg(i).arg(i % 30),
            QStringLiteral("2024夏季新款纯棉短袖T恤男士宽松圆领半袖体恤衫%1").arg(i % 97)};
    const QString first = m_dir->filePath("first.csv");
    QVERIFY(writeGb18030(first, csvText(orders)));
    orders.first().name = QStringLiteral("第二个文件的买家");
    const QString second = m_dir->filePath("second.csv");
    QVERIFY(writeGb18030(second, csvText(orders)));
    const qint64 size = QFileInfo(second).size();
    QVERIFY(size > 20 << 20);

    TFImportBuyer window;
    window.setFreeOnClose(false);
    const QAbstractItemModel* grid = window.findChild<QTableView*>("DBGridEh1")->model();
    // The first pick also pays what a first read costs once (its worker's memory, the progress window).
    QVERIFY(window.openFile(second));
    // Another file picked while one is shown, then the one before again.
    for (const QString& file : {first, second}) {
        const long before = statusKb("VmRSS:");
        QVERIFY(forgetPeak());
        QVERIFY(window.openFile(file));
        const long grown = statusKb("VmHWM:") - before;
        // A few bytes a row and the pieces being read, not the values.
        QVERIFY2(grown * 1024 < size / 3,
            qPrintable(QStringLiteral("%1 kB more for a file of %2 kB").arg(grown).arg(size / 1024)));
    }
    VERIFY_MESSAGES(m_fixture->messages());
    QCOMPARE(window.shownRows().size(), 100000);
    QCOMPARE(grid->index(0, 3).data().toString(), QStringLiteral("第二个文件的买家"));
    QCOMPARE(grid->index(99999, 6).data().toString(), QStringLiteral("浙江省 杭州市 西湖区 文三路99999号阳光花园9栋(310012)"));
    QCOMPARE(grid->index(99999, 7).data().toString(), QStringLiteral("2024夏季新款纯棉短袖T恤男士宽松圆领半袖体恤衫89"));
}

void ImportBuyerTest::valuesStayInMemoryWhereNoScratchFileCanBeMade()
{
    // Neither the cache folder nor the temporary folder can be made (a file stands in their way).
    const QString blocked = m_dir->filePath("blocked");
    QFile block(blocked);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked + "/cache"));
    qputenv("TMPDIR", QFile::encodeName(blocked + "/tmp"));
    const auto restore = qScopeGuard([&] {
        cache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cache);
        temp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temp);
    });
    const QString file = m_dir->filePath("orders.csv");
    QVERIFY(writeGb18030(file, csvText({{"4001", "tb_a", "", "甲", "", "'13700000001", "", "袜子"}})));
    QString error;
    const std::optional<CsvTable> read = CsvTable::readFile(file, &error);
    QVERIFY2(read, qPrintable(error));
    QVERIFY(!read->keptInFile());
    QCOMPARE(read->value(0, "收货人姓名"), QStringLiteral("甲"));
    QCOMPARE(read->value(0, "联系手机"), QStringLiteral("'13700000001"));
}

void ImportBuyerTest::aTitleSortsTheListInTheOrderOfItsTextWhileTheWindowAnswers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::newRow("收货人姓名, ascending") << 3 << int(Qt::AscendingOrder);
    QTest::newRow("收货人姓名, descending") << 3 << int(Qt::DescendingOrder);
    QTest::newRow("联系手机, ascending") << 5 << int(Qt::AscendingOrder);
    QTest::newRow("联系手机, descending") << 5 << int(Qt::DescendingOrder);
}

void ImportBuyerTest::aTitleSortsTheListInTheOrderOfItsTextWhileTheWindowAnswers()
{
    QFETCH(int, column);
    QFETCH(int, order);
    const auto sortOrder = Qt::SortOrder(order);
    // Names past U+FFFF, from the private use area and the full-width forms, repeated ones, prefixes, an empty one;
    // numbers with leading zeros and of several lengths. Enough rows that the sort runs on a worker.
    const QStringList names {"乙", "甲", "😀a", "Ａ", "abc", "ab", "", "甲", "B", "a", QString(QChar(0xE000)) + "x",
        "𠀀", "龥", "😀", "ab"};
    const QStringList mobiles {"13700000001", "0571", "137", "", "13700000001", "1370000000", "0", "00", "9", "13700000001",
        "１３７", "137000000010", "01", "13", "0571"};
    QList<Order> orders;
    QStringList values;
    for (int i = 0; i < 3000; ++i) {
        const int k = i % int(names.size());
        orders << Order {QString::number(9000 + i), QStringLiteral("tb_%1").arg(i), "", names.at(k) + (i < 15 ? "" : "z"),
            "", mobiles.at((i * 7) % int(mobiles.size())), "", "袜子"};
        values << (column == 3 ? orders.last().name : orders.last().mobile);
    }
    const QList<int> expected = pythonOrder(values, sortOrder);
    QCOMPARE(expected.size(), values.size());
    const QString file = m_dir->filePath("orders.csv");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csvText(orders).toUtf8());
    f.close();

    TFImportBuyer window;
    window.setFreeOnClose(false);
    QVERIFY(window.openFile(file));
    auto* grid = window.findChild<QTableView*>("DBGridEh1");
    // The window thread goes on answering while the rows are ordered.
    int answered = 0;
    QTimer ping;
    ping.setInterval(0);
    connect(&ping, &QTimer::timeout, [&answered] { ++answered; });
    ping.start();
    grid->sortByColumn(column, sortOrder);
    ping.stop();
    QVERIFY2(answered > 0, "the window thread stood still while the list was sorted");
    QCOMPARE(window.shownRows(), expected);
    QCOMPARE(grid->model()->index(0, column).data().toString(), values.at(expected.first()));
    QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), column);

    // Hiding a row keeps the order of the rest; a new query lists every row in that order again.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    window.findChild<QAction*>("N_HideRow")->trigger();
    QCOMPARE(window.shownRows(), expected.mid(1));
    window.findChild<QPushButton*>("btnQueryAll")->click();
    QCOMPARE(window.shownRows(), expected);
    QCOMPARE(window.findChild<QLabel*>("lblCount")->text(), QString::number(expected.size()));
}

#include "tst_importbuyer.moc"

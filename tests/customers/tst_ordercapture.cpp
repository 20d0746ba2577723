#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kBuyerPage = QStringLiteral(
    "我的淘宝 | 已卖出的宝贝\r\n交易详情\r\n"
    "收货地址：张三，86-13912345678，0571-88886666，浙江省 杭州市 西湖区 文三路 90 号 ，310012\r\n"
    "买家信息\r\n昵称：tb_zhangsan 旺旺在线 \r\n真实姓名：张三丰 \r\n所在地区：浙江省 杭州市 \r\n"
    "联系电话：0571-88886666 邮件：zs@example.com发站内信\r\n支 付 宝：zs_pay@example.com 已认证 \r\n");

const QString kBuyerQuestion = QStringLiteral(
    "您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：张三\r\n收货人手机：13912345678\r\n"
    "收货人电话：0571-"
    "88886666\r\n收货人省份：浙江省\r\n收货人城市：杭州市\r\n收货人区县：西湖区\r\n收货人邮编：310012\r\n"
    "收货人地址：浙江省杭州市西湖区文三路 90 号\r\n淘宝旺旺账号：tb_zhangsan\r\nEmail：zs@example.com");

const QString kSellerPage
    = QStringLiteral("交易详情\r\n收货地址：李四，13800001111，上海 上海市 浦东新区 世纪大道 100 号 ，200120\r\n"
                     "卖家信息\r\n昵称：good_shop 旺旺在线 \r\n真实姓名：王五 \r\n城市：广东省 深圳市 \r\n"
                     "联系电话：0755-26668888 邮件：shop@example.com发站内信\r\n");

const QString kHtmlPage = QStringLiteral("<html><body><h4>买家信息</h4><span class=\"nickname\">tb_html</span>"
                                         "<table><tr><th>收货地址：</th><td>钱七，86-13500004444，020-83334444，广东省 "
                                         "广州市 天河区 天河路 385 号 ，510620</td>"
                                         "</tr></table></body></html>");

const QString kOtherSitePage = QStringLiteral(
    "我的今合网\n订单详情\n收货人： 孙八\n电   话： 17712345678\n地   址： 四川省 成都市 武侯区 科华北路 65 号\n");

QString field(TFEditPerson* card, const char* column)
{
    return card->record().text(QString::fromLatin1(column));
}

} // namespace

/** Ctrl+F2 and "从剪贴板读取订单" through the main window, with a clipboard the test sets. */
class OrderCaptureTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newBuyerIsWrittenOnlyWhenTheCardIsSaved();
    void declinedBuyerOpensNothing_data();
    void declinedBuyerOpensNothing();
    void knownBuyerOpensHisCard_data();
    void knownBuyerOpensHisCard();
    void htmlPageFromTheMenu();
    void otherSiteKnownBuyer();
    void pagesWithoutBuyer_data();
    void pagesWithoutBuyer();

private:
    std::unique_ptr<CustomerFixture> m_fixture;
    int m_node = 0;
};

void OrderCaptureTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    m_node = CustomerFixture::addDirectory(QStringLiteral("网店买家"));
    QFile ini(m_fixture->folder().file(QStringLiteral("nodeid.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QByteArray::number(m_node) + "\r\n");
    ini.close();
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
}

void OrderCaptureTest::cleanup()
{
    // Everything goes before the check, so that a failed test leaves nothing to the next one.
    const bool kept = m_fixture->messages().verify();
    const QString problems = m_fixture->messages().problems();
    QGuiApplication::clipboard()->clear();
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fixture.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

void OrderCaptureTest::newBuyerIsWrittenOnlyWhenTheCardIsSaved()
{
    QGuiApplication::clipboard()->setText(kBuyerPage);
    m_fixture->messages()
        .expect(MsgIcon::Question, QStringLiteral("收货人姓名与支付宝姓名不同，要导入Email和淘宝旺旺账户吗？"), mrYes)
        .expect(MsgIcon::Question, kBuyerQuestion, mrYes);
    QMap<QString, QString> onCard;
    bool appendVisible = true;
    int storedWhileOpen = -1;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        for (const char* c : {"CustomName", "mobileNo", "MobileType", "ContactTel", "CustomProvince", "CustomCity",
                 "CUSTOMREGION", "postCode", "CompanyAddress", "ContactEmail", "StrDef3", "userDefField3"})
            onCard.insert(QString::fromLatin1(c), field(card, c));
        appendVisible = card->findChild<QPushButton*>(QStringLiteral("BB_append"))->isVisible();
        storedWhileOpen = CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo"));
        card->findChild<QPushButton*>(QStringLiteral("BB_SaveClose"))->click();
    });
    m_fixture->messages().allowOthers(mrNo);
    FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(storedWhileOpen, 0);
    QVERIFY(!appendVisible);
    const QMap<QString, QString> expected {{"CustomName", "张三"}, {"mobileNo", "13912345678"}, {"MobileType", "移动"},
        {"ContactTel", "0571-88886666"}, {"CustomProvince", "浙江省"}, {"CustomCity", "杭州市"},
        {"CUSTOMREGION", "西湖区"}, {"postCode", "310012"}, {"CompanyAddress", "浙江省杭州市西湖区文三路 90 号"},
        {"ContactEmail", "zs@example.com"}, {"StrDef3", "tb_zhangsan"}, {"userDefField3", "0571"}};
    QCOMPARE(onCard, expected);
    // Saved by the user: on file in the default directory; the page is gone from the clipboard.
    QCOMPARE(
        CustomerFixture::count(
            QStringLiteral("select count(*) from S_CustomInfo where CustomName = '张三' and mobileNo = '13912345678' "
                           "and StrDef3 = 'tb_zhangsan' and nodeId = ?"),
            {m_node}),
        1);
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}

void OrderCaptureTest::declinedBuyerOpensNothing_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("question");
    QTest::newRow("seller") << kSellerPage
                            << QStringLiteral(
                                   "您确定要把以下卖家资料导入到客户资料库中吗？\r\n\r\n淘宝旺旺账号：good_shop\r\n"
                                   "姓名：王五\r\n省份：广东省\r\n城市：深圳市\r\nEmail：shop@example.com\r\n"
                                   "联系电话：0755-26668888");
    QTest::newRow("other site, 17x is a mobile")
        << kOtherSitePage
        << QStringLiteral(
               "您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：孙八\r\n收货人手机：17712345678\r\n"
               "收货人电话：\r\n收货人省份：四川省\r\n收货人城市：成都市\r\n收货人区县：武侯区\r\n"
               "收货人地址：四川省成都市武侯区科华北路 65 号");
}

void OrderCaptureTest::declinedBuyerOpensNothing()
{
    QFETCH(QString, page);
    QFETCH(QString, question);
    QGuiApplication::clipboard()->setText(page);
    m_fixture->messages().expect(MsgIcon::Question, question, mrNo);
    FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF2);
    QVERIFY(!FEditPerson);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 0);
}

void OrderCaptureTest::knownBuyerOpensHisCard_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<QString>("message");
    const QVariantMap buyer {
        {"mobileNo", "13912345678"}, {"ContactTel", "0571-88886666"}, {"CompanyAddress", "文三路90号"}};
    QTest::newRow("text, buyer: the differences")
        << kBuyerPage << false << "张先生" << buyer << MsgIcon::Information
        << QStringLiteral("该记录已存在。若资料不全，请手工补充。\r\n\r\n\r\n原地址：文三路90号\r\n"
                          "新地址：浙江省杭州市西湖区文三路 90 号\r\n原收货人姓名：张先生\r\n新收货人姓名：张三");
    QTest::newRow("html, buyer: no differences")
        << QStringLiteral("<h4>买家信息</h4><table><tr><th>收货地址：</th><td>张三，13912345678，0571-88886666，浙江省 "
                          "杭州市 西湖区 文三路 90 号 ，310012</td></tr></table>")
        << true << "张先生" << buyer << MsgIcon::Warning
        << QStringLiteral("该记录已存在。\r\n若资料不全，请手工补充。");
    QTest::newRow("text, seller: by payment name and telephone")
        << kSellerPage << false << "王五" << QVariantMap {{"ContactTel", "0755-26668888"}} << MsgIcon::Information
        << QStringLiteral("该记录已存在。\r\n若资料不全，请手工补充。");
}

void OrderCaptureTest::knownBuyerOpensHisCard()
{
    QFETCH(QString, page);
    QFETCH(bool, html);
    QFETCH(QString, name);
    QFETCH(QVariantMap, stored);
    QFETCH(MsgIcon, icon);
    QFETCH(QString, message);
    const int id = CustomerFixture::addCustomer(name, m_node, stored);
    if (html) {
        auto* data = new QMimeData;
        data->setHtml(page);
        data->setText(QStringLiteral("交易详情"));
        QGuiApplication::clipboard()->setMimeData(data);
    } else {
        QGuiApplication::clipboard()->setText(page);
    }
    m_fixture->messages().expect(icon, message);
    int shown = 0;
    QString mode;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        shown = card->currentCustomId();
        mode = card->mode();
        card->close();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown, id);
    QCOMPARE(mode, QStringLiteral("EDIT"));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 1);
}

void OrderCaptureTest::htmlPageFromTheMenu()
{
    auto* data = new QMimeData;
    data->setHtml(kHtmlPage);
    data->setText(QStringLiteral("交易详情 钱七"));
    QGuiApplication::clipboard()->setMimeData(data);
    m_fixture->messages().expectPrefix(MsgIcon::Question,
        QStringLiteral(
            "您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：钱七\r\n收货人手机：86-13500004444"),
        mrYes);
    QString mobile;
    QString wangwang;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        mobile = field(card, "mobileNo");
        wangwang = field(card, "StrDef3");
        card->close();
    });
    m_fixture->messages().allowOthers(mrNo);
    auto* item = FMainFrm->findChild<QAction*>(QStringLiteral("N_OrderFromClipboard"));
    QVERIFY(item->isEnabled());
    QVERIFY(item->toolTip().contains(QStringLiteral("剪贴板将被清空")));
    item->trigger();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(mobile, QStringLiteral("86-13500004444"));
    QCOMPARE(wangwang, QStringLiteral("tb_html"));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 0);
}

void OrderCaptureTest::otherSiteKnownBuyer()
{
    const int id = CustomerFixture::addCustomer(QStringLiteral("孙八"), m_node,
        {{"ContactTel", "17712345678"}, {"CompanyAddress", "四川省成都市武侯区科华北路 65 号"}});
    QGuiApplication::clipboard()->setText(kOtherSitePage);
    m_fixture->messages().expect(MsgIcon::Warning,
        QStringLiteral(
            "该记录已存在。\r\n若资料不全，请手工补充。\r\n\r\n\r\n原联系电话：17712345678\r\n新联系电话："));
    int shown = 0;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        shown = card->currentCustomId();
        card->close();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown, id);
}

void OrderCaptureTest::pagesWithoutBuyer_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("message"); // empty: nothing is said
    QTest::newRow("text without details")
        << QStringLiteral("交易详情\r\n收货地址：\r\n运送方式：虚拟物品，无需物流\r\n") << false
        << QStringLiteral("没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核兼容模式下运行，非"
                          "IE浏览器请点“收货和物流信息”标签，再按CTRL+F2操作。");
    QTest::newRow("html without member block")
        << QStringLiteral("<table><tr><th>收货地址：</th><td>x</td></tr></table>") << false
        << QStringLiteral("请将鼠标移动到\"交易详情\"页面的空白处再操作。");
    QTest::newRow("other site without consignee") << QStringLiteral(
        "我的今合网\n首页\n") << false << QStringLiteral("没有发现今合网的收货人信息，请在订单详情页按CTRL+F2操作。");
    QTest::newRow("no order, hot key") << QStringLiteral("随便一段文字") << false << QString();
    QTest::newRow("no order, menu")
        << QStringLiteral("随便一段文字") << true
        << QStringLiteral("剪贴板中没有订单详情页的内容。请在浏览器中打开订单详情页，全选并复制后再读取。");
}

void OrderCaptureTest::pagesWithoutBuyer()
{
    QFETCH(QString, page);
    QFETCH(bool, fromMenu);
    QFETCH(QString, message);
    QGuiApplication::clipboard()->setText(page);
    if (!message.isEmpty())
        m_fixture->messages().expect(MsgIcon::Warning, message);
    if (fromMenu)
        FMainFrm->findChild<QAction*>(QStringLiteral("N_OrderFromClipboard"))->trigger();
    else
        FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF2);
    QVERIFY(!FEditPerson);
    // A text that is no order page is the user's: it stays on the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text().isEmpty(), !message.isEmpty() && !message.startsWith("剪贴板"));
}

ORVANE_TEST_CLASS(OrderCaptureTest)
#include "tst_ordercapture.moc"

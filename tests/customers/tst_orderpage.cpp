#include "customers/logic/OrderPage.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QtTest>

using OrderPage::Kind;
using OrderPage::Mode;

namespace {

// A seller's view of a sold order, copied as text from the browser.
const QString kBuyerText = QStringLiteral(
    "我的淘宝 | 已卖出的宝贝\r\n交易详情\r\n订单信息\r\n"
    "收货地址：张三，13912345678，0571-88886666，浙江省 杭州市 西湖区 文三路 90 号 ，310012\r\n"
    "运送方式：快递 \r\n买家留言：请尽快发货，谢谢\r\n"
    "买家信息\r\n昵称：tb_zhangsan 旺旺在线 \r\n真实姓名：张三丰 \r\n所在地区：浙江省 杭州市 \r\n"
    "联系电话：0571-88886666 邮件：zs@example.com发站内信\r\n支 付 宝：zs_pay@example.com 已认证 \r\n");

// A buyer's own purchase: the member block is the seller's.
const QString kSellerText
    = QStringLiteral("我的淘宝 | 已买到的宝贝\r\n交易详情\r\n"
                     "收货地址：李四，13800001111，上海 上海市 浦东新区 世纪大道 100 号 ，200120\r\n"
                     "卖家信息\r\n昵称：good_shop 旺旺在线 \r\n真实姓名：王五 \r\n城市：广东省 深圳市 \r\n"
                     "联系电话：0755-26668888 邮件：shop@example.com发站内信\r\n支付宝：pay_shop 已认证 \r\n");

// No member block, a delivery line without telephone, a mobile written with the country code.
const QString kPageText = QStringLiteral(
    "订单详情\r\n收货地址：赵六，86-13700002222，江苏省 南京市 鼓楼区 中山 路 1 号，210008\r\n物流公司：圆通速递\r\n");

// The address was changed after the order: the new line counts.
const QString kResentText
    = QStringLiteral("交易详情\r\n买家信息\r\n昵称：tb_new 旺旺离线 \r\n"
                     "收货地址：旧人，13611112222，0510-81112222，江苏省 无锡市 崇安区 旧路 1 号 ，214001\r\n"
                     "新收货地址：新人，13600003333，0510-82223333，江苏省 无锡市 滨湖区 湖滨路 5 号 ，214000\r\n");

// The street repeats province, city (without 市) and district.
const QString kRepeatedStreet = QStringLiteral("交易详情\r\n收货地址：周九，15900009999，021-66667777，浙江省 杭州市 "
                                               "西湖区 浙江省杭州西湖区文三路90号 ，310012\r\n");

const QString kNoDetails = QStringLiteral("交易详情\r\n收货地址：\r\n运送方式：虚拟物品，无需物流\r\n");

const QString kBuyerHtml = QStringLiteral(
    "<html><body><div class=\"detail\"><h4>买家信息</h4><dl>\n<dt>昵称：</dt><dd><span "
    "class=\"nickname\">tb_html</span>"
    "</dd>\n<dt>真实姓名：</dt>\n<dd><span class=\"name\">钱七</span></dd>\n<dt>所在地区：</dt><dd>所在地区：<span "
    "class=\"city\">广东省 广州市</span></dd>\n<dd>联系电话：<span  class=\"tel\" >020-83334444</span></dd>\n"
    "<dd>邮件：<a href=\"mailto:qian@example.com\"><span>qian@example.com</span></a></dd></dl></div>\n"
    "<table><tr><TH>收货地址：</TH>\n<td>钱七，86-13500004444，020-83334444，广东省 广州市 天河区 天河路 385 号 "
    "，510620</td></tr></table></body></html>");

const QString kSellerHtml = QStringLiteral(
    "<html><body><h3>卖家信息</h3><dl><dt>昵称：</dt><dd><span class=\"nickname\">shop_html</span></dd>"
    "<dt>真实姓名：</dt><dd><span class=\"name\">吴十</span></dd><dt>城市：</dt>\n<dd>福建省 厦门市</dd>"
    "<dd>联系电话：<span  class=\"tel\" >0592-5556666</span></dd></dl>"
    "<table><tr><th>收货地址：</th><td>我自己，13300001111，北京 北京市 朝阳区 建国路 1 号 ，100020</td></tr></table>"
    "</body></html>");

const QString kMissingHtml = QStringLiteral(
    "<html><body><table><tr><th>收货地址：</th><td>某人，13300001111，北京 北京市 朝阳区 建国路 1 号 ，100020</td>"
    "</tr></table></body></html>");

const QString kOtherSite
    = QStringLiteral("我的今合网 | 退出\n订单详情\n订单号： 20261213001\n收货人： 孙八\n电   话： 17712345678\n"
                     "地   址： 四川省 成都市 武侯区 科华北路 65 号\n邮   编： 610041\n");

const QString kOtherSiteTel = QStringLiteral(
    "我的今合网\n收货地址：\n收货人： 郑一\n电   话： 0571-88886666\n地   址： 浙江省 杭州市 西湖路3号\n");

const QString kOtherSiteEmpty = QStringLiteral("我的今合网\n首页\n帮助中心\n");

} // namespace

/** The three order-page readers over real-looking pages, and which reader a text goes to. */
class OrderPageTest : public QObject
{
    Q_OBJECT
private slots:
    void kindOfText_data();
    void kindOfText();
    void readsThePage_data();
    void readsThePage();
    void otherSiteMobiles_data();
    void otherSiteMobiles();
    void bigPagesAreReadQuickly_data();
    void bigPagesAreReadQuickly();
};

void OrderPageTest::kindOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("taobao text") << kBuyerText << Kind::TaobaoText;
    QTest::newRow("html, any case") << kBuyerHtml << Kind::TaobaoHtml;
    QTest::newRow("other site with its address") << kOtherSiteTel << Kind::OtherSite;
    QTest::newRow("other site alone") << kOtherSite << Kind::OtherSite;
    QTest::newRow("anything else") << QStringLiteral("今天天气很好") << Kind::None;
    QTest::newRow("empty") << QString() << Kind::None;
}

void OrderPageTest::kindOfText()
{
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    QCOMPARE(OrderPage::kindOf(text), kind);
}

void OrderPageTest::readsThePage_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Mode>("mode");
    // consignee|mobile|tel|province|city|district|postCode|address
    QTest::addColumn<QString>("delivery");
    // nickname|paymentName|profileProvince|profileCity|email|profileTel
    QTest::addColumn<QString>("member");

    QTest::newRow("text, buyer")
        << Kind::TaobaoText << kBuyerText << Mode::Buyer
        << "张三|13912345678|0571-88886666|浙江省|杭州市|西湖区|310012|浙江省杭州市西湖区文三路 90 号"
        << "tb_zhangsan|张三丰|浙江省|杭州市|zs@example.com|0571-88886666";
    QTest::newRow("text, seller") << Kind::TaobaoText << kSellerText << Mode::Seller << "|||||||"
                                  << "good_shop|王五|广东省|深圳市|shop@example.com|0755-26668888";
    QTest::newRow("text, page without telephone, 86-")
        << Kind::TaobaoText << kPageText << Mode::Page
        << "赵六|13700002222||江苏省|南京市|鼓楼区|210008|江苏省南京市鼓楼区中山路1号"
        << "|||||";
    QTest::newRow("text, re-sent address")
        << Kind::TaobaoText << kResentText << Mode::Buyer
        << "新人|13600003333|0510-82223333|江苏省|无锡市|滨湖区|214000|江苏省无锡市滨湖区湖滨路 5 号"
        << "tb_new|||||";
    QTest::newRow("text, street repeats the area")
        << Kind::TaobaoText << kRepeatedStreet << Mode::Page
        << "周九|15900009999|021-66667777|浙江省|杭州市|西湖区|310012|浙江省杭州西湖区文三路90号"
        << "|||||";
    QTest::newRow("text, no details") << Kind::TaobaoText << kNoDetails << Mode::Page << "|||||||"
                                      << "|||||";
    QTest::newRow("html, buyer keeps 86-")
        << Kind::TaobaoHtml << kBuyerHtml << Mode::Buyer
        << "钱七|86-13500004444|020-83334444|广东省|广州市|天河区|510620|广东省广州市天河区天河路 385 号"
        << "tb_html|钱七|广东省|广州市|qian@example.com|020-83334444";
    QTest::newRow("html, seller") << Kind::TaobaoHtml << kSellerHtml << Mode::Seller << "|||||||"
                                  << "shop_html|吴十|福建省|厦门市||0592-5556666";
    QTest::newRow("html, no member block") << Kind::TaobaoHtml << kMissingHtml << Mode::Missing << "|||||||"
                                           << "|||||";
    QTest::newRow("other site, 17x mobile")
        << Kind::OtherSite << kOtherSite << Mode::Page
        << "孙八|17712345678||四川省|成都市|武侯区||四川省成都市武侯区科华北路 65 号"
        << "|||||";
    QTest::newRow("other site, telephone, no district")
        << Kind::OtherSite << kOtherSiteTel << Mode::Page << "郑一||0571-88886666|浙江省|杭州市|||浙江省杭州市西湖路3号"
        << "|||||";
    QTest::newRow("other site, nothing") << Kind::OtherSite << kOtherSiteEmpty << Mode::Page << "|||||||"
                                         << "|||||";
}

void OrderPageTest::readsThePage()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(Mode, mode);
    QFETCH(QString, delivery);
    QFETCH(QString, member);
    OrderPage::Capture c;
    if (kind == Kind::TaobaoText)
        c = OrderPage::GetBuyerFromText(text);
    else if (kind == Kind::TaobaoHtml)
        c = OrderPage::GetBuyerFromHtml(text);
    else
        c = OrderPage::GetBuyerFromOtherSite(text);
    QCOMPARE(c.mode, mode);
    const QStringList got {c.consignee, c.mobile, c.tel, c.province, c.city, c.district, c.postCode, c.address};
    QCOMPARE(got.join('|'), delivery);
    const QStringList gotMember {c.nickname, c.paymentName, c.profileProvince, c.profileCity, c.email, c.profileTel};
    QCOMPARE(gotMember.join('|'), member);
}

void OrderPageTest::otherSiteMobiles_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("mobile");
    for (const char* n : {"13012345678", "14512345678", "15912345678", "16612345678", "17712345678", "18812345678",
             "19912345678", "013912345678"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
    QTest::newRow("12x") << "12012345678" << false;
    QTest::newRow("literal bar") << "1|123456789" << false;
    QTest::newRow("ten digits") << "1391234567" << false;
    QTest::newRow("landline") << "057188886666" << false;
}

void OrderPageTest::otherSiteMobiles()
{
    QFETCH(QString, number);
    QFETCH(bool, mobile);
    QCOMPARE(OrderPage::isOtherSiteMobile(number), mobile);
}

void OrderPageTest::bigPagesAreReadQuickly_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("page");
    // 2 MB of Chinese text full of the commas, blanks and tags the expressions look at, with the order at its end
    // and a delivery marker whose line never completes at its start.
    QString filler;
    while (filler.size() < 1'000'000)
        filler += QStringLiteral("<td>商品，规格：红色，尺码 XL，数量 1，单价 99.00，</td> <span>说明</span>\r\n");
    const QString lure = QStringLiteral("收货地址：");
    QTest::newRow("text") << Kind::TaobaoText << lure + filler + kBuyerText;
    QTest::newRow("html") << Kind::TaobaoHtml << QStringLiteral("<th>收货地址：</th>邮件：") + filler + kBuyerHtml;
    QTest::newRow("other site") << Kind::OtherSite << filler + kOtherSite;
}

void OrderPageTest::bigPagesAreReadQuickly()
{
    QFETCH(Kind, kind);
    QFETCH(QString, page);
    QVERIFY(page.size() * 2 >= 2'000'000);
    QElapsedTimer timer;
    timer.start();
    OrderPage::Capture c;
    if (kind == Kind::TaobaoText)
        c = OrderPage::GetBuyerFromText(page);
    else if (kind == Kind::TaobaoHtml)
        c = OrderPage::GetBuyerFromHtml(page);
    else
        c = OrderPage::GetBuyerFromOtherSite(page);
    const qint64 ms = timer.elapsed();
    // The order at the page's end is still found; a backtracking blow-up would take minutes, not this bound.
    QVERIFY(!c.consignee.isEmpty());
    QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

ORVANE_TEST_CLASS(OrderPageTest)
#include "tst_orderpage.moc"

/*
 * Drives the tools menu of a sale window through real widgets: a sale is seeded in the fixture's
 * database, its window opened, a menu item triggered, and the window or warning that comes up is
 * checked. The follow-up items become usable once FollowupTools::install has registered them,
 * which is why init installs them and cleanup withdraws the shared hooks before the fixture is
 * released. Triggering an item blocks while a modal window is open, so the handler or expected
 * message is set beforehand and the captured texts are compared after the trigger returns.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/FollowupTools.h"
#include "messaging/MessageCommands.h"
#include "messaging/SendOneSMS.h"
#include "platform/NotProvided.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "shop/EditGoodsSale.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using F = FollowupFixture;

namespace {

// Looks the action up by object name inside the button's own menu. A missing menu and an unknown
// name both end in the warning and a null result.
QAction* toolItem(TFEditGoodsSale* sale, const char* name)
{
    auto* button = child<QPushButton>(sale, "BB_Tools");
    QAction* item = button->menu() ? button->menu()->findChild<QAction*>(QLatin1String(name)) : nullptr;
    if (!item)
        qWarning("no tool %s", name);
    return item;
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(AppInfo::appFile(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("cannot write %s", qPrintable(name));
    // The bytes are flushed when the QFile goes out of scope, so the file is complete once the
    // function returns and a window opened afterwards can read it whole.
    file.write(bytes);
}

} // namespace

/** "小工具" of the sale entry: a contact record of the sale's customer and the thank-you message. */
class SaleToolsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void toolsWaitForTheirWindows();
    void followUpRecordForTheCustomer();
    void thankYouMessageFromTheTemplate_data();
    void thankYouMessageFromTheTemplate();
    void noCustomerNoTool();

private:
    /// A saved sale of 张三 with two lines; answers its number.
    QString addSale();
    TFEditGoodsSale* openSale(const QString& saleNo);

    std::unique_ptr<FollowupFixture> m_fixture;
    QPointer<TFEditGoodsSale> m_sale;
};

void SaleToolsTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>(false);
    MessageCommands::install();
    FollowupTools::install();
}

void SaleToolsTest::cleanup()
{
    // The window goes first, while the fixture's database is still there; deleting null does
    // nothing when a test failed before opening one.
    delete m_sale.data();
    TFEditGoodsSale::setTools({});
    TFMainFrm::clearCommands();
    FollowupLinks::setSendMessage({});
    FollowupLinks::setPhoneChooser({});
    FollowupLinks::setGroupSend({});
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

QString SaleToolsTest::addSale()
{
    const int type = ShopFixture::addType(QStringLiteral("文具"));
    const int pen = ShopFixture::addGoods(QStringLiteral("钢笔"), type, {{"GoodsUnit", QStringLiteral("支")}});
    const int ink = ShopFixture::addGoods(QStringLiteral("墨水"), type, {{"GoodsUnit", QStringLiteral("瓶")}});
    // The third number is the amount of the whole line, not a unit price: 30 for two pens plus 8.5
    // for the ink gives the 38.50 the message states.
    const QString saleNo = ShopFixture::addSale(QStringLiteral("202409170001"), {{pen, 2, 30, {}}, {ink, 1, 8.5, {}}});
    Db::exec(
        F::db(), QStringLiteral("update S_SaleMaster set CustomID = ? where SaleNo = ?"), {m_fixture->zhang, saleNo});
    QString error;
    // Only the pen line gets points and a remark, so the message must show (红色) after the pen, no
    // brackets after the ink, and 3.00 points gained.
    if (!Db::exec(F::db(),
            QStringLiteral("update S_SaleSlave set SaleSlavePoint = 3, SaleSlaveRemark = '红色' "
                           "where SaleNo = ? and GoodsLibId = ?"),
            {saleNo, pen}, &error))
        qFatal("addSale: %s", qPrintable(error));
    // Sex and position feed the two forms of address, 张三先生 and 张店长.
    Db::exec(F::db(),
        QStringLiteral("update S_CustomInfo set CustomSex = '男', CustomPosition = '店长' "
                       "where CustomId = ?"),
        {m_fixture->zhang});
    return saleNo;
}

TFEditGoodsSale* SaleToolsTest::openSale(const QString& saleNo)
{
    m_sale = new TFEditGoodsSale;
    m_sale->setFreeOnClose(false);
    if (!m_sale->EditState(saleNo))
        qWarning("sale %s not opened", qPrintable(saleNo));
    m_sale->show();
    return m_sale;
}

void SaleToolsTest::toolsWaitForTheirWindows()
{
    TFEditGoodsSale::setTools({});
    // This window never becomes m_sale, so it is deleted by hand below, before the tools are
    // installed and a second window is built with them.
    auto* sale = new TFEditGoodsSale;
    // The waybill is the shop's own: the menu is there before the follow-up tools are.
    QVERIFY(child<QPushButton>(sale, "BB_Tools")->isEnabled());
    QVERIFY(toolItem(sale, "N_PrintExpress")->isEnabled());
    QVERIFY(!toolItem(sale, "N_FollowUp")->isEnabled());
    QCOMPARE(toolItem(sale, "N_FollowUp")->toolTip(), NotProvided::tip());
    QVERIFY(!toolItem(sale, "N_Sms")->isEnabled());
    delete sale;
    FollowupTools::install();
    sale = openSale(addSale());
    QVERIFY(child<QPushButton>(sale, "BB_Tools")->isEnabled());
    QVERIFY(toolItem(sale, "N_FollowUp")->isEnabled());
    QVERIFY(toolItem(sale, "N_Sms")->isEnabled());
    QVERIFY(toolItem(sale, "N_PrintExpress")->isEnabled());
}

void SaleToolsTest::followUpRecordForTheCustomer()
{
    TFEditGoodsSale* sale = openSale(addSale());
    QString title;
    QString customer;
    QString recNo;
    // The handler runs inside trigger() further down, while the editor is open, so the locals it
    // captures by reference are still alive. The save message is queued before the click that
    // raises it.
    ModalDriver::whenModal<TFEditHis>([&](TFEditHis* editor) {
        title = editor->windowTitle();
        customer = child<QLineEdit>(editor, "edtCustomName")->text();
        recNo = child<QLineEdit>(editor, "edtRecNo")->text();
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        QTest::mouseClick(child<QPushButton>(editor, "BB_Save"), Qt::LeftButton);
    });
    toolItem(sale, "N_FollowUp")->trigger();
    QCOMPARE(title, QStringLiteral("添加客户跟踪记录"));
    QCOMPARE(customer, QStringLiteral("张三"));
    QCOMPARE(recNo, QStringLiteral("0000001"));
    QCOMPARE(F::value(QStringLiteral("select CustomId from S_CustomHistory")).toInt(), m_fixture->zhang);
}

void SaleToolsTest::thankYouMessageFromTheTemplate_data()
{
    QTest::addColumn<bool>("useTemplate");
    QTest::addColumn<int>("nameType");
    QTest::addColumn<QString>("expected");
    // Lines of the template are joined with nothing between them.
    QTest::newRow("name and sex")
        << true << 2
        << "张三先生您好，本次消费38.50，包括钢笔2.00支(红色)，墨水1.00瓶，获得积分3.00，您目前积分12.5。感谢惠顾！";
    QTest::newRow("family name and position")
        << true << 4
        << "张店长您好，本次消费38.50，包括钢笔2.00支(红色)，墨水1.00瓶，获得积分3.00，您目前积分12.5。感谢惠顾！";
    // With the template switched off the message window still opens with the number filled in, but
    // its text is empty.
    QTest::newRow("template not used") << false << 0 << "";
}

void SaleToolsTest::thankYouMessageFromTheTemplate()
{
    QFETCH(bool, useTemplate);
    QFETCH(int, nameType);
    QFETCH(QString, expected);
    // Settings and template are in place before the sale is opened, and each data row writes them
    // anew, so no row depends on the one before.
    IniFile config(AppInfo::appFile(QStringLiteral("retailconfig.ini")));
    config.writeBool(QStringLiteral("SMS"), QStringLiteral("IsUseSms"), useTemplate);
    config.writeInteger(QStringLiteral("SMS"), QStringLiteral("NameType"), nameType);
    writeFile(QStringLiteral("smstemplate.txt"),
        QStringLiteral(
            "[称呼]您好，本次消费[金额]，包括[产品明细]，\n获得积分[积分]，您目前积分[目前积分]。感谢惠顾！\n")
            .toUtf8());
    TFEditGoodsSale* sale = openSale(addSale());
    QString caption;
    QString number;
    QString text;
    ModalDriver::whenModal<TFSendOneSms>([&](TFSendOneSms* send) {
        caption = send->windowTitle();
        number = send->E_num->text();
        text = send->M_sms->toPlainText();
        send->close();
    });
    toolItem(sale, "N_Sms")->trigger();
    QCOMPARE(caption, QStringLiteral("发送短信"));
    QCOMPARE(number, QStringLiteral("13800000001"));
    QCOMPARE(text, expected);
}

void SaleToolsTest::noCustomerNoTool()
{
    // openSale is not used because it loads a saved sale, while this one must have no customer. No
    // modal handler is set either: both tools have to stop at the warning.
    m_sale = new TFEditGoodsSale;
    m_sale->setFreeOnClose(false);
    m_sale->SaleAppend(QString());
    m_sale->show();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请选择客户！"));
    toolItem(m_sale, "N_FollowUp")->trigger();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请选择客户！"));
    toolItem(m_sale, "N_Sms")->trigger();
}

ORVANE_TEST_CLASS(SaleToolsTest)
#include "tst_saletools.moc"

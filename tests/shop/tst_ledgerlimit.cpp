/*
 * Opens the shop's editor windows one after another, types a number beyond what the ledger accepts
 * and checks that saving is refused. A data row names an editor, optional SQL that loads the
 * ledger first, the text to type and the warning expected. The set-up stores one sale, one
 * purchase, one customer and one goods item, and open() turns the row's editor name into a window
 * on one of them. The test then compares a text dump of the tables before and after the click on
 * save. Some rows break the limit with a single entry, others only by adding to what is stored
 * already.
 */
#include "platform/FormBase.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/BuyPayList.h"
#include "shop/ChangeMoney.h"
#include "shop/EditGoodsLib.h"
#include "shop/EditIncomeList.h"
#include "shop/EditPayoutName.h"
#include "shop/ModiBuyDetail.h"
#include "shop/ModiCost.h"
#include "shop/ModiSaleDetail.h"
#include "shop/RecieveList.h"
#include "shop/SalePay.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleSave.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The sale and the purchase are dated 600 seconds before this, at 09:50, so neither lies in the
// future of the fixed clock.
const QDateTime kNow(QDate(2026, 3, 14), QTime(10, 0));

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A failing statement ends the whole run through qFatal. Carrying on would let a row run against a
// ledger that was never loaded as it describes.
void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    if (!Db::exec(db(), sql, values, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

// Every table an editor of amounts writes to.
QString ledger()
{
    // The tables are dumped as one text, so a single comparison shows a changed, added or removed
    // row. An editor that writes to a further table needs that table here, or its write goes
    // unnoticed.
    return ShopFixture::tableText({"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_PayoutList", "S_PayoutType",
        "S_IncomeList", "S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib", "S_CustomInfo", "S_MONEYLOG2"});
}

} // namespace

/** Every editor of quantities, prices and amounts refuses what the ledger cannot hold, keeping what was typed. */
class LedgerLimitTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init and cleanup around each data row, not once per test function, so a row
    // starts from a newly built shop and cannot see what an earlier row stored.
    void init();
    void cleanup();

    void editorsRefuseWhatTheLedgerCannotHold_data();
    void editorsRefuseWhatTheLedgerCannotHold();

private:
    /// The editor `name` opened on the fixture's sale, purchase, customer or goods item.
    FormBase* open(const QString& name);

    std::unique_ptr<ShopFixture> m_shop;
    int m_goods = 0;
    int m_customer = 0;
    // Both numbers are taken from the save results, and open() uses them to find the lines and
    // documents to edit.
    QString m_saleNo;
    QString m_buyNo;
};

void LedgerLimitTest::init()
{
    // The clock is fixed before the fixture is built and before the saves, so code reading Clock
    // sees the same moment as the kNow passed in directly.
    Clock::setFixed(kNow);
    m_shop = std::make_unique<ShopFixture>();
    RetailConfig::setProfitChk(m_shop->folder().path(), true);
    const int type = ShopFixture::addType(QStringLiteral("饮料"));
    m_goods = ShopFixture::addGoods(QStringLiteral("矿泉水"), type,
        {{"GoodsNo", "A001"}, {"GoodsPrice", 13.6}, {"GoodsStock", 100.0}, {"BuyNowPrice", 10.0}});
    m_customer = Db::query(db(), QStringLiteral("insert into S_CustomInfo (CustomName, RemainMoney) values ('张三', 0)"))
                     .lastInsertId()
                     .toInt();
    // A sale of 1 × 10.00, and a purchase of 1 × 10.00.
    SaleDraft sale;
    sale.customId = m_customer;
    sale.saleDate = kNow.addSecs(-600);
    SaleLine line;
    line.goodsLibId = m_goods;
    // The money has to agree with quantity times price, 1 × 10 = 10. The rows on totals rely on
    // this price of 10 when they raise the quantity.
    line.quantity = 1;
    line.price = 10;
    line.money = 10;
    line.cost = 10.0;
    sale.lines = {line};
    // The draft carries no number; the save hands one out in its result. If it fails, the check
    // fails init and QtTest does not run the test function for that row.
    const SaleSave::Result sold = SaleSave::save(db(), sale, kNow);
    QVERIFY2(sold.ok, qPrintable(sold.error));
    m_saleNo = sold.saleNo;
    BuyDraft purchase;
    purchase.buyNo = QStringLiteral("202603140001");
    purchase.buyDate = kNow.addSecs(-600);
    purchase.providerId = ShopFixture::addProvider(QStringLiteral("宏达商贸"));
    BuyLine bought;
    bought.goodsLibId = m_goods;
    bought.quantity = 1;
    bought.price = 10;
    bought.money = 10;
    purchase.lines = {bought};
    const BuySave::Result saved = BuySave::save(db(), purchase, kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    m_buyNo = saved.buyNo;
}

void LedgerLimitTest::cleanup()
{
    // Windows released with deleteLater are destroyed only when their deferred delete is
    // delivered. Delivering it here removes them while the fixture is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome and its text are copied out first because the messages belong to the fixture,
    // which is about to go. The check itself comes last: a failing QVERIFY2 returns at once and
    // would skip the resets.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

// Returns a new window that the caller owns. The branches load a stored record or fill in the
// name, so that the number boxes are what remains for the row to type into.
FormBase* LedgerLimitTest::open(const QString& name)
{
    // The save results give document numbers, not line ids, so the ids are looked up here. This
    // happens after the row's own SQL has run.
    const QString saleLine
        = ShopFixture::value("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {m_saleNo}).toString();
    const QString buyLine = ShopFixture::value("select BuySlaveID from S_BuySlave where BuyNo = ?", {m_buyNo}).toString();
    if (name == QLatin1String("sale line")) {
        auto* w = new TFModiSaleDetail;
        w->EditState(saleLine);
        return w;
    }
    if (name == QLatin1String("receipt")) {
        auto* w = new TFEditRecieveList;
        w->AppendRecieve(m_saleNo);
        return w;
    }
    // Fee and expense share one window. Only the fee is tied to the sale, and its sale number is
    // set before the new entry is begun.
    if (name == QLatin1String("fee") || name == QLatin1String("expense")) {
        auto* w = new TFEditPayoutList;
        if (name == QLatin1String("fee"))
            w->setSaleNo(m_saleNo);
        w->BB_appendClick();
        child<QComboBox>(w, "edtPayoutName")->setEditText(QStringLiteral("运费"));
        return w;
    }
    if (name == QLatin1String("income")) {
        auto* w = new TFEditIncomeList;
        child<QLineEdit>(w, "edtIncomeName")->setText(QStringLiteral("租金"));
        return w;
    }
    if (name == QLatin1String("expense item")) {
        auto* w = new TFEditPayoutName;
        child<QLineEdit>(w, "edtPayoutName")->setText(QStringLiteral("运费"));
        return w;
    }
    if (name == QLatin1String("top-up")) {
        auto* w = new TFChangeMoney;
        // The balance is read when the window opens, so the row that first raises it to 600000000
        // gets a window showing that amount and not the 0 of the set-up.
        w->SetValue(m_customer, ShopFixture::value("select RemainMoney from S_CustomInfo where CustomId = ?",
                                    {m_customer})
                                    .toDouble());
        return w;
    }
    if (name == QLatin1String("purchase line")) {
        auto* w = new TFModiBuyDetail;
        w->EditState(buyLine);
        return w;
    }
    if (name == QLatin1String("payment")) {
        auto* w = new TFEditBuyPayList;
        w->AppendRecieve(m_buyNo);
        return w;
    }
    if (name == QLatin1String("goods")) {
        auto* w = new TFEditGoodsLib;
        w->EditState(QString::number(m_goods), false);
        return w;
    }
    if (name == QLatin1String("cost change")) {
        auto* w = new TFModiCost;
        w->setGoodsLibId(QString::number(m_goods));
        return w;
    }
    // A misspelt editor name in a data row stops the run here, before the test could use a null
    // window.
    qFatal("no editor %s", qPrintable(name));
    return nullptr;
}

void LedgerLimitTest::editorsRefuseWhatTheLedgerCannotHold_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("before"); // SQL run first: what the entry holds already
    QTest::addColumn<QStringList>("typing"); // box=text, in order; the last one is refused
    QTest::addColumn<QString>("message");
    // Twenty nines exceed even an unsigned 64-bit integer, whose largest value is
    // 18446744073709551615. The entry must be refused as too large, not wrapped round into some
    // smaller number.
    const QString huge = QStringLiteral("99999999999999999999");
    // The set-up stored a single sale line, so this insert from a select adds exactly one more,
    // worth 600000000, to the same sale.
    const QString otherSaleLine
        = QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                         "SaleSlaveMoney) select SaleNo, GoodsLibId, 1, 600000000, 600000000 from S_SaleSlave");
    QTest::newRow("sale line: a quantity") << "sale line" << "" << QStringList {"edtAmount=" + huge}
                                           << "销售数量不能超过1000000000。";
    // Only half a unit above the limit: a check that dropped the fraction would let it pass.
    QTest::newRow("sale line: a price") << "sale line" << "" << QStringList {"edtPrice=1000000000.5"}
                                        << "销售价不能超过1000000000。";
    // Points may be negative, so the lower bound is tested. The value still fits a 32-bit integer,
    // whose minimum is -2147483648, so it is the ledger's own limit that refuses it.
    QTest::newRow("sale line: its points") << "sale line" << "" << QStringList {"edtPoint=-2000000000"}
                                           << "积分不能小于-1000000000。";
    // The edited line becomes 100000000 × 10 = 1000000000, which just reaches the limit without
    // passing it. Only with the other line's 600000000 does the sale come to 1600000000.
    QTest::newRow("sale line: the sale's total")
        << "sale line" << otherSaleLine << QStringList {"edtAmount=100000000"}
        << "该销售单的总金额将是1600000000.00，不能超过1000000000。";
    QTest::newRow("receipt: the amount") << "receipt" << "" << QStringList {"edtMoney=" + huge}
                                         << "收款金额不能超过1000000000。";
    // Both receipts are within the limit by themselves; together they make 600000000 + 500000000 =
    // 1100000000. The message has to name that sum, not the amount typed.
    QTest::newRow("receipt: the sale's receipts")
        << "receipt"
        << "insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) select SaleNo, SaleDate, 600000000 "
           "from S_SaleMaster"
        << QStringList {"edtMoney=500000000"} << "该销售单的收款合计将是1100000000.00，不能超过1000000000。";
    QTest::newRow("fee: the amount") << "fee" << "" << QStringList {"edtMoney=" + huge}
                                     << "支出金额不能超过1000000000。";
    // The stored fee carries the sale's number, which is what makes it count towards the same sale
    // as the one being typed.
    QTest::newRow("fee: the sale's fees")
        << "fee"
        << "insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, SaleNo) select SaleDate, '运费', "
           "600000000, SaleNo from S_SaleMaster"
        << QStringList {"edtMoney=500000000"} << "该销售单的费用合计将是1100000000.00，不能超过1000000000。";
    // The minus sign is put before the huge number, so the message must name the lower bound.
    QTest::newRow("expense") << "expense" << "" << QStringList {"edtMoney=-" + huge} << "支出金额不能小于-1000000000。";
    QTest::newRow("income") << "income" << "" << QStringList {"edtMoney=" + huge} << "收入金额不能超过1000000000。";
    QTest::newRow("expense item") << "expense item" << "" << QStringList {"edtMoney=" + huge}
                                  << "默认金额不能超过1000000000。";
    QTest::newRow("top-up: the amount") << "top-up" << "" << QStringList {"edtMoney=" + huge}
                                        << "充值金额不能超过1000000000。";
    // The amount of 1 is acceptable and goes in first; the bonus, one cent over the limit, is the
    // entry refused. The checks after the click look at the last box typed into.
    QTest::newRow("top-up: the bonus") << "top-up" << "" << QStringList {"edtMoney=1", "edtBonus=1000000000.01"}
                                       << "赠送金额不能超过1000000000。";
    // The limit also covers the balance that would result: 600000000 on file plus 500000000 typed.
    QTest::newRow("top-up: the balance")
        << "top-up" << "update S_CustomInfo set RemainMoney = 600000000" << QStringList {"edtMoney=500000000"}
        << "充值后的余额将是1100000000.00，不能超过1000000000。";
    // Thirteen digits, as when a scanner fires while the cursor stands in the quantity box.
    QTest::newRow("purchase line: a bar code as the quantity")
        << "purchase line" << "" << QStringList {"edtAmount=6948425828790"} << "入库数量不能超过1000000000。";
    // As with the sale, the edited line alone comes to 100000000 × 10 = 1000000000 and is within
    // bounds; the second line's 600000000 takes the purchase over.
    QTest::newRow("purchase line: the purchase's total")
        << "purchase line"
        << "insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
           "select BuyNo, GoodsLibId, 1, 600000000, 600000000 from S_BuySlave"
        << QStringList {"edtAmount=100000000"} << "该入库单的总金额将是1600000000.00，不能超过1000000000。";
    QTest::newRow("payment: the amount") << "payment" << "" << QStringList {"edtMoney=" + huge}
                                         << "付款金额不能超过1000000000。";
    QTest::newRow("payment: the purchase's payments")
        << "payment"
        << "insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY) select BuyNo, BuyDate, 600000000 "
           "from S_BuyMaster"
        << QStringList {"edtMoney=500000000"} << "该入库单的付款合计将是1100000000.00，不能超过1000000000。";
    QTest::newRow("goods: the retail price") << "goods" << "" << QStringList {"edtPrice=2000000000"}
                                             << "默认零售价不能超过1000000000。";
    QTest::newRow("goods: the wholesale price") << "goods" << "" << QStringList {"edtWholesale=" + huge}
                                                << "默认批发价不能超过1000000000。";
    QTest::newRow("cost change") << "cost change" << "" << QStringList {"edtCost=2000000000"}
                                 << "成本单价不能超过1000000000。";
}

void LedgerLimitTest::editorsRefuseWhatTheLedgerCannotHold()
{
    QFETCH(QString, editor);
    QFETCH(QString, before);
    QFETCH(QStringList, typing);
    QFETCH(QString, message);
    // Run before the window opens, so the editor loads a ledger that already holds these amounts.
    if (!before.isEmpty())
        exec(before);
    // The scoped pointer deletes the window, also when a check returns early. The window must
    // therefore not free itself on closing, or it would be deleted twice.
    QScopedPointer<FormBase> window(open(editor));
    window->setFreeOnClose(false);
    window->show();
    window->activateWindow();
    // Key input and the later focus check need an active window; without one
    // QApplication::focusWidget() gives null.
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    // Taken after the row's SQL and after the window has opened, so the comparison covers just the
    // typing and the attempt to save.
    const QString stored = ledger();
    NumberEdit* box = nullptr;
    for (const QString& entry : std::as_const(typing)) {
        // The text is split at the first equals sign: "edtMoney=500000000" gives the box edtMoney
        // and the text 500000000.
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        box = child<NumberEdit>(window.data(), qPrintable(name));
        box->setFocus();
        // Selecting first makes the keys replace what the editor loaded. Otherwise the digits
        // would be added to the quantity of 1 already in the box.
        box->selectAll();
        QTest::keyClicks(box, entry.section(QLatin1Char('='), 1));
    }
    const QString typed = typing.last().section(QLatin1Char('='), 1);
    // The box must take the oversized text unchanged while it is typed; the refusal belongs to the
    // save.
    QCOMPARE(box->text(), typed);
    // Saved from elsewhere in the window: the box loses the focus.
    auto* save = child<QPushButton>(window.data(), editor == QLatin1String("cost change") ? "BB_Start" : "BB_Save");
    // Registered before the click, since the warning may appear while the click is still being
    // handled.
    m_shop->messages().expect(MsgIcon::Warning, message);
    QTest::mouseClick(save, Qt::LeftButton);
    // Polls instead of checking once, so a warning raised from the event loop after the click
    // still counts.
    QTRY_VERIFY(m_shop->messages().verify());
    // Nothing written; the box keeps what was typed, selected, with the focus, to be corrected.
    QCOMPARE(ledger(), stored);
    QVERIFY(window->isVisible());
    // Compared as numbers, which allows the box to show the same value in another format once it
    // has lost the focus.
    QCOMPARE(box->value().toDouble(), typed.toDouble());
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->selectedText(), box->text());
}

ORVANE_TEST_CLASS(LedgerLimitTest)
#include "tst_ledgerlimit.moc"

/*
 * Tests the dialogs around a sale one by one, without a main window: discount, customer pick,
 * quick new customer, a customer's sale lines, default payment, retail settings and bill styles.
 * Most of them keep their state in small files in the fixture's folder or in its database. The
 * tests therefore set up a file or row, work a dialog, and then read the file back or open a
 * second window to see that it follows. Each test starts from a new fixture, and cleanup fails it
 * when the expected messages were not kept to.
 */
#include "core/logic/Pinyin.h"
#include "platform/DbTreeView.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "shop/AppendSimpleUser.h"
#include "shop/BillStyle.h"
#include "shop/CalDiscount.h"
#include "shop/EditGoodsSale.h"
#include "shop/QuickSCustom.h"
#include "shop/RetailSetup.h"
#include "shop/SaveConfirm.h"
#include "shop/ShowCustomSaleList.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleSave.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"
#include "tests/support/WrappedLabels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// The row is written by SQL, past the dialogs, so the initials have to be filled in here; the
// quick pick searches them. The highest CustomId is the new customer's, as nothing else adds
// customers in between.
int addCustomer(const QString& name, const QString& company = {}, const QString& number = {})
{
    Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, CustomCompany, CustomNo, NAMEPY, COMPANYPY) "
                       "values (?, ?, ?, ?, ?)"),
        {name, company, number, transGB2PY(name), transGB2PY(company)});
    return ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

// Replaces a box's text as typed, so that its edit signals run.
void retype(QLineEdit* box, const QString& text)
{
    // The keys go in one by one, so a handler on the box also runs for the emptied box and for "1"
    // and "15" on the way to "150". The dialog has to bear these half-typed amounts; the tests
    // check the end state.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

class SaleDialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void discountConversion();
    void discountRange_data();
    void discountRange();
    void quickPick_data();
    void quickPick();
    void quickNewCustomerIsFoundByItsInitials();
    void aCustomersSaleLines();
    void unpaidByDefault();
    void retailSettingsRoundTrip();
    void retailSettingsShowEveryHintWhole();
    void aDeletedWalkInCustomerIsDropped();
    void anOldTemplateInGb18030();
    void ownCaptionsAndQuantityDecimals();
    void billStyleChecks();
    void billStylePositions();
    void billStylesOfferOnlyBillLayouts();

private:
    std::unique_ptr<ShopFixture> m_fx;
    // The fixture's folder with its closing separator: file names are joined to it without adding
    // one. It changes with every fixture, so init sets it anew.
    QString m_app;
};

void SaleDialogsTest::init()
{
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    m_app = m_fx->folder().path();
    RetailConfig::setProfitChk(m_app, true);
}

void SaleDialogsTest::cleanup()
{
    // Objects given to deleteLater are freed here, while the fixture and its database still exist.
    // The checks wait until the end, since a failing one returns at once and would leave the
    // fixture and the fixed clock in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

void SaleDialogsTest::discountConversion()
{
    TFCalDiscount dialog;
    dialog.setOldMoney(200);
    auto* newMoney = child<NumberEdit>(&dialog, "edtNewMoney");
    auto* discount = child<NumberEdit>(&dialog, "edtDiscount");
    QCOMPARE(newMoney->number(), 200.0);
    // The two boxes drive each other, always against the old amount: 150 / 200 gives 0.75, and 0.8
    // x 200 gives 160.
    retype(newMoney, QStringLiteral("150"));
    QCOMPARE(discount->number(), 0.75);
    retype(discount, QStringLiteral("0.8"));
    QCOMPARE(newMoney->number(), 160.0);
    // 100 of 300: the discount shows a third, the new amount handed back stays 100 exactly.
    dialog.setOldMoney(300);
    retype(newMoney, QStringLiteral("100"));
    // The box shows two decimals, and 0.33 x 300 would be 99. The amount handed back must
    // therefore come from what was typed and not be worked out again from the shown discount.
    QCOMPARE(discount->text(), QStringLiteral("0.33"));
    child<QPushButton>(&dialog, "BB_OK")->click();
    QCOMPARE(dialog.modalResult(), int(mrOk));
    QCOMPARE(dialog.newMoney(), 100.0);
}

void SaleDialogsTest::discountRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::newRow("above the old amount") << "250" << int(mrNone);
    QTest::newRow("negative") << "-5" << int(mrNone);
    // Zero lies inside the allowed range, so no warning comes, but the dialog ends as if
    // cancelled. The old amount itself is allowed too: the range includes its upper end.
    QTest::newRow("zero hands nothing back") << "0" << int(mrCancel);
    QTest::newRow("the old amount") << "200" << int(mrOk);
}

void SaleDialogsTest::discountRange()
{
    QFETCH(QString, typed);
    QFETCH(int, result);
    TFCalDiscount dialog;
    dialog.setOldMoney(200);
    retype(child<NumberEdit>(&dialog, "edtNewMoney"), typed);
    // A refused amount leaves the result at mrNone, which means the dialog has not ended. Only
    // those rows announce the warning.
    if (result == mrNone)
        m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("现金额必须在0和原金额之间。"));
    child<QPushButton>(&dialog, "BB_OK")->click();
    QCOMPARE(dialog.modalResult(), result);
}

void SaleDialogsTest::quickPick_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty lists everyone") << "" << QStringList {"张三", "李四", "王五"};
    QTest::newRow("name initials in lower case") << "zs" << QStringList {"张三"};
    QTest::newRow("company initials") << "hw" << QStringList {"李四"};
    QTest::newRow("part of the number") << "p8" << QStringList {"王五"};
    // The text is looked for anywhere in the initials: "s" is the second letter of both ZS and LS,
    // while WW has none.
    QTest::newRow("inside the initials") << "s" << QStringList {"张三", "李四"};
    QTest::newRow("Chinese finds nothing") << "张" << QStringList {};
}

void SaleDialogsTest::quickPick()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    addCustomer(QStringLiteral("张三"));
    addCustomer(QStringLiteral("李四"), QStringLiteral("华为"));
    const int wang = addCustomer(QStringLiteral("王五"), {}, QStringLiteral("vip88"));
    TFQuickSCustom pick;
    auto* box = child<QLineEdit>(&pick, "edtPY");
    box->setText(typed);
    QTableView* grid = child<QTableView>(&pick, "DBGridEh1");
    QStringList shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        shown << grid->model()->index(row, 0).data().toString();
    // The comparison includes the order, so the grid must list the customers as they were added.
    // The fixture must bring no customers of its own, or the row that lists everyone would fail.
    QCOMPARE(shown, names);
    QCOMPARE(child<QLabel>(&pick, "lblCount")->text(), QStringLiteral("记录数：%1").arg(names.size()));
    // The single row found counts as selected without a click on the grid; with no rows the id is
    // -1, which a caller has to tell from a real customer.
    if (typed == QStringLiteral("p8"))
        QCOMPARE(pick.GetSelectID(), wang);
    if (names.isEmpty())
        QCOMPARE(pick.GetSelectID(), -1);
}

void SaleDialogsTest::quickNewCustomerIsFoundByItsInitials()
{
    Db::exec(db(), QStringLiteral("insert into S_ClassType (prentId, nodeName) values (0, '零售客户')"));
    const int node = ShopFixture::value(QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    TFAppendSimpleUser dialog;
    dialog.AppendUser();
    typeText(child<QLineEdit>(&dialog, "edtName"), QStringLiteral("王小明"));
    typeText(child<QLineEdit>(&dialog, "edtCompany"), QStringLiteral("小米科技"));
    typeText(child<QLineEdit>(&dialog, "edtMobile"), QStringLiteral("13800138000"));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择所属目录。"));
    // Without a directory the save is refused, but the dialog keeps what was typed: once a
    // directory is picked, the second call stores the same entries.
    QVERIFY(!dialog.saveClick());
    child<DbTreeView>(&dialog, "tvClass")->setCurrentId(node);
    QVERIFY(dialog.saveClick());
    QVERIFY(dialog.customid() > 0);
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select NAMEPY, COMPANYPY, MobileType, nodeId, CustomName from S_CustomInfo where CustomId = ?"),
        {dialog.customid()});
    QVERIFY(q.next());
    // The dialog works out the initials itself and stores them in capitals. The pick below is
    // given "wxm", so its search must not depend on case.
    QCOMPARE(q.value(0).toString(), QStringLiteral("WXM"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("XMKJ"));
    QVERIFY(!q.value(2).toString().isEmpty());
    QCOMPARE(q.value(3).toInt(), node);
    // The quick pick finds the new customer at once.
    TFQuickSCustom pick;
    child<QLineEdit>(&pick, "edtPY")->setText(QStringLiteral("wxm"));
    QCOMPARE(pick.GetSelectID(), dialog.customid());
}

void SaleDialogsTest::aCustomersSaleLines()
{
    const int type = ShopFixture::addType(QStringLiteral("饮料"));
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), type, {{"GoodsNo", "K1"}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), type, {{"GoodsNo", "T1"}});
    const int customer = addCustomer(QStringLiteral("张三"));
    const int other = addCustomer(QStringLiteral("李四"));
    // Three sales on 14, 13 and 12 March, each with a line of cola; the first also has a line of
    // tea. That makes four lines in three sales.
    for (int i = 0; i < 3; ++i) {
        SaleDraft d;
        d.customId = i < 3 ? customer : other;
        d.saleDate = Clock::now().addDays(-i);
        SaleLine l;
        l.goodsLibId = cola;
        l.quantity = 1;
        l.price = l.money = 3;
        // The list takes a copy of the line, so l can be changed and added again as the tea line
        // without touching the cola line.
        d.lines << l;
        if (i == 0) {
            l.goodsLibId = tea;
            d.lines << l;
        }
        QVERIFY(SaleSave::save(db(), d, Clock::now()).ok);
    }
    SaleDraft d;
    d.customId = other;
    d.saleDate = Clock::now();
    // The other customer's sale must stay out of the list below; with it the count would be 5
    // instead of 4.
    d.lines << SaleLine {tea, 2, 1, {}, 2, 0, {}, {}, {}};
    QVERIFY(SaleSave::save(db(), d, Clock::now()).ok);

    auto* list = new TFShowCustomSaleList;
    list->setCustomSaleList(customer, QStringLiteral("张三"));
    QCOMPARE(list->windowTitle(), QStringLiteral("张三销售明细列表"));
    QCOMPARE(child<QLabel>(list, "lblCount")->text(), QStringLiteral("记录数：4"));
    auto* names = child<QComboBox>(list, "cbbGoodsName");
    QStringList entries;
    for (int i = 0; i < names->count(); ++i)
        if (!names->itemText(i).isEmpty())
            entries << names->itemText(i);
    // Cola was sold three times but is offered once: the box holds each goods name a single time.
    // Blank entries are skipped in the count above.
    QCOMPARE(entries.size(), 2);
    // The stored number is "K1", so this search ignores case as well. It keeps the three cola
    // lines and drops the tea line. The list is filtered by findClick, not while typing.
    typeText(child<QLineEdit>(list, "edtGoodsNo"), QStringLiteral("k1"));
    list->findClick();
    QCOMPARE(child<QLabel>(list, "lblCount")->text(), QStringLiteral("记录数：3"));
    delete list;
}

void SaleDialogsTest::unpaidByDefault()
{
    TFSaveConfirm dialog;
    // With 0 the dialog deals with the payment default, whose state is the mere presence of
    // "DefaultPay.ini": the second choice creates the file, the first removes it. "DefaultBuy.ini"
    // must stay untouched by this mode.
    dialog.setBuyOrPay(0);
    child<QRadioButton>(&dialog, "rbSecond")->setChecked(true);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    QVERIFY(dialog.confirmClick());
    QVERIFY(QFileInfo::exists(m_app + QStringLiteral("DefaultPay.ini")));
    QVERIFY(!QFileInfo::exists(m_app + QStringLiteral("DefaultBuy.ini")));
    {
        TFEditGoodsSale sale;
        sale.SaleAppend(QString());
        QCOMPARE(child<QLabel>(&sale, "lblPaidState")->text(), QStringLiteral("未完成"));
        m_fx->messages().allowOthers(mrYes);
    }
    // A new dialog has to find its choice from the file, as nothing is carried over from the first
    // one. Going back to the first choice must also reach the next sale, which starts as paid
    // again.
    TFSaveConfirm again;
    again.setBuyOrPay(0);
    QVERIFY(child<QRadioButton>(&again, "rbSecond")->isChecked());
    child<QRadioButton>(&again, "rbFirst")->setChecked(true);
    QVERIFY(again.confirmClick());
    QVERIFY(!QFileInfo::exists(m_app + QStringLiteral("DefaultPay.ini")));
    TFEditGoodsSale sale;
    sale.SaleAppend(QString());
    QCOMPARE(child<QLabel>(&sale, "lblPaidState")->text(), QStringLiteral("已完成"));
}

void SaleDialogsTest::retailSettingsRoundTrip()
{
    // init has already written this file through setProfitChk, so it has to go before the defaults
    // for a missing file can be seen.
    QFile::remove(m_app + RetailConfig::kFileName);
    const int walkIn = addCustomer(QStringLiteral("散客"));
    {
        TFRetailSetup setup;
        // A missing file reads as all defaults.
        QCOMPARE(child<QComboBox>(&setup, "cbbAmountDec")->currentText(), QStringLiteral("2"));
        QVERIFY(!child<QCheckBox>(&setup, "chkProfit")->isChecked());
        // An index of -1 means no style chosen. It is left alone here and must come back as -1 and
        // not as 0, which would be the first style.
        QCOMPARE(child<QComboBox>(&setup, "cbbRetailStyle")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&setup, "cbbRetailStyle")->count(), 5);
        QCOMPARE(child<QPlainTextEdit>(&setup, "mmTemplate")->toPlainText(), SmsTemplate::shortDefault());
        typeText(child<QLineEdit>(&setup, "edtRetailSend"), QStringLiteral("自提"));
        typeText(child<QLineEdit>(&setup, "edtWholePay"), QStringLiteral("转账"));
        child<QComboBox>(&setup, "cbbAmountDec")->setCurrentText(QStringLiteral("3"));
        // Index 4 is the last of the five styles, and the position itself is what gets stored:
        // defaultStyle is read back as 4.
        child<QComboBox>(&setup, "cbbWholeStyle")->setCurrentIndex(4);
        child<QCheckBox>(&setup, "chkUseSms")->setChecked(true);
        child<QComboBox>(&setup, "cbbNameType")->setCurrentIndex(2);
        child<QPlainTextEdit>(&setup, "mmTemplate")->setPlainText(QStringLiteral("[称呼]您好\n本次[金额]\n谢谢"));
        setup.SetCustomId(QString::number(walkIn));
        QCOMPARE(child<QLineEdit>(&setup, "edtCustomName")->text(), QStringLiteral("散客"));
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        QVERIFY(setup.saveClick());
    }
    const RetailConfig::Settings s = RetailConfig::read(m_app);
    QCOMPARE(s.retail.send, QStringLiteral("自提"));
    QCOMPARE(s.whole.pay, QStringLiteral("转账"));
    QCOMPARE(s.whole.defaultStyle, 4);
    QCOMPARE(s.retail.defaultStyle, -1);
    QCOMPARE(s.amountDec, 3);
    QVERIFY(s.isUseSms);
    QCOMPARE(s.nameType, 2);
    QCOMPARE(s.defaultCustom, QString::number(walkIn));
    // Three lines typed are read back as one.
    QCOMPARE(SmsTemplate::read(m_app), QStringLiteral("[称呼]您好本次[金额]谢谢"));
    // Every key is written, in the Windows dialect.
    IniFile ini(m_app + RetailConfig::kFileName);
    // A box left unticked is stored as "0" and not left out of the file.
    QCOMPARE(ini.readString(QStringLiteral("other"), QStringLiteral("profitchk")), QStringLiteral("0"));
    QCOMPARE(ini.readString(QStringLiteral("ADV"), QStringLiteral("CHKUSETITLE")), QStringLiteral("0"));
    // The sale entry takes the wholesale defaults for a wholesale sale.
    TFEditGoodsSale sale;
    sale.SaleAppend(QString());
    // The window starts with another price type, so the wholesale defaults have to be taken over
    // when the type changes, not only when the sale is begun.
    sale.priceTypeClicked(1);
    QCOMPARE(child<QComboBox>(&sale, "cbbHowPay")->currentText(), QStringLiteral("转账"));
    m_fx->messages().allowOthers(mrYes);
}

void SaleDialogsTest::retailSettingsShowEveryHintWhole()
{
    TFRetailSetup setup;
    setup.show();
    // Word-wrapped labels get their real width and height only once the window is laid out, so
    // measuring has to wait until it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&setup));
    // The template's fields explained to their last one, and the hints under the boxes, in all their lines.
    const QStringList squeezed = WrappedLabels::squeezed(&setup);
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral(" | "))));
}

void SaleDialogsTest::aDeletedWalkInCustomerIsDropped()
{
    const int gone = addCustomer(QStringLiteral("已删除"));
    Db::exec(db(), QStringLiteral("delete from S_CustomInfo where CustomId = ?"), {gone});
    RetailConfig::Settings s = RetailConfig::read(m_app);
    // The settings keep only the customer's id, and nothing clears it when the row is deleted. The
    // window shows an empty name for such an id, and the next save removes the id from the file.
    s.defaultCustom = QString::number(gone);
    QVERIFY(RetailConfig::write(m_app, s));
    TFRetailSetup setup;
    QVERIFY(child<QLineEdit>(&setup, "edtCustomName")->text().isEmpty());
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    QVERIFY(setup.saveClick());
    QVERIFY(RetailConfig::read(m_app).defaultCustom.isEmpty());
}

void SaleDialogsTest::anOldTemplateInGb18030()
{
    // A template the old program wrote in the ANSI code page, on two lines.
    QFile file(m_app + SmsTemplate::kFileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringEncoder("GB18030").encode(QStringLiteral("[称呼]您好，\r\n感谢惠顾！\r\n")));
    file.close();
    // Both line ends go, the one inside the text and the one after it, and nothing is put in their
    // place. Reading the bytes as UTF-8 would not give this text.
    QCOMPARE(SmsTemplate::read(m_app), QStringLiteral("[称呼]您好，感谢惠顾！"));
    TFRetailSetup setup;
    // Line feeds are taken out before comparing, so the check holds whether the box shows the
    // template on one line or on two.
    QCOMPARE(child<QPlainTextEdit>(&setup, "mmTemplate")->toPlainText().remove(QLatin1Char('\n')),
        QStringLiteral("[称呼]您好，感谢惠顾！"));
}

void SaleDialogsTest::ownCaptionsAndQuantityDecimals()
{
    RetailConfig::Settings s = RetailConfig::read(m_app);
    s.useTitles = true;
    s.captionOn[int(RetailConfig::CaptionField::HowSend)] = true;
    s.captionText[int(RetailConfig::CaptionField::HowSend)] = QStringLiteral("配送方式");
    // A switch without text, and a text without its switch, change nothing.
    s.captionOn[int(RetailConfig::CaptionField::HowPay)] = true;
    // Two spaces count as no text, so the button keeps its built-in caption although its switch is
    // on. The contract number is the reverse case: its switch is never set here.
    s.captionText[int(RetailConfig::CaptionField::HowPay)] = QStringLiteral("  ");
    s.captionText[int(RetailConfig::CaptionField::ContractNo)] = QStringLiteral("订单号");
    s.amountDec = 3;
    QVERIFY(RetailConfig::write(m_app, s));
    TFEditGoodsSale sale;
    sale.SaleAppend(QString());
    QCOMPARE(child<QPushButton>(&sale, "BB_HowSend")->text(), QStringLiteral("配送方式"));
    QCOMPARE(child<QPushButton>(&sale, "BB_HowPay")->text(), QStringLiteral("付款方式"));
    QCOMPARE(child<QLabel>(&sale, "lblContractNo")->text(), QStringLiteral("合同编号"));
    QCOMPARE(sale.lines()->quantityDecimals(), 3);
    // The master switch off: the built-in captions.
    s.useTitles = false;
    // All the single switches and texts are still in s, so the master switch is the only
    // difference between the two windows.
    QVERIFY(RetailConfig::write(m_app, s));
    TFEditGoodsSale plain;
    plain.SaleAppend(QString());
    QCOMPARE(child<QPushButton>(&plain, "BB_HowSend")->text(), QStringLiteral("送货方式"));
    m_fx->messages().allowOthers(mrYes);
}

void SaleDialogsTest::billStyleChecks()
{
    // With the file gone, its presence later shows whether a save went through: both refused saves
    // must leave nothing behind, not even a half-written file.
    QFile::remove(m_app + BillStyles::kFileName);
    {
        TFBillStyle styles;
        child<QLineEdit>(&styles, "edt3")->clear();
        m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请填写样式名称！"));
        QVERIFY(!styles.saveClick());
        QVERIFY(!QFileInfo::exists(m_app + BillStyles::kFileName));
        // The first style keeps its default name, so giving the same name to the third is a
        // duplicate. Names have to differ because the lists show nothing else.
        child<QLineEdit>(&styles, "edt3")->setText(QStringLiteral("样式1"));
        m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("样式名称重复！"));
        QVERIFY(!styles.saveClick());
        QVERIFY(!QFileInfo::exists(m_app + BillStyles::kFileName));
        child<QLineEdit>(&styles, "edt3")->setText(QStringLiteral("大票"));
        child<QLineEdit>(&styles, "edt7")->setText(QStringLiteral("无模板"));
        child<QComboBox>(&styles, "cbb7")->setCurrentText(QStringLiteral("无"));
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(styles.saveClick());
    }
    const QStringList list = BillStyles::saleList(m_app);
    QCOMPARE(list, (QStringList {"样式1", "样式2", "大票", "样式4", "小票1", "小票2", "无模板"}));
    // The boxes count from 1 and the table from 0, so "edt7" and "cbb7" fill entry 6. The choice
    // "无" is stored as an empty file name and not as a file called so.
    QVERIFY(BillStyles::table(m_app).at(6).file.isEmpty());
    // The settings window lists the names from the file (no slot-6 fallback needed here).
    TFRetailSetup setup;
    QCOMPARE(child<QComboBox>(&setup, "cbbRetailStyle")->count(), 7);
}

void SaleDialogsTest::billStylePositions()
{
    // Without "BillStyle.ini": the sale entry lists six styles, the settings window five; a DefaultStyle of 5 picks
    // the sixth entry of the sale entry.
    QFile::remove(m_app + BillStyles::kFileName);
    QCOMPARE(BillStyles::setupList(m_app).size(), 5);
    RetailConfig::Settings s = RetailConfig::read(m_app);
    // The settings window offers positions 0 to 4 here and could not choose 5, so the value is
    // written to the file directly.
    s.retail.defaultStyle = 5;
    QVERIFY(RetailConfig::write(m_app, s));
    TFEditGoodsSale sale;
    sale.SaleAppend(QString());
    QCOMPARE(child<QComboBox>(&sale, "cbbStyle")->count(), 6);
    QCOMPARE(child<QComboBox>(&sale, "cbbStyle")->currentText(), QStringLiteral("小票2"));
    m_fx->messages().allowOthers(mrYes);
}

void SaleDialogsTest::billStylesOfferOnlyBillLayouts()
{
    // The shipped bills, the cheque layout and the copy the cheque window makes of it, and a purchase bill.
    for (const char* file : {"SaleBill.rmf", "SmallBill.rmf", "primarycheck.rmf", "BuyBill.rmf"})
        QVERIFY(QFile::copy(
            AppFolder::shippedFolder() + QLatin1Char('/') + QLatin1String(file), m_app + QLatin1String(file)));
    // The cheque layout under another name shows that it is not left out by its file name alone.
    // QFile::copy does not overwrite, so the fixture's folder must not hold these files
    // beforehand.
    QVERIFY(QFile::copy(
        AppFolder::shippedFolder() + QStringLiteral("/primarycheck.rmf"), m_app + QStringLiteral("支票模板.rmf")));
    QFile::remove(m_app + BillStyles::kFileName);
    // The dialog is built after the files are copied, because its boxes are read right away
    // without a refresh.
    TFBillStyle styles;
    for (const char* box : {"cbb7", "cbb8"}) {
        auto* files = child<QComboBox>(&styles, box);
        QStringList offered;
        for (int i = 0; i < files->count(); ++i)
            offered << files->itemText(i);
        // Two of the five files may be offered, followed by "无" for a style without a layout. The
        // comparison also fixes their order.
        QCOMPARE(offered,
            (QStringList {QStringLiteral("SaleBill.rmf"), QStringLiteral("SmallBill.rmf"), QStringLiteral("无")}));
    }
}

// The moc output included below holds the meta-object of the class: a Q_OBJECT class declared in a
// .cpp needs it there to link.
ORVANE_TEST_CLASS(SaleDialogsTest)

#include "tst_saledialogs.moc"

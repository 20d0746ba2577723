/*
 * Connects the main window's commands, the customer card's buttons and the customer picker to the
 * shop's windows. install registers the handlers; when one fires it builds a window, loads it and
 * shows it modally, and mrOk is how a window reports that something was done. The sale entry
 * reaches its own sub-windows through the doors set in installSaleDoors. Global pointers such as
 * FEditGoodsSale and FMainFrm tell at call time which window exists, so they are tested before
 * use.
 */
#include "shop/ShopCommands.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/SaveAsNode.h"
#include "customers/SearchPerson.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/MessageService.h"
#include "shop/BuyCommands.h"
#include "shop/CardLogQuery.h"
#include "shop/ChangeMoney.h"
#include "shop/EditGoodsSale.h"
#include "shop/GainStat.h"
#include "shop/ManGoodsLib.h"
#include "shop/ManGoodsSale.h"
#include "shop/ManIncomeList.h"
#include "shop/ManPayoutList.h"
#include "shop/ManPayoutName.h"
#include "shop/ModiSaleDetail.h"
#include "shop/PrintCheck.h"
#include "shop/PrintedForms.h"
#include "shop/RecieveList.h"
#include "shop/RetailSetup.h"
#include "shop/SaleDec.h"
#include "shop/SalePay.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopContext.h"
#include "shop/StatCustomSale.h"
#include "shop/StatPayout.h"
#include "shop/StatSaleMonth.h"
#include "shop/StatWin.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/ShopLedger.h"

namespace ShopCommands {

void install()
{
    // Handlers are only stored here; their windows are built when the command fires, so install
    // itself opens nothing.
    TFMainFrm::setCommand(MainCommand::GoodsLibrary, &goodsLibrary);
    TFMainFrm::setCommand(MainCommand::SalesList, [] { salesList({}); });
    // The text goes through salesList to presetClick unchanged, so it has to be a caption known
    // there; an empty one takes the counting path instead.
    TFMainFrm::setCommand(MainCommand::TodaySales, [] { salesList(QStringLiteral("今天")); });
    TFMainFrm::setCommand(MainCommand::WeekSales, [] { salesList(QStringLiteral("本周")); });
    TFMainFrm::setCommand(MainCommand::MonthSales, [] { salesList(QStringLiteral("本月")); });
    TFMainFrm::setCommand(MainCommand::SaleEntry, [] { saleAppend(QString()); });
    TFMainFrm::setCommand(MainCommand::QuickSale, &quickSale);
    TFMainFrm::setCommand(MainCommand::ExpenseItems, [] { (new TFManPayoutName(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::Expenses, [] { (new TFManPayoutList(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::OtherIncome, [] { (new TFManIncomeList(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::SaleLineSearch, &saleLines);
    TFMainFrm::setCommand(MainCommand::ProfitAnalysis, [] { (new TFGainStat(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::Cheques, [] { (new TFPrintCheck(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::SalesStats, [] { (new TFStatWin(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::ExpenseStats, [] { (new TFStatPayout(FMainFrm))->ShowModal(); });
    TFMainFrm::setCommand(MainCommand::MonthlyExpenses, [] { (new TFStatPayoutMonth(FMainFrm))->ShowModal(); });
    // The directory picker hands the move target of the customer statistics to the window open now.
    TFSaveAsNode::registerOwner(QStringLiteral("TFSTATCUSTOMSALE"), [](int nodeId) {
        // Tested when the directory is picked, not when the handler is registered: with no
        // statistics window open the choice is dropped.
        if (FStatCustomSale)
            FStatCustomSale->setGMoveNodeID(nodeId);
    });
    // Works on a copy of the current hooks and sets it back below, so hooks not assigned here keep
    // their values.
    TFEditPerson::Shop card = TFEditPerson::shop();
    card.saleAppend = [](TFEditPerson*, int customId) { saleAppend(QString::number(customId)); };
    card.changeMoney = &changeMoney;
    card.cardLog = &cardLog;
    card.salesList = [](TFEditPerson* /*card*/, int customId, const QString& customName) {
        auto* list = new TFManGoodsSale;
        list->setCustomId(QString::number(customId), customName);
        return list->ShowModal() == mrOk;
    };
    TFEditPerson::setShop(card);
    // The customer list as the picker of the sale and of the retail settings' walk-in customer.
    TFSearchPerson::registerPicker(QStringLiteral("TFEDITGOODSSALE"), [](const PickedCustomer& c) {
        // The pick goes to whichever sale entry is open at that moment, which works because
        // saleAppend allows one at a time.
        if (FEditGoodsSale)
            FEditGoodsSale->SetCustomId(QString::number(c.customId));
    });
    TFSearchPerson::registerPicker(QStringLiteral("TFRETAILSETUP"), [](const PickedCustomer& c) {
        if (FRetailSetup)
            FRetailSetup->SetCustomId(QString::number(c.customId));
    });
    installSaleDoors();
    BuyCommands::install();
    PrintedForms::install();
}

void installSaleDoors()
{
    using Door = TFEditGoodsSale::Door;
    // Shared by both line doors: append starts a new line under the sale's number, otherwise the
    // line named by the sale's slaveId is loaded. The result is true only after mrOk.
    const auto lineEditor = [](TFEditGoodsSale& sale, bool append) {
        auto* editor = new TFModiSaleDetail(&sale);
        // The editor is still read after ShowModal for its slaveId, so it must not free itself on
        // closing; the delete below ends its life on every path.
        editor->setFreeOnClose(false);
        editor->setWindowTitle(append ? QStringLiteral("追加销售商品") : QStringLiteral("修改已销售商品"));
        editor->SetWholeRetailFlag(sale.priceType());
        if (append)
            editor->AppendSalve(sale.saleNo());
        // An append has nothing to load, so EditState is skipped. When it fails for a change, the
        // editor is never shown and the door returns false.
        const bool loaded = append || editor->EditState(QString::number(sale.slaveId()));
        const bool saved = loaded && editor->ShowModal() == mrOk;
        // Points the sale at the line just added; after a change it already holds that id.
        if (saved && append)
            sale.setSlaveId(editor->slaveId());
        delete editor;
        return saved;
    };
    TFEditGoodsSale::setDoor(Door::AppendLine, [lineEditor](TFEditGoodsSale& sale) { return lineEditor(sale, true); });
    TFEditGoodsSale::setDoor(Door::ChangeLine, [lineEditor](TFEditGoodsSale& sale) { return lineEditor(sale, false); });
    TFEditGoodsSale::setDoor(Door::Receipts, [](TFEditGoodsSale& sale) {
        // Taken before the window opens, as the only way to tell later whether this visit changed
        // the receipts.
        const double before = SaleDoors::paidState(ShopContext::db(), sale.saleNo()).received;
        auto* receipts = new TFRecieveList;
        receipts->EditState(sale.saleNo(), sale.lines()->totalMoney());
        if (receipts->ShowModal() != mrOk)
            return false;
        // Receipts that leave nothing open say when the sale became paid.
        const SaleDoors::PaidState after = SaleDoors::paidState(ShopContext::db(), sale.saleNo());
        // With 60 received of 100, a further 40 makes 60 into 100 and leaves 0 open, so the
        // message appears. Pressing OK on a sale already paid keeps 100 equal to 100 and stays
        // silent.
        if (after.received != before && after.open == 0 && after.paidDate.isValid())
            Msg::info(QStringLiteral("收款完成，完成收款时间已自动填写为：") + DbDates::text(after.paidDate));
        return true;
    });
    TFEditGoodsSale::setDoor(Door::Fees, [](TFEditGoodsSale& sale) {
        auto* fees = new TFSalePay;
        fees->EditState(sale.saleNo());
        return fees->ShowModal() == mrOk;
    });
    TFEditGoodsSale::setDoor(Door::Deduction, [](TFEditGoodsSale& sale) {
        auto* deduction = new TFSaleDec(&sale);
        // The amount due is read afresh from the database, while the balance is the one held by
        // the sale window's customer.
        deduction->setDecValue(ShopLedger::cardDue(ShopContext::db(), sale.saleNo()), sale.customer().remainMoney,
            sale.customId(), sale.saleNo());
        return deduction->ShowModal() == mrOk;
    });
}

void goodsLibrary()
{
    auto* library = new TFManGoodsLib(FMainFrm);
    library->ShowStockGroup();
    library->findClick();
    library->ShowModal();
}

bool saleAppend(const QString& customId)
{
    // A second entry would compete for FEditGoodsSale. The refusal returns false, which callers
    // cannot tell from a cancelled sale.
    if (FEditGoodsSale)
        return false;
    auto* sale = new TFEditGoodsSale(FMainFrm);
    sale->setWindowTitle(QStringLiteral("商品销售登记"));
    sale->SaleAppend(customId);
    return sale->ShowModal() == mrOk;
}

void quickSale()
{
    // Without a main window the sale starts with no customer. The result is dropped.
    saleAppend(FMainFrm ? FMainFrm->quickSaleCustomer() : QString());
}

void salesList(const QString& preset)
{
    auto* list = new TFManGoodsSale(FMainFrm);
    if (!preset.isEmpty()) {
        list->presetClick(preset);
    } else {
        // Up to ten thousand sales all at once; beyond, this month's.
        // Counted only as far as the limit: a shop's years of sales are not walked to tell "more".
        const int sales = Db::scalar(ShopContext::db(),
            QStringLiteral("select count(*) from (select 1 from S_SaleMaster limit 10001)"))
                              .toInt();
        // The inner limit caps the count: 10000 sales give 10000 and are all listed, while 10001
        // and 250000 both give 10001 and show this month.
        if (sales < 10001)
            list->queryClick();
        else
            list->presetClick(QStringLiteral("本月"));
    }
    // The main window's figures are recomputed only after mrOk, and only if that window exists.
    if (list->ShowModal() == mrOk && FMainFrm) {
        FMainFrm->statSell();
        FMainFrm->StatTotal();
    }
}

void saleLines()
{
    auto* lines = new TFSearchGoodsSale(FMainFrm);
    // Set before ShowModal, which does not return until the window is closed.
    lines->rangeClick(QStringLiteral("本月"));
    if (lines->ShowModal() == mrOk && FMainFrm) {
        FMainFrm->statSell();
        FMainFrm->StatTotal();
    }
}

bool changeMoney(TFEditPerson* /*card*/, int customId, double balance)
{
    // Owned by the application, as the card opens it.
    auto* window = new TFChangeMoney(nullptr);
    // The balance is the figure the card passes in; it is not read again here.
    window->SetValue(customId, balance);
    return window->ShowModal() == mrOk;
}

void cardLog(TFEditPerson* card, int customId)
{
    auto* window = new TFCardLogQuery(card);
    window->setCustomId(customId);
    // Runs after setCustomId, so that the query is for this member.
    window->queryClick();
    window->ShowModal();
}

} // namespace ShopCommands

#include "shop/ShopCommands.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "shop/EditGoodsSale.h"
#include "shop/ManGoodsLib.h"
#include "shop/RetailSetup.h"

namespace ShopCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::GoodsLibrary, &goodsLibrary);
    TFMainFrm::setCommand(MainCommand::SaleEntry, [] { saleAppend(QString()); });
    TFMainFrm::setCommand(MainCommand::QuickSale, &quickSale);
    TFEditPerson::Shop shop = TFEditPerson::shop();
    shop.saleAppend = [](TFEditPerson*, int customId) { saleAppend(QString::number(customId)); };
    TFEditPerson::setShop(shop);
    // The customer list as the picker of the sale and of the retail settings' walk-in customer.
    TFSearchPerson::registerPicker(QStringLiteral("TFEDITGOODSSALE"), [](const PickedCustomer& c) {
        if (FEditGoodsSale)
            FEditGoodsSale->SetCustomId(QString::number(c.customId));
    });
    TFSearchPerson::registerPicker(QStringLiteral("TFRETAILSETUP"), [](const PickedCustomer& c) {
        if (FRetailSetup)
            FRetailSetup->SetCustomId(QString::number(c.customId));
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
    if (FEditGoodsSale)
        return false;
    auto* sale = new TFEditGoodsSale(FMainFrm);
    sale->setWindowTitle(QStringLiteral("商品销售登记"));
    sale->SaleAppend(customId);
    return sale->ShowModal() == mrOk;
}

void quickSale()
{
    saleAppend(FMainFrm ? FMainFrm->quickSaleCustomer() : QString());
}

} // namespace ShopCommands

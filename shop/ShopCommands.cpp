#include "shop/ShopCommands.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "shop/CardLogQuery.h"
#include "shop/ChangeMoney.h"
#include "shop/ManGoodsLib.h"


namespace ShopCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::GoodsLibrary, &goodsLibrary);
    TFEditPerson::Shop card = TFEditPerson::shop();
    card.changeMoney = &changeMoney;
    card.cardLog = &cardLog;
    TFEditPerson::setShop(card);
}

void goodsLibrary()
{
    auto* library = new TFManGoodsLib(FMainFrm);
    library->ShowStockGroup();
    library->findClick();
    library->ShowModal();
}

bool changeMoney(TFEditPerson* /*card*/, int customId, double balance)
{
    // Owned by the application, as the card opens it.
    auto* window = new TFChangeMoney(nullptr);
    window->SetValue(customId, balance);
    return window->ShowModal() == mrOk;
}

void cardLog(TFEditPerson* card, int customId)
{
    auto* window = new TFCardLogQuery(card);
    window->setCustomId(customId);
    window->queryClick();
    window->ShowModal();
}

} // namespace ShopCommands

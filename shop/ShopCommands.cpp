#include "shop/ShopCommands.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "shop/ManGoodsLib.h"

namespace ShopCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::GoodsLibrary, &goodsLibrary);
}

void goodsLibrary()
{
    auto* library = new TFManGoodsLib(FMainFrm);
    library->ShowStockGroup();
    library->findClick();
    library->ShowModal();
}

} // namespace ShopCommands

/*
 * Connects the main window's purchase and provider commands to their list forms; install must run
 * first, and each command then opens a new modal form.
 */
#include "shop/BuyCommands.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "shop/ManGoodsBuy.h"
#include "shop/ManProvider.h"

namespace BuyCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::Purchases, &purchases);
    TFMainFrm::setCommand(MainCommand::Providers, &providers);
}

void purchases()
{
    auto* list = new TFManGoodsBuy(FMainFrm);
    list->ShowModal();
}

void providers()
{
    auto* list = new TFManProvider(FMainFrm);
    list->ShowModal();
}

} // namespace BuyCommands

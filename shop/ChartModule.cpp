#include "shop/ChartModule.h"

#include "platform/logic/LateLibrary.h"

ChartModule::Charts* ChartModule::charts(QString* error)
{
    static LateLibrary* module = LateLibrary::shippedModule(QStringLiteral("libOrvaneCharts.so"));
    if (!module->load(error))
        return nullptr;
    static const auto entry = reinterpret_cast<decltype(&orvaneCharts)>(module->function("orvaneCharts"));
    return entry();
}

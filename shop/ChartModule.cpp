/*
 * Finds the chart library's entry function by name and calls it, returning null without one.
 */
#include "shop/ChartModule.h"

#include "platform/logic/LateLibrary.h"

ChartModule::Charts* ChartModule::charts(QString* error)
{
    void* entry = LateLibrary::shippedEntry(QStringLiteral("libOrvaneCharts.so"), "orvaneCharts", error);
    return entry ? reinterpret_cast<decltype(&orvaneCharts)>(entry)() : nullptr;
}

#include "shop/logic/BuyCost.h"

#include "platform/logic/IniFile.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace BuyCost {

namespace {
const QString kSection = QStringLiteral("COST");
const QString kKey = QStringLiteral("DefaultStyle");
} // namespace

int readRule(const QString& appPath)
{
    const IniFile ini(appPath + kFileName);
    const int rule = ini.readInteger(kSection, kKey, WeightedAverage);
    return rule >= WeightedAverage && rule <= Manual ? rule : WeightedAverage;
}

bool writeRule(const QString& appPath, int rule)
{
    IniFile ini(appPath + kFileName);
    return ini.writeInteger(kSection, kKey, rule >= WeightedAverage && rule <= Manual ? rule : WeightedAverage);
}

QString ruleName(int rule)
{
    switch (rule) {
    case PurchasePrice:
        return QStringLiteral("进货单价");
    case LastCost:
        return QStringLiteral("上次成本单价");
    case Manual:
        return QStringLiteral("手工输入");
    default:
        return QStringLiteral("加权平均");
    }
}

double roundTo(double value, int decimals)
{
    // As SSWR does for cents (the same result for 2 decimals): scaled and halved in extended precision, then
    // rounded once to a double.
    const long double scale = std::pow(10.0L, decimals);
    const long double scaled = static_cast<long double>(value) * scale;
    const double shifted = static_cast<double>(value >= 0 ? scaled + 0.5L : scaled - 0.5L);
    if (!std::isfinite(shifted) || std::fabs(shifted) >= 9.2e18)
        return value;
    return static_cast<double>(static_cast<long double>(static_cast<long long>(shifted)) / scale);
}

int priceDecimals(const QVariant& intDef1)
{
    bool ok = false;
    const int n = intDef1.isNull() ? 2 : intDef1.toInt(&ok);
    return ok ? std::clamp(n, 2, 6) : 2;
}

int quantityDecimals(int amountDec)
{
    return amountDec == 0 ? 0 : amountDec == 3 ? 3 : 2;
}

namespace {

// The typed costs of an item's lines, weighted by the quantities taken in; nothing when none is typed.
std::optional<double> typedCost(const QList<Line>& lines)
{
    double weighted = 0;
    double taken = 0;
    QVariant last;
    for (const Line& l : lines) {
        if (l.typedCost.isNull())
            continue;
        last = l.typedCost;
        if (l.quantity > 0) {
            weighted += l.typedCost.toDouble() * l.quantity;
            taken += l.quantity;
        }
    }
    if (taken > 0)
        return weighted / taken;
    if (!last.isNull())
        return last.toDouble();
    return std::nullopt;
}

} // namespace

std::optional<double> cost(
    int rule, double stockBefore, const QVariant& costBefore, const QList<Line>& lines, int decimals)
{
    if (lines.isEmpty())
        return std::nullopt;
    const double c0 = costBefore.isNull() ? 0.0 : costBefore.toDouble();
    const bool hasCost = c0 > 0;
    double quantity = 0;
    double money = 0;
    for (const Line& l : lines) {
        quantity += l.quantity;
        money += l.price * l.quantity;
    }
    const double lastPrice = lines.last().price;
    // Typed costs count before the rule; "手工输入" has nothing else.
    std::optional<double> result = typedCost(lines);
    if (!result) {
        switch (rule) {
        case PurchasePrice:
            if (quantity > 0 && money > 0)
                result = money / quantity;
            else if (lastPrice > 0)
                result = lastPrice;
            break;
        case LastCost:
            if (hasCost)
                result = c0;
            break;
        case Manual:
            break;
        default: {
            if (quantity <= 0) {
                // Goods taken back leave the cost of what stays.
                if (hasCost)
                    result = c0;
                else if (lastPrice > 0)
                    result = lastPrice;
                break;
            }
            const double base = stockBefore > 0 && hasCost ? stockBefore : 0.0;
            result = (base * c0 + money) / (base + quantity);
            break;
        }
        }
    }
    // Quantities and prices are decimals: float noise of the arithmetic is dropped before the rounding, so that a
    // cost that lies exactly on a half (652.347 ÷ 66.6 = 9.795) rounds up, however the figures were added up.
    if (result)
        result = roundTo(roundTo(*result, 9), decimals);
    return result;
}

bool sameCost(const QVariant& a, const QVariant& b)
{
    const bool noneA = a.isNull() || a.toDouble() == 0;
    const bool noneB = b.isNull() || b.toDouble() == 0;
    if (noneA || noneB)
        return noneA == noneB;
    return std::fabs(a.toDouble() - b.toDouble()) < 5e-7;
}

} // namespace BuyCost

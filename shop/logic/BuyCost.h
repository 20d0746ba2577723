#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

/**
 * The cost price a purchase gives a goods item, by the rule of "costconfig.ini" (`COST` / `DefaultStyle`):
 * 1 weighted average of the stock before and the quantity bought, 2 the purchase price, 3 the item's cost before,
 * 4 typed by the user. All lines of one item in one purchase count together (a second scan appends a line), stock
 * without a cost counts for nothing, and a purchase that takes goods back (net quantity 0 or less) keeps the cost.
 * A cost typed for a line (under rule 4, where another rule gives none, or in the line editor) counts before the
 * rule. Costs are rounded, halves away from zero, to the item's price decimals (2 to 6).
 */
namespace BuyCost {

enum Rule { WeightedAverage = 1, PurchasePrice = 2, LastCost = 3, Manual = 4 };

inline const QString kFileName = QStringLiteral("costconfig.ini");

/// The rule in force: `COST` / `DefaultStyle`; 1 for a missing file or key and for a value outside 1 to 4.
int readRule(const QString& appPath);
/// Writes the rule (a value outside 1 to 4 writes 1); false when the file could not be written.
bool writeRule(const QString& appPath, int rule);
/// The choices as the window shows them, in rule order: "加权平均", "进货单价", "上次成本单价", "手工输入".
QString ruleName(int rule);

/// `value` rounded to `decimals` places, halves away from zero as seen through the double value.
double roundTo(double value, int decimals);
/// The price decimals of an item: its `IntDef1` within 2 to 6, 2 when empty.
int priceDecimals(const QVariant& intDef1);
/// The decimals of quantities for `AmountDec`: 0, 3, or 2 for any other value.
int quantityDecimals(int amountDec);

/** One line of an item in a purchase. */
struct Line
{
    double price = 0;
    double quantity = 0;
    QVariant typedCost; // the cost typed for the line (null: none)
};

/**
 * The item's cost after a purchase with these lines (in line order): `stockBefore` and `costBefore` are the item's
 * stock and cost price before it (a cost of 0 or none is no cost). Lines with a typed cost give it, their costs
 * weighted by the quantities taken in; without one the rule does. Nothing when neither gives a cost: rule 3 for an
 * item without a cost, rule 2 without a price above 0, rule 4 without a typed cost.
 */
std::optional<double> cost(
    int rule, double stockBefore, const QVariant& costBefore, const QList<Line>& lines, int decimals);

/// Whether two stored costs are the same one (both none, or equal to the item's decimals).
bool sameCost(const QVariant& a, const QVariant& b);

} // namespace BuyCost

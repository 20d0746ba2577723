#pragma once

#include <QString>

/** The main window's and the customer card's commands that open the shop's windows. */
namespace ShopCommands {

void install();

/// The goods library as the main window opens it: the stock sums shown, all goods listed.
void goodsLibrary();

/// A new sale ("商品销售登记") for a customer id, '' for none, shown modally; true when it wrote anything.
bool saleAppend(const QString& customId);

/// Ctrl+F9: a new sale for the default walk-in customer of the retail settings, when exactly one customer has it.
void quickSale();

} // namespace ShopCommands

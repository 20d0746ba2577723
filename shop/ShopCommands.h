#pragma once

/** The main window's commands that open the shop's windows (the goods icon). */
namespace ShopCommands {

void install();

/// The goods library as the main window opens it: the stock sums shown, all goods listed.
void goodsLibrary();

} // namespace ShopCommands

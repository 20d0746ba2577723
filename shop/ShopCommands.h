#pragma once

#include <QString>

class TFEditPerson;

/** The main window's and the customer card's commands that open the shop's windows. */
namespace ShopCommands {

void install();

/// Gives the sale entry the windows of its doors: line editor, receipts, fees, card deduction.
void installSaleDoors();

/// The goods library as the main window opens it: the stock sums shown, all goods listed.
void goodsLibrary();

/// A new sale ("商品销售登记") for a customer id, '' for none, shown modally; true when it wrote anything.
bool saleAppend(const QString& customId);

/// Ctrl+F9: a new sale for the default walk-in customer of the retail settings, when exactly one customer has it.
void quickSale();

/// The sales list from the main window: a date preset ("今天", "本周", "本月"), or none for the icon.
void salesList(const QString& preset);

/// The sales line query from the main window, on the current month.
void saleLines();

/// The card's "充值": the top-up window on the balance shown; true after a top-up.
bool changeMoney(TFEditPerson* card, int customId, double balance);
/// The card's "日志": the member's card log, queried.
void cardLog(TFEditPerson* card, int customId);

} // namespace ShopCommands

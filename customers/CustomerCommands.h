#pragma once

class QDate;
class TFEditPerson;

/** The main window's commands that open windows of the customer book (hot keys F2, F3 and the customer icons). */
namespace CustomerCommands {

void install();

/// F2: a new customer in the default directory, unless a customer card is open.
void newCustomer();
/// Starts a new customer on a card as F2 does: the default directory ("请选择目录" without one), the add command.
void startNewCustomer(TFEditPerson* card);
/// The customer list as the main window opens it; with `onlyOne` nothing happens while a list is open (F3).
void customerList(bool onlyOne);
/// The customer list showing the customers registered from `first` to `last` (the home page's new-customer counters).
void newCustomers(const QDate& first, const QDate& last);
/// The customer manager "客户资料维护".
void customerManager();
/// The directory manager.
void directories();

} // namespace CustomerCommands

#pragma once

#include <QString>

#include <functional>

class QWidget;

/**
 * The customer windows that the main window opens by a customer or a card number (the quick search, the card
 * reader, the member-number window). The customer book registers them at start; while they are missing the main
 * window's commands for them stay disabled.
 */
namespace CustomerOpeners {

struct Openers
{
    /// Shows the card of a customer modally under a caption (empty: its own); false when there is no such customer.
    std::function<bool(QWidget* owner, int customId, const QString& caption)> edit;
    /// Shows the customer list of the customers with exactly this number, modally.
    std::function<void(QWidget* owner, const QString& customNo)> listByNumber;
    /// Shows a new customer's card modally, on its member page, with this number filled in.
    std::function<void(QWidget* owner, const QString& customNo)> addWithNumber;
};

void set(Openers openers);
const Openers& get();
/// All three are there.
bool complete();

} // namespace CustomerOpeners

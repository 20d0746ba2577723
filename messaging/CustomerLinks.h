#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

/**
 * The customer windows that the message windows open. The customer book installs them at start; a message
 * window whose link is not installed leaves that command disabled.
 */
namespace CustomerLinks {

/** A new customer as a received message knows him. */
struct NewContact
{
    QString customName;
    QString mobileNo;
    QString mobileType;
};

struct Windows
{
    /// The customer card of one customer, modal under `owner`, with this caption; answers its modal result.
    std::function<int(QWidget* owner, int customId, const QString& caption)> editCustomer;
    /// The customer list as the number picker of the single-send window that is `owner`.
    std::function<void(QWidget* owner)> pickNumber;
    /// The customer list showing just these customers.
    std::function<void(QWidget* owner, const QList<int>& customIds)> listCustomers;
    /// A new customer card with the name, number and carrier filled in, its number fixed; answers its result.
    std::function<int(QWidget* owner, const NewContact& contact)> addContact;
};

void install(const Windows& windows);
const Windows& windows();

} // namespace CustomerLinks

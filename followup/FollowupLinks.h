#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

/**
 * The windows of other subsystems that the follow-up windows open: each is registered by its own subsystem at
 * start. A window that is not registered is not offered (its commands stay disabled).
 */
namespace FollowupLinks {

/** How a follow-up window asks for a customer card. */
struct CardRequest
{
    int customId = -1;
    QString caption;
    int page = -1; // the lower page to turn to; -1 keeps the card's own
    bool recordCommandsOff = false; // "新增(&A)" and the contact commands disabled
    bool makeCurrent = false; // registered as the current customer card
};
/// Shows the card modally; answers its modal result (mrCancel when the customer is not found).
using CardOpener = std::function<int(QWidget* owner, const CardRequest& request)>;
void setCustomerCard(CardOpener opener);
bool hasCustomerCard();
int openCustomerCard(QWidget* owner, const CardRequest& request);

/// Stages the customers for a group message and shows the group-send window modally; a staging that failed is
/// told there and opens nothing.
using GroupSendOpener = std::function<int(QWidget* owner, const QList<int>& customIds)>;
void setGroupSend(GroupSendOpener opener);
bool hasGroupSend();
int openGroupSend(QWidget* owner, const QList<int>& customIds);

/// Recounts the main window's contact counters and totals after contact records changed.
void setContactsChanged(std::function<void()> recount);
void contactsChanged();

} // namespace FollowupLinks

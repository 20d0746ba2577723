#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

/// Shows the single-message window modally over a number, with a caption (empty: its own) and a text.
using MessageOpener
    = std::function<void(QWidget* owner, const QString& caption, const QString& number, const QString& text)>;
void setSendMessage(MessageOpener opener);
bool hasSendMessage();
void sendMessage(QWidget* owner, const QString& caption, const QString& number, const QString& text);

/// Lets the user choose one of several online phones; answers its name, or empty when he cancelled.
using PhoneChooser = std::function<QString(QWidget* owner, const QStringList& phones)>;
void setPhoneChooser(PhoneChooser chooser);
/// Without a chooser no phone is chosen.
QString choosePhone(QWidget* owner, const QStringList& phones);

/// Opens a stored memo note in the memo editor, modally; true when it saved a change.
using MemoOpener = std::function<bool(QWidget* owner, int historyId)>;
void setMemoEditor(MemoOpener opener);
bool hasMemoEditor();
bool openMemo(QWidget* owner, int historyId);

/// Recounts the main window's contact counters and totals after contact records changed.
void setContactsChanged(std::function<void()> recount);
void contactsChanged();

} // namespace FollowupLinks

/*
 * Keeps one callback for each window or action that the follow-up windows need from elsewhere. A
 * setter replaces the earlier callback, and the matching call forwards to it or gives a neutral
 * answer while none is set. Callers can therefore call without testing first, and use the has
 * functions to decide whether to offer a command.
 */
#include "followup/FollowupLinks.h"

#include "platform/logic/MessageService.h"

namespace FollowupLinks {

namespace {
// These slots are shared by the whole program and start empty; setting an empty function empties a
// slot again.
CardOpener g_card;
GroupSendOpener g_groupSend;
std::function<void()> g_contactsChanged;
MessageOpener g_message;
PhoneChooser g_phoneChooser;
MemoOpener g_memo;
} // namespace

void setSendMessage(MessageOpener opener)
{
    g_message = std::move(opener);
}

bool hasSendMessage()
{
    return bool(g_message);
}

void sendMessage(QWidget* owner, const QString& caption, const QString& number, const QString& text)
{
    if (g_message)
        g_message(owner, caption, number, text);
}

void setPhoneChooser(PhoneChooser chooser)
{
    g_phoneChooser = std::move(chooser);
}

QString choosePhone(QWidget* owner, const QStringList& phones)
{
    // No chooser and a cancelled choice look the same to the caller: an empty name.
    return g_phoneChooser ? g_phoneChooser(owner, phones) : QString();
}

void setMemoEditor(MemoOpener opener)
{
    g_memo = std::move(opener);
}

bool hasMemoEditor()
{
    return bool(g_memo);
}

bool openMemo(QWidget* owner, int historyId)
{
    // False covers both a missing editor and a note closed without saving.
    return g_memo && g_memo(owner, historyId);
}

void setCustomerCard(CardOpener opener)
{
    g_card = std::move(opener);
}

bool hasCustomerCard()
{
    return bool(g_card);
}

int openCustomerCard(QWidget* owner, const CardRequest& request)
{
    // An unregistered card answers like a cancelled one, so callers need no separate case.
    return g_card ? g_card(owner, request) : int(mrCancel);
}

void setGroupSend(GroupSendOpener opener)
{
    g_groupSend = std::move(opener);
}

bool hasGroupSend()
{
    return bool(g_groupSend);
}

int openGroupSend(QWidget* owner, const QList<int>& customIds)
{
    return g_groupSend ? g_groupSend(owner, customIds) : int(mrCancel);
}

void setContactsChanged(std::function<void()> recount)
{
    g_contactsChanged = std::move(recount);
}

void contactsChanged()
{
    if (g_contactsChanged)
        g_contactsChanged();
}

} // namespace FollowupLinks

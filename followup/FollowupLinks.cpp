#include "followup/FollowupLinks.h"

#include "platform/logic/MessageService.h"

namespace FollowupLinks {

namespace {
CardOpener g_card;
GroupSendOpener g_groupSend;
std::function<void()> g_contactsChanged;
} // namespace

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

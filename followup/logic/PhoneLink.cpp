#include "followup/logic/PhoneLink.h"

namespace {
FollowupPhoneLink* g_link = nullptr;
} // namespace

FollowupPhoneLink::~FollowupPhoneLink()
{
    if (g_link == this)
        g_link = nullptr;
}

FollowupPhoneLink* FollowupPhoneLink::instance()
{
    return g_link;
}

void FollowupPhoneLink::install(FollowupPhoneLink* link)
{
    g_link = link;
}

/*
 * Keeps one program-wide pointer to the installed link; destroying that link resets it.
 */
#include "followup/logic/PhoneLink.h"

namespace {
PhoneLink* g_link = nullptr;
} // namespace

PhoneLink::~PhoneLink()
{
    if (g_link == this)
        g_link = nullptr;
}

PhoneLink* PhoneLink::instance()
{
    return g_link;
}

void PhoneLink::install(PhoneLink* link)
{
    g_link = link;
}

/*
 * Passes requests on to the outbox window; without one, queued() and start() do nothing and
 * canStart() answers false.
 */
#include "messaging/OutboxLink.h"

#include "messaging/SmsState.h"

#include <QPushButton>

namespace OutboxLink {

void queued()
{
    if (!FSmsState)
        return;
    FSmsState->setAddFlag();
    if (canStart())
        FSmsState->refreshGrid();
}

bool canStart()
{
    return FSmsState && FSmsState->BB_DealSms && FSmsState->BB_DealSms->isEnabled();
}

void start()
{
    if (canStart())
        FSmsState->BB_DealSms->click();
}

} // namespace OutboxLink

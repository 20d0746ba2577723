#include "tests/customers/CardRooms.h"

#include "app/RoomLinks.h"
#include "customers/EditPerson.h"
#include "followup/FollowupCalendar.h"
#include "messaging/MessageCommands.h"

void CardRooms::install()
{
    FollowupCalendar::install();
    RoomLinks::installCardFollowup();
    MessageCommands::installCardMessages();
}

void CardRooms::remove()
{
    CustomerCalendar::setInstance(nullptr);
    TFEditPerson::setFollowup({});
    TFEditPerson::setMessages({});
}

namespace {
// The card and the list open the calendar, follow-up and message windows as the program registers them at start.
const bool g_installed = [] {
    CardRooms::install();
    return true;
}();
} // namespace

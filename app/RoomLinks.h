#pragma once

/**
 * The openers between rooms that lie side by side (the follow-up and the customer book, the follow-up and the
 * messages): each room registers its own commands, and these, which need two rooms at once, are set here at start.
 */
namespace RoomLinks {

void install();
/// The follow-up windows the customer card opens, and the customer card the follow-up windows open.
void installCardFollowup();
/// The group send of the pending-reminder window, and the contact records of the dialing window.
void installFollowupMessages();

} // namespace RoomLinks

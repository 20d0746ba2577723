#pragma once

/** The rooms above the customer book as the program registers them at start: the calendar that keeps the reminders,
 * and the follow-up and message windows of the card. The customer book's tests run with them. */
namespace CardRooms {

void install();
/// None of them: the card's commands for them show "尚未提供", and reminders cannot be written.
void remove();

} // namespace CardRooms

#pragma once

/**
 * Where the customer book and the message windows meet: the main window's message commands, the group send
 * of the customer list, the number picker of the single-send window, and the customer windows that the
 * message windows open.
 */
namespace MessageCommands {

void install();
/// The message windows of the customer card only.
void installCardMessages();

} // namespace MessageCommands

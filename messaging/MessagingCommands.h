#pragma once

/** The main window's commands that open windows of the phone link and messaging (device settings, dialing). */
namespace MessagingCommands {

void install();

} // namespace MessagingCommands

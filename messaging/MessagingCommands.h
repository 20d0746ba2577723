#pragma once

/**
 * The main window's commands that open windows of the messaging: the outbox tile, the device settings, the number
 * web lookup and the screen dial; the call windows that the customer card and the customer list open; and the
 * phone link that the contact editor uploads next contacts through.
 */
namespace MessagingCommands {

void install();

/// "待发短信": shows the outbox.
void showOutbox();
/// "通讯设置(&C)": the device settings window, modal; its Ctrl+F1 box registers the hot key on the main window.
void deviceSettings();

} // namespace MessagingCommands

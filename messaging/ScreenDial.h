#pragma once

#include "messaging/logic/ScreenNumbers.h"

#include <QString>

#include <functional>
#include <optional>

/**
 * Ctrl+F1, "dial a number from the screen": the text the user selected in the window in front (the primary
 * selection), else what he copied (the clipboard, which stays as it is), is searched for telephone numbers; one
 * number, or the one picked in "请选择要拨打的电话号码", opens the caller's card or the single-dial window. No key or
 * click is ever sent to another program.
 */
namespace ScreenDial {

/** Where the capture looks; the program asks the desktop, tests set their own. */
struct Sources
{
    std::function<std::optional<QString>()> frontWindowTitle; // nothing: no window in front
    std::function<QString()> selection; // the primary selection
    std::function<QString()> clipboard;
};
void setSources(Sources sources);

/// GetTelFromScreen: the whole capture, from the text to the window it opens.
void GetTelFromScreen();
/// Opens a captured number: the customer's card, the list of several customers, or the single-dial window.
void openNumber(const CapturedNumber& number);

} // namespace ScreenDial

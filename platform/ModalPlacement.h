#pragma once

class QWidget;

/** Where the program's windows go: inside the screen, and above a window that stays on top (the calendar). */
namespace ModalPlacement {

/// Gives `modal`, about to be shown, the stay-on-top flag when another visible window of the program has it, so
/// that it cannot fall under that window and leave the program looking hung; true when it was given.
bool keepAbove(QWidget* modal);

/// Shrinks and moves a window into its screen's free area, its frame and title bar included: no window opens, or
/// grows, beyond the screen.
void keepOnScreen(QWidget* window);

} // namespace ModalPlacement

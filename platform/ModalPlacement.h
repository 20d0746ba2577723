#pragma once

class QWidget;

/** Modal windows shown while another window of the program stays on top (the calendar). */
namespace ModalPlacement {

/// Gives `modal`, about to be shown, the stay-on-top flag when another visible window of the program has it, so
/// that it cannot fall under that window and leave the program looking hung; true when it was given.
bool keepAbove(QWidget* modal);

} // namespace ModalPlacement

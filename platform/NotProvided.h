#pragma once

#include <QString>

class QAction;
class QWidget;

/**
 * Commands whose windows the program does not have yet: shown disabled, with a tip that says so, so that
 * a user can tell a command not built yet from one that is broken.
 */
namespace NotProvided {

/// "尚未提供".
QString tip();
/// Disables the control and gives it the tip; `provided` true enables it again with its own tip.
void mark(QWidget* control, bool provided = false);
void mark(QAction* action, bool provided = false);
/// Sets a control's own tip, which shows once its command is provided.
void setOwnTip(QWidget* control, const QString& tip);

} // namespace NotProvided

#pragma once

#include <QString>

class QWidget;

/// A shown top-level window of exactly this class with this caption, or null (an empty caption matches any).
QWidget* FindWindow(const char* className, const QString& caption = {});

#include <optional>

/// The title of the window in front of the user on the desktop (any program's, as the window manager names it), or
/// nothing when no window is in front. Without X11 the program's own active window stands in.
std::optional<QString> FrontWindowTitle();

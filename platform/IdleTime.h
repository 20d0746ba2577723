#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>

/** Tells how long the user has given no keyboard or mouse input. */
class IdleSource
{
public:
    virtual ~IdleSource();
    /// Milliseconds since the last input; nothing when the source cannot tell now.
    virtual std::optional<qint64> idleMs() = 0;
};

namespace IdleTime {

/// The source for this desktop: the X screen-saver extension on X11, else the desktop's idle monitor over
/// D-Bus (GNOME's Mutter, then org.freedesktop.ScreenSaver), else the input this program itself receives.
/// A system figure is never taken above what the program's own input shows.
std::unique_ptr<IdleSource> systemSource();

/// The X screen-saver extension of a display ("" the one in DISPLAY); null when there is none.
std::unique_ptr<IdleSource> x11Source(const QByteArray& displayName = {});
/// The desktop's idle monitor on the session bus; null when none answers.
std::unique_ptr<IdleSource> dbusSource();
/// Keyboard and mouse input to this program's windows, timed on the program's clock.
std::unique_ptr<IdleSource> applicationSource();

} // namespace IdleTime

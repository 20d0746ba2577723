#pragma once

#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>

/** An X server of its own (Xvfb) for one test, and xdotool and xclip to drive the program on it. */
class AppFolder;

class XServer
{
public:
    /// A screen of this size (the users' common laptop: 1366 x 768).
    explicit XServer(const QSize& screen = QSize(1280, 900));
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    /// True when Xvfb and xdotool are installed.
    static bool toolsThere();
    /// Starts openbox on this display and waits until it manages the screen; false when it did not.
    bool startWindowManager();
    /// A property of a window as xprop prints it (empty when xprop is missing).
    QString property(const QString& window, const QString& name) const;
    /// A window with the window manager's frame around it, its title bar included (its place on the screen and its
    /// _NET_FRAME_EXTENTS); empty while the window manager has not framed it.
    QRect frameOf(const QString& window) const;
    /// The screen's free area as the window manager gives it (_NET_WORKAREA); empty without one.
    QRect workArea() const;
    /// The window that has the keyboard focus.
    QString focusedWindow() const { return xdotool({QStringLiteral("getwindowfocus")}); }
    /// Clicks the left button at a point of a window (relative to its top left corner), as a mouse does.
    void click(const QString& window, int x, int y) const;
    QString display() const { return m_display; }
    /// Runs a program of the X tools on this display; its standard output, trimmed.
    QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const;
    QString xdotool(const QStringList& arguments) const { return run(QStringLiteral("xdotool"), arguments); }
    /// The window whose name is exactly `name`, waited for; empty when none came.
    QString waitForWindow(const QString& name, int timeoutMs = 10000) const;
    /// The names of the program's windows now shown, for a failure message.
    QString windowNames() const;
    /// The names of the top-level windows now shown, from the bottom of the stack to its top (the X server's own
    /// order, without a window manager).
    QStringList stackingOrder() const;
    void press(const QString& window, const QString& keys) const;
    /// Types `text` into `window` as a device of a given speed does: each key stamped `gapMs` after the one before
    /// (its release half-way), whenever this busy machine gets round to sending it. The stamps are what the program
    /// judges a scanner by; xdotool's keys are stamped when the server takes them, as late as the load makes them.
    /// Characters are printable ASCII, "\r" Return, "\n" Linefeed; false when one has no key or the server is gone.
    bool typeStamped(const QString& window, const QString& text, int gapMs) const;
    /// Starts the program of the folder on this display (the platform xcb) and logs in with the first user; the
    /// main window's id, or empty (see windowNames()) when the login or the main window did not come.
    QString startLoggedIn(const AppFolder& folder, QProcess& program) const;
    /// Whether the program still runs, or how it ended and what it wrote to stderr: for failure messages.
    static QString programState(QProcess& program);
    /// Kills a started program when the scope ends, so that a test failing midway leaves none behind.
    [[nodiscard]] static auto killAtEnd(QProcess& program)
    {
        return qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(3000);
        });
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
};

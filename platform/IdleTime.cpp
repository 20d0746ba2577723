#include "platform/IdleTime.h"

#include "platform/logic/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

// Xlib last: its macros (None, Bool, Status …) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#undef KeyPress
#undef None

IdleSource::~IdleSource() = default;

namespace {

/** The X screen-saver extension: the server's own count since the last input in any program. */
class X11Idle : public IdleSource
{
public:
    explicit X11Idle(Display* display)
        : m_display(display)
        , m_info(XScreenSaverAllocInfo())
    { }
    ~X11Idle() override
    {
        XFree(m_info);
        XCloseDisplay(m_display);
    }
    X11Idle(const X11Idle&) = delete;
    X11Idle& operator=(const X11Idle&) = delete;

    std::optional<qint64> idleMs() override
    {
        if (!m_info || !XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), m_info))
            return std::nullopt;
        return qint64(m_info->idle);
    }

private:
    Display* m_display;
    XScreenSaverInfo* m_info;
};

/** GNOME's idle monitor, or the screen saver interface of other desktops, on the session bus. */
class DBusIdle : public IdleSource
{
public:
    enum class Kind { Mutter, ScreenSaver };
    explicit DBusIdle(Kind kind)
        : m_kind(kind)
    { }

    std::optional<qint64> idleMs() override
    {
        if (m_kind == Kind::Mutter) {
            QDBusInterface monitor(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), QStringLiteral("org.gnome.Mutter.IdleMonitor"));
            const QDBusReply<quint64> reply = monitor.call(QStringLiteral("GetIdletime"));
            if (!reply.isValid())
                return std::nullopt;
            return qint64(reply.value());
        }
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"));
        const QDBusReply<uint> reply = saver.call(QStringLiteral("GetSessionIdleTime"));
        if (!reply.isValid())
            return std::nullopt;
        // Seconds by the interface's description; a desktop that answers in milliseconds is held down
        // by the program's own input (systemSource), never locking early.
        return qint64(reply.value()) * 1000;
    }

private:
    Kind m_kind;
};

/** Input to this program's own windows. */
class ApplicationIdle : public QObject, public IdleSource
{
public:
    ApplicationIdle()
        : m_last(Clock::now())
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

    std::optional<qint64> idleMs() override { return std::max<qint64>(0, m_last.msecsTo(Clock::now())); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_last = Clock::now();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTime m_last;
};

/** The system's figure, held at most at the program's own: a source that fails or errs high never locks early. */
class SystemIdle : public IdleSource
{
public:
    SystemIdle(std::unique_ptr<IdleSource> system, std::unique_ptr<IdleSource> own)
        : m_system(std::move(system))
        , m_own(std::move(own))
    { }

    std::optional<qint64> idleMs() override
    {
        const std::optional<qint64> own = m_own->idleMs();
        const std::optional<qint64> system = m_system ? m_system->idleMs() : std::nullopt;
        if (system && own)
            return std::min(*system, *own);
        return own;
    }

private:
    std::unique_ptr<IdleSource> m_system;
    std::unique_ptr<IdleSource> m_own;
};

} // namespace

namespace IdleTime {

std::unique_ptr<IdleSource> x11Source(const QByteArray& displayName)
{
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Idle>(display);
}

std::unique_ptr<IdleSource> dbusSource()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    for (const DBusIdle::Kind kind : {DBusIdle::Kind::Mutter, DBusIdle::Kind::ScreenSaver}) {
        auto source = std::make_unique<DBusIdle>(kind);
        if (source->idleMs())
            return source;
    }
    return nullptr;
}

std::unique_ptr<IdleSource> applicationSource()
{
    return std::make_unique<ApplicationIdle>();
}

std::unique_ptr<IdleSource> systemSource()
{
    std::unique_ptr<IdleSource> system;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        system = x11Source();
    else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        system = dbusSource();
    return std::make_unique<SystemIdle>(std::move(system), applicationSource());
}

} // namespace IdleTime

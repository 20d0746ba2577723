#include "tests/support/XServer.h"

#include "tests/support/AppFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

XServer::XServer(const QSize& screen)
{
    // The server picks a free display itself and says which once it takes connections: two test programs starting
    // at once never share one (a server of another program that ends would take this one's windows with it).
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return;
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains('\n') && waited.elapsed() < 30000 && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(100);
        said += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int n = said.trimmed().toInt(&ok);
    if (ok && m_server.state() == QProcess::Running)
        m_display = QStringLiteral(":%1").arg(n);
}

XServer::~XServer()
{
    if (m_manager.state() != QProcess::NotRunning) {
        m_manager.terminate();
        m_manager.waitForFinished(3000);
    }
    m_server.terminate();
    m_server.waitForFinished(3000);
}

bool XServer::toolsThere()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool XServer::startWindowManager()
{
    if (m_display.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_manager.setProcessEnvironment(env);
    m_manager.start(QStringLiteral("openbox"), {});
    if (!m_manager.waitForStarted())
        return false;
    // The window manager is there once it owns the screen's manager selection.
    xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    const auto done = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 5, "WM_S0"), nullptr);
    const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && m_manager.state() == QProcess::Running) {
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        free(owner);
        if (owned)
            return true;
        QTest::qWait(20);
    }
    return false;
}

QString XServer::property(const QString& window, const QString& name) const
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
}

namespace {

// The numbers after the "=" of a property as xprop prints it ("_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5").
QList<int> numbersOf(const QString& property)
{
    QList<int> numbers;
    const int equals = property.indexOf(QLatin1Char('='));
    if (equals < 0)
        return numbers;
    for (const QString& part : property.mid(equals + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        numbers << n;
    }
    return numbers;
}

} // namespace

QRect XServer::frameOf(const QString& window) const
{
    const QList<int> extents = numbersOf(property(window, QStringLiteral("_NET_FRAME_EXTENTS")));
    if (extents.size() != 4)
        return {};
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto field = [&info](const char* name) {
        static const QString pattern = QStringLiteral("%1:\\s*(-?\\d+)");
        const QRegularExpressionMatch m
            = QRegularExpression(pattern.arg(QRegularExpression::escape(QLatin1String(name)))).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QRect inside(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    if (inside.width() <= 0 || inside.height() <= 0)
        return {};
    // left, right, top, bottom
    return inside.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
}

QRect XServer::workArea() const
{
    const QList<int> area
        = numbersOf(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

void XServer::click(const QString& window, int x, int y) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
        QString::number(x), QString::number(y)});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

QString XServer::run(const QString& program, const QStringList& arguments, const QByteArray& input) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!input.isNull()) {
        tool.write(input);
        tool.closeWriteChannel();
    }
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString XServer::waitForWindow(const QString& name, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                            QStringLiteral("^") + QRegularExpression::escape(name)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (xdotool({QStringLiteral("getwindowname"), id}) == name)
                return id;
        }
        QTest::qWait(100);
    } while (waited.elapsed() < timeoutMs);
    return {};
}

QString XServer::windowNames() const
{
    QStringList names;
    for (const QString& id : xdotool(
             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << xdotool({QStringLiteral("getwindowname"), id});
    return names.join(QStringLiteral(" | "));
}

QStringList XServer::stackingOrder() const
{
    QStringList names;
    xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    const auto done = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return names;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return names;
    // The children of the root come bottom first.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], netName, utf8, 0, 1024), nullptr);
        if (property && xcb_get_property_value_length(property) > 0) {
            names << QString::fromUtf8(
                static_cast<const char*>(xcb_get_property_value(property)), xcb_get_property_value_length(property));
        }
        free(property);
    }
    free(tree);
    return names;
}

void XServer::press(const QString& window, const QString& keys) const
{
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool XServer::typeStamped(const QString& window, const QString& text, int gapMs) const
{
    xcb_connection_t* connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    const auto done = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto target = xcb_window_t(window.toULong());
    // Each character's key, and whether it takes Shift.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return false;
    const auto freeMapping = qScopeGuard([mapping] { free(mapping); });
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKey = mapping->keysyms_per_keycode;
    struct Key
    {
        xcb_keycode_t code = 0;
        uint16_t state = 0;
    };
    QList<Key> keys;
    for (const QChar c : text) {
        const xcb_keysym_t wanted = c == QLatin1Char('\r') ? 0xff0d : c == QLatin1Char('\n') ? 0xff0a : c.unicode();
        Key key;
        for (int k = 0; k < count && key.code == 0; ++k) {
            for (int column = 0; column < std::min(perKey, 2) && key.code == 0; ++column) {
                if (symbols[k * perKey + column] == wanted)
                    key = Key {xcb_keycode_t(setup->min_keycode + k), uint16_t(column == 1 ? XCB_MOD_MASK_SHIFT : 0)};
            }
        }
        if (key.code == 0)
            return false;
        keys << key;
    }
    // The server's present time: the stamp of a property change on a window of this connection.
    const xcb_window_t probe = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t start = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool stamped = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY;
        if (stamped)
            start = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        free(event);
        if (stamped)
            break;
    }
    if (start == 0)
        return false;
    // Sent no sooner than stamped: the stamps never run ahead of the server's clock.
    QElapsedTimer sending;
    sending.start();
    const auto send = [&](uint8_t type, const Key& key, int atMs) {
        const qint64 wait = atMs - sending.elapsed();
        if (wait > 0)
            QThread::msleep(ulong(wait));
        xcb_key_press_event_t event {};
        event.response_type = type;
        event.detail = key.code;
        event.time = start + xcb_timestamp_t(atMs);
        event.root = root;
        event.event = target;
        event.child = XCB_NONE;
        event.state = key.state;
        event.same_screen = 1;
        // With no event mask the server gives the event to the client that made the window.
        xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    };
    for (int i = 0; i < keys.size(); ++i) {
        send(XCB_KEY_PRESS, keys[i], i * gapMs);
        send(XCB_KEY_RELEASE, keys[i], i * gapMs + gapMs / 2);
    }
    xcb_destroy_window(connection, probe);
    // A round trip: the server has taken every key before this returns.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return !xcb_connection_has_error(connection);
}

QString XServer::startLoggedIn(const AppFolder& folder, QProcess& program) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (!folder.startProgram(program, env))
        return {};
    // Captions reach the window system as they are, without the program's name after them.
    const QString login = waitForWindow(QStringLiteral("系统登录"));
    if (login.isEmpty())
        return {};
    // A key that reaches the dialog before it took the focus is lost (a busy machine): pressed again while the
    // dialog still shows and the main window does not.
    const QString main = QStringLiteral("Orvane客户关系管理系统单机版3.5.7");
    for (int attempt = 0; attempt < 4; ++attempt) {
        press(login, QStringLiteral("Return"));
        const QString id = waitForWindow(main, 8000);
        if (!id.isEmpty())
            return id;
        if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^系统登录$")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                 .contains(login))
            return waitForWindow(main);
    }
    return {};
}

QString XServer::programState(QProcess& program)
{
    if (program.state() != QProcess::NotRunning)
        return QStringLiteral(" [program running]");
    const QByteArray err = program.readAllStandardError().right(2000);
    return QStringLiteral(" [program ended: %1, exit code %2; stderr: %3]")
        .arg(program.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exited"))
        .arg(program.exitCode())
        .arg(QString::fromLocal8Bit(err));
}

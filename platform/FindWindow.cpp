/*
 * Looks up windows in two ways: the title of whatever is in front on the X11 desktop, and a
 * visible top-level widget of this program by class and caption. For the title it picks a window
 * id from the window manager or the keyboard focus, then climbs through the parents until one has
 * a name. Each X request waits for its reply, and a failed reply counts as a missing value.
 */
#include "platform/FindWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 means "only if it exists": an unknown name gives XCB_ATOM_NONE instead of creating an
    // atom on the server.
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A property of a window as bytes (empty when missing).
QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // The length counts 4-byte units, so at most 4096 bytes are read and a longer value is cut.
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    QByteArray bytes;
    if (reply && reply->type != XCB_ATOM_NONE)
        bytes
            = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    // QByteArray has made its own copy, so the reply can go.
    std::free(reply);
    return bytes;
}

} // namespace

std::optional<QString> FrontWindowTitle()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        QWindow* own = QGuiApplication::focusWindow();
        if (!own)
            return std::nullopt;
        return own->title();
    }
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t window = 0;
    const QByteArray active = property(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // The size check keeps the copy from reading past a missing or short property.
    if (active.size() >= int(sizeof(xcb_window_t))) {
        std::memcpy(&window, active.constData(), sizeof(window));
    } else {
        // No window manager says which window is active: the one with the keyboard is in front.
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        window = focus ? focus->focus : 0;
        std::free(focus);
    }
    // An active window of 0 ends here too, without trying the focus. POINTER_ROOT is a focus mode,
    // not a window id.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root)
        return std::nullopt;
    // The name is on the top-level window; focus may be on a window inside it.
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != root; ++depth) {
        // The UTF-8 name is preferred; the older WM_NAME serves only when that one is empty.
        QByteArray title = property(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
        if (title.isEmpty())
            title = property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (!title.isEmpty())
            return QString::fromUtf8(title).left(255);
        // Climbs one level; a failed query gives XCB_NONE, which ends the loop.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        window = tree ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    // Empty, unlike nullopt, means that a window is in front but no title was found on it or the
    // parents searched.
    return QString();
}

QWidget* FindWindow(const char* className, const QString& caption)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // Compares the exact class name, so an object of a derived class with its own Q_OBJECT
        // does not match.
        if (!w->isVisible() || std::strcmp(w->metaObject()->className(), className) != 0)
            continue;
        // With several matches, the first in Qt's list is returned, an order not to rely on.
        if (caption.isEmpty() || w->windowTitle() == caption)
            return w;
    }
    return nullptr;
}

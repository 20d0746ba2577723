#include "platform/GlobalHotKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// NumLock and CapsLock must not stop a hot key: each key is grabbed with every mix of the two.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_keysym_t keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + (key - Qt::Key_F1); // XK_F1 …
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    return 0;
}

uint16_t x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

struct GlobalHotKeys::X11
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;

    ~X11()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
    }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes)
            return 0;
        const xcb_keycode_t code = codes[0];
        free(codes);
        return code;
    }

    bool grab(xcb_keycode_t keycode, uint16_t modifiers)
    {
        for (size_t i = 0; i < std::size(kLockMasks); ++i) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(
                connection, 1, root, modifiers | kLockMasks[i], keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                free(error);
                for (size_t j = 0; j < i; ++j)
                    xcb_ungrab_key(connection, keycode, root, modifiers | kLockMasks[j]);
                xcb_flush(connection);
                return false;
            }
        }
        return true;
    }

    void ungrab(xcb_keycode_t keycode, uint16_t modifiers)
    {
        for (const uint16_t lock : kLockMasks)
            xcb_ungrab_key(connection, keycode, root, modifiers | lock);
        xcb_flush(connection);
    }
};

GlobalHotKeys::GlobalHotKeys(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    auto* x11App = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11App && x11App->connection()) {
        m_x11 = std::make_unique<X11>();
        m_x11->connection = x11App->connection();
        const xcb_setup_t* setup = xcb_get_setup(m_x11->connection);
        m_x11->root = xcb_setup_roots_iterator(setup).data->root;
        m_x11->symbols = xcb_key_symbols_alloc(m_x11->connection);
        qGuiApp->installNativeEventFilter(this);
    }
}

GlobalHotKeys::~GlobalHotKeys()
{
    while (!m_keys.empty())
        unregisterKey(m_keys.begin()->first);
    if (m_x11 && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool GlobalHotKeys::isSystemWide() const
{
    return m_x11 != nullptr;
}

bool GlobalHotKeys::isRegistered(int id) const
{
    return m_keys.count(id) != 0;
}

bool GlobalHotKeys::registerKey(int id, QKeyCombination combination)
{
    if (isRegistered(id))
        return false;
    Key key;
    key.combination = combination;
    if (m_x11) {
        const xcb_keysym_t keysym = keysymOf(combination.key());
        key.keycode = keysym ? m_x11->keycodeOf(keysym) : 0;
        key.modifiers = x11Modifiers(combination.keyboardModifiers());
        if (key.keycode == 0 || !m_x11->grab(xcb_keycode_t(key.keycode), uint16_t(key.modifiers)))
            return false;
    } else {
        if (!m_window)
            return false;
        key.shortcut = new QShortcut(QKeySequence(combination), m_window);
        key.shortcut->setContext(Qt::ApplicationShortcut);
        connect(key.shortcut, &QShortcut::activated, this, [this, id] { emit activated(id); });
    }
    m_keys.emplace(id, key);
    return true;
}

bool GlobalHotKeys::unregisterKey(int id)
{
    const auto it = m_keys.find(id);
    if (it == m_keys.end())
        return false;
    if (m_x11)
        m_x11->ungrab(xcb_keycode_t(it->second.keycode), uint16_t(it->second.modifiers));
    delete it->second.shortcut.data();
    m_keys.erase(it);
    return true;
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_x11 || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* keyEvent = reinterpret_cast<xcb_key_press_event_t*>(event);
    const unsigned modifiers = keyEvent->state & kModifierMask;
    for (const auto& [id, key] : m_keys) {
        if (key.keycode != keyEvent->detail || key.modifiers != modifiers)
            continue;
        // The command may open modal windows: run it after the event has been dealt with.
        if (type == XCB_KEY_PRESS)
            QMetaObject::invokeMethod(
                this, [this, id = id] { emit activated(id); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

QString GlobalHotKeys::capturedText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
    if (clipboard->supportsSelection()) {
        const QString selected = clipboard->text(QClipboard::Selection);
        if (!selected.isEmpty())
            return selected;
    }
    return clipboard->text(QClipboard::Clipboard);
}

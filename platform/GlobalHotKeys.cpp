#include "platform/GlobalHotKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <utility>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// The longest the keys typed after a hot key wait for its window to take the focus.
constexpr int kLongestHoldMs = 1000;
// While the command is still opening its window (a slow machine), the keys wait for it up to this long.
constexpr int kSlowWindowMs = 5000;
// How long after the last key given on to the new window keys may still come addressed to the one before.
constexpr int kStragglersMs = 500;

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

    // `freeze`: the keyboard stops at the key until we let it go on, so that no key typed after it reaches another
    // window before we hold the typing.
    bool grab(xcb_keycode_t keycode, uint16_t modifiers, bool freeze)
    {
        const uint8_t keyboardMode = freeze ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
        for (size_t i = 0; i < std::size(kLockMasks); ++i) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(
                connection, 1, root, modifiers | kLockMasks[i], keycode, XCB_GRAB_MODE_ASYNC, keyboardMode);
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

    // The whole keyboard, so that keys typed into another program's window come to us too.
    bool grabKeyboard()
    {
        const xcb_grab_keyboard_cookie_t cookie
            = xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection, cookie, nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        return grabbed;
    }

    void ungrabKeyboard()
    {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

    xcb_window_t inputFocus() const
    {
        xcb_get_input_focus_reply_t* reply
            = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        free(reply);
        return focus;
    }

    // The key events go to the window as if typed there; with no event mask the server gives them to the client
    // that made the window.
    void sendKeys(xcb_window_t window, const QList<QByteArray>& events)
    {
        for (QByteArray event : events) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event.data());
            key->response_type &= ~0x80;
            key->event = window;
            key->child = XCB_NONE;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, event.constData());
        }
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
        m_holdLimit = new QTimer(this);
        m_holdLimit->setSingleShot(true);
        connect(m_holdLimit, &QTimer::timeout, this, [this] {
            if (m_hold != Hold::Waiting) {
                stopHolding();
                return;
            }
            // A window manager that keeps the focus where it was: the window the command opened still gets them.
            QWindow* opened = QGuiApplication::modalWindow();
            if (opened == m_focusBeforeHold)
                opened = nullptr;
            if (!opened && m_commandRunning && m_heldSince.elapsed() < kSlowWindowMs) {
                m_holdLimit->start(kStragglersMs / 2);
                return;
            }
            releaseTyping(opened);
        });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            // The window in front when the key was pressed, whose focus may reach us only after the key (a busy
            // machine): the command opens another one.
            if (m_hold != Hold::Waiting || !focused || focused == m_focusBeforeHold
                || (m_window && focused == m_window->windowHandle()))
                return;
            // The window gives the focus to one of its fields only once it has dealt with its own events.
            QMetaObject::invokeMethod(
                this,
                [this, window = QPointer<QWindow>(focused)] {
                    if (window && QGuiApplication::focusWindow() == window)
                        releaseTyping(window);
                },
                Qt::QueuedConnection);
        });
    }
}

GlobalHotKeys::~GlobalHotKeys()
{
    if (m_hold == Hold::Waiting && m_x11)
        m_x11->ungrabKeyboard();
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

bool GlobalHotKeys::registerKey(int id, QKeyCombination combination, Typing typing)
{
    if (isRegistered(id))
        return false;
    Key key;
    key.combination = combination;
    key.typing = typing;
    if (m_x11) {
        const xcb_keysym_t keysym = keysymOf(combination.key());
        key.keycode = keysym ? m_x11->keycodeOf(keysym) : 0;
        key.modifiers = x11Modifiers(combination.keyboardModifiers());
        if (key.keycode == 0
            || !m_x11->grab(xcb_keycode_t(key.keycode), uint16_t(key.modifiers), typing == Typing::Held))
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
        if (type == XCB_KEY_PRESS) {
            if (key.typing == Typing::Held) {
                holdTyping();
                // The keyboard stopped at the key: what was typed after it comes to us now, held.
                xcb_allow_events(m_x11->connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
                xcb_flush(m_x11->connection);
            }
            // The command may open modal windows: run it after the event has been dealt with.
            QMetaObject::invokeMethod(
                this,
                [this, id = id, held = key.typing == Typing::Held] {
                    m_commandRunning = true;
                    emit activated(id);
                    m_commandRunning = false;
                    // Back from a command that opened no window (or from its modal window): what is held goes to
                    // the window in front.
                    if (held)
                        releaseTyping(nullptr);
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    switch (m_hold) {
    case Hold::Off:
        return false;
    case Hold::Waiting:
        m_heldKeys.append(QByteArray(static_cast<const char*>(message), sizeof(xcb_key_press_event_t)));
        return true;
    case Hold::Forwarding:
        // Keys sent by us come back marked as sent: they go on to the window.
        if (event->response_type & 0x80) {
            if (m_inFlight > 0)
                --m_inFlight;
            return false;
        }
        // Keys the server still gave the window that was in front (typed before the focus moved), and keys that
        // would overtake those sent, go to the new window behind them.
        if (m_inFlight == 0 && keyEvent->event == m_target) {
            stopHolding();
            return false;
        }
        m_x11->sendKeys(m_target, {QByteArray(static_cast<const char*>(message), sizeof(xcb_key_press_event_t))});
        ++m_inFlight;
        m_holdLimit->start(kStragglersMs);
        return true;
    }
    return false;
}

void GlobalHotKeys::holdTyping()
{
    if (m_hold != Hold::Off)
        return;
    // Until the window the command opens is in front, the keys typed go to the window that was there (which a
    // modal window then blocks, or another program): they are held here and given to the new window.
    m_hold = Hold::Waiting;
    m_focusBeforeHold = QGuiApplication::focusWindow();
    m_heldKeys.clear();
    m_heldSince.start();
    m_x11->grabKeyboard();
    m_holdLimit->start(kLongestHoldMs);
}

void GlobalHotKeys::releaseTyping(QWindow* target)
{
    if (m_hold != Hold::Waiting)
        return;
    m_x11->ungrabKeyboard();
    const xcb_window_t window = target ? xcb_window_t(target->winId()) : m_x11->inputFocus();
    const QList<QByteArray> held = std::exchange(m_heldKeys, {});
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        stopHolding();
        return;
    }
    m_x11->sendKeys(window, held);
    bool ours = false;
    for (const QWindow* w : QGuiApplication::allWindows())
        ours = ours || xcb_window_t(w->winId()) == window;
    if (!ours) {
        // Another program's window: what it does with the keys is its own affair.
        stopHolding();
        return;
    }
    m_hold = Hold::Forwarding;
    m_target = window;
    m_inFlight = int(held.size());
    m_holdLimit->start(kStragglersMs);
}

void GlobalHotKeys::stopHolding()
{
    m_hold = Hold::Off;
    m_holdLimit->stop();
    m_heldKeys.clear();
    m_inFlight = 0;
    m_target = 0;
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

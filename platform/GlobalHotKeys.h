#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QElapsedTimer>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class QShortcut;
class QTimer;
class QWidget;
class QWindow;

/**
 * Hot keys for the whole desktop: grabbed from the X server when the program runs on X11, so that they
 * work while another program is in front; elsewhere application-wide shortcuts of a window.
 */
class GlobalHotKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    /// `window` owns the keys and carries the application-wide shortcuts where keys cannot be grabbed.
    explicit GlobalHotKeys(QWidget* window);
    ~GlobalHotKeys() override;
    GlobalHotKeys(const GlobalHotKeys&) = delete;
    GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

    /// What becomes of the keys typed right after a hot key, while the window it opens is not yet in front.
    enum class Typing {
        Untouched, // they go where the window system sends them
        Held, // held until a window of the program takes the focus (or the command ends), then given to it
    };
    /// False when the key cannot be had (another program holds it, or it is registered already).
    bool registerKey(int id, QKeyCombination key, Typing typing = Typing::Untouched);
    /// False when the id was not registered.
    bool unregisterKey(int id);
    bool isRegistered(int id) const;
    /// True when keys are grabbed from the X server rather than taken as application shortcuts.
    bool isSystemWide() const;

    /// The text the user selected in the window in front: the primary selection, else the clipboard.
    static QString capturedText();

signals:
    void activated(int id);

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct X11;
    struct Key
    {
        QKeyCombination combination;
        unsigned keycode = 0;
        unsigned modifiers = 0;
        Typing typing = Typing::Untouched;
        QPointer<QShortcut> shortcut; // a child of the window, which may go first
    };

    void holdTyping();
    void releaseTyping(QWindow* target);
    void stopHolding();

    std::unique_ptr<X11> m_x11;
    QPointer<QWidget> m_window;
    std::map<int, Key> m_keys;
    enum class Hold {
        Off,
        Waiting, // for the window the command opens; the keys are kept
        Forwarding, // the kept keys went to it; keys the server still gives other windows follow them
    };
    Hold m_hold = Hold::Off;
    QPointer<QWindow> m_focusBeforeHold;
    QElapsedTimer m_heldSince;
    bool m_commandRunning = false;
    QList<QByteArray> m_heldKeys; // key events as the X server sent them
    quint32 m_target = 0; // the X window the keys go to
    int m_inFlight = 0; // keys sent to it that have not come back yet
    QTimer* m_holdLimit = nullptr;
};

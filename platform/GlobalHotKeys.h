#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class QShortcut;
class QWidget;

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

    /// False when the key cannot be had (another program holds it, or it is registered already).
    bool registerKey(int id, QKeyCombination key);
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
        QPointer<QShortcut> shortcut; // a child of the window, which may go first
    };

    std::unique_ptr<X11> m_x11;
    QPointer<QWidget> m_window;
    std::map<int, Key> m_keys;
};

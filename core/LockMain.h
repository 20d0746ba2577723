#pragma once

#include "platform/FormBase.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class IdleSource;
class QAction;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class QWidget;

/** The idle lock's settings window "锁定界面设置" ("AutoLock.ini"). */
class TFLockMain : public FormBase
{
    Q_OBJECT
public:
    explicit TFLockMain(QWidget* owner = nullptr);
    ~TFLockMain() override;

    static const QString kSettingsFile; // "AutoLock.ini"
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 9999;

    /// The "确定(&O)" command: writes the settings and closes with OK.
    void confirm();

private:
    QRadioButton* RB_Lock = nullptr;
    QSpinBox* SE_Min = nullptr;
    QRadioButton* RB_NoLock = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;
    QString m_appPath;
};

/**
 * The idle lock of the main window: locks by hand or after the set idle minutes, hides every window of
 * the program (a modal one is covered and disabled instead, so that its work is not lost), holds the hot
 * keys, pop-ups and reminders, and opens again only after a successful login. With a tray the program waits
 * there; without one the covered windows stay in sight under the login. Whatever the user reaches for while
 * locked (a window restored or activated, a close box, a click or key on a covered window) brings the login.
 */
class MainLock : public QObject
{
    Q_OBJECT
public:
    MainLock(QWidget* mainWindow, QSystemTrayIcon* tray, QAction* lockSetup, QAction* lockMain,
        std::function<bool()> trayAvailable);
    ~MainLock() override;
    MainLock(const MainLock&) = delete;
    MainLock& operator=(const MainLock&) = delete;

    /// Replaces where the idle time comes from (tests).
    void setIdleSource(std::unique_ptr<IdleSource> source);

    /// Reads "AutoLock.ini": on, the idle timer runs with `AutoMin` minutes (1 to 9999); off or missing, it stops.
    void readLockIni();
    /// One tick of the idle timer: locks when the idle time exceeds the allowed seconds.
    void tmrIdleTimer();
    /// "立即锁定界面(&L)".
    void N_LockMainClick();
    /// "锁定界面设置(&S)".
    void N_LockSetupClick();
    /// The tray's "打开(&O)" and a click on the tray icon: shows the main window and, while locked, asks for
    /// a login until one succeeds or the program ends.
    void openFromTray();
    /// Ends a pending unlock loop: the program is ending.
    void programEnding() { m_ending = true; }

    bool isLocked() const { return GIsLocked; }
    bool isIdleTimerOn() const;
    int lockSeconds() const { return GLockSeconds; }
    /// The tray image shown: 0 normal, 1 locked.
    int trayImage() const { return m_trayImage; }

signals:
    void lockChanged(bool locked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Opens the login once the event that asked for it is done.
    void askLogin();
    bool isLockedWindow(const QWidget* window) const;
    void lock(bool idleWasOn);
    void unlock();
    void setTrayImage(int index);
    void hideWindows();
    void showWindows();

    QWidget* m_main;
    QSystemTrayIcon* m_tray;
    QAction* N_LockSetup;
    QAction* N_LockMain;
    std::function<bool()> m_trayAvailable;
    std::unique_ptr<IdleSource> m_idle;
    QTimer* tmrIdle = nullptr;

    // State named as the rest of the program knows it.
    bool GIsLocked = false;
    int GLockSeconds = 360000;
    bool GIdleWasOn = false;

    int m_trayImage = 0;
    bool m_unlocking = false;
    bool m_loginAsked = false;
    bool m_ending = false;
    QList<QPointer<QWidget>> m_hidden;
    QList<QPointer<QWidget>> m_covered;
    QList<QPointer<QWidget>> m_covers;
};

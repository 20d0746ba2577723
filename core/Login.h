#pragma once

#include "platform/FormBase.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

/**
 * The login window "系统登录": a user of S_User and a password; on success the data module holds the
 * user (setLogUser, which reports userLoggedIn). Also keeps the automatic start and the remembered login.
 * The start, the idle lock's unlock and a database switch each show a new one modally.
 */
class TFLogin : public FormBase
{
    Q_OBJECT
public:
    explicit TFLogin(QWidget* owner = nullptr);
    ~TFLogin() override;

    static const QString kRunValue; // "STARTCRM"
    static const QString kOldRunValue; // "QVCRM"

    /// Chooses a user by `user_Id`; false when the list lacks it.
    bool selectUser(int userId);
    /// The chosen `user_Id`, or -1.
    int selectedUserId() const;
    /// The "确定(&O)" command: checks the password and logs the user in. True when logged in.
    bool confirm();

    /// True when the arguments hold the switch "/install" (case ignored).
    static bool hasInstallSwitch(const QStringList& arguments);
    /// The command line the next login reads for "/install" instead of the program's; only the first
    /// login shown after this (at start: the program's first) reads it, so an unlock never confirms itself.
    static void setStartArguments(const QStringList& arguments);
    /// A login captioned "系统登录" is up (the unlock login holds back pop-ups and reminders meanwhile).
    static bool isLoginOpen();
    /// The login that unlocks a locked window: it offers the user logged in and never the remembered login,
    /// which would let anyone at the computer in.
    void setForUnlock(bool forUnlock) { m_forUnlock = forUnlock; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadUsers();
    void readRemembered();
    void applyAutoRun();
    void storeRemembered(int userId);
    void startAutoConfirm();
    void autoConfirm();

    QLabel* lblVer = nullptr;
    QComboBox* DBLCB_user = nullptr;
    QLineEdit* Epass = nullptr;
    QCheckBox* cbAutoRun = nullptr;
    QCheckBox* cbAutoLog = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmrAutoLogin = nullptr;

    bool FAutoRunChanged = false;
    bool FRememberChanged = false;
    bool FLogUserChanged = false;

    // While the password edit shows the remembered login, the token stands for the password.
    bool m_remembered = false;
    int m_rememberedUserId = -1;
    QString m_rememberedToken;
    bool m_cursorHeld = false;
    bool m_forUnlock = false;
};

extern QPointer<TFLogin> FLogin;

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/** The login window "系统登录": a user from S_User and a password; on success the data module knows the user. */
class TFLogin : public FormBase
{
    Q_OBJECT
public:
    explicit TFLogin(QWidget* owner = nullptr);
    ~TFLogin() override;

    /// Chooses a user by `user_Id`; false when the list lacks it.
    bool selectUser(int userId);
    /// The "确定(&O)" command: checks the password and logs the user in. True when logged in.
    bool confirm();

private:
    void loadUsers();

    QLabel* m_version = nullptr;
    QComboBox* DBLCB_user = nullptr;
    QLineEdit* Epass = nullptr;
    QCheckBox* cbAutoRun = nullptr;
    QCheckBox* cbAutoLog = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

extern QPointer<TFLogin> FLogin;

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

/** The password change "修改密码" of the logged-in user. */
class TFChangePass : public FormBase
{
    Q_OBJECT
public:
    explicit TFChangePass(QWidget* owner = nullptr);
    ~TFChangePass() override;

    /// The "确定(&O)" command: checks the entries and writes the new password. True when written.
    bool confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtOldPass = nullptr;
    QLineEdit* edtNewPass = nullptr;
    QLineEdit* edtNewPass2 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnClose = nullptr;
};

extern QPointer<TFChangePass> FChangePass;

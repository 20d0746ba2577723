#pragma once

#include "core/logic/Users.h"
#include "platform/FormBase.h"

#include <QPointer>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

/**
 * The user editor "编辑登录用户信息": name, password and the deny flags of one user. The password
 * edit shows what is typed; a stored password stays unless the edit is changed.
 */
class TFEditUserRight : public FormBase
{
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    explicit TFEditUserRight(QWidget* owner = nullptr);
    ~TFEditUserRight() override;

    /// Opens the editor on the user whose `User_id` is sKeyId; false when there is none.
    bool EditState(const QString& sKeyId);
    /// The "新增(&A)" command: starts a new user.
    void append();
    /// "全选" / "全不选": sets or clears the flags L1 to L19; L20 and L21 keep their values.
    void setAllFlags(bool on);
    /// The "保存(&S)" command; true when the user was written.
    bool save();

    Mode mode() const { return m_mode; }
    const UserRecord& user() const { return m_user; }

protected:
    int closeResult() const override { return m_saved ? mrOk : mrCancel; }

private:
    void showUser();
    bool checkNameFree();

    Mode m_mode = Mode::Add;
    UserRecord m_user;
    bool m_hasPassword = false;
    bool m_saved = false;
    bool m_showing = false;

    QLineEdit* user_name = nullptr;
    QLineEdit* user_pass = nullptr;
    std::array<QCheckBox*, UserRecord::kFlagCount> m_flagBoxes {};
    QPushButton* btnAll = nullptr;
    QPushButton* btnNone = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
};

extern QPointer<TFEditUserRight> FEditUserRight;

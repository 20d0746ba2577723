#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QPushButton;
class QTableView;
class UserListModel;

/**
 * The user list "用户权限设置": adds, edits and deletes login users, and keeps at least one user and
 * one user allowed to manage users. Closes with OK when users were changed.
 */
class TFManUserRight : public FormBase
{
    Q_OBJECT
public:
    explicit TFManUserRight(QWidget* owner = nullptr);
    ~TFManUserRight() override;

    /// "添加登录用户(&A)": the editor for a new user, shown modally.
    void appendUser();
    /// "修改(&E)": the editor for the current row, shown modally.
    void editUser();
    /// "删除(&D)": deletes the current row's user when the rules allow it; true when deleted.
    bool deleteUser();

    /// Makes the row of this user current; false when the list lacks it.
    bool selectUser(int userId);
    int currentUserId() const;
    bool isChanged() const { return m_changed; }

protected:
    bool canClose() override;
    int closeResult() const override { return m_changed ? mrOk : mrCancel; }

private:
    void reload(int currentId);

    UserListModel* m_model = nullptr;
    QTableView* DBGE_User = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Edit = nullptr;
    QPushButton* BB_Delete = nullptr;
    QPushButton* BB_Close = nullptr;
    bool m_changed = false;
};

extern QPointer<TFManUserRight> FManUserRight;

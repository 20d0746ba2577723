#include "core/ManUserRight.h"

#include "core/EditUserRight.h"
#include "core/logic/UnitDM.h"
#include "core/logic/Users.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFManUserRight> FManUserRight;

TFManUserRight::TFManUserRight(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManUserRight"));
    setWindowTitle(QStringLiteral("用户权限设置"));
    resize(760, 420);

    m_model = new UserListModel(DM_ADOConn->ADOConn(), this);
    DBGE_User = new QTableView(this);
    DBGE_User->setObjectName(QStringLiteral("DBGE_User"));
    DBGE_User->setModel(m_model);
    DBGE_User->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGE_User->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGE_User->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGE_User->setColumnHidden(UserListModel::UserId, true);
    DBGE_User->verticalHeader()->hide();
    // The long titles of the flags are shown whole; the list scrolls sideways.
    DBGE_User->resizeColumnsToContents();

    const auto makeButton = [this](const char* name, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        return button;
    };
    BB_Append = makeButton("BB_Append", "添加登录用户(&A)");
    BB_Edit = makeButton("BB_Edit", "修改(&E)");
    BB_Delete = makeButton("BB_Delete", "删除(&D)");
    BB_Close = makeButton("BB_Close", "关闭(&X)");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BB_Append);
    buttons->addWidget(BB_Edit);
    buttons->addWidget(BB_Delete);
    buttons->addStretch();
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_User);
    layout->addLayout(buttons);

    connect(BB_Append, &QPushButton::clicked, this, &TFManUserRight::appendUser);
    connect(BB_Edit, &QPushButton::clicked, this, &TFManUserRight::editUser);
    connect(BB_Delete, &QPushButton::clicked, this, [this] { deleteUser(); });
    connect(BB_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(DBGE_User, &QTableView::doubleClicked, this, &TFManUserRight::editUser);

    if (m_model->rowCount() > 0)
        DBGE_User->setCurrentIndex(m_model->index(0, UserListModel::UserName));
}

TFManUserRight::~TFManUserRight() = default;

int TFManUserRight::currentUserId() const
{
    const QModelIndex current = DBGE_User->currentIndex();
    return current.isValid() ? m_model->userIdAt(current.row()) : -1;
}

bool TFManUserRight::selectUser(int userId)
{
    const int row = m_model->rowOfUser(userId);
    if (row < 0)
        return false;
    DBGE_User->setCurrentIndex(m_model->index(row, UserListModel::UserName));
    return true;
}

void TFManUserRight::reload(int currentId)
{
    const int oldRow = DBGE_User->currentIndex().row();
    m_model->refresh();
    DBGE_User->resizeColumnsToContents();
    if (selectUser(currentId) || m_model->rowCount() == 0)
        return;
    const int row = qBound(0, oldRow, m_model->rowCount() - 1);
    DBGE_User->setCurrentIndex(m_model->index(row, UserListModel::UserName));
}

void TFManUserRight::appendUser()
{
    auto* editor = new TFEditUserRight(this);
    FEditUserRight = editor;
    editor->append();
    const int result = editor->ShowModal();
    if (result != mrOk)
        return;
    reload(editor->user().id);
    m_changed = true;
}

void TFManUserRight::editUser()
{
    DBGE_User->setFocus();
    const int userId = currentUserId();
    if (userId < 0)
        return;
    auto* editor = new TFEditUserRight(this);
    FEditUserRight = editor;
    editor->EditState(QString::number(userId));
    if (editor->ShowModal() != mrOk)
        return;
    reload(userId);
    m_changed = true;
}

bool TFManUserRight::deleteUser()
{
    DBGE_User->setFocus();
    const int userId = currentUserId();
    if (userId < 0)
        return false;
    UserStore users(DM_ADOConn->ADOConn());
    if (users.userCount() == 1) {
        Msg::warning(QStringLiteral("请不要删光所有用户！"));
        return false;
    }
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return false;
    if (users.isManager(userId) && users.managerCount() < 2) {
        Msg::warning(QStringLiteral("该用户目前唯一具有管理用户权限，\n\r请不要删出！"));
        return false;
    }
    QString error;
    if (!users.remove(userId, &error)) {
        Msg::error(error);
        return false;
    }
    reload(-1);
    m_changed = true;
    return true;
}

bool TFManUserRight::canClose()
{
    if (UserStore(DM_ADOConn->ADOConn()).managerCount() > 0)
        return true;
    Msg::warning(QStringLiteral("不存在具有管理用户权限的用户，请选定\n\r一用户，取消其“禁止管理用户”！"));
    return false;
}

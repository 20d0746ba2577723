#include "core/ChangePass.h"

#include "core/logic/UnitDM.h"
#include "core/logic/Users.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFChangePass> FChangePass;

TFChangePass::TFChangePass(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFChangePass"));
    setWindowTitle(QStringLiteral("修改密码"));

    const auto makeEdit = [this](const char* name, bool secret) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        if (secret)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    edtUser = makeEdit("edtUser", false);
    edtUser->setEnabled(false);
    edtUser->setText(DM_ADOConn->GetLogUserName());
    edtOldPass = makeEdit("edtOldPass", true);
    edtNewPass = makeEdit("edtNewPass", true);
    edtNewPass2 = makeEdit("edtNewPass2", true);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名"), edtUser);
    form->addRow(QStringLiteral("原密码"), edtOldPass);
    form->addRow(QStringLiteral("新密码"), edtNewPass);
    form->addRow(QStringLiteral("确认密码"), edtNewPass2);
    auto* hint = new QLabel(
        QStringLiteral("小提示：修改用户名请在用户权限管理菜单中操作(主界面菜单：文件管理->管理用户权限)"), this);
    hint->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

TFChangePass::~TFChangePass() = default;

void TFChangePass::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    edtOldPass->setFocus();
}

bool TFChangePass::confirm()
{
    const QString user = edtUser->text().trimmed();
    const QString oldPass = edtOldPass->text().trimmed();
    const QString newPass = edtNewPass->text().trimmed();
    const QString newPass2 = edtNewPass2->text().trimmed();
    const auto refuse = [](const char* text, QLineEdit* focus) {
        Msg::warning(QString::fromUtf8(text));
        focus->setFocus();
        return false;
    };
    if (user.isEmpty())
        return refuse("请填写用户名！", edtUser);
    if (newPass.isEmpty())
        return refuse("请填写新口令！", edtNewPass);
    if (newPass2.isEmpty())
        return refuse("请再输入一遍新口令！", edtNewPass2);
    UserStore users(DM_ADOConn->ADOConn());
    const int userId = DM_ADOConn->GetLogUserId();
    if (!users.checkPassword(userId, oldPass))
        return refuse("原口令错误！", edtOldPass);
    if (newPass != newPass2)
        return refuse("两次输入的密码不同！", edtNewPass);
    QString error;
    if (!users.setPassword(userId, newPass, &error)) {
        Msg::error(error);
        return false;
    }
    Msg::info(QStringLiteral("修改完成！"));
    return true;
}

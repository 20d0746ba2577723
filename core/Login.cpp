#include "core/Login.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

QPointer<TFLogin> FLogin;

TFLogin::TFLogin(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFLogin"));
    setWindowTitle(QStringLiteral("系统登录"));

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVer"));
    DBLCB_user = new QComboBox(this);
    DBLCB_user->setObjectName(QStringLiteral("DBLCB_user"));
    Epass = new QLineEdit(this);
    Epass->setObjectName(QStringLiteral("Epass"));
    Epass->setEchoMode(QLineEdit::Password);
    cbAutoRun = new QCheckBox(QStringLiteral("开机自动运行"), this);
    cbAutoRun->setObjectName(QStringLiteral("cbAutoRun"));
    cbAutoLog = new QCheckBox(QStringLiteral("记住密码"), this);
    cbAutoLog->setObjectName(QStringLiteral("cbAutoLog"));
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
    grid->addWidget(DBLCB_user, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码"), this), 1, 0);
    grid->addWidget(Epass, 1, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(cbAutoRun);
    checks->addWidget(cbAutoLog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_version);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("* 注：初次使用，默认密码为空。"), this));
    layout->addLayout(checks);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(Epass, &QLineEdit::returnPressed, btnOK, &QPushButton::click);

    m_version->setText(DM_ADOConn->getVer());
    loadUsers();
}

TFLogin::~TFLogin() = default;

void TFLogin::loadUsers()
{
    DBLCB_user->clear();
    QSqlQuery q
        = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select user_Id, user_name from s_user order by user_Id"));
    while (q.next())
        DBLCB_user->addItem(q.value(1).toString(), q.value(0).toInt());
    if (DBLCB_user->count() > 0)
        DBLCB_user->setCurrentIndex(0);
}

bool TFLogin::selectUser(int userId)
{
    const int index = DBLCB_user->findData(userId);
    if (index < 0)
        return false;
    DBLCB_user->setCurrentIndex(index);
    return true;
}

bool TFLogin::confirm()
{
    if (DBLCB_user->currentIndex() < 0 || DBLCB_user->currentText().isEmpty()) {
        Msg::warning(QStringLiteral("请选择用户！"));
        DBLCB_user->setFocus();
        return false;
    }
    const int userId = DBLCB_user->currentData().toInt();
    const QString password = Epass->text().trimmed();
    const QString userName = DBLCB_user->currentText();
    QVariant found;
    if (password.isEmpty()) {
        found = Db::scalar(DM_ADOConn->ADOConn(),
            QStringLiteral("select user_Id from s_user where user_Id = ? and (user_Pass is null or user_Pass = '')"),
            {userId});
    } else {
        found = Db::scalar(DM_ADOConn->ADOConn(),
            QStringLiteral("select user_Id from s_user where user_Id = ? and user_Pass = ?"), {userId, password});
    }
    if (!found.isValid()) {
        Msg::warning(QStringLiteral("密码错误！"));
        Epass->setFocus();
        return false;
    }
    DM_ADOConn->setRightByUserID(QString::number(userId));
    DM_ADOConn->SetLogUserName(userName);
    setModalResult(mrOk);
    return true;
}

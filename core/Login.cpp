#include "core/Login.h"

#include "core/logic/UnitDM.h"
#include "core/logic/Users.h"
#include "platform/FindWindow.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"
#include "platform/logic/RunKey.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

QPointer<TFLogin> FLogin;

const QString TFLogin::kRunValue = QStringLiteral("STARTCRM");
const QString TFLogin::kOldRunValue = QStringLiteral("QVCRM");

namespace {
const QString kLoginIdFile = QStringLiteral("LoginUserID.ini");
const QString kInfo1 = QStringLiteral("Info1");
const QString kInfo2 = QStringLiteral("Info2");
// What the password edit shows for a remembered login; never checked as a password.
const QString kRememberedMask(8, QLatin1Char('*'));
// Eleven waits of 80 ms before a remembered login confirms itself at an automatic start.
const int kAutoConfirmMs = 11 * 80;

std::optional<QStringList> g_startArguments;
bool g_startArgumentsTaken = false;

QStringList takeStartArguments()
{
    if (g_startArgumentsTaken)
        return {};
    g_startArgumentsTaken = true;
    return g_startArguments ? *g_startArguments : QCoreApplication::arguments();
}

/** The user list; tells when its drop-down list closes. */
class LookupCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onPopupClosed;

    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onPopupClosed)
            onPopupClosed();
    }
};

/** The hourglass for the length of a scope. */
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};
} // namespace

TFLogin::TFLogin(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFLogin"));
    setWindowTitle(QStringLiteral("系统登录"));

    lblVer = new QLabel(this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    auto* users = new LookupCombo(this);
    DBLCB_user = users;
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
    tmrAutoLogin = new QTimer(this);
    tmrAutoLogin->setObjectName(QStringLiteral("tmrAutoLogin"));
    tmrAutoLogin->setSingleShot(true);
    tmrAutoLogin->setInterval(kAutoConfirmMs);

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
    layout->addWidget(lblVer);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("* 注：初次使用，默认密码为空。"), this));
    layout->addLayout(checks);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(tmrAutoLogin, &QTimer::timeout, this, &TFLogin::autoConfirm);

    connect(cbAutoRun, &QCheckBox::clicked, this, [this] {
        if (isVisible())
            FAutoRunChanged = true;
    });
    connect(cbAutoLog, &QCheckBox::clicked, this, [this] {
        if (isVisible())
            FRememberChanged = true;
    });
    users->onPopupClosed = [this] {
        if (isVisible())
            FRememberChanged = true;
    };
    connect(Epass, &QLineEdit::textEdited, this, [this] {
        m_remembered = false;
        if (isVisible())
            FRememberChanged = true;
    });
    connect(DBLCB_user, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            FLogUserChanged = true;
        // The remembered login stands for its own user only.
        if (m_remembered && selectedUserId() != m_rememberedUserId) {
            m_remembered = false;
            Epass->clear();
        }
    });

    lblVer->setText(DM_ADOConn->getVer());
    loadUsers();
    cbAutoRun->setChecked(RunKey().valueExists(kRunValue));
}

TFLogin::~TFLogin()
{
    if (m_cursorHeld)
        QApplication::restoreOverrideCursor();
}

void TFLogin::loadUsers()
{
    DBLCB_user->clear();
    QSqlQuery q
        = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select user_Id, user_name from S_User order by user_Id"));
    while (q.next())
        DBLCB_user->addItem(q.value(1).toString(), q.value(0).toInt());
    if (DBLCB_user->count() > 0)
        DBLCB_user->setCurrentIndex(0);
    if (DBLCB_user->count() > 1) {
        const int id
            = IniFile(AppInfo::appFile(kLoginIdFile)).readInteger(QStringLiteral("LOGINID"), QStringLiteral("ID"), -1);
        if (id >= 0)
            selectUser(id);
    }
}

bool TFLogin::selectUser(int userId)
{
    const int index = DBLCB_user->findData(userId);
    if (index < 0)
        return false;
    DBLCB_user->setCurrentIndex(index);
    return true;
}

int TFLogin::selectedUserId() const
{
    const QVariant id = DBLCB_user->currentData();
    return id.isValid() ? id.toInt() : -1;
}

bool TFLogin::hasInstallSwitch(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).compare(QLatin1String("/install"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TFLogin::setStartArguments(const QStringList& arguments)
{
    g_startArguments = arguments;
    g_startArgumentsTaken = false;
}

bool TFLogin::isLoginOpen()
{
    return FindWindow("TFLogin", QStringLiteral("系统登录")) != nullptr;
}

void TFLogin::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    Epass->setFocus();
    readRemembered();
    if (hasInstallSwitch(takeStartArguments()) && cbAutoLog->isChecked())
        startAutoConfirm();
    FAutoRunChanged = false;
    FRememberChanged = false;
    FLogUserChanged = false;
}

void TFLogin::readRemembered()
{
    const Registry key(DM_ADOConn->getREGKEYSTR());
    if (m_forUnlock) {
        selectUser(DM_ADOConn->GetLogUserId());
        cbAutoLog->setChecked(key.valueExists(kInfo1) && key.valueExists(kInfo2));
        return;
    }
    if (!key.valueExists(kInfo1) || !key.valueExists(kInfo2))
        return;
    bool ok = false;
    const int userId = key.readString(kInfo2).toInt(&ok);
    if (ok)
        selectUser(userId);
    m_rememberedUserId = ok ? userId : -1;
    m_rememberedToken = key.readString(kInfo1);
    Epass->setText(kRememberedMask);
    Epass->selectAll();
    m_remembered = true;
    cbAutoLog->setChecked(true);
}

void TFLogin::startAutoConfirm()
{
    if (!m_cursorHeld)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorHeld = true;
    tmrAutoLogin->start();
}

void TFLogin::autoConfirm()
{
    if (m_cursorHeld)
        QApplication::restoreOverrideCursor();
    m_cursorHeld = false;
    btnOK->click();
}

bool TFLogin::confirm()
{
    if (DBLCB_user->currentText().isEmpty() || selectedUserId() < 0) {
        Msg::warning(QStringLiteral("请选择用户！"));
        DBLCB_user->setFocus();
        return false;
    }
    WaitCursor wait;
    // The start's set-up ends before anybody logs in (it has usually ended while the user typed).
    if (!DM_ADOConn->finishSetUp()) {
        setModalResult(mrCancel);
        return false;
    }
    const int userId = selectedUserId();
    const QString password = Epass->text().trimmed();
    const QString userName = DBLCB_user->currentText();
    UserStore users(DM_ADOConn->ADOConn());
    const bool matched = m_remembered && userId == m_rememberedUserId
        ? users.checkRememberToken(userId, m_rememberedToken)
        : users.checkPassword(userId, password);
    if (!matched) {
        wait.restore();
        Msg::warning(QStringLiteral("密码错误！"));
        Epass->setFocus();
        return false;
    }
    DM_ADOConn->setLogUser(userId, userName);
    wait.restore();
    if (FAutoRunChanged)
        applyAutoRun();
    if (FRememberChanged)
        storeRemembered(userId);
    if (FLogUserChanged) {
        IniFile(AppInfo::appFile(kLoginIdFile)).writeInteger(QStringLiteral("LOGINID"), QStringLiteral("ID"), userId);
    }
    setModalResult(mrOk);
    return true;
}

void TFLogin::applyAutoRun()
{
    // The entries for all users go when we may remove them; failing that is no matter.
    RunKey allUsers(RunKey::Scope::AllUsers);
    allUsers.deleteValue(kOldRunValue);
    allUsers.deleteValue(kRunValue);

    RunKey run;
    QString error;
    if (!run.deleteValue(kOldRunValue, &error)) {
        Msg::warning(error);
        return;
    }
    if (cbAutoRun->isChecked()) {
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
        if (!run.writeValue(kRunValue, program, QStringLiteral("/install"), &error))
            Msg::warning(error);
    } else if (run.valueExists(kRunValue) && !run.deleteValue(kRunValue)) {
        Msg::warning(QStringLiteral("您需要右键以管理员身份运行系统才能取消开机自动运行。"));
    }
}

void TFLogin::storeRemembered(int userId)
{
    Registry key(DM_ADOConn->getREGKEYSTR());
    if (cbAutoLog->isChecked()) {
        key.writeString(kInfo1, UserStore(DM_ADOConn->ADOConn()).rememberToken(userId));
        key.writeString(kInfo2, QString::number(userId));
    } else {
        if (key.valueExists(kInfo1))
            key.deleteValue(kInfo1);
        if (key.valueExists(kInfo2))
            key.deleteValue(kInfo2);
    }
}

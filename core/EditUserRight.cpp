#include "core/EditUserRight.h"

#include "core/logic/UnitDM.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditUserRight> FEditUserRight;

namespace {
struct FlagBox
{
    int flag;
    const char* text;
};

struct FlagGroup
{
    const char* title;
    std::vector<FlagBox> boxes;
};

// L17 and L19 have no box; "全选" and "全不选" still set and clear them.
const FlagGroup kGroups[] = {
    {"客户管理相关权限",
        {{1, "禁止删除客户资料"}, {2, "禁止修改客户资料"}, {3, "禁止导出和打印客户资料"}, {4, "禁止导出和打印交流记录"},
            {14, "禁止查看联系电话"}, {18, "禁止管理会员卡"}}},
    {"短信管理相关权限", {{5, "禁止管理短信"}}},
    {"进销存相关权限",
        {{6, "禁止查看进货价格和修改库存"}, {7, "禁止入库登记"}, {8, "禁止查看入库单"}, {9, "禁止删除入库单"},
            {10, "禁止查看销售统计"}, {13, "禁止查看供应商信息"}, {15, "禁止销售管理"}, {16, "禁止管理费用"},
            {20, "禁止导出销售资料"}, {21, "禁止收款"}}},
    {"其它相关权限", {{11, "禁止管理登录用户权限"}, {12, "禁止备份和恢复数据库"}}},
};

const int kAllNoneLast = 19;
const QString kPasswordKept(6, QLatin1Char('*'));
} // namespace

TFEditUserRight::TFEditUserRight(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditUserRight"));
    setWindowTitle(QStringLiteral("编辑登录用户信息"));

    user_name = new QLineEdit(this);
    user_name->setObjectName(QStringLiteral("user_name"));
    user_pass = new QLineEdit(this);
    user_pass->setObjectName(QStringLiteral("user_pass"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("用户名"), user_name);
    fields->addRow(QStringLiteral("密码"), user_pass);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    for (const FlagGroup& group : kGroups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title), this);
        auto* grid = new QGridLayout(box);
        int i = 0;
        for (const FlagBox& flag : group.boxes) {
            auto* check = new QCheckBox(QString::fromUtf8(flag.text), box);
            check->setObjectName(QStringLiteral("chkL%1").arg(flag.flag));
            grid->addWidget(check, i / 2, i % 2);
            ++i;
            m_flagBoxes[size_t(flag.flag - 1)] = check;
            connect(check, &QCheckBox::toggled, this, [this, n = flag.flag](bool on) {
                if (!m_showing)
                    m_user.setFlag(n, on);
            });
        }
        layout->addWidget(box);
    }

    const auto makeButton = [this](const char* name, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        // A click leaves the focus where it is, so leaving the name edit is not a side effect of saving.
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    };
    btnAll = makeButton("btnAll", "全选");
    btnNone = makeButton("btnNone", "全不选");
    BB_append = makeButton("BB_append", "新增(&A)");
    BB_Save = makeButton("BB_Save", "保存(&S)");
    BB_Close = makeButton("BB_Close", "关闭(&X)");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAll);
    buttons->addWidget(btnNone);
    buttons->addStretch();
    buttons->addWidget(BB_append);
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);

    connect(btnAll, &QPushButton::clicked, this, [this] { setAllFlags(true); });
    connect(btnNone, &QPushButton::clicked, this, [this] { setAllFlags(false); });
    connect(BB_append, &QPushButton::clicked, this, &TFEditUserRight::append);
    connect(BB_Save, &QPushButton::clicked, this, [this] { save(); });
    connect(BB_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(user_name, &QLineEdit::editingFinished, this, [this] {
        if (!checkNameFree())
            user_name->setFocus();
    });
    connect(user_pass, &QLineEdit::textEdited, this, [this] { user_pass->setPlaceholderText(QString()); });

    showUser();
}

TFEditUserRight::~TFEditUserRight() = default;

bool TFEditUserRight::EditState(const QString& sKeyId)
{
    bool ok = false;
    const int id = sKeyId.trimmed().toInt(&ok);
    if (!ok)
        return false;
    bool hasPassword = false;
    const std::optional<UserRecord> user = UserStore(DM_ADOConn->ADOConn()).load(id, &hasPassword);
    if (!user)
        return false;
    m_user = *user;
    m_hasPassword = hasPassword;
    m_mode = Mode::Edit;
    BB_append->hide();
    showUser();
    return true;
}

void TFEditUserRight::append()
{
    m_user = UserRecord();
    m_hasPassword = false;
    m_mode = Mode::Add;
    showUser();
    user_name->setFocus();
}

void TFEditUserRight::showUser()
{
    m_showing = true;
    user_name->setText(m_user.name);
    user_pass->clear();
    user_pass->setModified(false);
    // A stored password is not shown; the mark says there is one and that it stays unless replaced.
    user_pass->setPlaceholderText(m_hasPassword ? kPasswordKept : QString());
    for (int n = 1; n <= UserRecord::kFlagCount; ++n) {
        if (QCheckBox* box = m_flagBoxes[size_t(n - 1)])
            box->setChecked(m_user.flag(n));
    }
    m_showing = false;
}

void TFEditUserRight::setAllFlags(bool on)
{
    for (int n = 1; n <= kAllNoneLast; ++n)
        m_user.setFlag(n, on);
    m_showing = true;
    for (int n = 1; n <= UserRecord::kFlagCount; ++n) {
        if (QCheckBox* box = m_flagBoxes[size_t(n - 1)])
            box->setChecked(m_user.flag(n));
    }
    m_showing = false;
}

bool TFEditUserRight::checkNameFree()
{
    // Renaming is checked as well as adding: two users of one name could not be told apart at login.
    const QString name = user_name->text().trimmed();
    if (name.isEmpty() || !UserStore(DM_ADOConn->ADOConn()).nameTaken(name, m_user.id))
        return true;
    Msg::warning(QStringLiteral("该用户名已存在。"));
    return false;
}

bool TFEditUserRight::save()
{
    const QString name = user_name->text().trimmed();
    if (name.isEmpty()) {
        Msg::warning(QStringLiteral("请填写用户名。"));
        user_name->setFocus();
        return false;
    }
    if (!checkNameFree()) {
        user_name->setFocus();
        return false;
    }
    std::optional<QString> password;
    if (m_mode == Mode::Add || user_pass->isModified())
        password = user_pass->text().trimmed();
    UserRecord user = m_user;
    user.name = name;
    QString error;
    if (!UserStore(DM_ADOConn->ADOConn()).save(user, password, &error)) {
        Msg::error(QStringLiteral("无法保存数据信息。\n\r\n\r保存出错。"));
        return false;
    }
    m_user = user;
    if (password)
        m_hasPassword = !password->isEmpty();
    m_saved = true;
    m_mode = Mode::Edit;
    showUser();
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

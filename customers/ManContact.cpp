#include "customers/ManContact.h"

#include "core/logic/UnitDM.h"
#include "platform/DbTreeView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString kRuleTitle = QStringLiteral("根据销售额自动分类客户设置");

QString appPath()
{
    return DM_ADOConn->getApplicationPath();
}

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}
} // namespace

TFManContact::TFManContact(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("管理目录"));
    m_tree = new DbTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvClass"));
    m_tree->bind(db(), Directories::treeLayout());
    m_tree->setEditable(true);
    m_sortByName = new QCheckBox(QStringLiteral("按照目录名称拼音排序"), this);
    m_sortByName->setObjectName(QStringLiteral("chkSortName"));
    m_current = new QLineEdit(this);
    m_current->setObjectName(QStringLiteral("E_Current"));
    m_current->setReadOnly(true);
    m_default = new QLineEdit(this);
    m_default->setObjectName(QStringLiteral("E_Default"));
    m_default->setReadOnly(true);
    m_rulesLabel = new QLabel(QStringLiteral("根据收款总额自动分类客户设置："), this);
    m_rulesLabel->setObjectName(QStringLiteral("lblAuto"));
    m_rules = new QTableWidget(0, 2, this);
    m_rules->setObjectName(QStringLiteral("DBGE_Auto"));
    m_rules->setHorizontalHeaderLabels({QStringLiteral("目录名称"), QStringLiteral("最低收款总额")});
    m_rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rules->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rules->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rules->verticalHeader()->setVisible(false);
    m_rules->horizontalHeader()->setStretchLastSection(true);

    struct Command
    {
        const char* name;
        const char* text;
        void (TFManContact::*slot)();
    };
    const Command treeCommands[] = {
        {"btnAddSibling", "增加同级目录", &TFManContact::addSiblingClick},
        {"btnAddChild", "增加子级目录", &TFManContact::addChildClick},
        {"btnRename", "修改所选目录", &TFManContact::renameClick},
        {"btnDelete", "删除所选目录", &TFManContact::deleteClick},
    };
    auto* treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("PM_Tree"));
    auto* buttons = new QHBoxLayout;
    for (const Command& c : treeCommands) {
        auto* button = new QPushButton(QString::fromUtf8(c.text), this);
        button->setObjectName(QString::fromLatin1(c.name));
        connect(button, &QPushButton::clicked, this, c.slot);
        buttons->addWidget(button);
        QAction* action = treeMenu->addAction(QString::fromUtf8(c.text), this, c.slot);
        action->setObjectName(QStringLiteral("N_") + QString::fromLatin1(c.name).mid(3));
    }
    treeMenu->addSeparator();
    treeMenu->addAction(QStringLiteral("设为默认目录"), this, &TFManContact::setDefaultClick)
        ->setObjectName(QStringLiteral("N_SetDefault"));
    treeMenu->addAction(QStringLiteral("取消默认目录"), this, &TFManContact::cancelDefaultClick)
        ->setObjectName(QStringLiteral("N_CancelDefault"));
    treeMenu->addAction(QStringLiteral("设置自动分类目录"), this, &TFManContact::autoSetupClick)
        ->setObjectName(QStringLiteral("N_AutoSetup"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        [this, treeMenu](const QPoint& pos) { treeMenu->popup(m_tree->viewport()->mapToGlobal(pos)); });

    auto* ruleMenu = new QMenu(this);
    ruleMenu->setObjectName(QStringLiteral("PM_Rule"));
    ruleMenu->addAction(QStringLiteral("修改"), this, &TFManContact::ruleEditClick)
        ->setObjectName(QStringLiteral("N_RuleEdit"));
    ruleMenu->addAction(QStringLiteral("删除"), this, &TFManContact::ruleDeleteClick)
        ->setObjectName(QStringLiteral("N_RuleDelete"));
    m_rules->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rules, &QWidget::customContextMenuRequested, this,
        [this, ruleMenu](const QPoint& pos) { ruleMenu->popup(m_rules->viewport()->mapToGlobal(pos)); });

    auto* tip1
        = new QLabel(QStringLiteral("小提示1：如果需要按照拼音名称排序，可以将目录名称前面加上数字，比如：01意向客户 "
                                    "02远期客户等等。并勾选“按照目录名称拼音排序”的复选框。"),
            this);
    auto* tip2 = new QLabel(QStringLiteral("小提示2：在目录上点右键选择“设置自动分类目录”，输入该目录的最低收款总额，"
                                           "客户的收款总额达到该金额时自动移入该目录。注：只有销售时才自动分类客户。"),
        this);
    for (QLabel* tip : {tip1, tip2}) {
        tip->setWordWrap(true);
        tip->setStyleSheet(QStringLiteral("color: red"));
    }

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("当前目录："), this), 0, 0);
    fields->addWidget(m_current, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("新增客户默认目录："), this), 1, 0);
    fields->addWidget(m_default, 1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_sortByName);
    right->addLayout(fields);
    right->addWidget(tip1);
    right->addWidget(tip2);
    right->addWidget(m_rulesLabel);
    right->addWidget(m_rules, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree, 1);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(720, 520);

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
        [this] { m_current->setText(m_tree->currentId() >= 0 ? m_tree->currentText() : QString()); });
    connect(m_tree, &DbTreeView::treeEdited, this, [this] {
        markTreeChanged();
        // A renamed directory goes by its new name everywhere in the window.
        m_current->setText(m_tree->currentId() >= 0 ? m_tree->currentText() : QString());
        showDefault();
        loadRules();
    });
    connect(m_sortByName, &QCheckBox::clicked, this, [this](bool checked) {
        Directories::setSortByName(appPath(), checked);
        reloadTree();
    });

    // Opening.
    m_sortByName->setChecked(Directories::sortByName(appPath()));
    reloadTree();
    showDefault();
    m_result = mrCancel;
    loadRules();
    FAutoSetupChanged = false;
}

TFManContact::~TFManContact() = default;

void TFManContact::reloadTree()
{
    m_tree->reload(m_sortByName->isChecked());
    m_tree->expandAll();
    m_tree->selectFirst();
}

void TFManContact::showDefault()
{
    const Directories::DefaultDirectory d = Directories::readDefault(appPath());
    if (d.failed) {
        Msg::plain(QStringLiteral("error code:006"));
        return;
    }
    m_default->setText(d.id && *d.id >= 0 ? Directories::nameOf(db(), *d.id) : QString());
}

void TFManContact::loadRules()
{
    m_ruleRows = Directories::rules(db());
    m_rules->setRowCount(int(m_ruleRows.size()));
    for (int r = 0; r < m_ruleRows.size(); ++r) {
        m_rules->setItem(r, 0, new QTableWidgetItem(m_ruleRows[r].nodeName));
        auto* amount = new QTableWidgetItem(QString::number(m_ruleRows[r].low, 'f', 2));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rules->setItem(r, 1, amount);
    }
    const bool any = !m_ruleRows.isEmpty();
    m_rulesLabel->setVisible(any);
    m_rules->setVisible(any);
    if (any && m_rules->currentRow() < 0)
        m_rules->setCurrentCell(0, 0);
}

void TFManContact::addSiblingClick()
{
    if (m_tree->addSibling(QStringLiteral("新目录")) >= 0)
        markTreeChanged();
}

void TFManContact::addChildClick()
{
    if (m_tree->currentId() < 0)
        return;
    const QString name = m_tree->table().text(m_tree->currentId()) + QStringLiteral("的子目录");
    if (m_tree->addChild(name) >= 0)
        markTreeChanged();
}

void TFManContact::renameClick()
{
    if (m_tree->currentId() >= 0) {
        markTreeChanged();
        m_tree->renameCurrent();
    }
}

void TFManContact::deleteClick()
{
    const int id = m_tree->currentId();
    if (id < 0)
        return;
    markTreeChanged();
    const QString name = m_tree->table().text(id);
    if (!Msg::question(QStringLiteral("确定要删除目录:") + name + QStringLiteral("？")))
        return;
    QString error;
    switch (Directories::checkDelete(db(), id, &error)) {
    case Directories::DeleteCheck::HasChildren:
        Msg::warning(QStringLiteral("该目录下有子目录，请先删除该目录下的所有子目录。"));
        return;
    case Directories::DeleteCheck::HasCustomers:
        Msg::warning(QStringLiteral("该目录下有人员数据，请先删除该目录下的人员数据。"));
        return;
    case Directories::DeleteCheck::Failed:
        Msg::plain(error);
        return;
    case Directories::DeleteCheck::Allowed:
        break;
    }
    if (!m_tree->removeCurrent(&error))
        Msg::plain(error);
}

void TFManContact::setDefaultClick()
{
    const int id = m_tree->currentId();
    if (id < 0)
        return;
    if (!Directories::writeDefault(appPath(), id)) {
        Msg::plain(QStringLiteral("error code:006"));
        return;
    }
    showDefault();
}

void TFManContact::cancelDefaultClick()
{
    if (!Directories::cancelDefault(appPath())) {
        Msg::plain(QStringLiteral("取消默认目录出错。"));
        return;
    }
    m_default->clear();
}

bool TFManContact::askAmount(const QString& prompt, const QString& preset, QString* answer)
{
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("inputAmount"));
    input.setWindowTitle(kRuleTitle);
    input.setLabelText(prompt);
    input.setTextValue(preset);
    const bool ok = input.exec() == QDialog::Accepted;
    *answer = ok ? input.textValue() : preset;
    return ok;
}

void TFManContact::autoSetupClick()
{
    const int id = m_tree->currentId();
    if (id < 0) {
        Msg::plain(QStringLiteral("请选择目录。"));
        return;
    }
    const QString name = m_tree->table().text(id);
    if (Directories::hasRule(db(), id)) {
        Msg::plain(name + QStringLiteral(" 目录已经设置。\r\n\r\n请在右下区域列表中右键修改或者删除。"));
        return;
    }
    QString answer;
    if (!askAmount(
            QStringLiteral("请输入目录 ") + name + QStringLiteral(" 最低销售金额：             "), QString(), &answer))
        return;
    const std::optional<double> amount = typedAmount(answer);
    if (!amount)
        return;
    QString error;
    if (!Directories::addRule(db(), id, *amount, &error)) {
        Msg::plain(error);
        return;
    }
    rulesChanged(true);
}

void TFManContact::ruleEditClick()
{
    const int row = m_rules->currentRow();
    if (row < 0 || row >= m_ruleRows.size())
        return;
    const Directories::AutoRule rule = m_ruleRows[row];
    QString answer;
    // Cancel answers the amount shown, which is stored again.
    askAmount(rule.nodeName + QStringLiteral(" 最低销售金额：           "), QString::number(rule.low, 'f', 2), &answer);
    if (answer.isEmpty())
        return;
    const std::optional<double> amount = typedAmount(answer);
    if (!amount)
        return;
    QString error;
    if (!Directories::updateRule(db(), rule.id, *amount, &error)) {
        Msg::plain(error);
        return;
    }
    rulesChanged(false);
}

void TFManContact::ruleDeleteClick()
{
    const int row = m_rules->currentRow();
    if (row < 0 || row >= m_ruleRows.size())
        return;
    const Directories::AutoRule rule = m_ruleRows[row];
    if (!Msg::question(QStringLiteral("确定要删除该目录：") + rule.nodeName + QStringLiteral(" 的设置？")))
        return;
    QString error;
    if (!Directories::deleteRule(db(), rule.id, &error)) {
        Msg::plain(error);
        return;
    }
    rulesChanged(true);
}

std::optional<double> TFManContact::typedAmount(const QString& answer)
{
    const std::optional<double> amount = Directories::parseAmount(answer);
    if (!amount)
        Msg::plain(QStringLiteral("输入的最低销售金额必须是数值：") + answer);
    return amount;
}

void TFManContact::rulesChanged(bool countChanged)
{
    loadRules();
    if (countChanged)
        DM_ADOConn->SetDirAutoOrNot();
    FAutoSetupChanged = true;
}

bool TFManContact::canClose()
{
    if (!FAutoSetupChanged || m_rules->isHidden())
        return true;
    for (const Directories::AutoRule& rule : std::as_const(m_ruleRows)) {
        if (rule.low == 0)
            return true;
    }
    return Msg::box(QStringLiteral("您设置的根据收款总额自动分类客户没有包含金额为0的设置，\r\n返回检查吗？\r\n\r\n"
                                   "如果没有该设置，顾客退货后有可能无法正确分类该客户，比\r\n"
                                   "如10000是金牌客户，8000是银牌客户，某顾客是金牌客户，退\r\n"
                                   "货后收款变成了7000金额，系统无法将该顾客从金牌客户转移\r\n"
                                   "到适合的分类，该顾客的目录将维持不变。"),
               MsgIcon::Question, MsgButtons::YesNo)
        != mrYes;
}

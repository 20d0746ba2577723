#include "customers/SaveAsNode.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QHash<QString, std::function<void(int)>>& owners()
{
    static QHash<QString, std::function<void(int)>> registry;
    return registry;
}
} // namespace

void TFSaveAsNode::registerOwner(const QString& ownerClass, std::function<void(int)> setGMoveNodeID)
{
    owners().insert(ownerClass.toUpper(), std::move(setGMoveNodeID));
}

TFSaveAsNode::TFSaveAsNode(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("请选择要移入的目录"));
    m_tree = new DbTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvClass"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("E_NodeName"));
    m_name->setReadOnly(true);
    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("E_NodeId"));
    m_id->setVisible(false);
    auto* move = new QPushButton(QStringLiteral("移入(&M)"), this);
    move->setObjectName(QStringLiteral("BB_Move"));
    auto* exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    exit->setObjectName(QStringLiteral("BB_Exit"));

    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("要移入的目录："), this));
    target->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(move);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(target);
    layout->addLayout(buttons);
    resize(360, 460);

    m_tree->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    m_tree->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()));
    m_tree->expandAll();
    m_tree->selectFirst();
    showCurrent();

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFSaveAsNode::showCurrent);
    connect(move, &QPushButton::clicked, this, &TFSaveAsNode::moveClick);
    connect(exit, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFSaveAsNode::~TFSaveAsNode() = default;

void TFSaveAsNode::showCurrent()
{
    const int id = m_tree->currentId();
    m_name->setText(id >= 0 ? m_tree->currentText() : QString());
    m_id->setText(id >= 0 ? QString::number(id) : QString());
}

void TFSaveAsNode::moveClick()
{
    bool ok = false;
    const int id = m_id->text().trimmed().toInt(&ok);
    if (!ok) {
        Msg::warning(QStringLiteral("请选择要移入的目录。"));
        return;
    }
    if (!Msg::question(QStringLiteral("确定要将所选记录移动到 ") + m_name->text() + QStringLiteral(" 吗？")))
        return;
    if (QWidget* owner = parentWidget()) {
        const auto handler = owners().constFind(QString::fromLatin1(owner->metaObject()->className()).toUpper());
        if (handler != owners().constEnd())
            (*handler)(id);
    }
    setModalResult(mrOk);
}

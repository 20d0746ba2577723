/*
 * Builds a modal picker over the directory tree. A change of the tree's current item fills the two
 * text boxes, and the hidden id box is what confirm() and newNodeId() read, so the choice lives
 * there and not in the tree. The OK button and a double click both go through confirm(), which
 * sets m_returnCode to mrOk; until then the window closes with mrCancel.
 */
#include "messaging/DialChangeNode.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

TFDialChangeNode::TFDialChangeNode(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFDialChangeNode"));
    setWindowTitle(QStringLiteral("请选择目标目录"));
    tvClass = new DbTreeView(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    edtNodeName = new QLineEdit(this);
    edtNodeName->setObjectName(QStringLiteral("edtNodeName"));
    edtNodeName->setReadOnly(true);
    edtNodeId = new QLineEdit(this);
    edtNodeId->setObjectName(QStringLiteral("edtNodeId"));
    edtNodeId->hide();
    BB_OK = new QPushButton(QStringLiteral("确定(&M)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_Exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    BB_Exit->setObjectName(QStringLiteral("BB_Exit"));

    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("目标的目录："), this));
    target->addWidget(edtNodeName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvClass, 1);
    layout->addLayout(target);
    layout->addWidget(edtNodeId);
    layout->addLayout(buttons);

    connect(tvClass, &QTreeWidget::currentItemChanged, this, &TFDialChangeNode::nodeChosen);
    connect(tvClass, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (confirm())
            setModalResult(m_returnCode);
    });
    // A click on the first top-level node loads the tree again.
    connect(tvClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (tvClass->topLevelItemCount() > 0 && item == tvClass->topLevelItem(0))
            reloadTree();
    });
    connect(BB_OK, &QPushButton::clicked, this, [this] {
        if (confirm())
            setModalResult(m_returnCode);
    });
    connect(BB_Exit, &QPushButton::clicked, this, [this] { setModalResult(m_returnCode); });
    reloadTree();
    m_returnCode = mrCancel;
}

// Reloading may drop the selection, so the current id is noted first and chosen again; a negative
// id means none was selected.
void TFDialChangeNode::reloadTree()
{
    const int current = tvClass->currentId();
    tvClass->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()));
    tvClass->expandAll();
    if (current >= 0)
        tvClass->setCurrentId(current);
}

// The old id is kept as trimmed text even when it is no number; the tree's selection then stays as
// it is.
void TFDialChangeNode::setNodeID(const QString& ANodeID)
{
    m_oldNodeId = ANodeID.trimmed();
    bool ok = false;
    const int id = m_oldNodeId.toInt(&ok);
    if (ok)
        tvClass->setCurrentId(id);
}

void TFDialChangeNode::nodeChosen()
{
    const int id = tvClass->currentId();
    // Without a selection both boxes are emptied, so confirm() cannot accept an earlier choice.
    edtNodeId->setText(id >= 0 ? QString::number(id) : QString());
    edtNodeName->setText(id >= 0 ? Directories::nameOf(DM_ADOConn->ADOConn(), id) : QString());
}

int TFDialChangeNode::newNodeId() const
{
    bool ok = false;
    const int id = edtNodeId->text().trimmed().toInt(&ok);
    return ok ? id : -1;
}

bool TFDialChangeNode::confirm()
{
    const QString id = edtNodeId->text().trimmed();
    if (id.isEmpty()) {
        Msg::warning(QStringLiteral("请选择要目标目录。"));
        return false;
    }
    bool ok = false;
    id.toInt(&ok);
    if (!ok) {
        Msg::warning(QStringLiteral("请选择目标目录。"));
        return false;
    }
    // Both sides are trimmed text: an old id given as " 12 " is stored as "12" and equals the
    // box's "12".
    if (id == m_oldNodeId) {
        Msg::warning(QStringLiteral("目标目录和原目录相同。"));
        return false;
    }
    if (!Msg::question(QStringLiteral("确定要更改客户目录到 ") + edtNodeName->text() + QStringLiteral(" 吗？")))
        return false;
    // Reached only after the user's yes; the caller can then read the target from newNodeId().
    m_returnCode = mrOk;
    return true;
}

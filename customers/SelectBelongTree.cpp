/*
 * Shows the customer directories as a tree of tick boxes and turns the ticks into a text of quoted
 * ids and back. The constructor loads the tree with no box ticked, SetBelongStr then ticks the ids
 * of a given text, and GetBelongStr reads the result from the boxes themselves. Two flags work
 * together: m_setting marks ticks made by code, so that m_changed records only the user's, and
 * m_changed decides how the OK button closes the window.
 */
#include "customers/SelectBelongTree.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/CardQueries.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"
#include "platform/logic/AppInfo.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

QPointer<TFSelectBelongTree> FSelectBelongTree;

TFSelectBelongTree::TFSelectBelongTree(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectBelongTree"));
    setWindowTitle(QStringLiteral("选择隶属目录"));
    resize(320, 440);
    auto* layout = new QVBoxLayout(this);
    TV_Belong = new DbTreeView(this);
    TV_Belong->setObjectName(QStringLiteral("TV_Belong"));
    TV_Belong->setHeaderHidden(true);
    TV_Belong->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    QString error;
    if (!TV_Belong->reload(Directories::sortByName(AppInfo::applicationPath()), &error))
        Msg::error(QStringLiteral("无法读取客户目录。\n\r\n\r") + error);
    m_setting = true;
    // Qt draws a box only for an item that holds a check state, so each node gets one besides the
    // checkable flag.
    for (QTreeWidgetItemIterator it(TV_Belong); *it; ++it) {
        (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
        (*it)->setCheckState(0, Qt::Unchecked);
    }
    m_setting = false;
    TV_Belong->expandAll();
    TV_Belong->selectFirst();
    layout->addWidget(TV_Belong, 1);
    // Whatever ticks a box (a click, Space) changes the choice.
    connect(TV_Belong, &QTreeWidget::itemChanged, this, [this] {
        if (!m_setting)
            m_changed = true;
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_Ok->setObjectName(QStringLiteral("BB_Ok"));
    BB_Ok->setAutoDefault(false);
    BB_Exit = new QPushButton(QStringLiteral("退出(&X)"), this);
    BB_Exit->setObjectName(QStringLiteral("BB_Exit"));
    BB_Exit->setAutoDefault(false);
    buttons->addWidget(BB_Ok);
    buttons->addWidget(BB_Exit);
    layout->addLayout(buttons);
    connect(BB_Ok, &QPushButton::clicked, this, &TFSelectBelongTree::okClick);
    connect(BB_Exit, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

void TFSelectBelongTree::SetBelongStr(const QString& ATotalStr)
{
    // setCheckState emits itemChanged at once; without the flag, loading the ticks would count as
    // a change by the user. Ticks already there stay, as this only adds.
    m_setting = true;
    for (int id : CardQueries::belongIds(ATotalStr)) {
        if (QTreeWidgetItem* item = TV_Belong->itemOf(id))
            item->setCheckState(0, Qt::Checked);
    }
    m_setting = false;
}

QString TFSelectBelongTree::GetBelongStr() const
{
    QString text;
    // The iterator also visits nodes under collapsed parents. With nothing ticked the text is
    // empty; otherwise the last id keeps its comma.
    for (QTreeWidgetItemIterator it(TV_Belong); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked)
            text += QLatin1Char('"') + QString::number(TV_Belong->idOf(*it)) + QStringLiteral("\",");
    }
    return text;
}

void TFSelectBelongTree::okClick()
{
    // A box ticked and then unticked still counts as changed, so this can return mrOk with the
    // same text as before.
    setModalResult(m_changed ? mrOk : mrCancel);
}

/*
 * Shows the lines of one saved sale in a grid that takes no edits, with a footer totalling
 * quantity, money and points. The constructor ties a SaleLinesModel to the grid once, and
 * EditState refills that model for each sale. EditState leaves the two header labels alone; their
 * texts are changed through customerLabel and saleDateLabel.
 */
#include "shop/SaleDetailFrame.h"

#include "platform/DataGrid.h"
#include "shop/ShopContext.h"
#include "shop/logic/SaleLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

TfrmSaleDetail::TfrmSaleDetail(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("frmSaleDetail"));
    // A child widget is otherwise transparent to its parent's background, and the Window colour
    // set below would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
    setPalette(p);
    lblCustom = new QLabel(QStringLiteral("客户名称"), this);
    lblCustom->setObjectName(QStringLiteral("lblCustom"));
    lblSaleDate = new QLabel(QStringLiteral("销售日期："), this);
    lblSaleDate->setObjectName(QStringLiteral("lblSaleDate"));
    m_lines = new SaleLinesModel(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_lines);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setColumnHidden(SaleLinesModel::columnTitle(SaleLinesModel::ColLastPrice), true);
    m_grid->setFooterRowCount(1);
    m_grid->setFooter(SaleLinesModel::columnTitle(SaleLinesModel::ColSize), DataGrid::FooterKind::Text,
        QStringLiteral("总计"));
    for (int c : {SaleLinesModel::ColQuantity, SaleLinesModel::ColMoney, SaleLinesModel::ColPoints})
        m_grid->setFooter(SaleLinesModel::columnTitle(c), DataGrid::FooterKind::Sum);
    auto* header = new QHBoxLayout;
    header->addWidget(lblCustom);
    header->addStretch();
    header->addWidget(lblSaleDate);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
}

// The footer and recCount are brought up to date even when loading failed, so the return value,
// not the count, tells an unreadable sale from one without lines.
bool TfrmSaleDetail::EditState(const QString& sId, int& recCount)
{
    QString error;
    const bool ok = m_lines->loadSaved(ShopContext::db(), sId, &error);
    m_grid->refreshFooter();
    recCount = m_lines->rowCount();
    return ok;
}

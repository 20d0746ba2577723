/*
 * Shows sales quantity and money per goods item, with a totals line, a record count and an export.
 * The constructor prepares the columns, the footer and the buttons; DoGroupSql loads the groups
 * for a filter and may be called again for another one. The right L20 governs the export in two
 * places: the button's state and exportClick itself. FShowSaleGroup points to the window
 * constructed last.
 */
#include "shop/ShowSaleGroup.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFShowSaleGroup> FShowSaleGroup;

using ShopWidgets::button;

TFShowSaleGroup::TFShowSaleGroup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFShowSaleGroup"));
    setWindowTitle(QStringLiteral("商品销售汇总"));
    FShowSaleGroup = this;
    resize(720, 520);
    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("GoodsNo"), QStringLiteral("货号"));
    m_model->setTitle(QStringLiteral("GoodsName"), QStringLiteral("产品名称"));
    m_model->setTitle(QStringLiteral("GoodsSize"), QStringLiteral("规格型号"));
    m_model->setTitle(QStringLiteral("SUMAMOUNT"), QStringLiteral("销售数量"));
    m_model->setTitle(QStringLiteral("SUMMONEY"), QStringLiteral("销售金额"));
    m_model->setFormat(QStringLiteral("SUMAMOUNT"), PagedQueryModel::Format::Number, 2);
    m_model->setFormat(QStringLiteral("SUMMONEY"), PagedQueryModel::Format::Money);
    // The order is taken from SaleLineQuery, which also builds the statement, so that the fields
    // it names stay in step with the columns selected there.
    m_model->setDefaultOrder(SaleLineQuery::summaryOrder());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    // Set once: the footer kind Sum stays with the column, and DoGroupSql only has to refresh it
    // after a new query.
    DBGE_List->setFooter(QStringLiteral("SUMAMOUNT"), DataGrid::FooterKind::Sum);
    DBGE_List->setFooter(QStringLiteral("SUMMONEY"), DataGrid::FooterKind::Sum);
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BB_Export = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    // Read once, when the window is built; exportClick asks again at the moment of the export.
    BB_Export->setEnabled(!ShopContext::denied("L20"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(BB_Export);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);
    connect(BB_Export, &QPushButton::clicked, this, &TFShowSaleGroup::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFShowSaleGroup::~TFShowSaleGroup()
{
    // Cleared only while it still points here, since a window opened later may have replaced it.
    if (FShowSaleGroup == this)
        FShowSaleGroup = nullptr;
}

void TFShowSaleGroup::DoGroupSql(const SaleLineQuery::Filter& filter)
{
    // Stays until the matching restore below, which is reached on success and on failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SaleLineQuery::Statement s = SaleLineQuery::summary(filter);
    // The model counts the groups and sums both footers exactly in one pass over them.
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("GoodsLibId"));
    // Comes before the message, so that the user does not answer it under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    // GoodsLibId is in the result as the model's key, not as something to read.
    DBGE_List->setColumnHidden(QStringLiteral("GoodsLibId"), true);
    DBGE_List->refreshFooter();
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFShowSaleGroup::exportClick()
{
    // exportClick is public and can be called without the button, so a disabled button alone would
    // not keep a denied user from the export.
    if (ShopContext::denied("L20"))
        return;
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

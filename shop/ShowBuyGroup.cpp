/*
 * Shows purchase totals per goods item in a grid, with a totals line, a record count and an
 * export. The constructor sets up titles, formats and buttons once; DoGroupSql then fills the
 * window for a filter and can be called again with another. The footer texts are computed apart
 * from the grid, from the same statement, so they follow the filter too. FShowBuyGroup points to
 * the window constructed last.
 */
#include "shop/ShowBuyGroup.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/RetailConfig.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFShowBuyGroup> FShowBuyGroup;

TFShowBuyGroup::TFShowBuyGroup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFShowBuyGroup"));
    setWindowTitle(QStringLiteral("商品入库汇总"));
    FShowBuyGroup = this;
    resize(760, 520);
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Group"));
    m_model->setTitle(QStringLiteral("GoodsNo"), QStringLiteral("货号"));
    m_model->setTitle(QStringLiteral("GoodsName"), QStringLiteral("产品名称"));
    m_model->setTitle(QStringLiteral("GoodsSize"), QStringLiteral("规格型号"));
    m_model->setTitle(QStringLiteral("SUMBUYAMOUNT"), QStringLiteral("入库数量"));
    m_model->setTitle(QStringLiteral("SUMBUYMONEY"), QStringLiteral("入库金额"));
    // The decimals come from the configuration in the application folder and are kept in
    // m_quantityDecimals as well, so that the footer total shows as many places as the column
    // above it.
    const int quantityDecimals = BuyCost::quantityDecimals(RetailConfig::amountDec(ShopContext::appPath()));
    m_model->setFormat(QStringLiteral("SUMBUYAMOUNT"), PagedQueryModel::Format::Number, quantityDecimals);
    m_model->setFormat(QStringLiteral("SUMBUYMONEY"), PagedQueryModel::Format::Money);
    m_model->setDefaultOrder(QStringLiteral("GoodsNo, GoodsName"));
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    m_quantityDecimals = quantityDecimals;
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* exportButton = ShopWidgets::button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = ShopWidgets::button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(exportButton);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);
    connect(exportButton, &QPushButton::clicked, this, &TFShowBuyGroup::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFShowBuyGroup::~TFShowBuyGroup()
{
    // A window opened later may have taken the pointer over; closing this one must then leave it
    // alone.
    if (FShowBuyGroup == this)
        FShowBuyGroup = nullptr;
}

void TFShowBuyGroup::DoGroupSql(const BuyList::Filter& AsqlWhere)
{
    // Override cursors stack, so this call needs its one restore below, reached whether the query
    // succeeds or not.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BuyList::Statement s = BuyList::summary(AsqlWhere);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("GoodsLibId"));
    // Restored before a failure is reported, so that the message does not stand under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    // The key must be in the result for the model, but it means nothing to the reader.
    DBGE_List->setColumnHidden(QStringLiteral("GoodsLibId"), true);
    // Both sums in one pass over the groups.
    const QStringList texts = BuyList::sumTexts(
        ShopContext::db(), s, {QStringLiteral("SUMBUYAMOUNT"), QStringLiteral("SUMBUYMONEY")}, {m_quantityDecimals, 2});
    // The texts come in the order of the fields asked for: first the quantity with
    // m_quantityDecimals places, then the money with two.
    DBGE_List->setFooter(QStringLiteral("SUMBUYAMOUNT"), DataGrid::FooterKind::Text, texts[0]);
    DBGE_List->setFooter(QStringLiteral("SUMBUYMONEY"), DataGrid::FooterKind::Text, texts[1]);
    DBGE_List->refreshFooter();
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFShowBuyGroup::exportClick()
{
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

#include "shop/ShowSaleGroup.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFShowSaleGroup> FShowSaleGroup;

using ShopWidgets::button;

TFShowSaleGroup::TFShowSaleGroup(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("sale_group"), "DBGE_List")
{
    setObjectName(QStringLiteral("TFShowSaleGroup"));
    setWindowTitle(QStringLiteral("商品销售汇总"));
    FShowSaleGroup = this;
    resize(720, 520);
    m_list.setHiddenColumns({QStringLiteral("GoodsLibId")});
    PagedQueryModel* m = model();
    m->setTitle(QStringLiteral("GoodsNo"), QStringLiteral("货号"));
    m->setTitle(QStringLiteral("GoodsName"), QStringLiteral("产品名称"));
    m->setTitle(QStringLiteral("GoodsSize"), QStringLiteral("规格型号"));
    m->setTitle(QStringLiteral("SUMAMOUNT"), QStringLiteral("销售数量"));
    m->setTitle(QStringLiteral("SUMMONEY"), QStringLiteral("销售金额"));
    m->setFormat(QStringLiteral("SUMAMOUNT"), PagedQueryModel::Format::Number, 2);
    m->setFormat(QStringLiteral("SUMMONEY"), PagedQueryModel::Format::Money);
    DataGrid* g = grid();
    g->setFooterRowCount(1);
    g->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    g->setFooter(QStringLiteral("SUMAMOUNT"), DataGrid::FooterKind::Sum);
    g->setFooter(QStringLiteral("SUMMONEY"), DataGrid::FooterKind::Sum);
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BB_Export = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    BB_Export->setEnabled(!ShopContext::denied("L20"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(BB_Export);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);
    connect(BB_Export, &QPushButton::clicked, this, &TFShowSaleGroup::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFShowSaleGroup::~TFShowSaleGroup()
{
    if (FShowSaleGroup == this)
        FShowSaleGroup = nullptr;
}

void TFShowSaleGroup::DoGroupSql(const SaleLineQuery::Filter& filter)
{
    const SaleLineQuery::Statement s = SaleLineQuery::summary(filter);
    lblCount->setText(QStringLiteral("记录数："));
    m_list.run({s.sql, s.values}, SaleLineQuery::summaryOrder() + QStringLiteral(", GoodsLibId"),
        [this](bool) { lblCount->setText(QStringLiteral("记录数：%1").arg(model()->rowCount())); });
}

void TFShowSaleGroup::exportClick()
{
    if (ShopContext::denied("L20"))
        return;
    grid()->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

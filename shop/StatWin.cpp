/*
 * Builds the menu window of the sales statistics and opens the windows behind its buttons. The
 * constructor wires each button to a click method or to close(), and each click method creates a
 * new window and runs it through ShowModal. FStatWin names the window built last until that one is
 * destroyed.
 */
#include "shop/StatWin.h"

#include "shop/CardLogQuery.h"
#include "shop/SateAreaSale.h"
#include "shop/StatCustomSale.h"
#include "shop/StatGoodsSale.h"
#include "shop/StatSaleMonth.h"

#include <QGridLayout>
#include <QPushButton>

QPointer<TFStatWin> FStatWin;

TFStatWin::TFStatWin(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFStatWin"));
    setWindowTitle(QStringLiteral("销售统计"));
    FStatWin = this;
    auto* grid = new QGridLayout(this);
    // The window is both the button's parent and the connection's context, so the buttons and the
    // slots that capture it end with it.
    const auto big = [this, grid](const char* name, const QString& text, int row, int column, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setMinimumSize(200, 64);
        b->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; font-size: 21px"));
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row, column);
    };
    big("btnGoodsSale", QStringLiteral("商品销售统计"), 0, 0, [this] { goodsClick(); });
    big("btnCustomSale", QStringLiteral("客户销售统计"), 0, 1, [this] { customClick(); });
    big("btnSaleMonth", QStringLiteral("月份销售统计"), 1, 0, [this] { monthClick(); });
    big("btnAreaSale", QStringLiteral("省份销售统计"), 1, 1, [this] { areaClick(); });
    big("btnCardLog", QStringLiteral("会员卡统计"), 2, 0, [this] { cardClick(); });
    big("btnClose", QStringLiteral("关闭"), 2, 1, [this] { close(); });
}

TFStatWin::~TFStatWin()
{
    // A window built later has taken FStatWin over, so an older one going away must leave it
    // alone.
    if (FStatWin == this)
        FStatWin = nullptr;
}

void TFStatWin::goodsClick()
{
    (new TFStatGoodsSale(this))->ShowModal();
}

void TFStatWin::customClick()
{
    (new TFStatCustomSale(this))->ShowModal();
}

void TFStatWin::monthClick()
{
    (new TFStatSaleMonth(this))->ShowModal();
}

void TFStatWin::areaClick()
{
    auto* area = new TFSateAreaSale(nullptr);
    area->statClick();
    area->ShowModal();
}

void TFStatWin::cardClick()
{
    // Members first, then the query, then the window: it opens with the query already requested.
    auto* log = new TFCardLogQuery(this);
    log->showAllMembers();
    log->queryClick();
    log->ShowModal();
}

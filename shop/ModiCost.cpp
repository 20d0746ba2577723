/*
 * Writes a new unit cost into the sales lines of one goods item, with an optional date range. The
 * caller names the item through setGoodsLibId; startClick then does the whole job: it checks the
 * right and the input, counts the sales concerned, asks the user and lets ShopLedger make the
 * change. Count and change get the same CostScope, so the question covers what is then changed.
 * m_result stays mrCancel until a change has succeeded.
 */
#include "shop/ModiCost.h"

#include "platform/CheckedDateEdit.h"
#include "platform/NumberEdit.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/ShopLedger.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFModiCost> FModiCost;

using namespace ShopWidgets;

TFModiCost::TFModiCost(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFModiCost"));
    setWindowTitle(QStringLiteral("修改成本单价"));
    FModiCost = this;
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    edtCost = new NumberEdit(this);
    edtCost->setObjectName(QStringLiteral("edtCost"));
    edtCost->setDecimals(3);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("销售日期自"), DE_Begin);
    form->addRow(QStringLiteral("至"), DE_End);
    form->addRow(QStringLiteral("成本单价"), edtCost);
    BB_Start = button(this, "BB_Start", QStringLiteral("开始修改"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Start);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Costs are purchase prices: a user who may not see them may not change them either.
    BB_Start->setEnabled(!ShopContext::denied("L6"));
    connect(BB_Start, &QPushButton::clicked, this, &TFModiCost::startClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFModiCost::~TFModiCost()
{
    // A newer window may have taken over the global pointer, so only the window it still names
    // clears it.
    if (FModiCost == this)
        FModiCost = nullptr;
}

void TFModiCost::setGoodsLibId(const QString& sGoodsLibId)
{
    // Text that is not a number becomes 0, which startClick turns away without a message.
    m_goodsLibId = sGoodsLibId.toInt();
}

bool TFModiCost::startClick()
{
    // The right is tested here as well as on the button, because startClick is public and can be
    // called directly.
    if (ShopContext::denied("L6") || m_goodsLibId <= 0)
        return false;
    // An empty box and a typed 0 are different: empty is refused, a cost of 0 is accepted.
    const QVariant cost = edtCost->value();
    if (cost.isNull()) {
        Msg::warning(QStringLiteral("请填写成本单价！"));
        edtCost->setFocus();
        return false;
    }
    if (cost.toDouble() < 0) {
        Msg::warning(QStringLiteral("成本单价不能小于0！"));
        edtCost->setFocus();
        return false;
    }
    if (LimitBoxes::refuse({{edtCost, QStringLiteral("成本单价")}}))
        return false;
    ShopLedger::CostScope scope;
    scope.goodsLibId = m_goodsLibId;
    scope.begin = dayOf(DE_Begin);
    scope.end = dayOf(DE_End);
    QString error;
    const int sales = ShopLedger::costSales(ShopContext::db(), scope, &error);
    // The error is looked at before the count, so that a failed count is not reported as "no
    // records".
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (sales == 0) {
        Msg::info(QStringLiteral("没有记录！"));
        return false;
    }
    const QString scopeText = !scope.begin.isValid() && !scope.end.isValid()
        ? QStringLiteral("没有限定销售日期，所有销售单中的该商品都将修改。\r\n")
        : QString();
    if (!Msg::question(QStringLiteral("确定要将该时间段的该商品的成本单价修改为新值吗？\r\n\r\n") + scopeText
            + QStringLiteral("将更新的销售单数：%1").arg(sales)))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ShopLedger::CostChangeResult r = ShopLedger::changeCost(ShopContext::db(), scope, cost.toDouble());
    // Restored before either message below, so that no message box opens under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        Msg::error(QStringLiteral("更新销售明细：") + r.error);
        return false;
    }
    m_result = mrOk;
    Msg::info(QStringLiteral("操作完成，更新的销售单数：%1").arg(r.sales));
    setModalResult(mrOk);
    return true;
}

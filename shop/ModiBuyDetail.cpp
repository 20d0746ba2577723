/*
 * Edits one purchase line: AppendSalve() or EditState() sets the mode, and saveClick() checks,
 * asks and stores. For a new line, a lookup or pick ends in fillFrom(), which fills the fields and
 * calls recalc() for the amount and, through refreshCost(), the cost the rule gives. m_found says
 * that goods are chosen, m_loading holds recalc() back while fields are filled, and m_costTyped
 * stops a typed cost from being replaced. Preview and save both describe the line in a
 * BuyDoors::Line, where a buySlaveId of 0 stands for a new one.
 */
#include "shop/ModiBuyDetail.h"

#include "core/logic/Money.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/DetailGoods.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyDoors.h"
#include "shop/logic/BuyLines.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleGoods.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

QPointer<TFModiBuyDetail> FModiBuyDetail;

TFModiBuyDetail::TFModiBuyDetail(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFModiBuyDetail"));
    setWindowTitle(QStringLiteral("修改入库明细"));
    FModiBuyDetail = this;
    // Serves both the quantity box and the rounding in saveClick(); with two different values the
    // stored quantity could differ from the one shown.
    m_quantityDecimals = BuyCost::quantityDecimals(RetailConfig::amountDec(ShopContext::appPath()));
    const auto line = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (readOnly)
            ShopWidgets::readOnlyLook(e);
        return e;
    };
    const auto number = [this](const char* name, int decimals) {
        auto* e = new NumberEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(decimals);
        return e;
    };
    edtGoodsNo = line("edtGoodsNo", false);
    BB_Pick = ShopWidgets::button(this, "BB_Pick", QStringLiteral("..."));
    edtGoodsName = line("edtGoodsName", true);
    edtSize = line("edtSize", true);
    edtUnit = line("edtUnit", true);
    edtAmount = number("edtAmount", m_quantityDecimals);
    edtPrice = number("edtPrice", 2);
    edtCost = number("edtCost", 2);
    edtMoney = number("edtMoney", 2);
    edtMoney->setMoney();
    ShopWidgets::readOnlyLook(edtMoney);
    edtRemark = line("edtRemark", false);
    edtRemark->setMaxLength(255);

    auto* goodsRow = new QHBoxLayout;
    goodsRow->addWidget(edtGoodsNo);
    goodsRow->addWidget(BB_Pick);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("货号"), goodsRow);
    form->addRow(QStringLiteral("产品名称"), edtGoodsName);
    form->addRow(QStringLiteral("规格型号"), edtSize);
    form->addRow(QStringLiteral("单位"), edtUnit);
    form->addRow(QStringLiteral("入库数量"), edtAmount);
    form->addRow(QStringLiteral("进货单价"), edtPrice);
    form->addRow(QStringLiteral("成本单价"), edtCost);
    form->addRow(QStringLiteral("入库金额"), edtMoney);
    form->addRow(QStringLiteral("备注"), edtRemark);
    BB_Save = ShopWidgets::button(this, "BB_Save", QStringLiteral("保存(&S)"));
    auto* closeButton = ShopWidgets::button(this, "BB_Close", QStringLiteral("关闭(&C)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BB_Save, &QPushButton::clicked, this, &TFModiBuyDetail::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(BB_Pick, &QPushButton::clicked, this, &TFModiBuyDetail::pickGoodsClick);
    // Enter looks the number up and, when it finds the goods, moves on to the quantity.
    connect(edtGoodsNo, &QLineEdit::returnPressed, this, [this] {
        goodsNoEntered();
        if (m_found)
            edtAmount->setFocus();
    });
    edtGoodsNo->installEventFilter(this);
    // QLineEdit emits textEdited for typing but not for setText(), so code that fills the fields
    // has to call recalc() itself, as fillFrom() does.
    connect(edtAmount, &QLineEdit::textEdited, this, &TFModiBuyDetail::recalc);
    connect(edtPrice, &QLineEdit::textEdited, this, &TFModiBuyDetail::recalc);
    connect(edtCost, &QLineEdit::textEdited, this, [this] { m_costTyped = true; });
    // The list type is spelled out because a braced list that mixes NumberEdit and QLineEdit
    // pointers has no single type to deduce.
    for (QLineEdit* e : std::initializer_list<QLineEdit*> {edtAmount, edtPrice, edtCost, edtRemark})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFModiBuyDetail::~TFModiBuyDetail()
{
    if (FModiBuyDetail == this)
        FModiBuyDetail = nullptr;
}

// The lookup is queued so that it runs after the focus change is over, as it may open a warning or
// the goods chooser. The modified flag keeps a number from being looked up twice: Enter clears it
// before the focus moves on to the quantity.
bool TFModiBuyDetail::eventFilter(QObject* watched, QEvent* event)
{
    // A goods number typed and left is looked up; the focus is free to go (to "关闭" too).
    if (watched == edtGoodsNo && event->type() == QEvent::FocusOut && edtGoodsNo->isEnabled()
        && edtGoodsNo->isModified())
        QMetaObject::invokeMethod(this, &TFModiBuyDetail::goodsNoEntered, Qt::QueuedConnection);
    return FormBase::eventFilter(watched, event);
}

// Leaves no goods chosen, so saveClick() refuses until a lookup or a pick has set m_found.
void TFModiBuyDetail::AppendSalve(const QString& sBuyNo)
{
    m_mode = QStringLiteral("ADD");
    m_buyNo = sBuyNo;
    m_slaveId = 0;
    m_found = false;
    edtGoodsNo->setEnabled(true);
    BB_Pick->setEnabled(true);
}

bool TFModiBuyDetail::EditState(const QString& sId)
{
    // The inner join also gives no row when the line's goods are missing from the library, so the
    // result is false then too. The cost shown is the line's CostAfter or, while that is null, the
    // BuyNowPrice of the goods.
    QSqlQuery q = Db::query(ShopContext::db(),
        QStringLiteral(
            "select l.BuyNo, l.GoodsLibId, g.GoodsNo, g.GoodsName, g.StrDef1, g.GoodsUnit, l.BuySlaveAmount, "
            "l.BuySlavePrice, l.BuySlaveMoney, l.BuySlaveRemark, g.IntDef1, coalesce(l.CostAfter, "
            "g.BuyNowPrice) from S_BuySlave l join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
            "where l.BuySlaveID = ?"),
        {sId.toInt()});
    if (!q.next())
        return false;
    m_loading = true;
    m_mode = QStringLiteral("EDIT");
    m_slaveId = sId.toInt();
    m_buyNo = q.value(0).toString();
    m_goodsLibId = q.value(1).toInt();
    m_found = true;
    edtGoodsNo->setText(q.value(2).toString());
    edtGoodsName->setText(q.value(3).toString());
    edtSize->setText(q.value(4).toString());
    edtUnit->setText(q.value(5).toString());
    // The decimals come before the values, so that price and cost go into boxes already set to the
    // precision of these goods.
    setPriceDecimals(q.value(10));
    edtAmount->setValue(q.value(6));
    edtPrice->setValue(q.value(7));
    // Shows the stored amount as it is; it is worked out again only when the quantity or price is
    // edited.
    edtMoney->setValue(q.value(8));
    edtRemark->setText(q.value(9).toString());
    m_shownCost = q.value(11);
    edtCost->setValue(m_shownCost);
    m_costTyped = false;
    // The goods of a stored line are fixed; goodsNoEntered() and pickGoodsClick() also return
    // early outside ADD mode.
    edtGoodsNo->setEnabled(false);
    BB_Pick->setEnabled(false);
    m_loading = false;
    return true;
}

// Only keeps the id; goodsNoEntered() and pickGoodsClick() load the goods after the chooser has
// returned.
void TFModiBuyDetail::SetGoodsLibId(const QString& sId)
{
    m_pickedId = sId.toInt();
}

void TFModiBuyDetail::setPriceDecimals(const QVariant& decimals)
{
    const int n = BuyCost::priceDecimals(decimals);
    edtPrice->setDecimals(n);
    edtCost->setDecimals(n);
}

void TFModiBuyDetail::fillFrom(const BuyGoodsItem& goods)
{
    m_loading = true;
    m_found = true;
    m_goodsLibId = goods.goodsLibId;
    edtGoodsNo->setText(goods.goodsNo);
    edtGoodsNo->setModified(false);
    edtGoodsName->setText(goods.goodsName);
    edtSize->setText(goods.size);
    edtUnit->setText(goods.unit);
    setPriceDecimals(goods.priceDecimals);
    // Goods without a last price start at 0 and not at null, which saveClick() would refuse as an
    // empty price.
    edtPrice->setValue(goods.lastPrice.isNull() ? QVariant(0.0) : goods.lastPrice);
    m_costTyped = false;
    m_loading = false;
    // Has to follow the reset of m_loading, or recalc() would return at once and leave the amount
    // and cost of the goods shown before.
    recalc();
}

void TFModiBuyDetail::goodsNoEntered()
{
    // Cleared first because the warning or chooser below takes the focus, and leaving the box
    // would otherwise queue a second lookup.
    edtGoodsNo->setModified(false);
    const QString no = edtGoodsNo->text().trimmed();
    if (no.isEmpty() || m_mode != QStringLiteral("ADD"))
        return;
    const QSqlDatabase db = ShopContext::db();
    // Several goods can share a number: a single hit is taken at once, while with two or more the
    // user chooses.
    const int found = SaleGoods::count(db, SaleGoods::Field::GoodsNo, SaleGoods::Match::Exact, no);
    if (found == 0) {
        m_found = false;
        Msg::warning(QStringLiteral("该货号不存在！"));
        return;
    }
    if (found == 1) {
        fillFrom(BuyGoods::byId(db, SaleGoods::findExact(db, SaleGoods::Field::GoodsNo, no).goodsLibId));
        return;
    }
    if (!DetailGoods::chooseInLibrary(this, no, m_pickedId))
        return;
    const BuyGoodsItem goods = BuyGoods::byId(db, m_pickedId);
    if (!goods.isValid()) {
        Msg::warning(QStringLiteral("该商品不存在！"));
        return;
    }
    fillFrom(goods);
}

void TFModiBuyDetail::pickGoodsClick()
{
    if (m_mode != QStringLiteral("ADD"))
        return;
    if (!DetailGoods::chooseInLibrary(this, {}, m_pickedId))
        return;
    const BuyGoodsItem goods = BuyGoods::byId(ShopContext::db(), m_pickedId);
    if (!goods.isValid()) {
        Msg::warning(QStringLiteral("该商品不存在！"));
        return;
    }
    fillFrom(goods);
}

void TFModiBuyDetail::recalc()
{
    if (m_loading)
        return;
    // A price of 2.50 and a quantity of 3 show 7.50. The amount is for display here; saveClick()
    // does not pass it on.
    edtMoney->setValue(SSWR(edtPrice->number() * edtAmount->number()));
    refreshCost();
}

void TFModiBuyDetail::refreshCost()
{
    // Once a cost is typed, m_shownCost stays too, so saveClick() compares the typed cost with the
    // last one the rule gave.
    if (!m_found || m_costTyped)
        return;
    BuyDoors::Line line;
    line.buySlaveId = m_mode == QStringLiteral("EDIT") ? m_slaveId : 0;
    line.buyNo = m_buyNo;
    line.goodsLibId = m_goodsLibId;
    line.quantity = edtAmount->number();
    line.price = edtPrice->number();
    line.costRule = BuyCost::readRule(ShopContext::appPath());
    m_shownCost = BuyDoors::previewCost(ShopContext::db(), line);
    edtCost->setValue(m_shownCost);
}

bool TFModiBuyDetail::saveClick()
{
    if (!m_found || edtGoodsName->text().isEmpty()) {
        Msg::warning(QStringLiteral("请选择入库商品！"));
        edtGoodsNo->setFocus();
        return false;
    }
    // Only an empty box counts as missing; an entered 0 passes this check.
    if (edtPrice->value().isNull()) {
        Msg::warning(QStringLiteral("请填写入库单价！"));
        edtPrice->setFocus();
        return false;
    }
    if (edtAmount->value().isNull()) {
        Msg::warning(QStringLiteral("请填写入库数量！"));
        edtAmount->setFocus();
        return false;
    }
    if (edtCost->value().isNull()) {
        Msg::warning(QStringLiteral("不填写成本单价，销售利润统计将不准确，请填写！"));
        edtCost->setFocus();
        return false;
    }
    if (LimitBoxes::refuse({{edtAmount, QStringLiteral("入库数量")}, {edtPrice, QStringLiteral("入库单价")},
            {edtCost, QStringLiteral("成本单价")}}))
        return false;
    // line.cost is set only for a typed cost that differs: with 3.50 shown, typing 3.50 again
    // leaves it unset, while typing 4.00 sets it to 4.00.
    BuyDoors::Line line;
    line.buySlaveId = m_mode == QStringLiteral("EDIT") ? m_slaveId : 0;
    line.buyNo = m_buyNo;
    line.goodsLibId = m_goodsLibId;
    // Rounded once, here: the line and the stock get the same value.
    line.quantity = BuyCost::roundTo(edtAmount->number(), m_quantityDecimals);
    line.price = BuyCost::roundTo(edtPrice->number(), edtPrice->decimals());
    line.remark = edtRemark->text();
    line.size = edtSize->text();
    line.costRule = BuyCost::readRule(ShopContext::appPath());
    // A cost the user typed, other than the one shown, becomes the line's own cost.
    if (m_costTyped && !BuyCost::sameCost(edtCost->value(), m_shownCost))
        line.cost = BuyCost::roundTo(edtCost->number(), edtCost->decimals());
    line.priceFormat = DetailGoods::priceFormat(edtPrice->decimals());
    // What the line delete and a payment beyond what is open ask about is asked here too.
    const QSqlDatabase db = ShopContext::db();
    // The refusal comes before the questions, since no answer can lift it. Nothing is stored until
    // saveLine(), so giving up at one of these steps leaves the purchase as it was.
    if (LimitBoxes::refuse(edtAmount, BuyDoors::lineRefusal(db, line)))
        return false;
    if (const std::optional<BuyDoors::StockShortfall> below = BuyDoors::lineShortfall(db, line); below
        && !Msg::questionDefaultNo(QStringLiteral("保存后，商品“%1”的库存将为%2，确定要保存吗？")
                                       .arg(below->goodsName)
                                       .arg(below->stockAfter)))
        return false;
    // With 500.00 paid and a new total of 450.00, the user is shown both sums and has to agree.
    if (const std::optional<BuyDoors::Overpaid> over = BuyDoors::lineOverpays(db, line); over
        && !Msg::questionDefaultNo(QStringLiteral("保存后应付金额为%1，将少于已付金额%2，确定要保存吗？")
                                       .arg(QString::number(over->total, 'f', 2), QString::number(over->paid, 'f', 2))))
        return false;
    int id = 0;
    const BuyDoors::Result r = BuyDoors::saveLine(db, line, Clock::now(), &id);
    if (!r.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + r.error);
        return false;
    }
    // m_mode stays ADD after a new line, so another save would send buySlaveId 0 again and add a
    // second line; disabling BB_Save below rules out that click.
    m_slaveId = id;
    m_result = mrOk;
    // Saved: the line is done; the fields stay only for reading.
    for (QWidget* w :
        std::initializer_list<QWidget*> {edtGoodsNo, BB_Pick, edtAmount, edtPrice, edtCost, edtRemark, BB_Save})
        w->setEnabled(false);
    Msg::info(QStringLiteral("保存完成！"));
    // The save stands even when some costs could not be worked out again; the user is only told
    // which goods to check.
    if (!r.costsKept.isEmpty())
        Msg::info(QStringLiteral("以下商品的成本单价无法根据入库记录重新计算，请在商品资料中核对：")
            + r.costsKept.join(QStringLiteral("、")));
    return true;
}

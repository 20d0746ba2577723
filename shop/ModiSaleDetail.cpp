/*
 * Edits one line of a saved sale, either a new one (AppendSalve) or a stored one (EditState). For
 * a new line the goods come from a typed number or the library, and both ways end in fillFrom.
 * Price, quantity and discount drive the amount through recalc, while a typed amount drives the
 * discount the other way. m_loading keeps these handlers quiet while the boxes are filled.
 * saveClick settles pending input, checks the line and passes it to SaleDoors. SetWholeRetailFlag
 * has to come before the goods are filled in, since fillFrom reads the price type.
 */
#include "shop/ModiSaleDetail.h"

#include "core/logic/Money.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/DetailGoods.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/SaleLines.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFModiSaleDetail> FModiSaleDetail;

namespace {

// A discount as typed: null for empty, or the number; `ok` false for anything else.
QVariant discountOf(const QString& text, bool* ok)
{
    *ok = true;
    // Empty is a valid entry and differs from 0: it returns null with `ok` true. "0.85" gives
    // 0.85, and "abc" gives null with `ok` false.
    if (text.trimmed().isEmpty())
        return {};
    const double v = text.trimmed().toDouble(ok);
    return *ok ? QVariant(v) : QVariant();
}

// Counterpart of discountOf: null becomes an empty box, and six significant digits without
// trailing zeros turn 0.85 into "0.85" and 0 into "0".
QString discountText(const QVariant& discount)
{
    return discount.isNull() ? QString() : QString::number(discount.toDouble(), 'g', 6);
}

} // namespace

TFModiSaleDetail::TFModiSaleDetail(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFModiSaleDetail"));
    setWindowTitle(QStringLiteral("修改销售明细"));
    FModiSaleDetail = this;
    const auto line = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    const auto number = [this](const char* name) {
        auto* e = new NumberEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(2);
        return e;
    };
    edtGoodsNo = line("edtGoodsNo", false);
    BB_Pick = new QPushButton(QStringLiteral("…"), this);
    BB_Pick->setObjectName(QStringLiteral("BB_Pick"));
    // Without this, Enter in one of the line edits could press the button when the form is a
    // dialog, although Enter is used here for the lookup and for moving on.
    BB_Pick->setAutoDefault(false);
    edtGoodsName = line("edtGoodsName", true);
    edtSize = line("edtSize", true);
    edtUnit = line("edtUnit", true);
    edtAmount = number("edtAmount");
    edtPrice = number("edtPrice");
    edtDiscount = line("edtDiscount", false);
    edtMoney = number("edtMoney");
    edtMoney->setMoney();
    edtPoint = number("edtPoint");
    edtRemark = line("edtRemark", false);
    lblPriceType = new QLabel(QStringLiteral("【零售】"), this);
    lblPriceType->setObjectName(QStringLiteral("lblPriceType"));

    auto* goodsRow = new QHBoxLayout;
    goodsRow->addWidget(edtGoodsNo);
    goodsRow->addWidget(BB_Pick);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("货号"), goodsRow);
    form->addRow(QStringLiteral("产品名称"), edtGoodsName);
    form->addRow(QStringLiteral("规格型号"), edtSize);
    form->addRow(QStringLiteral("单位"), edtUnit);
    form->addRow(QStringLiteral("销售数量"), edtAmount);
    form->addRow(QStringLiteral("销售价"), edtPrice);
    form->addRow(QStringLiteral("折扣"), edtDiscount);
    form->addRow(QStringLiteral("销售金额"), edtMoney);
    form->addRow(QStringLiteral("积分"), edtPoint);
    form->addRow(QStringLiteral("备注"), edtRemark);
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    for (QPushButton* b : {BB_Save, closeButton})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblPriceType);
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BB_Save, &QPushButton::clicked, this, &TFModiSaleDetail::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(BB_Pick, &QPushButton::clicked, this, &TFModiSaleDetail::pickGoodsClick);
    // The goods number is looked up when it is complete: on Enter or when the box is left.
    connect(edtGoodsNo, &QLineEdit::returnPressed, this, &TFModiSaleDetail::goodsNoEntered);
    edtGoodsNo->installEventFilter(this);
    // textEdited fires for the user's typing only, so values set by the code do not start a
    // recalculation. A new quantity also changes the points, a new price only the amount.
    connect(edtAmount, &QLineEdit::textEdited, this, &TFModiSaleDetail::quantityChanged);
    connect(edtPrice, &QLineEdit::textEdited, this, &TFModiSaleDetail::recalc);
    // A typed discount or amount is taken when its box is left, by Enter, Tab or the mouse alike.
    connect(edtDiscount, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when a box is left untouched. Without the test, merely
        // passing through the amount box would derive the discount anew from the amount.
        if (edtDiscount->isModified())
            discountChanged();
    });
    connect(edtMoney, &QLineEdit::editingFinished, this, [this] {
        if (edtMoney->isModified())
            amountTyped();
    });
    // Enter acts like Tab in these boxes. The goods number is not in the list because Enter starts
    // its lookup.
    for (QLineEdit* e : std::initializer_list<QLineEdit*> {edtAmount, edtPrice, edtDiscount, edtMoney, edtPoint, edtRemark})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFModiSaleDetail::~TFModiSaleDetail()
{
    // If another instance has since registered itself, its pointer must stay.
    if (FModiSaleDetail == this)
        FModiSaleDetail = nullptr;
}

bool TFModiSaleDetail::eventFilter(QObject* watched, QEvent* event)
{
    // Enter has already cleared the modified flag through goodsNoEntered, so leaving the box
    // afterwards does not look the same number up twice.
    if (watched == edtGoodsNo && event->type() == QEvent::FocusOut && edtGoodsNo->isEnabled()
        && edtGoodsNo->isModified())
        goodsNoEntered();
    return FormBase::eventFilter(watched, event);
}

void TFModiSaleDetail::SetWholeRetailFlag(int iFlag)
{
    // Changes the label and later fills only; a price already in the box is not converted. Values
    // other than 1 and 2 are shown as retail.
    m_priceType = iFlag;
    lblPriceType->setText(iFlag == 1 ? QStringLiteral("【批发】")
            : iFlag == 2                 ? QStringLiteral("【大客户】")
                                         : QStringLiteral("【零售】"));
}

void TFModiSaleDetail::AppendSalve(const QString& sSaleNo)
{
    // With m_found false, saveClick refuses until fillFrom has supplied an item. The id 0 marks a
    // line that is not stored yet.
    m_mode = QStringLiteral("ADD");
    m_saleNo = sSaleNo;
    m_slaveId = 0;
    m_found = false;
    edtGoodsNo->setEnabled(true);
    BB_Pick->setEnabled(true);
}

bool TFModiSaleDetail::EditState(const QString& sId)
{
    // The inner join means that a line whose goods item has left the library is also reported as
    // gone. Size, price and cost come from the line itself; name, unit, points per unit and price
    // decimals come from the library.
    QSqlQuery q = Db::query(ShopContext::db(),
        QStringLiteral("select l.SaleNo, l.GoodsLibId, g.GoodsNo, g.GoodsName, l.StrDef1, g.GoodsUnit, "
                       "l.SaleSlaveAmount, l.SaleSlavePrice, l.SaleSlaveDisCount, l.SaleSlaveMoney, l.SaleSlavePoint, "
                       "l.SaleSlaveRemark, g.GoodsPoint, g.IntDef1, l.srefDef1 "
                       "from S_SaleSlave l join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId where l.SaleSlaveID = ?"),
        {sId.toInt()});
    // Nothing has been touched yet at this point, so a false return leaves the form as it was.
    if (!q.next())
        return false;
    m_loading = true;
    m_mode = QStringLiteral("EDIT");
    m_slaveId = sId.toInt();
    m_saleNo = q.value(0).toString();
    m_goodsLibId = q.value(1).toInt();
    m_found = true;
    edtGoodsNo->setText(q.value(2).toString());
    edtGoodsName->setText(q.value(3).toString());
    edtSize->setText(q.value(4).toString());
    edtUnit->setText(q.value(5).toString());
    // Column 13 is read ahead of its turn so that the price box has its decimals before the price
    // is put in.
    setPriceDecimals(q.value(13));
    edtAmount->setValue(q.value(6));
    edtPrice->setValue(q.value(7));
    // A free line (discount 0) shows its 0: empty would mean full price.
    edtDiscount->setText(discountText(q.value(8)));
    edtMoney->setValue(q.value(9));
    edtPoint->setValue(q.value(10));
    edtRemark->setText(q.value(11).toString());
    // The box shows the points stored with the line. The item's current points per unit count only
    // once the quantity is edited.
    m_pointsPerUnit = q.value(12).toDouble();
    // The cost stored with the line is carried along unseen and handed back by saveClick, so
    // editing does not replace it with the library's cost.
    m_cost = q.value(14);
    // The goods of a stored line are fixed; goodsNoEntered also does nothing outside ADD mode.
    edtGoodsNo->setEnabled(false);
    BB_Pick->setEnabled(false);
    m_loading = false;
    return true;
}

void TFModiSaleDetail::SetGoodsLibId(const QString& sId)
{
    m_pickedId = sId.toInt();
}

void TFModiSaleDetail::setPriceDecimals(const QVariant& decimals)
{
    // Keeps the price between 2 and 6 decimals: null and 0 both give 2, 4 stays 4, and 9 becomes
    // 6.
    edtPrice->setDecimals(decimals.isNull() ? 2 : std::clamp(decimals.toInt(), 2, 6));
}

// Takes over a library item as a fresh line with quantity 1, the price for the current price type
// and no discount. Whatever was typed for an earlier item, the remark included, is replaced.
void TFModiSaleDetail::fillFrom(const SaleGoodsItem& goods)
{
    m_loading = true;
    m_found = true;
    m_goodsLibId = goods.goodsLibId;
    edtGoodsNo->setText(goods.goodsNo);
    // The number now in the box belongs to a known item, so leaving the box must not look it up
    // again.
    edtGoodsNo->setModified(false);
    edtGoodsName->setText(goods.goodsName);
    edtSize->setText(goods.size);
    edtUnit->setText(goods.unit);
    edtRemark->setText(goods.saleRemark);
    m_pointsPerUnit = goods.points;
    m_cost = goods.cost;
    setPriceDecimals(goods.priceDecimals);
    edtAmount->setValue(1.0);
    edtPrice->setValue(goods.priceFor(m_priceType));
    edtDiscount->clear();
    m_loading = false;
    // Has to follow the reset of m_loading, because recalc returns at once while it is set.
    recalc();
    // The quantity is 1 here, so the points of one unit are those of the line.
    edtPoint->setValue(SSWR(m_pointsPerUnit));
}

void TFModiSaleDetail::goodsNoEntered()
{
    // Cleared first, because a message box or the library window takes the focus away, and the
    // event filter would otherwise start a second lookup from within this one.
    edtGoodsNo->setModified(false);
    const QString no = edtGoodsNo->text().trimmed();
    if (no.isEmpty() || m_mode != QStringLiteral("ADD"))
        return;
    const QSqlDatabase db = ShopContext::db();
    // Goods numbers need not be unique. No match is reported, a single one is taken directly, and
    // with several the user chooses in the library, which is given the number.
    const int found = SaleGoods::count(db, SaleGoods::Field::GoodsNo, SaleGoods::Match::Exact, no);
    if (found == 0) {
        Msg::warning(QStringLiteral("该货号不存在！"));
        return;
    }
    if (found == 1) {
        fillFrom(SaleGoods::findExact(db, SaleGoods::Field::GoodsNo, no));
        return;
    }
    if (!DetailGoods::chooseInLibrary(this, no, m_pickedId))
        return;
    // The item is read afresh by its id after the choice, and an invalid result leaves the line
    // unchanged.
    const SaleGoodsItem goods = SaleGoods::byId(db, m_pickedId);
    if (!goods.isValid()) {
        Msg::warning(QStringLiteral("该商品不存在！"));
        return;
    }
    fillFrom(goods);
}

void TFModiSaleDetail::pickGoodsClick()
{
    // Opened without a goods number, unlike the choice among several matches in goodsNoEntered.
    if (!DetailGoods::chooseInLibrary(this, {}, m_pickedId))
        return;
    const SaleGoodsItem goods = SaleGoods::byId(ShopContext::db(), m_pickedId);
    if (!goods.isValid()) {
        Msg::warning(QStringLiteral("该商品不存在！"));
        return;
    }
    fillFrom(goods);
}

void TFModiSaleDetail::recalc()
{
    if (m_loading)
        return;
    bool ok = true;
    const QVariant discount = discountOf(edtDiscount->text(), &ok);
    // A discount that cannot be read counts as none for the moment; the complaint waits until
    // discountChanged runs.
    edtMoney->setValue(SaleLineMath::amount(edtPrice->number(), edtAmount->number(), ok ? discount : QVariant()));
}

void TFModiSaleDetail::quantityChanged()
{
    recalc();
    // Points follow the quantity alone, not price or discount: 3 units at 2 points each give 6. A
    // number of points typed by hand is overwritten by the next quantity edit.
    if (!m_loading)
        edtPoint->setValue(SSWR(m_pointsPerUnit * edtAmount->number()));
}

bool TFModiSaleDetail::discountChanged()
{
    // Cleared before the warning, whose box takes the focus and would make editingFinished call
    // this method again.
    edtDiscount->setModified(false);
    if (m_loading)
        return true;
    bool ok = true;
    const QVariant discount = discountOf(edtDiscount->text(), &ok);
    // Both ends are allowed: 0 is a free line and 1 the full price. An empty box passes as well.
    const bool refused = !ok || (!discount.isNull() && (discount.toDouble() < 0 || discount.toDouble() > 1));
    if (refused) {
        Msg::warning(QStringLiteral("折扣必须是0和1之间的小数！"));
        edtDiscount->setText(QStringLiteral("1"));
    }
    // The amount follows the discount, also the one put back to 1.
    recalc();
    return !refused;
}

bool TFModiSaleDetail::amountTyped()
{
    edtMoney->setModified(false);
    // Without quantity, price or amount no discount can be derived, so the typed text is left for
    // saveClick to judge.
    if (m_loading || edtAmount->value().isNull() || edtPrice->value().isNull() || edtMoney->value().isNull())
        return true;
    // The amount is money: cents, as it is saved.
    edtMoney->setValue(SSWR(edtMoney->number()));
    const double gross = edtAmount->number() * edtPrice->number();
    // With quantity 2, price 50 and a typed 85, the gross is 100 and the discount 0.85. A quantity
    // of -2 with -85 gives the same 0.85. A gross of 0 yields 0 instead of a division by zero.
    const double implied = gross == 0 ? 0 : edtMoney->number() / gross;
    if (implied < 0 || implied > 1) {
        Msg::warning(QStringLiteral("根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。"));
        // Puts back the amount that follows from price, quantity and the discount still in the
        // box.
        recalc();
        return false;
    }
    // Only the discount shown is rounded, the typed amount stays: 33.33 of 100 shows 0.33 and is
    // still saved as 33.33. recalc is not called here because it would turn the amount into 33.
    const double rounded = std::round(implied * 100.0) / 100.0;
    edtDiscount->setText(implied == 1 ? QString() : QString::number(rounded, 'g', 6));
    return true;
}

// The close button is left out, so the window can still be shut. Disabling BB_Save matters in ADD
// mode, where a second click would send another line with id 0.
void TFModiSaleDetail::disableInputs()
{
    for (QWidget* w : std::initializer_list<QWidget*> {edtGoodsNo, BB_Pick, edtAmount, edtPrice, edtDiscount,
             edtMoney, edtPoint, edtRemark, BB_Save})
        w->setEnabled(false);
}

bool TFModiSaleDetail::saveClick()
{
    // A discount or amount typed into a box the save's shortcut did not leave is taken as leaving it would; a
    // refused one stops the save, so that the user sees the line as it stands.
    if (edtDiscount->isModified() && !discountChanged())
        return false;
    if (edtMoney->isModified() && !amountTyped())
        return false;
    if (!m_found || edtGoodsName->text().isEmpty()) {
        Msg::warning(QStringLiteral("请选择销售商品！"));
        edtGoodsNo->setFocus();
        return false;
    }
    if (edtPrice->value().isNull()) {
        Msg::warning(QStringLiteral("请填写销售价！"));
        edtPrice->setFocus();
        return false;
    }
    if (edtAmount->value().isNull()) {
        Msg::warning(QStringLiteral("请填写销售数量！"));
        edtAmount->setFocus();
        return false;
    }
    // Null boxes are handled above; this check covers the size of the numbers and stops the save
    // when it refuses one.
    if (LimitBoxes::refuse({{edtAmount, QStringLiteral("销售数量")}, {edtPrice, QStringLiteral("销售价")},
            {edtMoney, QStringLiteral("销售金额")}, {edtPoint, QStringLiteral("积分")}}))
        return false;
    bool ok = true;
    const QVariant discount = discountOf(edtDiscount->text(), &ok);
    SaleDoors::Line line;
    // The id 0 makes this a new line for SaleDoors; an edited line keeps its own id.
    line.saleSlaveId = m_mode == QStringLiteral("EDIT") ? m_slaveId : 0;
    line.saleNo = m_saleNo;
    line.goodsLibId = m_goodsLibId;
    line.quantity = edtAmount->number();
    line.price = edtPrice->number();
    line.discount = ok ? discount : QVariant();
    line.money = SSWR(edtMoney->number());
    line.points = SSWR(edtPoint->number());
    line.remark = edtRemark->text();
    line.size = edtSize->text();
    line.cost = m_cost;
    line.priceFormat = DetailGoods::priceFormat(edtPrice->decimals());
    // The last check looks at the line as a whole together with the database, before anything is
    // written.
    if (LimitBoxes::refuse(edtAmount, SaleDoors::lineRefusal(ShopContext::db(), line)))
        return false;
    int id = 0;
    const ShopLedger::DoorResult r = SaleDoors::saveLine(ShopContext::db(), line, Clock::now(), &id);
    disableInputs();
    if (!r.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + r.error);
        return false;
    }
    // The window stays open after a save. slaveId() now returns the id reported by saveLine, and
    // closeResult() returns OK from here on.
    m_slaveId = id;
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

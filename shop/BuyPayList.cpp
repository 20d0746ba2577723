/*
 * Shows the payments of one purchase and lets the user add, change or delete them through a
 * second, modal window. The list holds the purchase number and the editor holds the payment id,
 * with 0 standing for a new payment; loading, saving and deleting go through BuyDoors. EditState
 * must run on the list before its buttons are used, and AppendRecieve or EditState on the editor
 * before ShowModal. A successful save ends the editor with mrOk, on which the list records the
 * change in its own result and reloads.
 */
#include "shop/BuyPayList.h"

#include "core/logic/Money.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/BuyDoors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFBuyPayList> FBuyPayList;
QPointer<TFEditBuyPayList> FEditBuyPayList;

using ShopWidgets::button;

// Hands the base form its texts, field names and the two statements, both of which take the
// purchase number as their one parameter. BUYPAYLISTID has no column title but must stay in
// rowsSql, because editClick and deleteClick read it from the current row. The coalesce calls turn
// a null total or open amount into 0.
TFBuyPayList::TFBuyPayList(QWidget* owner)
    : PaymentsForm(owner,
        {
            .objectName = QStringLiteral("TFBuyPayList"),
            .title = QStringLiteral("付款明细"),
            .size = QSize(600, 380),
            .totalLabel = "lblBuyMoney",
            .openLabel = "lblNotPay",
            .totalText = QStringLiteral("应付金额："),
            .openText = QStringLiteral("未付金额："),
            .idField = QStringLiteral("BUYPAYLISTID"),
            .dateField = QStringLiteral("BUYPAYDATE"),
            .moneyField = QStringLiteral("BUYPAYMONEY"),
            .titles = {{QStringLiteral("BUYPAYDATE"), QStringLiteral("付款日期")},
                {QStringLiteral("BUYPAYMONEY"), QStringLiteral("付款金额")},
                {QStringLiteral("BUYPAYDEF1"), QStringLiteral("录入员")},
                {QStringLiteral("BUYPAYMEMO"), QStringLiteral("备注")}},
            .rowsSql = QStringLiteral("select BUYPAYLISTID, BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1, BUYPAYMEMO "
                                      "from S_BUYPAYLIST where BUYNO = ?"),
            .totalsSql
            = QStringLiteral("select coalesce(BuyMoney, 0), coalesce(NOTPAY, 0) from S_BuyMaster where BuyNo = ?"),
        })
{
    FBuyPayList = this;
    connect(BB_Append, &QPushButton::clicked, this, &TFBuyPayList::appendClick);
    connect(BB_Edit, &QPushButton::clicked, this, &TFBuyPayList::editClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFBuyPayList::deleteClick);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFBuyPayList::editClick);
}

TFBuyPayList::~TFBuyPayList()
{
    // A newer window may have taken over the global pointer, so it is cleared only while it still
    // names this one.
    if (FBuyPayList == this)
        FBuyPayList = nullptr;
}

// Chooses the purchase that appendClick adds to, so it has to come before that click. The amount
// passed in is not used.
void TFBuyPayList::EditState(const QString& ABuyNo, double ABuyMoney)
{
    Q_UNUSED(ABuyMoney);
    m_entryNo = ABuyNo;
    reload();
}

void TFBuyPayList::appendClick()
{
    auto* editor = new TFEditBuyPayList(this);
    // The new id is read from the editor after it has closed, so it must not free itself; this
    // method deletes it instead.
    editor->setFreeOnClose(false);
    editor->AppendRecieve(m_entryNo);
    const bool saved = editor->ShowModal() == mrOk;
    const int id = editor->paymentId();
    delete editor;
    if (!saved)
        return;
    // The result stays mrOk from the first change on, even when a later edit is cancelled, so the
    // caller learns that something changed.
    m_result = mrOk;
    reload(id);
}

void TFBuyPayList::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The id is taken before the modal window opens, and nothing is read from the editor after
    // ShowModal.
    const int id = m_model->value(row, QStringLiteral("BUYPAYLISTID")).toInt();
    auto* editor = new TFEditBuyPayList(this);
    // The payment may have been deleted since the list was read. The unopened editor is then
    // deleted here and the list reloaded to drop the stale row.
    if (!editor->EditState(id)) {
        delete editor;
        Msg::plain(QStringLiteral("该付款记录已经不存在。"));
        reload();
        return;
    }
    if (editor->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    reload(id);
}

void TFBuyPayList::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const BuyDoors::Result r = BuyDoors::deletePayment(
        ShopContext::db(), m_model->value(row, QStringLiteral("BUYPAYLISTID")).toInt(), Clock::now());
    if (!r.ok)
        Msg::plain(r.error);
    else
        m_result = mrOk;
    // Reloads after a refused deletion too, so the list again shows what is stored.
    reload();
}

TFEditBuyPayList::TFEditBuyPayList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditBuyPayList"));
    setWindowTitle(QStringLiteral("付款"));
    FEditBuyPayList = this;
    edtMoney = new NumberEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setMoney();
    edtMemo = new QLineEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    edtMemo->setMaxLength(255);
    dtpDate = new DateTimeBox(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    edtOperator = new QLineEdit(this);
    edtOperator->setObjectName(QStringLiteral("edtOperator"));
    ShopWidgets::readOnlyLook(edtOperator);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("付款金额"), edtMoney);
    form->addRow(QStringLiteral("备注"), edtMemo);
    form->addRow(QStringLiteral("付款日期"), dtpDate);
    form->addRow(QStringLiteral("操作员"), edtOperator);
    auto* save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFEditBuyPayList::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // The cast gives the braced list a single element type, without which the loop would not
    // compile. Enter moves the focus on instead of saving.
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtMoney), edtMemo, dtpDate->lineEdit()})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFEditBuyPayList::~TFEditBuyPayList()
{
    if (FEditBuyPayList == this)
        FEditBuyPayList = nullptr;
}

// Sets the id to 0, which marks a new payment for saveClick, and leaves the amount empty so that
// it has to be typed.
void TFEditBuyPayList::AppendRecieve(const QString& ABuyNo)
{
    m_id = 0;
    m_buyNo = ABuyNo;
    dtpDate->setDateTime(Clock::now());
    edtMoney->setValue(QVariant());
    edtMemo->clear();
    edtOperator->setText(ShopContext::userName());
}

// Fills the boxes from the stored payment, keeping its own operator rather than the logged-in
// user. When the payment is gone, the boxes and the id stay as they were.
bool TFEditBuyPayList::EditState(int ABUYPAYLISTID)
{
    const std::optional<BuyDoors::Payment> p = BuyDoors::loadPayment(ShopContext::db(), ABUYPAYLISTID);
    if (!p)
        return false;
    m_id = p->id;
    m_buyNo = p->buyNo;
    dtpDate->setDateTime(p->date);
    edtMoney->setValue(p->money);
    edtMemo->setText(p->memo);
    edtOperator->setText(p->userName);
    return true;
}

// Checks run from the cheap ones on the boxes to those that need the database, and the question
// about overpaying comes last, once nothing else stands in the way. Each early return leaves the
// window open with the entries intact.
bool TFEditBuyPayList::saveClick()
{
    // The amount after SSWR is the one tested against 0, compared for overpaying and stored, so
    // all three agree. The limit check further down gets the number as entered.
    const double money = SSWR(edtMoney->number());
    if (money <= 0) {
        Msg::warning(QStringLiteral("付款金额必须大于0。"));
        edtMoney->setFocus();
        return false;
    }
    if (!dtpDate->dateTime().isValid()) {
        Msg::warning(QStringLiteral("请填写付款日期！"));
        dtpDate->lineEdit()->setFocus();
        return false;
    }
    // A payment is made by today: a later date would become the purchase's paid date.
    if (dtpDate->dateTime().date() > Clock::today()) {
        Msg::warning(QStringLiteral("付款日期不能晚于今天！"));
        dtpDate->lineEdit()->setFocus();
        return false;
    }
    const QSqlDatabase db = ShopContext::db();
    if (LimitBoxes::refuse(edtMoney, BuyDoors::paymentRefusal(db, m_buyNo, m_id, edtMoney->number())))
        return false;
    // The payment's own id goes along with the new amount, so the check can tell a changed payment
    // from an added one. The question defaults to No, and declining it returns to the boxes.
    if (BuyDoors::wouldOverpay(db, m_buyNo, m_id, money)
        && !Msg::questionDefaultNo(QStringLiteral("付款总金额将超过应付金额，确定要保存吗？")))
        return false;
    int id = 0;
    const BuyDoors::Result r = BuyDoors::savePayment(
        db, {m_id, m_buyNo, dtpDate->dateTime(), money, edtMemo->text(), edtOperator->text()}, Clock::now(), &id);
    if (!r.ok) {
        Msg::plain(r.error);
        return false;
    }
    // Taken over only after success: paymentId() then gives appendClick the id of the new row,
    // while a failed save leaves a new payment at 0.
    m_id = id;
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}

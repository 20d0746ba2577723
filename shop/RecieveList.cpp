/*
 * Shows the receipts of one sale and edits them through a small second window. The list hands its
 * queries and captions to PaymentsForm; adding and changing open the editor, which checks the
 * amount and writes through SaleDoors, while deleting calls SaleDoors directly. After a successful
 * change the list reloads and sets its result to mrOk, so its opener can tell that something
 * changed. EditState must name the sale before the list is used.
 */
#include "shop/RecieveList.h"

#include "core/logic/Money.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/SaleDoors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFRecieveList> FRecieveList;
QPointer<TFEditRecieveList> FEditRecieveList;

using ShopWidgets::button;

// RECIEVELISTID is selected without a caption because editClick and deleteClick read it from the
// row. The totals query returns the total first and the open amount second, and coalesce turns a
// NULL in either into 0.
TFRecieveList::TFRecieveList(QWidget* owner)
    : PaymentsForm(owner,
        {
            .objectName = QStringLiteral("TFRecieveList"),
            .title = QStringLiteral("收款明细"),
            .size = QSize(560, 380),
            .totalLabel = "lblSaleMoney",
            .openLabel = "lblNotRecieve",
            .totalText = QStringLiteral("应收金额："),
            .openText = QStringLiteral("未收金额："),
            .idField = QStringLiteral("RECIEVELISTID"),
            .dateField = QStringLiteral("RECIEVEDATE"),
            .moneyField = QStringLiteral("RECIEVEMONEY"),
            .titles = {{QStringLiteral("RECIEVEDATE"), QStringLiteral("收款日期")},
                {QStringLiteral("RECIEVEMONEY"), QStringLiteral("收款金额")},
                {QStringLiteral("RECIEVEMEMO"), QStringLiteral("备注")}},
            .rowsSql = QStringLiteral("select RECIEVELISTID, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO from S_RECIEVELIST "
                                      "where SaleNo = ?"),
            .totalsSql = QStringLiteral(
                "select coalesce(SaleMoney, 0), coalesce(NOTRECIEVEMONEY, 0) from S_SaleMaster where SaleNo = ?"),
        })
{
    FRecieveList = this;
    // The flag is read once, when the window is built. Disabling the buttons does not cover the
    // double click, which calls editClick directly, so its handler tests the same flag.
    const bool denied = ShopContext::denied("L21");
    for (QPushButton* b : {BB_Append, BB_Edit, BB_Delete})
        b->setEnabled(!denied);
    connect(BB_Append, &QPushButton::clicked, this, &TFRecieveList::appendClick);
    connect(BB_Edit, &QPushButton::clicked, this, &TFRecieveList::editClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFRecieveList::deleteClick);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, [this, denied] {
        if (!denied)
            editClick();
    });
}

TFRecieveList::~TFRecieveList()
{
    // A newer window of this class may have taken over the pointer, and closing the older one must
    // not clear it.
    if (FRecieveList == this)
        FRecieveList = nullptr;
}

void TFRecieveList::EditState(const QString& saleNo, double SaleMoney)
{
    // The caller's total is not used. The sale number must be set before reload, which lists the
    // receipts of that sale.
    Q_UNUSED(SaleMoney);
    m_entryNo = saleNo;
    reload();
}

void TFRecieveList::appendClick()
{
    auto* editor = new TFEditRecieveList;
    // The editor has to outlive its closing because receiptId is read afterwards, to reload on the
    // new row; it is therefore deleted by hand.
    editor->setFreeOnClose(false);
    editor->AppendRecieve(m_entryNo);
    const bool saved = editor->ShowModal() == mrOk;
    const int id = editor->receiptId();
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    reload(id);
}

void TFRecieveList::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    const int id = m_model->value(row, QStringLiteral("RECIEVELISTID")).toInt();
    auto* editor = new TFEditRecieveList;
    // An editor that was never shown has no closing to free it, so it is deleted here. The reload
    // then drops the vanished receipt from the list.
    if (!editor->EditState(id)) {
        delete editor;
        Msg::plain(QStringLiteral("该收款记录已经不存在。"));
        reload();
        return;
    }
    // Unlike in appendClick, nothing is read from the editor after ShowModal; the id was taken
    // from the row beforehand.
    if (editor->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    reload(id);
}

void TFRecieveList::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const ShopLedger::DoorResult r = SaleDoors::deleteReceipt(
        ShopContext::db(), m_model->value(row, QStringLiteral("RECIEVELISTID")).toInt(), Clock::now());
    if (!r.ok)
        Msg::plain(r.error);
    else
        m_result = mrOk;
    // The list is reloaded after a refusal too, so it shows what is stored now. A refusal leaves
    // m_result alone, and an earlier change still reports mrOk.
    reload();
}

TFEditRecieveList::TFEditRecieveList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditRecieveList"));
    setWindowTitle(QStringLiteral("收款"));
    FEditRecieveList = this;
    dtpDate = new DateTimeBox(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    edtMoney = new NumberEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setMoney();
    edtMemo = new QLineEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    edtMemo->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("收款日期"), dtpDate);
    form->addRow(QStringLiteral("收款金额"), edtMoney);
    form->addRow(QStringLiteral("备注"), edtMemo);
    auto* save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFEditRecieveList::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Enter moves on to the next field and does not save. The cast gives both boxes the single
    // type the initializer list needs.
    for (QLineEdit* e : {dtpDate->lineEdit(), static_cast<QLineEdit*>(edtMoney)})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFEditRecieveList::~TFEditRecieveList()
{
    if (FEditRecieveList == this)
        FEditRecieveList = nullptr;
}

void TFEditRecieveList::AppendRecieve(const QString& saleNo)
{
    // Id 0 stands for a receipt that is not stored yet; saveClick replaces it with the id that
    // saveReceipt returns.
    m_id = 0;
    m_saleNo = saleNo;
    dtpDate->setDateTime(Clock::now());
    edtMoney->setValue(QVariant());
    edtMemo->clear();
}

bool TFEditRecieveList::EditState(int RECIEVELISTID)
{
    // The receipt is loaded before any field is touched, so a missing one leaves the editor as it
    // was.
    const std::optional<SaleDoors::Receipt> r = SaleDoors::loadReceipt(ShopContext::db(), RECIEVELISTID);
    if (!r)
        return false;
    m_id = r->id;
    m_saleNo = r->saleNo;
    dtpDate->setDateTime(r->date);
    edtMoney->setValue(r->money);
    edtMemo->setText(r->memo);
    return true;
}

bool TFEditRecieveList::saveClick()
{
    // The test is made on the amount after SSWR, so an entry that SSWR turns into 0 is refused as
    // well.
    const double money = SSWR(edtMoney->number());
    if (money == 0) {
        Msg::warning(QStringLiteral("收款金额不能为0。"));
        edtMoney->setFocus();
        return false;
    }
    const QSqlDatabase db = ShopContext::db();
    // The outright refusal comes before the overpayment question, so the user is not asked to
    // confirm a receipt that would be refused anyway.
    if (LimitBoxes::refuse(edtMoney, SaleDoors::receiptRefusal(db, m_saleNo, m_id, edtMoney->number())))
        return false;
    if (SaleDoors::wouldOverpay(db, m_saleNo, m_id, money)
        && !Msg::question(QStringLiteral("收款总金额将超过应收金额，确定要保存吗？")))
        return false;
    // Without a valid date in the box the receipt is dated now.
    const QDateTime date = dtpDate->dateTime().isValid() ? dtpDate->dateTime() : Clock::now();
    int id = 0;
    const ShopLedger::DoorResult r
        = SaleDoors::saveReceipt(db, {m_id, m_saleNo, date, money, edtMemo->text()}, Clock::now(), &id);
    if (!r.ok) {
        Msg::plain(r.error);
        return false;
    }
    // The id must be kept before the window closes, as appendClick reads it through receiptId.
    // m_result is what closeResult reports.
    m_id = id;
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}

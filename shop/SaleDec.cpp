/*
 * Takes an amount from a customer's balance for one saved sale. The caller runs setDecValue before
 * showing the dialog; it presets the amount due and keeps the balance and sale number that
 * decClick checks and books with. decClick refuses what the given balance can't cover, asks, and
 * leaves the booking to ShopLedger::deduct. Only a booking that succeeded sets the remaining
 * balance and mrOk, so a dialog closed without one reports mrCancel.
 */
#include "shop/SaleDec.h"

#include "core/logic/Money.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "shop/ShopContext.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFSaleDec> FSaleDec;

TFSaleDec::TFSaleDec(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSaleDec"));
    setWindowTitle(QStringLiteral("销售扣款"));
    FSaleDec = this;
    edtDecMoney = new NumberEdit(this);
    edtDecMoney->setObjectName(QStringLiteral("edtDecMoney"));
    edtDecMoney->setMoney();
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    edtRemark->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("扣金额"), edtDecMoney);
    form->addRow(QStringLiteral("备注"), edtRemark);
    auto* dec = new QPushButton(QStringLiteral("扣款"), this);
    dec->setObjectName(QStringLiteral("BB_Dec"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&C)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    for (QPushButton* b : {dec, closeButton})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dec);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(dec, &QPushButton::clicked, this, &TFSaleDec::decClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(edtDecMoney, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFSaleDec::~TFSaleDec()
{
    // Another instance may have taken over FSaleDec since, and its pointer must survive this one's
    // end.
    if (FSaleDec == this)
        FSaleDec = nullptr;
}

// The amount due goes through SSWR here because decClick compares it by != with an entry that went
// through SSWR too.
void TFSaleDec::setDecValue(double dNeedMoney, double ARemainMoney, int customId, const QString& ASaleNo)
{
    m_need = SSWR(dNeedMoney);
    m_balance = ARemainMoney;
    m_customId = customId;
    m_saleNo = ASaleNo;
    edtDecMoney->setValue(m_need);
}

void TFSaleDec::decClick()
{
    const double amount = SSWR(edtDecMoney->number());
    if (amount == 0) {
        Msg::warning(QStringLiteral("扣款金额为0？？？"));
        return;
    }
    // A difference of exactly 0 passes, so the whole balance can be used: with 80 on the balance
    // an entry of 80 goes on, one of 100 gives -20 and is refused.
    if (SSWR(m_balance - amount) < 0) {
        Msg::warning(QStringLiteral("余额不够！"));
        return;
    }
    if (!Msg::question(amount != m_need ? QStringLiteral("消费金额和扣款金额不相等，确定要扣款吗？")
                                        : QStringLiteral("确定要扣款吗？")))
        return;
    const ShopLedger::DeductionResult r = ShopLedger::deduct(
        ShopContext::db(), {m_saleNo, amount, ShopContext::userName(), edtRemark->text()}, Clock::now());
    // A refused booking leaves the dialog open with its entries, and m_result stays mrCancel.
    if (!r.ok) {
        Msg::warning(r.error);
        return;
    }
    m_remaining = r.remaining;
    m_result = mrOk;
    Msg::info(QStringLiteral("扣款完成！\r\n\r\n扣款金额：") + ShopText::number(amount) + QStringLiteral("\r\n剩余金额：")
        + ShopText::number(r.remaining));
    setModalResult(mrOk);
}

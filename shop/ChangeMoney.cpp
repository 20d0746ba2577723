/*
 * Tops up a member's card balance from an amount and a bonus. SetValue must name the customer
 * before chargeClick can be used; that method checks the entries, asks for confirmation and writes
 * through MemberCard. Until a top-up succeeds, closing the window reports mrCancel.
 */
#include "shop/ChangeMoney.h"

#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/ShopText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFChangeMoney> FChangeMoney;

TFChangeMoney::TFChangeMoney(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFChangeMoney"));
    setWindowTitle(QStringLiteral("充值"));
    FChangeMoney = this;
    const auto money = [this](const char* name) {
        auto* e = new NumberEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMoney();
        return e;
    };
    edtOldMoney = money("edtOldMoney");
    edtOldMoney->setReadOnly(true);
    // Keeps the display-only balance out of the tab order, so the focus moves among the boxes that
    // can be filled in.
    edtOldMoney->setFocusPolicy(Qt::NoFocus);
    edtMoney = money("edtMoney");
    edtBonus = money("edtBonus");
    // The bonus starts at 0 because it is optional, while the amount starts empty.
    edtBonus->setValue(0.0);
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    edtRemark->setMaxLength(255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("目前金额"), edtOldMoney);
    form->addRow(QStringLiteral("充值金额"), edtMoney);
    form->addRow(QStringLiteral("赠送金额"), edtBonus);
    form->addRow(QStringLiteral("备注"), edtRemark);
    form->addRow(new QLabel(QStringLiteral("说明：充值总金额=充值金额+赠送"), this));
    auto* charge = new QPushButton(QStringLiteral("充值(&S)"), this);
    charge->setObjectName(QStringLiteral("BB_Save"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BB_Cancel"));
    // With autoDefault off, Enter in a box moves the focus on and does not press the top-up
    // button.
    charge->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(charge);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(charge, &QPushButton::clicked, this, &TFChangeMoney::chargeClick);
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    // Enter moves on from box to box.
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtMoney), static_cast<QLineEdit*>(edtBonus)})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

TFChangeMoney::~TFChangeMoney()
{
    if (FChangeMoney == this)
        FChangeMoney = nullptr;
}

// The balance is for display only: chargeClick does not pass it on, so an outdated figure cannot
// enter the write.
void TFChangeMoney::SetValue(int ACustomId, double AOldMoney)
{
    m_customId = ACustomId;
    edtOldMoney->setValue(AOldMoney);
}

// Goes from checks on the two numbers, through the box limits and a check against the database, to
// the question and then the write. Leaving at any point before the write stores nothing and keeps
// the window open.
void TFChangeMoney::chargeClick()
{
    const double amount = edtMoney->number();
    const double bonus = edtBonus->number();
    switch (MemberCard::check(amount, bonus)) {
    case MemberCard::TopUpCheck::Zero:
        Msg::warning(QStringLiteral("充值总金额为0，不能充值。"));
        return;
    case MemberCard::TopUpCheck::Negative:
        Msg::warning(QStringLiteral("充值金额和赠送金额都不能小于0。"));
        return;
    case MemberCard::TopUpCheck::Ok:
        break;
    }
    if (LimitBoxes::refuse({{edtMoney, QStringLiteral("充值金额")}, {edtBonus, QStringLiteral("赠送金额")}}))
        return;
    // Filled once and used for both the refusal check and the write, so what was checked is what
    // gets stored.
    MemberCard::TopUp topUp;
    topUp.customId = m_customId;
    topUp.amount = amount;
    topUp.bonus = bonus;
    topUp.userName = ShopContext::userName();
    topUp.remark = edtRemark->text();
    if (LimitBoxes::refuse(edtMoney, MemberCard::topUpRefusal(ShopContext::db(), topUp)))
        return;
    const QString amounts = QStringLiteral("充值金额：") + ShopText::number(amount) + QStringLiteral("\r\n赠送金额：")
        + ShopText::number(bonus);
    if (!Msg::question(amounts + QStringLiteral("\r\n\r\n确定充值吗？")))
        return;
    // The time is taken after the question is answered, so a dialog left open does not backdate
    // the entry.
    const MemberCard::Result result = MemberCard::topUp(ShopContext::db(), topUp, Clock::now());
    // On failure the entries stay in their boxes and the result remains mrCancel.
    if (!result.ok) {
        Msg::error(result.error);
        return;
    }
    m_result = mrOk;
    // Shows the balance returned by the write rather than adding to the figure displayed, which
    // may have been out of date.
    Msg::info(QStringLiteral("充值完成！\r\n\r\n") + amounts + QStringLiteral("\r\n最新金额：")
        + ShopText::number(result.balance));
    setModalResult(mrOk);
}

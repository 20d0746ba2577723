/*
 * Converts between a new sale total and a discount factor, each box recalculating the other from
 * the old total. setOldMoney supplies that base and must run first; confirmClick then checks the
 * new total and passes it to the owning sale window.
 */
#include "shop/CalDiscount.h"

#include "platform/NumberEdit.h"
#include "shop/EditGoodsSale.h"
#include "shop/logic/SaleSave.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFCalDiscount::TFCalDiscount(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFCalDiscount"));
    setWindowTitle(QStringLiteral("折扣换算"));
    const auto box = [this](const char* name, int decimals) {
        auto* e = new NumberEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(decimals);
        return e;
    };
    edtOldMoney = box("edtOldMoney", 2);
    edtOldMoney->setReadOnly(true);
    edtNewMoney = box("edtNewMoney", 2);
    edtDiscount = box("edtDiscount", 2);
    edtDiscount->setValue(1.0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原金额"), edtOldMoney);
    form->addRow(QStringLiteral("现金额"), edtNewMoney);
    form->addRow(QStringLiteral("折扣"), edtDiscount);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(edtNewMoney, &QLineEdit::textEdited, this, &TFCalDiscount::newMoneyEdited);
    connect(edtDiscount, &QLineEdit::textEdited, this, &TFCalDiscount::discountEdited);
    connect(ok, &QPushButton::clicked, this, &TFCalDiscount::confirmClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

// Starts with the new total equal to the old one, which matches the discount of 1.0 set in the
// constructor.
void TFCalDiscount::setOldMoney(double dMoney)
{
    m_old = SaleSave::fourDecimals(dMoney);
    edtOldMoney->setValue(m_old);
    edtNewMoney->setValue(m_old);
}

double TFCalDiscount::newMoney() const
{
    return SaleSave::fourDecimals(edtNewMoney->number());
}

// With an old total of 200, typing 150 gives 150 / 200 = 0.75. An old total of 0 cannot be divided
// by, so the discount then shows 1.0.
void TFCalDiscount::newMoneyEdited()
{
    if (m_following)
        return;
    // Marks the other box's update as the program's own, so that it cannot start a calculation
    // back into the box being typed in.
    m_following = true;
    edtDiscount->setValue(m_old == 0 ? 1.0 : SaleSave::fourDecimals(newMoney() / m_old));
    m_following = false;
}

void TFCalDiscount::discountEdited()
{
    if (m_following)
        return;
    m_following = true;
    // A null discount counts as 1.0, which brings back the old total instead of 0. With 200 and
    // 0.8 the new total becomes 160.
    const QVariant d = edtDiscount->value();
    edtNewMoney->setValue(SaleSave::fourDecimals(m_old * (d.isNull() ? 1.0 : d.toDouble())));
    m_following = false;
}

void TFCalDiscount::confirmClick()
{
    const double value = newMoney();
    if (value == 0) {
        setModalResult(mrCancel);
        return;
    }
    // Between 0 and the old total: each line's amount then shrinks by the same factor, never past 0.
    const double ratio = m_old == 0 ? -1.0 : value / m_old;
    // For 200, an entry of 150 gives 0.75 and passes, while 250 gives 1.25 and is refused. For a
    // negative total of -200, -150 also gives 0.75, but 150 gives -0.75 and is refused. An old
    // total of 0 yields -1, so a nonzero entry is refused as well.
    if (ratio <= 0 || ratio > 1) {
        Msg::warning(QStringLiteral("现金额必须在0和原金额之间。"));
        edtNewMoney->setFocus();
        return;
    }
    // With another kind of parent the amount is passed to nobody, and the window still closes with
    // OK.
    if (auto* sale = qobject_cast<TFEditGoodsSale*>(parentWidget()))
        sale->setNewMoney(value);
    setModalResult(mrOk);
}

#include "core/InputCardSN.h"

#include "core/MainUnit.h"
#include "platform/SingleLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFInputCardSN> FInputCardSN;

TFInputCardSN::TFInputCardSN(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFInputCardSN"));
    setWindowTitle(QStringLiteral("输入会员卡号"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("请输入会员编号"), this);
    layout->addWidget(prompt);
    edtCardSN = new QLineEdit(this);
    edtCardSN->setObjectName(QStringLiteral("edtCardSN"));
    edtCardSN->setMaxLength(50);
    SingleLine::guard(edtCardSN);
    layout->addWidget(edtCardSN);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Cancel);
    layout->addLayout(buttons);
    connect(BB_OK, &QPushButton::clicked, this, &TFInputCardSN::okClick);
    connect(BB_Cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    resize(300, 120);
}

void TFInputCardSN::okClick()
{
    if (FMainFrm)
        FMainFrm->setcardSN(edtCardSN->text().trimmed());
    setModalResult(mrOk);
}

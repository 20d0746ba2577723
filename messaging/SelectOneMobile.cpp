/*
 * Offers phone names in a drop-down list and closes with OK once one is chosen. The caller fills
 * cbbWifiList before showing the window and reads the choice from it afterwards, so the window has
 * to outlive its own closing. confirm() guards the OK button, while the close button bypasses it.
 */
#include "messaging/SelectOneMobile.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFSelectOneMobile> FSelectOneMobile;

TFSelectOneMobile::TFSelectOneMobile(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectOneMobile"));
    setWindowTitle(QStringLiteral("请选择手机"));
    // The caller reads the choice after the window closed, then frees it.
    setFreeOnClose(false);
    cbbWifiList = new QComboBox(this);
    cbbWifiList->setObjectName(QStringLiteral("cbbWifiList"));
    // With typing disabled, the current text can come from the list entries alone.
    cbbWifiList->setEditable(false);
    cbbWifiList->setMinimumWidth(220);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("手机列表"), this));
    row->addWidget(cbbWifiList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (confirm())
            setModalResult(mrOk);
    });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

TFSelectOneMobile::~TFSelectOneMobile() = default;

// Tests the text rather than the index, so an empty list, no selection and a blank entry are all
// refused. The window then stays open with the focus on the list.
bool TFSelectOneMobile::confirm()
{
    if (cbbWifiList->currentText().isEmpty()) {
        Msg::info(QStringLiteral("请选择手机。"));
        cbbWifiList->setFocus();
        return false;
    }
    return true;
}

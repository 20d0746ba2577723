#include "core/ExpExcelType.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFExpExcelType::TFExpExcelType(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("导出Excel"));
    m_fast = new QRadioButton(QStringLiteral("快速导出"), this);
    m_fast->setObjectName(QStringLiteral("rbFast"));
    m_fast->setChecked(true);
    m_slow = new QRadioButton(QStringLiteral("慢速导出"), this);
    m_slow->setObjectName(QStringLiteral("rbSlow"));
    m_memo = new QCheckBox(QStringLiteral("将销售明细和交流记录导出到备注"), this);
    m_memo->setObjectName(QStringLiteral("chkMemo"));
    m_memo->setEnabled(false);
    auto* tip
        = new QLabel(QStringLiteral("小提示：\r\n1、少部分用户由于office系统问题导致快速导出失败，请选择慢速导出。\r\n"
                                    "2、将销售明细和交流记录导出到备注功能，只适应于慢速导出。"),
            this);
    tip->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BB_Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fast);
    layout->addWidget(m_slow);
    layout->addWidget(m_memo);
    layout->addWidget(tip);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFExpExcelType::~TFExpExcelType() = default;

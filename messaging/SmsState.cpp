#include "messaging/SmsState.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFSmsState> FSmsState;

TFSmsState::TFSmsState(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSmsState"));
    setWindowTitle(QStringLiteral("短信发送"));
    setFreeOnClose(false);
    resize(800, 560);

    BB_DealSms = new QPushButton(QStringLiteral("开始发送"), this);
    BB_DealSms->setObjectName(QStringLiteral("BB_DealSms"));
    BB_stop = new QPushButton(QStringLiteral("停止发送"), this);
    BB_stop->setObjectName(QStringLiteral("BB_stop"));
    BB_stop->setEnabled(false);
    connect(BB_stop, &QPushButton::clicked, this, &TFSmsState::BB_stopClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_DealSms);
    buttons->addWidget(BB_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(buttons);
}

TFSmsState::~TFSmsState() = default;

void TFSmsState::BB_stopClick()
{
    // With no worker running the buttons simply return to idle.
    BB_stop->setEnabled(false);
    BB_DealSms->setEnabled(true);
}

void TFSmsState::closeEvent(QCloseEvent* event)
{
    // The close box only hides the outbox.
    event->ignore();
    hide();
}

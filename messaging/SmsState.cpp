#include "messaging/SmsState.h"

#include <QCloseEvent>

QPointer<TFSmsState> FSmsState;

TFSmsState::TFSmsState(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSmsState"));
    setWindowTitle(QStringLiteral("短信发送"));
    setFreeOnClose(false);
    resize(800, 560);
}

TFSmsState::~TFSmsState() = default;

void TFSmsState::closeEvent(QCloseEvent* event)
{
    // The close box only hides the outbox.
    event->ignore();
    hide();
}

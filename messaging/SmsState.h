#pragma once

#include "platform/FormBase.h"

#include <QPointer>

/** The outbox: owns every phone, modem and device connection; lives hidden until the program ends. */
class TFSmsState : public FormBase
{
    Q_OBJECT
public:
    explicit TFSmsState(QWidget* owner = nullptr);
    ~TFSmsState() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern QPointer<TFSmsState> FSmsState;

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QPushButton;

/** The outbox: owns every phone, modem and device connection; lives hidden until the program ends. */
class TFSmsState : public FormBase
{
    Q_OBJECT
public:
    explicit TFSmsState(QWidget* owner = nullptr);
    ~TFSmsState() override;

    /// A sending worker runs while "开始发送" is disabled; other windows read the state from it.
    QPushButton* BB_DealSms = nullptr;
    QPushButton* BB_stop = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BB_stopClick();
};

extern QPointer<TFSmsState> FSmsState;

#pragma once

#include "messaging/PhoneTransferSteps.h"

#include <QPointer>

/**
 * "下载短信息": fetches the text messages of a period from a phone that runs the companion app on the local network,
 * keeps them in "testdownsms.xml" and stores them with the received messages.
 */
class TFDownFlexSms : public PhoneTransferSteps::DownloadWindow
{
    Q_OBJECT
public:
    explicit TFDownFlexSms(QWidget* owner = nullptr);
    ~TFDownFlexSms() override;

    void downloadClick() override;
};

extern QPointer<TFDownFlexSms> FDownFlexSms;

#pragma once

#include "messaging/PhoneTransferSteps.h"

#include <QPointer>

/**
 * "下载手机通讯录": fetches the contacts of a phone that runs the companion app on the local network, keeps them in
 * "zdownpb.xml" and hands them to the phone-book import.
 */
class TFDownFlexPB : public PhoneTransferSteps::DownloadWindow
{
    Q_OBJECT
public:
    explicit TFDownFlexPB(QWidget* owner = nullptr);
    ~TFDownFlexPB() override;

    void downloadClick() override;
};

extern QPointer<TFDownFlexPB> FDownFlexPB;

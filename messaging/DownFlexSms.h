#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QPushButton;
class QRadioButton;

/**
 * "下载短信息": fetches the text messages of a period from a phone that runs the companion app on the local network,
 * keeps them in "testdownsms.xml" and stores them with the received messages.
 */
class TFDownFlexSms : public FormBase
{
    Q_OBJECT
public:
    explicit TFDownFlexSms(QWidget* owner = nullptr);
    ~TFDownFlexSms() override;

    /// The opener's cell: -1 at once, the chosen phone kind (0) once a download was started.
    void setSelectPointer(int* pSelectindex);
    /// "开始下载": the period, the phone, the messages.
    void downloadClick();

    QRadioButton* rbAndroid = nullptr;
    QPushButton* BB_Down = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    void finishDownload();

    int* m_select = nullptr;
};

extern QPointer<TFDownFlexSms> FDownFlexSms;

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QPushButton;
class QRadioButton;

/**
 * "下载手机通讯录": fetches the contacts of a phone that runs the companion app on the local network, keeps them in
 * "zdownpb.xml" and hands them to the phone-book import.
 */
class TFDownFlexPB : public FormBase
{
    Q_OBJECT
public:
    explicit TFDownFlexPB(QWidget* owner = nullptr);
    ~TFDownFlexPB() override;

    /// The opener's cell: -1 at once, the chosen phone kind (0) once a download was started.
    void setSelectPointer(int* pSelectindex);
    /// "开始下载".
    void downloadClick();

    QRadioButton* rbAndroid = nullptr;
    QPushButton* BB_Down = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    void finishDownload();

    int* m_select = nullptr;
};

extern QPointer<TFDownFlexPB> FDownFlexPB;

#pragma once

#include "messaging/logic/PhoneRecords.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class QLabel;
class QPushButton;
class QStandardItemModel;

/**
 * "将客户资料上传到手机": the customers the customer list wrote into "upnookpbxml.xml", editable, uploaded into the
 * contacts of a phone that runs the companion app, leaving out those the phone has already.
 */
class TFuploadNokiaPB : public FormBase
{
    Q_OBJECT
public:
    explicit TFuploadNokiaPB(QWidget* owner = nullptr);
    ~TFuploadNokiaPB() override;

    /// The phone kind; 3 (the phone link) is the only one that uploads.
    void SetWinPB(int mobileType);
    /// "开始上传到手机".
    void uploadClick();

    /// The rows of the list as they stand (edits included).
    QList<PhoneRecords::Contact> rows() const;

    DataGrid* DBGE_List = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblLastUp = nullptr;
    QPushButton* BB_Upload = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    void showCount();

    QStandardItemModel* m_model = nullptr;
    int m_mobileType = 0;
};

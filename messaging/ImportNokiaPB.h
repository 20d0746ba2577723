#pragma once

#include "messaging/logic/PhoneRecords.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class DbTreeView;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

/**
 * "将手机通讯录导入到系统中": shows the downloaded contacts and adds them as customers of a chosen directory, leaving
 * out those the customer book has already (by mobile number, or by name and phone).
 */
class TFImportNokiaPB : public FormBase
{
    Q_OBJECT
public:
    explicit TFImportNokiaPB(QWidget* owner = nullptr);
    ~TFImportNokiaPB() override;

    /// The phone book to import (kmt_pb).
    void setContacts(const QList<PhoneRecords::Contact>& contacts);
    /// Phone books of the companion app: no birthday and usual phone, the fax is the work fax.
    void SetAndroidPB();
    /// "开始导入".
    void importClick();

    /// The directory the contacts go to (-1: none chosen).
    int classId() const;
    void chooseDirectory(int classId);

    DataGrid* DBGE_List = nullptr;
    DbTreeView* treeClass = nullptr;
    QLineEdit* E_className = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* BB_Import = nullptr;
    QPushButton* BB_Close = nullptr;

private:
    QStandardItemModel* m_model = nullptr;
    QList<PhoneRecords::Contact> m_contacts;
};

extern QPointer<TFImportNokiaPB> FImportNokiaPB;

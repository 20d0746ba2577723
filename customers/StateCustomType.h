#pragma once

#include "customers/logic/CustomerGroups.h"
#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class QPushButton;
class QRadioButton;
class QStandardItemModel;

/**
 * "客户类型统计": customers counted by type, trade, city or province, optionally for a range of registration dates,
 * with the total under the counts.
 */
class TFStateCustomType : public FormBase
{
    Q_OBJECT
public:
    explicit TFStateCustomType(QWidget* owner = nullptr);
    ~TFStateCustomType() override;

    /// "统计(&S)" and each grouping chosen.
    void statClick();
    CustomerGroups::Grouping grouping() const;

    QRadioButton* rbType = nullptr;
    QRadioButton* rbTrade = nullptr;
    QRadioButton* rbCity = nullptr;
    QRadioButton* rbProvince = nullptr;
    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QPushButton* BB_Stat = nullptr;
    QPushButton* BB_Close = nullptr;
    DataGrid* DBGE_List = nullptr;
    QStandardItemModel* table() const { return m_table; }

private:
    QStandardItemModel* m_table = nullptr;
};

extern QPointer<TFStateCustomType> FStateCustomType;

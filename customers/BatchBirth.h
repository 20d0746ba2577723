#pragma once

#include "customers/logic/CustomerQueries.h"
#include "platform/FormBase.h"

#include <QPointer>

class BatchBirthModel;
class DataGrid;
class QLabel;
class QPushButton;

/**
 * "批量修改生日": birthdays, lunar birthdays and birthday reminders of the customers of a condition that have no
 * birthday reminder yet. Nothing is written until "保存(&S)".
 */
class TFBatchBirth : public FormBase
{
    Q_OBJECT
public:
    /// Opens the grid over the customers of the condition (of the customer list's query) without a reminder.
    explicit TFBatchBirth(const SqlCondition& condition, QWidget* owner = nullptr);
    ~TFBatchBirth() override;

    /// Shows the customers of another condition that have no reminder; edits not saved are dropped.
    void setBirthSql(const SqlCondition& condition);

    DataGrid* grid() const { return DBGE_List; }
    BatchBirthModel* model() const { return m_model; }

    /// "设置提前提醒天数...": asks for the days; `leadDays` does the rest with the answer.
    void leadClick();
    /// Gives every row with a birthday the typed lead time; an empty answer does nothing.
    bool leadDays(const QString& answer);
    /// "保存(&S)": true when everything is on file.
    bool saveClick();

private:
    void commitOpenEditor();
    void showCount();

    DataGrid* DBGE_List = nullptr;
    BatchBirthModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
    QPushButton* btnAllSolar = nullptr;
    QPushButton* btnAllLunar = nullptr;
    QPushButton* btnLead = nullptr;
};

extern QPointer<TFBatchBirth> FBatchBirth;

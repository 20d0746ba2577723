#pragma once

#include "customers/logic/CustomerQueries.h"
#include "platform/FormBase.h"

#include <QPointer>

class BatchEditModel;
class DataGrid;
class QAbstractItemDelegate;
class QLabel;
class QPushButton;

/** "批量修改客户资料": the customers of a condition in an editable grid, saved in one batch. */
class TFBatchEdit : public FormBase
{
    Q_OBJECT
public:
    /// Opens the grid over the customers that the condition (of the customer list's query) finds.
    explicit TFBatchEdit(const SqlCondition& condition, QWidget* owner = nullptr);
    ~TFBatchEdit() override;

    /// Shows the customers of another condition; edits not saved are dropped.
    void SetAdoSql(const SqlCondition& condition);

    DataGrid* grid() const { return DBGE_list; }
    BatchEditModel* model() const { return m_model; }
    /// "保存(&S)": writes the edits; true when they are on file.
    bool saveClick();

private:
    void applyLayout();
    void showCount();
    void commitOpenEditor();

    DataGrid* DBGE_list = nullptr;
    BatchEditModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
    QAbstractItemDelegate* m_priceKind = nullptr;
};

extern QPointer<TFBatchEdit> FBatchEdit;

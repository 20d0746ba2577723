#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class GoodsBatchModel;
class QLabel;

/**
 * "批量修改商品信息": the goods of a type (or all goods) in one editable grid; "保存(&S)" checks every changed
 * row by the goods editor's rules and writes the changed rows together. Rows are neither added nor removed here.
 */
class TFBatchGoodsLib : public FormBase
{
    Q_OBJECT
public:
    explicit TFBatchGoodsLib(QWidget* owner = nullptr);
    ~TFBatchGoodsLib() override;

    /// -1 lists all goods, any other value the goods filed directly under that type.
    void SetADOSql(int iTypeID);
    /// "保存(&S)"; true when the changes were written.
    bool saveClick();

    GoodsBatchModel* model() const { return m_model; }
    DataGrid* grid() const { return m_grid; }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout();

    DataGrid* m_grid = nullptr;
    GoodsBatchModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    int m_result = mrCancel;
    bool gGLChanged = false;
    bool m_shown = false;
};

extern QPointer<TFBatchGoodsLib> FBatchGoodsLib;

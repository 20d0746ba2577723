#pragma once

#include "platform/FormBase.h"

class DataGrid;
class PagedQueryModel;
class QComboBox;
class QLabel;
class QLineEdit;

/**
 * "显示销售明细": the sale lines of one customer, newest first, searchable by goods name and goods number. Shown
 * without blocking, on top of the other windows; frees itself when closed.
 */
class TFShowCustomSaleList : public FormBase
{
    Q_OBJECT
public:
    explicit TFShowCustomSaleList(QWidget* owner = nullptr);
    ~TFShowCustomSaleList() override;

    void setCustomSaleList(int ACustomId, const QString& ACustomName);
    /// "快速查找(&F)".
    void findClick();

    DataGrid* grid() const { return m_grid; }
    PagedQueryModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_customId = -1;
    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QComboBox* cbbGoodsName = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QLabel* lblCount = nullptr;
};

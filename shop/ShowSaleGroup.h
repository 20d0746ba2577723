#pragma once

#include "platform/FormBase.h"
#include "shop/StatSupport.h"
#include "shop/logic/SaleLineQuery.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLabel;
class QPushButton;

/** "商品销售汇总": quantity and money per goods item of the sale lines under a filter. */
class TFShowSaleGroup : public FormBase
{
    Q_OBJECT
public:
    explicit TFShowSaleGroup(QWidget* owner = nullptr);
    ~TFShowSaleGroup() override;

    /// Sums the lines of this filter per goods item, in one pass on a worker; the grid fills when it answers.
    void DoGroupSql(const SaleLineQuery::Filter& filter);
    void exportClick();

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }

private:
    StatList m_list;
    QLabel* lblCount = nullptr;
    QPushButton* BB_Export = nullptr;
};

extern QPointer<TFShowSaleGroup> FShowSaleGroup;

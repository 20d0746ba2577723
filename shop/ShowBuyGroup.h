#pragma once

#include "platform/FormBase.h"
#include "shop/logic/BuyList.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLabel;

/** "商品入库汇总": quantity and amount bought per goods item for the conditions of the list or the line query. */
class TFShowBuyGroup : public FormBase
{
    Q_OBJECT
public:
    explicit TFShowBuyGroup(QWidget* owner = nullptr);
    ~TFShowBuyGroup() override;

    void DoGroupSql(const BuyList::Filter& AsqlWhere);
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

private:
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    int m_quantityDecimals = 2;
};

extern QPointer<TFShowBuyGroup> FShowBuyGroup;

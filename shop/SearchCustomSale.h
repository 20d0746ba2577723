#pragma once

#include "platform/FormBase.h"
#include "shop/ChartModule.h"

#include <QPointer>
#include <QVariant>

class DataGrid;
class PagedQueryModel;
class QLabel;

/** "客户销售明细查询": one customer's sale lines in a range, and a line chart of the money of each sale time. */
class TFSearchCustomSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchCustomSale(QWidget* owner = nullptr);
    ~TFSearchCustomSale() override;

    /// The lines of customer `sCustomId` ('' for the sales without customer) from the start of `sBegin` to the end
    /// of `sEnd` ("yyyy-MM-dd"; empty: no bound).
    void setCustomId(const QString& sCustomId, const QString& sBegin, const QString& sEnd);

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    /// The chart's line; null when the charts cannot be drawn here.
    QLineSeries* series() const { return m_chart ? m_chart->series() : nullptr; }

private:
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QWidget* DBChart1 = nullptr;
    ChartModule::TimeLineView* m_chart = nullptr; // DBChart1 when the charts can be drawn
};

extern QPointer<TFSearchCustomSale> FSearchCustomSale;

#pragma once

#include "platform/FormBase.h"
#include "shop/StatSupport.h"

#include <QPointer>

class CheckedDateEdit;
class QLabel;

/**
 * "省份销售统计": the sales of a range per province of the customers (buying customers, sales, amount), and per city
 * for the province of the current row. Customers without a province, and sales whose customer is gone, count under
 * "(无)". It only reads.
 */
class TFSateAreaSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFSateAreaSale(QWidget* owner = nullptr);
    ~TFSateAreaSale() override;

    /// "统计(&S)": counts on a worker; the lists fill when it answers.
    bool statClick();
    /// The date buttons "上月", "本月", "本周", "去年", "今年".
    void rangeClick(const QString& caption);

    DataGrid* provinceGrid() const { return m_provinces.grid(); }
    DataGrid* cityGrid() const { return m_cities.grid(); }
    PagedQueryModel* provinceModel() const { return m_provinces.model(); }
    PagedQueryModel* cityModel() const { return m_cities.model(); }

private:
    void showCities(int provinceRow);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    StatList m_provinces;
    StatList m_cities;
    QLabel* lblProvince = nullptr;
    SalesStats::Range m_last;
    bool m_running = false;
};

extern QPointer<TFSateAreaSale> FSateAreaSale;

#pragma once

#include "platform/FormBase.h"
#include "shop/StatSupport.h"

#include <QPointer>

class CheckedDateEdit;
class QLabel;
class QMenu;
class QRadioButton;

/** "支出项目统计": the expenses of a range per item, largest first, as a grid and a bar or pie chart. It only reads. */
class TFStatPayout : public FormBase
{
    Q_OBJECT
public:
    explicit TFStatPayout(QWidget* owner = nullptr);
    ~TFStatPayout() override;

    /// "统计(&S)": counts on a worker; the lists fill when it answers.
    bool statClick();
    /// The date buttons "今年", "本月", "上月".
    void rangeClick(const QString& caption);
    /// "查看明细(&V)": the expenses of the current row's item over the last run's days.
    void detailClick();
    void printClick();

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }
    StatChart* chart() const { return DBChart1; }
    QMenu* menu() const { return m_menu; }

private:
    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    StatList m_list;
    QLabel* lblCount = nullptr;
    QRadioButton* rbBar = nullptr;
    QRadioButton* rbPie = nullptr;
    StatChart* DBChart1 = nullptr;
    QMenu* m_menu = nullptr;
    SalesStats::Range m_last;
};

extern QPointer<TFStatPayout> FStatPayout;

#pragma once

#include "customers/logic/AreaAids.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLineEdit;
class QPushButton;

/**
 * "单位名称查询": the company names on file that hold a keyword, so that the colleagues of one company are
 * written with exactly the same name. "选中" hands the chosen name back (companyName) and closes with OK.
 */
class TFSearchCompany : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchCompany(QWidget* owner = nullptr);

    QLineEdit* edtCompany = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Select = nullptr;
    QPushButton* BB_Close = nullptr;
    DataGrid* DBGE_Company = nullptr;
    PagedQueryModel* model() const { return m_model; }

    /// "查询": the distinct company names holding the keyword (all of them without one), in order.
    void queryClick();
    /// Shows the company names a statement finds (the card's similar names); false with a message when it failed.
    bool ListSameCompany(const BoundQuery& query);
    /// The name chosen with "选中".
    QString companyName() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void selectClick();
    void showFirstRow();

    PagedQueryModel* m_model = nullptr;
    QString m_chosen;
};

extern QPointer<TFSearchCompany> FSearchCompany;

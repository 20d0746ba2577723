#pragma once

#include "platform/FormBase.h"
#include "platform/logic/ReportRunner.h"

#include <QPointer>

class DataGrid;
class GridReport;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

/**
 * "按企业管理客户": the companies of each directory with their number of customers, and the customers of the chosen
 * company, to add, change and delete. The companies are grouped once on a worker, in their order, while the list says
 * so; the window then pages and sorts the rows it was handed.
 */
class TFCompanyUser : public FormBase
{
    Q_OBJECT
public:
    explicit TFCompanyUser(QWidget* owner = nullptr);
    ~TFCompanyUser() override;

    void queryClick();
    void clearClick();
    /// Lists the customers of the company row.
    void companyChosen(int row);
    void addClick();
    void editClick();
    void deleteClick();

    PagedQueryModel* companies() const { return m_companies; }
    PagedQueryModel* customers() const { return m_customers; }

    QLineEdit* E_company = nullptr;
    QLabel* L_CompanyNum = nullptr;
    DataGrid* DBGE_company = nullptr;
    DataGrid* DBGE_list = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Clear = nullptr;
    QPushButton* BB_Add = nullptr;
    QPushButton* BB_Edit = nullptr;
    QPushButton* BB_Delete = nullptr;
    QPushButton* BB_Close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool canClose() override;

private:
    /// Queries the companies again, standing on `row` afterwards (clamped) and on the customer `customId` of its
    /// list when he is there.
    void reloadCompanies(int row, int customId = 0);
    void fillCompanies(const ReportResult::Answer& answer, int row, int customId);
    void placeCompanies();
    void reloadCustomers();

    PagedQueryModel* m_companies = nullptr;
    ReportResult::Attached m_companyRows;
    GridReport* m_grouping = nullptr;
    PagedQueryModel* m_customers = nullptr;
    int m_classId = -1; // the chosen company row
    QString m_company;
    QString m_nodeName;
    bool m_reloading = false;
    bool m_layoutChanged = false;
    QSplitter* m_split = nullptr;
    int m_companiesWidth = 0; // the companies' columns whole, with the list's frame and scroll bar
    bool m_shownOnce = false;  // the split between companies and customers placed
    bool m_companyColumnsSet = false;
};

extern QPointer<TFCompanyUser> FCompanyUser;

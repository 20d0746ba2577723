#pragma once

#include "messaging/logic/CallLogQueries.h"
#include "messaging/logic/PhoneImports.h"
#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class GridReport;
class PagedQueryModel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

/**
 * "来去电查询": the call records joined to their customers, filtered, newest first; recordings played, customers
 * opened or added from a call, summaries edited, records deleted and printed; and the call lists of a phone
 * downloaded into the call records, over the network (the companion app) or from a phone on the serial port. The calls
 * a filter keeps are counted on a worker while the list says so.
 */
class TFSearchTel : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchTel(QWidget* owner = nullptr);
    ~TFSearchTel() override;

    /// The calls of one customer only; the filter panel folds away.
    void showSomeone(const QString& sCustomId);

    // Filters.
    enum class Period { Today, ThisWeek, LastWeek, ThisMonth, LastMonth };
    /// "查询(&F)".
    void queryClick();
    /// "清除(&C)": every box but the summary emptied; no query.
    void clearClick();
    /// The quick periods: both dates set, then the query.
    void setPeriod(Period period);

    // Commands of the grid's menu, on the current row (delete: the selected rows).
    void viewCustomer();
    void addCustomer();
    void playRecording();
    void deleteRecords();
    void editSummary();
    /// "下载手机通话记录(WIFI)".
    void downloadWifi();
    /// "下载手机通话记录(&D)": the call lists of the phone on the serial port.
    void downloadSerial();
    void printList();

    PagedQueryModel* model() const { return m_model; }
    DataGrid* grid() const { return DBGE_List; }
    CallLogQueries::Filter filter() const;

    CheckedDateEdit* dtpBegin = nullptr;
    CheckedDateEdit* dtpEnd = nullptr;
    QComboBox* cbbFromTo = nullptr;
    QComboBox* cbbIsRecord = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtSummary = nullptr;
    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Clear = nullptr;
    QPushButton* SB_Today = nullptr;
    QPushButton* SB_Week = nullptr;
    QPushButton* SB_LastWeek = nullptr;
    QPushButton* SB_Month = nullptr;
    QPushButton* SB_LastMonth = nullptr;
    QPushButton* BB_Print = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N_View = nullptr;
    QAction* N_Add = nullptr;
    QAction* N_Play = nullptr;
    QAction* N_Delete = nullptr;
    QAction* N_Summary = nullptr;
    QAction* N_DownWifi = nullptr;
    QAction* N_DownCom = nullptr;

signals:
    /// Call records were written or deleted (the main window counts today's calls again).
    void callsChanged();

protected:
    bool canClose() override;

private:
    void buildWindow();
    /// Lists the calls the filter keeps: counted on a worker, then read a page at a time.
    void openList(const CallLogQueries::Filter& filter);
    void fillList(const CallLogQueries::Statement& select, int rows, const QString& error);
    void applyMenuState();
    int currentRow() const;
    QString currentValue(const QString& field) const;
    /// Writes downloaded calls and lists every call again.
    /// Writes downloaded calls and lists every call again; false (the error shown) when nothing was written.
    bool storeCalls(const QList<PhoneImports::Call>& calls);

    QWidget* pnlFilter = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    GridReport* m_counting = nullptr;
    CallLogQueries::Filter m_filter;
    QAction* m_deleteSeparator = nullptr;
};

extern QPointer<TFSearchTel> FSearchTel;

#pragma once

#include "messaging/logic/GroupSendQueries.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class GridReport;
class PagedQueryModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

/**
 * "群发短信": one text to many customers. The candidates (customers not staged, queued or recently sent to) on
 * the left, the staging table `Temp_Ready_sms` on the right; the save personalises each text and queues them
 * all in `Ready_sms`. The staging table is emptied after each save and when the window closes. The candidates are
 * counted on a worker while their grid says so (each of a large book is looked for in the queue and the sent log);
 * the grid then reads only the rows it shows.
 */
class TFGroupSend : public FormBase
{
    Q_OBJECT
public:
    explicit TFGroupSend(QWidget* owner = nullptr);
    ~TFGroupSend() override;

    // Controls tests and openers reach.
    QPlainTextEdit* M_sms = nullptr;
    QComboBox* cxCB_head = nullptr;
    QCheckBox* chkNick = nullptr;
    QSpinBox* SE_Hour = nullptr;

    PagedQueryModel* candidates() const { return m_candidates; }
    PagedQueryModel* staged() const { return m_staged; }
    DataGrid* candidateGrid() const { return DBGE_Custom; }
    DataGrid* stagingGrid() const { return DBGE_Ready; }

    /// Chooses a directory of the directory box (with everything below it); -1 forgets the choice.
    void chooseDirectory(int classId);
    /// The carrier radio buttons: "全部", "联通" or "移动".
    void chooseCarrier(const QString& carrier);

    // Commands.
    void addClick(); // ">"
    void addAllClick(); // ">>"
    void removeClick(); // "<"
    void removeAllClick(); // "<<"
    void allCustomersClick(); // "所有未发客户"
    void findClick(); // "查找"
    /// "确定(&S)"; true when the texts were queued.
    bool saveClick();
    void viewCustomerClick(); // "查看客户资料"
    void insertSalutationClick(); // "插入称呼"
    void insertPointsClick(); // "插入积分"
    void smsLibraryClick(); // "短信库..."

protected:
    int closeResult() const override { return m_result; }
    void done(int result) override;

private:
    void buildWindow();
    void fillDirectories();
    GroupSendQueries::CandidateFilter filter() const;
    /// Counts the candidates anew; once they are in, the customer `keepId` (when listed) is made the current row.
    void queryCandidates(int keepId = 0);
    void fillCandidates(const SmsSql& select, int rows, const QString& error, int keepId);
    void openStaging();
    void refreshCounts();
    void styleChanged();
    void updateCounter();
    QString carrier() const;

    QComboBox* cbbDir = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbUnicom = nullptr;
    QRadioButton* rbMobile = nullptr;
    QLineEdit* E_name = nullptr;
    QLabel* lblCount = nullptr;
    QLineEdit* E_recCount = nullptr;
    QLabel* ST_showNum = nullptr;
    QLabel* lblHint1 = nullptr;
    QLabel* lblHint3 = nullptr;
    DataGrid* DBGE_Custom = nullptr;
    DataGrid* DBGE_Ready = nullptr;
    PagedQueryModel* m_candidates = nullptr;
    GridReport* m_counting = nullptr;
    bool m_findWhenCounted = false; // a find asked for while the candidates were being counted
    PagedQueryModel* m_staged = nullptr;
    QMenu* m_textMenu = nullptr;
    QList<int> m_directoryIds;
    int m_result = mrCancel;
};

extern QPointer<TFGroupSend> FGroupSend;

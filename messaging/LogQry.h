#pragma once

#include "messaging/logic/SmsLogQueries.h"
#include "platform/FormBase.h"

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * "已发短信": the sent log, filtered, newest first, failed sends in red. Failed sends can be queued again;
 * replies, forwards and views go through the single-send window.
 */
class TFLogQry : public FormBase
{
    Q_OBJECT
public:
    explicit TFLogQry(QWidget* owner = nullptr);
    ~TFLogQry() override;

    // Filter controls openers set.
    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_end = nullptr;
    QLineEdit* E_num = nullptr;
    QPushButton* BB_query = nullptr;

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

    // Commands.
    void queryClick();
    void deleteClick();
    void clearAllClick();
    void replyClick();
    void forwardClick();
    void viewClick();
    void retryClick();
    void exportClick();
    void printClick();

protected:
    int closeResult() const override { return m_result; }

private:
    void buildWindow();
    void reread();
    void updateMenu();
    QList<qint64> idsToActOn() const;

    QComboBox* cbbOk = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_node = nullptr;
    QLineEdit* E_content = nullptr;
    QLabel* lblCount = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* BB_Export = nullptr;
    QPushButton* BB_Print = nullptr;
    QAction* N_Export = nullptr;
    QList<QAction*> m_rowActions;
    SmsLogQueries::SentFilter m_filter;
    int m_result = mrCancel;
};

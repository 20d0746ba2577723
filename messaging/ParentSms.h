#pragma once

#include "messaging/logic/SmsLogQueries.h"
#include "platform/FormBase.h"

class CheckedDateEdit;
class DataGrid;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class ReceivedSmsModel;

/**
 * "已收短信": the received messages, filtered, newest first; unread ones in bold until clicked. Replies,
 * forwards and views go through the single-send window; a sender can be looked up or added to the book.
 */
class TFRecieveSms : public FormBase
{
    Q_OBJECT
public:
    explicit TFRecieveSms(QWidget* owner = nullptr);
    ~TFRecieveSms() override;

    // Filter controls openers set.
    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_end = nullptr;
    QLineEdit* E_num = nullptr;
    QPushButton* BB_query = nullptr;

    DataGrid* grid() const { return DBGE_List; }
    ReceivedSmsModel* model() const { return m_model; }

    // Commands.
    void queryClick();
    /// A click on a cell: an unread message becomes read.
    void cellClick(int row);
    void replyClick();
    void forwardClick();
    void viewClick();
    void deleteClick();
    void exportClick();
    void printClick();
    void viewCustomerClick();
    void copyToContactsClick();

protected:
    int closeResult() const override { return m_result; }

private:
    void buildWindow();
    void reread();
    void updateMenu();
    QString currentValue(const QString& field) const;

    QLineEdit* E_name = nullptr;
    QLineEdit* E_node = nullptr;
    QLineEdit* E_company = nullptr;
    QLineEdit* E_content = nullptr;
    QLabel* lblCount = nullptr;
    DataGrid* DBGE_List = nullptr;
    ReceivedSmsModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* BB_Export = nullptr;
    QPushButton* BB_Print = nullptr;
    QAction* N_Export = nullptr;
    SmsLogQueries::ReceivedFilter m_filter;
    int m_result = mrCancel;
};

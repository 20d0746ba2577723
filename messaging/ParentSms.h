#pragma once

#include "messaging/SmsLogWindow.h"
#include "messaging/logic/SmsLogQueries.h"

class ReceivedSmsModel;

/**
 * "已收短信": the received messages, filtered, newest first; unread ones in bold until clicked. A sender can be
 * looked up in the book or added to it.
 */
class TFRecieveSms : public SmsLogWindow
{
    Q_OBJECT
public:
    explicit TFRecieveSms(QWidget* owner = nullptr);
    ~TFRecieveSms() override;

    ReceivedSmsModel* model() const { return m_model; }

    // Commands.
    void queryClick();
    /// A click on a cell: an unread message becomes read.
    void cellClick(int row);
    void deleteClick();
    void viewCustomerClick();
    void copyToContactsClick();

private:
    void reread();

    QLineEdit* E_name = nullptr;
    QLineEdit* E_node = nullptr;
    QLineEdit* E_company = nullptr;
    QLineEdit* E_content = nullptr;
    ReceivedSmsModel* m_model = nullptr;
    SmsLogQueries::ReceivedFilter m_filter;
};

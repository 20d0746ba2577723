#pragma once

#include "messaging/SmsLogWindow.h"
#include "messaging/logic/SmsLogQueries.h"

class QComboBox;

/** "已发短信": the sent log, filtered, newest first, failed sends in red; failed sends can be queued again. */
class TFLogQry : public SmsLogWindow
{
    Q_OBJECT
public:
    explicit TFLogQry(QWidget* owner = nullptr);
    ~TFLogQry() override;

    PagedQueryModel* model() const { return m_model; }

    // Commands.
    void queryClick();
    void deleteClick();
    void clearAllClick();
    void retryClick();

private:
    void reread();
    QList<qint64> idsToActOn() const;

    QComboBox* cbbOk = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_node = nullptr;
    QLineEdit* E_content = nullptr;
    PagedQueryModel* m_model = nullptr;
    SmsLogQueries::SentFilter m_filter;
};

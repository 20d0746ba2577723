#pragma once

#include "platform/FormBase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

/** "编辑短信": the text of one queued message, changed before a sending run takes it. Answers OK once saved. */
class TFEditSms : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditSms(QWidget* owner = nullptr);
    ~TFEditSms() override;

    void setSMS(const QString& sReadySmsId, const QString& sName, const QString& sMobileNo, const QString& sSms);
    /// "保存修改(&S)"; true when the text was changed.
    bool saveClick();

    QPlainTextEdit* M_sms = nullptr;

protected:
    int closeResult() const override { return m_result; }

private:
    QLineEdit* E_name = nullptr;
    QLineEdit* E_num = nullptr;
    QLabel* ST_showNum = nullptr;
    qint64 m_id = 0;
    int m_result = mrCancel;
};

#pragma once

#include "platform/FormBase.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

/** "编辑短信库": one template of the message library, new or stored. Answers OK once it saved. */
class TFEditSmsLib : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditSmsLib(QWidget* owner = nullptr);
    ~TFEditSmsLib() override;

    /// The category of a new template.
    void setTypeid(int iTypeid);
    /// Opens a stored template (its SmsId as text); "新增(&A)" is disabled then.
    bool EditState(const QString& userTableId);

    void appendClick();
    /// "保存(&S)"; true when the template was written.
    bool saveClick();

    int templateId() const { return m_smsId; }

protected:
    int closeResult() const override { return m_result; }

private:
    void fillCategories();
    void updateCounter();

    QPlainTextEdit* M_SmsContent = nullptr;
    QComboBox* cbbClass = nullptr;
    QLabel* lblNum = nullptr;
    QPushButton* BB_Append = nullptr;
    int m_typeId = 0;
    int m_smsId = 0;
    int m_result = mrCancel;
};

#pragma once

#include "platform/FormBase.h"

class QLineEdit;
class QPushButton;

/** "编辑短信类别": one category of the message library. Names are unique; answers OK once it saved. */
class TFEditSMSType : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditSMSType(QWidget* owner = nullptr);
    ~TFEditSMSType() override;

    /// Opens a stored category (its ClassId as text), mode "EDIT"; "新增(&A)" is hidden.
    bool EditState(const QString& userTableId);
    /// "新增(&A)": a new category, mode "ADD".
    void appendClick();
    /// "保存(&S)"; true when the category was written.
    bool saveClick();
    /// Leaving the name box: in mode "ADD" a name already there is refused at once.
    void nameExit();

    QString mode() const { return m_mode; }
    int categoryId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* E_ClassName = nullptr;
    QPushButton* BB_Append = nullptr;
    QString m_mode = QStringLiteral("ADD");
    int m_id = -1;
    int m_result = mrCancel;
};

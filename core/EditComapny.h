#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/** The company data editor "公司名称编辑": the one row of S_CompanyName, whose name titles the main window. */
class TFEditComapny : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditComapny(QWidget* owner = nullptr);
    ~TFEditComapny() override;

    /// The "保存(&S)" command. True when saved (the window then closes).
    bool save();

private:
    QLineEdit* DBE_Name = nullptr;
    QLineEdit* DBE_Address = nullptr;
    QLineEdit* DBE_Tel = nullptr;
    QLineEdit* DBE_Fax = nullptr;
    QLineEdit* DBE_Email = nullptr;
    QPlainTextEdit* DBM_Remark = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
};

extern QPointer<TFEditComapny> FEditComapny;

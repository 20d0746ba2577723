#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DateTimeBox;
class NumberEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/** "其它收入登记": one record of income other than sales. */
class TFEditIncomeList : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditIncomeList(QWidget* owner = nullptr);
    ~TFEditIncomeList() override;

    /// "新增(&A)": a new record dated today.
    void BB_appendClick();
    /// The record with this id, "新增(&A)" hidden; false when it is gone.
    bool EditState(int userTableId);
    /// "保存(&S)".
    bool saveClick();
    int incomeListId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }

private:
    DateTimeBox* dtpDate = nullptr;
    QLineEdit* edtIncomeName = nullptr;
    NumberEdit* edtMoney = nullptr;
    QPlainTextEdit* edtMemo = nullptr;
    QPushButton* BB_Append = nullptr;
    int m_id = 0;
    int m_result = mrCancel;
};

extern QPointer<TFEditIncomeList> FEditIncomeList;

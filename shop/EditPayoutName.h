#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class NumberEdit;
class QLineEdit;
class QPushButton;

/** "支出项目名称编辑": one expense item with its number, name, default amount and remark. */
class TFEditPayoutName : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditPayoutName(QWidget* owner = nullptr);
    ~TFEditPayoutName() override;

    /// "新增(&A)": an empty new item.
    void BB_appendClick();
    /// The item with this id, "新增(&A)" hidden; false when it is gone.
    bool EditState(int userTableId);
    /// "保存(&S)".
    bool saveClick();
    int payoutTypeId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }

private:
    QLineEdit* edtPayoutNo = nullptr;
    QLineEdit* edtPayoutName = nullptr;
    NumberEdit* edtMoney = nullptr;
    QLineEdit* edtMemo = nullptr;
    QPushButton* BB_Append = nullptr;
    int m_id = 0;
    int m_result = mrCancel;
};

extern QPointer<TFEditPayoutName> FEditPayoutName;

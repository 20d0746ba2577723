#pragma once

#include "platform/FormBase.h"

class QCheckBox;
class QRadioButton;

/** "导出Excel": quick or slow export, and whether sales and contacts go into the remark column. */
class TFExpExcelType : public FormBase
{
    Q_OBJECT
public:
    explicit TFExpExcelType(QWidget* owner = nullptr);
    ~TFExpExcelType() override;

    QRadioButton* rbFast() const { return m_fast; }
    QRadioButton* rbSlow() const { return m_slow; }
    QCheckBox* chkMemo() const { return m_memo; }

private:
    QRadioButton* m_fast = nullptr;
    QRadioButton* m_slow = nullptr;
    QCheckBox* m_memo = nullptr;
};

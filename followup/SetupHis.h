#pragma once

#include "platform/FormBase.h"

class QCheckBox;
class QSpinBox;

/** The follow-up settings "跟踪提醒设置": the warnings of the next-contact day, kept in "hissetup.ini". */
class TFSetupHis : public FormBase
{
    Q_OBJECT
public:
    explicit TFSetupHis(QWidget* owner = nullptr);
    ~TFSetupHis() override;

    /// "保存(&S)": writes the settings, says so and closes with OK.
    void BB_SaveClick();

protected:
    int closeResult() const override { return m_result; }

private:
    QSpinBox* edtNum = nullptr;
    QCheckBox* chkSat = nullptr;
    QCheckBox* chkSun = nullptr;
    int m_result = mrCancel;
};

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

/** "短信群发高级设置": the control messages that a sending run through phones inserts ("smsadvsetup.ini"). */
class TFSmsSetupAdv : public FormBase
{
    Q_OBJECT
public:
    explicit TFSmsSetupAdv(QWidget* owner = nullptr);
    ~TFSmsSetupAdv() override;

    /// "保存(&S)": checks the entries and writes the file; true when written (the window then closes with OK).
    bool save();
    /// "清除": empties the nine numbers and texts.
    void clearEntries();

private:
    void load();

    QCheckBox* chkUsed = nullptr;
    QLineEdit* edtInteval = nullptr;
    std::array<QLineEdit*, 9> edtNo {};
    std::array<QLineEdit*, 9> edtSms {};
    QPushButton* btnSave = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnClose = nullptr;
};

extern QPointer<TFSmsSetupAdv> FSmsSetupAdv;

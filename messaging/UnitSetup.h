#pragma once

#include "platform/FormBase.h"

#include <QPointer>
#include <QSqlRecord>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The device settings "通讯设置": the ports, rates and kinds of the phone and caller-id devices in the one row of
 * S_ComSetup, and the Ctrl+F1 number capture ("gettelsetup.ini"). Saving reloads the settings and sets the
 * devices up again, unless a run is sending: then the outbox does it when the run has ended.
 */
class TFComSetup : public FormBase
{
    Q_OBJECT
public:
    /// `registerCtrlF1` registers (true) or gives back (false) the Ctrl+F1 hot key; empty: none to register.
    explicit TFComSetup(QWidget* owner = nullptr, std::function<bool(bool)> registerCtrlF1 = {});
    ~TFComSetup() override;

    /// "保存(&S)": false when a check refused the save or the row could not be written.
    bool save();

    QComboBox* cbbMobileType = nullptr;
    QLineEdit* edtRandCode = nullptr;
    QComboBox* cbbComPort = nullptr;
    QComboBox* cbbComRate = nullptr;
    QComboBox* cbbTelPort = nullptr;
    QComboBox* cbbTelRate = nullptr;
    QComboBox* cbbEquip = nullptr;
    QCheckBox* chkAutoRecieve = nullptr;
    QCheckBox* chkBeepError = nullptr;
    QCheckBox* chkShowTel = nullptr;
    QCheckBox* chkDisPreHeader = nullptr;
    QCheckBox* chkAutoRecord = nullptr;
    QLineEdit* edtRecordPath = nullptr;
    QCheckBox* chkCtrlF1 = nullptr;

private:
    void buildWindow();
    void load();
    void mobileTypeChanged();
    void equipmentChanged();
    void ctrlF1Toggled(bool on);
    void chooseRecordFolder();
    void showPorts();
    void openHelp(const QString& fileName);

    std::function<bool(bool)> m_registerCtrlF1;
    QSqlRecord m_row; // as read; empty when the table had no row
    bool m_hasRow = false;
    bool m_loading = false;
};

extern QPointer<TFComSetup> FComSetup;

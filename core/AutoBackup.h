#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QComboBox;
class QPushButton;
class QRadioButton;

/** The schedule window "定时备份设置": on or off, the day and the hour ("Autoback.ini"). */
class TFAutoBackup : public FormBase
{
    Q_OBJECT
public:
    explicit TFAutoBackup(QWidget* owner = nullptr);
    ~TFAutoBackup() override;

    static const QString kSettingsFile; // "Autoback.ini"

    /// The "确定(&O)" command: writes the settings and has the main window read them again.
    void confirm();

private:
    void applyEnabled();

    QRadioButton* RB_Auto = nullptr;
    QRadioButton* RB_Off = nullptr;
    QComboBox* cbbDay = nullptr;
    QComboBox* cbbHour = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;
    QString m_appPath;
};

extern QPointer<TFAutoBackup> FAutoBackup;

#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;
class QRadioButton;

/** The backup dialog "请选择数据库备份方式": the backup folder ("BackDir.ini") and the way to the schedule. */
class TFSelectBack : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectBack(QWidget* owner = nullptr);
    ~TFSelectBack() override;

    static const QString kBackDirFile; // "BackDir.ini"
    /// The backup folder: "BackDir.ini" trimmed, or the default backup folder while it is missing or empty.
    static QString backupFolder(const QString& applicationPath);

    /// The "确定(&O)" command: true when the folder exists (then handed to the main window).
    bool confirm();
    QString chosenFolder() const;

private:
    void choosePath();

    QRadioButton* RB_HardDisk = nullptr;
    QLineEdit* E_BackPath = nullptr;
    QPushButton* BB_SetPath = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Close = nullptr;
    QPushButton* BB_Advanced = nullptr;
    QString m_appPath;
};

extern QPointer<TFSelectBack> FSelectBack;

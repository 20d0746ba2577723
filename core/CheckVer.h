#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class UpdateFetch;

/**
 * The update window "下载升级包": asks the update server for the newest version and its history and,
 * when it is newer than this program, starts the updater "update/newupdate" (or opens the download page
 * when there is none) and ends the program.
 */
class TFCheckVer : public FormBase
{
    Q_OBJECT
public:
    explicit TFCheckVer(QWidget* owner = nullptr);
    ~TFCheckVer() override;

    /// The reminder at start: every 100 days, when an update server is set, asks whether to check now.
    static void checkUpdateReminder(QWidget* owner);

    /// "检测新版本".
    void checkClick();
    /// "停止下载".
    void stopClick();
    bool isChecking() const;
    QStringList messages() const;

signals:
    /// The check came to an end (whatever its outcome); `updaterStarted` when the program is to end.
    void checkEnded(bool updaterStarted);

private:
    void addLine(const QString& line);
    void versionArrived(bool ok, const QByteArray& body, const QString& error, bool stopped);
    void historyArrived(bool ok, const QByteArray& body, const QString& error, bool stopped);
    void startUpdater();
    void finish(bool updaterStarted = false);

    QPlainTextEdit* UpdtMessage = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BB_Check = nullptr;
    QPushButton* BB_Stop = nullptr;
    UpdateFetch* m_fetch = nullptr;

    bool DoCancel = false;
    QString m_base;
    QString m_serverVersion;
};

extern QPointer<TFCheckVer> FCheckVer;

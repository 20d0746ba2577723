#pragma once

#include "core/logic/BackupSchedule.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTimer;
class QWidget;
class TFMainFrm;
class WorkerJob;

/**
 * The main window's commands on the data as a whole: the backup by hand, on schedule and at exit, the
 * restore, and the switch to another database file. Long work runs on a worker thread, by hand with the
 * progress window; the window thread only closes and opens connections.
 */
class DatabaseCommands : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseCommands(TFMainFrm* mainWindow);
    ~DatabaseCommands() override;
    DatabaseCommands(const DatabaseCommands&) = delete;
    DatabaseCommands& operator=(const DatabaseCommands&) = delete;

    /// "备份数据库(&B)": the backup dialog, the archive's name, the archive. True when an archive was made.
    bool N_backDBClick();
    /// "恢复数据库(&R)". True when the data was replaced: the program then ends.
    bool N_restoreDBClick();
    /// "切换数据库(&G)". True when another database is open and a user logged in to it.
    bool N_ChangeDBClick();

    /// The backup dialog's result.
    void setBackFlag(int aFlag, const QString& InitDir);
    /// The switch dialog's result.
    void setChangedDB(const QString& sFile) { GChangedDBFile = sFile; }
    /// Reads "Autoback.ini" and switches the schedule's timer.
    void readBackIni();
    /// One tick of the schedule: makes the due backup (on a worker) or retries moving a pending one.
    void autoBackupTick();
    bool isAutoBackupOn() const;
    bool isScheduledBackupRunning() const;
    /// Stops a scheduled backup in hand (at exit); its partial archive is removed.
    void stopScheduledBackup();

    /// "[共享数据库]" while a database chosen through the switch is open.
    QString shareMark() const { return GShareMark; }
    /// The database file that backups copy.
    QString backupSource() const;
    /// True once a restore replaced the data: the program ends and writes nothing more.
    bool hasRestored() const { return m_restored; }

    static const QString kShareMark; // "[共享数据库]"

signals:
    void scheduledBackupFinished(bool ok);

private:
    /// Runs long work on a worker thread behind the progress window.
    bool runWithProgress(const QString& title, bool cancellable,
        const std::function<bool(const std::function<bool(qint64, qint64)>&)>& work);
    QString appFile(const QString& name) const;
    QString busyMessage() const;
    void scheduledBackupDone(bool ok);
    void updateCaption();

    TFMainFrm* m_main;
    QString m_appPath;

    // State named as the rest of the program knows it.
    int GBackFlag = 0;
    QString GDefaultBackPath;
    QString GChangedDBFile;
    QString GShareMark;
    QString FBackSrcFileName;
    bool FIsNeedBackHD = false;
    BackupSchedule::Settings m_schedule;
    QTimer* tmrAutoBackup = nullptr;

    std::unique_ptr<WorkerJob> m_scheduled;
    QString m_scheduledError;
    QDateTime m_scheduledMade;
    bool m_scheduledMoved = false;
    QString m_lastScheduleMessage;
    bool m_restored = false;
};

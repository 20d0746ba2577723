#include "core/DatabaseCommands.h"

#include "core/AutoBackup.h"
#include "core/DealingScope.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/SelectBack.h"
#include "core/SelectDB.h"
#include "core/logic/BackupArchive.h"
#include "core/logic/DataRestore.h"
#include "core/logic/DatabaseCheck.h"
#include "core/logic/DatabaseUse.h"
#include "core/logic/UnitDM.h"
#include "platform/FileDialogs.h"
#include "platform/ShowProgress.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/Registry.h"
#include "platform/logic/SafeFiles.h"
#include "platform/logic/WorkerJob.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

const QString DatabaseCommands::kShareMark = QStringLiteral("[共享数据库]");

namespace {

const QString kTempFolder = QStringLiteral("TEMP");
constexpr int kAutoBackupMs = 600000;

/** The hourglass for the length of a scope. */
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

/// Moves a finished archive into the backup folder: a rename on one disk, else a checked copy.
bool moveArchive(const QString& from, const QString& to)
{
    if (SafeFiles::replaceFile(from, to))
        return true;
    return SafeFiles::copyFile(from, to) && QFile::remove(from);
}

} // namespace

DatabaseCommands::DatabaseCommands(TFMainFrm* mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow)
    , m_appPath(DM_ADOConn->getApplicationPath())
{
    tmrAutoBackup = new QTimer(this);
    tmrAutoBackup->setObjectName(QStringLiteral("tmrAutoBackup"));
    tmrAutoBackup->setInterval(kAutoBackupMs);
    connect(tmrAutoBackup, &QTimer::timeout, this, &DatabaseCommands::autoBackupTick);
    m_schedule.lastTime = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    DatabaseUse::setBusyCheck(QStringLiteral("scheduledBackup"),
        [this] { return isScheduledBackupRunning() ? QStringLiteral("正在进行定时备份，请稍后再试。") : QString(); });
}

DatabaseCommands::~DatabaseCommands()
{
    DatabaseUse::setBusyCheck(QStringLiteral("scheduledBackup"), {});
    stopScheduledBackup();
}

QString DatabaseCommands::appFile(const QString& name) const
{
    return m_appPath + name;
}

QString DatabaseCommands::backupSource() const
{
    return FBackSrcFileName.isEmpty() ? appFile(TDM_ADOConn::kDatabaseFile) : FBackSrcFileName;
}

QString DatabaseCommands::busyMessage() const
{
    // A worker with its own connection would write into the old file or hold the new one.
    return DatabaseUse::busyReason();
}

void DatabaseCommands::setBackFlag(int aFlag, const QString& InitDir)
{
    GBackFlag = aFlag;
    GDefaultBackPath = InitDir;
}

bool DatabaseCommands::runWithProgress(
    const QString& title, bool cancellable, const std::function<bool(const std::function<bool(qint64, qint64)>&)>& work)
{
    WorkerJob job(work);
    QPointer<TfrmShowProgress> progress = new TfrmShowProgress(m_main);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setWindowTitle(AppInfo::title());
    progress->STtitle->setText(title);
    progress->PB_status->setRange(0, 1000);
    progress->Bcancel->setEnabled(cancellable);
    progress->show();
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!progress)
            return;
        const qint64 total = job.total();
        if (total > 0)
            progress->PB_status->setValue(int(job.done() * 1000 / total));
        if (progress->getIsCancel())
            job.requestStop();
    });
    poll.start();
    const bool ok = job.runAndWait();
    poll.stop();
    if (progress)
        progress->close();
    return ok;
}

// ---------------------------------------------------------------- backup by hand

bool DatabaseCommands::N_backDBClick()
{
    GBackFlag = 0;
    GDefaultBackPath.clear();
    FSelectBack = new TFSelectBack(m_main);
    FSelectBack->ShowModal();
    if (GBackFlag != 1)
        return false;

    const QString source = backupSource();
    const QString defaultFolder = DM_ADOConn->getBACKDIR();
    if (!QFileInfo(defaultFolder).isDir() && !QDir().mkpath(defaultFolder))
        Msg::plain(QStringLiteral("Cannot create ") + QDir::toNativeSeparators(defaultFolder));

    // Named as what it is, so that the desktop and other programs open it as an archive.
    const QString proposed = QStringLiteral("客户资料备份(")
        + BackupSchedule::fileNamePart(m_main->getUserName() + Clock::today().toString(ShortDateFormat::get()))
        + QStringLiteral(").zip");
    const QString archive = FileDialogs::instance()->getSaveFileName(m_main, QStringLiteral("备份数据库"),
        QDir(GDefaultBackPath).filePath(proposed), FileDialogs::qtFilter(QStringLiteral("所有文件 (*.*)|*.*")), nullptr,
        true);
    if (archive.isEmpty())
        return false;
    for (const QString& used : {source, appFile(TDM_ADOConn::kDatabaseFile), DM_ADOConn->databaseFile()}) {
        if (SafeFiles::sameFile(archive, used)
            || QFileInfo(archive).absoluteFilePath() == QFileInfo(used).absoluteFilePath()) {
            Msg::warning(QStringLiteral("不能覆盖正在使用的数据库文件，请换一个文件名。"));
            return false;
        }
    }

    QString error;
    const QString data = appFile(BackupArchive::kDataFolder);
    const QString work = appFile(kTempFolder);
    const bool ok = runWithProgress(
        QStringLiteral("正在备份数据库，请稍候..."), true, [&](const std::function<bool(qint64, qint64)>& progress) {
            return BackupArchive::makeBackup(archive, source, data, work, &error, progress);
        });
    if (!ok) {
        Msg::error(QStringLiteral("压缩失败！") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error));
        return false;
    }
    DealingScope hold;
    Msg::info(QStringLiteral("备份数据库完成。\r\n\r\n建议保存到安全的地方。"));
    m_main->setIsNeedSave(false);
    return true;
}

// ---------------------------------------------------------------- schedule

void DatabaseCommands::readBackIni()
{
    m_schedule = BackupSchedule::read(appFile(TFAutoBackup::kSettingsFile));
    FIsNeedBackHD = m_schedule.isAuto;
    // The timer stays on while the schedule is: each tick decides whether a backup is due.
    if (m_schedule.fileExists && m_schedule.isAuto)
        tmrAutoBackup->start();
    else
        tmrAutoBackup->stop();
}

bool DatabaseCommands::isAutoBackupOn() const
{
    return tmrAutoBackup->isActive();
}

bool DatabaseCommands::isScheduledBackupRunning() const
{
    return m_scheduled && m_scheduled->isRunning();
}

void DatabaseCommands::stopScheduledBackup()
{
    if (!m_scheduled)
        return;
    m_scheduled->requestStop();
    m_scheduled.reset();
}

void DatabaseCommands::autoBackupTick()
{
    if (isScheduledBackupRunning() || m_restored)
        return;
    const QDateTime now = Clock::now();
    if (!FIsNeedBackHD || !BackupSchedule::isDue(m_schedule, now))
        return;

    const QString user = m_main->getUserName();
    const QString source = backupSource();
    const QString temp = appFile(kTempFolder);
    const QString data = appFile(BackupArchive::kDataFolder);
    const QString backupFolder = TFSelectBack::backupFolder(m_appPath);
    const bool defaultFolder = QDir::cleanPath(backupFolder) == QDir::cleanPath(DM_ADOConn->getBACKDIR());
    const QDateTime due = BackupSchedule::dueMoment(m_schedule, now.date());
    m_scheduledError.clear();
    m_scheduledMoved = false;
    m_scheduledMade = QDateTime();

    m_scheduled = std::make_unique<WorkerJob>([=, this](const std::function<bool(qint64, qint64)>& progress) {
        if (!QDir().mkpath(temp)) {
            m_scheduledError = QStringLiteral("Cannot create ") + QDir::toNativeSeparators(temp);
            return false;
        }
        // One pending archive at most: today's is moved again, an older one is made anew.
        QString archive;
        QDateTime made;
        const QStringList pending
            = QDir(temp).entryList({QStringLiteral("*") + BackupSchedule::tempArchiveMark() + QStringLiteral("*.zip")},
                QDir::Files, QDir::Name);
        for (const QString& name : pending) {
            const QDateTime at = BackupSchedule::madeAt(name);
            if (archive.isEmpty() && at.isValid() && at >= due && at <= now) {
                archive = QDir(temp).filePath(name);
                made = at;
            } else {
                QFile::remove(QDir(temp).filePath(name));
            }
        }
        if (archive.isEmpty()) {
            made = now;
            archive = QDir(temp).filePath(BackupSchedule::tempArchiveName(user, now));
            QString error;
            if (!BackupArchive::makeBackup(archive, source, data, temp, &error, progress)) {
                m_scheduledError
                    = QStringLiteral("压缩失败！") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error);
                return false;
            }
        }
        m_scheduledMade = made;
        if (defaultFolder && !QFileInfo(backupFolder).isDir())
            QDir().mkpath(backupFolder);
        // A backup folder that is missing (a drive not plugged in) keeps the archive pending for the next tick.
        if (!QFileInfo(backupFolder).isDir())
            return false;
        m_scheduledMoved
            = moveArchive(archive, QDir(backupFolder).filePath(BackupSchedule::movedArchiveName(user, made)));
        return m_scheduledMoved;
    });
    connect(m_scheduled.get(), &WorkerJob::finished, this, &DatabaseCommands::scheduledBackupDone);
    m_scheduled->start();
}

void DatabaseCommands::scheduledBackupDone(bool ok)
{
    if (ok && m_scheduledMoved) {
        const QDateTime now = Clock::now();
        m_schedule.lastTime = now;
        BackupSchedule::writeLastTime(appFile(TFAutoBackup::kSettingsFile), now);
        m_lastScheduleMessage.clear();
    } else if (!m_scheduledError.isEmpty() && m_scheduledError != m_lastScheduleMessage) {
        // Said once: the next ticks try again without a box every ten minutes.
        m_lastScheduleMessage = m_scheduledError;
        Msg::plain(m_scheduledError);
    }
    emit scheduledBackupFinished(ok && m_scheduledMoved);
}

// ---------------------------------------------------------------- restore

bool DatabaseCommands::N_restoreDBClick()
{
    const QString busy = busyMessage();
    if (!busy.isEmpty()) {
        Msg::warning(QStringLiteral("现在不能恢复数据库：") + busy);
        return false;
    }
    DealingScope hold;
    if (!Msg::question(QStringLiteral("恢复数据操作将覆盖目前的数据库，确定吗？"), Msg::alarm()))
        return false;
    const QString folder = TFSelectBack::backupFolder(m_appPath);
    const QString chosen = FileDialogs::instance()->getOpenFileName(m_main, QStringLiteral("请选择文件"),
        QFileInfo(folder).isDir() ? folder : QString(), FileDialogs::qtFilter(QStringLiteral("所有文件 (*.*)|*.*")),
        nullptr);
    if (chosen.isEmpty())
        return false;

    const QString live = DM_ADOConn->databaseFile();
    DataRestore restore(m_appPath, live);
    QString message;
    if (!runWithProgress(QStringLiteral("正在检查备份文件，请稍候..."), true,
            [&](const std::function<bool(qint64, qint64)>& progress) {
                return restore.prepare(chosen, &message, progress);
            })) {
        Msg::warning(message.isEmpty() ? QStringLiteral("已取消。") : message, Msg::alarm());
        restore.cleanUp();
        return false;
    }
    // A worker may have started meanwhile.
    const QString busyNow = busyMessage();
    if (!busyNow.isEmpty()) {
        restore.cleanUp();
        Msg::warning(QStringLiteral("现在不能恢复数据库：") + busyNow);
        return false;
    }
    const QDateTime now = Clock::now();
    if (!runWithProgress(QStringLiteral("正在恢复数据库，请稍候..."), false,
            [&](const std::function<bool(qint64, qint64)>& progress) {
                return restore.makeSafetyArchive(now, &message, progress)
                    && restore.writeNewDatabase(&message, progress);
            })) {
        restore.cleanUp();
        Msg::warning(message, Msg::alarm());
        return false;
    }

    {
        WaitCursor wait;
        QString blocker;
        if (!DatabaseUse::closeConnectionsTo({live, restore.targetDatabase()}, &blocker)) {
            restore.cleanUp();
            Msg::warning(QStringLiteral("恢复数据库出错！\r\n后台任务正在使用数据库（%1），请稍后再试。").arg(blocker));
            return false;
        }
        if (!restore.install(&message)) {
            restore.cleanUp();
            QString error;
            if (!DM_ADOConn->connectTo(live, &error))
                Msg::error(QStringLiteral("无法打开数据库，请重新启动！"));
            Msg::warning(message);
            return false;
        }
        m_restored = true;
        // Open only for reading, so the windows can close: nothing is written before the program ends.
        DM_ADOConn->connectTo(restore.targetDatabase(), nullptr, true);
    }
    if (!restore.restoreData(&message))
        Msg::warning(message);
    restore.cleanUp();
    Msg::info(QStringLiteral("恢复数据库完成。请重新运行软件。"));
    m_main->endSession();
    return true;
}

// ---------------------------------------------------------------- switch

void DatabaseCommands::updateCaption()
{
    m_main->setWindowTitle(DM_ADOConn->getSOFTNAME() + QStringLiteral("单机版") + DM_ADOConn->getVer() + GShareMark);
}

bool DatabaseCommands::N_ChangeDBClick()
{
    const QString busy = busyMessage();
    if (!busy.isEmpty()) {
        Msg::warning(QStringLiteral("现在不能切换数据库：") + busy);
        return false;
    }
    GChangedDBFile.clear();
    FSelectDB = new TFSelectDB(m_main);
    if (FSelectDB->ShowModal() != mrOk || GChangedDBFile.isEmpty())
        return false;
    const QString file = QFileInfo(GChangedDBFile).absoluteFilePath();

    const bool network = DatabaseCheck::isNetworkPath(file);
    if (network
        && !Msg::question(
            QStringLiteral("该数据库文件位于网络共享文件夹中。\r\n"
                           "多台电脑同时使用同一个数据库文件会损坏数据：同一时间只能由一台电脑使用它。\r\n"
                           "确定要切换到该数据库吗？"))) {
        return false;
    }

    const QString previous = DM_ADOConn->databaseFile();
    const QString previousMark = GShareMark;
    const QString previousSource = FBackSrcFileName;
    const QString previousPlainJournal = Db::plainJournalFile();
    const auto reopenPrevious = [&] {
        Db::setPlainJournalFile(previousPlainJournal);
        QString error;
        if (!DM_ADOConn->connectTo(previous, &error))
            Msg::error(QStringLiteral("无法打开数据库，请重新启动！"));
    };
    // Without shared memory across computers the write-ahead log is unsafe there: a plain journal is used, from
    // the open on, before any worker opens the file.
    Db::setPlainJournalFile(network ? file : QString());
    QString error;
    if (!DM_ADOConn->connectTo(file, &error)) {
        // Open again before the box: timers of open windows read the database while it is shown.
        reopenPrevious();
        Msg::warning(
            QStringLiteral("切换数据库失败！") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error),
            Msg::alarm());
        return false;
    }
    // The program's own file, chosen again, is no shared database.
    GShareMark = SafeFiles::sameFile(file, appFile(TDM_ADOConn::kDatabaseFile)) ? QString() : kShareMark;
    updateCaption();

    auto* login = new TFLogin(m_main);
    login->setWindowTitle(QStringLiteral("共享数据库用户登录"));
    if (login->ShowModal() == mrOk) {
        FBackSrcFileName = file;
        m_main->statCustom();
        m_main->statHis();
        m_main->statSell();
        m_main->StatAlreadySms();
        m_main->StatTotal();
        m_main->statTodayTel();
        DM_ADOConn->SetCustomChange(true);
        DM_ADOConn->SetDirAutoOrNot();
        Msg::info(QStringLiteral("切换数据库完成。"));
        return true;
    }
    reopenPrevious();
    GShareMark = previousMark;
    FBackSrcFileName = previousSource;
    updateCaption();
    const bool local = SafeFiles::sameFile(previous, appFile(TDM_ADOConn::kDatabaseFile));
    Msg::warning(local ? QStringLiteral("共享数据库用户登录失败！\r\n系统将正常运行在本地数据库系统中。")
                       : QStringLiteral("共享数据库用户登录失败！\r\n系统将继续使用原来的数据库。"));
    return false;
}

#pragma once

#include <QDateTime>
#include <QString>

/**
 * The scheduled backup: its settings in "Autoback.ini", whether a backup is due at a moment, and the
 * names of its archives. The timer that asks stays on; each tick decides from the day, the hour and the
 * time of the last scheduled backup.
 */
class BackupSchedule
{
public:
    struct Settings
    {
        bool fileExists = false;
        bool isAuto = false; // IsAuto/IsNeedAutoHD
        int autoDay = 0; // 0 every day, 1 to 7 Monday to Sunday
        int autoTime = 3; // the hour from which the backup is due
        QDateTime lastTime; // LastBackup/LastTime
    };

    static Settings read(const QString& iniFile);
    /// Writes IsNeedAutoHD, AutoDay and AutoTime (LastTime is kept).
    static bool write(const QString& iniFile, bool isAuto, int autoDay, int autoTime);
    static bool writeLastTime(const QString& iniFile, const QDateTime& moment);

    /// True when a scheduled backup is due at `now`: on a backup day, from its hour, and not yet made
    /// since that hour today.
    static bool isDue(const Settings& settings, const QDateTime& now);
    /// The moment today's backup became due (invalid on a day without backup).
    static QDateTime dueMoment(const Settings& settings, const QDate& day);

    /// A user name or a date as a piece of a file name: path separators and characters that file systems refuse
    /// become "-", so that the archive stays in its folder whatever the name holds ("../x" gives "..-x").
    static QString fileNamePart(const QString& text);
    /// The archive made in "TEMP": user + "客户数据压缩备份" + yyyymmddhhnnss + ".zip".
    static QString tempArchiveName(const QString& userName, const QDateTime& now);
    /// The archive's name in the backup folder: "客户资料备份(" + user + yyyymmddhhnnss + ")".
    static QString movedArchiveName(const QString& userName, const QDateTime& made);
    /// The moment written in a TEMP archive's name; invalid when the name is not one.
    static QDateTime madeAt(const QString& tempArchiveName);
    /// The marker that every TEMP archive name holds.
    static QString tempArchiveMark();
};

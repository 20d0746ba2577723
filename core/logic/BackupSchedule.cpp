/*
 * Turns the ini file's values into settings and decides from them and a given clock time whether a
 * backup is due. Nothing is kept between calls: the caller passes the result of read to isDue, and
 * after a backup writeLastTime must be called, or the next read finds the same backup due again.
 * The archive names are built and parsed with one shared mark and stamp format, so a change to
 * either affects both directions.
 */
#include "core/logic/BackupSchedule.h"

#include "platform/logic/IniFile.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString kIsAuto = QStringLiteral("IsAuto");
const QString kAutoBackup = QStringLiteral("AutoBackup");
const QString kLastBackup = QStringLiteral("LastBackup");
const QString kStampFormat = QStringLiteral("yyyyMMddHHmmss");

// Stands for "no backup yet": it lies before any present-day due moment, so isDue's comparison
// with the last time holds.
QDateTime epoch()
{
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

/// Reads the date-time forms the file may hold: "yyyy-MM-dd HH:mm:ss", and the older short forms "yyyy-M-d H:mm:ss" and
/// "yyyy-M-d".
QDateTime parseMoment(const QString& text)
{
    // The time and its seconds are optional groups; a missing one converts to 0, so "2024-3-5"
    // gives midnight. Slashes are accepted as well as hyphens.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace

BackupSchedule::Settings BackupSchedule::read(const QString& iniFile)
{
    Settings s;
    s.lastTime = epoch();
    const IniFile ini(iniFile);
    s.fileExists = ini.fileExists();
    if (!s.fileExists)
        return s;
    s.isAuto = ini.readBool(kIsAuto, QStringLiteral("IsNeedAutoHD"), false);
    s.autoDay = ini.readInteger(kAutoBackup, QStringLiteral("AutoDay"), 0);
    // A day outside 0 to 7 falls back to every day, so a bad value does not stop the backups.
    if (s.autoDay < 0 || s.autoDay > 7)
        s.autoDay = 0;
    s.autoTime = ini.readInteger(kAutoBackup, QStringLiteral("AutoTime"), 3);
    if (s.autoTime < 0 || s.autoTime > 23)
        s.autoTime = 3;
    const QDateTime last = parseMoment(ini.readString(kLastBackup, QStringLiteral("LastTime")));
    if (last.isValid())
        s.lastTime = last;
    return s;
}

bool BackupSchedule::write(const QString& iniFile, bool isAuto, int autoDay, int autoTime)
{
    IniFile ini(iniFile);
    // The first failed write skips the rest, and keys already written are not put back. Ranges are
    // checked in read, not here.
    return ini.writeBool(kIsAuto, QStringLiteral("IsNeedAutoHD"), isAuto)
        && ini.writeInteger(kAutoBackup, QStringLiteral("AutoDay"), autoDay)
        && ini.writeInteger(kAutoBackup, QStringLiteral("AutoTime"), autoTime);
}

bool BackupSchedule::writeLastTime(const QString& iniFile, const QDateTime& moment)
{
    return IniFile(iniFile).writeString(
        kLastBackup, QStringLiteral("LastTime"), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QDateTime BackupSchedule::dueMoment(const Settings& settings, const QDate& day)
{
    // Qt also counts Monday as 1, so the numbers compare directly: 3 on a Thursday (4) gives no
    // moment, while 0 passes on every day.
    if (settings.autoDay >= 1 && settings.autoDay <= 7 && day.dayOfWeek() != settings.autoDay)
        return {};
    return QDateTime(day, QTime(settings.autoTime, 0));
}

bool BackupSchedule::isDue(const Settings& settings, const QDateTime& now)
{
    if (!settings.isAuto)
        return false;
    // With hour 3 and a last backup yesterday at 03:10, 02:59 is too early and 03:00 is due; once
    // today's 03:00:05 is stored, the answer is false until the next due moment.
    const QDateTime due = dueMoment(settings, now.date());
    // A last time in the future (the clock was set back) does not hold the backups off.
    return due.isValid() && now >= due && (settings.lastTime < due || settings.lastTime > now);
}

QString BackupSchedule::tempArchiveMark()
{
    return QStringLiteral("客户数据压缩备份");
}

QString BackupSchedule::fileNamePart(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c == QChar(0x7f) || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('-');
    }
    return out;
}

QString BackupSchedule::tempArchiveName(const QString& userName, const QDateTime& now)
{
    return fileNamePart(userName) + tempArchiveMark() + now.toString(kStampFormat) + QStringLiteral(".zip");
}

QString BackupSchedule::movedArchiveName(const QString& userName, const QDateTime& made)
{
    return QStringLiteral("客户资料备份(") + fileNamePart(userName) + made.toString(kStampFormat) + QStringLiteral(")");
}

QDateTime BackupSchedule::madeAt(const QString& tempArchiveName)
{
    // Anchored only at the end, so any user name may come before the mark. Fourteen digits that
    // form no real date still match, but then fromString returns an invalid moment.
    static const QRegularExpression stamp(tempArchiveMark() + QStringLiteral(R"((\d{14})\.zip$)"));
    const auto m = stamp.match(tempArchiveName);
    if (!m.hasMatch())
        return {};
    return QDateTime::fromString(m.captured(1), kStampFormat);
}

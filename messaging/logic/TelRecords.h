#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

/** One row of the call record S_TelRecord as a writer fills it. */
struct TelRecordRow
{
    int customId = -1; // -1: a number of nobody
    QString incall; // userDefField1: the number as received, or the dial string as sent
    QString callKind; // userDefField2: "座机来电", "手机来电", "座机去电", "手机去电"
    QString areaCode; // userDefField3
    QString landline; // userDefField4: the landline number without area code
    QString mobile; // userDefField5
    QDateTime when; // UserDefField10
};

/** The call record: the rows that incoming calls, dials and recordings write. Values are always bound. */
namespace TelRecords {

extern const QString kLandlineOut; // "座机去电"
extern const QString kMobileOut; // "手机去电"

/// Appends a row; its TelRecordID, or -1 with the error.
qint64 append(const QSqlDatabase& db, const TelRecordRow& row, QString* error = nullptr);
/// A dial on an existing row: number as dialled, kind and time.
bool setDial(const QSqlDatabase& db, qint64 id, const QString& dialString, const QString& callKind,
    const QDateTime& when, QString* error = nullptr);
/// The start of a recording: the file and the moment (UserDefField10).
bool setRecordingStarted(
    const QSqlDatabase& db, qint64 id, const QString& fileName, const QDateTime& when, QString* error = nullptr);
/// The end of a recording: the file kept (the copy when there is one) and the elapsed time.
bool setRecordingFinished(
    const QSqlDatabase& db, qint64 id, const QString& fileName, const QString& recordTime, QString* error = nullptr);
/// "删除": file and time emptied (the file stays on disk).
bool clearRecording(const QSqlDatabase& db, qint64 id, QString* error = nullptr);
/// The duration of a mobile call.
bool setRecordTime(const QSqlDatabase& db, qint64 id, const QString& recordTime, QString* error = nullptr);
/// The call summary (userDefField6).
bool setSummary(const QSqlDatabase& db, qint64 id, const QString& summary, QString* error = nullptr);

/// An elapsed time as "h:mm:ss" whatever the user's time format; hours go on past 24.
QString elapsedText(qint64 milliseconds);

} // namespace TelRecords

#pragma once

#include <QDateTime>
#include <QString>

/** Where recordings go and what they are called: "Record/<key>_yyyyMMddHHmmss.ogg" under the application folder. */
namespace RecordingFiles {

/// The folder "Record" of the application folder (with a trailing slash).
QString folder(const QString& applicationPath);
/// The key of a recording named after a number as received: the number when it is one (digits, "+", "*", "#"),
/// else "unknown", so that no text from a device or the network becomes part of a path.
QString keyOfNumber(const QString& numberAsReceived);
/// The n-th candidate name (n from 1): "key_yyyyMMddHHmmss.ogg", then "…-2.ogg", "…-3.ogg".
QString fileName(const QString& key, const QDateTime& start, int n = 1);
/**
 * Copies a finished recording into the recording folder under its own name, never over an existing file; the
 * copy's path, or empty with the reason.
 */
QString copyToFolder(const QString& file, const QString& targetFolder, QString* error = nullptr);

} // namespace RecordingFiles

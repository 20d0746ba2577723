#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * Who uses the database file besides the data module: parts with work in hand (a sending worker, a
 * backup) answer whether the file may be switched or replaced now, and the connections of the window
 * thread can be closed before the file is replaced.
 */
namespace DatabaseUse {

/// Says why the database may not be switched or replaced now; empty when it may.
using BusyCheck = std::function<QString()>;

/// Registers the check of one part under its name; an empty function removes it.
void setBusyCheck(const QString& owner, BusyCheck check);
/// The first reason a registered part gives, empty when none objects.
QString busyReason();

/// The file a connection's database name leads to (plain path or "file:" URI with options).
QString fileOfConnection(const QString& connectionName);

/// Checkpoints and closes every connection of this thread to one of the files, and removes them. False,
/// with the connection's name in `blocker`, when a connection belongs to another thread (nothing is closed then).
bool closeConnectionsTo(const QStringList& files, QString* blocker = nullptr);

} // namespace DatabaseUse

#pragma once

#include <QByteArray>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppFolder;
class TFMainFrm;

/** What the backup, restore and switch tests share: data in every table, dumps and fingerprints of files. */
namespace SafetyFixture {

/// A fresh application folder with its data module open and the manager logged in, and the main window's
/// own commands registered. False when the set-up failed or showed a box.
bool openAsManager(std::unique_ptr<AppFolder>& folder);
/// The long-lived windows: the calendar, the outbox, and the main window (made by `makeMain`, else a plain one) shown.
void openWindows(const std::function<TFMainFrm*()>& makeMain = {});
/// Closes them and forgets the registered commands.
void closeWindows();

/// Inserts `rows` rows with Chinese text into every table of the schema (values vary by `seed`).
void fillEveryTable(const QSqlDatabase& db, int rows, int seed);

/// The sqlite3 shell's ".dump" of a file: every table's rows in order, read by a program other than ours.
QString dump(const QString& file);
/// "ok" when the sqlite3 shell finds the file sound.
QString integrityCheck(const QString& file);

QByteArray sha256(const QString& file);
/// Every file below a folder (relative path → sha256); an empty map for a missing folder.
QMap<QString, QByteArray> tree(const QString& folder, const QStringList& skipFolders = {});

/// Writes a file (folders made as needed).
void writeFile(const QString& path, const QByteArray& bytes);
/// Bytes that do not compress (a fixed generator: the same for the same seed).
QByteArray noise(int size, int seed);

/// Writes a zip with the given entries through Python's zipfile (an implementation other than ours);
/// `stored` writes the entries uncompressed.
void writeZip(const QString& archive, const QList<QPair<QString, QByteArray>>& entries, bool stored = false);
/// The entry names of a zip as Python's zipfile reads them, after its own CRC test ("" when that fails).
QStringList zipNames(const QString& archive);

/// A copy of the shipped empty database, its version set.
void makeDatabase(const QString& file, const QString& version = QStringLiteral("4.1"));

} // namespace SafetyFixture

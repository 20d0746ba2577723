#pragma once

#include "platform/logic/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

class AppFolder;

/** Database files as earlier releases left them, made from the shipped one, for the tests of upgrades and starts. */
namespace OldDatabase {

/** A connection of the test's own to a database file, beside the data module's. */
class Side
{
public:
    explicit Side(const QString& file, Db::OpenMode mode = Db::OpenMode::ReadWrite)
    {
        m_ok = Db::open(QStringLiteral("side"), file, mode, &m_error);
    }
    ~Side() { Db::close(QStringLiteral("side")); }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return Db::connection(QStringLiteral("side")); }
    bool run(const QString& script) { return m_ok && Db::execScript(db(), script, &m_error); }
    bool exec(const QString& sql, const QVariantList& values = {}) { return Db::exec(db(), sql, values, &m_error); }
    const QString& error() const { return m_error; }

private:
    bool m_ok = false;
    QString m_error;
};

QString readText(const QString& file);
QStringList numbered(const QString& prefix, int first, int last);

/// What each step of the ladder adds, as the catalogue of the database schema lists it.
struct Added
{
    QString step;
    QString table;
    QStringList columns; // empty: the step creates the table
};
const QList<Added>& addedBySteps();

/// The one-off changes a fixture may leave undone: the marks of S_DBInfo are then empty.
struct Undone
{
    bool denyFlags = false;
    bool quantities = false;
    bool callRecords = false;
};

/// A database at `version` made from the shipped one by taking away what the later steps added; the search
/// columns and every index go too, and the search mark is empty.
bool makeDatabaseAt(const AppFolder& folder, const QString& version, Undone undone, QString* error);
/// The same for a database of the current version with its rows (the rows keep the columns of `version`).
bool downgrade(const QString& file, const QString& version, Undone undone, QString* error);
/// A database as the first releases made it, at "3.0".
bool makeBaseDatabase(const AppFolder& folder, QString* error);
bool makeFixture(const AppFolder& folder, const QString& version, Undone undone, QString* error);

} // namespace OldDatabase

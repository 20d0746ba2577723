#pragma once

#include "core/logic/BackupArchive.h"

#include <QDateTime>
#include <QString>

/**
 * Puts a backup back in place of the application folder's database and attachments, in an order that
 * never leaves a damaged database under its name: the chosen file is checked first (read only), a
 * safety archive of the present data is made, the new database is written and synced beside the live
 * one, and only after every connection has closed is it renamed into place; the attachments follow.
 * Each step answers false with the message for the user.
 */
class DataRestore
{
public:
    /// `applicationPath` with a trailing slash; `liveDatabase` the file the program has open now.
    DataRestore(const QString& applicationPath, const QString& liveDatabase);

    QString targetDatabase() const; // the application folder's "DudizURE.mdb"
    QString newDatabase() const; // "DudizURE.mdb.new" beside it
    QString unzipFolder() const; // "tempUnzip"
    QString safetyFolder() const; // "BackLast"

    /// Checks the chosen archive or database file; an archive is extracted into "tempUnzip".
    bool prepare(const QString& chosen, QString* message, const BackupArchive::Progress& progress = {});
    /// Writes the safety archive "BackLast/yyyymmddhhnnss" of the present database and "Data".
    bool makeSafetyArchive(const QDateTime& now, QString* message, const BackupArchive::Progress& progress = {});
    /// Writes the prepared database as "DudizURE.mdb.new", synced, and checks it.
    bool writeNewDatabase(QString* message, const BackupArchive::Progress& progress = {});
    /// Once every connection to the database has closed: removes the old journal files and renames the
    /// new database into place.
    bool install(QString* message);
    /// Copies the archive's "Data" into the folder "Data"; files added after the backup stay.
    bool restoreData(QString* message);
    /// Removes what the restore left in "tempUnzip" and a "DudizURE.mdb.new" not installed.
    void cleanUp();
    /**
     * At a start, once this copy holds the single-instance guard (no other copy runs): removes what a restore or
     * a backup ended midway left in the application folder: "tempUnzip", "DudizURE.mdb.new", the database images
     * of "TEMP" and the half-written archives of "BackLast" and "TEMP". The database, the safety archives and the
     * scheduled backup waiting in "TEMP" stay. Answers the files and folders removed.
     */
    static QStringList clearLeftovers(const QString& applicationPath);

    QString source() const { return m_source; }
    bool hasData() const { return m_hasData; }
    QString safetyArchive() const { return m_safetyArchive; }

private:
    QString m_appPath;
    QString m_live;
    QString m_source; // the database to restore
    bool m_hasData = false;
    QString m_safetyArchive;
};

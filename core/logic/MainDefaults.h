#pragma once

#include <QSqlDatabase>
#include <QString>

/** Defaults the main window's commands start from: the directory of new customers and the quick-sale customer. */
namespace MainDefaults {

enum class ClassResult {
    Found,
    None, // no file, an empty file, no number, a number below 0, or no such directory
    Unreadable, // the file is there but cannot be read
};

struct Directory
{
    int classId = -1;
    QString nodeName;
};

/// The directory whose `ClassId` is the first whole number on the first line of "nodeid.ini".
ClassResult readDefaultClass(const QString& nodeIdFile, const QSqlDatabase& db, Directory* directory);

/// The default customer of the quick sale ("retailconfig.ini", [OTHER] DefaultCustom) when exactly one
/// customer has that id; empty otherwise (a walk-in sale). A database error empties it and fills `error`.
QString quickSaleCustomer(const QString& retailConfigFile, const QSqlDatabase& db, QString* error = nullptr);

} // namespace MainDefaults

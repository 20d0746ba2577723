#pragma once

#include "platform/logic/TreeTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <optional>

/**
 * The customer directories (S_ClassType): the tree's binding, the delete rules, the default directory of new
 * customers ("nodeid.ini"), the name sorting of every directory tree ("DIRSETUP.ini") and the automatic
 * directory rules by total paid (S_AUTOCLASSSETUP).
 */
namespace Directories {

TreeTable::Layout treeLayout();

/// Whether the trees sort their nodes by name ("DIRSETUP.ini", section DIRSEC, key DIRNAME).
bool sortByName(const QString& appPath);
bool setSortByName(const QString& appPath, bool sort);

enum class DeleteCheck { Allowed, HasChildren, HasCustomers, Failed };
/// Whether a directory may go: no sub-directories and no customer whose main directory it is.
DeleteCheck checkDelete(const QSqlDatabase& db, int classId, QString* error = nullptr);

/// The default directory of new customers: the first integer of the first line of "nodeid.ini".
struct DefaultDirectory
{
    bool failed = false; // the file exists but could not be read
    std::optional<int> id;
};
DefaultDirectory readDefault(const QString& appPath);
bool writeDefault(const QString& appPath, int classId);
/// Removes "nodeid.ini"; true when it is gone.
bool cancelDefault(const QString& appPath);
/// The name of a directory, empty when it does not exist.
QString nameOf(const QSqlDatabase& db, int classId);

struct AutoRule
{
    int id = 0;
    int classId = 0;
    QString nodeName;
    double low = 0;
};
/// The rules whose directory exists, highest amount first.
QVector<AutoRule> rules(const QSqlDatabase& db, QString* error = nullptr);
bool hasRule(const QSqlDatabase& db, int classId);
bool addRule(const QSqlDatabase& db, int classId, double low, QString* error = nullptr);
bool updateRule(const QSqlDatabase& db, int ruleId, double low, QString* error = nullptr);
bool deleteRule(const QSqlDatabase& db, int ruleId, QString* error = nullptr);
/// A typed amount as the rules take it: a number, else nothing.
std::optional<double> parseAmount(const QString& text);

} // namespace Directories

#pragma once

#include <QSqlDatabase>
#include <QString>

/** What the shop's windows take from the data module: its connection, the user's deny flags and the folder. */
namespace ShopContext {

QSqlDatabase db();
/// True when the logged-in user is denied the flag ("L6" …).
bool denied(const char* flag);
/// The application folder with a trailing slash.
QString appPath();
QString userName();

} // namespace ShopContext

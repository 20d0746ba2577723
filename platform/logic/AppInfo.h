#pragma once

#include <QString>

/** Where the program lives and what it is called: the application folder and the application title. */
namespace AppInfo {

/// The application folder with a trailing slash: the folder of the program file unless set otherwise.
QString applicationPath();
/// Makes another folder the application folder (tests and tools run from elsewhere).
void setApplicationPath(const QString& folder);
/// A file in the application folder.
QString appFile(const QString& name);
/// A file the program ships beside it, found in the application folder, the program's own folder or the build's
/// application folder that the tests name (ORVANE_APP_DIR); empty when none holds it.
QString shippedFile(const QString& name);

QString title();
void setTitle(const QString& title);

} // namespace AppInfo

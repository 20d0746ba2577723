#pragma once

#include <QString>
#include <QUrl>

/**
 * The web search for a number: the first engine ("百度") unless the flag file "GoogleFlag.txt" of the application
 * folder chooses the second ("谷歌"). The number goes into the address as one encoded query value.
 */
namespace NumberLookup {

QString flagFile(const QString& applicationPath);
bool secondEngineChosen(const QString& applicationPath);
/// Creates (second engine) or deletes (first) the flag file; false when that failed.
bool chooseSecondEngine(const QString& applicationPath, bool second);
/// ".../s?wd=<text>&cl=3" or ".../search?q=<text>".
QUrl searchUrl(const QString& text, bool secondEngine);

} // namespace NumberLookup

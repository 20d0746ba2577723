#pragma once

#include <QUrl>

/**
 * Web addresses and local files handed to the desktop's programs (the browser, a document viewer): when none
 * takes the address, the user is told so, with the address, instead of a click that does nothing.
 */
namespace OpenAddress {

/// Opens the address; false, after a warning that names it, when no program took it (or the file is not there).
bool open(const QUrl& address);

} // namespace OpenAddress

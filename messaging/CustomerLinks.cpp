/*
 * Holds one function-local static set of window callbacks, empty until install() replaces it as a
 * whole.
 */
#include "messaging/CustomerLinks.h"

namespace CustomerLinks {

namespace {
Windows& installed()
{
    static Windows w;
    return w;
}
} // namespace

void install(const Windows& windows)
{
    installed() = windows;
}

const Windows& windows()
{
    return installed();
}

} // namespace CustomerLinks

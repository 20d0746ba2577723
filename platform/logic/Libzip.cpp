/*
 * Holds the process's one libzip object; creating it opens nothing yet.
 */
#include "platform/logic/Libzip.h"

LateLibrary& Libzip::library()
{
    static LateLibrary zip(ORVANE_LIBZIP_NAME);
    return zip;
}

/*
 * Keeps the one installed phone link in a process-wide pointer, cleared when that link dies.
 */
#include "followup/logic/CalendarUpload.h"

namespace {
CalendarUpload* g_link = nullptr;
} // namespace

CalendarUpload::~CalendarUpload()
{
    if (g_link == this)
        g_link = nullptr;
}

CalendarUpload* CalendarUpload::instance()
{
    return g_link;
}

void CalendarUpload::install(CalendarUpload* link)
{
    g_link = link;
}

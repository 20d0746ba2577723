#pragma once

/** The local time zone of the program. */
namespace LocalZone {

/// Names the system's zone file in TZ when nothing names a zone: the C library then reads it once, where it
/// otherwise looks the file up again at every local time it converts (thousands when a calendar of reminders is
/// read or cleared). A zone changed while the program runs is then seen at its next start.
void readSystemZoneOnce();

} // namespace LocalZone

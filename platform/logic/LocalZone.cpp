/*
 * Pins the C library to /etc/localtime through TZ, unless TZ is set or that file is absent.
 */
#include "platform/logic/LocalZone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

namespace LocalZone {

void readSystemZoneOnce()
{
    if (!qEnvironmentVariableIsEmpty("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace LocalZone

#include "tests/support/TestZone.h"

#include <QtGlobal>

#include <ctime>

TestZone::TestZone(const QByteArray& zone)
    : m_old(qgetenv("TZ"))
    , m_had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

TestZone::~TestZone()
{
    if (m_had)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}

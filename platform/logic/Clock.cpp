/*
 * Answers the time from a frozen moment if one is set, otherwise from the system clock plus an
 * offset, and stretches waits by a separate factor that reset() leaves alone.
 */
#include "platform/logic/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// Either a frozen moment or an offset to the system clock, both in ms; read from any thread.
std::atomic<qint64> g_fixed {0};
std::atomic<bool> g_isFixed {false};
std::atomic<qint64> g_offset {0};
std::atomic<double> g_timeScale {1.0};
} // namespace

namespace Clock {

QDateTime now()
{
    if (g_isFixed.load())
        return QDateTime::fromMSecsSinceEpoch(g_fixed.load());
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + g_offset.load());
}

QDate today()
{
    return now().date();
}

void setFixed(const QDateTime& moment)
{
    if (!moment.isValid()) {
        g_isFixed = false;
        return;
    }
    // Stored before the flag, so a thread that sees the clock frozen also reads this moment.
    g_fixed = moment.toMSecsSinceEpoch();
    g_isFixed = true;
}

void setRunningFrom(const QDateTime& moment)
{
    g_isFixed = false;
    g_offset = moment.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
}

void reset()
{
    g_isFixed = false;
    g_offset = 0;
}

void setTimeScale(double factor)
{
    g_timeScale = factor > 0 ? factor : 1.0;
}

double timeScale()
{
    return g_timeScale.load();
}

int scaled(int milliseconds)
{
    if (milliseconds <= 0)
        return milliseconds;
    // At a factor of 0.01, 20 ms rounds to 0 and is raised to 1, so a wait never turns into none.
    return std::max(1, int(std::lround(milliseconds * g_timeScale.load())));
}

} // namespace Clock

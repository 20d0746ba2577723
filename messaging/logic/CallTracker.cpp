/*
 * Keeps the state of one call as events arrive: ring, caller and withheld all pass through touch,
 * which starts a fresh call when none is active and then moves the time that the quiet limit is
 * measured from.
 */
#include "messaging/logic/CallTracker.h"

CallTracker::Step CallTracker::touch(qint64 nowMs)
{
    Step step;
    if (!isActive(nowMs)) {
        start(nowMs);
        step.newCall = true;
    }
    m_lastMs = nowMs;
    return step;
}

void CallTracker::start(qint64 nowMs)
{
    m_active = true;
    m_lastMs = nowMs;
    m_rings = 0;
    m_shown = false;
    m_queried = false;
    m_number.clear();
}

CallTracker::Step CallTracker::ring(qint64 nowMs)
{
    Step step = touch(nowMs);
    ++m_rings;
    // A third ring asks nothing more, as m_queried stays set until start or end clears it.
    if (m_rings >= 2 && !m_shown && !m_queried) {
        m_queried = true;
        step.ringQuery = true;
    }
    return step;
}

bool CallTracker::end()
{
    const bool was = m_active;
    m_active = false;
    m_shown = false;
    m_queried = false;
    m_rings = 0;
    m_number.clear();
    return was;
}

#pragma once

#include <QString>

/**
 * One incoming call of one source, from its first ring or caller line until it ends: a modem repeats RING and
 * +CLIP every few seconds, and the call must show once. A call ends with its end report, or when nothing of it
 * has come for the quiet time (a modem that reports no end); a different number is a new call at once.
 */
class CallTracker
{
public:
    /// What the caller of the tracker is to do for a line.
    struct Step
    {
        bool newCall = false; // the first line of a call
        bool show = false; // show the caller (once per call)
        bool ringQuery = false; // ask the modem for the caller (AT+CLCC), once per call
        QString number;
    };

    explicit CallTracker(qint64 quietMs = 30000)
        : m_quietMs(quietMs)
    { }

    /// A ring at `nowMs` (a monotonic time). The ring query is asked for at the second ring without a number.
    Step ring(qint64 nowMs);
    /// A caller number: shown unless this call showed it already. `same` tells two numbers of one caller apart.
    template<class Same> Step caller(const QString& number, qint64 nowMs, Same same)
    {
        Step step = touch(nowMs);
        if (!step.newCall && m_shown && !same(m_number, number)) {
            start(nowMs);
            step.newCall = true;
        }
        if (!m_shown) {
            m_shown = true;
            m_number = number;
            step.show = true;
            step.number = number;
        }
        return step;
    }
    /// A caller line without a usable number: part of the call, nothing to show.
    Step withheld(qint64 nowMs) { return touch(nowMs); }
    /// The call ended; true when one was going on.
    bool end();

    bool isActive(qint64 nowMs) const { return m_active && nowMs - m_lastMs < m_quietMs; }
    QString number() const { return m_number; }

private:
    Step touch(qint64 nowMs);
    void start(qint64 nowMs);

    qint64 m_quietMs;
    bool m_active = false;
    qint64 m_lastMs = 0;
    int m_rings = 0;
    bool m_shown = false;
    bool m_queried = false;
    QString m_number;
};

/*
 * Sorts each typed character into a burst by the time since the previous key: a slow key replaces
 * the buffer, a fast one joins it, and Enter leaves the buffer full for take().
 */
#include "platform/logic/KeyBurst.h"

KeyBurst::Step KeyBurst::feed(QChar c, qint64 nowMs)
{
    if (c.unicode() >= 128) {
        m_buffer.clear();
        return Step::Cleared;
    }
    const qint64 since = nowMs - m_lastKeyMs;
    Step step = Step::Appended;
    // A clock set back counts as a long pause.
    const bool startsNew = !m_hasKey || since < 0 || since > m_rules.gapMs
        || (m_rules.shortGapMs > 0 && since > m_rules.shortGapMs && m_buffer.size() < 2);
    if (startsNew) {
        m_buffer = QString(c);
        step = Step::Started;
    } else if (c == QLatin1Char('\r')) {
        step = Step::Ended;
    } else if (c == QLatin1Char('\n')) {
        step = Step::Ignored;
    } else {
        m_buffer += c;
    }
    // Enter and a line feed move the time on too, so the next gap counts from them.
    m_lastKeyMs = nowMs;
    m_hasKey = true;
    return step;
}

QString KeyBurst::take()
{
    QString out = m_buffer;
    m_buffer.clear();
    return out;
}

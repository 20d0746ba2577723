#pragma once

#include <QChar>
#include <QString>

/**
 * The fast key bursts of card readers and bar-code scanners that type like a keyboard: characters that follow
 * each other within 100 ms form one burst, and Enter ends it. The window feeds every typed character with the
 * time of a monotonic clock in milliseconds and acts on the step answered.
 */
class KeyBurst
{
public:
    enum class Step {
        Cleared, // a character of code 128 or more emptied the buffer (the time of the last key stays)
        Started, // the character began a new burst (more than the gap after the previous key)
        Appended, // the character joined the burst
        Ended, // Enter within the gap: the burst is complete (Enter itself is not in it)
        Ignored, // a line feed within the gap
    };

    struct Rules
    {
        /// A key more than this many milliseconds after the previous one starts a new burst.
        int gapMs = 100;
        /// Also start a new burst when a key comes more than this many milliseconds after the previous one while
        /// fewer than two characters are buffered (0: no such rule).
        int shortGapMs = 0;
    };

    KeyBurst() = default;
    explicit KeyBurst(Rules rules)
        : m_rules(rules)
    { }

    /// One typed character at `nowMs`.
    Step feed(QChar c, qint64 nowMs);

    const QString& text() const { return m_buffer; }
    /// The burst so far, leaving the buffer empty.
    QString take();
    void clear() { m_buffer.clear(); }
    /// Whether `nowMs` lies within the gap after the last key.
    bool isFresh(qint64 nowMs) const { return m_hasKey && nowMs - m_lastKeyMs < m_rules.gapMs; }

private:
    Rules m_rules;
    QString m_buffer;
    qint64 m_lastKeyMs = 0;
    bool m_hasKey = false;
};

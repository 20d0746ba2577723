#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * What a phone sent over TCP and nobody has read yet, cut into lines ended by LF (a CR before it dropped).
 * Both the line being received and everything waiting are bounded, so that a peer that never ends its line, or
 * keeps sending lines that nobody asked for, cannot make the program grow: past a bound the buffer refuses and
 * empties itself, and the caller drops the connection.
 */
class PhoneLineBuffer
{
public:
    /// A line longer than this (its end not counted) is refused.
    static constexpr qsizetype kMaxLineLength = 64 * 1024;
    /// Bytes that may wait to be read: a few lines of the longest kind.
    static constexpr qsizetype kMaxBuffered = 4 * kMaxLineLength;

    enum class Fault {
        None,
        LineTooLong,
        TooMuch, // more than kMaxBuffered waiting
    };

    /// Adds bytes as they came; a fault empties the buffer and keeps it refusing until clear().
    Fault append(const char* data, qsizetype size);
    Fault append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }

    /// True when a whole line waits.
    bool hasLine() const { return m_lines > 0; }
    /// The next whole line, decoded from UTF-8; nothing when no line has ended yet.
    std::optional<QString> takeLine();
    /// What arrived of a line that has not ended (a CR at its end dropped).
    QString partialLine() const;
    qsizetype size() const { return m_bytes.size(); }
    Fault fault() const { return m_fault; }
    void clear();

private:
    QByteArray m_bytes;
    qsizetype m_lines = 0; // whole lines in m_bytes
    qsizetype m_tailStart = 0; // where the line not yet ended begins
    Fault m_fault = Fault::None;
};

/*
 * Collects bytes in one array and keeps two figures about it, the count of whole lines and the
 * start of the unfinished one, which append() and takeLine() must move in step with the bytes.
 */
#include "messaging/logic/PhoneLineBuffer.h"

#include <cstring>

PhoneLineBuffer::Fault PhoneLineBuffer::append(const char* data, qsizetype size)
{
    if (m_fault != Fault::None || size <= 0)
        return m_fault;
    const auto refuse = [this](Fault fault) {
        m_bytes.clear();
        m_bytes.squeeze();
        m_lines = 0;
        m_tailStart = 0;
        m_fault = fault;
        return fault;
    };
    // Written as a subtraction so that a huge size cannot overflow a sum. With 262,000 bytes
    // waiting, 144 more still fit and 145 are refused.
    if (size > kMaxBuffered - m_bytes.size())
        return refuse(Fault::TooMuch);
    // Only the new bytes are searched: each byte is looked at once however the peer splits its writes.
    const qsizetype start = m_bytes.size();
    m_bytes.append(data, size);
    const char* bytes = m_bytes.constData();
    qsizetype from = start;
    while (from < m_bytes.size()) {
        const void* found = std::memchr(bytes + from, '\n', size_t(m_bytes.size() - from));
        if (!found)
            break;
        const qsizetype end = static_cast<const char*>(found) - bytes;
        if (end - m_tailStart > kMaxLineLength)
            return refuse(Fault::LineTooLong);
        ++m_lines;
        m_tailStart = end + 1;
        from = end + 1;
    }
    // Catches a line that has not ended yet, so a sender that leaves out the LF is stopped here
    // and not only at the total bound.
    if (m_bytes.size() - m_tailStart > kMaxLineLength)
        return refuse(Fault::LineTooLong);
    return Fault::None;
}

std::optional<QString> PhoneLineBuffer::takeLine()
{
    if (m_lines == 0)
        return std::nullopt;
    const qsizetype end = m_bytes.indexOf('\n');
    qsizetype length = end;
    if (length > 0 && m_bytes.at(length - 1) == '\r')
        --length;
    // Decoded only once the line is whole, so a UTF-8 character split between two reads comes out
    // intact.
    const QString line = QString::fromUtf8(m_bytes.constData(), length);
    m_bytes.remove(0, end + 1);
    // For "AB\r\nCD" the LF is at 3: "AB" is returned, 4 bytes go, and the tail start moves from 4
    // to 0, where "CD" now begins.
    m_tailStart -= end + 1;
    --m_lines;
    return line;
}

QString PhoneLineBuffer::partialLine() const
{
    qsizetype length = m_bytes.size() - m_tailStart;
    if (length > 0 && m_bytes.at(m_bytes.size() - 1) == '\r')
        --length;
    return QString::fromUtf8(m_bytes.constData() + m_tailStart, length);
}

void PhoneLineBuffer::clear()
{
    m_bytes.clear();
    m_lines = 0;
    m_tailStart = 0;
    m_fault = Fault::None;
}

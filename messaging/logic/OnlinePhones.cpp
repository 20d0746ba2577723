/*
 * Keeps two lists behind their own mutexes: the phones online now and the addresses of phones seen
 * before. The text and lookup methods work on a snapshot, so no lock is held while labels are
 * built. Labels are derived from the whole table each time, because a phone's label depends on
 * which other phones are online. The history is loaded, extended by remember and written back only
 * when it has gained an address.
 */
#include "messaging/logic/OnlinePhones.h"

#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSaveFile>

bool OnlinePhones::add(const QString& ip, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    // A known address is renamed in place and keeps its position, which matters because addressOf
    // picks the first row of a shared name.
    for (OnlinePhone& row : m_rows) {
        if (row.ip == ip) {
            if (row.equip == name)
                return false;
            row.equip = name;
            return true;
        }
    }
    m_rows.append({ip, name});
    return true;
}

std::optional<QString> OnlinePhones::removeAddress(const QString& ip)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).ip == ip)
            return m_rows.takeAt(i).equip;
    }
    return std::nullopt;
}

void OnlinePhones::clear()
{
    QMutexLocker lock(&m_mutex);
    m_rows.clear();
}

QList<OnlinePhone> OnlinePhones::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_rows;
}

int OnlinePhones::count() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_rows.size());
}

QString OnlinePhones::label(const OnlinePhone& phone, const QList<OnlinePhone>& all)
{
    for (const OnlinePhone& other : all) {
        if (other.ip != phone.ip && other.equip == phone.equip)
            return phone.equip + QStringLiteral(" (") + phone.ip + QLatin1Char(')');
    }
    return phone.equip;
}

QStringList OnlinePhones::labels() const
{
    // snapshot takes and releases the lock itself; holding it here as well would deadlock, since
    // QMutex is not recursive.
    const QList<OnlinePhone> rows = snapshot();
    QStringList out;
    for (const OnlinePhone& row : rows)
        out << label(row, rows);
    return out;
}

std::optional<QString> OnlinePhones::addressOf(const QString& labelOrName) const
{
    const QList<OnlinePhone> rows = snapshot();
    // Labels go first, so a label carrying an address finds exactly its phone. The second pass
    // serves a bare name shared by several phones, which equals none of their labels.
    for (const OnlinePhone& row : rows) {
        if (label(row, rows) == labelOrName)
            return row.ip;
    }
    for (const OnlinePhone& row : rows) {
        if (row.equip == labelOrName)
            return row.ip;
    }
    return std::nullopt;
}

QString OnlinePhones::statusText() const
{
    const QList<OnlinePhone> rows = snapshot();
    if (rows.isEmpty())
        return QStringLiteral("手机未连接；");
    QStringList names;
    for (const OnlinePhone& row : rows)
        names << row.equip;
    return names.join(QLatin1Char(',')) + QStringLiteral("已连接；");
}

void PhoneHistory::load(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // The state is reset before the file is opened, so an unreadable file leaves an empty,
    // unchanged history and not the old one.
    m_addresses.clear();
    m_last.clear();
    m_changed = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = TextCodec::decodeText(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        QHostAddress address;
        if (!address.setAddress(line) || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!m_addresses.contains(line))
            m_addresses << line;
    }
}

bool PhoneHistory::saveIfChanged(const QString& path, QString* error)
{
    QMutexLocker lock(&m_mutex);
    if (!m_changed)
        return true;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& address : std::as_const(m_addresses))
            file.write(address.toLatin1() + "\r\n");
        // commit puts the new content in place of the old file in one step. m_changed is cleared
        // only after it, so a failed write is tried again at the next call.
        if (file.commit()) {
            m_changed = false;
            return true;
        }
    }
    if (error)
        *error = FileErrors::writeFailure(path, 0, file.errorString());
    return false;
}

void PhoneHistory::remember(const QString& ip)
{
    QMutexLocker lock(&m_mutex);
    if (ip == m_last)
        return;
    if (!m_addresses.contains(ip)) {
        m_addresses << ip;
        m_changed = true;
    }
    m_last = ip;
}

QStringList PhoneHistory::addresses() const
{
    QMutexLocker lock(&m_mutex);
    return m_addresses;
}

bool PhoneHistory::changed() const
{
    QMutexLocker lock(&m_mutex);
    return m_changed;
}

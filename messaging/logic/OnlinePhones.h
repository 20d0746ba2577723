#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

/** One row of the online phones: the phone's address and name. */
struct OnlinePhone
{
    QString ip; // MOBILEIP
    QString equip; // MOBILEEQUIP, the phone's name
    bool isSelected = false; // ISSELECTED
    bool isCanSend = false; // ISCANSEND
};

/**
 * The phones online on the local network (kMT_OnlineMobile), one row per address: two phones of the same model
 * are two rows. Written by the phone link on the window thread; read from any thread, each call under the lock.
 */
class OnlinePhones
{
public:
    OnlinePhones() = default;
    OnlinePhones(const OnlinePhones&) = delete;
    OnlinePhones& operator=(const OnlinePhones&) = delete;

    /// Adds the phone, or gives the row of that address the name; true when the table changed (a new address or
    /// another name).
    bool add(const QString& ip, const QString& name);
    /// Removes the row of that address; the name it had, or nothing when it was not online.
    std::optional<QString> removeAddress(const QString& ip);
    void clear();

    QList<OnlinePhone> snapshot() const;
    int count() const;
    bool isEmpty() const { return count() == 0; }

    /// How the choosers show a phone: its name, with its address after it when another online phone has the
    /// same name.
    QStringList labels() const;
    /// The address of a phone chosen by label or by name (the first row of that name).
    std::optional<QString> addressOf(const QString& labelOrName) const;

    /// "手机未连接；", or the names joined by "," and "已连接；".
    QString statusText() const;

    static QString label(const OnlinePhone& phone, const QList<OnlinePhone>& all);

private:
    mutable QMutex m_mutex;
    QList<OnlinePhone> m_rows;
};

/**
 * The addresses of phones seen before ("MobileHis.ini", one address per line): the hello goes to them as well.
 * Guarded by its own lock.
 */
class PhoneHistory
{
public:
    /// Reads the file; lines that are not IPv4 addresses are skipped. A missing file gives an empty history.
    void load(const QString& path);
    /// Writes the file when an address was added since the last load or save.
    bool saveIfChanged(const QString& path, QString* error = nullptr);

    /// Keeps an address: skipped when it equals the last one remembered, appended when new.
    void remember(const QString& ip);
    QStringList addresses() const;
    bool changed() const;

private:
    mutable QMutex m_mutex;
    QStringList m_addresses;
    QString m_last;
    bool m_changed = false;
};

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

/**
 * Runs tests/sim/phone_sim.py: one to five simulated phones on loopback addresses <subnet>.2 … <subnet>.6,
 * port 30888, and the "broadcast" address <subnet>.255. The subnet 127.10.x is chosen at random among those no other
 * simulator of the machine holds (a lock file each), so that test programs running at the same time keep apart.
 * Commands go to the simulator as JSON lines; its reports are collected as events.
 */
class QLockFile;

class PhoneSimulator : public QObject
{
    Q_OBJECT
public:
    explicit PhoneSimulator(int phones, const QString& pairingCode, QObject* parent = nullptr);
    ~PhoneSimulator() override;

    /// Starts the simulator and waits until its phones listen; false with the reason otherwise.
    bool start(QString* error = nullptr);

    QString subnet() const { return m_subnet; }
    /// The computer's address in the simulated network and its broadcast address.
    QString computerIp() const { return m_subnet + QStringLiteral(".1"); }
    QString broadcastIp() const { return m_subnet + QStringLiteral(".255"); }
    QString phoneIp(int phone) const { return m_subnet + QLatin1Char('.') + QString::number(phone + 1); }
    int phoneCount() const { return m_phones; }

    void command(QJsonObject cmd);
    /// Sets fields of a phone: name, version, rand, udp_mode, dial, dial_error, dial_delay_ms, hangup, …
    void set(int phone, const QJsonObject& fields);
    /// Appends answers to a phone's script: for messages (transfer 8) and for reminder pieces (transfer 3).
    void script(int phone, const QStringList& sms, const QStringList& pieces = {});
    /// The phone's contacts, messages or calls ("contacts", "messages", "calls") for the downloads: records as
    /// objects, or {"raw": line} sent as written; `append` adds to those already there.
    void setData(int phone, const QString& kind, const QJsonArray& records, bool append = false);
    /// `count` plain records of a kind numbered from `start` (the large downloads).
    void generate(int phone, const QString& kind, int count, int start = 1);
    /// The contacts the phone took from uploads so far.
    QJsonArray uploaded(int phone);
    /// The phone sends a command datagram to the computer.
    void sendFromPhone(int phone, int ccmd, const QString& message = {}, const std::optional<QString>& rand = {},
        const std::optional<QString>& equip = {});
    void sendRaw(int phone, const QByteArray& data);
    /// Waits until the simulator has carried out every command sent so far.
    bool sync(int timeoutMs = 5000);

    const QList<QJsonObject>& events() const { return m_events; }
    /// The events of a kind (of one phone when phone > 0).
    QList<QJsonObject> eventsOf(const QString& ev, int phone = 0) const;
    int count(const QString& ev, int phone = 0) const { return int(eventsOf(ev, phone).size()); }
    void clearEvents() { m_events.clear(); }
    /// Runs the event loop until the condition holds on the events (checked at each report) or the time is up.
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
    bool waitForCount(const QString& ev, int atLeast, int phone = 0, int timeoutMs = 5000);

    /// The script, for tests that read it.
    static QString scriptPath();

private:
    void readReports();

    int m_phones;
    QString m_pairing;
    QString m_subnet;
    std::unique_ptr<QLockFile> m_subnetLock;
    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_events;
    int m_acks = 0;
};

#pragma once

#include "messaging/logic/LocalNetwork.h"
#include "messaging/logic/OnlinePhones.h"
#include "messaging/logic/PhoneProtocol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class QUdpSocket;

/** The waits of the phone link; tests shorten them. */
struct PhoneLinkTimings
{
    int helloIntervalMs = 8000; // between the hellos after a set-up
    int helloBursts = 3;
    int answerMs = 5000; // a phone's answer to a dial
    int broadcastGapMs = 20; // between datagrams to several phones
    int leavingSettleMs = 200; // after telling the phones that the computer leaves
};

/**
 * The datagram side of the link with the companion app: the listener on port 30888, the hello and its answers,
 * the online phones, the phone history, the announcements of transfers, incoming calls and call ends, the dial,
 * which succeeds only when the phone confirms it, and the hang-up. Lives on the window thread.
 */
class PhoneLink : public QObject
{
    Q_OBJECT
public:
    enum class TransferKind { Sms, PhoneBook, Calls };
    using Answer = std::function<void(bool ok, const QString& error)>;

    explicit PhoneLink(QObject* parent = nullptr);
    ~PhoneLink() override;
    PhoneLink(const PhoneLink&) = delete;
    PhoneLink& operator=(const PhoneLink&) = delete;

    void setTimings(const PhoneLinkTimings& timings);
    const PhoneLinkTimings& timings() const { return m_timings; }
    /// The computer's addresses and where each one's hello goes; none until set.
    void setLocalAddresses(const QList<LocalAddress>& addresses);
    const QList<LocalAddress>& localAddresses() const { return m_local; }
    /// The address the listener binds (every address unless set).
    void setBindAddress(const QHostAddress& address);
    void setPairingCode(const QString& code);
    const QString& pairingCode() const { return m_pairingCode; }

    /// Binds the listener to the bind address and port 30888; false with the reason when the port is taken.
    bool StartPhoneListener(QString* error = nullptr);
    void stopListener();
    bool isListening() const;
    /// A hello now and again every few seconds, three in all, until a phone answers.
    void startHelloTimer();
    void stopHelloTimer();

    void SendPhoneCommand(int code, const QString& host, const QString& message = {});
    /// Empties the online phones and says hello to every local network and to every phone of the history.
    /// `keepTable`: the phones online stay listed while their answers come in again.
    void HandToMobile(bool keepTable = false);
    /// True once a phone has said hello or answered one since the last hello.
    bool GetMobileHandOk() const { return m_handOk; }
    /// The command to every online phone, a short gap apart.
    void BroadToMobile(int code, const QString& message = {});
    /// Tells every online phone that the computer leaves, then lets the datagrams go.
    void NotifyPhonesLeaving();
    /// A phone whose connection broke is no longer online (until it says hello again).
    void phoneDropped(const QString& ip);

    QString GetLastIp() const { return m_lastIp; }
    QString GetWifiApp() const { return m_appVersion; }
    /// 1 after a phone answered the computer's hello.
    int testCount() const { return m_testCount; }
    void setTestCount(int count) { m_testCount = count; }

    bool transferReady(TransferKind kind) const { return m_ready[int(kind)]; }
    bool transferRefused(TransferKind kind) const { return m_refused[int(kind)]; }
    void clearTransfer(TransferKind kind);
    bool getEnreadSms() const { return transferReady(TransferKind::Sms); }
    bool getDisreadSms() const { return transferRefused(TransferKind::Sms); }
    void setReadSmsFalse() { clearTransfer(TransferKind::Sms); }
    bool getEnreadPb() const { return transferReady(TransferKind::PhoneBook); }
    bool getDisreadPb() const { return transferRefused(TransferKind::PhoneBook); }
    void setReadPbFalse() { clearTransfer(TransferKind::PhoneBook); }
    bool getEnreadCalls() const { return transferReady(TransferKind::Calls); }
    bool getDisreadCalls() const { return transferRefused(TransferKind::Calls); }
    void setReadCallsFalse() { clearTransfer(TransferKind::Calls); }

    OnlinePhones& online() { return m_online; }
    const OnlinePhones& online() const { return m_online; }
    PhoneHistory& history() { return m_history; }

    /**
     * Asks the phone of that name (or chooser label) to dial the number; `done` runs on this thread once the
     * phone accepted (true) or refused (false, its error text), after the answer time without an answer
     * ("超时。"), or at once when the phone is not online ("没有找到该手机：" + the name). Nothing runs when
     * `context` is gone by then.
     */
    void dial(const QString& phone, const QString& number, QObject* context, const Answer& done);
    /// Tells the phone to hang up and waits for nothing: phone apps before 2.6 never answer, and the end
    /// report of the call (callEnded) may come late or not at all. False with the reason when it is not online.
    bool hangUp(const QString& phone, QString* error = nullptr);

    /// Datagrams not sent because their destination is not reachable from here (see LocalNetwork).
    int refusedSends() const { return m_refusedSends; }

signals:
    void logged(const QString& text);
    /// The online phones changed; the status text of the status bars.
    void phonesChanged(const QString& status);
    void beepRequested();
    /// A phone reports a call coming in, with the caller's number (checked).
    void incomingCall(const QString& number, const QString& phoneIp);
    /// A phone reports that its call ended.
    void callEnded(const QString& phoneIp);
    /// A phone is ready for, or refused, a transfer it was asked to prepare.
    void transferAnswered(PhoneLink::TransferKind kind, bool ready);

private:
    struct Pending
    {
        QPointer<QObject> context;
        Answer done;
        QTimer* timer = nullptr;
    };
    void readDatagrams();
    void handle(const PhoneProtocol::PhoneDatagram& datagram, const QString& from);
    void phoneSaidHello(const PhoneProtocol::PhoneDatagram& datagram, const QString& from);
    void sendDatagram(const QHostAddress& host, const QByteArray& bytes);
    void logIgnored(const QString& from, const QString& reason);
    void helloTick();
    void dialAnswered(const QString& ip, bool ok, const QString& error);

    PhoneLinkTimings m_timings;
    QList<LocalAddress> m_local;
    QHostAddress m_bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    QString m_pairingCode;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_helloTimer = nullptr;
    int m_helloCount = 0;

    OnlinePhones m_online;
    PhoneHistory m_history;
    bool m_handOk = false;
    int m_testCount = 0;
    QString m_lastAnswered;
    QString m_lastIp;
    QString m_appVersion;
    bool m_ready[3] = {false, false, false};
    bool m_refused[3] = {false, false, false};
    QHash<QString, Pending> m_dials; // by the phone's address

    int m_refusedSends = 0;
    QElapsedTimer m_ignoredClock;
    int m_ignoredQuiet = 0;
};

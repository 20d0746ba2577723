#pragma once

#include "messaging/logic/PhoneLine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

/** The control messages of a sending run through phones ("smsadvsetup.ini", section SMSADVSETUP). */
struct SmsAdvSettings
{
    static constexpr int kEntries = 9;
    static inline const QString kFileName = QStringLiteral("smsadvsetup.ini");

    bool useSms = false; // USESMS
    int num = 10; // NUM: a control message after every NUM messages
    std::array<QString, kEntries> numbers; // NO1 … NO9
    std::array<QString, kEntries> texts; // SMS1 … SMS9

    static SmsAdvSettings load(const QString& path);
    bool save(const QString& path) const;
    /// On when ticked and at least one entry has both a number and a text.
    bool controlMessagesOn() const;
};

/** Which control entry goes out before which message of a run: entries in turn, incomplete ones skipped. */
class ControlMessages
{
public:
    struct Entry
    {
        QString number;
        QString text;
    };

    explicit ControlMessages(const SmsAdvSettings& settings);
    /// The entry to send before message k of the run (counted from 1), or nothing.
    std::optional<Entry> before(int k);

private:
    SmsAdvSettings m_settings;
    bool m_on = false;
    int m_next = 0; // the entry tried next, 0-based
};

/**
 * The phones of one sending run (at most five), each on its own TCP connection opened with transfer 8, taken in
 * turn. Lives on the thread that sends; every connection is made on that thread.
 */
class PhoneSenders : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPhones = 5;

    struct Phone
    {
        QString name;
        QString ip;
    };

    /** The result of one message. */
    struct Outcome
    {
        bool ok = false;
        QString phone; // the name of the phone that took it
        QString code; // "000" refused by the phone, "404" transport, "001" no such connection
        QString error;
        /// The message never reached a phone (its connection was gone before the line was written).
        bool notSent = false;
    };

    explicit PhoneSenders(QObject* parent = nullptr);
    ~PhoneSenders() override;

    void setTimeouts(int connectMs, int readMs, int quitMs);

    /// Connects the phones in their order; connectFinished() with the number connected.
    void connectPhones(const QList<Phone>& phones);
    int count() const { return int(m_slots.size()); }
    QStringList names() const;
    /// The phones connected, in their order.
    QList<Phone> phones() const;

    /// The phone for the next message, in turn, leaving out phones whose connection has gone (logged);
    /// nothing when none is left.
    std::optional<int> nextPhone();
    QString nameOf(int phone) const;
    /// Sends one message through that phone; sent() follows.
    void send(int phone, const QString& number, const QString& text);
    /// Ends every phone's work ("<quit>quit</quit>", one answer line) and closes every connection;
    /// allClosed() follows.
    void quitAll();
    /// Drops every connection at once.
    void abortAll();

signals:
    void logged(const QString& text);
    /// A phone left the run: its connection broke or the phone closed it.
    void phoneDropped(const QString& name, const QString& ip);
    void connectFinished(int connected);
    void sent(const PhoneSenders::Outcome& outcome);
    void allClosed();

private:
    struct Slot
    {
        int n = 0; // 1..5, the connection number
        QString name;
        QString ip;
        PhoneLine* line = nullptr;
    };

    void connectNext();
    void dropPhone(int index, const QString& why);

    QList<Phone> m_toConnect;
    QList<Slot> m_slots;
    int m_turn = 0;
    int m_connectMs = 10000;
    int m_readMs = 60000;
    int m_quitMs = 5000;
    bool m_busy = false;
    int m_closing = 0;
};

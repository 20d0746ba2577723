#pragma once

#include "messaging/logic/SerialSession.h"
#include "messaging/logic/Timeouts.h"

#include <QString>

#include <atomic>
#include <functional>

/**
 * The AT steps that a worker thread runs over a port's session: the primitives with their time-outs, the
 * reading of the SMS centre and the reopening of the phone port before a sending run. Every call blocks the
 * worker only; an abandoned run (the program ends) makes every wait end at once.
 */
class ModemLink
{
public:
    ModemLink(SerialSession* session, const std::atomic<bool>* abandon);

    SerialSession* session() const { return m_session; }
    bool abandoned() const { return m_abandon && m_abandon->load(); }

    /// An exchange; the reply says how it ended.
    AtReply at(const QByteArray& command, int timeoutMs = Timeouts::kAnswer);
    /// True when the command was answered "OK" (isOKMobile).
    bool isOK(const QByteArray& command, int timeoutMs = Timeouts::kAnswer);
    /// The whole answer after "OK", else empty (getATResult).
    QString atResult(const QByteArray& command, int timeoutMs);
    /// Waits (after the time scale); ends early when abandoned.
    void sleep(int milliseconds) const;

    /** What reading the SMS centre gave. */
    struct Centre
    {
        enum class Result { Read, Empty, Unreadable, PortClosed };
        Result result = Result::Unreadable;
        QString number; // without "+"
        bool ucs2 = false; // the modem took AT+CSCS="UCS2"
    };
    /// CaIsOk: AT+CSCS="GSM", at+csca?, then AT+CSCS="UCS2". `log` receives the lines for the log pane.
    Centre readCentre(const std::function<void(const QString&)>& log);

    /** What reopening the phone port for a sending run gave. */
    struct Link
    {
        enum class Result { Linked, OpenFailed, NoCentre, CentreMissing, PortClosed };
        Result result = Result::OpenFailed;
        QString centre;
        bool ucs2 = false;
    };
    /**
     * ComInit: the port is closed, reopened after 2 s, and the centre read up to three times. An empty centre
     * is written from `centreToWrite` when one is given (the user's last one), else the link ends with
     * CentreMissing so that the caller can ask for one.
     */
    Link comInit(const QString& devicePath, const QString& portLabel, int baudRate, const QString& centreToWrite,
        const std::function<void(const QString&)>& log);

    /// Four hex digits per unit, each group beginning "00" (a centre number the modem gave in UCS2).
    static bool IsUcs2Hex(const QString& text);
    /// The centre number of an answer to at+csca?, as the modem wrote it (quotes and "+" removed).
    static QString centreOfAnswer(const QString& answer);

private:
    SerialSession* m_session;
    const std::atomic<bool>* m_abandon;
};

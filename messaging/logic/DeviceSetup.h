#pragma once

#include "messaging/logic/SerialSession.h"

#include <QObject>
#include <QString>

#include <atomic>

/** What the window knows when the set-up pass starts: the ports it opened and the settings of this pass. */
struct DeviceSetupInput
{
    QString phoneType; // "常规", "安卓(Wifi)" or an older value
    bool phonePortOpen = false;
    int phoneBaudRate = 0;
    bool callerPortOpen = false;
    QString equipment; // "专用猫", "普通FSK猫", "USB免驱版专用猫"
    // The status texts so far: prompts for the status bars, logs for the log pane.
    QString promptA;
    QString logA;
    QString promptB;
    QString logB;
};

/** What a set-up pass found, handed to the window in one piece at its end. */
struct DeviceSetupResult
{
    bool phoneLinked = false;
    bool callIdLinked = false; // dedicated caller-id modem on its port
    bool fskLinked = false;
    bool closePhonePort = false; // nothing answered on the phone port
    bool startPhoneLink = false; // phone type "安卓(Wifi)": the window binds the phone listener
    QString promptA;
    QString logA;
    QString promptB;
    QString logB;
};

/**
 * TInitSetupTrd: one pass that probes the modem or terminal on the phone port and the caller-id modem on the
 * caller-id port, through their sessions, and hands its findings to the window at the end.
 */
class TInitSetupTrd : public QObject
{
    Q_OBJECT
public:
    TInitSetupTrd(
        SerialSession* phone, SerialSession* callerId, const DeviceSetupInput& input, const std::atomic<bool>* abandon);

    static QString wifiType(); // "安卓(Wifi)"
    static QString commonType(); // "常规"

public slots:
    void run();

signals:
    void finished(const DeviceSetupResult& result);

private:
    SerialSession* m_phone;
    SerialSession* m_callerId;
    DeviceSetupInput m_input;
    const std::atomic<bool>* m_abandon;
};

/*
 * Probes up to two serial ports with AT commands and gathers the findings in one result. run
 * starts from the prompts and logs it was given, handles the phone side and then the caller-id
 * side, and emits finished once at the end, whatever was found. It changes no port itself: closing
 * the port or starting the phone link is requested through flags in the result.
 */
#include "messaging/logic/DeviceSetup.h"

#include "messaging/logic/ModemLink.h"

TInitSetupTrd::TInitSetupTrd(
    SerialSession* phone, SerialSession* callerId, const DeviceSetupInput& input, const std::atomic<bool>* abandon)
    : m_phone(phone)
    , m_callerId(callerId)
    , m_input(input)
    , m_abandon(abandon)
{ }

QString TInitSetupTrd::wifiType()
{
    return QStringLiteral("安卓(Wifi)");
}

QString TInitSetupTrd::commonType()
{
    return QStringLiteral("常规");
}

void TInitSetupTrd::run()
{
    DeviceSetupResult result;
    result.promptA = m_input.promptA;
    result.logA = m_input.logA;
    result.promptB = m_input.promptB;
    result.logB = m_input.logB;
    ModemLink phone(m_phone, m_abandon);
    ModemLink callerId(m_callerId, m_abandon);

    if (m_input.phoneType == commonType() || m_input.phoneType.isEmpty()) {
        // One wait before the first command serves both ports.
        if (m_input.phonePortOpen || m_input.callerPortOpen)
            phone.sleep(Timeouts::kSecond);
        if (m_input.phonePortOpen) {
            // The second identification command is sent only if the first gets no OK.
            if (phone.isOK(QByteArrayLiteral("AT+CGMI\r")) || phone.isOK(QByteArrayLiteral("AT+GMI\r"))) {
                result.phoneLinked = true;
                result.promptA += QStringLiteral(",检测到手机;");
                // Caller reports by +CLIP are switched on only for a phone that does not accept
                // the CLCC query.
                if (!phone.isOK(QByteArrayLiteral("AT+CLCC\r")))
                    phone.isOK(QByteArrayLiteral("AT+CLIP=1\r"));
            } else {
                result.promptA += QStringLiteral(",未检测到手机;");
                // A silent port running at 1200 baud is kept open; at other rates its closing is
                // requested.
                result.closePhonePort = m_input.phoneBaudRate != 1200;
            }
        }
    } else if (m_input.phoneType == wifiType()) {
        // Replaces the prompt passed in, where the other branch appends to it.
        result.promptA = QStringLiteral("正在等待手机握手;");
        result.startPhoneLink = true;
    }

    if (m_input.callerPortOpen) {
        // Counted as linked because its port is open; no command is sent.
        if (m_input.equipment == QStringLiteral("专用猫")) {
            result.callIdLinked = true;
        } else if (m_input.equipment == QStringLiteral("普通FSK猫")) {
            if (callerId.isOK(QByteArrayLiteral("AT\r"), Timeouts::kCallerIdProbe)) {
                result.fskLinked = true;
                result.promptB += QStringLiteral(",检测到来电猫;");
                callerId.sleep(Timeouts::kSecond);
                // Tries the commands that enable caller id until one is accepted. If none is,
                // fskLinked stays true, since the modem did answer AT.
                for (const char* command : {"AT+VCID=1", "AT#CID=1", "AT%CCID=1", "AT#CC1", "AT*ID1"}) {
                    if (callerId.isOK(QByteArray(command) + '\r', Timeouts::kCallerIdCommand))
                        break;
                }
            } else {
                result.promptB += QStringLiteral(",未检测到来电猫;");
            }
        }
    }
    emit finished(result);
}

#pragma once

#include "core/logic/PhoneNumbers.h"
#include "messaging/logic/CallTracker.h"
#include "messaging/logic/WorkerThread.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TFSmsState;

/**
 * Caller id of the outbox: the lines of the phone port and of the caller-id modem, the events of the caller-id
 * library and the phone app's calls become the window messages of the program (queued signals on the window
 * thread), one pop-up per call. The pop-up (ShowIncomingCall) opens the caller's card, a new card or the customer
 * list and writes the call record; handset and call-end messages reach the dialing windows and the card.
 */
class IncomingCalls : public QObject
{
    Q_OBJECT
public:
    /// Where a call was reported.
    enum class Source { PhonePort, CallerIdModem, DeviceLibrary, PhoneApp };
    Q_ENUM(Source)

    explicit IncomingCalls(TFSmsState* outbox);
    ~IncomingCalls() override;

    /// The phone link's incoming call (its command 206): one pop-up per call, as for the devices.
    void phoneAppCall(const QString& number);
    /// The phone link's end of a call: the registered dialing window hears of it.
    void phoneAppCallEnded();

    /// Shows the caller: the card, a new card or the customer list, and the call record.
    void ShowIncomingCall(const QString& number, const QString& callKind);
    /// The window that hears of the end of the call (once); null clears it.
    void SetDialupHandle(QObject* window);
    QObject* dialupHandle() const { return m_dialupHandle; }
    /// The area codes of "city.xml".
    const PhoneNumbers::AreaCodeSet& areaCodes();

signals:
    // The window messages, each delivered queued on the window thread.
    void WM_INCALL(const QString& number, const QString& callKind);
    void WM_RINGQUERY();
    void WM_HANDSETOFF();
    void WM_HANDSETON();
    void WM_CALLEND();
    /// A caller was shown (after the pop-up's work), for whoever waits on it.
    void callerShown(const QString& number, int customers);

private:
    void phoneLine(const QString& line);
    void callerIdLine(const QString& line);
    void landlineCaller(CallTracker& call, const QString& number, const QString& callKind);
    void QueryCallerByClcc();
    void deliverHandset(const char* method);
    void deliverCallEnd();
    void closeDialWindow();
    qint64 now() const;
    void prepareIndex();

    TFSmsState* m_outbox;
    CallTracker m_phoneCall;
    CallTracker m_callerIdCall;
    CallTracker m_libraryCall;
    CallTracker m_appCall;
    QString m_lastCallKind;
    bool m_ringHandling = true;
    QPointer<QObject> m_dialupHandle;
    PhoneNumbers::AreaCodeSet m_areas;
    bool m_areasRead = false;
    ThreadPtr m_indexThread; // reads the whole book into the number index once
};

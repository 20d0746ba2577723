#pragma once

#include "messaging/logic/DeviceSetup.h"
#include "messaging/logic/LocalNetwork.h"
#include "messaging/logic/PhoneLink.h"
#include "messaging/logic/PhoneSending.h"
#include "messaging/logic/SmsWorkers.h"
#include "messaging/logic/WorkerThread.h"
#include "platform/FormBase.h"

#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class DeviceLibrary;
class IncomingCalls;
class PagedQueryModel;
class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class SerialSession;

/**
 * The outbox "待发箱": the queue of messages waiting to be sent, the sending runs with their batches, pauses and
 * timed start, and the hub of every device: the phone and caller-id ports (one session each), the caller-id
 * library and the set-up pass. Lives hidden from start to end; its close box only hides it.
 */
class TFSmsState : public FormBase
{
    Q_OBJECT
public:
    /// What may differ between the program and a test.
    struct Options
    {
        bool runSetup = true; // the device set-up pass at creation
        QStringList deviceLibraries; // empty: the application folder's "QVCIDDLL", then the system's
        /// The computer's IPv4 addresses with their broadcast addresses; asked only for the phone link. Unset:
        /// the machine's interfaces (LocalNetwork). Tests give loopback addresses.
        std::function<QList<LocalAddress>()> localAddresses;
        /// Where the phone listener binds (every address unless a test gives its own).
        QHostAddress phoneBindAddress = QHostAddress(QHostAddress::AnyIPv4);
    };

    /// Sending as other windows see it.
    enum class SendingState {
        Idle, // "开始发送" enabled
        Sending, // a worker runs (linking the modem or sending)
        Paused, // the pause timer counts down to the next run
    };
    Q_ENUM(SendingState)

    /// How a run was started: an automatic start opens no dialog.
    enum class StartKind { User, Automatic };

    explicit TFSmsState(QWidget* owner = nullptr);
    TFSmsState(QWidget* owner, const Options& options);
    ~TFSmsState() override;

    // Controls other windows and tests reach.
    QPushButton* BB_DealSms = nullptr;
    QPushButton* BB_stop = nullptr;
    QCheckBox* chkFwtSms = nullptr;

    // ---- the queue
    /// Cleans exact duplicates, marks repeated numbers and reopens the grid (first in, first out).
    void refreshGrid();
    /// A writer queued rows: a running worker has the queue cleaned before its next message.
    void setAddFlag();
    /// Counts the waiting rows and shows the estimate, here and on the main window's tile.
    void stat_rec();
    /// The repeat list alone (the repeat label's click).
    void MarkRepeatedNumbers();
    SendingState sendingState() const { return m_state; }
    bool isSending() const { return m_state == SendingState::Sending; }
    /// "开始发送" as the user presses it, or as the pause and the timed start do.
    void startSending(StartKind kind);
    /// "停止发送": the run ends after the message in hand; the buttons come back when it has.
    void stopSending();
    QString getRecordPath() const;
    void testAlert(bool show);
    /// Adds a line to the log pane.
    void addLog(const QString& line);
    QString logText() const;

    // ---- devices
    /// The whole device set-up again (after the settings were saved). While a run sends, or a pass runs, it is
    /// done when that ends; answers false in that case.
    bool DoInitTrd();
    bool isSetupRunning() const { return bool(m_setupThread); }
    bool getMobileLinked() const { return m_mobileLinked; }
    bool getCallIdLinked() const { return m_callIdLinked; }
    bool GetFskLinked() const { return m_fskLinked; }
    SerialSession* phoneSession() const { return m_phone; }
    SerialSession* callerIdSession() const { return m_callerId; }
    /// isOKMobile: the command on the phone port; `done` gets true for "OK" (6 s).
    void isOKMobile(const QByteArray& command, QObject* context, std::function<void(bool)> done);
    /// getATResult: the whole answer after "OK", else empty.
    void getATResult(const QByteArray& command, int timeoutMs, QObject* context, std::function<void(QString)> done);
    /// OnlyAtCmd: written, not awaited.
    void OnlyAtCmd(const QByteArray& command);
    /// isOKCallId: the command on the caller-id port.
    void isOKCallId(const QByteArray& command, int timeoutMs, QObject* context, std::function<void(bool)> done);
    /// TryLinkOK: "AT" on the caller-id port (5 s).
    void TryLinkOK(QObject* context, std::function<void(bool)> done);
    /// The SMS centre, text mode and UCS2 character set found by the last link of the modem.
    QString smsCentre() const { return m_centre; }
    bool isTextMode() const { return m_textMode; }
    bool isUcs2() const { return m_ucs2; }

    DeviceLibrary* deviceLibrary() const { return m_library; }
    int MyQVCIDGetType() const;
    int MyQVCIDSendCmd(const QString& command) const;

    /**
     * The phone link's part of the set-up (phone type "安卓(Wifi)"): binds the listener and answers the text for
     * the log. Set by the phone link; without it the set-up says the service is not there.
     */
    using PhoneLinkStarter = std::function<QString(const QList<LocalAddress>& localAddresses)>;
    void setPhoneLinkStarter(PhoneLinkStarter starter) { m_phoneLinkStarter = std::move(starter); }
    // ---- caller id (IncomingCalls)
    IncomingCalls* incomingCalls() const { return m_calls; }
    /// The pop-up for a caller number (the phone link's callers go through incomingCalls()->phoneAppCall(), one
    /// pop-up per call).
    void ShowIncomingCall(const QString& number, const QString& callKind);
    /// The window that hears of the end of the call (WM_CALLEND), once; null clears it.
    void SetDialupHandle(QObject* window);
    QObject* dialupHandle() const;

    /// The phone link's sending run ("开始发送" with "安卓(Wifi)").
    using PhoneSendingStarter = std::function<void(StartKind kind)>;
    void setPhoneSendingStarter(PhoneSendingStarter starter) { m_phoneSendingStarter = std::move(starter); }

    // ---- phones on the local network (the companion app)
    PhoneLink* phoneLink() const { return m_phoneLink; }
    /// kMT_OnlineMobile: the phones online; readers take a snapshot.
    OnlinePhones& onlinePhones() const { return m_phoneLink->online(); }
    /// Says hello to the phones; `keepTable`: the phones already listed stay while they answer again.
    void HandToMobile(bool keepTable = false) { m_phoneLink->HandToMobile(keepTable); }
    bool GetMobileHandOk() const { return m_phoneLink->GetMobileHandOk(); }
    void BroadToMobile(int code, const QString& message = {}) { m_phoneLink->BroadToMobile(code, message); }
    QString GetLastIp() const { return m_phoneLink->GetLastIp(); }
    QString GetWifiApp() const { return m_phoneLink->GetWifiApp(); }
    /// Whether a phone is ready for (Enread) or refused (Disread) the transfer it was asked to prepare; the
    /// third of each trio clears both before a new request.
    bool getEnreadSms() const { return m_phoneLink->getEnreadSms(); }
    bool getDisreadSms() const { return m_phoneLink->getDisreadSms(); }
    void setReadSmsFalse() { m_phoneLink->setReadSmsFalse(); }
    bool getEnreadPb() const { return m_phoneLink->getEnreadPb(); }
    bool getDisreadPb() const { return m_phoneLink->getDisreadPb(); }
    void setReadPbFalse() { m_phoneLink->setReadPbFalse(); }
    bool getEnreadCalls() const { return m_phoneLink->getEnreadCalls(); }
    bool getDisreadCalls() const { return m_phoneLink->getDisreadCalls(); }
    void setReadCallsFalse() { m_phoneLink->setReadCallsFalse(); }
    /// DialWifi: `done` gets true once the phone accepted the dial, else false with the reason.
    void DialWifi(
        const QString& AMobileName, const QString& ANum, QObject* context, std::function<void(bool, QString)> done);
    /// DirectDialWifi: as DialWifi; a failure goes to the log pane.
    void DirectDialWifi(
        const QString& AMobileName, const QString& ANum, QObject* context, std::function<void(bool)> done);
    /// EndCallWifi: the hang-up went to the phone (true), or it is not online (false, `ErrMsg` says so).
    bool EndCallWifi(const QString& AMobileName, QString* ErrMsg);
    /// The phones of the last run through phones; a restart after a pause takes them again.
    const QList<PhoneSenders::Phone>& lastWifiPhones() const { return m_lastWifiPhones; }

signals:
    /// A phone reports an incoming call (call kind "手机来电"), for the incoming-call pop-up.
    void mobileIncomingCall(const QString& number);
    /// WM_CALLEND: the call of the registered window ended.
    void callEnded(QObject* window);
    void sendingStateChanged(TFSmsState::SendingState state);
    /// The main window's sent-message counters and totals should be counted again.
    void countersChanged();
    /// The main window's pending-message tile ("待发短信(n)").
    void waitSmsTextChanged(const QString& text);
    /// Status panel 0 of the main window.
    void statusTextChanged(const QString& text);
    /// Unsolicited lines of the phone port (RING, +CLIP, +CLCC, ^CEND, +CMTI …) and of the caller-id port.
    void phoneLine(const QString& line);
    void callerIdLine(const QString& line);
    /// The set-up pass handed over its findings.
    void setupFinished();
    /// A sending run ended.
    void runFinished(RunEnd end);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void buildGridMenu();
    void openGrid();
    void applyMenuState();
    void scheduleGridRefresh();
    void setState(SendingState state);
    void setStatus(const QString& text);
    /// Scrolls the log pane to its last line.
    void showLogEnd();
    /// Puts the log pane back to `text` (what it held before); a view at the end stays at the end.
    void resetLog(const QString& text);
    SendRun runSettings(StartKind kind) const;
    void startWorker(SendWorker* worker, StartKind kind);
    void onRunFinished(RunEnd end, StartKind kind);
    void PauseSending();
    void onPauseTick();
    void setTimedStartToday();
    void timedStartEdited();
    void onTimedStartTick();
    bool askSmsCentre(QString* centre);
    QString lastTypedCentre() const;
    void beepFailure();
    void setCarrier(const QString& carrier);
    void deleteSelected();
    void deleteAll();
    void deleteRepeated();
    void readSettings();
    void writeSettings();

    // Device set-up.
    void openDevicePorts(DeviceSetupInput& input);
    void onSetupFinished(const DeviceSetupResult& result);
    QList<LocalAddress> localAddresses() const;

    // Phones on the local network (SmsStateWifi.cpp).
    void initPhoneLink();
    void closePhoneLink();
    QString startPhoneLink(const QList<LocalAddress>& addresses);
    void StartWifiSending(StartKind kind);
    void chooseWifiPhones(StartKind kind);
    void startWifiWorker(const QList<PhoneSenders::Phone>& phones, StartKind kind);

    Options m_options;
    QString m_appPath;
    PagedQueryModel* m_model = nullptr;
    DataGrid* DBGE_List = nullptr;
    QMenu* m_gridMenu = nullptr;
    QAction* N_Delete = nullptr;
    QAction* N_DeleteAll = nullptr;
    QAction* N_DeleteRepeat = nullptr;
    QAction* N_EditSms = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblRepeat = nullptr;
    QPlainTextEdit* mmoInfo = nullptr;
    QCheckBox* chkTimeSend = nullptr;
    QDateTimeEdit* dtpTimeSend = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QRadioButton* rbUnicom = nullptr;
    QRadioButton* rbMobile = nullptr;
    QRadioButton* rbAll = nullptr;
    QLineEdit* edtSendCount = nullptr;
    QLineEdit* edtPauseMin = nullptr;
    QLineEdit* edtInterval = nullptr;
    QPushButton* BB_AdvSetup = nullptr;
    QLabel* m_status0 = nullptr;
    QLabel* m_status1 = nullptr;

    QString m_carrier;
    QSet<qint64> m_repeated;
    bool gChangedSms = false;
    int gWaitMin = 0;
    QString gWaitText;
    bool m_logFollows = true; // the log pane shows its newest line (the user did not scroll back)
    QTimer* tmrWaitMin = nullptr; // counts the minutes of a pause
    QTimer* Tm_Send = nullptr; // looks for the moment of the timed start
    bool m_refusingTimedStart = false;
    QTimer m_gridRefresh;
    int m_beepsLeft = 0;
    QTimer m_beepTimer;

    SendingState m_state = SendingState::Idle;
    std::unique_ptr<SendControl> m_control;
    ThreadPtr m_sendThread;
    QString m_centreToWrite; // typed by the user after the modem had none

    SerialSession* m_phone = nullptr;
    SerialSession* m_callerId = nullptr;
    DeviceLibrary* m_library = nullptr;
    IncomingCalls* m_calls = nullptr;
    ThreadPtr m_setupThread;
    std::atomic<bool> m_setupAbandon {false};
    bool m_setupPending = false;
    std::optional<StartKind> m_startAfterSetup; // a start that came while a pass ran
    bool m_mobileLinked = false;
    bool m_callIdLinked = false;
    bool m_fskLinked = false;
    QString m_phonePortLabel;
    QString m_centre;
    bool m_textMode = false;
    bool m_ucs2 = false;
    PhoneLinkStarter m_phoneLinkStarter;
    PhoneSendingStarter m_phoneSendingStarter;

    PhoneLink* m_phoneLink = nullptr;
    QString m_promptB; // the caller-id half of the status text of the last set-up
    QList<PhoneSenders::Phone> m_lastWifiPhones;
    QTimer m_helloWait; // the wait for the phones' answers before a run
    int m_helloWaited = 0;
    StartKind m_helloKind = StartKind::User;
};

extern QPointer<TFSmsState> FSmsState;

#pragma once

#include "messaging/logic/DialSetup.h"
#include "platform/FormBase.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFRecordCall;

/**
 * What the dialing window and the single-dial window share: the dialing settings, the two dial strings, dialing
 * through the caller-id box, the dedicated or FSK caller-id modem, a phone or wireless desk phone on the phone port
 * or a network phone, the hang-up, the handset and call-end messages, the recorder, and one call record per dial.
 */
class DialWindow : public FormBase
{
    Q_OBJECT
public:
    /** The network phones of the phone link; until it sets them no network phone is there. */
    struct NetworkPhones
    {
        std::function<bool()> handshakeAnswered; // a phone answered the network hello
        std::function<QStringList()> phones; // the names of the phones online, in table order
        /// Dials through a phone; `done` gets whether it dialled (its 205 answer) and the phone's or the link's text.
        std::function<void(const QString& phone, const QString& number, QObject* context,
            std::function<void(bool ok, const QString& error)> done)>
            dial;
        /// Sends the hang-up to the phone, waiting for nothing; false with the reason when it cannot go.
        std::function<bool(const QString& phone, QString* error)> hangUp;
        std::function<QString(const QString& phone)> appVersion;
    };
    static void setNetworkPhones(NetworkPhones phones);
    static const NetworkPhones& networkPhones();

    ~DialWindow() override;

    // Window messages (queued by the outbox).
    Q_INVOKABLE void WMHandsetOff();
    Q_INVOKABLE void WMHandsetOn();
    Q_INVOKABLE void WMCallEnd();

    // Commands.
    void dialLandline(); // "座机拨打"
    void dialMobile(); // "手机拨打(&D)"
    void hangUp(); // "挂机(&Z)"
    bool isDialing() const { return m_dialing; }
    bool isHandsetLifted() const { return m_handset; }
    /// The call record of the last call (-1 before any).
    qint64 callRecordId() const { return m_recordId; }
    DialSettings settings() const;
    bool settingsChanged() const { return m_settingsChanged; }
    QString statusText() const;

    // Controls reached by tests.
    QLineEdit* edtDialTel = nullptr;
    QLineEdit* edtDialMobile = nullptr;
    QLineEdit* edtTelCode = nullptr;
    QLineEdit* edtDefaultMobile = nullptr;
    QLineEdit* edtPreDial = nullptr;
    QLineEdit* edtPreLong = nullptr;
    QLineEdit* edtMobileLong = nullptr;
    QLineEdit* edtMobileLocal = nullptr;
    QCheckBox* chkIsFwt = nullptr;
    QCheckBox* chkIsFwtGSM = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BB_DialTel = nullptr;
    QPushButton* BB_DialMobile = nullptr;
    QPushButton* BB_HangUp = nullptr;
    QPushButton* BB_Help = nullptr;
    QComboBox* cbbWifiList = nullptr;
    QLabel* lblWifiList = nullptr;
    TFRecordCall* recorder = nullptr;

signals:
    void dialFinished(bool ok);

protected:
    /// `recordingKey` names the recordings ("-1" for nobody's number); `helpFile` is the window's PDF.
    DialWindow(QWidget* owner, const QString& recordingKey, const QString& helpFile);

    /// The customer of the call records (-1: nobody).
    virtual int recordCustomId() const = 0;
    /// After each successful dial (the call record written).
    virtual void dialSucceeded(const QString& dialString, const QString& callKind) = 0;
    /// After the call record was written again: the end of a mobile call, a recording's start, end or deletion.
    virtual void callRecordWritten(qint64 /*telRecordId*/) { }

    QGroupBox* settingsBox() const { return m_settingsBox; }
    QWidget* dialBox() const { return m_dialBox; }
    void addStatus(const QString& text);
    void setRecordingKey(const QString& key) { m_key = key; }
    void setDialStrings(const DialStrings& strings);
    void showEvent(QShowEvent* event) override;
    /// What closing does for both windows: settings saved, recording stopped, call-end registration cleared.
    void closeDown();
    DialSetup::MobileOrigin mobileOrigin() const;
    QString applicationPath() const;

private:
    void buildSettings();
    void buildDialBox(const QString& helpFile);
    void loadSettings();
    void listNetworkPhones();
    void settingEdited();
    bool beginDial(QPushButton* button);
    /// The box's dial string when it passes the check and a dial may begin (the button then waits).
    std::optional<QString> checkedDialString(QLineEdit* box, QPushButton* button);
    void refuseLandline(const QString& text);
    void endLandlineDial(bool ok, bool record);
    void landlineThroughBox(const QString& s);
    void landlineThroughDedicatedModem(const QString& s);
    void landlineThroughFskModem(const QString& s);
    void endMobileDial(bool ok, const QString& dialString);
    void writeDial(const QString& dialString, const QString& callKind);
    /// The hang-up through the chosen network phone; what kept it from going, or empty.
    QString hangUpNetworkPhone();
    void writeDuration();
    void startRecording();

    QString m_key;
    QGroupBox* m_settingsBox = nullptr;
    QWidget* m_dialBox = nullptr;
    bool m_loading = false;
    bool m_settingsChanged = false;
    bool m_handset = false;
    bool m_dialing = false;
    int m_mobileKind = 0; // 1 network phone, 2 CDMA desk phone, 3 GSM desk phone, 4 phone port
    QDateTime m_mobileBegin; // of the mobile call on the line; invalid when none
    qint64 m_recordId = -1;
    bool m_recordDialled = false;
    qint64 m_mobileRecordId = -1;
    QString m_pendingLandline;
};

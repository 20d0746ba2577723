/*
 * Drives outgoing calls from a window with one dial string for the desk phone and one for the
 * mobile. Each dial starts in checkedDialString, which validates the text and claims the shared
 * m_dialing flag. A branch then picks the device and sends the command, and the answer arrives
 * later in a callback that ends in endLandlineDial or endMobileDial. Those release the flag, write
 * the call record and call the subclass hook. FSmsState carries the modem and box commands and
 * knows which window awaits a call end. The handset and call-end messages feed the same state, so
 * a new path must release whatever it claimed.
 */
#include "messaging/DialWindow.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/AreaAids.h"
#include "messaging/RecordCall.h"
#include "messaging/SmsState.h"
#include "messaging/logic/TelRecords.h"
#include "platform/FileDialogs.h"
#include "platform/logic/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVersionNumber>

namespace {

// These three texts are compared with what getEquip() and getMobileType() return, so they are
// values rather than captions. Changing one character sends dialing down another branch.
const QString kBox = QStringLiteral("USB免驱版专用猫");
const QString kWifi = QStringLiteral("安卓(Wifi)");
const QString kRegular = QStringLiteral("常规");

// One set of callbacks serves all the windows. The function-local static is built on first use,
// with its functions empty, so callers test a function before calling it; calling an empty
// std::function throws.
DialWindow::NetworkPhones& phonesHook()
{
    static DialWindow::NetworkPhones phones;
    return phones;
}

QLineEdit* charsEdit(QWidget* parent, const char* name, const QString& chars)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Only these characters can be typed or pasted; the editing keys work as usual.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(QRegularExpression::escape(chars))), edit));
    return edit;
}

} // namespace

// Replaces the whole set at once, so a field left empty here is empty for every window from then
// on.
void DialWindow::setNetworkPhones(NetworkPhones phones)
{
    phonesHook() = std::move(phones);
}

const DialWindow::NetworkPhones& DialWindow::networkPhones()
{
    return phonesHook();
}

// The order matters. The dial box comes first because addStatus writes into Memo1, and the
// settings are loaded before listNetworkPhones, which looks up the remembered phone in
// edtDefaultMobile.
DialWindow::DialWindow(QWidget* owner, const QString& recordingKey, const QString& helpFile)
    : FormBase(owner)
    , m_key(recordingKey)
{
    buildSettings();
    buildDialBox(helpFile);

    // 1. The sound input and the recorder.
    recorder = new TFRecordCall(this);
    connect(recorder, &TFRecordCall::message, this, &DialWindow::addStatus);
    // The lambda goes through the virtual callRecordWritten, so a subclass override hears of the
    // recorder's writes as well as those from writeDuration.
    connect(recorder, &TFRecordCall::callRecordWritten, this, [this](qint64 id) { callRecordWritten(id); });
    if (recorder->audioError())
        addStatus(QStringLiteral("声卡驱动没有正确安装，座机将无法录音：\r\n") + recorder->audioErrorText());
    // 3. The settings.
    loadSettings();
    // 4. The network phones.
    listNetworkPhones();
    // 5. No call end is awaited yet.
    if (FSmsState)
        FSmsState->SetDialupHandle(nullptr);
}

// Repeats the cleanup of closeDown for a window destroyed without it. The registration is cleared
// only if it is still this window's, since another window may have taken it over.
DialWindow::~DialWindow()
{
    if (recorder->isRecording())
        recorder->stopRecording();
    if (FSmsState && FSmsState->dialupHandle() == this)
        FSmsState->SetDialupHandle(nullptr);
}

// File names are appended to this with no separator, so a non-empty path must already end in one.
// Without a data module it is empty and the names become relative.
QString DialWindow::applicationPath() const
{
    return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
}

void DialWindow::buildSettings()
{
    m_settingsBox = new QGroupBox(QStringLiteral("拨号设置"), this);
    m_settingsBox->setObjectName(QStringLiteral("gbSetup"));
    edtTelCode = charsEdit(m_settingsBox, "edtTelCode", DialSetup::areaCodeCharacters());
    edtDefaultMobile = charsEdit(m_settingsBox, "edtDefaultMobile", DialSetup::dialCharacters());
    edtDefaultMobile->setValidator(nullptr); // a phone's name
    edtDefaultMobile->hide();
    edtPreDial = charsEdit(m_settingsBox, "edtPreDial", DialSetup::dialCharacters());
    edtPreLong = charsEdit(m_settingsBox, "edtPreLong", DialSetup::dialCharacters());
    edtMobileLong = charsEdit(m_settingsBox, "edtMobileLong", DialSetup::dialCharacters());
    edtMobileLocal = charsEdit(m_settingsBox, "edtMobileLocal", DialSetup::dialCharacters());
    chkIsFwt = new QCheckBox(QStringLiteral("CDMA无线固话"), m_settingsBox);
    chkIsFwt->setObjectName(QStringLiteral("chkIsFwt"));
    chkIsFwtGSM = new QCheckBox(QStringLiteral("GSM无线固话"), m_settingsBox);
    chkIsFwtGSM->setObjectName(QStringLiteral("chkIsFwtGSM"));

    auto* grid = new QGridLayout(m_settingsBox);
    int row = 0;
    // The first element spells out std::pair so that the type of the list can be deduced. The row
    // advances only with the second cell, which keeps a caption and its edit on one line.
    for (const auto& [text, edit] : {std::pair {"本地区号：", edtTelCode}, {"座机拨打外线先拨：", edtPreDial},
             {"座机拨打长途电话先拨：", edtPreLong}, {"手机拨打长途电话先拨：", edtMobileLong},
             {"手机拨打本地电话先拨：", edtMobileLocal}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), m_settingsBox), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->addWidget(chkIsFwt, row, 0);
    grid->addWidget(chkIsFwtGSM, row++, 1);
    auto* hint = new QLabel(
        QStringLiteral("提示：逗号延时1秒，例如：9,,87654321，自动拨9后延时2秒后继续拨后面的号码。"), m_settingsBox);
    hint->setWordWrap(true);
    grid->addWidget(hint, row, 0, 1, 2);

    for (QLineEdit* e : {edtTelCode, edtDefaultMobile, edtPreDial, edtPreLong, edtMobileLong, edtMobileLocal})
        connect(e, &QLineEdit::textEdited, this, &DialWindow::settingEdited);
    // The two kinds of wireless desk phone exclude each other.
    connect(chkIsFwt, &QCheckBox::toggled, this, [this](bool on) {
        if (on && isVisible())
            chkIsFwtGSM->setChecked(false);
        settingEdited();
    });
    connect(chkIsFwtGSM, &QCheckBox::toggled, this, [this](bool on) {
        if (on && isVisible())
            chkIsFwt->setChecked(false);
        settingEdited();
    });
}

void DialWindow::buildDialBox(const QString& helpFile)
{
    m_dialBox = new QWidget(this);
    edtDialTel = charsEdit(m_dialBox, "edtDialTel", DialSetup::dialCharacters());
    edtDialMobile = charsEdit(m_dialBox, "edtDialMobile", DialSetup::dialCharacters());
    BB_DialTel = new QPushButton(QStringLiteral("座机拨打"), m_dialBox);
    BB_DialTel->setObjectName(QStringLiteral("BB_DialTel"));
    BB_DialMobile = new QPushButton(QStringLiteral("手机拨打(&D)"), m_dialBox);
    BB_DialMobile->setObjectName(QStringLiteral("BB_DialMobile"));
    BB_HangUp = new QPushButton(QStringLiteral("挂机(&Z)"), m_dialBox);
    BB_HangUp->setObjectName(QStringLiteral("BB_HangUp"));
    BB_HangUp->setEnabled(false);
    BB_Help = new QPushButton(QStringLiteral("帮助"), m_dialBox);
    BB_Help->setObjectName(QStringLiteral("BB_Help"));
    lblWifiList = new QLabel(QStringLiteral("默认拨号手机(Wifi)"), m_dialBox);
    cbbWifiList = new QComboBox(m_dialBox);
    cbbWifiList->setObjectName(QStringLiteral("cbbWifiList"));
    lblWifiList->setEnabled(false);
    cbbWifiList->setEnabled(false);
    Memo1 = new QPlainTextEdit(m_dialBox);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The oldest lines drop out beyond 500, so statusText() returns the recent part of a long
    // session, not the whole of it.
    Memo1->setMaximumBlockCount(500);

    auto* grid = new QGridLayout(m_dialBox);
    grid->addWidget(new QLabel(QStringLiteral("座机拨号："), m_dialBox), 0, 0);
    grid->addWidget(edtDialTel, 0, 1);
    grid->addWidget(BB_DialTel, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("手机拨号："), m_dialBox), 1, 0);
    grid->addWidget(edtDialMobile, 1, 1);
    grid->addWidget(BB_DialMobile, 1, 2);
    grid->addWidget(lblWifiList, 2, 0);
    grid->addWidget(cbbWifiList, 2, 1);
    grid->addWidget(BB_HangUp, 2, 2);
    grid->addWidget(Memo1, 3, 0, 1, 3);
    grid->addWidget(BB_Help, 4, 2);

    connect(BB_DialTel, &QPushButton::clicked, this, &DialWindow::dialLandline);
    connect(BB_DialMobile, &QPushButton::clicked, this, &DialWindow::dialMobile);
    connect(BB_HangUp, &QPushButton::clicked, this, &DialWindow::hangUp);
    // helpFile is a reference to the constructor's argument, so it is captured by value to outlive
    // the constructor. The path is worked out at each click, and a missing PDF makes the button do
    // nothing.
    connect(BB_Help, &QPushButton::clicked, this, [this, helpFile] {
        const QString pdf = applicationPath() + helpFile;
        if (QFileInfo::exists(pdf))
            FileDialogs::instance()->openDocument(pdf);
    });
}

void DialWindow::addStatus(const QString& text)
{
    if (!text.isEmpty())
        Memo1->appendPlainText(text);
}

QString DialWindow::statusText() const
{
    return Memo1->toPlainText();
}

void DialWindow::loadSettings()
{
    const DialSettings s = DialSetup::read(applicationPath() + DialSetup::fileName());
    // setText does not emit textEdited, but setChecked emits toggled when the state changes. The
    // flag keeps those signals from counting as the user's edits.
    m_loading = true;
    edtTelCode->setText(s.localAreaCode);
    edtDefaultMobile->setText(s.defaultMobile);
    edtPreDial->setText(s.preDial);
    edtPreLong->setText(s.preLong);
    edtMobileLong->setText(s.mobileLong);
    edtMobileLocal->setText(s.mobileLocal);
    chkIsFwt->setChecked(s.isFwt);
    chkIsFwtGSM->setChecked(s.isFwtGsm);
    m_loading = false;
    m_settingsChanged = false;
}

// Reads the controls rather than a stored copy, so it includes edits not yet saved. The texts are
// trimmed, which means that blanks around a prefix never reach the settings file.
DialSettings DialWindow::settings() const
{
    DialSettings s;
    s.localAreaCode = edtTelCode->text().trimmed();
    s.defaultMobile = edtDefaultMobile->text().trimmed();
    s.preDial = edtPreDial->text().trimmed();
    s.preLong = edtPreLong->text().trimmed();
    s.mobileLong = edtMobileLong->text().trimmed();
    s.mobileLocal = edtMobileLocal->text().trimmed();
    s.isFwt = chkIsFwt->isChecked();
    s.isFwtGsm = chkIsFwtGSM->isChecked();
    return s;
}

void DialWindow::settingEdited()
{
    if (!m_loading && isVisible())
        m_settingsChanged = true;
}

// A show made by the program starts with no pending changes. Spontaneous events come from the
// window system, such as restoring a minimised window, and must not drop edits already made.
void DialWindow::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    if (!event->spontaneous())
        m_settingsChanged = false;
}

// Does nothing unless the mobile type is the Wi-Fi one. With no handshake the mobile button is
// disabled; with a handshake but no phones the list stays empty, and dialMobile then refuses for
// want of a phone.
void DialWindow::listNetworkPhones()
{
    if (!DM_ADOConn || DM_ADOConn->getMobileType() != kWifi)
        return;
    const NetworkPhones& net = networkPhones();
    if (!net.handshakeAnswered || !net.handshakeAnswered()) {
        BB_DialMobile->setEnabled(false);
        return;
    }
    const QStringList phones = net.phones ? net.phones() : QStringList();
    cbbWifiList->clear();
    cbbWifiList->addItems(phones);
    // A single phone leaves nothing to choose, so it is selected and the list stays locked.
    if (phones.size() == 1) {
        cbbWifiList->setCurrentIndex(0);
        cbbWifiList->setEnabled(false);
    } else if (phones.size() > 1) {
        // indexOf gives -1 for a phone that is not online, and the first one is taken instead.
        // With phones A, B, C and B remembered the index is 1; with D remembered it is 0.
        const int remembered = int(phones.indexOf(edtDefaultMobile->text().trimmed()));
        cbbWifiList->setCurrentIndex(remembered >= 0 ? remembered : 0);
        cbbWifiList->setEnabled(true);
        lblWifiList->setEnabled(true);
    }
}

// The returned function captures nothing and looks up DM_ADOConn on each call, so it does not
// depend on this window staying alive. If the lookup fails, the province is left unset and found
// is not raised.
DialSetup::MobileOrigin DialWindow::mobileOrigin() const
{
    return [](const QString& firstSeven) {
        NumberPlace place;
        QString province;
        QString postCode;
        if (DM_ADOConn && DM_ADOConn->GetMobileWhere(firstSeven, province, place.city, postCode, place.areaCode)) {
            place.found = true;
            place.province = province;
        }
        return place;
    };
}

void DialWindow::setDialStrings(const DialStrings& strings)
{
    edtDialTel->setText(strings.landline);
    edtDialMobile->setText(strings.mobile);
    addStatus(strings.note);
}

// ---------------------------------------------------------------------------------------------------------------
// Dialing

bool DialWindow::beginDial(QPushButton* button)
{
    if (m_dialing)
        return false;
    m_dialing = true;
    // No second dial, and no handset message pressing the button again, while a dial waits for its answer.
    button->setEnabled(false);
    return true;
}

// Ends a landline attempt with a reason and frees the button at once. No record is written and
// dialFinished is not emitted; when WMHandsetOff started the dial, it disables the button again
// afterwards.
void DialWindow::refuseLandline(const QString& text)
{
    addStatus(text);
    m_dialing = false;
    BB_DialTel->setEnabled(true);
}

// The text is checked before beginDial, so a rejected string never claims m_dialing. A returned
// value means that FSmsState exists and the dial is claimed, which is why the callers use
// FSmsState straight away and must end every branch by releasing the claim.
std::optional<QString> DialWindow::checkedDialString(QLineEdit* box, QPushButton* button)
{
    const QString problem = DialSetup::check(box->text());
    if (!problem.isEmpty()) {
        addStatus(problem);
        return std::nullopt;
    }
    if (!FSmsState || !beginDial(button))
        return std::nullopt;
    return box->text().trimmed();
}

// An empty equipment setting is treated like the box. For any other equipment the FSK modem is
// tried before the dedicated one, so it wins when both are linked.
void DialWindow::dialLandline()
{
    const std::optional<QString> checked = checkedDialString(edtDialTel, BB_DialTel);
    if (!checked)
        return;
    const QString s = *checked;
    const QString equipment = DM_ADOConn ? DM_ADOConn->getEquip() : QString();
    if (equipment == kBox || equipment.isEmpty()) {
        // Only type 2 can dial. Types 0, 1 and 3 are refused with their own text, and an unlisted
        // value ends as a failed dial, which does emit dialFinished(false).
        switch (FSmsState->MyQVCIDGetType()) {
        case 0:
            refuseLandline(QStringLiteral("没有检测到来电盒。"));
            return;
        case 1:
            refuseLandline(QStringLiteral("该来电盒没有拨号功能。"));
            return;
        case 3:
            refuseLandline(QStringLiteral("该双路来电盒没有拨号功能。"));
            return;
        case 2:
            landlineThroughBox(s);
            return;
        default:
            endLandlineDial(false, false);
            return;
        }
    }
    if (FSmsState->GetFskLinked()) {
        landlineThroughFskModem(s);
        return;
    }
    if (FSmsState->getCallIdLinked()) {
        landlineThroughDedicatedModem(s);
        return;
    }
    refuseLandline(QStringLiteral("请将专用猫和座机并联后连接至电脑。"));
}

// The command goes out after a short delay, with s copied so that later typing cannot alter it.
// The timer has this window as its context, so nothing runs if the window is destroyed first.
void DialWindow::landlineThroughBox(const QString& s)
{
    if (!m_handset) {
        // Lifting the handset dials by itself.
        refuseLandline(QStringLiteral("请拿起话机或按免提！"));
        return;
    }
    QTimer::singleShot(Clock::scaled(40), this, [this, s] {
        // FSmsState may have gone during the delay, and -1 then takes the same error path as a
        // failed command. Zero is the only success.
        const int r = FSmsState ? FSmsState->MyQVCIDSendCmd(QStringLiteral("ATDT") + s + QStringLiteral("\r")) : -1;
        if (r != 0) {
            addStatus(QStringLiteral("拨号指令出错，错误码：%1").arg(r));
            m_dialing = false;
            // With the handset still up the button stays disabled until WMHandsetOn enables it.
            BB_DialTel->setEnabled(!m_handset);
            return;
        }
        m_pendingLandline = s;
        endLandlineDial(true, true);
    });
}

// Asks the modem whether it can dial before asking for the handset, then waits briefly and sends
// the number. The handset is tested inside the callback, so its state at the time of the answer
// counts. A successful dial also starts the recording.
void DialWindow::landlineThroughDedicatedModem(const QString& s)
{
    FSmsState->isOKCallId("CANDT\r", 6000, this, [this, s](bool canDial) {
        if (!canDial) {
            refuseLandline(QStringLiteral("该专用猫无拨号功能。"));
            return;
        }
        if (!m_handset) {
            refuseLandline(QStringLiteral("请拿起话机或按免提！"));
            return;
        }
        QTimer::singleShot(Clock::scaled(40), this, [this, s] {
            if (!FSmsState) {
                endLandlineDial(false, false);
                return;
            }
            FSmsState->isOKCallId(("ATDT" + s + "\r").toLatin1(), 6000, this, [this, s](bool ok) {
                m_pendingLandline = s;
                endLandlineDial(ok, ok);
            });
        });
    });
}

// Dials with a trailing semicolon, which keeps a modem in command mode so that it can take the ATH
// that follows. The handset must be up by then, or nothing holds the line once the modem lets go.
void DialWindow::landlineThroughFskModem(const QString& s)
{
    addStatus(QStringLiteral("正在通过Modem进行拨号，请先拿起话机或按免提。"));
    FSmsState->isOKCallId(("ATDT" + s + ";\r").toLatin1(), 15000, this, [this, s](bool ok) {
        QTimer::singleShot(Clock::scaled(200), this, [this, s, ok] {
            if (!FSmsState) {
                endLandlineDial(false, false);
                return;
            }
            // Hanging the modem up leaves the call to the desk phone on the same line.
            FSmsState->isOKCallId("ATH\r", 6000, this, [this, s, ok](bool) {
                m_pendingLandline = s;
                endLandlineDial(ok, false);
            });
        });
    });
}

// The common end of landline dials that got as far as a result. On success m_pendingLandline must
// already hold the dialled string; the failure calls made without it never read it.
void DialWindow::endLandlineDial(bool ok, bool record)
{
    m_dialing = false;
    if (ok) {
        addStatus(QStringLiteral("座机拨号指令完成。"));
        // The record is written before the recording starts, so that the recording is attached to
        // this call's row and not to the previous one.
        writeDial(m_pendingLandline, TelRecords::kLandlineOut);
        if (record)
            startRecording();
        dialSucceeded(m_pendingLandline, TelRecords::kLandlineOut);
    } else {
        recorder->BB_RecStart->setEnabled(false);
        addStatus(QStringLiteral("拨号指令错误。"));
    }
    // While the handset is up the button waits for it to go down.
    BB_DialTel->setEnabled(!m_handset);
    emit dialFinished(ok);
}

// The mobile type picks the route: an empty or regular type uses the phone port, the Wi-Fi type a
// network phone, and anything else is refused. m_mobileKind remembers the choice because hangUp
// must send the matching command.
void DialWindow::dialMobile()
{
    const std::optional<QString> checked = checkedDialString(edtDialMobile, BB_DialMobile);
    if (!checked)
        return;
    const QString s = *checked;
    // An end report for an earlier call must not close the new one, so the registration is dropped
    // here and made again in endMobileDial once the dial has succeeded.
    FSmsState->SetDialupHandle(nullptr);
    recorder->BB_RecStart->setEnabled(false);
    const QString type = DM_ADOConn ? DM_ADOConn->getMobileType() : QString();
    // Undoes what the dial has claimed so far, including the recorder's start button disabled just
    // above. That button returns only if no recording is running.
    const auto refuse = [this](const QString& text) {
        addStatus(text);
        m_dialing = false;
        BB_DialMobile->setEnabled(true);
        recorder->BB_RecStart->setEnabled(!recorder->isRecording());
    };
    if (type == kRegular || type.isEmpty()) {
        if (!FSmsState->getMobileLinked()) {
            refuse(QStringLiteral("您没有连接手机。"));
            return;
        }
        QByteArray command;
        if (chkIsFwt->isChecked()) {
            addStatus(QStringLiteral("您选择的是电信无线座机类型拨号。"));
            command = "AT+CALLOUT=" + s.toLatin1() + "\r";
            m_mobileKind = 2;
        } else if (chkIsFwtGSM->isChecked()) {
            addStatus(QStringLiteral("您选择的是GSM无线座机类型拨号。"));
            command = "AT^CRMD" + s.toLatin1() + "\r";
            m_mobileKind = 3;
        } else {
            // The trailing semicolon asks for a voice call rather than a data call. For 10086 the
            // phone receives ATDT10086; and a carriage return.
            command = "ATDT" + s.toLatin1() + ";\r";
            m_mobileKind = 4;
        }
        FSmsState->isOKMobile(command, this, [this, s](bool ok) { endMobileDial(ok, s); });
        return;
    }
    if (type == kWifi) {
        m_mobileKind = 1;
        const NetworkPhones& net = networkPhones();
        if (!net.handshakeAnswered || !net.handshakeAnswered() || !net.dial) {
            refuse(QStringLiteral("没有手机通过wifi连接到PC。"));
            return;
        }
        const QString phone = cbbWifiList->currentText().trimmed();
        if (phone.isEmpty()) {
            refuse(QStringLiteral("请选择拨号的手机。"));
            return;
        }
        // phone and s are copied, so a change in the list while the answer is awaited cannot
        // credit the dial to another phone.
        net.dial(phone, s, this, [this, s, phone](bool ok, const QString& error) {
            if (ok && phone != edtDefaultMobile->text().trimmed()) {
                edtDefaultMobile->setText(phone);
                // setText does not emit textEdited, so the change is marked by hand. closeDown
                // then saves the phone's name, and listNetworkPhones preselects it next time.
                m_settingsChanged = true;
            }
            if (!ok)
                addStatus(QStringLiteral("拨号错误：") + error);
            endMobileDial(ok, s);
        });
        return;
    }
    refuse(
        QStringLiteral("手机拨号支持安卓wifi连接，无线固话，以及有modem功能的手机这三种类型，请在通讯设置里正确设置"));
}

// Ends a mobile dial on either route. On failure no record is written and there is nothing to hang
// up, so BB_HangUp is disabled.
void DialWindow::endMobileDial(bool ok, const QString& dialString)
{
    m_dialing = false;
    BB_DialMobile->setEnabled(true);
    if (!ok) {
        addStatus(QStringLiteral("手机拨号指令错误。"));
        BB_HangUp->setEnabled(false);
        recorder->BB_RecStart->setEnabled(!recorder->isRecording());
        emit dialFinished(false);
        return;
    }
    writeDial(dialString, TelRecords::kMobileOut);
    // Kept apart from m_recordId because a landline dial during this call moves that one on. The
    // length must still go to the mobile call's own row.
    m_mobileRecordId = m_recordId;
    addStatus(QStringLiteral("手机拨号指令完成。"));
    BB_HangUp->setEnabled(true);
    // The button has to be enabled first, since a disabled widget cannot take the focus.
    BB_HangUp->setFocus();
    if (FSmsState)
        FSmsState->SetDialupHandle(this);
    // The call's length is measured from here, and a valid time also marks the call as open for
    // writeDuration.
    m_mobileBegin = Clock::now();
    recorder->BB_RecStart->setEnabled(!recorder->isRecording());
    dialSucceeded(dialString, TelRecords::kMobileOut);
    emit dialFinished(true);
}

// A row that startRecording opened without a number is filled in; otherwise a new row is added.
// For example, if row 12 has no dial yet, the first dial completes it, and the next dial gets a
// row of its own.
void DialWindow::writeDial(const QString& dialString, const QString& callKind)
{
    QString error;
    const QDateTime now = Clock::now();
    // One record per dial: a second dial in the same window is a call of its own.
    if (m_recordId >= 0 && !m_recordDialled) {
        if (!TelRecords::setDial(DM_ADOConn->ADOConn(), m_recordId, dialString, callKind, now, &error))
            Msg::plain(error);
    } else {
        TelRecordRow row;
        row.customId = recordCustomId();
        row.incall = dialString;
        row.callKind = callKind;
        row.when = now;
        m_recordId = TelRecords::append(DM_ADOConn->ADOConn(), row, &error);
        if (m_recordId < 0)
            Msg::plain(error);
    }
    m_recordDialled = true;
    recorder->setCallRecord(m_recordId, m_key);
    if (FMainFrm)
        FMainFrm->statTodayTel();
}

// Uses the window's current row if there is one. If a row has to be created, m_recordDialled goes
// false so that the next writeDial fills that row instead of adding another; if creating it fails,
// nothing is recorded.
void DialWindow::startRecording()
{
    if (m_recordId < 0) {
        // A recording before any dial still belongs to a call record of this window.
        TelRecordRow row;
        row.customId = recordCustomId();
        row.when = Clock::now();
        QString error;
        m_recordId = TelRecords::append(DM_ADOConn->ADOConn(), row, &error);
        m_recordDialled = false;
        if (m_recordId < 0) {
            Msg::plain(error);
            return;
        }
        recorder->setCallRecord(m_recordId, m_key);
    }
    recorder->startRecording();
}

// Sends the command that belongs to m_mobileKind: kind 2 gets its own, kind 1 goes to the network
// phone, and the rest share ATH0. The length is written whether or not the command got through.
void DialWindow::hangUp()
{
    BB_HangUp->setEnabled(false);
    // The user's hang-up ends the call: a late end report of it changes nothing any more.
    if (FSmsState && FSmsState->dialupHandle() == this)
        FSmsState->SetDialupHandle(nullptr);
    if (m_mobileKind == 2) {
        if (FSmsState)
            FSmsState->OnlyAtCmd("AT+CALLEND\r");
    } else if (m_mobileKind == 1) {
        const QString problem = hangUpNetworkPhone();
        if (!problem.isEmpty()) {
            // The phone did not get it, but the call is over for this window all the same: its length and
            // summary stay on its own record rather than waiting for a next call.
            addStatus(problem);
            writeDuration();
            return;
        }
    } else if (FSmsState) {
        FSmsState->OnlyAtCmd("ATH0\r");
    }
    addStatus(QStringLiteral("通话结束。"));
    writeDuration();
}

QString DialWindow::hangUpNetworkPhone()
{
    const NetworkPhones& net = networkPhones();
    if (!net.handshakeAnswered || !net.handshakeAnswered() || !net.hangUp)
        return QStringLiteral("没有手机通过wifi连接到PC。");
    const QString phone = cbbWifiList->currentText().trimmed();
    if (phone.isEmpty())
        return QStringLiteral("请选择拨号的手机。");
    const QString version = net.appVersion ? net.appVersion(phone) : QString();
    // Segments are compared as numbers, so 2.10 counts as newer than 2.6, and an empty version
    // counts as older. The result is only a notice: the hang-up is attempted either way.
    if (QVersionNumber::fromString(version) < QVersionNumber(2, 6))
        addStatus(QStringLiteral("手机端工具2.6及以上版本可以点按钮挂断手机，您安装的版本是：") + version);
    QString error;
    if (!net.hangUp(phone, &error))
        return error;
    return {};
}

// Needs a mobile record and a valid start time. Clearing the start time at the end makes a second
// call return at once, so a hang-up followed by WMCallEnd writes the length a single time.
void DialWindow::writeDuration()
{
    if (m_mobileRecordId < 0 || !m_mobileBegin.isValid())
        return;
    QString error;
    if (!TelRecords::setRecordTime(DM_ADOConn->ADOConn(), m_mobileRecordId,
            TelRecords::elapsedText(m_mobileBegin.msecsTo(Clock::now())), &error))
        Msg::plain(error);
    else
        callRecordWritten(m_mobileRecordId);
    // Once written, the call is closed.
    m_mobileBegin = QDateTime();
}

// ---------------------------------------------------------------------------------------------------------------
// Window messages

void DialWindow::WMHandsetOff()
{
    if (m_dialing)
        return;
    m_handset = true;
    if (BB_DialTel->isEnabled())
        BB_DialTel->click();
    // click() runs dialLandline before returning, and a refusal in there enables the button again.
    // Disabling it afterwards keeps it off for as long as the handset is up.
    BB_DialTel->setEnabled(false);
}

void DialWindow::WMHandsetOn()
{
    if (m_dialing)
        return;
    m_handset = false;
    BB_DialTel->setEnabled(true);
    // Putting the handset down ends the recording through the stop button, so it takes the same
    // path as a click by the user.
    if (recorder->BB_RecStop->isEnabled())
        recorder->BB_RecStop->click();
}

// The call has already ended on the line, so no command is sent, unlike in hangUp. The rest of the
// closing work is the same.
void DialWindow::WMCallEnd()
{
    addStatus(QStringLiteral("通话结束。"));
    if (FSmsState && FSmsState->dialupHandle() == this)
        FSmsState->SetDialupHandle(nullptr);
    BB_HangUp->setEnabled(false);
    writeDuration();
}

void DialWindow::closeDown()
{
    Memo1->setFocus();
    // The file is written only after a change, so opening and closing the window leaves it
    // untouched.
    if (m_settingsChanged) {
        QString error;
        if (!DialSetup::write(applicationPath() + DialSetup::fileName(), settings(), &error))
            Msg::plain(error);
        m_settingsChanged = false;
    }
    if (recorder->isRecording())
        recorder->stopRecording();
    if (FSmsState && FSmsState->dialupHandle() == this)
        FSmsState->SetDialupHandle(nullptr);
}

/*
 * Turns a click on one of two card labels into a call placed by a networked phone. dial() checks
 * the field and the connection type, waits on a timer for a handshake if there is none yet, then
 * derives the number; dialThroughPhone() picks the phone and sends the request. The result comes
 * back in a callback. FSmsState is checked again after the wait, and m_waiting keeps a second
 * click from starting another wait.
 */
#include "messaging/CardNetworkDial.h"

#include "core/logic/UnitDM.h"
#include "customers/BangShow.h"
#include "customers/EditPerson.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneDial.h"
#include "messaging/logic/TelRecords.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {
// Without a phone online: a hello, then up to three seconds for an answer.
constexpr int kHelloStepMs = 100;
constexpr int kHelloSteps = 30;
constexpr int kToastMs = 3000;

// Looks the field up by object name; a missing one reads as empty, so dial() reports it as not
// filled in.
QString fieldText(QWidget* card, const char* name)
{
    const auto* edit = card->findChild<QLineEdit*>(QLatin1String(name));
    return edit ? edit->text() : QString();
}
} // namespace

CardNetworkDial::CardNetworkDial(TFEditPerson* card, QLabel* telLabel, QLabel* mobileLabel)
    : QObject(card)
    , m_card(card)
    , m_telLabel(telLabel)
    , m_mobileLabel(mobileLabel)
{
    // QLabel has no click signal, so releases of a mouse button are caught by an event filter.
    for (QLabel* label : {telLabel, mobileLabel}) {
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }
}

bool CardNetworkDial::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_telLabel)
            dialTelephone();
        else if (watched == m_mobileLabel)
            dialMobile();
    }
    return QObject::eventFilter(watched, event);
}

void CardNetworkDial::dialTelephone()
{
    dial(m_telLabel, fieldText(m_card, "DB_ContactTel"), true);
}

void CardNetworkDial::dialMobile()
{
    dial(m_mobileLabel, fieldText(m_card, "DB_mobileNo"), false);
}

void CardNetworkDial::dial(QLabel* label, const QString& text, bool telephone)
{
    if (m_waiting)
        return;
    if (text.trimmed().isEmpty()) {
        Msg::warning(telephone ? QStringLiteral("没有填写电话号码，不能拨号。")
                               : QStringLiteral("没有填写手机号码，不能拨号。"));
        return;
    }
    if (DM_ADOConn->getMobileType() != QStringLiteral("安卓(Wifi)") || !FSmsState) {
        Msg::warning(QStringLiteral("安卓Wifi连接才可以直接拨号。"));
        return;
    }
    // Runs at once or after the wait. The text is the one at the click, while the area code is
    // read from the card when this runs.
    const auto pick = [this, label, text, telephone] {
        const QString area = fieldText(m_card, "DB_userDefField3").trimmed();
        const QString number = telephone ? PhoneDial::telephoneNumber(text, area) : text.trimmed();
        if (number.isEmpty()) {
            Msg::warning(telephone ? QStringLiteral("解析的电话号码为空，不能拨号。")
                                   : QStringLiteral("解析的手机号码为空，不能拨号。"));
            return;
        }
        dialThroughPhone(label, number);
    };
    if (FSmsState->GetMobileHandOk()) {
        pick();
        return;
    }
    // The phones already listed stay listed while they answer again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FSmsState->HandToMobile(true);
    m_waiting = true;
    auto* timer = new QTimer(this);
    // Shared because the timer's lambda is not mutable and the count must survive from tick to
    // tick.
    auto steps = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, steps, pick] {
        // Ticks 1 to 29 return while no phone has answered; tick 30 makes the count equal to
        // kHelloSteps and goes on. A timeout also reaches pick(), where dialThroughPhone() warns
        // if it finds no phone.
        if (FSmsState && !FSmsState->GetMobileHandOk() && ++*steps < kHelloSteps)
            return;
        timer->deleteLater();
        QApplication::restoreOverrideCursor();
        m_waiting = false;
        pick();
    });
    timer->start(Clock::scaled(kHelloStepMs));
}

void CardNetworkDial::dialThroughPhone(QLabel* label, const QString& number)
{
    if (!FSmsState)
        return;
    const DialSettings setup = DialSetup::read(DM_ADOConn->getApplicationPath() + DialSetup::fileName());
    const QString area = fieldText(m_card, "DB_userDefField3").trimmed();
    const QString toDial = PhoneDial::dialString(number, area, setup);
    const QList<OnlinePhone> online = FSmsState->onlinePhones().snapshot();
    const std::optional<OnlinePhone> phone = PhoneDial::phoneForDial(online, setup.defaultMobile);
    if (!phone) {
        Msg::warning(QStringLiteral("没有手机Wifi连接，不能拨号。"));
        return;
    }
    // Two phones of one name are told apart by the label the online table gives them.
    const QString chosen = OnlinePhones::label(*phone, online);
    // The label may be gone by the time the phone answers; the toast is then shown without being
    // moved.
    QPointer<QLabel> clicked(label);
    FSmsState->DirectDialWifi(chosen, toDial, this, [this, clicked, phone = *phone, sent = toDial](bool ok) {
        // Nothing on the card and no call record unless the phone dials.
        if (!ok)
            return;
        m_toast = new TFBangShow(m_card);
        m_toast->SetTitle(QStringLiteral("正在通过手机%1拨打电话:%2").arg(phone.equip, sent), kToastMs);
        if (clicked)
            m_toast->move(clicked->mapToGlobal(QPoint(clicked->width() + 9, 0)));
        m_toast->show();
        QString error;
        TelRecordRow call;
        call.customId = m_card->currentCustomId();
        call.incall = sent;
        call.callKind = TelRecords::kMobileOut;
        call.when = Clock::now();
        // A failed write gives a warning and no more: the phone has already confirmed the dial, so
        // dialled is emitted either way.
        if (TelRecords::append(DM_ADOConn->ADOConn(), call, &error) < 0)
            Msg::warning(QStringLiteral("无法保存去电记录。\n\r\n\r") + error);
        emit dialled(phone.equip, sent);
    });
}

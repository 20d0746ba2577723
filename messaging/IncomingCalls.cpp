/*
 * Turns the call reports of a phone, a caller-id modem, a device library and a phone app into a
 * customer pop-up and a call record. Each source has its own CallTracker, whose answer decides
 * whether a report is shown. Accepted calls go out as WM_INCALL, and its queued connection runs
 * ShowIncomingCall once the source's handler has returned. Handset and call-end signals take the
 * same queued way to the window concerned. A ring without a number can make QueryCallerByClcc ask
 * the phone, and prepareIndex keeps up the index by which customers are found.
 */
#include "messaging/IncomingCalls.h"

#include "core/DealingScope.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerPhones.h"
#include "messaging/DialUp.h"
#include "messaging/OnlyDial.h"
#include "messaging/SmsState.h"
#include "messaging/logic/CallerIdLines.h"
#include "messaging/logic/DeviceLibrary.h"
#include "messaging/logic/NumberLookup.h"
#include "messaging/logic/SerialSession.h"
#include "messaging/logic/TelRecords.h"
#include "messaging/logic/Timeouts.h"
#include "platform/OpenAddress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/LockState.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

// These titles also mark the cards: callerCards recognises a caller's card by them, so a card that
// is given another title no longer counts as one.
const QString kKnownCaller = QStringLiteral("来电显示客户信息");
const QString kNewCaller = QStringLiteral("新来电添加客户");

// Started at the first use and never restarted, so all trackers measure on one scale that does not
// follow changes of the wall clock.
QElapsedTimer& monotonic()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

// The cards that an incoming call opened and that are still there.
QList<TFEditPerson*> callerCards()
{
    QList<TFEditPerson*> cards;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden cards are left out, because a closed window can stay among the top-level widgets
        // until it is deleted.
        auto* card = qobject_cast<TFEditPerson*>(w);
        if (card && card->isVisible() && (card->windowTitle() == kKnownCaller || card->windowTitle() == kNewCaller))
            cards << card;
    }
    return cards;
}

} // namespace

// The outbox is also the parent, so it deletes this object with itself; m_outbox is used without a
// null test throughout. The separate trackers keep a ring or call end of one source out of the
// state of the others.
IncomingCalls::IncomingCalls(TFSmsState* outbox)
    : QObject(outbox)
    , m_outbox(outbox)
    , m_phoneCall(Clock::scaled(Timeouts::kCallQuiet))
    , m_callerIdCall(Clock::scaled(Timeouts::kCallQuiet))
    , m_libraryCall(Clock::scaled(Timeouts::kCallQuiet))
    , m_appCall(Clock::scaled(Timeouts::kCallQuiet))
{
    connect(outbox, &TFSmsState::phoneLine, this, &IncomingCalls::phoneLine);
    connect(outbox, &TFSmsState::callerIdLine, this, &IncomingCalls::callerIdLine);
    if (DeviceLibrary* library = outbox->deviceLibrary()) {
        connect(library, &DeviceLibrary::dialWindowCloseRequested, this, &IncomingCalls::closeDialWindow);
        connect(library, &DeviceLibrary::incomingCall, this,
            [this](const QString& number) { landlineCaller(m_libraryCall, number, CallerIdLines::kLandlineCall); });
        // Signal to signal: the library's handset reports join those of the modem and pass through
        // the queued connections below.
        connect(library, &DeviceLibrary::handsetLifted, this, &IncomingCalls::WM_HANDSETOFF);
        connect(library, &DeviceLibrary::handsetPutDown, this, &IncomingCalls::WM_HANDSETON);
    }

    // The messages are handled after the handler that posted them has returned, as posted window messages are.
    connect(this, &IncomingCalls::WM_INCALL, this, &IncomingCalls::ShowIncomingCall, Qt::QueuedConnection);
    connect(this, &IncomingCalls::WM_RINGQUERY, this, &IncomingCalls::QueryCallerByClcc, Qt::QueuedConnection);
    connect(
        this, &IncomingCalls::WM_HANDSETOFF, this, [this] { deliverHandset("WMHandsetOff"); }, Qt::QueuedConnection);
    connect(
        this, &IncomingCalls::WM_HANDSETON, this, [this] { deliverHandset("WMHandsetOn"); }, Qt::QueuedConnection);
    connect(this, &IncomingCalls::WM_CALLEND, this, &IncomingCalls::deliverCallEnd, Qt::QueuedConnection);

    prepareIndex();
    // Another file may never have had the index, or changed under another program.
    if (DM_ADOConn)
        connect(DM_ADOConn, &TDM_ADOConn::databaseChanged, this, &IncomingCalls::prepareIndex);
}

IncomingCalls::~IncomingCalls() = default;

qint64 IncomingCalls::now() const
{
    return monotonic().elapsed();
}

// Brings the number index up to date for the file now open, at construction and after each change
// of database. A running index thread is stopped before the connection is tested, so it ends even
// when no new file is open.
void IncomingCalls::prepareIndex()
{
    // A book still being read belongs to the file before: it stops after its current part.
    if (m_indexThread) {
        m_indexThread->requestInterruption();
        // A thread made by QThread::create waits for its end when it is destroyed, so this can
        // take as long as the part being read. The interruption has to be requested first.
        m_indexThread.reset();
    }
    if (!DM_ADOConn || !DM_ADOConn->isConnected())
        return;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // A file opened only for reading (while a restore ends the program) gets no index.
    if (db.connectOptions().contains(QLatin1String("QSQLITE_OPEN_READONLY")))
        return;
    // The customers changed since the last run are read at once; a whole book that never had the index (after an
    // upgrade) is listed and read on a thread of its own connection, and a call meanwhile waits for it.
    constexpr int kReadAtOnce = 2000;
    // With the index in place, 1999 pending customers are read here and 2000 go to the thread.
    if (CustomerPhones::isPrepared(db) && CustomerPhones::pending(db) < kReadAtOnce) {
        QString error;
        if (!CustomerPhones::update(db, areaCodes(), &error))
            m_outbox->addLog(QStringLiteral("来电号码索引出错：") + error);
        return;
    }
    // File name and area codes are copied into the thread: a Qt database connection may be used
    // only in the thread that opened it, and m_areas belongs to this object's thread.
    m_indexThread.reset(QThread::create([this, file = Db::fileOf(db), areas = areaCodes(), kReadAtOnce] {
        const QString name = QStringLiteral("phone-index");
        QString problem;
        if (Db::open(name, file, Db::OpenMode::ReadWrite, &problem)) {
            // In parts, each its own transaction: the window's writes get in between instead of waiting for the
            // whole book.
            int updated = 0;
            // Ends on an error, on a requested interruption, or when a part updated nothing. In
            // parts of 2000, 4500 customers take passes of 2000, 2000 and 500, and a last empty
            // pass stops the loop.
            while (CustomerPhones::prepare(Db::connection(name), &problem)
                && !QThread::currentThread()->isInterruptionRequested()
                && CustomerPhones::update(Db::connection(name), areas, &problem, &updated, kReadAtOnce)
                && updated > 0) { }
        }
        // The connection name is fixed, so it must be free again before a later index thread opens
        // its file under it.
        Db::close(name);
        if (!problem.isEmpty()) {
            // Posted to this object's thread, so the log is not written from the worker.
            QMetaObject::invokeMethod(
                this, [this, problem] { m_outbox->addLog(QStringLiteral("来电号码索引出错：") + problem); },
                Qt::QueuedConnection);
        }
    }));
    m_indexThread->setObjectName(QStringLiteral("phone-index"));
    m_indexThread->start();
}

// Reads city.xml once, at the first call that finds DM_ADOConn set. Before that the set is
// returned as it is and the next call tries again; a file changed later is not read anew.
const PhoneNumbers::AreaCodeSet& IncomingCalls::areaCodes()
{
    if (!m_areasRead && DM_ADOConn) {
        m_areas = PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
        m_areasRead = true;
    }
    return m_areas;
}

// ---------------------------------------------------------------------------------------------------------------
// The sources

void IncomingCalls::phoneLine(const QString& line)
{
    // The line is parsed first, then the tracker turns the event into a step: show the number,
    // query the ring, or neither. Link and handset events are of no use from this source and
    // return before any state changes.
    const CallerIdEvent e = CallerIdLines::phoneLine(line);
    const auto same
        = [this](const QString& a, const QString& b) { return PhoneNumbers::sameCaller(a, b, areaCodes()); };
    CallTracker::Step step;
    switch (e.type) {
    case CallerIdEvent::Type::None:
    case CallerIdEvent::Type::LinkOk:
    case CallerIdEvent::Type::HandsetOff:
    case CallerIdEvent::Type::HandsetOn:
        return;
    // Returns before the sending test, so the end of a call does not stop a running sending.
    case CallerIdEvent::Type::CallEnd:
        m_phoneCall.end();
        emit WM_CALLEND();
        return;
    case CallerIdEvent::Type::Ring:
        step = m_phoneCall.ring(now());
        break;
    case CallerIdEvent::Type::Withheld:
        step = m_phoneCall.withheld(now());
        break;
    case CallerIdEvent::Type::Caller:
        step = m_phoneCall.caller(e.number, now(), same);
        break;
    }
    // Kept for landlineCaller, whose reports may lack a kind. It is set even when the tracker
    // decides to show nothing.
    m_lastCallKind = e.callKind;
    if (m_outbox->isSending()) {
        // A call stops a running sending, once per call; the ring itself is not looked up meanwhile.
        if (step.newCall) {
            m_outbox->stopSending();
            if (e.type == CallerIdEvent::Type::Ring)
                m_outbox->addLog(QStringLiteral("无法处理来电，忙着呢。"));
        }
        // The query would need the phone session while texts are being sent.
        step.ringQuery = false;
    }
    // A number to show takes precedence over a query. m_ringHandling is false while an earlier
    // query awaits its reply, so repeated rings do not pile up commands.
    if (step.show)
        emit WM_INCALL(step.number, e.callKind);
    else if (step.ringQuery && m_ringHandling) {
        m_outbox->addLog(QStringLiteral("处理来电开始"));
        // The connection is queued, so the query itself starts only after both log lines have been
        // written.
        emit WM_RINGQUERY();
        m_outbox->addLog(QStringLiteral("处理来电结束"));
    }
}

// The setting for the leading digit is read anew for each line, so a change applies from the next
// line on.
void IncomingCalls::callerIdLine(const QString& line)
{
    const bool dropFirst = DM_ADOConn && DM_ADOConn->getDisPreHeader() == QStringLiteral("是");
    const CallerIdEvent e = CallerIdLines::callerIdLine(line, dropFirst);
    switch (e.type) {
    case CallerIdEvent::Type::LinkOk:
        m_outbox->addLog(QStringLiteral("专用猫连接OK."));
        return;
    case CallerIdEvent::Type::Ring:
        m_outbox->addLog(QStringLiteral("振铃。。。。。。"));
        // Only noted in the tracker: unlike the phone's ring, this one starts no query.
        m_callerIdCall.ring(now());
        return;
    case CallerIdEvent::Type::Caller:
        if (e.closesDialWindow)
            closeDialWindow();
        landlineCaller(m_callerIdCall, e.number, e.callKind);
        return;
    case CallerIdEvent::Type::Withheld:
        // The step is dropped, so a withheld number brings no pop-up from this source.
        m_callerIdCall.withheld(now());
        return;
    case CallerIdEvent::Type::HandsetOff:
        emit WM_HANDSETOFF();
        return;
    case CallerIdEvent::Type::HandsetOn:
        emit WM_HANDSETON();
        return;
    case CallerIdEvent::Type::CallEnd:
    case CallerIdEvent::Type::None:
        return;
    }
}

// Shared by the caller-id modem and the device library, each with its own tracker. The number is
// checked first: an unusable one returns before it can touch the tracker or m_lastCallKind.
void IncomingCalls::landlineCaller(CallTracker& call, const QString& number, const QString& callKind)
{
    const QString checked = CallerIdLines::checkedNumber(number);
    if (checked.isEmpty())
        return;
    // "ATD…" and "ATF…" leave the kind of the call before.
    const QString kind = callKind.isEmpty() ? m_lastCallKind : callKind;
    m_lastCallKind = kind;
    const CallTracker::Step step = call.caller(checked, now(),
        [this](const QString& a, const QString& b) { return PhoneNumbers::sameCaller(a, b, areaCodes()); });
    if (step.show)
        emit WM_INCALL(checked, kind);
}

// Works like landlineCaller but with a fixed kind of call, and leaves m_lastCallKind alone.
void IncomingCalls::phoneAppCall(const QString& number)
{
    const QString checked = CallerIdLines::checkedNumber(number);
    if (checked.isEmpty())
        return;
    const CallTracker::Step step = m_appCall.caller(checked, now(),
        [this](const QString& a, const QString& b) { return PhoneNumbers::sameCaller(a, b, areaCodes()); });
    if (step.show)
        emit WM_INCALL(checked, CallerIdLines::kMobileCall);
}

void IncomingCalls::phoneAppCallEnded()
{
    m_appCall.end();
    emit WM_CALLEND();
}

// Runs queued after the ring, so the conditions are tested again: the session may have closed, or
// a sending begun, in the meantime.
void IncomingCalls::QueryCallerByClcc()
{
    SerialSession* phone = m_outbox->phoneSession();
    if (!phone || !phone->isOpen() || m_outbox->isSending())
        return;
    // Holds off further ring queries until the reply. The reply handler sets it back before
    // anything else, for failed replies too, since otherwise no later ring would be queried.
    m_ringHandling = false;
    AtRequest request;
    request.command = "AT+CLCC\r";
    request.timeoutMs = Timeouts::kRingQuery;
    phone->exchange(request, this, [this](const AtReply& reply) {
        m_ringHandling = true;
        // A failed reply gives an empty number and is treated like one that names no caller.
        const QString number = reply.ok() ? CallerIdLines::clccNumber(reply.lines) : QString();
        // One or two characters do not count as a caller: "10" falls through to the command below,
        // "110" is taken.
        if (number.size() > 2) {
            // Uses the same tracker as phoneLine, so a caller line that arrived while the reply
            // was awaited is taken into account.
            const CallTracker::Step step = m_phoneCall.caller(number, now(),
                [this](const QString& a, const QString& b) { return PhoneNumbers::sameCaller(a, b, areaCodes()); });
            if (step.show)
                emit WM_INCALL(number, CallerIdLines::kMobileCall);
            return;
        }
        // The modem is to report the next caller by itself.
        m_outbox->isOKMobile("AT+CLIP=1\r", this, [](bool) {});
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Handset and call end

void IncomingCalls::deliverHandset(const char* method)
{
    // Only one window gets the event, the dialling windows before the customer card. When none of
    // the three is there, the event is dropped.
    QObject* target = nullptr;
    if (FDialUp)
        target = FDialUp;
    else if (FOnlyDial)
        target = FOnlyDial;
    else if (FEditPerson)
        target = FEditPerson;
    // The method is found by name at run time, so these windows must keep invokable methods with
    // exactly the names passed in; the compiler does not notice a renamed one.
    if (target)
        QMetaObject::invokeMethod(target, method, Qt::DirectConnection);
}

// Names the one window to be told of the next call end; a later call replaces the window set
// before.
void IncomingCalls::SetDialupHandle(QObject* window)
{
    m_dialupHandle = window;
}

void IncomingCalls::deliverCallEnd()
{
    if (!m_dialupHandle)
        return;
    QObject* window = m_dialupHandle;
    // Cleared before the window is called: it is told once per registration, and a handle set anew
    // during WMCallEnd is not wiped afterwards.
    m_dialupHandle = nullptr;
    QMetaObject::invokeMethod(window, "WMCallEnd", Qt::DirectConnection);
}

void IncomingCalls::closeDialWindow()
{
    if (FDialUp)
        FDialUp->close();
}

// ---------------------------------------------------------------------------------------------------------------
// The pop-up

void IncomingCalls::ShowIncomingCall(const QString& reported, const QString& callKind)
{
    // Checked here as well, because phoneLine and QueryCallerByClcc pass their numbers on without
    // checkedNumber.
    const QString number = CallerIdLines::checkedNumber(reported);
    if (number.isEmpty())
        return;
    // Returns ahead of the recording at the end, so a call that arrives while locked or during
    // login leaves just the log line.
    if (LockState::isLocked() || TFLogin::isLoginOpen()) {
        m_outbox->addLog(QStringLiteral("已锁定界面，不能弹屏！"));
        return;
    }
    if (FMainFrm)
        FMainFrm->ShowMainForm();

    // The same caller again while his card is open: that card comes to the front, nothing else.
    const QList<TFEditPerson*> open = callerCards();
    for (TFEditPerson* card : open) {
        // Compared with sameCaller rather than as plain text, with the area codes taken into
        // account. The return also keeps the repeat from adding another call record.
        if (PhoneNumbers::sameCaller(card->getIncallNum(), number, areaCodes())) {
            card->show();
            card->raise();
            card->activateWindow();
            m_outbox->addLog(QStringLiteral("重复的来电号码：") + number);
            return;
        }
    }

    const PhoneNumbers::Number caller = PhoneNumbers::normalise(number, areaCodes());
    const bool mobile = caller.isMobile();
    const QString key = caller.number;
    const QString areaCode = caller.areaCode;
    // Exactly one of the two takes the number and the other stays empty; the call record has a
    // field for each.
    const QString landline = mobile ? QString() : key;
    const QString mobileNo = mobile ? key : QString();

    QList<int> customers;
    QString error;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // A file that never had the index, before the thread has listed its book: listed here.
    if (!CustomerPhones::prepare(db, &error) || !CustomerPhones::update(db, areaCodes(), &error))
        m_outbox->addLog(QStringLiteral("来电号码索引出错：") + error);
    // Looked up even when the update failed: the index may then lag behind the book, but the call
    // is still handled.
    customers = CustomerPhones::customersOf(db, caller, &error);
    const QString autoRecord = DM_ADOConn->getAutoLoadRecord();

    // With several matches the user chooses from a list. Number, kind and recording setting are
    // handed to TFSearchPerson, and nothing is recorded here.
    if (customers.size() > 1) {
        auto* list = new TFSearchPerson(FMainFrm);
        FSearchPerson = list;
        list->showCustomers(customers);
        TFSearchPerson::setRecValue(number, callKind, autoRecord);
        if (FDialUp || FOnlyDial)
            list->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Emitted before the modal call, which does not return until the list is closed.
        emit callerShown(number, int(customers.size()));
        list->ShowModal();
        return;
    }

    // Built before it is known whether it will be shown; further down it either becomes
    // FEditPerson or is deleted.
    auto* card = new TFEditPerson(FMainFrm);
    card->emphasiseCaller(mobile);
    card->setIncallNum(number);
    int customId = -1;
    bool shown = false;
    if (customers.isEmpty()) {
        // The web search and the new-customer card hang on separate settings, so an unknown caller
        // can bring either, both or neither.
        if (DM_ADOConn->getIsShowTel()) {
            // Area code "010" and number "12345678" are searched as "010-12345678"; without an
            // area code the number stands alone.
            const QString text = areaCode.isEmpty() ? key : areaCode + QLatin1Char('-') + key;
            OpenAddress::open(
                NumberLookup::searchUrl(text, NumberLookup::secondEngineChosen(DM_ADOConn->getApplicationPath())));
        }
        if (DM_ADOConn->getBIsAutoRecieve()) {
            card->setWindowTitle(kNewCaller);
            CustomerCommands::startNewCustomer(card);
            if (mobile) {
                card->setFieldValue(QStringLiteral("mobileNo"), key);
                const QString carrier = GetMobileCarrier(key);
                // For an unrecognised carrier the field keeps what startNewCustomer left in it.
                if (carrier != QStringLiteral("未知"))
                    card->setFieldValue(QStringLiteral("MobileType"), carrier);
                card->Mobile2City(key);
            } else {
                card->setFieldValue(QStringLiteral("ContactTel"), key);
                if (!areaCode.isEmpty())
                    card->setFieldValue(QStringLiteral("userDefField3"), areaCode);
            }
            shown = true;
        }
    } else {
        customId = customers.first();
        card->setWindowTitle(kKnownCaller);
        // If EditState answers false the card is deleted below, yet the call is still recorded
        // with this customer's id.
        shown = card->EditState(QString::number(customId));
    }

    if (!shown) {
        // Nobody's number and no new customer wanted: the call is only recorded.
        delete card;
        // The null pointer tells the recording step that there is no card to take the call.
        card = nullptr;
    } else {
        FEditPerson = card;
        card->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // The list was made before this card was shown, so it holds earlier cards only; the shift
        // keeps them from being covered completely.
        if (!open.isEmpty())
            card->shiftBy(QPoint(40, 20));
        {
            // The caller's card stays in front: showing it does not make the pending-reminder window anew over it.
            const DealingScope quiet;
            card->show();
        }
        if (customId < 0) {
            // Showing the card cleared the change marks: set now, so that its save takes this call's record along.
            if (mobile)
                card->setMobileChanged();
            else
                card->setTelChanged();
        } else {
            card->emphasiseName();
            card->focusCallerNumber(key);
        }
    }

    const auto& dock = TFEditPerson::telephone().dockRecorder;
    // The card's recorder is asked first. Without a card, with the setting off, with no recorder
    // installed or when it declines, the record is appended here, so a call is not written both
    // ways.
    if (!(card && autoRecord == QStringLiteral("是") && dock
            && dock(card, customId, areaCode, landline, mobileNo, number, callKind))) {
        // An unknown caller is stored with customer id -1, and the time is that of the handling,
        // not of the first ring.
        TelRecordRow row {customId, number, callKind, areaCode, landline, mobileNo, Clock::now()};
        // A negative result means failure; today's call count is refreshed only after a record was
        // really added.
        if (TelRecords::append(db, row, &error) < 0)
            m_outbox->addLog(QStringLiteral("来电记录出错：") + error);
        else if (FMainFrm)
            FMainFrm->statTodayTel();
    }
    // The count is 0 or 1 here, since several matches returned earlier. It is emitted even when no
    // card was shown.
    emit callerShown(number, int(customers.size()));
}

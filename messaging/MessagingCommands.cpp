/*
 * Connects the main window, the customer card, the customer list and the dialing windows to the
 * messaging windows by handing them callbacks. install() does the wiring, mostly as small
 * functions that build a window and run it modally. The callbacks look up FMainFrm and FSmsState
 * when they run, not when they are installed, so those windows may come and go in between. Work
 * that follows a dialog, such as moving to the next customer or recounting, comes after
 * ShowModal() returns.
 */
#include "messaging/MessagingCommands.h"

#include "core/DealingScope.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "messaging/AudioDevices.h"
#include "messaging/CalendarUploadLink.h"
#include "messaging/CardNetworkDial.h"
#include "messaging/DialUp.h"
#include "messaging/DialWindow.h"
#include "messaging/DownFlexPB.h"
#include "messaging/DownFlexSms.h"
#include "messaging/RecordCall.h"
#include "messaging/ScreenDial.h"
#include "messaging/SearchTel.h"
#include "messaging/SmsState.h"
#include "messaging/TELFrom.h"
#include "messaging/UnitSetup.h"
#include "messaging/logic/OnlinePhones.h"
#include "messaging/uploadNokiaPB.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>

namespace MessagingCommands {

namespace {

// The dialing window for a customer; answers its modal result.
int dialCustomer(QWidget* owner, const CustomerRecord& record, bool changeNode)
{
    auto* window = new TFDialUp(owner);
    // The arguments are matched by position and are all strings, so a swapped pair would still
    // compile. userDefField3 carries the area code, the same field that TFOnlyDial::addCustomer
    // fills. dialFromList passes its values in this same order.
    window->setTelNo(record.text(QStringLiteral("CustomName")), record.text(QStringLiteral("CustomPosition")),
        record.text(QStringLiteral("CustomCompany")), record.text(QStringLiteral("CustomSex")),
        QString::number(record.customId()), record.text(QStringLiteral("ContactTel")),
        record.text(QStringLiteral("mobileNo")), record.text(QStringLiteral("userDefField3")).trimmed(),
        record.text(QStringLiteral("nodeId")));
    window->setChangeNodeEnabled(changeNode);
    return window->ShowModal();
}

// "拨打客户电话(F1)" of the customer list: the current row dialled, then on OK the next row, down the list.
void dialFromList(TFSearchPerson* list)
{
    PagedQueryModel* model = list->ADOQry_person();
    QTableView* view = list->grid()->view();
    const int row = view->currentIndex().row();
    // Without a current row the view answers -1, and nothing is dialled.
    if (row < 0)
        return;
    const auto text = [&](int r, const char* field) { return model->value(r, QLatin1String(field)).toString(); };
    auto* window = new TFDialUp(list);
    window->setTelNo(text(row, "CustomName"), text(row, "CustomPosition"), text(row, "CustomCompany"),
        text(row, "CustomSex"), text(row, "CustomId"), text(row, "ContactTel"), text(row, "mobileNo"),
        text(row, "userDefField3").trimmed(), text(row, "nodeId"));
    window->setChangeNodeEnabled(true);
    if (window->ShowModal() != mrOk)
        return;
    // The ids are read before the refresh below, because row numbers may mean other customers
    // afterwards. With 5 rows, dialling row 2 takes the id of row 3 as next; dialling row 4 finds
    // 4 + 1 >= 5 and stays on the customer just dialled.
    const QString dialled = text(row, "CustomId");
    const bool last = row + 1 >= model->rowCount();
    const QString next = last ? dialled : text(row + 1, "CustomId");
    if (last)
        Msg::info(QStringLiteral("已经到结尾了"));
    model->refresh();
    view->clearSelection();
    // The place is found again by customer id rather than by row, so it holds even if the reread
    // list is ordered differently.
    list->MyLocateRec(next);
}

// The call log over `owner`; `prepare` runs on it before it is shown.
void openCallLog(QWidget* owner, const std::function<void(TFSearchTel*)>& prepare = {})
{
    // The wait cursor covers building the log and running `prepare`; it is taken back before
    // ShowModal(), which would otherwise keep it for as long as the log is open.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* log = new TFSearchTel(owner);
    // The log is the context object too, so the connection ends with it. FMainFrm is tested at
    // each signal.
    QObject::connect(log, &TFSearchTel::callsChanged, log, [] {
        if (FMainFrm)
            FMainFrm->statTodayTel();
    });
    if (prepare)
        prepare(log);
    QApplication::restoreOverrideCursor();
    log->ShowModal();
}

// The call log of today's incoming ("来电") or outgoing ("去电") calls.
void todaysCalls(int kindIndex)
{
    // Index 1 is the incoming kind and 2 the outgoing one, as install() passes them. The kind is
    // chosen before the click on today's button, so that the click already works with it.
    openCallLog(FMainFrm, [kindIndex](TFSearchTel* log) {
        log->cbbFromTo->setCurrentIndex(kindIndex);
        log->SB_Today->click();
    });
}

// A phone download window, with the calendar's reminders held while it is open.
template<class Window> void phoneDownload()
{
    // Held until the function returns, so the recount after the dialog is covered as well.
    const DealingScope hold;
    int chosen = -1;
    auto* window = new Window(FMainFrm);
    // The window is given the address of a local variable. That works because ShowModal() blocks,
    // so `chosen` is still alive while the user works in the window.
    window->setSelectPointer(&chosen);
    window->ShowModal();
    if (FMainFrm)
        FMainFrm->statCustom();
}

} // namespace

void install()
{
    TFMainFrm::setCommand(MainCommand::Outbox, &showOutbox);
    TFMainFrm::setCommand(MainCommand::DeviceSettings, &deviceSettings);
    TFMainFrm::setCommand(MainCommand::NumberOrigin, [] {
        auto* lookup = new TFTELFrom(FMainFrm);
        lookup->ShowModal();
    });
    TFMainFrm::setCommand(MainCommand::ScreenDial, &ScreenDial::GetTelFromScreen);

    // All four callbacks are filled in before setTelephone() hands the set to the card class.
    TFEditPerson::Telephone telephone;
    telephone.dial = [](TFEditPerson* card) { dialCustomer(card, card->record(), false); };
    telephone.dockRecorder = [](TFEditPerson* card, int customId, const QString& areaCode, const QString& landline,
                                 const QString& mobile, const QString& incall, const QString& callKind) {
        // A new call replaces the recorder of the call before.
        delete FRecordCall.data();
        auto* recorder = new TFRecordCall(card);
        recorder->appendRecord(QString::number(customId), areaCode, landline, mobile, incall, callKind);
        card->dockRecorder(recorder);
        return true;
    };
    telephone.callLog = [](TFEditPerson* card, int customId) {
        openCallLog(card, [customId](TFSearchTel* log) { log->showSomeone(QString::number(customId)); });
    };
    telephone.networkDial = [](TFEditPerson* card, QLabel* telLabel, QLabel* mobileLabel) -> QObject* {
        return new CardNetworkDial(card, telLabel, mobileLabel);
    };
    TFEditPerson::setTelephone(telephone);
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::Dial, &dialFromList);
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::PhoneUpload, [](TFSearchPerson* list) {
        auto* upload = new TFuploadNokiaPB(list);
        upload->setWindowTitle(QStringLiteral("将客户资料上传到手机---安卓手机(Wifi连接)"));
        upload->SetWinPB(3);
        upload->ShowModal();
    });

    TFMainFrm::setCommand(MainCommand::CallLog, [] { openCallLog(FMainFrm); });
    TFMainFrm::setCommand(MainCommand::IncomingCallsToday, [] { todaysCalls(1); });
    TFMainFrm::setCommand(MainCommand::OutgoingCallsToday, [] { todaysCalls(2); });
    TFMainFrm::setCommand(MainCommand::PhoneBookDownload, &phoneDownload<TFDownFlexPB>);
    TFMainFrm::setCommand(MainCommand::DownloadSms, &phoneDownload<TFDownFlexSms>);

    // The dialing windows dial through the phones on the network that the outbox's phone link knows.
    DialWindow::NetworkPhones phones;
    // Each of these callbacks copes with a missing outbox: no handshake, an empty phone list, an
    // empty version, and a failed dial or hang-up with a message.
    phones.handshakeAnswered = [] { return FSmsState && FSmsState->GetMobileHandOk(); };
    phones.phones = [] {
        QStringList names;
        if (FSmsState) {
            for (const OnlinePhone& phone : FSmsState->onlinePhones().snapshot())
                names << phone.equip;
        }
        return names;
    };
    phones.dial = [](const QString& phone, const QString& number, QObject* context,
                      std::function<void(bool, const QString&)> done) {
        // In this case `done` runs before dial() returns, so a caller must have its own state
        // ready before it dials.
        if (!FSmsState) {
            done(false, QStringLiteral("没有手机通过wifi连接到PC。"));
            return;
        }
        // `done` is copied into the inner function, since the answer may come after this call has
        // returned.
        FSmsState->DialWifi(phone, number, context, [done](bool ok, const QString& error) { done(ok, error); });
    };
    // `error` is written without a test when there is no outbox, so the caller must pass a valid
    // pointer.
    phones.hangUp = [](const QString& phone, QString* error) {
        if (!FSmsState) {
            *error = QStringLiteral("没有手机通过wifi连接到PC。");
            return false;
        }
        return FSmsState->EndCallWifi(phone, error);
    };
    // The phone name is not used: GetWifiApp() takes none, so the answer is the same whichever
    // phone is asked about.
    phones.appVersion = [](const QString&) { return FSmsState ? FSmsState->GetWifiApp() : QString(); };
    DialWindow::setNetworkPhones(phones);
    AudioDevices::installSoundCard();
    // Static, because its address is handed over and has to stay valid after install() returns.
    static CalendarUploadLink calendarUpload;
    CalendarUpload::install(&calendarUpload);
}

void showOutbox()
{
    if (!FSmsState)
        return;
    // show() alone does not bring a window forward that is already open behind others; raise() and
    // activateWindow() do that.
    FSmsState->show();
    FSmsState->raise();
    FSmsState->activateWindow();
}

void deviceSettings()
{
    // The box's request goes to the main window and its result comes back to the settings window;
    // without a main window the answer is false. FComSetup is set before the modal loop starts, so
    // code running during it can reach the window.
    FComSetup = new TFComSetup(FMainFrm, [](bool on) { return FMainFrm && FMainFrm->RegCTRF1(on); });
    FComSetup->ShowModal();
}

} // namespace MessagingCommands

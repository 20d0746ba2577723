/*
 * Connects the messaging windows to the main window, the customer windows, the dialing window and
 * the follow-up lists. install registers functions and lambdas with these classes and opens
 * nothing itself; the windows are created later, when a registered entry is called. It has to run
 * before the commands are used. The helpers above it prepare a window completely and then show it
 * modally, since code after ShowModal runs only once the window has closed.
 */
#include "messaging/MessageCommands.h"

#include "core/MainUnit.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/ManPerson.h"
#include "customers/SearchPerson.h"
#include "followup/FollowupLinks.h"
#include "messaging/CustomerLinks.h"
#include "messaging/DialUp.h"
#include "messaging/GroupSend.h"
#include "messaging/LogQry.h"
#include "messaging/ManSmsLib.h"
#include "messaging/ParentSms.h"
#include "messaging/SelectOneMobile.h"
#include "messaging/SendOneSMS.h"
#include "messaging/TxtSms.h"
#include "messaging/logic/GroupSendQueries.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace MessageCommands {

namespace {

// Publishes the card in the global FEditPerson before the caller fills and shows it.
TFEditPerson* newCard(QWidget* owner, const QString& caption)
{
    auto* card = new TFEditPerson(owner);
    FEditPerson = card;
    card->setWindowTitle(caption);
    return card;
}

int editCustomer(QWidget* owner, int customId, const QString& caption)
{
    TFEditPerson* card = newCard(owner, caption);
    card->EditState(QString::number(customId));
    return card->ShowModal();
}

void pickNumber(QWidget* owner)
{
    auto* list = new TFSearchPerson(owner);
    FSearchPerson = list;
    // The flag is set on the class and not on the window, so each opener sets its own value before
    // showing; listCustomers sets the opposite.
    TFSearchPerson::setBookFlag(true);
    list->ShowModal();
}

void listCustomers(QWidget* owner, const QList<int>& customIds)
{
    auto* list = new TFSearchPerson(owner);
    FSearchPerson = list;
    TFSearchPerson::setBookFlag(false);
    TFSearchPerson::setPrintCover(false);
    // The ids are handed over before the modal call, which returns only when the list is closed.
    list->showCustomers(customIds);
    list->ShowModal();
}

// Opens a new card filled from the contact and returns its modal result. The new record is started
// first, and the field values are written into it afterwards.
int addContact(QWidget* owner, const CustomerLinks::NewContact& contact)
{
    TFEditPerson* card = newCard(owner, QStringLiteral("编辑人员信息"));
    card->BB_appendClick();
    // Found by object name; if the button is renamed the search gives null and it simply stays
    // visible.
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    card->setNewCustomerDirectory(-1, TFEditPerson::kNoDirectory);
    card->setFieldValue(QStringLiteral("CustomName"), contact.customName);
    card->setFieldValue(QStringLiteral("mobileNo"), contact.mobileNo);
    card->setFieldValue(QStringLiteral("MobileType"), contact.mobileType);
    // The number comes from the contact and is fixed here: the field shows it but cannot be
    // edited.
    if (auto* mobile = card->findChild<QLineEdit*>(QStringLiteral("DB_mobileNo")))
        mobile->setEnabled(false);
    return card->ShowModal();
}

// Shows the sent log for a span of days. TFLogQry reads a date only from a ticked picker, so both
// are ticked, and the click replaces the unfiltered list its constructor made.
void sentLogOf(const QDate& first, const QDate& last)
{
    auto* log = new TFLogQry(FMainFrm);
    log->DTPicker_Begin->setDate(first);
    log->DTPicker_end->setDate(last);
    log->DTPicker_Begin->setChecked(true);
    log->DTPicker_end->setChecked(true);
    log->BB_query->click();
    log->ShowModal();
}

// Each window type gives a plain function that can be registered as a command. FMainFrm is read
// when the command runs and not at registration.
template<class Window> void showModal()
{
    auto* window = new Window(FMainFrm);
    window->ShowModal();
}

} // namespace

// Collects the card's three callbacks in one object and hands them over together.
void installCardMessages()
{
    TFEditPerson::Messages card;
    card.send = [](TFEditPerson* owner, const QString& number, const QString& text) {
        auto* window = new TFSendOneSms(owner);
        window->setWindowTitle(QStringLiteral("发送短信"));
        window->E_num->setText(number);
        // Run after the number is set in code and before the window is shown.
        window->dealInput();
        window->M_sms->setPlainText(text);
        window->ShowModal();
    };
    card.sentLog = [](TFEditPerson* owner, const QString& title, const QString& number) {
        auto* log = new TFLogQry(owner);
        log->setWindowTitle(title);
        log->E_num->setText(number);
        // The constructor listed before E_num was set, so the query runs again to apply the
        // number.
        log->queryClick();
        log->ShowModal();
    };
    card.receivedLog = [](TFEditPerson* owner, const QString& title, const QString& number) {
        auto* log = new TFRecieveSms(owner);
        log->setWindowTitle(title);
        log->E_num->setText(number);
        log->queryClick();
        log->ShowModal();
    };
    TFEditPerson::setMessages(card);
}

void install()
{
    // The four functions are matched by position, so their order must stay as CustomerLinks
    // expects it.
    CustomerLinks::install({&editCustomer, &pickNumber, &listCustomers, &addContact});
    TFSearchPerson::registerPicker(QStringLiteral("TFSENDONESMS"), [](const PickedCustomer& c) {
        // Tested at the time of the pick: if no compose window is open, the number is dropped.
        if (FSendOneSms)
            FSendOneSms->dealBook(c.mobileNo);
    });
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::GroupSend, [](TFSearchPerson* list) {
        // Staging is not cleared on this path, unlike in the main window's command below.
        auto* send = new TFGroupSend(list);
        send->ShowModal();
    });
    // The customer manager's message to the selected customers.
    TFManPerson::setWindow(TFManPerson::ManagerWindow::Send, [](TFManPerson* manager) {
        // The numbers go in as one string, so two customers give "first;second".
        TFSendOneSms::compose(nullptr, {}, manager->selectedMobiles().join(QLatin1Char(';')), {});
        return false;
    });
    // The dialing window's message.
    TFDialUp::setSendSms([](QWidget* owner, const QString& number, const QString& text) {
        TFSendOneSms::compose(owner, {}, number, text);
    });
    installCardMessages();
    // The follow-up lists' message to a customer, and the choice among several phones for an upload.
    FollowupLinks::setSendMessage([](QWidget* owner, const QString& caption, const QString& number,
                                      const QString& text) { TFSendOneSms::compose(owner, caption, number, text); });
    FollowupLinks::setPhoneChooser([](QWidget* owner, const QStringList& phones) {
        auto* chooser = new TFSelectOneMobile(owner);
        // The chosen text is read after the window closes, so it must not free itself; the delete
        // below takes over.
        chooser->setFreeOnClose(false);
        FSelectOneMobile = chooser;
        chooser->cbbWifiList->addItems(phones);
        // Cancelling gives an empty string, which tells the caller that no phone was chosen.
        const QString chosen = chooser->ShowModal() == mrOk ? chooser->cbbWifiList->currentText() : QString();
        delete chooser;
        return chosen;
    });

    TFMainFrm::setCommand(MainCommand::SendOneSms, &showModal<TFSendOneSms>);
    TFMainFrm::setCommand(MainCommand::GroupSend, [] {
        // Opened from here the window starts with nobody staged.
        GroupSendQueries::clearStaging(DM_ADOConn->ADOConn());
        showModal<TFGroupSend>();
    });
    TFMainFrm::setCommand(MainCommand::ReceivedSms, &showModal<TFRecieveSms>);
    TFMainFrm::setCommand(MainCommand::SentSms, &showModal<TFLogQry>);
    TFMainFrm::setCommand(MainCommand::NumberListSms, &showModal<TFTxtSms>);
    // The library opened from here maintains templates; a window that owns it picks one.
    TFMainFrm::setCommand(MainCommand::SmsLibrary, [] {
        // The null owner makes isPicker false. With FMainFrm as owner, a double click would close
        // the window instead of editing the template.
        auto* library = new TFManSmsLib(nullptr);
        library->ShowModal();
    });
    // The period is worked out when the command runs, so a program left open past midnight uses
    // the new day. Today's span has the same first and last date.
    TFMainFrm::setCommand(MainCommand::TodaySms, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        sentLogOf(p.today, p.today);
    });
    TFMainFrm::setCommand(MainCommand::WeekSms, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        sentLogOf(p.weekFirst, p.weekLast);
    });
    TFMainFrm::setCommand(MainCommand::MonthSms, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        sentLogOf(p.monthFirst, p.monthLast);
    });
}

} // namespace MessageCommands

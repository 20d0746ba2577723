/*
 * Connects the customer windows to the places that open them. install registers handlers with
 * CustomerOpeners, the main window, the customer manager and the customer list, and has to run
 * before those commands can do anything; the windows themselves are created when a handler is
 * called. The variants of the customer list go through openList, which resets its shared flags,
 * and both ways of adding a customer go through startNewCustomer, which settles the directory.
 */
#include "customers/CustomerCommands.h"

#include "core/CustomerOpeners.h"
#include "core/MainUnit.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "customers/BatchBirth.h"
#include "customers/BatchEdit.h"
#include "customers/CompanyUser.h"
#include "customers/EditPerson.h"
#include "customers/ImportBuyer.h"
#include "customers/ManContact.h"
#include "customers/ManPerson.h"
#include "customers/NewImport.h"
#include "customers/OrderCapture.h"
#include "customers/SearchField.h"
#include "customers/SearchPerson.h"
#include "customers/StateCustomType.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/MessageService.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>

#include <functional>

namespace CustomerCommands {

namespace {

// The list as the main window opens it: no picker flags, and the envelope window after it when the list asked.
void openList(const std::function<void(TFSearchPerson*)>& prepare)
{
    auto* list = new TFSearchPerson(FMainFrm);
    FSearchPerson = list;
    // These flags are static and outlast a single list, so they are cleared for each opening;
    // otherwise the mode of an earlier one would carry over.
    TFSearchPerson::setBookFlag(false);
    TFSearchPerson::setPrintCover(false);
    if (FMainFrm)
        FMainFrm->setIsPrintCover(false);
    // Runs after the flags are cleared and before the list is shown, so the list opens with the
    // wanted customers already in it. An empty function is skipped.
    if (prepare)
        prepare(list);
    list->ShowModal();
    // The main window's flag was lowered above, so if it is up now, it was raised while this list
    // was open.
    if (FMainFrm && FMainFrm->isPrintCover())
        FMainFrm->NowPrintCover();
}

TFEditPerson* cardOver(QWidget* owner, const QString& caption)
{
    auto* card = new TFEditPerson(owner);
    FEditPerson = card;
    // An empty caption leaves the title the card gave itself.
    if (!caption.isEmpty())
        card->setWindowTitle(caption);
    return card;
}

// The customer windows the main window opens by a customer or a card number.
void installOpeners()
{
    CustomerOpeners::Openers o;
    o.edit = [](QWidget* owner, int customId, const QString& caption) {
        TFEditPerson* card = cardOver(owner, caption);
        // False tells the caller that the customer could not be loaded and no card was shown. True
        // means only that the card was shown, not that anything was saved.
        if (!card->EditState(QString::number(customId))) {
            delete card;
            return false;
        }
        card->ShowModal();
        return true;
    };
    o.listByNumber = [](QWidget*, const QString& customNo) {
        QString error;
        // Several customers may carry the same number; all of them are listed, in the order of
        // their ids. If none matches, the list is still opened, with an empty set of ids.
        QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
            QStringLiteral("select CustomId from S_CustomInfo where CustomNo = ? order by CustomId"), {customNo},
            &error);
        QList<int> ids;
        while (error.isEmpty() && q.next())
            ids << q.value(0).toInt();
        if (!error.isEmpty()) {
            Msg::error(QStringLiteral("无法查询会员卡号：") + customNo + QStringLiteral("\n\r\n\r") + error);
            return;
        }
        // Capturing ids by reference is enough, because openList calls the function before it
        // returns.
        openList([&ids](TFSearchPerson* list) { list->showCustomers(ids); });
    };
    o.addWithNumber = [](QWidget* owner, const QString& customNo) {
        TFEditPerson* card = cardOver(owner, QStringLiteral("添加客户"));
        startNewCustomer(card);
        // Follows startNewCustomer, so the number goes into the record already begun there.
        card->setFieldValue(QStringLiteral("CustomNo"), customNo);
        // The page is looked up by object name and skipped if absent. Pages count from 0, so 4 is
        // the fifth one.
        if (auto* pages = card->findChild<QTabWidget*>(QStringLiteral("PC_editPerson")))
            pages->setCurrentIndex(4);
        card->ShowModal();
    };
    CustomerOpeners::set(o);
}

} // namespace

void install()
{
    installOpeners();
    TFMainFrm::setCommand(MainCommand::NewCustomer, &newCustomer);
    TFMainFrm::setCommand(MainCommand::CustomerSearch, [] { customerList(true); });
    TFMainFrm::setCommand(MainCommand::CustomerList, [] { customerList(false); });
    TFMainFrm::setCommand(MainCommand::Directories, &directories);
    TFMainFrm::setCommand(MainCommand::CustomerManager, &customerManager);
    TFManPerson::setWindow(
        TFManPerson::ManagerWindow::Import, [](TFManPerson*) { return TFNewImport::importInto(nullptr, -1) == mrOk; });
    // The condition is taken at the moment of the call, so the window covers the directory chosen
    // then. The result is true only when it closed with mrOk.
    TFManPerson::setWindow(TFManPerson::ManagerWindow::BatchEdit, [](TFManPerson* manager) {
        auto* window = new TFBatchEdit(TFManPerson::directoryCondition(), manager);
        return window->ShowModal() == mrOk;
    });
    TFManPerson::setWindow(TFManPerson::ManagerWindow::BatchBirth, [](TFManPerson* manager) {
        // The window itself keeps the customers without a birthday reminder.
        auto* window = new TFBatchBirth(TFManPerson::directoryCondition(), manager);
        return window->ShowModal() == mrOk;
    });
    TFMainFrm::setCommand(MainCommand::ImportShopBuyers, [] {
        auto* window = new TFImportBuyer(FMainFrm);
        window->ShowModal();
    });
    TFMainFrm::setCommand(MainCommand::OrderPage, [] { OrderCapture::GetBuyerFromScreen(); });
    TFMainFrm::setCommand(MainCommand::OrderFromClipboard, &OrderCapture::fromClipboard);
    TFMainFrm::setCommand(MainCommand::CompanyGrouping, [] {
        auto* window = new TFCompanyUser(FMainFrm);
        window->ShowModal();
    });
    TFMainFrm::setCommand(MainCommand::CustomerTypeStats, [] {
        auto* window = new TFStateCustomType(FMainFrm);
        // The figures are calculated before the modal loop starts, so the window opens with them
        // in place.
        window->statClick();
        window->ShowModal();
    });
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::FieldSearch, [](TFSearchPerson* list) {
        const SqlCondition& base = list->fieldSearchBase();
        // The list's condition is handed over through a static setter, which has to be called
        // before the search window is created and shown.
        TFSearchField::setGWhereOld(base.sql, base.values);
        auto* window = new TFSearchField(list);
        window->ShowModal();
    });
    TFMainFrm::setCommand(MainCommand::ImportCustomers, [] { TFNewImport::importInto(FMainFrm, -1); });
    // The periods are those of the day of the click, as the counters count them.
    TFMainFrm::setCommand(MainCommand::TodayCustomers, [] {
        // One day serves as both ends of the range; the week and month commands pass their first
        // and last day.
        const auto p = HomeCounters::Periods::of(Clock::today());
        newCustomers(p.today, p.today);
    });
    TFMainFrm::setCommand(MainCommand::WeekCustomers, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        newCustomers(p.weekFirst, p.weekLast);
    });
    TFMainFrm::setCommand(MainCommand::MonthCustomers, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        newCustomers(p.monthFirst, p.monthLast);
    });
}

void newCustomer()
{
    // While a card is open, another request for a new customer does nothing.
    if (FEditPerson)
        return;
    auto* card = new TFEditPerson(FMainFrm);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("添加客户"));
    startNewCustomer(card);
    // The card is found to have this button by its object name; the button is hidden here, while
    // addWithNumber leaves it visible.
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    card->ShowModal();
}

void startNewCustomer(TFEditPerson* card)
{
    int classId = -1;
    QString nodeName;
    // getDefaultClass fills both variables when it returns true. Without a main window there is no
    // default directory.
    const bool known = FMainFrm && FMainFrm->getDefaultClass(classId, nodeName);
    if (known)
        card->setNewCustomerDirectory(classId, nodeName);
    card->BB_appendClick();
    // Without a default directory the -1 and its placeholder name are set after BB_appendClick,
    // whereas a known directory is set before it.
    if (!known)
        card->setNewCustomerDirectory(-1, TFEditPerson::kNoDirectory);
}

void customerList(bool onlyOne)
{
    // The search command passes true and does not open a second list over an existing one; the
    // list command passes false and opens another.
    if (onlyOne && FSearchPerson)
        return;
    openList({});
}

void newCustomers(const QDate& first, const QDate& last)
{
    // Both dates are used before openList returns, so capturing them by reference holds.
    openList([&](TFSearchPerson* list) { list->showRegistered(first, last); });
}

void customerManager()
{
    auto* manager = new TFManPerson(FMainFrm);
    manager->ShowModal();
}

void directories()
{
    auto* window = new TFManContact(FMainFrm);
    window->ShowModal();
}

} // namespace CustomerCommands

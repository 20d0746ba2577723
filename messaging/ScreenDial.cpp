/*
 * Takes a phone number from text the user selected or copied and opens the matching customer or a
 * dial window. GetTelFromScreen() gets the text, lets ScreenNumbers find the numbers in it and, if
 * there are several, has the user pick one; openNumber() then looks up whose it is. Window title,
 * selection and clipboard come through sources(), where a function set with setSources() takes the
 * place of the system's.
 */
#include "messaging/ScreenDial.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerPhones.h"
#include "messaging/OnlyDial.h"
#include "messaging/SelectCallNo.h"
#include "platform/FindWindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ScreenDial {

namespace {

Sources& sources()
{
    static Sources s;
    return s;
}

std::optional<QString> frontTitle()
{
    return sources().frontWindowTitle ? sources().frontWindowTitle() : FrontWindowTitle();
}

// Empty where the platform has no separate selection, as on Windows; GetTelFromScreen() then turns
// to the clipboard.
QString selectionText()
{
    if (sources().selection)
        return sources().selection();
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

QString clipboardText()
{
    if (sources().clipboard)
        return sources().clipboard();
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

PhoneNumbers::AreaCodeSet areaCodes()
{
    return PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
}

} // namespace

// Replaces the whole set: a function left empty in it falls back to the system's own.
void setSources(Sources s)
{
    sources() = std::move(s);
}

void GetTelFromScreen()
{
    const std::optional<QString> title = frontTitle();
    if (!title) {
        Msg::warning(QStringLiteral("操作有误"));
        return;
    }
    // What the user selected; without a selection, the page he copied.
    QString text = selectionText();
    const bool selectionMode = !text.trimmed().isEmpty();
    if (!selectionMode)
        text = clipboardText();
    if (text.trimmed().isEmpty()) {
        Msg::warning(QStringLiteral("当前窗口没有内容，请检查。窗口标题：") + *title);
        return;
    }
    const PhoneNumbers::AreaCodeSet areas = areaCodes();
    const QList<CapturedNumber> rows = ScreenNumbers::capture(text, areas);
    if (rows.isEmpty()) {
        // The title is joined only to the second text, since + binds tighter than the conditional.
        Msg::warning(selectionMode ? QStringLiteral("您选中的内容没有电话号码。")
                                   : QStringLiteral("当前页的内容没有电话号码。。窗口标题：") + *title);
        return;
    }
    if (FMainFrm)
        FMainFrm->ShowMainForm();
    if (rows.size() == 1) {
        openNumber(rows.first());
        return;
    }
    if (FSelectCallNo) {
        // A capture while the picker is open refills it.
        FSelectCallNo->fill(rows);
        return;
    }
    auto* picker = new TFSelectCallNo(FMainFrm);
    // Keeps the picker alive after it closes, because chosen() is read afterwards; it is deleted
    // by hand below.
    picker->setFreeOnClose(false);
    picker->fill(rows);
    const bool ok = picker->ShowModal() == mrOk;
    const CapturedNumber chosen = picker->chosen();
    delete picker;
    if (ok && !chosen.telNum.isEmpty())
        openNumber(chosen);
}

// One owner opens that customer's card, several open the list of just these customers, and none
// leads to the dial window with the number filled in.
void openNumber(const CapturedNumber& number)
{
    QString error;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const PhoneNumbers::AreaCodeSet areas = areaCodes();
    CustomerPhones::prepare(db, &error);
    CustomerPhones::update(db, areas, &error);
    const QList<int> customers = CustomerPhones::customersOf(db, ScreenNumbers::asNumber(number), &error);
    if (customers.size() == 1) {
        Msg::info(QStringLiteral("该号码已存在。"));
        auto* card = new TFEditPerson(FMainFrm);
        FEditPerson = card;
        card->setWindowTitle(QStringLiteral("编辑客户资料"));
        // On false there is no card to show, so it is deleted unseen.
        if (!card->EditState(QString::number(customers.first()))) {
            delete card;
            return;
        }
        card->ShowModal();
        return;
    }
    if (customers.size() > 1) {
        Msg::info(QStringLiteral("该号码已存在。"));
        auto* list = new TFSearchPerson(FMainFrm);
        FSearchPerson = list;
        list->showCustomers(customers);
        list->ShowModal();
        return;
    }
    // A dial window that is already open takes the new number and comes to the front; no second
    // one is made.
    if (FOnlyDial) {
        FOnlyDial->setNoInfo(number.telType, number.telCode, number.telNum);
        FOnlyDial->raise();
        FOnlyDial->activateWindow();
        return;
    }
    auto* window = new TFOnlyDial(FMainFrm);
    window->setNoInfo(number.telType, number.telCode, number.telNum);
    window->ShowModal();
    delete window;
}

} // namespace ScreenDial

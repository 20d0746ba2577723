/*
 * Connects the waybill and envelope windows to the main window, the customer list and the customer
 * card by registering a callback with each. A waybill that starts with a recipient, or gets one
 * from the picker, receives it as the same list of eight texts, unpacked in one place. The windows
 * are created when a callback runs, so install itself opens nothing.
 */
#include "shop/PrintedForms.h"

#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/PrintCover.h"
#include "shop/PrintExpress.h"

namespace PrintedForms {

namespace {

// QStringList::value gives an empty string for a missing index, so a shorter list passes blanks
// for the remaining texts.
void setRecipient(TFPrintExpress* waybill, const QStringList& r)
{
    waybill->setSjr(r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6), r.value(7));
}

// The order must match setSjr. The city stands twice, at index 1 as the destination and at index 3
// as the recipient's city.
QStringList recipientOf(const PickedCustomer& c)
{
    return {c.customName, c.customCity, c.customProvince, c.customCity, c.companyAddress, c.customCompany, c.contactTel,
        c.mobileNo};
}

} // namespace

void install()
{
    TFMainFrm::setCommand(MainCommand::Waybills, [] {
        auto* waybill = new TFPrintExpress(FMainFrm);
        waybill->setSelectCustom(true);
        waybill->ShowModal();
    });
    TFMainFrm::setCommand(MainCommand::Envelopes, [] { (new TFPrintCover(FMainFrm))->ShowModal(); });
    // The list's "打印快递单(&P)" for its current row, and its rows handed to the waybill window that opened it.
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::Waybill, [](TFSearchPerson* list) {
        const int row = list->grid()->currentRow();
        if (row < 0)
            return;
        PagedQueryModel* m = list->ADOQry_person();
        const auto text = [&](const char* field) { return m->value(row, QString::fromLatin1(field)).toString(); };
        auto* waybill = new TFPrintExpress(list);
        setRecipient(waybill,
            {text("CustomName"), text("CustomCity"), text("CustomProvince"), text("CustomCity"), text("CompanyAddress"),
                text("CustomCompany"), text("ContactTel"), text("mobileNo")});
        waybill->ShowModal();
    });
    // The picker fills a waybill that is already open; the QPointer is null once that window is
    // gone, and the pick is then dropped.
    TFSearchPerson::registerPicker(QStringLiteral("TFPRINTEXPRESS"), [](const PickedCustomer& c) {
        if (FPrintExpress)
            setRecipient(FPrintExpress, recipientOf(c));
    });
    // The current set is copied and put back with one member replaced, so its other members keep
    // their values.
    TFEditPerson::Shop card = TFEditPerson::shop();
    card.waybill = [](TFEditPerson* owner, const QStringList& recipient) {
        auto* waybill = new TFPrintExpress(owner);
        setRecipient(waybill, recipient);
        waybill->ShowModal();
    };
    TFEditPerson::setShop(card);
}

} // namespace PrintedForms

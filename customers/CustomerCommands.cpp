#include "customers/CustomerCommands.h"

#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/SearchPerson.h"

#include <QPushButton>

namespace CustomerCommands {

void install()
{
    TFMainFrm::setCommand(TFMainFrm::CmdNewCustomer, &newCustomer);
    TFMainFrm::setCommand(TFMainFrm::CmdCustomerSearch, [] { customerList(true); });
    TFMainFrm::setCommand(102, [] { customerList(false); });
    TFMainFrm::setCommand(107, &directories);
}

void newCustomer()
{
    if (FEditPerson)
        return;
    auto* card = new TFEditPerson(FMainFrm);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("添加客户"));
    int classId = -1;
    QString nodeName;
    const bool known = FMainFrm && FMainFrm->getDefaultClass(classId, nodeName);
    if (known)
        card->setNewCustomerDirectory(classId, nodeName);
    card->BB_appendClick();
    if (!known)
        card->setNewCustomerDirectory(-1, TFEditPerson::kNoDirectory);
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    card->ShowModal();
}

void customerList(bool onlyOne)
{
    if (onlyOne && FSearchPerson)
        return;
    auto* list = new TFSearchPerson(FMainFrm);
    FSearchPerson = list;
    TFSearchPerson::setBookFlag(false);
    TFSearchPerson::setPrintCover(false);
    if (FMainFrm)
        FMainFrm->setIsPrintCover(false);
    list->ShowModal();
    if (FMainFrm && FMainFrm->isPrintCover())
        FMainFrm->NowPrintCover();
}

void directories()
{
    auto* window = new TFManContact(FMainFrm);
    window->ShowModal();
}

} // namespace CustomerCommands

/*
 * Connects the customer card, the follow-up windows and the messaging windows by handing each side
 * callbacks that open the other. StartUp::run() calls install() once the rooms have installed
 * their own commands and before it creates the main window. The callbacks run later, when a window
 * asks for one, and the openers return a modal result, with mrCancel also standing for a window
 * that could not be opened.
 */
#include "app/RoomLinks.h"

#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/CustomerBook.h"
#include "followup/FollowupCommands.h"
#include "followup/FollowupLinks.h"
#include "messaging/DialUp.h"
#include "messaging/GroupSend.h"
#include "platform/logic/MessageService.h"

#include <QDate>

namespace RoomLinks {

void install()
{
    installCardFollowup();
    installFollowupMessages();
}

void installCardFollowup()
{
    TFEditPerson::Followup card;
    card.pickDate = [](TFEditPerson* owner, const QDate& shown) { return FollowupCommands::pickDate(owner, shown); };
    card.specialReminder = [](TFEditPerson* owner, int customId, int historyId) {
        return FollowupCommands::specialReminder(owner, customId, historyId);
    };
    card.memo = [](TFEditPerson* owner, int customId, int historyId) {
        return FollowupCommands::memo(owner, customId, historyId);
    };
    card.contactRecord = [](TFEditPerson* owner, int customId, int historyId) {
        return FollowupCommands::contactRecord(owner, customId, historyId);
    };
    card.removeContactRecord = &FollowupCommands::removeContactRecord;
    card.removeNotice = &FollowupCommands::removeNotice;
    card.removeRemark = &FollowupCommands::removeRemark;
    TFEditPerson::setFollowup(card);

    FollowupLinks::setCustomerCard([](QWidget* owner, const FollowupLinks::CardRequest& request) {
        auto* card = new TFEditPerson(owner);
        if (!request.caption.isEmpty())
            card->setWindowTitle(request.caption);
        // A customer that cannot be loaded never gets a shown window, so the card is deleted here
        // and the caller sees an ordinary cancel.
        if (!card->EditState(QString::number(request.customId))) {
            delete card;
            return int(mrCancel);
        }
        if (request.recordCommandsOff)
            card->disableRecordCommands();
        // Page 0 is a real page; a negative number leaves the card on the page it opens with.
        if (request.page >= 0)
            card->showLowerPage(request.page);
        // Must come before ShowModal(), which returns only after the card has closed.
        if (request.makeCurrent)
            FEditPerson = card;
        return card->ShowModal();
    });
}

void installFollowupMessages()
{
    FollowupLinks::setGroupSend([](QWidget* owner, const QList<int>& customIds) {
        // The recipients are staged before the window is created, so a failed staging shows its
        // error and leaves no window behind.
        const CustomerBook::Staged staged = CustomerBook::stageGroupMessage(DM_ADOConn->ADOConn(), customIds);
        if (!staged.ok) {
            Msg::error(staged.error);
            return int(mrCancel);
        }
        auto* send = new TFGroupSend(owner);
        return send->ShowModal();
    });
    TFDialUp::setContactRecord(&FollowupCommands::contactRecord);
}

} // namespace RoomLinks

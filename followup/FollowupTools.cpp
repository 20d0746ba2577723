/*
 * Connects the contact searches, the notebook and quick chat to the main window's commands, and
 * gives the sale entry its follow-up tools. The search commands all go through contactSearch and
 * differ only in the dates they pass; the plain search passes none. install has to run after the
 * message window is registered with FollowupLinks, because it looks for it just once.
 */
#include "followup/FollowupTools.h"

#include "core/MainUnit.h"
#include "core/logic/HomeCounters.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/ManNotes.h"
#include "followup/QuickChat.h"
#include "followup/SearchHistory.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"
#include "shop/EditGoodsSale.h"

#include <QDate>
#include <QPushButton>

namespace FollowupTools {

void install()
{
    TFMainFrm::setCommand(MainCommand::ContactSearch, [] { contactSearch({}, {}); });
    // The periods are those of the day of the click, as the counters count them.
    TFMainFrm::setCommand(MainCommand::TodayContacts, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        contactSearch(p.today, p.today);
    });
    TFMainFrm::setCommand(MainCommand::WeekContacts, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        contactSearch(p.weekFirst, p.weekLast);
    });
    TFMainFrm::setCommand(MainCommand::MonthContacts, [] {
        const auto p = HomeCounters::Periods::of(Clock::today());
        contactSearch(p.monthFirst, p.monthLast);
    });
    TFMainFrm::setCommand(MainCommand::Notebook, [] {
        auto* notes = new TFManNotes(FMainFrm);
        FManNotes = notes;
        notes->ShowModal();
    });
    // The sale entry's tools: a contact record of the sale's customer, and the message window when it is there.
    TFEditGoodsSale::Tools tools;
    tools.followUp = [](QWidget* owner, int customId) {
        auto* editor = new TFEditHis(owner);
        editor->setWindowTitle(QStringLiteral("添加客户跟踪记录"));
        // As in the other editors, the customer is set before the append click starts the new
        // record.
        editor->setCustomId(customId);
        editor->BB_appendClick();
        editor->ShowModal();
    };
    // This is tested at install time, not at each click; an opener registered later would not
    // reach the sale entry.
    if (FollowupLinks::hasSendMessage())
        tools.message = &FollowupLinks::sendMessage;
    TFEditGoodsSale::setTools(tools);
    // One quick-chat window at most, beside the others.
    TFMainFrm::setCommand(MainCommand::QuickChat, [] {
        // The window is made at the first click and used again while FQuickChat points to it; the
        // calls below bring it to the front even if it was hidden behind others.
        if (!FQuickChat)
            FQuickChat = new TFQuickChat;
        FQuickChat->show();
        FQuickChat->raise();
        FQuickChat->activateWindow();
    });
}

void contactSearch(const QDate& first, const QDate& last)
{
    auto* search = new TFSearchHistory(FMainFrm);
    FSearchHistory = search;
    // Both dates must be valid for a period search. A single valid date is ignored, and the window
    // opens under the general title as if none had been given.
    if (first.isValid() && last.isValid()) {
        search->DTPicker_Begin->setDate(first);
        // Each end is ticked as well as dated, so that both limits are switched on for the search.
        search->DTPicker_Begin->setChecked(true);
        search->DTPicker_End->setDate(last);
        search->DTPicker_End->setChecked(true);
    } else {
        search->setWindowTitle(QStringLiteral("查询客户交流记录"));
    }
    // The search is started before ShowModal, which returns only after the window has closed, so
    // the window opens with its search already run.
    search->BB_find->click();
    search->ShowModal();
}

} // namespace FollowupTools

/*
 * Opens the follow-up windows for the main window and for other callers, and deletes follow-up
 * records. install connects these functions to the main window's commands, the customer calendar
 * and FollowupLinks. The record editors share one pattern: prepare a new row or load a stored one,
 * show the window modally, and report whether it closed with mrOk. Deletions go to the logic
 * classes on the connection of DM_ADOConn, which has to exist by then.
 */
#include "followup/FollowupCommands.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/CnCal.h"
#include "followup/EditHis.h"
#include "followup/EditSNotice.h"
#include "followup/EditSRemark.h"
#include "followup/FollowupCalendar.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/SpecialReminders.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QDate>

namespace FollowupCommands {

namespace {
// Opens one of the two record editors for a new row (`historyId` 0) or a stored one; true when it saved.
template<class Editor>
bool openEditor(QWidget* owner, int customId, int historyId, const QString& newTitle, const QString& editTitle,
    QPointer<Editor>& global)
{
    auto* editor = new Editor(owner);
    // The editor must outlive ShowModal because it is deleted by hand below; freeing itself on
    // close as well would delete it twice.
    editor->setFreeOnClose(false);
    // The global is a QPointer, so it turns null by itself when the editor is deleted.
    global = editor;
    editor->setCaptions(newTitle, editTitle);
    if (historyId <= 0) {
        // The customer has to be set before the append click, which starts the new record.
        editor->setCustomId(customId);
        editor->BB_appendClick();
    } else if (!editor->EditState(historyId)) {
        delete editor;
        return false;
    }
    const bool saved = editor->ShowModal() == mrOk;
    delete editor;
    return saved;
}
} // namespace

void install()
{
    FollowupCalendar::install();
    TFMainFrm::setCommand(MainCommand::PerpetualCalendar, &perpetualCalendar);
    TFMainFrm::setCommand(MainCommand::Calendar, &showCalendar);
    FollowupLinks::setContactsChanged([] {
        // The main window may be absent when a contact record changes; the counters are then left
        // alone.
        if (FMainFrm) {
            FMainFrm->statHis();
            FMainFrm->StatTotal();
        }
    });
    // The memo search opens a stored note under a caption of its own.
    FollowupLinks::setMemoEditor([](QWidget* owner, int historyId) {
        // Customer 0 and the empty caption matter only for a new note; for a stored one EditState
        // takes the customer from the record.
        return openEditor<TFEditSRemark>(owner, 0, historyId, QString(), QStringLiteral("备忘记事编辑"), FEditSRemark);
    });
}

bool contactRecord(QWidget* owner, int customId, int historyId)
{
    // Unlike in openEditor, free-on-close is not switched off here, so there is no delete after
    // ShowModal. Only an editor that was never shown, because its record could not be loaded, is
    // deleted by hand.
    auto* editor = new TFEditHis(owner);
    if (historyId <= 0) {
        editor->setWindowTitle(QStringLiteral("添加客户跟踪记录"));
        editor->setCustomId(customId);
        editor->BB_appendClick();
    } else {
        editor->setWindowTitle(QStringLiteral("修改客户跟踪记录"));
        if (!editor->EditState(historyId)) {
            delete editor;
            return false;
        }
    }
    return editor->ShowModal() == mrOk;
}

bool specialReminder(QWidget* owner, int customId, int historyId)
{
    return openEditor<TFEditSNotice>(
        owner, customId, historyId, QStringLiteral("添加特别提醒"), QStringLiteral("修改特别提醒"), FEditSNotice);
}

bool memo(QWidget* owner, int customId, int historyId)
{
    return openEditor<TFEditSRemark>(
        owner, customId, historyId, QStringLiteral("添加备忘记事"), QStringLiteral("修改备忘记事"), FEditSRemark);
}

bool removeContactRecord(int historyId, QString* error)
{
    CalendarAccess calendar;
    return ContactRecords::remove(DM_ADOConn->ADOConn(), calendar.store(), historyId, error);
}

bool removeNotice(int historyId, QString* error)
{
    CalendarAccess calendar;
    return SpecialReminders::removeNotice(DM_ADOConn->ADOConn(), calendar.store(), historyId, error);
}

bool removeRemark(int historyId, QString* error)
{
    // A memo note is removed without a calendar store, unlike the two kinds above.
    return SpecialReminders::removeRemark(DM_ADOConn->ADOConn(), historyId, error);
}

void perpetualCalendar()
{
    // The wait cursor covers the construction only and is gone before the window appears. The
    // window is not modal, and each call makes a new one, with FCnCal pointing to the latest.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* calendar = new TFCnCal;
    FCnCal = calendar;
    QApplication::restoreOverrideCursor();
    calendar->show();
    calendar->setNowDate(Clock::today());
}

void showCalendar()
{
    // The calendar window is not created here; without one the command does nothing.
    if (!FMySch)
        return;
    FMySch->show();
    FMySch->raise();
    FMySch->activateWindow();
}

QDate pickDate(QWidget* owner, const QDate& shown)
{
    TFCnCal calendar(owner);
    // The calendar is a local object, so it must not delete itself when it closes.
    calendar.setFreeOnClose(false);
    calendar.setNowDate(Clock::today());
    if (shown.isValid())
        calendar.setNowDate(shown);
    // The date goes to the window that opened this calendar, and to no other.
    QDate picked;
    calendar.setReturnTo([&picked](const QDate& date) { picked = date; });
    // The date counts only when the window closed with mrOk; a cancelled one gives an invalid
    // date.
    if (calendar.ShowModal() != mrOk)
        return {};
    return picked;
}

} // namespace FollowupCommands

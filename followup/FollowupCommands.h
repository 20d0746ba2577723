#pragma once

class QDate;
class QString;
class QWidget;

/** The main window's commands that open the follow-up windows, and the follow-up windows other rooms open. */
namespace FollowupCommands {

/// The main window's commands, the calendar the customer book writes its reminders to, and the counters the
/// follow-up windows refresh.
void install();

/// "万年历" of the main window: the perpetual calendar on its own, at today.
void perpetualCalendar();
/// "日程": the calendar window.
void showCalendar();
/// The perpetual calendar as a date picker over `owner`, at `shown` (today when invalid); the date handed back,
/// or an invalid one.
QDate pickDate(QWidget* owner, const QDate& shown);

/// The editors of a customer's records, shown modally over `owner`: a new record (`historyId` 0 or less) or a stored
/// one; true when it saved.
bool contactRecord(QWidget* owner, int customId, int historyId);
bool specialReminder(QWidget* owner, int customId, int historyId);
bool memo(QWidget* owner, int customId, int historyId);
/// Deletes a record with its calendar reminder in one transaction; false with the error text.
bool removeContactRecord(int historyId, QString* error);
bool removeNotice(int historyId, QString* error);
bool removeRemark(int historyId, QString* error);

} // namespace FollowupCommands

#pragma once

class QDate;
class QWidget;

/** The main window's and the customer card's commands that open the follow-up windows. */
namespace FollowupCommands {

void install();

/// "万年历" of the main window: the perpetual calendar on its own, at today.
void perpetualCalendar();
/// "日程": the calendar window.
void showCalendar();
/// The perpetual calendar as a date picker over `owner`, at `shown` (today when invalid); the date handed back,
/// or an invalid one.
QDate pickDate(QWidget* owner, const QDate& shown);

} // namespace FollowupCommands

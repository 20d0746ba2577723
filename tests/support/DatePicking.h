#pragma once

class QDate;
class QDateEdit;
class QTableView;
class QWidget;

/** A user's way with a calendar drop-down: open it, move through the days with the keys, pick one. */
namespace DatePicking {

/// Clicks the drop-down arrow of a date edit; the day table of the calendar that opened, or null.
QTableView* openDropDown(QDateEdit* edit);
/// The day table of the calendar drop-down open now, or null.
QTableView* openCalendar();
/// Clicks the day that is current in the day table (one moved to with the arrow keys).
void clickCurrentDay(QTableView* days);
/// Sets a window's range boxes DE_Begin and DE_End: an invalid date leaves its box unchecked.
void setRange(QWidget* window, const QDate& begin, const QDate& end);

} // namespace DatePicking

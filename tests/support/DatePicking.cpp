/*
 * Drives date edits in tests, either with real mouse clicks on the calendar popup or by setting
 * the range boxes directly. The popup is found through QApplication's active popup, so
 * openCalendar works only while the drop-down is showing.
 */
#include "tests/support/DatePicking.h"

#include "platform/CheckedDateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest>

namespace DatePicking {

QTableView* openDropDown(QDateEdit* edit)
{
    // Where the edit itself looks for its arrow.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    // The style works out the arrow's place from the edit's current size and state, so the click
    // lands on it under any style.
    const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    QTest::mouseClick(edit, Qt::LeftButton, {}, arrow.center());
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return nullptr;
    return openCalendar();
}

QTableView* openCalendar()
{
    QWidget* popup = QApplication::activePopupWidget();
    auto* calendar = popup ? popup->findChild<QCalendarWidget*>() : nullptr;
    return calendar ? calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")) : nullptr;
}

void clickCurrentDay(QTableView* days)
{
    // visualRect answers in viewport coordinates, so the click must go to the viewport and not to
    // the table itself.
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(days->currentIndex()).center());
}

void setRange(QWidget* window, const QDate& begin, const QDate& end)
{
    auto* from = window->findChild<CheckedDateEdit*>(QStringLiteral("DE_Begin"));
    auto* to = window->findChild<CheckedDateEdit*>(QStringLiteral("DE_End"));
    // On failure QVERIFY marks the test as failed and returns from this function only; the caller
    // runs on.
    QVERIFY(from && to);
    from->setChecked(begin.isValid());
    if (begin.isValid())
        from->setDate(begin);
    to->setChecked(end.isValid());
    if (end.isValid())
        to->setDate(end);
}

} // namespace DatePicking

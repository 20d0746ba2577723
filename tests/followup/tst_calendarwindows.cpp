/*
 * Drives the perpetual calendar, the special reminder editor, the memo editor and the customer
 * card as a user would, through typed dates, list picks, mouse clicks and shortcuts, and checks
 * the results in the widgets and in the database. Every test starts from a fresh fixture with the
 * card and main window commands installed, and cleanup takes them out again. Messages are expected
 * before the action that raises them, and code for a modal window is registered before the click
 * that opens it, because that click returns only once the window has closed. The expected dates
 * rest on a current day of 17 September 2024, which is lunar 2024-8-15.
 */
#include "app/RoomLinks.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "followup/CnCal.h"
#include "followup/EditSNotice.h"
#include "followup/EditSRemark.h"
#include "followup/FollowupCommands.h"
#include "followup/LunarLists.h"
#include "followup/MySch.h"
#include "followup/YueCalendar.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/ListPicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using F = FollowupFixture;

namespace {
// The button is looked up as QAbstractButton, so any kind of button will do. A disabled one would
// swallow the click silently, hence the check first, with the name as its failure text. A failed
// check returns from this helper only: the test is marked failed but its following lines still
// run.
void click(QWidget* window, const char* name)
{
    auto* button = child<QAbstractButton>(window, name);
    QVERIFY2(button && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types a date into a date box and ends the typing with Enter.
void typeDate(QWidget* window, const char* name, const QString& text)
{
    QLineEdit* edit = child<DateTimeBox>(window, name)->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // The explicit Delete matters when `text` is empty: typeText then has no key to replace the
    // selection with, and the old date would stay. emptyDateIsNotReturned relies on this to clear
    // the box.
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Chooses a lunar date in the three lists as a user does: year and month with the keys, without opening their
// lists, then the day picked in its drop-down.
void chooseLunar(QWidget* window, int year, int month, int day, ListPicking::By by = ListPicking::By::Enter)
{
    // List positions count from the first entry: the years begin at 1901, so 2024 is index 123,
    // month 8 is index 7 and day 15 is index 14. The day is picked last, when year and month
    // already stand, so that the pick completes the intended date.
    child<DropDownList>(window, "cbbHzYear")->setCurrentIndex(year - 1901);
    child<DropDownList>(window, "cbbHzMonth")->setCurrentIndex(month - 1);
    QVERIFY(ListPicking::pick(child<DropDownList>(window, "cbbHZDay"), day - 1, by));
}

// Moves a list's value with the arrow keys, its drop-down closed, until it shows `text`.
void arrowTo(QComboBox* list, const QString& text)
{
    list->setFocus();
    // Compared as numbers, since as text "9" would sort after "20". With 24 shown and "20" wanted
    // the key is Up, pressed four times.
    const Qt::Key key = list->currentText().toInt() > text.toInt() ? Qt::Key_Up : Qt::Key_Down;
    // The count bounds the loop, so a value the list does not hold ends in the failed comparison
    // below and not in an endless loop.
    for (int i = 0; i < list->count() && list->currentText() != text; ++i)
        QTest::keyClick(list, key);
    QCOMPARE(list->currentText(), text);
}

QString label(QWidget* window, const char* name)
{
    return child<QLabel>(window, name)->text();
}

// A null or non-numeric result becomes 0, so a query that yields nothing reads as a count of zero.
int countOf(const QString& sql, const QVariantList& values = {})
{
    return F::value(sql, values).toInt();
}

/// A new memo of the customer, in a shown editor the test owns.
void beginNewMemo(TFEditSRemark& editor, int customId)
{
    // The editors in these tests live on the stack or in a unique_ptr, so closing must not delete
    // them. The customer is set before the append, which starts the record for that customer.
    editor.setFreeOnClose(false);
    editor.setCustomId(customId);
    editor.BB_appendClick();
    editor.show();
}

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the slots ending in _data,
// which supply rows to the test of the same name. init and cleanup surround each test, and each
// row of a test with data, so a row cannot count on records left by the one before.
class CalendarWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The fixture comes first, since the commands and the card links are installed into an
        // application that it has set up.
        m_fixture = std::make_unique<FollowupFixture>();
        FollowupCommands::install();
        RoomLinks::installCardFollowup();
    }
    void cleanup()
    {
        // The follow-up links and the commands are static and would outlive the test, so both are
        // taken out before the fixture goes. The fixture's problems are collected into a string
        // first and checked last: a failing check returns at once and must not skip the release.
        TFEditPerson::setFollowup({});
        TFMainFrm::clearCommands();
        const QString problems = FollowupFixture::release(m_fixture);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    void cardButtonsNeedTheirWindows();
    void perpetualCalendarPanel();
    void perpetualCalendarKeepsItsYears();
    void perpetualCalendarFromTheMainWindow();
    void returnedDateGoesToItsOwnCard();
    void emptyDateIsNotReturned();
    void specialReminderThroughTheCard();
    void invalidLunarDateIsRefused();
    void dateBoxesWriteTheDateFormat_data();
    void dateBoxesWriteTheDateFormat();
    void solarTermsOnTheirTrueDays();
    void specialReminderSavesTheLunarDateShown_data();
    void specialReminderSavesTheLunarDateShown();
    void perpetualCalendarTakesEachLunarPickAtOnce();
    void onceReminderKeepsItsNotice();
    void editorAsksBeforeLosingChanges();
    void memoThroughTheCard();
    void memoFile();
    void memoFileOfALongPath_data();
    void memoFileOfALongPath();

private:
    // Opens a card on an existing customer. With deletion on close turned off the caller owns the
    // result, and the tests put it into a unique_ptr.
    TFEditPerson* openCard(int customId)
    {
        auto* card = new TFEditPerson;
        card->setFreeOnClose(false);
        card->EditState(QString::number(customId));
        return card;
    }
    std::unique_ptr<FollowupFixture> m_fixture;
};

void CalendarWindowsTest::cardButtonsNeedTheirWindows()
{
    const char* const buttons[] = {
        "btnCnCal", "btnNoticeAdd", "btnNoticeEdit", "btnNoticeDel", "btnRemarkAdd", "btnRemarkEdit", "btnRemarkDel"};
    // init has already installed the links, so they are removed here to get a card without them.
    // The card is opened after the removal, and a second one after the links are back, so that
    // both states are seen on a newly made card.
    TFEditPerson::setFollowup({});
    {
        std::unique_ptr<TFEditPerson> card(openCard(m_fixture->zhang));
        for (const char* name : buttons) {
            QVERIFY2(!child<QPushButton>(card.get(), name)->isEnabled(), name);
            QCOMPARE(child<QPushButton>(card.get(), name)->toolTip(), QStringLiteral("尚未提供"));
        }
    }
    FollowupCommands::install();
    RoomLinks::installCardFollowup();
    std::unique_ptr<TFEditPerson> card(openCard(m_fixture->zhang));
    for (const char* name : buttons)
        QVERIFY2(child<QPushButton>(card.get(), name)->isEnabled(), name);
}

void CalendarWindowsTest::perpetualCalendarPanel()
{
    TFCnCal cal;
    cal.setFreeOnClose(false);
    cal.show();
    cal.setNowDate(QDate(2024, 1, 1));
    // Right after show the calendar may still be disabled, and a disabled widget takes no mouse
    // clicks. The wait keeps the event loop running until it is enabled.
    QTRY_VERIFY(cal.calendar()->isEnabled());
    // The lunar date 2024-8-15 moves the date box, the calendar and the panel.
    chooseLunar(&cal, 2024, 8, 15);
    QCOMPARE(cal.shownDate(), QDate(2024, 9, 17));
    QCOMPARE(child<DateTimeBox>(&cal, "cxDE_Birth")->dateTime().date(), QDate(2024, 9, 17));
    QCOMPARE(cal.calendar()->Date(), QDate(2024, 9, 17));
    QCOMPARE(label(&cal, "lblNZ"), QStringLiteral("二零二四年八月十五"));
    QCOMPARE(label(&cal, "lblGZ"), QStringLiteral("甲辰(龙)年癸酉月甲申日"));
    QCOMPARE(label(&cal, "lblStar"), QStringLiteral("处女座   "));
    QCOMPARE(label(&cal, "lblFest"), QStringLiteral("节日或者纪念日：中秋节 甲午海战(1894年) 国际和平日"));
    // A click in the calendar moves the box and the lists; a day without festivals leaves the line empty.
    TYueCalendar* grid = cal.calendar();
    // Cells are numbered by days from the first day of the grid, which is cell 0. Had the grid
    // started on 1 September, the 19th would be cell 18. Asking the grid for its start keeps the
    // test independent of the weekday that begins a row.
    const int cell = int(grid->gridStart().daysTo(QDate(2024, 9, 19)));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(cell).center());
    QCOMPARE(child<DateTimeBox>(&cal, "cxDE_Birth")->dateTime().date(), QDate(2024, 9, 19));
    QCOMPARE(label(&cal, "lblFest"), QString());
    // 17 September is lunar day 15, so two days later the list shows 17.
    QCOMPARE(child<QComboBox>(&cal, "cbbHZDay")->currentText(), QStringLiteral("17"));
    // A typed date moves the calendar.
    typeDate(&cal, "cxDE_Birth", QStringLiteral("2023-3-22"));
    QCOMPARE(grid->Date(), QDate(2023, 3, 22));
    QCOMPARE(label(&cal, "lblNZ"), QStringLiteral("二零二三年闰二月初一"));
    // The festivals are given as plain rows: black.
    int color = -1;
    grid->lunar().GetFtv(QDate(2024, 9, 17), &color);
    QCOMPARE(color, 0);
    // A lunar date that does not exist is said so, and nothing moves.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期：2023-1-30"));
    chooseLunar(&cal, 2023, 1, 30);
    QCOMPARE(grid->Date(), QDate(2023, 3, 22));
    // The lists show again the day kept, the first of the leap second month.
    QCOMPARE(child<QComboBox>(&cal, "cbbHzMonth")->currentText(), QStringLiteral("2"));
    QCOMPARE(child<QComboBox>(&cal, "cbbHZDay")->currentText(), QStringLiteral("1"));
    cal.close();
}

void CalendarWindowsTest::perpetualCalendarKeepsItsYears()
{
    TFCnCal cal;
    cal.setFreeOnClose(false);
    cal.show();
    cal.setNowDate(QDate(2024, 9, 17));
    // 1 January 2101 is the first day past the range, so this tries the upper limit itself and not
    // some far-off year.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("日期超出范围：万年历只有1900年至2100年的日期。"));
    typeDate(&cal, "cxDE_Birth", QStringLiteral("2101-1-1"));
    // Box, calendar and panel agree on the day still shown.
    QCOMPARE(cal.shownDate(), QDate(2024, 9, 17));
    QCOMPARE(cal.calendar()->Date(), QDate(2024, 9, 17));
    QCOMPARE(label(&cal, "lblNZ"), QStringLiteral("二零二四年八月十五"));
    // A day of 1900 before the lunar table shows without a lunar date.
    typeDate(&cal, "cxDE_Birth", QStringLiteral("1900-1-5"));
    QCOMPARE(cal.calendar()->Date(), QDate(1900, 1, 5));
    QCOMPARE(label(&cal, "lblNZ"), QString());
    // -1 is a combo box without a selection. The year list starts at 1901 and has no entry for
    // this day, and keeping the previous year would show a lunar date that does not belong to it.
    QCOMPARE(child<QComboBox>(&cal, "cbbHzYear")->currentIndex(), -1);
    cal.close();
}

void CalendarWindowsTest::perpetualCalendarFromTheMainWindow()
{
    QVERIFY(TFMainFrm::hasCommand(MainCommand::PerpetualCalendar));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Calendar));
    FollowupCommands::perpetualCalendar();
    QVERIFY(FCnCal);
    // A plain copy of the global pointer, good only until the window deletes itself after
    // btnClose. From there on only FCnCal may be looked at.
    TFCnCal* cal = FCnCal;
    QVERIFY(cal->isVisible());
    QCOMPARE(cal->shownDate(), QDate(2024, 9, 17));
    // Opened from the main window the calendar has no card or editor to hand a date to, so the
    // return button stays hidden. returnedDateGoesToItsOwnCard checks the opposite case.
    QVERIFY(!child<QPushButton>(cal, "btnReturn")->isVisible());
    // A double click only selects.
    QTRY_VERIFY(cal->calendar()->isEnabled());
    TYueCalendar* grid = cal->calendar();
    QTest::mouseDClick(
        grid, Qt::LeftButton, {}, grid->cellRect(int(grid->gridStart().daysTo(QDate(2024, 9, 20)))).center());
    QVERIFY(cal->isVisible());
    QCOMPARE(cal->shownDate(), QDate(2024, 9, 20));
    click(cal, "btnClose");
    // This window keeps its default of deleting itself on close, and that deletion is deferred.
    // Without sending the posted event here the object would still exist and FCnCal would not yet
    // be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FCnCal);

    FollowupCommands::showCalendar();
    QVERIFY(FMySch->isVisible());
    FMySch->hide();
}

void CalendarWindowsTest::returnedDateGoesToItsOwnCard()
{
    std::unique_ptr<TFEditPerson> first(openCard(m_fixture->zhang));
    std::unique_ptr<TFEditPerson> second(openCard(m_fixture->li));
    first->show();
    second->show();
    // The card registered last is the other one.
    FEditPerson = second.get();
    QVERIFY(child<QPushButton>(first.get(), "btnCnCal")->isEnabled());
    // Registered before the click below, which blocks inside the calendar's modal loop while this
    // function runs. A check failing in here leaves only the lambda, so timedOut and the records
    // are examined again outside.
    ModalDriver::whenModal<TFCnCal>([](TFCnCal* cal) {
        // Hides the window on every way out of the lambda, a failed check included. Otherwise the
        // modal loop would keep running and the click that opened it would not return.
        const auto closing = qScopeGuard([cal] { cal->hide(); });
        QVERIFY(child<QPushButton>(cal, "btnReturn")->isVisible());
        QCOMPARE(cal->shownDate(), QDate(2024, 9, 17));
        typeDate(cal, "cxDE_Birth", QStringLiteral("1985-6-1"));
        click(cal, "btnReturn");
    });
    click(first.get(), "btnCnCal");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(first->record().date(QStringLiteral("CustomBirth")), QDate(1985, 6, 1));
    // The second card had no birthday to start with, so an invalid date shows that nothing was
    // written to it.
    QVERIFY(!second->record().date(QStringLiteral("CustomBirth")).isValid());
    // Opened again, the calendar starts at that birthday; a double click returns the day.
    ModalDriver::whenModal<TFCnCal>([](TFCnCal* cal) {
        // Whatever goes wrong, the calendar closes.
        const auto closing = qScopeGuard([cal] { cal->hide(); });
        QCOMPARE(cal->shownDate(), QDate(1985, 6, 1));
        TYueCalendar* grid = cal->calendar();
        QTRY_VERIFY(grid->isEnabled());
        QTest::mouseDClick(
            grid, Qt::LeftButton, {}, grid->cellRect(int(grid->gridStart().daysTo(QDate(1985, 6, 3)))).center());
    });
    click(first.get(), "btnCnCal");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(first->record().date(QStringLiteral("CustomBirth")), QDate(1985, 6, 3));
    // Closed without a date, nothing changes.
    ModalDriver::whenModal<TFCnCal>([](TFCnCal* cal) { click(cal, "btnClose"); });
    click(first.get(), "btnCnCal");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(first->record().date(QStringLiteral("CustomBirth")), QDate(1985, 6, 3));
    // The new birthday on the first card has not been saved. Messages that come up from here on
    // get Yes as their answer.
    m_fixture->messages().allowOthers(mrYes);
}

void CalendarWindowsTest::emptyDateIsNotReturned()
{
    TFCnCal cal;
    cal.setFreeOnClose(false);
    // A default QDate is invalid, so an invalid value after the first click shows that no date was
    // handed back.
    QDate returned;
    cal.setReturnTo([&returned](const QDate& d) { returned = d; });
    cal.show();
    typeDate(&cal, "cxDE_Birth", QString());
    m_fixture->messages().expect(MsgIcon::None, QStringLiteral("请选择日期！"));
    click(&cal, "btnReturn");
    QVERIFY(cal.isVisible());
    QVERIFY(!returned.isValid());
    cal.setNowDate(QDate(2024, 10, 1));
    click(&cal, "btnReturn");
    QCOMPARE(returned, QDate(2024, 10, 1));
    // The window was shown without a modal loop, yet the result is set all the same. mrOk is what
    // tells a returned date from a calendar that was merely closed.
    QCOMPARE(cal.modalResult(), int(mrOk));
}

void CalendarWindowsTest::specialReminderThroughTheCard()
{
    std::unique_ptr<TFEditPerson> card(openCard(m_fixture->zhang));
    card->show();
    card->showLowerPage(1);
    // Follows one reminder from the first refused save to the stored one. The two refusals also
    // fix the order of the checks: with both missing only the date is complained about, and the
    // type comes up once a date is there.
    ModalDriver::whenModal<TFEditSNotice>([this](TFEditSNotice* editor) {
        const auto closing = qScopeGuard([editor] { editor->hide(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("添加特别提醒"));
        QCOMPARE(child<QLineEdit>(editor, "DBCB_customId")->text(), QStringLiteral("张三"));
        // Saving without a date or a type is refused.
        m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请填写提醒日期。"));
        click(editor, "BB_save");
        // The lunar lists give the date: 八月十五 of 2024.
        chooseLunar(editor, 2024, 8, 15);
        QCOMPARE(child<DateTimeBox>(editor, "cxDBDE_birth")->dateTime().date(), QDate(2024, 9, 17));
        m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请选择提醒类型。"));
        click(editor, "BB_save");
        child<QComboBox>(editor, "cbbBirhAlarm")->setCurrentText(QStringLiteral("每年农历提醒"));
        // Two steps up from 0 give two days of advance notice, which the record keeps in howDo as
        // "2".
        child<QSpinBox>(editor, "cxDBSE_preDay")->stepBy(2);
        child<QLineEdit>(editor, "DBE_subject")->setText(QStringLiteral("母亲生日"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_save");
        // Saved, the reminder is no longer one being added.
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改特别提醒"));
        click(editor, "bb_exit");
    });
    click(card.get(), "btnNoticeAdd");
    QVERIFY(!ModalDriver::timedOut());
    // With no row the value converts to 0, so the check for a positive id is also the check that
    // the reminder was saved.
    const int id = F::value(QStringLiteral("select CHistoryID from S_CustomHistory where recNo = 'notice'")).toInt();
    QVERIFY(id > 0);
    QCOMPARE(F::value(QStringLiteral("select howDo from S_CustomHistory where CHistoryID = ?"), {id}).toString(),
        QStringLiteral("2"));
    // An event is tied to its reminder by UserField1, which holds the id as text, and UserField0
    // tells the kind: "5" for the yearly lunar reminder and "4" for the single one.
    QCOMPARE(countOf(QStringLiteral("select count(*) from Events where UserField0 = '5' and UserField1 = ?"),
                 {QString::number(id)}),
        1);
    QCOMPARE(F::value(QStringLiteral("select StartTime from Events where UserField1 = ? and UserField0 = '5'"),
                 {QString::number(id)})
                 .toString(),
        QStringLiteral("2024-09-17 00:01:00"));
    auto* grid = child<DataGrid>(card.get(), "DBGE_Notice");
    QCOMPARE(grid->model()->rowCount(), 1);

    // Changed to once: still one event, now of kind "4".
    grid->setCurrentRow(0);
    ModalDriver::whenModal<TFEditSNotice>([this](TFEditSNotice* editor) {
        const auto closing = qScopeGuard([editor] { editor->hide(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改特别提醒"));
        QCOMPARE(child<QComboBox>(editor, "cbbBirhAlarm")->currentText(), QStringLiteral("每年农历提醒"));
        QCOMPARE(child<QComboBox>(editor, "cbbHzMonth")->currentText(), QStringLiteral("8"));
        child<QComboBox>(editor, "cbbBirhAlarm")->setCurrentText(QStringLiteral("只提醒一次"));
        typeDate(editor, "cxDBDE_birth", QStringLiteral("2024-12-24"));
        // A typed date moves the lunar lists as well. 24 December 2024 is the 24th of the eleventh
        // lunar month, so the month list must leave the 8 it showed before.
        QCOMPARE(child<QComboBox>(editor, "cbbHzMonth")->currentText(), QStringLiteral("11"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_save");
        click(editor, "bb_exit");
    });
    click(card.get(), "btnNoticeEdit");
    QVERIFY(!ModalDriver::timedOut());
    // Both kinds are counted together on purpose. If saving only added the new event, the old one
    // of kind "5" would remain and the count would be 2.
    QCOMPARE(countOf(QStringLiteral("select count(*) from Events where UserField0 in ('4','5') and UserField1 = ?"),
                 {QString::number(id)}),
        1);
    QCOMPARE(F::value(QStringLiteral("select UserField0 from Events where UserField1 = ? and UserField0 in ('4','5')"),
                 {QString::number(id)})
                 .toString(),
        QStringLiteral("4"));

    // Deleted: the row and its event go.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(card.get(), "btnNoticeDel");
    QCOMPARE(countOf(QStringLiteral("select count(*) from S_CustomHistory where recNo = 'notice'")), 0);
    QCOMPARE(countOf(QStringLiteral("select count(*) from Events where UserField0 in ('4','5')")), 0);
    QCOMPARE(grid->model()->rowCount(), 0);
}

void CalendarWindowsTest::invalidLunarDateIsRefused()
{
    TFEditSNotice editor;
    editor.setFreeOnClose(false);
    editor.setCustomId(m_fixture->zhang);
    editor.BB_appendClick();
    editor.show();
    // 1 February 2023 is lunar 2023-1-11. Year and month therefore already match the bad date
    // chosen next, and only day 30 is wrong.
    typeDate(&editor, "cxDBDE_birth", QStringLiteral("2023-2-1"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期：2023-1-30"));
    chooseLunar(&editor, 2023, 1, 30);
    QCOMPARE(child<DateTimeBox>(&editor, "cxDBDE_birth")->dateTime().date(), QDate(2023, 2, 1));
    // The lists show again the lunar date of the day kept: 正月十一.
    QCOMPARE(child<QComboBox>(&editor, "cbbHzYear")->currentText(), QStringLiteral("2023"));
    QCOMPARE(child<QComboBox>(&editor, "cbbHzMonth")->currentText(), QStringLiteral("1"));
    QCOMPARE(child<QComboBox>(&editor, "cbbHZDay")->currentText(), QStringLiteral("11"));
    // From the perpetual calendar the date comes to this editor.
    ModalDriver::whenModal<TFCnCal>([](TFCnCal* cal) {
        const auto closing = qScopeGuard([cal] { cal->hide(); });
        QCOMPARE(cal->shownDate(), QDate(2023, 2, 1));
        cal->setNowDate(QDate(2023, 5, 4));
        click(cal, "btnReturn");
    });
    click(&editor, "btnCnCal");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(child<DateTimeBox>(&editor, "cxDBDE_birth")->dateTime().date(), QDate(2023, 5, 4));
    // 4 May 2023 is lunar 3-15. The leap second month lies before it but takes no number of its
    // own, so the month is 3 and not 4.
    QCOMPARE(child<QComboBox>(&editor, "cbbHzMonth")->currentText(), QStringLiteral("3"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("特别提醒已修改，不保存退出吗？"), mrYes);
    editor.close();
}

void CalendarWindowsTest::dateBoxesWriteTheDateFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("lunarDay"); // lunar 2023-8-15
    // The tags and dates are plain ASCII, so Latin-1 conversion is enough. The typed days, 7 and
    // 17 September 2024, are lunar 8-5 and 8-15, both in the eighth month that the test expects
    // for every row. Lunar 2023-8-15 is 29 September 2023, written in the row's own format.
    const auto row = [](const char* tag, const char* format, const char* typed, const char* shown, const char* lunar) {
        QTest::newRow(tag) << QString::fromLatin1(format) << QString::fromLatin1(typed) << QString::fromLatin1(shown)
                           << QString::fromLatin1(lunar);
    };
    row("yyyy-M-d, typed with zeros", "yyyy-M-d", "2024-09-17", "2024-9-17", "2023-9-29");
    row("yyyy-MM-dd, typed without", "yyyy-MM-dd", "2024-9-7", "2024-09-07", "2023-09-29");
    row("yyyy-MM-dd, typed with slashes", "yyyy-MM-dd", "2024/9/17", "2024-09-17", "2023-09-29");
}

void CalendarWindowsTest::dateBoxesWriteTheDateFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, lunarDay);
    QVERIFY(ShortDateFormat::set(format));
    // The format is shared by the whole process, so it must go back even when a check fails, or
    // later tests would compare against the wrong text. Declared before the editor, the guard runs
    // after the editor has been destroyed.
    const auto restore = qScopeGuard([] { ShortDateFormat::set(QStringLiteral("yyyy-M-d")); });
    TFEditSNotice editor;
    editor.setFreeOnClose(false);
    editor.setCustomId(m_fixture->zhang);
    editor.BB_appendClick();
    editor.show();
    auto* box = child<DateTimeBox>(&editor, "cxDBDE_birth");
    // Typed, picked in the lunar lists, or returned by the perpetual calendar: one way of writing.
    typeDate(&editor, "cxDBDE_birth", typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(child<QComboBox>(&editor, "cbbHzMonth")->currentText(), QStringLiteral("8"));
    chooseLunar(&editor, 2023, 8, 15);
    QCOMPARE(box->text(), lunarDay);
    // typed and shown are captured by reference, which holds because the lambda runs while the
    // click below is still blocked and the locals are alive.
    ModalDriver::whenModal<TFCnCal>([&typed, &shown](TFCnCal* cal) {
        const auto closing = qScopeGuard([cal] { cal->hide(); });
        typeDate(cal, "cxDE_Birth", typed);
        QCOMPARE(child<DateTimeBox>(cal, "cxDE_Birth")->text(), shown);
        click(cal, "btnReturn");
    });
    click(&editor, "btnCnCal");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(box->text(), shown);
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("特别提醒已修改，不保存退出吗？"), mrYes);
    editor.close();
}

void CalendarWindowsTest::solarTermsOnTheirTrueDays()
{
    // The perpetual calendar, and the lunar calendar of 日历, show the terms and turn the month on their true days:
    // 处暑 2024 at 22:55 on 08-22, 芒种 2026 at 23:48 on 06-05, 冬至 2017 at 00:28 on 12-22.
    TFCnCal cal;
    cal.setFreeOnClose(false);
    cal.show();
    QTRY_VERIFY(cal.calendar()->isEnabled());
    auto* schedule = FMySch->findChild<TYueCalendar*>(QStringLiteral("CnBirth"));
    // These terms fall close to midnight, two shortly before it and one shortly after. A time
    // wrong by two hours would move any of them to the neighbouring day, which is why the days
    // before and after are checked too.
    const QList<QPair<QDate, QString>> terms = {{QDate(2024, 8, 22), QStringLiteral("处暑")},
        {QDate(2026, 6, 5), QStringLiteral("芒种")}, {QDate(2017, 12, 22), QStringLiteral("冬至")}};
    for (const auto& [day, name] : terms) {
        cal.setNowDate(day);
        QCOMPARE(cal.calendar()->lunarText(day), name);
        QVERIFY(cal.calendar()->lunarText(day.addDays(1)) != name);
        QVERIFY(cal.calendar()->lunarText(day.addDays(-1)) != name);
        QCOMPARE(schedule->lunarText(day), name);
    }
    // 芒种 opens a new month in the stem and branch count, so the month changes from 癸巳 on the 4th
    // to 甲午 on the 5th. The day name moves on by one as usual, and the year stays.
    cal.setNowDate(QDate(2026, 6, 5));
    QCOMPARE(label(&cal, "lblGZ"), QStringLiteral("丙午(马)年甲午月庚戌日"));
    cal.setNowDate(QDate(2026, 6, 4));
    QCOMPARE(label(&cal, "lblGZ"), QStringLiteral("丙午(马)年癸巳月己酉日"));
    cal.close();
}

void CalendarWindowsTest::onceReminderKeepsItsNotice()
{
    TFEditSNotice editor;
    editor.setFreeOnClose(false);
    editor.setCustomId(m_fixture->li);
    editor.BB_appendClick();
    editor.show();
    typeDate(&editor, "cxDBDE_birth", QStringLiteral("2024-9-20"));
    child<QComboBox>(&editor, "cbbBirhAlarm")->setCurrentText(QStringLiteral("只提醒一次"));
    child<QSpinBox>(&editor, "cxDBSE_preDay")->stepBy(3);
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.BB_saveClick());
    // Three days before 20 September is today: the reminder comes due now.
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 1);
    const int id = editor.storedRecord().id;
    // Both columns are joined into one text so that a single comparison covers them. The 3 is the
    // number of steps made in the spin box.
    QCOMPARE(F::value(QStringLiteral("select AlarmAdvance || '/' || AlarmAdvanceType from Events where UserField1 = ?"),
                 {QString::number(id)})
                 .toString(),
        QStringLiteral("3/2"));
    editor.close();
    // The save is what makes the result mrOk. Closing afterwards asks nothing, since no change is
    // pending.
    QCOMPARE(editor.modalResult(), int(mrOk));
}

void CalendarWindowsTest::editorAsksBeforeLosingChanges()
{
    TFEditSNotice editor;
    editor.setFreeOnClose(false);
    editor.setCustomId(m_fixture->zhang);
    editor.BB_appendClick();
    editor.show();
    child<QLineEdit>(&editor, "DBE_subject")->setText(QStringLiteral("未保存"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("特别提醒已修改，请保存！"));
    click(&editor, "BB_append");
    QCOMPARE(child<QLineEdit>(&editor, "DBE_subject")->text(), QStringLiteral("未保存"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("特别提醒已修改，不保存退出吗？"), mrNo);
    // close() returns false when the window refuses to go. Answering No must leave the editor open
    // with its text, and only the later Yes lets it close, with nothing written to the table.
    QVERIFY(!editor.close());
    QVERIFY(editor.isVisible());
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("特别提醒已修改，不保存退出吗？"), mrYes);
    QVERIFY(editor.close());
    QCOMPARE(countOf(QStringLiteral("select count(*) from S_CustomHistory")), 0);
}

void CalendarWindowsTest::memoThroughTheCard()
{
    // A snapshot of the event ids already present, compared at the end. An event added or removed
    // by the memo steps would change the text.
    const QString events = F::value(QStringLiteral("select group_concat(RecordID) from Events")).toString();
    std::unique_ptr<TFEditPerson> card(openCard(m_fixture->zhang));
    card->show();
    ModalDriver::whenModal<TFEditSRemark>([this](TFEditSRemark* editor) {
        const auto closing = qScopeGuard([editor] { editor->hide(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("添加备忘记事"));
        QCOMPARE(child<DateTimeBox>(editor, "DBE_recTime")->dateTime().date(), QDate(2024, 9, 17));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        // Nothing is required.
        click(editor, "BB_save");
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改备忘记事"));
        // A further note is one being added again.
        click(editor, "BB_append");
        QCOMPARE(editor->windowTitle(), QStringLiteral("添加备忘记事"));
        click(editor, "bb_exit");
    });
    click(card.get(), "btnRemarkAdd");
    QVERIFY(!ModalDriver::timedOut());
    // One row although the editor was put into adding twice: the second note was left untouched,
    // so exit neither asked about it nor stored it.
    QCOMPARE(countOf(QStringLiteral("select count(*) from S_CustomHistory where recNo = 'remark'")), 1);
    auto* grid = child<DataGrid>(card.get(), "DBGE_Remark");
    QCOMPARE(grid->model()->rowCount(), 1);
    grid->setCurrentRow(0);
    ModalDriver::whenModal<TFEditSRemark>([this](TFEditSRemark* editor) {
        const auto closing = qScopeGuard([editor] { editor->hide(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改备忘记事"));
        child<QLineEdit>(editor, "DBE_subject")->setText(QStringLiteral("报价"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_save");
        click(editor, "bb_exit");
    });
    click(card.get(), "btnRemarkEdit");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(F::value(QStringLiteral("select recSubject from S_CustomHistory where recNo = 'remark'")).toString(),
        QStringLiteral("报价"));
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(card.get(), "btnRemarkDel");
    QCOMPARE(countOf(QStringLiteral("select count(*) from S_CustomHistory where recNo = 'remark'")), 0);
    // Memo notes have no calendar event.
    QCOMPARE(F::value(QStringLiteral("select group_concat(RecordID) from Events")).toString(), events);
}

void CalendarWindowsTest::memoFile()
{
    QTemporaryDir dir;
    // The name has a space, parentheses and Chinese characters, so it must reach the opener and
    // the database as it is, without quoting or conversion damage.
    const QString file = dir.filePath(QStringLiteral("报价单 (1).txt"));
    {
        // The inner block closes the file, so its content is written out before the editor gets to
        // see it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("price");
    }
    ScriptedFileDialogs dialogs;
    TFEditSRemark editor;
    beginNewMemo(editor, m_fixture->zhang);
    // An empty path opens nothing.
    click(&editor, "btnFile");
    QVERIFY(dialogs.openedDocuments.isEmpty());
    dialogs.queueFile(file);
    click(&editor, "btnBrowse");
    QCOMPARE(dialogs.captions, QStringList {QStringLiteral("请选择文件")});
    QCOMPARE(child<QLineEdit>(&editor, "DBE_nextContent")->text(), file);
    click(&editor, "btnFile");
    QCOMPARE(dialogs.openedDocuments, QStringList {file});
    // A file that went away is named.
    QVERIFY(QFile::remove(file));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("文件不存在：") + file);
    click(&editor, "btnFile");
    // Still the one document from before: the missing file raised the warning and was not passed
    // on for opening.
    QCOMPARE(dialogs.openedDocuments.size(), 1);
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.BB_saveClick());
    QCOMPARE(F::value(QStringLiteral("select NextContent from S_CustomHistory where CHistoryID = ?"),
                 {editor.storedRecord().id})
                 .toString(),
        file);
    editor.close();
}

void CalendarWindowsTest::memoFileOfALongPath_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("how");
    // 255 is the longest path that fits, 256 the first that does not, and 300 lies well beyond,
    // each tried through all three ways of entering it.
    for (const char* how : {"browse", "typed", "pasted"}) {
        QTest::addRow("255 characters, %s", how) << 255 << QString::fromLatin1(how);
        QTest::addRow("256 characters, %s", how) << 256 << QString::fromLatin1(how);
        QTest::addRow("300 characters, %s", how) << 300 << QString::fromLatin1(how);
    }
}

void CalendarWindowsTest::memoFileOfALongPath()
{
    QFETCH(int, length);
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // Pads the name so that the whole path has exactly the wanted length. With a folder of 20
    // characters and a length of 255, 231 characters are filled in and ".txt" adds the last 4. The
    // filler takes one QChar but three bytes in UTF-8, so a limit counted in bytes would refuse
    // the 255 rows. The file is not created, since the test needs only its path.
    const QString file = folder + QString(length - folder.size() - 4, QChar(0x6587)) + QStringLiteral(".txt");
    QCOMPARE(file.size(), length);
    ScriptedFileDialogs dialogs;
    TFEditSRemark editor;
    beginNewMemo(editor, m_fixture->zhang);
    auto* box = child<QLineEdit>(&editor, "DBE_nextContent");
    // A path the record cannot hold is refused aloud, never cut: chosen, at once; typed or pasted, at the save.
    const QString refusal = QStringLiteral("文件路径超过255个字符，无法保存，请把文件放到路径较短的文件夹中再选择：");
    if (how == QLatin1String("browse")) {
        dialogs.queueFile(file);
        if (length > 255)
            m_fixture->messages().expectPrefix(MsgIcon::Warning, refusal);
        click(&editor, "btnBrowse");
        QCOMPARE(box->text(), length > 255 ? QString() : file);
        if (length > 255)
            QVERIFY(m_fixture->messages().shown().last().text.endsWith(file));
        return;
    }
    box->setFocus();
    if (how == QLatin1String("typed")) {
        typeText(box, file);
    } else {
        QGuiApplication::clipboard()->setText(file);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
    // The box has to take the whole text even at 300 characters. A length limit on the field would
    // cut the path without a word, and the save would then store a wrong one.
    QCOMPARE(box->text(), file);
    if (length > 255)
        m_fixture->messages().expectPrefix(MsgIcon::Warning, refusal);
    else
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(&editor, "BB_save");
    const int saved = countOf(QStringLiteral("select count(*) from S_CustomHistory where recNo = 'remark'"));
    if (length > 255) {
        QVERIFY(m_fixture->messages().shown().last().text.endsWith(file));
        QCOMPARE(saved, 0);
        // The refused path stays in the box, so the user can correct it instead of entering it
        // anew.
        QCOMPARE(box->text(), file);
    } else {
        QCOMPARE(F::value(QStringLiteral("select NextContent from S_CustomHistory where recNo = 'remark'")).toString(),
            file);
    }
    // Unsaved, the editor asks before it closes.
    if (length > 255)
        m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("备忘记事已修改，不保存退出吗？"), mrYes);
    editor.close();
}

ORVANE_TEST_CLASS(CalendarWindowsTest)

#include "tst_calendarwindows.moc"

void CalendarWindowsTest::specialReminderSavesTheLunarDateShown_data()
{
    QTest::addColumn<int>("how"); // a pick in the drop-down (ListPicking::By), or -1: the arrow keys alone
    QTest::newRow("picked with the mouse") << int(ListPicking::By::Mouse);
    QTest::newRow("picked with Enter") << int(ListPicking::By::Enter);
    QTest::newRow("arrow keys, list still focused") << -1;
}

void CalendarWindowsTest::specialReminderSavesTheLunarDateShown()
{
    QFETCH(int, how);
    TFEditSNotice editor;
    editor.setFreeOnClose(false);
    editor.setCustomId(m_fixture->zhang);
    editor.BB_appendClick();
    editor.show();
    editor.activateWindow();
    // Focus and shortcuts work only in the active window. Without the wait the Alt+S further down
    // could find no focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // 1 March 2027 is lunar 2027-1-24, four days after the 20th, so year and month are already
    // right and changing the day alone reaches the target.
    typeDate(&editor, "cxDBDE_birth", QStringLiteral("2027-3-1"));
    child<QComboBox>(&editor, "cbbBirhAlarm")->setCurrentText(QStringLiteral("只提醒一次"));
    auto* days = child<DropDownList>(&editor, "cbbHZDay");
    // Lunar 2027-1-20 is 25 February 2027.
    const QDate lunarDay(2027, 2, 25);
    if (how < 0) {
        // The date box is deliberately not checked here: with the arrow keys the value may not be
        // taken while the list has the focus, and it is the save that must take it.
        arrowTo(days, QStringLiteral("20"));
    } else {
        QVERIFY(ListPicking::pick(days, 19, ListPicking::By(how)));
        // The pick is taken as it is made: the date box shows its day at once.
        QCOMPARE(child<DateTimeBox>(&editor, "cxDBDE_birth")->dateTime().date(), lunarDay);
    }
    // Alt+S with the day list focused saves what the window shows.
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // Sent to the focused widget, not to the editor, so that the list keeps the focus up to the
    // save. Clicking the button might move the focus and hide a day that was never taken.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(m_fixture->messages().pending(), 0);
    QCOMPARE(F::value(QStringLiteral("select nextTime from S_CustomHistory where recNo = 'notice'")).toString(),
        QStringLiteral("2027-02-25 00:00:00"));
    QCOMPARE(child<DateTimeBox>(&editor, "cxDBDE_birth")->dateTime().date(), lunarDay);
    editor.close();
}

void CalendarWindowsTest::perpetualCalendarTakesEachLunarPickAtOnce()
{
    TFCnCal cal;
    cal.setFreeOnClose(false);
    QDate returned;
    cal.setReturnTo([&returned](const QDate& d) { returned = d; });
    cal.show();
    cal.setNowDate(QDate(2024, 9, 17)); // lunar 2024-8-15
    QTRY_VERIFY(cal.calendar()->isEnabled());
    auto* days = child<DropDownList>(&cal, "cbbHZDay");
    // Index 9 is day 10, five days before the 15th, which gives 12 September. Index 19 below is
    // day 20 and gives the 22nd.
    QVERIFY(ListPicking::pick(days, 9, ListPicking::By::Mouse));
    QCOMPARE(cal.shownDate(), QDate(2024, 9, 12));
    QCOMPARE(cal.calendar()->Date(), QDate(2024, 9, 12));
    QVERIFY(ListPicking::pick(days, 19, ListPicking::By::Enter));
    QCOMPARE(cal.shownDate(), QDate(2024, 9, 22));
    // A date that does not exist is said at its own pick, not at the next one.
    QVERIFY(ListPicking::pick(child<DropDownList>(&cal, "cbbHzYear"), 2023 - 1901, ListPicking::By::Enter));
    QVERIFY(ListPicking::pick(child<DropDownList>(&cal, "cbbHzMonth"), 0, ListPicking::By::Mouse));
    QCOMPARE(cal.shownDate(), LunarCalendar::ToGreg(THzDate {2023, 1, 20, false}));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期：2023-1-30"));
    QVERIFY(ListPicking::pick(days, 29, ListPicking::By::Mouse));
    // Checked right after the pick, before anything else is touched. A message that came only with
    // the next action would still be pending here.
    QCOMPARE(m_fixture->messages().pending(), 0);
    QCOMPARE(cal.shownDate(), LunarCalendar::ToGreg(THzDate {2023, 1, 20, false}));
    // A day moved with the keys and not yet taken is the day "返回日期" hands back.
    arrowTo(days, QStringLiteral("15"));
    click(&cal, "btnReturn");
    QCOMPARE(returned, LunarCalendar::ToGreg(THzDate {2023, 1, 15, false}));
}

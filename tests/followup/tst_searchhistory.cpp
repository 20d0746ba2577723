/*
 * Exercises the query windows for contact records and for memos on a database seeded through the
 * fixture. A typical test adds records, opens the window, runs its query and compares keys, titles
 * or the count label. The contact list counts its rows on a worker, so tests wait with counted()
 * or waitCounted() before they read it. Editors and question boxes are modal, hence their handlers
 * and answers are set before the click that opens them. The main form and the registered links are
 * shared by the whole program, so cleanup resets them and deletes the windows before the fixture
 * is released.
 */
#include "core/ExpExcelType.h"
#include "core/MainUnit.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/FollowupTools.h"
#include "followup/MySch.h"
#include "followup/SearchHistory.h"
#include "followup/SearchRemark.h"
#include "followup/logic/CalendarUpload.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Peers.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using F = FollowupFixture;

namespace {

// Carries out pending deleteLater() calls for every object at once. Processing ordinary events
// from inside a test function does not do this, because Qt holds deferred deletes back until
// control returns to the event loop they belong to.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click on a button, and whatever list it has counted.
void click(QWidget* window, const char* name)
{
    // Looking for QAbstractButton instead of QPushButton lets the helper serve other kinds of
    // button too. The wait afterwards means callers can read the list on the next line.
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
    counted(window);
}

// A button whose object name holds Chinese (the date buttons).
QPushButton* namedButton(QWidget* window, const char* utf8Name)
{
    // The name has to be decoded as UTF-8: read as Latin-1, each byte of 上周 would become a
    // character of its own and no button would match.
    auto* b = window->findChild<QPushButton*>(QString::fromUtf8(utf8Name));
    if (!b)
        qWarning("no button %s", utf8Name);
    return b;
}

// Replaces a box's text as the user types it.
void retype(QWidget* window, const char* name, const QString& text)
{
    // The composite boxes are tried first because their text sits in an inner line edit, which
    // does not carry the name of the box. A combo box must be editable here, since lineEdit() is
    // null otherwise.
    QLineEdit* edit = nullptr;
    if (auto* box = window->findChild<DateTimeBox*>(QLatin1String(name)))
        edit = box->lineEdit();
    else if (auto* combo = window->findChild<QComboBox*>(QLatin1String(name)))
        edit = combo->lineEdit();
    else
        edit = child<QLineEdit>(window, name);
    edit->setFocus();
    edit->selectAll();
    // Deleting the selection by key empties the box even when the new text is empty, which is how
    // the memo test clears edtRemark.
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// The keys of the rows a list shows, in its order.
QList<int> keysShown(const PagedQueryModel* model)
{
    QList<int> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys << model->value(row, QStringLiteral("CHistoryID")).toInt();
    return keys;
}

// The titles of the columns a grid shows, in their order.
QStringList titlesShown(const DataGrid* grid)
{
    QStringList titles;
    for (int column : grid->visibleColumns())
        titles << grid->columnTitle(column);
    return titles;
}

// A double click on a row as the mouse gives it: a click, then the double click at the same place.
void doubleClickRow(DataGrid* grid, int row)
{
    // The place is taken from the first visible column, as a hidden one has an empty rectangle.
    // The grid must be shown and the row scrolled into view, or the clicks land elsewhere.
    QTableView* view = grid->view();
    const QPoint at = view->visualRect(grid->model()->index(row, grid->visibleColumns().first())).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Selects whole rows that need not be adjacent. The list must not be empty, because its first
// entry becomes the current row.
void selectRows(DataGrid* grid, const QList<int>& rows)
{
    QItemSelectionModel* selection = grid->view()->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        // Select without Clear adds to what is selected already, so the rows of earlier rounds
        // stay.
        selection->select(grid->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current row and leaves the selection alone; the usual flags would reduce
    // it to this one row.
    selection->setCurrentIndex(grid->model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

// Reads the active sheet with openpyxl, so an export is judged by a reader other than the program
// itself. The path travels over standard input, which keeps Chinese file names out of the command
// line. The result is an array of rows, each an array of cell values; output that is not valid
// JSON gives an empty array, and the caller's size check then fails. Cells must hold text, numbers
// or nothing, as json.dumps refuses dates.
QJsonArray readXlsx(const QString& file)
{
    QString error;
    const QByteArray out = Peers::python(QStringLiteral("import json,sys,openpyxl\n"
                                                        "ws=openpyxl.load_workbook(sys.stdin.read().strip()).active\n"
                                                        "print(json.dumps([[c for c in r] for r in "
                                                        "ws.iter_rows(values_only=True)]))"),
        file.toUtf8(), &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return QJsonDocument::fromJson(out).array();
}

} // namespace

/** "客户交流记录查询" as the user drives it, on a real database file. */
class SearchHistoryTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countersOpenTheirRecords_data();
    void countersOpenTheirRecords();
    void iconListsEveryRecord();
    void theListOpensAtOnceAndIsCountedOnAWorker();
    void recordsShowEveryTextWhole();
    void typedTextsMatchLiterally_data();
    void typedTextsMatchLiterally();
    void reminderViewSortsByTime();
    void changeKeepsTheRecordCurrent_data();
    void changeKeepsTheRecordCurrent();
    void deleteSelectedWithTheirReminders();
    void clearAllNamesTheCount();
    void presetsAndClear();
    void exportWritesTheRecordList();
    void deniedUserCannotExportOrPrint();
    void layoutKeptOnRequest();
    void uploadRefusals();

private:
    TFSearchHistory* openSearch();
    /// A contact record with a reminder event, as the contact editor saves it.
    int addRecord(
        int customId, const QDateTime& recTime, const QDateTime& nextTime, const QString& subject, bool done = true);

    std::unique_ptr<FollowupFixture> m_fixture;
    // Becomes null when the window is deleted, so a test may delete its window itself and cleanup
    // can still delete through this pointer.
    QPointer<TFSearchHistory> m_search;
    // Number of times the contacts-changed link was called in the running test. Qt Test uses one
    // object for all test functions, so init has to set it back to zero.
    int m_recounts = 0;
};

void SearchHistoryTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>();
    m_recounts = 0;
    FollowupLinks::setContactsChanged([this] { ++m_recounts; });
}

void SearchHistoryTest::cleanup()
{
    // Both windows work on the fixture's database and have to be gone before it is released.
    // Either pointer may be null here, which delete accepts.
    delete m_search.data();
    delete FMainFrm.data();
    TFMainFrm::clearCommands();
    // The registered function holds this test object, so it must not stay behind for the classes
    // that run later in the same program.
    FollowupLinks::setContactsChanged({});
    FollowupLinks::setSendMessage({});
    CalendarUpload::install(nullptr);
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

TFSearchHistory* SearchHistoryTest::openSearch()
{
    m_search = new TFSearchHistory;
    m_search->setFreeOnClose(false);
    // The query runs before the window is shown, and without date limits, so the window appears
    // with its whole list. click() works on a button that is not visible yet, where a simulated
    // mouse press would need one on screen.
    m_search->BB_find->click();
    counted(m_search.data());
    m_search->show();
    // Tests click into rows and column titles afterwards, and those positions are only right once
    // the window is laid out and exposed.
    if (!QTest::qWaitForWindowExposed(m_search))
        qWarning("search not shown");
    return m_search;
}

// Builds the record in two steps: addHistory inserts it, then an update sets the handled flag and
// the text for the next contact. The record number is the row count plus one, so the first record
// in an empty table gets number 1 in the format of formatRecNo. Without a valid nextTime the
// next-contact text stays empty and no reminder event is made.
int SearchHistoryTest::addRecord(
    int customId, const QDateTime& recTime, const QDateTime& nextTime, const QString& subject, bool done)
{
    const int id = F::addHistory(customId,
        ContactRecords::formatRecNo(F::value(QStringLiteral("select count(*) + 1 from S_CustomHistory")).toLongLong()),
        recTime, nextTime, subject);
    Db::exec(F::db(), QStringLiteral("update S_CustomHistory set isDone = ?, NextContent = ? where CHistoryID = ?"),
        {done ? 1 : 0, nextTime.isValid() ? QStringLiteral("再联系") : QString(), id});
    if (nextTime.isValid()) {
        QString error;
        // The event spans half an hour from the reminder time, for example 9:00 to 9:30, and
        // carries the record's key, by which contactEvents finds it again.
        if (!FMySch->DoMyEvent(QStringLiteral("1"), QString::number(id), QStringLiteral("提醒"), QString(), QString(),
                nextTime, nextTime.addSecs(1800), true, 0, &error))
            qWarning("%s", qPrintable(error));
    }
    return id;
}

void SearchHistoryTest::countersOpenTheirRecords_data()
{
    // The %1 in a caption is filled with the number of expected subjects, so the count on the
    // label and the length of the list are checked against the same data. A subject names its day,
    // with 早 for the first second of that day and 晚 for the last.
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("subjects");
    // Tuesday 17 September 2024; the week runs from the 16th to the 22nd.
    QTest::newRow("today") << "lblTodayHis"
                           << "今天交流记录（%1）" << QStringList {"17 晚", "17 早"};
    // 15 晚 closes the Sunday before this week and 23 早 opens the Monday after it, so both are
    // missing here but present in the month.
    QTest::newRow("this week") << "lblWeekHis"
                               << "本周交流记录（%1）" << QStringList {"22 晚", "17 晚", "17 早", "16 早"};
    // Of the ten ordinary records only 8-31 晚 and 10-1 早 fall outside September, which leaves
    // eight.
    QTest::newRow("this month") << "lblMonthHis"
                                << "本月交流记录（%1）"
                                << QStringList {"30 晚", "23 早", "22 晚", "17 晚", "17 早", "16 早", "15 晚", "1 早"};
}

void SearchHistoryTest::countersOpenTheirRecords()
{
    QFETCH(QString, counter);
    QFETCH(QString, caption);
    QFETCH(QStringList, subjects);
    // The first and last second of each period are in, the seconds next to them out.
    addRecord(m_fixture->zhang, F::at(2024, 9, 17), {}, QStringLiteral("17 早"));
    addRecord(m_fixture->li, F::at(2024, 9, 17, 23, 59, 59), {}, QStringLiteral("17 晚"));
    addRecord(m_fixture->li, F::at(2024, 9, 16), {}, QStringLiteral("16 早"));
    addRecord(m_fixture->li, F::at(2024, 9, 15, 23, 59, 59), {}, QStringLiteral("15 晚"));
    addRecord(m_fixture->zhang, F::at(2024, 9, 22, 23, 59, 59), {}, QStringLiteral("22 晚"));
    addRecord(m_fixture->zhang, F::at(2024, 9, 23), {}, QStringLiteral("23 早"));
    addRecord(m_fixture->zhang, F::at(2024, 9, 1), {}, QStringLiteral("1 早"));
    addRecord(m_fixture->zhang, F::at(2024, 9, 30, 23, 59, 59), {}, QStringLiteral("30 晚"));
    addRecord(m_fixture->zhang, F::at(2024, 10, 1), {}, QStringLiteral("10-1 早"));
    addRecord(m_fixture->zhang, F::at(2024, 8, 31, 23, 59, 59), {}, QStringLiteral("8-31 晚"));
    // Neither memos, special reminders nor records of deleted customers are counted or listed.
    F::addHistory(m_fixture->zhang, ContactRecords::kRemark, F::at(2024, 9, 17, 9));
    F::addHistory(m_fixture->zhang, ContactRecords::kNotice, F::at(2024, 9, 17, 9));
    // No customer has the key 9999, which makes this the record of a deleted customer.
    F::addHistory(9999, QStringLiteral("0000099"), F::at(2024, 9, 17, 9));

    // Records and commands exist before the main form is created, so its counters find them from
    // the start and a click on one has a command to run.
    FollowupTools::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    auto* label = child<QLabel>(FMainFrm, counter.toLatin1().constData());
    // The label is polled because its caption need not be there as soon as the form is shown.
    QTRY_COMPARE(label->text(), caption.arg(subjects.size()));
    QStringList listed;
    QString title;
    bool datesTicked = false;
    // Runs while the search window is modal. The list is read before close(), and the click on the
    // label returns only after that.
    ModalDriver::whenModal<TFSearchHistory>([&](TFSearchHistory* search) {
        counted(search);
        title = search->windowTitle();
        datesTicked = search->DTPicker_Begin->isChecked() && search->DTPicker_End->isChecked();
        for (int row = 0; row < search->model()->rowCount(); ++row)
            listed << search->model()->value(row, QStringLiteral("recSubject")).toString();
        search->close();
    });
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    // Checked before the captured values: if the window never came up they would still be empty,
    // and the comparisons would report a misleading difference.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(title, QStringLiteral("客户交流记录查询"));
    QVERIFY(datesTicked);
    // Newest first.
    QCOMPARE(listed, subjects);
}

void SearchHistoryTest::iconListsEveryRecord()
{
    // The records lie a week apart from 1 January, the last one 29 × 7 = 203 days later, on 22
    // July. None is in the current month, so a date limit left over from the counters would show
    // as missing rows.
    for (int i = 0; i < 30; ++i)
        addRecord(i % 2 ? m_fixture->zhang : m_fixture->li, F::at(2024, 1, 1).addDays(i * 7), {}, QString::number(i));
    F::addHistory(9999, QStringLiteral("0000099"), F::at(2024, 9, 17, 9));
    FollowupTools::install();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::ContactSearch));
    FMainFrm = new TFMainFrm;
    // Stays -1 if the handler never runs, which cannot be mistaken for an empty list.
    int rows = -1;
    QString title;
    QString count;
    ModalDriver::whenModal<TFSearchHistory>([&](TFSearchHistory* search) {
        counted(search);
        title = search->windowTitle();
        rows = search->model()->rowCount();
        count = child<QLabel>(search, "lblCount")->text();
        search->close();
    });
    FMainFrm->runCommand(MainCommand::ContactSearch);
    // Opened by the icon the window is titled 查询客户交流记录, while the counters open it as 客户交流记录查询;
    // the words change places.
    QCOMPARE(title, QStringLiteral("查询客户交流记录"));
    QCOMPARE(rows, 30);
    QCOMPARE(count, QStringLiteral("30"));
}

void SearchHistoryTest::recordsShowEveryTextWhole()
{
    Db::exec(F::db(),
        QStringLiteral("update S_CustomInfo set ContactTel = '0757-53783838', mobileNo = '16619212345', "
                       "CustomCompany = '佛山市南海区洁雅日用品有限公司' where CustomId = ?"),
        {m_fixture->zhang});
    addRecord(m_fixture->zhang, F::at(2024, 9, 17, 9, 30, 15), {}, QStringLiteral("电话回访"));
    openSearch();
    // The telephone, the company and the time of the record whole.
    QStringList cut;
    // Retried until no cell is cut, since column widths may settle after the window is shown. The
    // list is assigned inside the condition, so a failure names the cells that were cut at the
    // last try.
    QTRY_VERIFY2((cut = GridText::cutShortAnywhere(m_search->recordGrid())).isEmpty(),
        qPrintable(cut.join(QStringLiteral(" | "))));
}

void SearchHistoryTest::typedTextsMatchLiterally_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("subjects");
    // Taken as a wildcard, % would match all three records; taken literally it is found in one
    // subject only. The underscore in the next row works the same way.
    QTest::newRow("percent sign") << "edtSubject"
                                  << "%" << QStringList {"满100%送"};
    QTest::newRow("underscore") << "edtSubject"
                                << "_" << QStringList {"a_b"};
    // The blanks around the name are dropped, and 李 then matches part of the name. Both records of
    // that customer come back, 4 September before 2 September.
    QTest::newRow("trimmed name") << "edtName"
                                  << "  李 " << QStringList {"a_b", "满100%送"};
    // The digits are the end of 张三's mobile number 13800000001, so a match inside the number is
    // enough.
    QTest::newRow("mobile or telephone") << "edtPhone"
                                         << "0000001" << QStringList {"普通"};
    // A quote pasted into the statement would end its string early and make it fail. Here it has
    // to give an empty list and a count of 0.
    QTest::newRow("company with a quote") << "edtCompany"
                                          << "北京'" << QStringList {};
}

void SearchHistoryTest::typedTextsMatchLiterally()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, subjects);
    // Inserted as 3, 2 and 4 September, so the order of insertion differs from the newest-first
    // order the list must show.
    addRecord(m_fixture->zhang, F::at(2024, 9, 3), {}, QStringLiteral("普通"));
    addRecord(m_fixture->li, F::at(2024, 9, 2), {}, QStringLiteral("满100%送"));
    addRecord(m_fixture->li, F::at(2024, 9, 4), {}, QStringLiteral("a_b"));
    TFSearchHistory* search = openSearch();
    retype(search, box.toLatin1().constData(), text);
    // Enter in a box runs the query.
    QTest::keyClick(child<QLineEdit>(search, box.toLatin1().constData()), Qt::Key_Return);
    counted(search);
    QStringList listed;
    for (int row = 0; row < search->model()->rowCount(); ++row)
        listed << search->model()->value(row, QStringLiteral("recSubject")).toString();
    QCOMPARE(listed, subjects);
    QCOMPARE(child<QLabel>(search, "lblCount")->text(), QString::number(subjects.size()));
}

void SearchHistoryTest::reminderViewSortsByTime()
{
    // Reminder dates whose texts sort otherwise: 2024-10-1 after 2024-9-30.
    const int october = addRecord(m_fixture->zhang, F::at(2024, 9, 1), F::at(2024, 10, 1, 9), QStringLiteral("十月"));
    // The false at the end leaves this record unhandled, which the check for red text further down
    // relies on.
    const int september
        = addRecord(m_fixture->zhang, F::at(2024, 9, 2), F::at(2024, 9, 30, 15), QStringLiteral("九月"), false);
    const int none = addRecord(m_fixture->li, F::at(2024, 9, 3), {}, QStringLiteral("无提醒"));
    TFSearchHistory* search = openSearch();
    // By record date, newest first: 3, 2 and 1 September. The reminder view turns this round
    // completely, so the two orders cannot be confused.
    QCOMPARE(keysShown(search->model()), (QList<int> {none, september, october}));
    QVERIFY(search->recordGrid()->isVisible());
    QCOMPARE(titlesShown(search->recordGrid()).first(), QStringLiteral("记录日期"));

    QTest::mouseClick(child<QRadioButton>(search, "rbReminderDate"), Qt::LeftButton);
    counted(search);
    QVERIFY(search->isReminderView());
    QVERIFY(search->reminderGrid()->isVisible());
    QVERIFY(!search->recordGrid()->isVisible());
    QCOMPARE(child<QLabel>(search, "lblCount")->text(), QStringLiteral("3"));
    // Latest reminder first: 1 October, then 30 September, and the record without a reminder last.
    QCOMPARE(keysShown(search->model()), (QList<int> {october, september, none}));
    QCOMPARE(
        titlesShown(search->reminderGrid()).mid(0, 4), (QStringList {"提醒日期", "提醒时间", "提醒内容", "客户姓名"}));
    const PagedQueryModel* model = search->model();
    // Month and day are shown without leading zeros. As text 2024-10-1 would come before
    // 2024-9-30, because 1 is less than 9, which is why sorting has to use the time itself.
    QCOMPARE(model->displayText(0, model->columnOfField(QStringLiteral("THEDT"))), QStringLiteral("2024-10-1"));
    QCOMPARE(model->displayText(1, model->columnOfField(QStringLiteral("THETM"))), QStringLiteral("15:00:00"));
    // A record not handled is drawn in red.
    QCOMPARE(search->reminderGrid()->cellLook(1, 0, false).foreground, QColor(Qt::red));
    // An invalid colour means the cell asks for none of its own and is drawn in the normal text
    // colour.
    QVERIFY(!search->reminderGrid()->cellLook(0, 0, false).foreground.isValid());
    // The reminder-date title sorts by time, not by its text.
    QHeaderView* header = search->reminderGrid()->view()->horizontalHeader();
    const int dateColumn = model->columnOfField(QStringLiteral("THEDT"));
    // Five pixels into the section keeps the press away from its left edge, where the header would
    // begin resizing a column instead of sorting.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(dateColumn) + 5, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), dateColumn);
    const QList<int> sorted = keysShown(search->model());
    // The click sorts ascending, so September now precedes October. Only the last two keys are
    // compared, which leaves open where the record without a reminder goes.
    QCOMPARE(sorted.mid(sorted.size() - 2), (QList<int> {september, october}));
    // The presets of reminder dates serve this view only.
    QVERIFY(namedButton(search, "btn明天及以后")->isEnabled());
    QTest::mouseClick(namedButton(search, "btn明天及以后"), Qt::LeftButton);
    counted(search);
    // From 18 September on, both reminders qualify and the record without one drops out. The new
    // query also returns to latest first, so the sorting by title does not outlast it.
    QCOMPARE(keysShown(search->model()), (QList<int> {october, september}));
    // An unticked end date leaves the period open towards the future.
    QVERIFY(!search->DTPicker_End->isChecked());
    // Back in the record view the same dates count record dates: none from tomorrow on.
    QTest::mouseClick(child<QRadioButton>(search, "rbRecordDate"), Qt::LeftButton);
    counted(search);
    QVERIFY(!namedButton(search, "btn明天及以后")->isEnabled());
    // All three records were made from 1 to 3 September, before the 18th where the period starts.
    QCOMPARE(child<QLabel>(search, "lblCount")->text(), QStringLiteral("0"));
}

void SearchHistoryTest::changeKeepsTheRecordCurrent_data()
{
    QTest::addColumn<bool>("reminderView");
    QTest::newRow("record-date list") << false;
    QTest::newRow("reminder-date list") << true;
}

void SearchHistoryTest::changeKeepsTheRecordCurrent()
{
    QFETCH(bool, reminderView);
    QList<int> ids;
    // Record dates run from 1 to 5 September and reminder dates from 1 to 5 October, so both views
    // list the records in the same order and row 2 is the one numbered 2 in either.
    for (int i = 0; i < 5; ++i)
        ids << addRecord(m_fixture->zhang, F::at(2024, 9, 1 + i), F::at(2024, 10, 1 + i, 9), QString::number(i));
    TFSearchHistory* search = openSearch();
    search->setReminderView(reminderView);
    counted(search);
    DataGrid* grid = search->shownGrid();
    // The record third from the top is moved first by its new date.
    grid->setCurrentRow(2);
    const int changed = search->currentKey();
    // Serves both data rows by changing the date the shown view sorts by. 2 December is later than
    // every other date, so the record has to move to the top. A failed QCOMPARE in here only
    // leaves this function; the outer test goes on.
    ModalDriver::whenModal<TFEditHis>([&](TFEditHis* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("客户交流记录编辑"));
        retype(editor, reminderView ? "dtNextTime" : "dtRecTime",
            reminderView ? QStringLiteral("2024-12-2 10:00:00") : QStringLiteral("2024-12-2"));
        // Leaves the box by keyboard before saving, as a user would, so the typed date is finished
        // input when the button is pressed.
        QTest::keyClick(editor->focusWidget(), Qt::Key_Tab);
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        click(editor, "BB_Save");
    });
    doubleClickRow(grid, 2);
    QVERIFY(!ModalDriver::timedOut());
    counted(search);
    // Objects released with deleteLater() during the edit go now, so the checks below see the
    // window as it is without them.
    flushDeletes();
    // The view keeps its own order, and the changed record, now on top, stays current.
    QCOMPARE(search->shownGrid(), grid);
    QCOMPARE(search->model()->value(0, QStringLiteral("CHistoryID")).toInt(), changed);
    // Current is the same record, not the same row: it stood in row 2 before the edit and stands
    // in row 0 now.
    QCOMPARE(search->currentKey(), changed);
}

void SearchHistoryTest::deleteSelectedWithTheirReminders()
{
    QList<int> ids;
    // The reminders fall on 17 September from 9:00 to 9:04, one minute apart, which gives the
    // reminder view a definite order.
    for (int i = 0; i < 5; ++i)
        ids << addRecord(m_fixture->zhang, F::at(2024, 9, 1 + i), F::at(2024, 9, 17, 9, i), QString::number(i));
    // Puts the reminders that are due on the pending list. All five are, and this is the starting
    // point for the count of 2 after the deletion.
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 5);
    TFSearchHistory* search = openSearch();
    search->setReminderView(true);
    counted(search);
    // The order is read from the list and not assumed, so the keys in chosen are those of the rows
    // selected next.
    const QList<int> order = keysShown(search->model());
    // Rows with gaps between them: deleting by row number while the rows below move up would hit
    // the wrong records.
    selectRows(search->reminderGrid(), {0, 2, 4});
    const QList<int> chosen {order[0], order[2], order[4]};
    // No keeps everything.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    click(search, "BB_Delete");
    QCOMPARE(search->model()->rowCount(), 5);
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(search, "BB_Delete");
    QCOMPARE(keysShown(search->model()), (QList<int> {order[1], order[3]}));
    QCOMPARE(child<QLabel>(search, "lblCount")->text(), QStringLiteral("2"));
    for (int id : chosen) {
        QCOMPARE(
            F::value(QStringLiteral("select count(*) from S_CustomHistory where CHistoryID = ?"), {id}).toInt(), 0);
        QCOMPARE(F::contactEvents(id), 0);
    }
    QCOMPARE(F::contactEvents(order[1]), 1);
    // Their reminders left the pending list; the counters were told once.
    QCOMPARE(FMySch->noticeIds().size(), 2);
    // One call for three deleted records, and none for the attempt answered with No.
    QCOMPARE(m_recounts, 1);
    // The list stands on a row.
    QVERIFY(search->currentKey() > 0);
}

void SearchHistoryTest::clearAllNamesTheCount()
{
    for (int i = 0; i < 4; ++i)
        addRecord(m_fixture->zhang, F::at(2024, 9, 1 + i), F::at(2024, 9, 20, 9), QStringLiteral("张%1").arg(i));
    // The name filter leaves this record out of the list, so it must survive the clearing together
    // with its reminder.
    const int kept = addRecord(m_fixture->li, F::at(2024, 9, 5), F::at(2024, 9, 20, 10), QStringLiteral("李"));
    TFSearchHistory* search = openSearch();
    retype(search, "edtName", QStringLiteral("张三"));
    click(search, "BB_find");
    QCOMPARE(search->model()->rowCount(), 4);
    QVERIFY(search->findChild<QAction*>(QStringLiteral("N_Clear"))->isEnabled());
    // The question names the four rows listed, not the five records in the table.
    const QString question = QStringLiteral("确定要删除列表中全部4条交流记录吗？\r\n删除后无法恢复。");
    m_fixture->messages().expect(MsgIcon::Question, question, mrNo);
    search->findChild<QAction*>(QStringLiteral("N_Clear"))->trigger();
    counted(search);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 5);
    // No is the default button, so pressing Enter without reading deletes nothing.
    QCOMPARE(m_fixture->messages().shown().last().buttons, MsgButtons::YesNoDefaultNo);
    m_fixture->messages().expect(MsgIcon::Question, question, mrYes);
    search->findChild<QAction*>(QStringLiteral("N_Clear"))->trigger();
    counted(search);
    QCOMPARE(search->model()->rowCount(), 0);
    // With nothing listed there is nothing to clear, and the menu item goes grey.
    QVERIFY(!search->findChild<QAction*>(QStringLiteral("N_Clear"))->isEnabled());
    // Only what the list showed is gone.
    QCOMPARE(F::value(QStringLiteral("select CHistoryID from S_CustomHistory")).toInt(), kept);
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events where UserField0 = '1'")).toInt(), 1);
    QCOMPARE(F::contactEvents(kept), 1);
}

void SearchHistoryTest::presetsAndClear()
{
    // Monday 9 September is the first day of last week and Monday 16 September the first after it,
    // so these two records test both ends of the 上周 preset.
    addRecord(m_fixture->zhang, F::at(2024, 9, 9), {}, QStringLiteral("上周"));
    addRecord(m_fixture->zhang, F::at(2024, 9, 16), {}, QStringLiteral("本周"));
    addRecord(m_fixture->zhang, F::at(2024, 8, 20), {}, QStringLiteral("上月"));
    TFSearchHistory* search = openSearch();
    // Reads the subjects anew at each call, so the same function serves after every query.
    const auto listed = [search] {
        QStringList subjects;
        for (int row = 0; row < search->model()->rowCount(); ++row)
            subjects << search->model()->value(row, QStringLiteral("recSubject")).toString();
        return subjects;
    };
    QTest::mouseClick(namedButton(search, "btn上周"), Qt::LeftButton);
    counted(search);
    QCOMPARE(search->DTPicker_Begin->date(), QDate(2024, 9, 9));
    QCOMPARE(search->DTPicker_End->date(), QDate(2024, 9, 15));
    QCOMPARE(listed(), QStringList {"上周"});
    QTest::mouseClick(namedButton(search, "btn上月"), Qt::LeftButton);
    counted(search);
    QCOMPARE(listed(), QStringList {"上月"});
    // The whole year takes in all three records again, newest first.
    QTest::mouseClick(namedButton(search, "btn今年"), Qt::LeftButton);
    counted(search);
    QCOMPARE(listed(), (QStringList {"本周", "上周", "上月"}));
    // Two boxes are filled to show the difference: the clear button empties edtName but leaves
    // edtNextContent as it is.
    retype(search, "edtNextContent", QStringLiteral("再"));
    retype(search, "edtName", QStringLiteral("张"));
    QTest::mouseClick(namedButton(search, "btnClear"), Qt::LeftButton);
    QVERIFY(!search->DTPicker_Begin->isChecked());
    QVERIFY(!search->DTPicker_End->isChecked());
    // The date goes back to today, 17 September, even though the box is unticked and no longer
    // limits the query.
    QCOMPARE(search->DTPicker_Begin->date(), QDate(2024, 9, 17));
    QVERIFY(child<QLineEdit>(search, "edtName")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(search, "edtNextContent")->text(), QStringLiteral("再"));
    // Clearing does not run the query.
    QCOMPARE(listed(), (QStringList {"本周", "上周", "上月"}));
}

void SearchHistoryTest::exportWritesTheRecordList()
{
    // By record date 回访 of 3 September would come first; by reminder date 报价 does, since the other
    // has no reminder. The row order in the exported file therefore tells which view it followed.
    addRecord(m_fixture->zhang, F::at(2024, 9, 2), F::at(2024, 9, 30, 9), QStringLiteral("报价"));
    addRecord(m_fixture->li, F::at(2024, 9, 3), {}, QStringLiteral("回访"), false);
    TFSearchHistory* search = openSearch();
    search->setReminderView(true);
    counted(search);
    QTemporaryDir dir;
    ScriptedFileDialogs dialogs(dir.path());
    // The name is given without an extension, and the export adds .xlsx by itself, as the path
    // read back below shows.
    const QString file = dir.filePath(QStringLiteral("交流记录"));
    dialogs.queueFile(file, QStringLiteral("Excel文件 (*.xlsx)"));
    // Accepts the chooser with whatever type it has preselected.
    ModalDriver::whenModal<TFExpExcelType>([](TFExpExcelType* chooser) { chooser->setModalResult(mrOk); });
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    click(search, "BB_Export");
    QCOMPARE(dialogs.captions, QStringList {QStringLiteral("导出文件")});
    const QJsonArray rows = readXlsx(file + QStringLiteral(".xlsx"));
    // One row of titles and two records.
    QCOMPARE(rows.size(), 3);
    // The record-date list, whichever view is shown.
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("记录日期"));
    QCOMPARE(rows[0].toArray()[5].toString(), QStringLiteral("记录摘要"));
    // In the order the list shows: the reminder view's.
    QCOMPARE(rows[1].toArray()[5].toString(), QStringLiteral("报价"));
    QCOMPARE(rows[2].toArray()[5].toString(), QStringLiteral("回访"));
    QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("李四"));

    // A file that exists is overwritten only on Yes.
    dialogs.queueFile(file + QStringLiteral(".xlsx"), QStringLiteral("Excel文件 (*.xlsx)"));
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), mrNo);
    click(search, "BB_Export");
    QCOMPARE(m_fixture->messages().shown().last().caption, QStringLiteral("警告"));

    click(search, "BB_Print");
    QCOMPARE(dialogs.previewTitles.size(), 1);
    // The print button goes through a preview, which the scripted dialogs record instead of
    // showing; the file made for it must really exist.
    QVERIFY(QFileInfo::exists(dialogs.previewFiles.value(0)));
}

void SearchHistoryTest::deniedUserCannotExportOrPrint()
{
    QVERIFY(Db::exec(F::db(), QStringLiteral("insert into S_User (user_name, user_Pass, L4) values ('店员', '1', 1)")));
    // The rights are loaded before the window is created, because its buttons already have to be
    // disabled when it opens.
    QVERIFY(DM_ADOConn->setRightByUserID(
        F::value(QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    addRecord(m_fixture->zhang, F::at(2024, 9, 2), {}, QStringLiteral("报价"));
    TFSearchHistory* search = openSearch();
    QVERIFY(!child<QPushButton>(search, "BB_Export")->isEnabled());
    QVERIFY(!child<QPushButton>(search, "BB_Print")->isEnabled());
    // Searching, changing and deleting stay.
    QVERIFY(child<QPushButton>(search, "BB_Delete")->isEnabled());
    QVERIFY(child<QPushButton>(search, "BB_Edit")->isEnabled());
    // The memo query follows the same right, so its export button is checked as well.
    auto* remarks = new TFSearchRemark;
    QVERIFY(!child<QPushButton>(remarks, "BB_Export")->isEnabled());
    delete remarks;
}

void SearchHistoryTest::layoutKeptOnRequest()
{
    addRecord(m_fixture->zhang, F::at(2024, 9, 2), {}, QStringLiteral("报价"));
    TFSearchHistory* search = openSearch();
    const int column = search->model()->columnOfField(QStringLiteral("recSubject"));
    // A query changes no layout of the user's.
    click(search, "BB_find");
    // No question is queued for this close, because a query alone must not count as a change of
    // layout.
    search->close();
    QVERIFY(!search->isVisible());
    delete search;

    search = openSearch();
    // 333 is far from a width a column would get by chance, so finding it again after reopening
    // proves that it was loaded.
    search->recordGrid()->view()->horizontalHeader()->resizeSection(column, 333);
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("列表布局已经改变，保存当前布局吗？"), mrYes);
    search->close();
    // Both layouts are written on Yes, although only the record list was changed.
    QVERIFY(QFileInfo::exists(AppInfo::appFile(TFSearchHistory::kRecordLayout)));
    QVERIFY(QFileInfo::exists(AppInfo::appFile(TFSearchHistory::kReminderLayout)));
    delete search;

    search = openSearch();
    QCOMPARE(search->recordGrid()->view()->horizontalHeader()->sectionSize(column), 333);
    // Closes without a question: a layout that was just loaded counts as unchanged.
    search->close();
}

void SearchHistoryTest::uploadRefusals()
{
    // The record has no next contact, yet neither warning mentions that, so the phone type and the
    // link are checked before the record.
    const int bare = addRecord(m_fixture->zhang, F::at(2024, 9, 2), {}, QStringLiteral("无下次"));
    TFSearchHistory* search = openSearch();
    QCOMPARE(search->currentKey(), bare);
    // Another phone type: no upload.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("安卓Wifi连接才可以直接拨号。"));
    click(search, "BB_Upload");
    QVERIFY(Db::exec(F::db(), QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)'")));
    // The setting was changed directly in the table, so the copy held in memory has to be read
    // again before the window can see it.
    DM_ADOConn->SelectComSetup();
    // No phone link at all.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("没有手机通过wifi连接到PC。"));
    click(search, "BB_Upload");
}

void SearchHistoryTest::theListOpensAtOnceAndIsCountedOnAWorker()
{
    for (int i = 0; i < 12; ++i)
        addRecord(m_fixture->zhang, F::at(2024, 9, 1 + i), {}, QString::number(i));
    // Records the statements on the test's own connection. That none of them contains count( shows
    // the rows were counted on another one.
    StatementLog log(F::db());
    m_search = new TFSearchHistory;
    m_search->setFreeOnClose(false);
    // openSearch is not used here because it waits for the count, and the state before the count
    // ends is what this test looks at.
    m_search->BB_find->click();
    // The rows are counted on a worker's own connection; meanwhile both lists say so and the window answers.
    QVERIFY(m_search->recordGrid()->isCounting());
    QVERIFY(m_search->reminderGrid()->isCounting());
    QCOMPARE(m_search->cursor().shape(), Qt::BusyCursor);
    QVERIFY(waitCounted(m_search));
    QCOMPARE(m_search->model()->rowCount(), 12);
    QCOMPARE(child<QLabel>(m_search, "lblCount")->text(), QStringLiteral("12"));
    QCOMPARE(m_search->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(log.containing(QStringLiteral("count(")), QStringList());
    // A second query before the first answers: the first one's rows never show.
    retype(m_search, "edtSubject", QStringLiteral("11"));
    m_search->BB_find->click();
    // The subjects run from 0 to 11. The first text, 11, fits one record; the second, 1, fits 1,
    // 10 and 11, so a result of 3 can only come from the later query.
    retype(m_search, "edtSubject", QStringLiteral("1"));
    m_search->BB_find->click();
    QVERIFY(waitCounted(m_search));
    QCOMPARE(m_search->model()->rowCount(), 3);
    // Closed while counting: the run stops with the window and its connection goes with it.
    m_search->BB_find->click();
    QVERIFY(m_search->recordGrid()->isCounting());
    m_search->show();
    m_search->close();
    delete m_search.data();
    // Gives a worker that was just told to stop a moment to close its connection.
    QTest::qWait(50);
    // Connections of the counting workers bear names that start with report-, and one left open
    // would still be listed here.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QStringLiteral("report-")), qPrintable(name));
}

ORVANE_TEST_CLASS(SearchHistoryTest)

/** "备忘记事查询": every memo of existing customers, its filters, and a note opened and found again. */
class SearchRemarkTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Other classes install the program's own memo editor, which is modal.
        FollowupLinks::setMemoEditor({});
        // The fixture is made after the link is cleared, so each test starts with no memo editor
        // whatever ran before.
        m_fixture = std::make_unique<FollowupFixture>(false);
    }
    void cleanup()
    {
        FollowupLinks::setMemoEditor({});
        const QString problems = FollowupFixture::release(m_fixture);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    void listsMemosOfExistingCustomers();
    void changedNoteStaysCurrent();

private:
    std::unique_ptr<FollowupFixture> m_fixture;
};

void SearchRemarkTest::listsMemosOfExistingCustomers()
{
    const int first
        = F::addHistory(m_fixture->zhang, ContactRecords::kRemark, F::at(2024, 9, 1), {}, QStringLiteral("早"));
    const int second
        = F::addHistory(m_fixture->li, ContactRecords::kRemark, F::at(2024, 9, 5), {}, QStringLiteral("晚"));
    // Puts a literal percent sign into one note for the two searches below.
    Db::exec(
        F::db(), QStringLiteral("update S_CustomHistory set recContent = '打九折50%' where CHistoryID = ?"), {first});
    // Two records the list must leave out: a memo whose customer does not exist, and an ordinary
    // contact record of a customer who does. Both are newer than the real notes, so they would
    // come first if they slipped in.
    F::addHistory(9999, ContactRecords::kRemark, F::at(2024, 9, 6), {}, QStringLiteral("无主"));
    F::addHistory(m_fixture->li, QStringLiteral("0000001"), F::at(2024, 9, 6), {}, QStringLiteral("记录"));
    auto* remarks = new TFSearchRemark;
    remarks->setFreeOnClose(false);
    remarks->show();
    // Opened, it lists every note at once, newest first.
    QCOMPARE(keysShown(remarks->model()), (QList<int> {second, first}));
    QCOMPARE(child<QLabel>(remarks, "lblCount")->text(), QStringLiteral("2"));
    QCOMPARE(titlesShown(remarks->grid()),
        (QStringList {"记录日期", "客户姓名", "公司名称", "手机号码", "联系电话", "记录摘要", "备注", "客户编号",
            "单位地址", "省份", "城市", "文件"}));
    retype(remarks, "edtRemark", QStringLiteral("50%"));
    click(remarks, "BB_find");
    QCOMPARE(keysShown(remarks->model()), QList<int> {first});
    // As a pattern, 5_% would match the 50% in the note; as plain text it occurs nowhere, so the
    // empty list proves that both signs are taken literally.
    retype(remarks, "edtRemark", QStringLiteral("5_%"));
    click(remarks, "BB_find");
    QCOMPARE(remarks->model()->rowCount(), 0);
    QTest::mouseClick(namedButton(remarks, "btnClear"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(remarks, "edtRemark")->text(), QStringLiteral("5_%"));
    // The clear button keeps this text, so it has to be emptied by hand or the month query would
    // again find nothing.
    retype(remarks, "edtRemark", QString());
    QTest::mouseClick(namedButton(remarks, "btn本月"), Qt::LeftButton);
    QCOMPARE(keysShown(remarks->model()), (QList<int> {second, first}));
    // Without a memo editor a double click opens nothing.
    doubleClickRow(remarks->grid(), 0);
    delete remarks;
}

void SearchRemarkTest::changedNoteStaysCurrent()
{
    QList<int> ids;
    for (int i = 1; i <= 4; ++i)
        ids << F::addHistory(m_fixture->zhang, ContactRecords::kRemark, F::at(2024, 9, i), {}, QString::number(i));
    // The memo editor of the calendar's room, as registered at start; this one moves the note to a new date.
    QList<int> opened;
    // Stands in for the editor: it notes which record was opened and changes its date without any
    // window. It captures locals by reference, which holds because the double click below calls it
    // before the test ends, and cleanup then removes it. The result tells the caller whether the
    // update worked.
    FollowupLinks::setMemoEditor([&](QWidget*, int historyId) {
        opened << historyId;
        return Db::exec(F::db(),
            QStringLiteral("update S_CustomHistory set recTime = '2024-09-20 00:00:00' where CHistoryID = ?"),
            {historyId});
    });
    auto* remarks = new TFSearchRemark;
    remarks->setFreeOnClose(false);
    remarks->show();
    QCOMPARE(keysShown(remarks->model()), (QList<int> {ids[3], ids[2], ids[1], ids[0]}));
    // Row 2 is the note of 2 September. Its new date, 20 September, is later than the other three,
    // so it moves to the top.
    doubleClickRow(remarks->grid(), 2);
    QCOMPARE(opened, QList<int> {ids[1]});
    QCOMPARE(keysShown(remarks->model()).first(), ids[1]);
    // Looks the key up through the grid's current row, so it fails if the marker stays on row 2
    // while the note moves away.
    QCOMPARE(remarks->model()->value(remarks->grid()->currentRow(), QStringLiteral("CHistoryID")).toInt(), ids[1]);
    delete remarks;
}

ORVANE_TEST_CLASS(SearchRemarkTest)
#include "tst_searchhistory.moc"

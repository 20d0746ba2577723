// The call log window: its filters, its commands on the rows, the customer card's and the main window's ways in,
// and the download of a serial phone's call lists from the simulated modem.
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "followup/MySch.h"
#include "messaging/MessagingCommands.h"
#include "messaging/SearchTel.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/OutboxFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/Counting.h"
#include "tests/support/DatePicking.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {
// The tests set their clock to this moment, and the sample calls are dated backwards from it, so
// periods such as this week or last month always give the same dates.
const QDateTime kNow(QDate(2024, 5, 15), QTime(12, 0, 0)); // a Wednesday

// One call as addCall stores it. The last three members may be left out of a braced list. A
// customId of -1 marks a call that belongs to no customer, and fromPhone is "1" on the calls that
// stand for ones read out of a phone.
struct Row
{
    int customId;
    QString number;
    QString kind;
    QDateTime when;
    QString file = {};
    QString summary = {};
    QString fromPhone = {};
};

// Writes the call straight into S_TelRecord, past the window under test. The generic columns hold
// number (userDefField1), kind (2), start (10), summary (6) and the from-phone mark (7). The
// values are bound in the order of the column list, so the two lists must be changed together.
qint64 addCall(const Row& r)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db,
        "insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField10, FileName, userDefField6, "
        "userDefField7) values (?, ?, ?, ?, ?, ?, ?)",
        {r.customId, r.number, r.kind, DbDates::bind(r.when), r.file, r.summary, r.fromPhone});
    return Db::scalar(db, "select max(TelRecordID) from S_TelRecord").toLongLong();
}

// The company is built from the name, 张三 giving 张三公司, and the province is 浙江 for everybody. The
// company and province rows of filters_data depend on both.
int addCustomer(const QString& name, const QString& city, const QString& mobile = {})
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db,
        "insert into S_CustomInfo (CustomName, CustomCity, CustomProvince, CustomCompany, mobileNo, nodeId) "
        "values (?, ?, '浙江', ?, ?, 1)",
        {name, city, name + QStringLiteral("公司"), mobile});
    return Db::scalar(db, "select max(CustomId) from S_CustomInfo").toInt();
}

// Gives the call numbers in the order of the list's rows, so a comparison checks the sorting as
// well as the filter. It waits for the count first, because the row count it loops over comes from
// there. A timeout only warns here, and the caller's comparison then has to show the failure.
QStringList numbersOf(TFSearchTel* log)
{
    // The calls are counted on a worker.
    if (!waitCounted(log))
        qWarning("the calls were never counted");
    QStringList out;
    for (int r = 0; r < log->model()->rowCount(); ++r)
        out << log->model()->value(r, QStringLiteral("CallNumber")).toString();
    return out;
}
} // namespace

// QtTest runs init before and cleanup after every test function and every data row, so each case
// starts with the five calls from fill and no change carries over. The exception is
// serialPhoneCallLists, which builds its own surroundings. Questions and notices are answered by
// scripted messages, and modal windows by handlers that are set before the command that opens
// them.
class CallLogTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filters_data();
    void filters();
    void callsAreCountedOnAWorker();
    void everyCallTextIsWhole();
    void aDayPickedFromTheDropDownRunsTheQueryOnce();
    void clearKeepsTheSummary();
    void quickPeriods();
    void menuFollowsTheRow();
    void deleteAsksAndKeepsTheRecordings();
    void summaryIsEdited();
    void newCustomerFromACall();
    void layoutIsKeptOnRequest();
    void theCardShowsItsCustomersCalls();
    void mainWindowTilesOpenTodaysCalls();
    void serialPhoneCallLists();

private:
    void fill();
    // Both pointers stay null during serialPhoneCallLists, so code shared by all tests has to
    // check them before use.
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    // Customer ids assigned by fill. They are read back from the database and may differ from run
    // to run, so tests use these members and no fixed numbers.
    int m_zhang = 0;
    int m_li = 0;
};

void CallLogTest::init()
{
    Clock::setFixed(kNow);
    // The serial download brings its own program folder with the outbox on the simulated modem.
    if (QTest::currentTestFunction() == QByteArray("serialPhoneCallLists"))
        return;
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    fill();
}

void CallLogTest::cleanup()
{
    // Windows waiting for deletion go now, while the data module they may still use is open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The verdict and its text are taken before the messages object is destroyed, and checked only
    // at the very end: a failing QVERIFY2 returns at once and would skip the closing of the data
    // module and the reset of the clock.
    const bool kept = !m_messages || m_messages->verify();
    const QString problems = m_messages ? m_messages->problems() : QString();
    m_messages.reset();
    if (m_folder)
        m_folder->closeDataModule();
    m_folder.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

// Five calls, all at 11:00: 15 May, 14 May, 5 May, 5 April and 7 May in the order they are added.
// Newest first the fifth comes third, which is why the expected lists have 13600001111 before
// 10%86. Just the first has a recording, and the last two belong to no customer. Changing a call
// here changes the expected values of most tests.
void CallLogTest::fill()
{
    m_zhang = addCustomer(QStringLiteral("张三"), QStringLiteral("杭州"), QStringLiteral("13900001111"));
    m_li = addCustomer(QStringLiteral("李四"), QStringLiteral("宁波"));
    const QDateTime today = kNow.addSecs(-3600);
    addCall({m_zhang, "13900001111", "手机来电", today, "/rec/a.ogg", "问价"});
    addCall({m_zhang, "0571-87654321", "座机去电", today.addDays(-1)});
    addCall({m_li, "10%86", "座机来电", today.addDays(-10), {}, "投诉 100%"});
    addCall({-1, "13700001111", "未接手机来电", today.addDays(-40), {}, {}, "1"});
    addCall({-1, "13600001111", "手机去电", today.addDays(-8), {}, {}, "1"});
}

// Each row names one filter box, the value put into it and the numbers that must remain. The box
// is looked up by object name, so these strings have to match the names of the window's widgets.
void CallLogTest::filters_data()
{
    QTest::addColumn<QString>("box"); // object name
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("numbers"); // newest first
    QTest::newRow("nothing") << ""
                             << ""
                             << QStringList {"13900001111", "0571-87654321", "13600001111", "10%86", "13700001111"};
    // The kind is matched as a part of the text: 来电 is found in 手机来电, 座机来电 and 未接手机来电, while the
    // full 未接手机来电 further down leaves a single call.
    QTest::newRow("来电: both incoming and missed") << "cbbFromTo"
                                                    << "来电" << QStringList {"13900001111", "10%86", "13700001111"};
    QTest::newRow("去电") << "cbbFromTo"
                          << "去电" << QStringList {"0571-87654321", "13600001111"};
    QTest::newRow("所有") << "cbbFromTo"
                          << "所有"
                          << QStringList {"13900001111", "0571-87654321", "13600001111", "10%86", "13700001111"};
    QTest::newRow("missed only") << "cbbFromTo"
                                 << "未接手机来电" << QStringList {"13700001111"};
    QTest::newRow("recorded") << "cbbIsRecord"
                              << "是" << QStringList {"13900001111"};
    QTest::newRow("not recorded") << "cbbIsRecord"
                                  << "否" << QStringList {"0571-87654321", "13600001111", "10%86", "13700001111"};
    // Taken as an SQL wildcard, % would match all five numbers. Only 10%86 really contains the
    // sign.
    QTest::newRow("percent sign taken literally") << "edtTel"
                                                  << "%" << QStringList {"10%86"};
    QTest::newRow("part of a number") << "edtTel"
                                      << "900001" << QStringList {"13900001111"};
    QTest::newRow("name") << "edtName"
                          << "李" << QStringList {"10%86"};
    QTest::newRow("company") << "edtCompany"
                             << "张三公" << QStringList {"13900001111", "0571-87654321"};
    QTest::newRow("summary") << "edtSummary"
                             << "100%" << QStringList {"10%86"};
    QTest::newRow("city") << "edtCity"
                          << "宁波" << QStringList {"10%86"};
    // Both customers live in 浙江, so this leaves out just the two calls that have no customer to
    // take a province from.
    QTest::newRow("province") << "edtProvince"
                              << "浙" << QStringList {"13900001111", "0571-87654321", "10%86"};
    QTest::newRow("from a day") << "dtpBegin"
                                << "2024-05-14" << QStringList {"13900001111", "0571-87654321"};
    // The end day counts in full: the call of 5 May at 11:00 is still in the list, although it
    // lies after that day's midnight.
    QTest::newRow("to a day") << "dtpEnd"
                              << "2024-05-05" << QStringList {"10%86", "13700001111"};
}

void CallLogTest::filters()
{
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QStringList, numbers);
    auto* log = new TFSearchTel;
    // The opening query is allowed to finish first, so that what is compared below comes from the
    // query started by the button.
    counted(log);
    // The type of the widget found under the name decides how the value is set. A name that fits
    // none of the three sets no filter, and the test then sees the unfiltered list.
    if (auto* combo = log->findChild<QComboBox*>(box))
        combo->setCurrentText(value);
    else if (auto* edit = log->findChild<QLineEdit*>(box))
        edit->setText(value);
    else if (auto* date = log->findChild<CheckedDateEdit*>(box)) {
        // The date alone is not enough: the check mark is set as well to make the day part of the
        // filter.
        date->setDate(QDate::fromString(value, Qt::ISODate));
        date->setChecked(true);
    }
    log->BB_Query->click();
    counted(log);
    QCOMPARE(numbersOf(log), numbers);
    QCOMPARE(log->lblCount->text(), QStringLiteral("记录数：%1").arg(numbers.size()));
    delete log;
}

void CallLogTest::callsAreCountedOnAWorker()
{
    // Counted before the StatementLog below exists. This statement has both S_TelRecord and count(
    // in it, and would fail the check on the window's own statements if it were recorded.
    const int all = Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from S_TelRecord")).toInt();
    StatementLog log(DM_ADOConn->ADOConn());
    QScopedPointer<TFSearchTel> calls(new TFSearchTel);
    calls->show();
    // There at once, counting: a line over the list that says so, the busy cursor over the window.
    QVERIFY(calls->grid()->isCounting());
    QCOMPARE(calls->cursor().shape(), Qt::BusyCursor);
    // While the count is running the label ends after its colon; the number is added when the
    // count arrives.
    QCOMPARE(calls->lblCount->text(), QStringLiteral("记录数："));
    QVERIFY(waitCounted(calls.data()));
    // Keeps the comparisons below from passing on an empty table, where 0 rows would equal 0
    // calls.
    QVERIFY(all > 0);
    QCOMPARE(calls->model()->rowCount(), all);
    QCOMPARE(calls->lblCount->text(), QStringLiteral("记录数：%1").arg(all));
    QCOMPARE(calls->cursor().shape(), Qt::ArrowCursor);
    // The window's connection reads the rows shown, never the whole log to count it.
    for (const QString& sql : log.containing(QStringLiteral("S_TelRecord")))
        QVERIFY2(!sql.contains(QLatin1String("count("), Qt::CaseInsensitive), qPrintable(sql));
    // A new query counts anew, and says so meanwhile.
    calls->queryClick();
    QVERIFY(calls->grid()->isCounting());
    QVERIFY(waitCounted(calls.data()));
    QCOMPARE(calls->model()->rowCount(), all);
}

void CallLogTest::everyCallTextIsWhole()
{
    // A call at 11:59 with a long landline number, a kind and a summary, to give the columns more
    // text to fit.
    addCall({m_li, "0757-53783838", "座机来电", kNow.addSecs(-60), {}, "询问价格"});
    QScopedPointer<TFSearchTel> calls(new TFSearchTel);
    calls->show();
    QVERIFY(QTest::qWaitForWindowExposed(calls.data()));
    QVERIFY(waitCounted(calls.data()));
    // The start of a call with its seconds, the numbers, names and companies whole once the counted rows are there.
    QStringList cut;
    // The condition is evaluated again until it holds or the time runs out. The assignment inside
    // it keeps the latest list of shortened texts, so the failure message names those still cut at
    // the end.
    QTRY_VERIFY2(
        (cut = GridText::cutShortAnywhere(calls->grid())).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

void CallLogTest::aDayPickedFromTheDropDownRunsTheQueryOnce()
{
    auto* log = new TFSearchTel;
    counted(log);
    // From here on the guard deletes the window, also when one of the checks below returns early.
    QScopedPointer<TFSearchTel> guard(log);
    log->show();
    log->activateWindow();
    // The date box can only take the keyboard focus in an active window, and the focus is needed
    // before the drop-down is opened.
    QVERIFY(QTest::qWaitForWindowActive(log));
    log->dtpBegin->setDate(kNow.date());
    log->dtpBegin->setChecked(true);
    log->BB_Query->click();
    counted(log);
    QCOMPARE(numbersOf(log), QStringList {"13900001111"});
    QDateEdit* edit = log->dtpBegin->dateEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Every query resets the model, so resets are counted in place of queries. The spy is created
    // after the first query and so starts at zero.
    QSignalSpy queries(log->model(), &QAbstractItemModel::modelReset);
    QTableView* days = DatePicking::openDropDown(edit);
    QVERIFY(days);
    QCOMPARE(queries.count(), 0);
    // Left moves from 15 to 14 May and Return picks that day. One reset must follow, and the list
    // grows from one call to two because the call of 14 May comes in. The count stays at 0 while
    // the drop-down is merely opened.
    QTest::keyClick(days, Qt::Key_Left);
    QTest::keyClick(days, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(queries.count(), 1);
    QCOMPARE(numbersOf(log), (QStringList {"13900001111", "0571-87654321"}));
}

// Sets a number, a summary, a kind and a start day that together leave one call, then clears. The
// number, the kind and the check mark of the day go; an index of -1 means no kind is chosen. The
// summary text is the one box here that must survive.
void CallLogTest::clearKeepsTheSummary()
{
    auto* log = new TFSearchTel;
    counted(log);
    log->edtTel->setText("139");
    log->edtSummary->setText("问价");
    log->cbbFromTo->setCurrentIndex(1);
    log->dtpBegin->setChecked(true);
    log->BB_Query->click();
    counted(log);
    QCOMPARE(log->model()->rowCount(), 1);
    log->BB_Clear->click();
    QVERIFY(log->edtTel->text().isEmpty());
    QCOMPARE(log->cbbFromTo->currentIndex(), -1);
    QVERIFY(!log->dtpBegin->isChecked());
    QCOMPARE(log->edtSummary->text(), QStringLiteral("问价"));
    // Clearing does not query.
    QCOMPARE(log->model()->rowCount(), 1);
    delete log;
}

void CallLogTest::quickPeriods()
{
    auto* log = new TFSearchTel;
    counted(log);
    // Worked out from Wednesday 15 May 2024 with weeks running from Monday to Sunday: this week is
    // 13 to 19 May and last week 6 to 12 May. Weeks and months reach their last day even when it
    // is still to come, so this month ends on 31 May.
    const std::pair<QPushButton*, QPair<QDate, QDate>> periods[] = {
        {log->SB_Today, {QDate(2024, 5, 15), QDate(2024, 5, 15)}},
        {log->SB_Week, {QDate(2024, 5, 13), QDate(2024, 5, 19)}},
        {log->SB_LastWeek, {QDate(2024, 5, 6), QDate(2024, 5, 12)}},
        {log->SB_Month, {QDate(2024, 5, 1), QDate(2024, 5, 31)}},
        {log->SB_LastMonth, {QDate(2024, 4, 1), QDate(2024, 4, 30)}},
    };
    // The buttons run the query themselves, as the check after the loop shows without a click on
    // BB_Query. That check sees the result of the last entry, so last month has to stay at the end
    // of the array.
    for (const auto& [button, days] : periods) {
        button->click();
        QCOMPARE(log->dtpBegin->date(), days.first);
        QCOMPARE(log->dtpEnd->date(), days.second);
    }
    // Last month holds the missed call of 40 days ago only.
    QCOMPARE(numbersOf(log), QStringList {"13700001111"});
    delete log;
}

void CallLogTest::menuFollowsTheRow()
{
    auto* log = new TFSearchTel;
    counted(log);
    // Selects a row and emits aboutToShow by hand, which lets the window set its commands for that
    // row without opening a menu that would wait for the user. The flags come in the order view,
    // add, play, delete.
    const auto menuFor = [log](int row) {
        log->grid()->setCurrentRow(row);
        emit log->PopupMenu1->aboutToShow();
        return QList<bool> {
            log->N_View->isEnabled(), log->N_Add->isEnabled(), log->N_Play->isEnabled(), log->N_Delete->isEnabled()};
    };
    QCOMPARE(menuFor(0), (QList<bool> {true, false, true, true})); // a customer's call with a recording
    QCOMPARE(menuFor(2), (QList<bool> {false, true, false, true})); // a call of nobody
    QVERIFY(!log->N_DownCom->isVisible());
    QVERIFY(log->N_Delete->isVisible());
    delete log;
    // Without the right "L1" there is no delete command.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), "update S_User set L1 = 1"));
    QVERIFY(DM_ADOConn->setLogUser(
        Db::scalar(DM_ADOConn->ADOConn(), "select min(user_Id) from S_User").toInt(), QStringLiteral("管理员")));
    QVERIFY(DM_ADOConn->getRightByL("L1"));
    log = new TFSearchTel;
    counted(log);
    QVERIFY(!log->N_Delete->isVisible());
    delete log;
}

void CallLogTest::deleteAsksAndKeepsTheRecordings()
{
    QTemporaryDir dir;
    const QString recording = dir.filePath("a.ogg");
    QFile file(recording);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ogg");
    file.close();
    // Points the one call that has a recording to a real file, so that its survival can be checked
    // after the call is deleted.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), "update S_TelRecord set FileName = ? where FileName <> ''", {recording}));
    auto* log = new TFSearchTel;
    counted(log);
    QSignalSpy changed(log, &TFSearchTel::callsChanged);
    log->grid()->setCurrentRow(0);
    // First the question is answered with No, and all five calls must stay. The single
    // callsChanged counted at the end also proves that this refusal sent none.
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    log->N_Delete->trigger();
    QCOMPARE(log->model()->rowCount(), 5);
    // selectRow replaces the selection and the next call adds the second row to it. One question
    // covers both rows, and callsChanged is sent once for the command, not once per row.
    log->grid()->view()->selectRow(0);
    log->grid()->view()->selectionModel()->select(
        log->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    log->N_Delete->trigger();
    QCOMPARE(numbersOf(log), (QStringList {"13600001111", "10%86", "13700001111"}));
    QCOMPARE(changed.count(), 1);
    QVERIFY(QFile::exists(recording));
    QCOMPARE(m_messages->shown().last().caption, QStringLiteral("警告"));
    delete log;
}

void CallLogTest::summaryIsEdited()
{
    auto* log = new TFSearchTel;
    counted(log);
    log->grid()->setCurrentRow(0);
    QString shownText;
    // Set before the command is triggered, since trigger() does not return until the dialog is
    // closed. The handler notes the text offered, enters a new one and accepts.
    ModalDriver::whenModal<QInputDialog>([&shownText](QInputDialog* box) {
        shownText = box->textValue();
        box->setTextValue(QStringLiteral("已报价 <好>"));
        box->accept();
    });
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成。"));
    log->N_Summary->trigger();
    QCOMPARE(shownText, QStringLiteral("问价"));
    // The new summary is checked in the list and in the table. The angle brackets show that the
    // text is kept as typed and not treated as markup.
    QCOMPARE(log->model()->value(0, QStringLiteral("Summary")).toString(), QStringLiteral("已报价 <好>"));
    QCOMPARE(
        Db::scalar(DM_ADOConn->ADOConn(), "select userDefField6 from S_TelRecord where userDefField1 = '13900001111'")
            .toString(),
        QStringLiteral("已报价 <好>"));
    delete log;
}

void CallLogTest::newCustomerFromACall()
{
    // Dated at the fixed time itself, an hour after the newest sample call, so it is row 0.
    addCall({-1, "13300001111", "手机来电", kNow, {}, {}, "1"});
    auto* log = new TFSearchTel;
    counted(log);
    QCOMPARE(log->model()->value(0, QStringLiteral("CallNumber")).toString(), QStringLiteral("13300001111"));
    // The download's analysis: the mobile part.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        "update S_TelRecord set userDefField5 = '13300001111' where userDefField1 = '13300001111'"));
    log->model()->refresh();
    log->grid()->setCurrentRow(0);
    QString title;
    QString mobile;
    QString carrier;
    bool marked = false;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        mobile = card->record().text("mobileNo");
        carrier = card->record().text("MobileType");
        // The mark is read 20 ms later, once the card has had time to handle its pending events,
        // and the card is then cancelled. With the card as context the timer cannot fire after the
        // card is gone.
        QTimer::singleShot(20, card, [&marked, card] {
            marked = card->marks().mobileChanged;
            card->setModalResult(mrCancel);
        });
    });
    // The number filled in from the call counts as a change, so cancelling the card asks whether
    // to save. The answer is No.
    m_messages->expect(MsgIcon::Warning, QStringLiteral("客户资料已经被修改，是否保存？"), mrNo);
    log->N_Add->trigger();
    QCOMPARE(title, QStringLiteral("编辑人员信息"));
    QCOMPARE(mobile, QStringLiteral("13300001111"));
    QCOMPARE(carrier, QStringLiteral("电信"));
    QVERIFY(marked);
    delete log;
}

void CallLogTest::layoutIsKeptOnRequest()
{
    const QString ini = m_folder->file(QStringLiteral("GLTelList.ini"));
    auto* log = new TFSearchTel;
    counted(log);
    log->show();
    QVERIFY(!log->grid()->isLayoutChanged());
    // Resizing one column is enough to mark the layout as changed. Closing then asks, and Yes
    // writes the section Sec_tel to the ini file.
    log->grid()->view()->horizontalHeader()->resizeSection(3, 321);
    QVERIFY(log->grid()->isLayoutChanged());
    m_messages->expect(MsgIcon::Question, QStringLiteral("列表布局已经改变，保存当前布局吗？"), mrYes);
    log->close();
    QVERIFY(IniFile(ini).sectionExists(QStringLiteral("Sec_tel")));
    // Opened again, the width comes back and nothing is asked.
    log = new TFSearchTel;
    counted(log);
    log->show();
    QCOMPARE(log->grid()->view()->horizontalHeader()->sectionSize(3), 321);
    log->close();
}

void CallLogTest::theCardShowsItsCustomersCalls()
{
    // Installed first, so that the messaging commands are registered when the card is loaded and
    // its button is used.
    MessagingCommands::install();
    auto* card = new TFEditPerson;
    QVERIFY(card->EditState(QString::number(m_zhang)));
    auto* button = card->findChild<QPushButton*>(QStringLiteral("btnTelCount"));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("来去电次数(2次)"));
    QStringList numbers;
    int filterHeight = -1;
    // Runs while the log is open over the card; it must end the window through its modal result,
    // or click() below would never return.
    ModalDriver::whenModal<TFSearchTel>([&](TFSearchTel* log) {
        numbers = numbersOf(log);
        filterHeight = log->findChild<QWidget*>(QStringLiteral("pnlFilter"))->maximumHeight();
        log->setModalResult(mrCancel);
    });
    button->click();
    QCOMPARE(numbers, (QStringList {"13900001111", "0571-87654321"}));
    // The log opened from a card has its filter panel squeezed to a height of 1, and it lists just
    // this customer's two calls.
    QCOMPARE(filterHeight, 1);
    delete card;
}

void CallLogTest::mainWindowTilesOpenTodaysCalls()
{
    MessagingCommands::install();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::CallLog));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::PhoneBookDownload));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::DownloadSms));
    FMySch = new TFMySch;
    FMainFrm = new TFMainFrm;
    QString kind;
    QStringList numbers;
    ModalDriver::whenModal<TFSearchTel>([&](TFSearchTel* log) {
        kind = log->cbbFromTo->currentText();
        numbers = numbersOf(log);
        log->setModalResult(mrCancel);
    });
    // The tile presets the kind and the day. Of the three incoming calls only the one of 15 May is
    // left; those of 5 May and 5 April fall out by date.
    FMainFrm->runCommand(MainCommand::IncomingCallsToday);
    QCOMPARE(kind, QStringLiteral("来电"));
    QCOMPARE(numbers, QStringList {"13900001111"});
    ModalDriver::whenModal<TFSearchTel>([&](TFSearchTel* log) {
        kind = log->cbbFromTo->currentText();
        numbers = numbersOf(log);
        log->setModalResult(mrCancel);
    });
    FMainFrm->runCommand(MainCommand::OutgoingCallsToday);
    QCOMPARE(kind, QStringLiteral("去电"));
    // Empty because the two outgoing calls are one and eight days old.
    QCOMPARE(numbers, QStringList());
    delete FMainFrm.data();
    delete FMySch.data();
    // Takes back the commands registered at the start, which are held for the class and would
    // outlast the deleted main window.
    TFMainFrm::clearCommands();
}

// Puts four entries into the modem's call lists, downloads them and reads the table directly.
// Messages are scripted on the fixture's own object, as m_messages is null in this test.
void CallLogTest::serialPhoneCallLists()
{
    // The outbox on the simulated modem as the phone port.
    OutboxFixture box;
    QVERIFY2(box.ready(), qPrintable(box.error()));
    // Stored without a country code, while the phone reports +8613900005555. The call must still
    // be assigned to this customer.
    const int wang = addCustomer(QStringLiteral("王五"), QStringLiteral("温州"), QStringLiteral("13900005555"));
    QVERIFY(box.modem().send(QStringLiteral("pb-stores SM,RC,MC,LD")));
    QVERIFY(box.modem().send(QStringLiteral("pb-call RC 1 +8613900005555 24/05/15,10:00:00")));
    QVERIFY(box.modem().send(QStringLiteral("pb-call MC 3 02112345678 24/05/15,10:30:00")));
    QVERIFY(box.modem().send(QStringLiteral("pb-call MC 4 02112345678 24/05/15,10:30:40"))); // 40 s later: the same
    QVERIFY(box.modem().send(QStringLiteral("pb-call LD 2 10086 24/05/14,08:00:00")));
    // The notice counts what was read from the phone, so it says two missed calls although the
    // repeat 40 seconds later is not stored.
    box.messages().expect(MsgIcon::Information,
        QStringLiteral(
            "读取该手机来电记录数：1\r\n\r\n读取该手机未接来电记录数：2\r\n\r\n读取该手机已拨电话记录数：1"));
    auto* log = new TFSearchTel;
    counted(log);
    QVERIFY(!log->N_DownCom->isVisible());
    // The command is hidden in the menu here, so the test triggers it directly.
    log->N_DownCom->trigger();
    VERIFY_MESSAGES(box.messages());
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
        "select CustomId, userDefField2, userDefField10 from S_TelRecord where userDefField7 = '1' and "
        "userDefField10 >= '2024-05-14' order by userDefField10");
    // Oldest first, as the query sorts. The missed call keeps the time of its first entry,
    // 10:30:00, and numbers that fit no customer are stored with -1.
    const QStringList expected[] = {{"-1", "手机去电", "2024-05-14 08:00:00"},
        {QString::number(wang), "手机来电", "2024-05-15 10:00:00"}, {"-1", "未接手机来电", "2024-05-15 10:30:00"}};
    for (const QStringList& e : expected) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), e[0]);
        QCOMPARE(q.value(1).toString(), e[1]);
        QCOMPARE(q.value(2).toString(), e[2]);
    }
    // A fourth row would mean that the repeated missed call had been stored as well.
    QVERIFY(!q.next());
    delete log;
}

ORVANE_TEST_CLASS(CallLogTest)
#include "tst_calllog.moc"

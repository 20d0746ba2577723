/*
 * Drives the bulk text message window against a fixture database and checks both what the window
 * shows and what it leaves in the tables. A typical test adds customers, puts some of them in the
 * staging table, opens the window, scripts the message boxes it expects, triggers a save or a
 * move, and then reads back the models and the queue. Staging comes before the window is opened
 * and scripting before the action, because the window reads the one as it opens and asks the other
 * in the middle of a call. The candidate list is filled by a worker, so it has to be waited for,
 * while the staging list is read directly. The clock is pinned, which makes the hour limits on the
 * sent log exact.
 */
#include "app/RoomLinks.h"
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "followup/FollowupLinks.h"
#include "messaging/GroupSend.h"
#include "messaging/MessageCommands.h"
#include "messaging/logic/GroupSendQueries.h"
#include "messaging/logic/SmsCompose.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/ComposeFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

/** The group send against a real book: candidates, staging, the save and its refusals, and its opener. */
class GroupSendTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and around each data row, so
    // customers, staged rows and queued messages do not carry over.
    void init();
    void cleanup();
    void sentLogBoundIsTheMinuteCount();
    void candidatesLeaveOutStagedQueuedAndRecentlySent();
    void candidatesAreCountedOnAWorker();
    void directoryTakesItsSubtreeAndCarrierNarrows();
    void movingStagesTheCustomersAndRemovingBringsThemBack();
    void arrowsWithoutSelectionMoveTheFirstRow();
    void findGoesToTheFirstNameThatBeginsSo();
    void saveQueuesEachPersonalTextAndEmptiesTheStaging();
    void blankNumbersAreDroppedAndCounted();
    void badNumberStopsTheSaveAndNamesIt();
    void failedSaveWritesNothingAndCanBeRepeated();
    void lengthQuestionJudgesEachPersonalText();
    void saveRefusals_data();
    void saveRefusals();
    void outboxIsRefreshedOnlyWhenIdle();
    void closingEmptiesTheStaging();
    void customerListAndRemindersOpenItWithTheStagedCustomers();

private:
    // Opens a new window and replaces the one held. The new one is constructed before the old one
    // is destroyed, so for a moment both exist.
    TFGroupSend* window();
    QStringList candidateNames() const;
    QStringList stagedNames() const;
    // Writes the customers straight into the staging table without using the window. Call it
    // before window(), so that the staging list finds them when it opens.
    void stage(const QList<int>& customers);

    // The book is declared before the window, so even plain member destruction would take down the
    // window first and the database it reads afterwards.
    std::unique_ptr<ComposeFixture> m_book;
    std::unique_ptr<TFGroupSend> m_window;
    // Directory ids, set anew by init: m_counter lies under m_branch, which lies under m_head, and
    // m_other is a separate root. A subtree filter on m_branch must therefore take m_counter and
    // leave out the other two.
    int m_head = 0, m_branch = 0, m_counter = 0, m_other = 0;
};

void GroupSendTest::init()
{
    // The 30 seconds matter: they show whether a time limit is cut down to the full minute or
    // keeps its seconds.
    Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(12, 0, 30)));
    m_book = std::make_unique<ComposeFixture>();
    m_head = CustomerFixture::addDirectory(QStringLiteral("总部"));
    // The second argument is the parent directory; without it the directory becomes a root.
    m_branch = CustomerFixture::addDirectory(QStringLiteral("分店"), m_head);
    m_counter = CustomerFixture::addDirectory(QStringLiteral("柜台"), m_branch);
    m_other = CustomerFixture::addDirectory(QStringLiteral("其它"));
}

void GroupSendTest::cleanup()
{
    // The window goes before the book, since its models still refer to the book's database. The
    // global outbox pointer is cleared once the book is gone, so the next test does not start with
    // a stale one.
    m_window.reset();
    m_book.reset();
    FSmsState = nullptr;
    Clock::reset();
}

TFGroupSend* GroupSendTest::window()
{
    m_window = std::make_unique<TFGroupSend>();
    // The unique_ptr owns the window. If the form also freed itself on closing, tests that close
    // it or answer the last question with No would delete it twice.
    m_window->setFreeOnClose(false);
    return m_window.get();
}

QStringList GroupSendTest::candidateNames() const
{
    // The candidates are counted on a worker.
    if (!waitCounted(m_window.get()))
        qWarning("the candidates were never counted");
    // A count that never arrives only logs a warning; the names are then taken from whatever rows
    // the model holds, and the comparison in the test decides.
    QStringList names;
    for (int row = 0; row < m_window->candidates()->rowCount(); ++row)
        names << m_window->candidates()->value(row, QStringLiteral("CustomName")).toString();
    // Sorted by character code, so expectations do not depend on the order in the grid. That is
    // why the expected lists read 丙 (U+4E19), 乙 (U+4E59), 甲 (U+7532) and not in the order of
    // insertion.
    names.sort();
    return names;
}

QStringList GroupSendTest::stagedNames() const
{
    QStringList names;
    for (int row = 0; row < m_window->staged()->rowCount(); ++row)
        names << m_window->staged()->value(row, QStringLiteral("CustomName")).toString();
    names.sort();
    return names;
}

void GroupSendTest::stage(const QList<int>& customers)
{
    // The number of rows staged must equal the number of ids passed, so a customer who is skipped
    // shows up here and not as a puzzling result later on.
    QVERIFY(GroupSendQueries::stageCustomers(ComposeFixture::db(), customers) == customers.size());
}

void GroupSendTest::sentLogBoundIsTheMinuteCount()
{
    // DateDiff('n', t, now) <= h * 60 counts minute boundaries: with h = 0 the current minute still counts.
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0, 30));
    // 24 hours before 12:00:30 is 12:00:30 the day before, cut to 12:00:00. An entry at 12:00:00
    // is 1440 minute boundaries away and still counts; one at 11:59:59 is 1441 away and does not.
    QCOMPARE(GroupSendQueries::sentSince(now, 24), QDateTime(QDate(2024, 5, 9), QTime(12, 0)));
    QCOMPARE(GroupSendQueries::sentSince(now, 0), QDateTime(QDate(2024, 5, 10), QTime(12, 0)));
}

void GroupSendTest::candidatesLeaveOutStagedQueuedAndRecentlySent()
{
    // Each customer below stands for one reason to be in or out, told apart by number, since the
    // sent log and the queue are matched by mobile number and not by customer.
    const QDateTime now = Clock::now();
    CustomerFixture::addCustomer(QStringLiteral("甲25小时"), m_head, {{"mobileNo", "13900000001"}});
    CustomerFixture::addCustomer(QStringLiteral("乙23小时"), m_head, {{"mobileNo", "13900000002"}});
    CustomerFixture::addCustomer(QStringLiteral("丙失败23小时"), m_head, {{"mobileNo", "13900000003"}});
    CustomerFixture::addCustomer(QStringLiteral("丁待发"), m_head, {{"mobileNo", "13900000004"}});
    const int staged = CustomerFixture::addCustomer(QStringLiteral("戊已选"), m_head, {{"mobileNo", "13900000005"}});
    // An empty number keeps a customer out whatever the hours are set to.
    CustomerFixture::addCustomer(QStringLiteral("己无手机"), m_head, {{"mobileNo", ""}});
    CustomerFixture::addCustomer(QStringLiteral("庚"), m_head, {{"mobileNo", "13900000007"}});
    CustomerFixture::addCustomer(QStringLiteral("辛本分钟"), m_head, {{"mobileNo", "13900000008"}});
    ComposeFixture::addSent(QStringLiteral("13900000001"), now.addSecs(-25 * 3600));
    ComposeFixture::addSent(QStringLiteral("13900000002"), now.addSecs(-23 * 3600));
    // Logged as a failed send. It blocks the number just as a successful one does, so 丙 is missing
    // from the first list although nothing reached him.
    ComposeFixture::addSent(QStringLiteral("13900000003"), now.addSecs(-23 * 3600), false);
    ComposeFixture::addSent(QStringLiteral("13900000008"), QDateTime(QDate(2024, 5, 10), QTime(12, 0, 5)));
    // A queued number stays out, however old.
    ComposeFixture::addQueued(QStringLiteral("13900000004"), QStringLiteral("早就排队了"));
    stage({staged});

    window();
    // With the hours the window opens with, a send 25 hours ago no longer blocks and one 23 hours
    // ago still does.
    QCOMPARE(candidateNames(), (QStringList {QStringLiteral("庚"), QStringLiteral("甲25小时")}));
    // The limit moves back to 06:00 on the 9th. 甲 was sent to at 11:00:30 that day, which is now
    // inside the period, so only 庚, who has no log entry, remains.
    m_window->SE_Hour->setValue(30);
    QCOMPARE(candidateNames(), QStringList {QStringLiteral("庚")});
    // The limit is now 12:00:00 today. 辛 was sent to at 12:00:05 and stays out, while 甲, 乙 and 丙
    // come back. The queued, the staged and the blank number stay out, as the hours do not apply
    // to them.
    m_window->SE_Hour->setValue(0);
    QCOMPARE(candidateNames(),
        (QStringList {QStringLiteral("丙失败23小时"), QStringLiteral("乙23小时"), QStringLiteral("庚"),
            QStringLiteral("甲25小时")}));
    QCOMPARE(child<QLabel>(m_window.get(), "lblCount")->text(), QStringLiteral("记录数：4"));
    // This field counts the staging list, not the candidates: one customer was staged before
    // opening.
    QCOMPARE(child<QLineEdit>(m_window.get(), "E_recCount")->text(), QStringLiteral("1"));
    VERIFY_MESSAGES(m_book->messages());
}

void GroupSendTest::candidatesAreCountedOnAWorker()
{
    // The number of customers present before each insert becomes the last digit, so the three
    // numbers differ and no log entry or queue row could hit two of them.
    for (const char* name : {"甲", "乙", "丙"})
        CustomerFixture::addCustomer(QString::fromUtf8(name), m_head,
            {{"mobileNo", QStringLiteral("1390000000%1").arg(CustomerFixture::count(
                              QStringLiteral("select count(*) from S_CustomInfo")))}});
    // A send to a number that none of these customers has: the log is not empty, yet nobody is
    // left out.
    ComposeFixture::addSent(QStringLiteral("13700000000"), Clock::now().addSecs(-3600));
    // The log has to be listening before the window is built, or the statements run while it opens
    // would be missed.
    StatementLog log(ComposeFixture::db());
    window();
    // There at once, counting: no rows yet, a line over them that says so, the busy cursor over the window.
    QVERIFY(m_window->candidateGrid()->isCounting());
    QCOMPARE(m_window->candidates()->rowCount(), 0);
    QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(child<QLabel>(m_window.get(), "lblCount")->text(), QStringLiteral("记录数："));
    // A find asked for meanwhile is done once they are in.
    m_window->findChild<QLineEdit*>(QStringLiteral("E_name"))->setText(QStringLiteral("乙"));
    // Called while there are no rows to search. The request has to be kept until the count is in,
    // which the current row checked further down proves.
    m_window->findClick();
    QVERIFY(waitCounted(m_window.get()));
    QCOMPARE(candidateNames(), (QStringList {QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")}));
    QCOMPARE(child<QLabel>(m_window.get(), "lblCount")->text(), QStringLiteral("记录数：3"));
    QCOMPARE(m_window->candidates()
                 ->value(m_window->candidateGrid()->currentRow(), QStringLiteral("CustomName"))
                 .toString(),
        QStringLiteral("乙"));
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // The window's connection reads pages of candidates; it counts them only to find a name (the find's own work).
    for (const QString& sql : log.containing(QStringLiteral("S_SmsLog")))
        QVERIFY2(!sql.contains(QLatin1String("count("), Qt::CaseInsensitive)
                || sql.contains(QLatin1String("CustomName <")),
            qPrintable(sql));
}

void GroupSendTest::directoryTakesItsSubtreeAndCarrierNarrows()
{
    CustomerFixture::addCustomer(QStringLiteral("总部甲"), m_head, {{"mobileNo", "13900000001"}, {"MobileType", "移动"}});
    CustomerFixture::addCustomer(QStringLiteral("分店乙"), m_branch, {{"mobileNo", "13000000002"}, {"MobileType", "联通"}});
    CustomerFixture::addCustomer(QStringLiteral("柜台丙"), m_counter, {{"mobileNo", "13900000003"}, {"MobileType", "移动"}});
    CustomerFixture::addCustomer(QStringLiteral("其它丁"), m_other, {{"mobileNo", "13000000004"}, {"MobileType", "联通"}});
    window();
    // With no directory and no carrier chosen, all customers are candidates, including those under
    // the separate root.
    QCOMPARE(candidateNames().size(), 4);
    // Choosing the branch takes the branch and the counter below it, but neither its parent nor
    // the other root.
    m_window->chooseDirectory(m_branch);
    QCOMPARE(candidateNames(), (QStringList {QStringLiteral("分店乙"), QStringLiteral("柜台丙")}));
    QCOMPARE(child<QComboBox>(m_window.get(), "cbbDir")->currentData().toInt(), m_branch);
    m_window->chooseCarrier(QStringLiteral("联通"));
    // Both filters apply together: 柜台丙 is in the subtree but has another carrier, and 其它丁 has the
    // carrier but is outside the subtree.
    QCOMPARE(candidateNames(), QStringList {QStringLiteral("分店乙")});
    // "所有未发客户" forgets the directory, not the carrier.
    child<QPushButton>(m_window.get(), "btnAll")->click();
    QCOMPARE(candidateNames(), (QStringList {QStringLiteral("其它丁"), QStringLiteral("分店乙")}));
    QCOMPARE(child<QComboBox>(m_window.get(), "cbbDir")->currentText(), QStringLiteral("请选择目录"));
    // "全部" lifts the carrier filter. The head directory then gives its own customer plus those of
    // branch and counter, three in all.
    m_window->chooseCarrier(QStringLiteral("全部"));
    m_window->chooseDirectory(m_head);
    QCOMPARE(candidateNames().size(), 3);
}

void GroupSendTest::movingStagesTheCustomersAndRemovingBringsThemBack()
{
    CustomerFixture::addCustomer(QStringLiteral("张三"), m_head,
        {{"mobileNo", "13900000001"}, {"MobileType", "移动"}, {"CustomPosition", "经理"}, {"CustomSex", "男"},
            {"MyField10", "三哥"}, {"NowPoint", 12.5}});
    CustomerFixture::addCustomer(QStringLiteral("李四"), m_branch, {{"mobileNo", "13900000002"}});
    CustomerFixture::addCustomer(QStringLiteral("王五"), m_branch, {{"mobileNo", "13900000003"}});
    // The candidates must be in before findRow can look for a name among them.
    counted(window());
    // Nothing selected: the current row moves.
    m_window->candidateGrid()->setCurrentRow(m_window->candidates()->findRow(QStringLiteral("CustomName"),
        QStringLiteral("张三")));
    m_window->addClick();
    // After a move both lists are read anew: the customer is in the staging list and, being
    // staged, no longer a candidate.
    QCOMPARE(stagedNames(), QStringList {QStringLiteral("张三")});
    QCOMPARE(candidateNames(), (QStringList {QStringLiteral("李四"), QStringLiteral("王五")}));
    const PagedQueryModel* s = m_window->staged();
    // Staging copies customer data into columns of its own: the directory by name, MyField10 as
    // StrDef1, and the points as StrDef2, as text with two decimals, so 12.5 becomes 12.50.
    QCOMPARE(s->value(0, QStringLiteral("nodeName")).toString(), QStringLiteral("总部"));
    QCOMPARE(s->value(0, QStringLiteral("CustomPosition")).toString(), QStringLiteral("经理"));
    QCOMPARE(s->value(0, QStringLiteral("StrDef1")).toString(), QStringLiteral("三哥"));
    QCOMPARE(s->value(0, QStringLiteral("StrDef2")).toString(), QStringLiteral("12.50"));
    // Takes all remaining candidates without regard to the selection; the two left join the one
    // already staged.
    m_window->addAllClick();
    QCOMPARE(stagedNames().size(), 3);
    QCOMPARE(candidateNames(), QStringList());
    QCOMPARE(child<QLineEdit>(m_window.get(), "E_recCount")->text(), QStringLiteral("3"));
    // Two selected staging rows go back.
    QTableView* staged = m_window->stagingGrid()->view();
    // selectRow may replace the selection, so the second row is added through the selection model
    // with Select and Rows, which leaves the first one selected.
    staged->selectRow(0);
    staged->selectionModel()->select(staged->model()->index(1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_window->removeClick();
    // Three were staged and two went back, so one is left here and two are candidates again.
    QCOMPARE(stagedNames().size(), 1);
    QCOMPARE(candidateNames().size(), 2);
    m_window->removeAllClick();
    QCOMPARE(stagedNames(), QStringList());
    QCOMPARE(candidateNames().size(), 3);
}

void GroupSendTest::arrowsWithoutSelectionMoveTheFirstRow()
{
    CustomerFixture::addCustomer(QStringLiteral("张三"), m_head, {{"mobileNo", "13900000001"}});
    CustomerFixture::addCustomer(QStringLiteral("李四"), m_head, {{"mobileNo", "13900000002"}});
    CustomerFixture::addCustomer(QStringLiteral("王五"), m_head, {{"mobileNo", "13900000003"}});
    // The window is really shown and exposed here, because the point is the state the user meets
    // on opening: a list with rows and nothing selected.
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->candidateGrid()->selectedRows().isEmpty());
    // Waits for the count and then reads row 0 in grid order. The sorted names of candidateNames
    // would not tell which customer is on top.
    const auto firstCandidate = [this] {
        counted(m_window.get());
        return m_window->candidates()->value(0, QStringLiteral("CustomName")).toString();
    };
    // As the list opened, and again as it is read anew after each move.
    const QString first = firstCandidate();
    child<QPushButton>(m_window.get(), "BB_Add")->click();
    QCOMPARE(stagedNames(), QStringList {first});
    // The list was read again after the move, so another customer is now on top. A second click
    // has to take that one and not depend on the row remembered from before.
    const QString second = firstCandidate();
    QVERIFY(second != first);
    child<QPushButton>(m_window.get(), "BB_Add")->click();
    QCOMPARE(stagedNames().size(), 2);
    QVERIFY(stagedNames().contains(second));
    QCOMPARE(candidateNames().size(), 1);
    // The staging list too.
    const QString back = m_window->staged()->value(0, QStringLiteral("CustomName")).toString();
    // The same rule the other way: with nothing selected, the top staged row goes back and must
    // turn up among the candidates.
    child<QPushButton>(m_window.get(), "BB_Del")->click();
    QCOMPARE(stagedNames().size(), 1);
    QVERIFY(!stagedNames().contains(back));
    QVERIFY(candidateNames().contains(back));
    m_window->hide();
}

void GroupSendTest::findGoesToTheFirstNameThatBeginsSo()
{
    // The names mix case on purpose. All share one number, which does not keep any of them off the
    // list.
    for (const char* name : {"赵六", "Bob", "alice", "Anna", "Alex"})
        CustomerFixture::addCustomer(QString::fromUtf8(name), m_head, {{"mobileNo", "13900000001"}});
    counted(window());
    auto* name = child<QLineEdit>(m_window.get(), "E_name");
    name->setText(QStringLiteral("al"));
    // The Return key in the name field starts the find; the later searches call findClick
    // directly, so both ways in are covered.
    QTest::keyClick(name, Qt::Key_Return);
    const int row = m_window->candidateGrid()->currentRow();
    // Both Alex and alice begin with "al" when case is ignored. Alex comes first by name, although
    // alice was added earlier.
    QCOMPARE(m_window->candidates()->value(row, QStringLiteral("CustomName")).toString(), QStringLiteral("Alex"));
    name->setText(QStringLiteral("an"));
    m_window->findClick();
    QCOMPARE(m_window->candidates()->value(m_window->candidateGrid()->currentRow(), QStringLiteral("CustomName"))
                 .toString(),
        QStringLiteral("Anna"));
    // No such name: the cursor stays.
    name->setText(QStringLiteral("zz"));
    m_window->findClick();
    QCOMPARE(m_window->candidates()->value(m_window->candidateGrid()->currentRow(), QStringLiteral("CustomName"))
                 .toString(),
        QStringLiteral("Anna"));
}

void GroupSendTest::saveQueuesEachPersonalTextAndEmptiesTheStaging()
{
    // Three customers for three ways to fill in the salutation: by surname and sex, by the
    // customer's own form of address in MyField10, and by a name with neither to go on.
    const int a = CustomerFixture::addCustomer(QStringLiteral("王小明"), m_head,
        {{"mobileNo", "13900000001"}, {"MobileType", "移动"}, {"CustomSex", "女"}, {"NowPoint", 12.5}});
    // The blanks around the number are trimmed on the way to the queue. MyField10 holds a form of
    // address, which goes before the chosen style, so the text begins with 四哥 and not with a
    // title.
    const int b = CustomerFixture::addCustomer(QStringLiteral("李四"), m_branch,
        {{"mobileNo", " 13000000002 "}, {"MobileType", "联通"}, {"CustomSex", "男"}, {"MyField10", "四哥"}});
    // A MyField10 of blanks counts as none, and without a sex no title is added, so the salutation
    // is just 赵.
    const int c = CustomerFixture::addCustomer(QStringLiteral("赵"), m_counter,
        {{"mobileNo", "13300000003"}, {"MobileType", "电信"}, {"MyField10", "   "}, {"NowPoint", 3}});
    stage({a, b, c});
    m_book->makeOutbox();
    window();
    // Once a style is picked, the text that nobody has touched yet already holds the mark ?%?, the
    // place where each customer's salutation goes.
    m_window->cxCB_head->setCurrentIndex(SmsCompose::SurnameMissMister);
    QCOMPARE(m_window->M_sms->toPlainText(), QStringLiteral("?%?"));
    m_window->M_sms->setPlainText(QStringLiteral("?%?您好，您的积分是[积分]。"));
    // Scripted before the save, because the question is asked inside saveClick. No means nothing
    // more is to be added, which ends the window with mrOk.
    m_book->messages().expect(
        MsgIcon::Question, QStringLiteral("短信添加到待发送列表完成，共3条记录。\r\n\r\n继续添加吗？"), mrNo);
    QVERIFY(m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // Each row reads number, text, name, directory, carrier, in the order the customers were
    // staged. [积分] becomes the customer's points with two decimals, and points never set give
    // 0.00.
    QCOMPARE(ComposeFixture::queueRows(),
        (QStringList {QStringLiteral("13900000001|王小姐您好，您的积分是12.50。|王小明|总部|移动"),
            QStringLiteral("13000000002|四哥您好，您的积分是0.00。|李四|分店|联通"),
            QStringLiteral("13300000003|赵您好，您的积分是3.00。|赵|柜台|电信")}));
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from Ready_sms where WhoSend = '默认'")), 3);
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), 0);
    QCOMPARE(m_window->result(), int(mrOk));
    // The outbox is idle, so the save also has it load the new rows.
    QCOMPARE(m_book->outboxRows(), 3);
}

void GroupSendTest::blankNumbersAreDroppedAndCounted()
{
    // Rows as another opener stages them: one number of blanks, one without any.
    QVERIFY(Db::exec(ComposeFixture::db(),
        QStringLiteral("insert into Temp_Ready_sms (mobileNo, CustomName) values ('13900000001', '甲'), ('   ', '乙'), "
                       "(null, '丙')")));
    window();
    m_window->M_sms->setPlainText(QStringLiteral("周末店庆"));
    // The order of the boxes is part of the check: first the question about the missing
    // salutation, where No means carry on, then the report on dropped numbers, then the closing
    // question.
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("您没有使用称呼。插入称呼，短信效果将更好。\r\n返回修改短信内容吗？"),
            mrNo)
        .expect(MsgIcon::Information, QStringLiteral("有2条待发手机号码为空记录，已删除。"))
        .expect(MsgIcon::Question, QStringLiteral("短信添加到待发送列表完成，共1条记录。\r\n\r\n继续添加吗？"), mrYes);
    QVERIFY(m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // Blanks and null both count as no number, so two of three rows are gone. Directory and
    // carrier are empty because the insert above named neither.
    QCOMPARE(ComposeFixture::queueRows(), QStringList {QStringLiteral("13900000001|周末店庆|甲||")});
    // "继续添加" keeps the window open with an empty staging list.
    QCOMPARE(m_window->staged()->rowCount(), 0);
}

void GroupSendTest::badNumberStopsTheSaveAndNamesIt()
{
    const int good = CustomerFixture::addCustomer(QStringLiteral("甲"), m_head, {{"mobileNo", "13900000001"}});
    // Twelve characters with a quote and a letter in them. The warning has to show the number
    // exactly as it is stored.
    const int bad = CustomerFixture::addCustomer(QStringLiteral("张三"), m_head, {{"mobileNo", "1391234567'a"}});
    // This one has eleven digits, but a carriage return sits among them. Only blanks at the ends
    // are trimmed, so the number is still refused.
    const int bad2 = CustomerFixture::addCustomer(QStringLiteral("李四"), m_head, {{"mobileNo", "139\r12345678"}});
    stage({good, bad, bad2});
    window();
    m_window->cxCB_head->setCurrentIndex(SmsCompose::NameOnly);
    // Only the first bad number is named, with its customer; the rest are covered by the count of
    // two.
    m_book->messages().expect(MsgIcon::Warning,
        QStringLiteral("手机号码必须为11位数字:1391234567'a（张三）\r\n\r\n待发列表中共有2个手机号码有错误，请移除后再保存。"));
    QVERIFY(!m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    // One bad number holds up the whole save: the good customer is not queued either, and no
    // finished text is left in the staging rows.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from Temp_Ready_sms where SmsInfo is null")), 3);
}

void GroupSendTest::failedSaveWritesNothingAndCanBeRepeated()
{
    const int a = CustomerFixture::addCustomer(QStringLiteral("王小明"), m_head, {{"mobileNo", "13900000001"}});
    const int b = CustomerFixture::addCustomer(QStringLiteral("李四"), m_head, {{"mobileNo", "13900000002"}});
    // Staged first and without a number, so the save has a row to drop before it reaches the
    // queue.
    QVERIFY(Db::exec(ComposeFixture::db(),
        QStringLiteral("insert into Temp_Ready_sms (mobileNo, CustomName) values ('', '空号')")));
    stage({a, b});
    // The second queue row fails, as a full disk would.
    QVERIFY(Db::exec(ComposeFixture::db(),
        QStringLiteral("create trigger full_disk before insert on Ready_sms when "
                       "(select count(*) from Ready_sms) >= 1 begin select raise(abort, '磁盘已满'); end")));
    window();
    m_window->cxCB_head->setCurrentIndex(SmsCompose::NameOnly);
    m_window->M_sms->setPlainText(QStringLiteral("?%?您好"));
    // Only the beginning is compared, because the database layer may add text of its own after the
    // trigger's message.
    m_book->messages().expectPrefix(MsgIcon::None, QStringLiteral("磁盘已满"));
    QVERIFY(!m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // The trigger lets the first row in and aborts on the second, so an empty queue proves that
    // the first was rolled back as well.
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    // Still three: the removal of the blank number is undone along with the rest. No report of
    // dropped rows was shown either, since that comes only after a save that went through.
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), 3);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from Temp_Ready_sms where SmsInfo is null")), 3);

    QVERIFY(Db::exec(ComposeFixture::db(), QStringLiteral("drop trigger full_disk")));
    // Starts a new script for the second try. The same window is used again, so the failure must
    // have left its text, style and staging list usable.
    m_book->messages().clear();
    m_book->messages()
        .expect(MsgIcon::Information, QStringLiteral("有1条待发手机号码为空记录，已删除。"))
        .expect(MsgIcon::Question, QStringLiteral("短信添加到待发送列表完成，共2条记录。\r\n\r\n继续添加吗？"), mrNo);
    QVERIFY(m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows(),
        (QStringList {QStringLiteral("13900000001|王小明您好|王小明|总部|"), QStringLiteral("13900000002|李四您好|李四|总部|")}));
}

void GroupSendTest::lengthQuestionJudgesEachPersonalText()
{
    const int a = CustomerFixture::addCustomer(QStringLiteral("王小明"), m_head,
        {{"mobileNo", "13900000001"}, {"CustomSex", "男"}});
    const int b = CustomerFixture::addCustomer(QStringLiteral("李"), m_head, {{"mobileNo", "13900000002"}});
    stage({a, b});
    window();
    m_window->cxCB_head->setCurrentIndex(SmsCompose::NameMissMister);
    // 69 characters as written: one message; 王小明先生 makes it 71.
    const QString text = QStringLiteral("?%?") + QString(66, QChar(0x597D));
    m_window->M_sms->setPlainText(text);
    // 李 replaces the three-character mark with a name of one, so that text stays under 70 and only
    // 王小明 is counted. No gives up the save before anything is queued or removed from staging.
    m_book->messages().expect(MsgIcon::Question,
        QStringLiteral("中文短信内容超过70字将分批发送，继续吗？\r\n\r\n共有1位客户的短信将分批发送。"), mrNo);
    QVERIFY(!m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), 2);
}

void GroupSendTest::saveRefusals_data()
{
    // Each row gives the state before the save, the one box expected, and the text that must be in
    // the editor afterwards. Style 0 means no salutation.
    QTest::addColumn<bool>("staged");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("textAfter");
    // The text here has no salutation either, yet only the missing customers are reported: that
    // check comes before the question about salutations.
    QTest::newRow("nobody staged") << false << 0 << "你好" << int(MsgIcon::Warning)
                                   << "不能发送消息。\n\r\n\r必须选择客户。"
                                   << "你好";
    QTest::newRow("no text") << true << 0 << "" << int(MsgIcon::Warning) << "不能发送消息。\n\r\n\r必须填写短信内容。"
                             << "";
    QTest::newRow("style without mark") << true << int(SmsCompose::NameOnly) << "你好" << int(MsgIcon::Warning)
                                        << "您选择了称呼，但短信正文没有字符串?%?，请核对！"
                                        << "你好";
    // The full-width mark is recognised and rewritten in plain characters in the editor, even
    // though the save is refused; hence the different text afterwards.
    QTest::newRow("mark without style, written full-width")
        << true << 0 << QStringLiteral("？％？你好") << int(MsgIcon::Warning)
        << "您没有选择称呼类型，但短信正文包含有字符串?%?，请核对！"
        << "?%?你好";
    QTest::newRow("back to editing") << true << 0 << "你好" << int(MsgIcon::Question)
                                     << "您没有使用称呼。插入称呼，短信效果将更好。\r\n返回修改短信内容吗？"
                                     << "你好";
}

void GroupSendTest::saveRefusals()
{
    QFETCH(bool, staged);
    QFETCH(int, style);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(QString, message);
    QFETCH(QString, textAfter);
    if (staged)
        stage({CustomerFixture::addCustomer(QStringLiteral("甲"), m_head, {{"mobileNo", "13900000001"}})});
    window();
    // Style before text: picking a style can write the mark into the text, and setting the text
    // afterwards leaves exactly what the row asks for.
    m_window->cxCB_head->setCurrentIndex(style);
    m_window->M_sms->setPlainText(text);
    // The answer matters for the question, where Yes means going back to editing and so makes the
    // save return false like the warnings do.
    m_book->messages().expect(MsgIcon(icon), message, mrYes);
    QVERIFY(!m_window->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(m_window->M_sms->toPlainText(), textAfter);
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    // A refusal leaves the staging list as it was, so the user can correct the text and save
    // again.
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), staged ? 1 : 0);
}

void GroupSendTest::outboxIsRefreshedOnlyWhenIdle()
{
    TFSmsState* outbox = m_book->makeOutbox();
    stage({CustomerFixture::addCustomer(QStringLiteral("甲"), m_head, {{"mobileNo", "13900000001"}})});
    // While a run sends, the start button is off: the rows are only flagged for the run.
    outbox->BB_DealSms->setEnabled(false);
    window();
    m_window->M_sms->setPlainText(QStringLiteral("通知"));
    // Answers each box with No: carry on without a salutation, and add nothing more afterwards. It
    // stays in force for the second save too.
    m_book->messages().allowOthers(mrNo);
    QVERIFY(m_window->saveClick());
    // The queue has its row by now, but the outbox list does not show it.
    QCOMPARE(m_book->outboxRows(), 0);
    outbox->BB_DealSms->setEnabled(true);
    stage({CustomerFixture::addCustomer(QStringLiteral("乙"), m_head, {{"mobileNo", "13900000002"}})});
    window();
    m_window->M_sms->setPlainText(QStringLiteral("通知"));
    QVERIFY(m_window->saveClick());
    // The refresh reads the whole queue, so 甲 from the first save appears together with 乙.
    QCOMPARE(m_book->outboxRows(), 2);
}

void GroupSendTest::closingEmptiesTheStaging()
{
    stage({CustomerFixture::addCustomer(QStringLiteral("甲"), m_head, {{"mobileNo", "13900000001"}})});
    window();
    m_window->show();
    QCOMPARE(m_window->staged()->rowCount(), 1);
    // Closing without saving drops the staged customers and queues nothing, so the next opener
    // starts from an empty list.
    m_window->close();
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), 0);
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
}

void GroupSendTest::customerListAndRemindersOpenItWithTheStagedCustomers()
{
    MessageCommands::install();
    CustomerFixture::addCustomer(QStringLiteral("甲"), m_head, {{"mobileNo", "13900000001"}});
    CustomerFixture::addCustomer(QStringLiteral("乙"), m_head, {{"mobileNo", "13900000002"}});
    CustomerFixture::addCustomer(QStringLiteral("丙"), m_head, {{"mobileNo", "13900000003"}});
    auto* list = new TFSearchPerson;
    list->setFreeOnClose(false);
    // The list was told not to free itself, so this pointer is its only owner.
    const std::unique_ptr<TFSearchPerson> owned(list);
    list->show();
    list->grid()->selectAllRows();
    QStringList staged;
    QString owner;
    // Armed before the menu click, because that call does not return until the modal window is
    // closed. The callback runs inside it, copies what it needs while the window exists, and has
    // to close it so that the test can go on.
    ModalDriver::whenModal<TFGroupSend>([&](TFGroupSend* send) {
        for (int row = 0; row < send->staged()->rowCount(); ++row)
            staged << send->staged()->value(row, QStringLiteral("CustomName")).toString();
        owner = QString::fromLatin1(send->parentWidget()->metaObject()->className());
        send->close();
    });
    list->groupSmsMenuClick();
    // Tells a window that never appeared from one that opened with the wrong customers.
    QVERIFY(!ModalDriver::timedOut());
    staged.sort();
    QCOMPARE(staged, (QStringList {QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")}));
    // The list that opened the window must be its parent widget, so the window is modal over the
    // right form.
    QCOMPARE(owner, QStringLiteral("TFSearchPerson"));
    QCOMPARE(GroupSendQueries::stagedCount(ComposeFixture::db()), 0);

    // The pending-reminder window opens it the same way, over the rows it staged.
    RoomLinks::installFollowupMessages();
    // The link has to be installed before the reminder side can open the window; this confirms
    // that it is.
    QVERIFY(FollowupLinks::hasGroupSend());
    const int ding = CustomerFixture::addCustomer(QStringLiteral("丁"), m_head, {{"mobileNo", "13900000004"}});
    // Starts at -1, so a callback that never ran cannot pass for an empty staging list.
    int rows = -1;
    ModalDriver::whenModal<TFGroupSend>([&](TFGroupSend* send) {
        rows = send->staged()->rowCount();
        send->close();
    });
    QWidget reminders;
    FollowupLinks::openGroupSend(&reminders, {ding});
    QVERIFY(!ModalDriver::timedOut());
    // Only 丁 is there: the three customers from the first opening went when that window closed.
    QCOMPARE(rows, 1);
}

// The class is declared in a source file, so the moc output has to be included at the end for its
// signals and slots to be built.
ORVANE_TEST_CLASS(GroupSendTest)
#include "tst_groupsend.moc"

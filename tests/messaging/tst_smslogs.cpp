/*
 * Runs the received log TFRecieveSms, the sent log TFLogQry and the ways into them from the
 * customer card and the main window against a database made for each test. Rows are stored through
 * the fixtures at times relative to m_now, the windows are filtered or clicked, and the result is
 * read from their models, from SQL or from the windows they open. The clock is fixed, so "today"
 * and "this week" mean the same on every run. Expected messages and handlers for modal windows
 * have to be in place before the click that needs them.
 */
#include "core/MainUnit.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "messaging/LogQry.h"
#include "messaging/MessageCommands.h"
#include "messaging/ParentSms.h"
#include "messaging/SendOneSMS.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/ComposeFixture.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

/** The received and sent logs against a real book, and the customer card's way into them. */
class SmsLogsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void receivedFiltersAreBoundAndListNewestFirst();
    void clickingAnUnreadMessageReadsItOnce();
    void replyForwardAndViewOpenTheComposeWindow();
    void receivedDeletionAsksFirst();
    void senderIsLookedUpInTheBook();
    void sendersListHoldsOnlyThatNumber();
    void senderIsCopiedIntoANewCard();

    void sentFiltersAndFailedRowsInRed();
    void sentLogShowsEveryTextWhole();
    void retryQueuesFailedSendsOnly();
    void retryOfSuccessfulSendsTellsNobody();
    void retryWithoutSelectionTakesTheFirstRow();
    void retryRefusesTextsAnOlderLogCut();
    void retryIsAllOrNothing_data();
    void retryIsAllOrNothing();
    void clearingAsksWithTheCountAndNoAsDefault();
    void escapeClosesWithoutClearing();
    void sentDeletionNeedsNoQuestion();
    void denyFlagTakesExportAndPrint();
    void printPreviewShowsTheList();

    void cardOpensItsCustomersMessages();
    void cardWithoutMobileRefusesTheLogs();
    void mainWindowCountersOpenTheirPeriod();

private:
    QStringList sentNumbers(TFLogQry& log) const;
    QStringList receivedTexts(TFRecieveSms& log) const;
    void select(DataGrid* grid, const QList<int>& rows);

    // Owns the test database and the scripted message boxes; the logs read from it as soon as they
    // are constructed.
    std::unique_ptr<ComposeFixture> m_book;
    // The fixed present, noon on 10 May 2024. Test rows are placed by their distance from it,
    // which also decides their place in the lists.
    QDateTime m_now;
};

// The clock is fixed before the fixture and the windows are made, so that none of them sees the
// real time. install() registers the message commands; the customer card and the main window reach
// the message windows through commands.
void SmsLogsTest::init()
{
    m_now = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
    Clock::setFixed(m_now);
    m_book = std::make_unique<ComposeFixture>();
    MessageCommands::install();
}

void SmsLogsTest::cleanup()
{
    m_book.reset();
    // A global that would otherwise carry over into the next test.
    FSmsState = nullptr;
    Clock::reset();
}

// Numbers in the order of the list, not sorted, so that comparisons check the newest-first order
// as well. Used on windows a test made and on those opened by a command.
QStringList SmsLogsTest::sentNumbers(TFLogQry& log) const
{
    QStringList numbers;
    for (int row = 0; row < log.model()->rowCount(); ++row)
        numbers << log.model()->value(row, QStringLiteral("MobileNo")).toString();
    return numbers;
}

// The counterpart for the received log: texts in list order.
QStringList SmsLogsTest::receivedTexts(TFRecieveSms& log) const
{
    auto* model = log.grid()->pagedModel();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->value(row, QStringLiteral("sms_content")).toString();
    return texts;
}

// Selects exactly these rows, as a user would with Ctrl held down. The list must not be empty, as
// its last entry becomes the current row.
void SmsLogsTest::select(DataGrid* grid, const QList<int>& rows)
{
    QTableView* view = grid->view();
    // The current row first: moving it clears the selection.
    grid->setCurrentRow(rows.last());
    // Drops whatever selection came with the new current row, so that only the rows added below
    // count.
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(
            view->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void SmsLogsTest::receivedFiltersAreBoundAndListNewestFirst()
{
    // The three times lie on the edges of the filter: three days back, the last second of
    // yesterday and the first second of today.
    const QDate d = m_now.date();
    ComposeFixture::addReceived(QStringLiteral("13900000001"), QDateTime(d.addDays(-3), QTime(9, 0)),
        QStringLiteral("打折50%吗"), false, QStringLiteral("张三"));
    ComposeFixture::addReceived(QStringLiteral("13900000002"), QDateTime(d.addDays(-1), QTime(23, 59, 59)),
        QStringLiteral("打折500元"), false, QStringLiteral("李四"));
    ComposeFixture::addReceived(
        QStringLiteral("13900000003"), QDateTime(d, QTime(0, 0, 0)), QStringLiteral("今天的"), false);
    TFRecieveSms log;
    log.setFreeOnClose(false);
    QCOMPARE(receivedTexts(log),
        (QStringList {QStringLiteral("今天的"), QStringLiteral("打折500元"), QStringLiteral("打折50%吗")}));
    // Only the end date ticked: everything up to the last second of that day.
    log.DTPicker_end->setDate(d.addDays(-1));
    // The tick is what makes the date count. The start date stays unticked, so the period is open
    // at its beginning; 23:59:59 yesterday is in and 00:00:00 today is out.
    log.DTPicker_end->setChecked(true);
    log.BB_query->click();
    QCOMPARE(receivedTexts(log), (QStringList {QStringLiteral("打折500元"), QStringLiteral("打折50%吗")}));
    QCOMPARE(child<QLabel>(&log, "lblCount")->text(), QStringLiteral("总共记录数：2"));
    // "%" is a character to look for, not a wildcard; quotes are values too.
    child<QLineEdit>(&log, "E_content")->setText(QStringLiteral("50%"));
    log.queryClick();
    QCOMPARE(receivedTexts(log), QStringList {QStringLiteral("打折50%吗")});
    child<QLineEdit>(&log, "E_content")->clear();
    // A quote pasted into the SQL would break the statement; bound as a value it simply finds
    // nobody.
    child<QLineEdit>(&log, "E_name")->setText(QStringLiteral("李'"));
    log.queryClick();
    QCOMPARE(receivedTexts(log), QStringList());
    // Part of the name is enough, and it is combined with the number and with the end date still
    // ticked from above.
    child<QLineEdit>(&log, "E_name")->setText(QStringLiteral("李"));
    log.E_num->setText(QStringLiteral("13900000002"));
    log.queryClick();
    QCOMPARE(receivedTexts(log), QStringList {QStringLiteral("打折500元")});
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::clickingAnUnreadMessageReadsItOnce()
{
    const qint64 unread = ComposeFixture::addReceived(QStringLiteral("13900000001"), m_now, QStringLiteral("新"));
    ComposeFixture::addReceived(QStringLiteral("13900000002"), m_now.addSecs(-60), QStringLiteral("旧"), true);
    // The trigger counts every update of the table. isRead alone could not show a second, needless
    // write, as it would still be 1.
    QVERIFY(Db::execScript(ComposeFixture::db(),
        QStringLiteral("create table writes (n integer);\n"
                       "create trigger counted after update on Receive_Sms begin insert into writes values (1); "
                       "end;\n")));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    auto* model = log.grid()->model();
    // Bold marks an unread message. Row 0 is the newest one, the unread message stored above.
    QVERIFY(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->data(model->index(1, 1), Qt::FontRole).value<QFont>().bold());
    // A message already read must cause no write.
    log.cellClick(1);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from writes")), 0);
    log.cellClick(0);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select isRead from Receive_Sms where sms_id = ?"), {unread}), 1);
    QVERIFY(!model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold());
    // The second click on the same row finds it read, so the count stays at 1.
    log.cellClick(0);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from writes")), 1);
}

void SmsLogsTest::replyForwardAndViewOpenTheComposeWindow()
{
    // One minute apart, so "第1条" is the newest and row n holds "第(n+1)条".
    for (int i = 0; i < 3; ++i)
        ComposeFixture::addReceived(
            QStringLiteral("13900000001"), m_now.addSecs(-60 * i), QStringLiteral("第%1条").arg(i + 1));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    // Copies of what the window showed, taken while it was open; the checks run after the command
    // has returned.
    struct Seen
    {
        QString caption, numbers, text;
        bool canSend = false;
    } seen;
    // Registers a handler for one compose window that notes its state and closes it. It is called
    // again before each command, because a command blocks until its window is closed.
    const auto look = [&seen] {
        ModalDriver::whenModal<TFSendOneSms>([&seen](TFSendOneSms* w) {
            seen = {w->windowTitle(), w->E_num->text(), w->M_sms->toPlainText(), w->BB_Save->isEnabled()};
            w->close();
        });
    };
    select(log.grid(), {0, 1, 2});
    look();
    log.replyClick();
    // One number for each selected message, even when the sender is the same.
    QCOMPARE(seen.numbers, QStringLiteral("13900000001;13900000001;13900000001"));
    QCOMPARE(seen.caption, QStringLiteral("单条短信发送"));
    select(log.grid(), {1});
    look();
    log.findChild<QAction*>(QStringLiteral("N_Forward"))->trigger();
    QCOMPARE(seen.caption, QStringLiteral("转发短信"));
    // Forwarding takes over the text but no number, as the new recipient is still to be chosen.
    QCOMPARE(seen.numbers, QString());
    QCOMPARE(seen.text, QStringLiteral("第2条"));
    look();
    log.viewClick();
    QCOMPARE(seen.caption, QStringLiteral("查看短信"));
    QCOMPARE(seen.numbers, QStringLiteral("13900000001"));
    QCOMPARE(seen.text, QStringLiteral("第2条"));
    // The viewed message fills the same window as a new one, so sending must be switched off.
    QVERIFY(!seen.canSend);
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::receivedDeletionAsksFirst()
{
    for (int i = 0; i < 3; ++i)
        ComposeFixture::addReceived(QStringLiteral("13900000001"), m_now.addSecs(-60 * i), QString::number(i));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    // Rows 0 and 2 are chosen with a gap, so the middle text "1" must survive; a deletion of a
    // range would take it too.
    select(log.grid(), {0, 2});
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    log.deleteClick();
    QCOMPARE(receivedTexts(log).size(), 3);
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    log.deleteClick();
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(receivedTexts(log), QStringList {QStringLiteral("1")});
}

// Covers the three outcomes of looking up a number: nobody gives a warning, one customer opens the
// card, several open a list to choose from.
void SmsLogsTest::senderIsLookedUpInTheBook()
{
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    const int one = CustomerFixture::addCustomer(QStringLiteral("张三"), dir, {{"mobileNo", "13900000001"}});
    CustomerFixture::addCustomer(QStringLiteral("李四"), dir, {{"mobileNo", "13900000002"}});
    CustomerFixture::addCustomer(QStringLiteral("李四的妻子"), dir, {{"mobileNo", "13900000002"}});
    // Each message is a minute older than the one before, so the stranger is row 0, the shared
    // number row 1 and the single customer row 2.
    ComposeFixture::addReceived(QStringLiteral("13900000003"), m_now, QStringLiteral("陌生人"));
    ComposeFixture::addReceived(QStringLiteral("13900000002"), m_now.addSecs(-60), QStringLiteral("两人"));
    ComposeFixture::addReceived(QStringLiteral("13900000001"), m_now.addSecs(-120), QStringLiteral("一人"));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    log.grid()->setCurrentRow(0);
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("不存在该客户资料。"));
    log.viewCustomerClick();
    VERIFY_MESSAGES(m_book->messages());

    int shown = 0;
    QString caption;
    // Its values are copied out before the card closes, for the card is not available after
    // viewCustomerClick returns.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        caption = card->windowTitle();
        shown = card->currentCustomId();
        card->close();
    });
    log.grid()->setCurrentRow(2);
    log.viewCustomerClick();
    QCOMPARE(caption, QStringLiteral("客户资料"));
    QCOMPARE(shown, one);

    QStringList listed;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        for (int row = 0; row < list->ADOQry_person()->rowCount(); ++row)
            listed << list->ADOQry_person()->value(row, QStringLiteral("CustomName")).toString();
        list->close();
    });
    log.grid()->setCurrentRow(1);
    log.viewCustomerClick();
    QVERIFY(!ModalDriver::timedOut());
    // Sorted because the order in which the list shows the two customers is not what is tested.
    listed.sort();
    QCOMPARE(listed, (QStringList {QStringLiteral("李四"), QStringLiteral("李四的妻子")}));
}

void SmsLogsTest::sendersListHoldsOnlyThatNumber()
{
    const int dir = CustomerFixture::addDirectory(QStringLiteral("客服"));
    CustomerFixture::addCustomer(QStringLiteral("移动客服"), dir, {{"mobileNo", "10086"}});
    CustomerFixture::addCustomer(QStringLiteral("客服二号"), dir, {{"mobileNo", "10086"}});
    // Numbers that merely hold the sender's are other people's.
    CustomerFixture::addCustomer(QStringLiteral("王五"), dir, {{"mobileNo", "13910086000"}});
    // Misses twice over: "100861" only begins with the number, and the exact match stands in
    // ContactTel, not in mobileNo.
    CustomerFixture::addCustomer(QStringLiteral("赵六"), dir, {{"mobileNo", "100861"}, {"ContactTel", "10086"}});
    ComposeFixture::addReceived(QStringLiteral("10086"), m_now, QStringLiteral("您的话费余额"));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    log.show();
    log.grid()->setCurrentRow(0);
    QStringList listed;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        for (int row = 0; row < list->ADOQry_person()->rowCount(); ++row)
            listed << list->ADOQry_person()->value(row, QStringLiteral("CustomName")).toString();
        list->close();
    });
    auto* view = log.findChild<QAction*>(QStringLiteral("N_ViewCustom"));
    // Checked before trigger(), which would crash on a null action and do nothing on a disabled
    // one.
    QVERIFY(view && view->isEnabled());
    view->trigger();
    QVERIFY(!ModalDriver::timedOut());
    listed.sort();
    QCOMPARE(listed, (QStringList {QStringLiteral("客服二号"), QStringLiteral("移动客服")}));
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::senderIsCopiedIntoANewCard()
{
    ComposeFixture::addReceived(QStringLiteral("13900000009"), m_now, QStringLiteral("你好"), false, QStringLiteral("新朋友"));
    TFRecieveSms log;
    log.setFreeOnClose(false);
    log.grid()->setCurrentRow(0);
    QString caption, name, mobile, directory;
    // Starts as true, so the check below fails if the handler never runs.
    bool mobileEditable = true;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        caption = card->windowTitle();
        name = card->record().text(QStringLiteral("CustomName"));
        mobile = card->record().text(QStringLiteral("mobileNo"));
        // The number comes from the message and is locked on the card, while the directory is
        // still left for the user to choose.
        mobileEditable = child<QLineEdit>(card, "DB_mobileNo")->isEnabled();
        directory = child<QLineEdit>(card, "E_className")->text();
        card->hide();
    });
    log.copyToContactsClick();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(caption, QStringLiteral("编辑人员信息"));
    QCOMPARE(name, QStringLiteral("新朋友"));
    QCOMPARE(mobile, QStringLiteral("13900000009"));
    QVERIFY(!mobileEditable);
    QCOMPARE(directory, QStringLiteral("请选择目录"));
}

void SmsLogsTest::sentFiltersAndFailedRowsInRed()
{
    // The contents differ only in the middle character: as a pattern, "A_" would find "AB1" as
    // well as "A_1".
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now.addDays(-2), true, QStringLiteral("A_1"));
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now.addDays(-1), false, QStringLiteral("AB1"));
    ComposeFixture::addSent(QStringLiteral("13900000003"), m_now, true, QStringLiteral("今天"));
    TFLogQry log;
    log.setFreeOnClose(false);
    QCOMPARE(sentNumbers(log),
        (QStringList {QStringLiteral("13900000003"), QStringLiteral("13900000002"), QStringLiteral("13900000001")}));
    // Row 1 is the failed send. Row 0 has no colour of its own, shown by an invalid QColor, so it
    // keeps the normal look.
    QCOMPARE(log.grid()->cellLook(1, 1, false).foreground, QColor(Qt::red));
    QVERIFY(!log.grid()->cellLook(0, 1, false).foreground.isValid());
    // "否" leaves only the failed sends. It is put back to "所有" below so that the next query is
    // narrowed by the content alone.
    child<QComboBox>(&log, "cbbOk")->setCurrentText(QStringLiteral("否"));
    log.queryClick();
    QCOMPARE(sentNumbers(log), QStringList {QStringLiteral("13900000002")});
    child<QComboBox>(&log, "cbbOk")->setCurrentText(QStringLiteral("所有"));
    // "_" is looked for as itself.
    child<QLineEdit>(&log, "E_content")->setText(QStringLiteral("A_"));
    log.queryClick();
    QCOMPARE(sentNumbers(log), QStringList {QStringLiteral("13900000001")});
    child<QLineEdit>(&log, "E_content")->clear();
    // The start day counts in full: yesterday's row stays, the one from two days ago goes. The end
    // date is not ticked, so the period is open towards the present.
    log.DTPicker_Begin->setDate(m_now.date().addDays(-1));
    log.DTPicker_Begin->setChecked(true);
    log.queryClick();
    QCOMPARE(sentNumbers(log), (QStringList {QStringLiteral("13900000003"), QStringLiteral("13900000002")}));
}

void SmsLogsTest::sentLogShowsEveryTextWhole()
{
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now.addSecs(-3600), true, QStringLiteral("明天到货"),
        QStringLiteral("欧阳明月"));
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now, false, QStringLiteral("您好"));
    TFLogQry log;
    log.setFreeOnClose(false);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // The time of sending with its seconds, the number's kind under its whole title.
    QStringList cut;
    // Tried again until it holds, because column widths settle only once the window has been laid
    // out. The assignment inside the condition keeps the latest finding, so a failure names the
    // texts that were cut.
    QTRY_VERIFY2((cut = GridText::cutShortAnywhere(log.grid())).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

void SmsLogsTest::retryQueuesFailedSendsOnly()
{
    m_book->makeOutbox();
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now.addSecs(-120), true, QStringLiteral("已发"));
    const qint64 failed = ComposeFixture::addSent(
        QStringLiteral("13900000002"), m_now.addSecs(-60), false, QStringLiteral("没发出去"), QStringLiteral("李四"));
    ComposeFixture::addSent(QStringLiteral("13900000003"), m_now, false, QStringLiteral("没选"));
    TFLogQry log;
    log.setFreeOnClose(false);
    // Row 0 is a failed send that is not selected, row 1 the selected failed one and row 2 a
    // successful one. Only row 1 may move.
    select(log.grid(), {1, 2});
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\r\n共1条发送失败的短信移动到待发短信列表中。"));
    log.retryClick();
    VERIFY_MESSAGES(m_book->messages());
    // Number, text, name, directory and kind of number: what the log row carried over, with the
    // default directory filled in.
    QCOMPARE(ComposeFixture::queueRows(), QStringList {QStringLiteral("13900000002|没发出去|李四|默认目录|移动")});
    // The row left the log as it entered the queue; left in both places, it could be sent twice.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog where rowid = ?"), {failed}), 0);
    QCOMPARE(sentNumbers(log), (QStringList {QStringLiteral("13900000003"), QStringLiteral("13900000001")}));
    // The outbox was made before the retry, so a count of 1 means it was told of the new row.
    QCOMPARE(m_book->outboxRows(), 1);
}

void SmsLogsTest::retryOfSuccessfulSendsTellsNobody()
{
    m_book->makeOutbox();
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, true);
    // The "x" makes the number invalid; the row is reported and stays in the log.
    ComposeFixture::addSent(QStringLiteral("1390000000x"), m_now.addSecs(-60), false, QStringLiteral("坏号码"));
    // A row queued behind the outbox's back shows only when the outbox is told.
    ComposeFixture::addQueued(QStringLiteral("13900000005"), QStringLiteral("另一条"));
    TFLogQry log;
    log.setFreeOnClose(false);
    select(log.grid(), {0, 1});
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\r\n共0条发送失败的短信移动到待发短信列表中。"
                                                     "\r\n\r\n有1条短信的手机号码有错误（1390000000x），没有移动。"));
    log.retryClick();
    VERIFY_MESSAGES(m_book->messages());
    // The queue table does hold a row, the one added behind the outbox's back. A count of 0 shows
    // that the outbox was not told, as nothing was moved.
    QCOMPARE(m_book->outboxRows(), 0);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog")), 2);
}

void SmsLogsTest::retryWithoutSelectionTakesTheFirstRow()
{
    m_book->makeOutbox();
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now.addSecs(-120), false, QStringLiteral("较早"));
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now, false, QStringLiteral("最新"));
    TFLogQry log;
    log.setFreeOnClose(false);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // The point of the test: nothing is selected, but row 0 is the current row.
    QVERIFY(log.grid()->selectedRows().isEmpty());
    // The list opens on its newest row, which the command takes.
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\r\n共1条发送失败的短信移动到待发短信列表中。"));
    child<QPushButton>(&log, "BB_Retry")->click();
    VERIFY_MESSAGES(m_book->messages());
    // The newer of the two was queued; the older failed send stays in the log.
    QCOMPARE(ComposeFixture::queueRows(), QStringList {QStringLiteral("13900000002|最新|客户|默认目录|移动")});
    QCOMPARE(sentNumbers(log), QStringList {QStringLiteral("13900000001")});
    log.hide();
}

void SmsLogsTest::retryRefusesTextsAnOlderLogCut()
{
    m_book->makeOutbox();
    // Rows an older version wrote: the text alone, cut at 200 characters where it was longer.
    const QString cut = QString(200, QChar(0x559C));
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now.addSecs(-120), false, cut);
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now.addSecs(-60), false, QStringLiteral("短信"));
    // 198 letters and an emoji are 199 characters but 200 QChars. It is refused too, so this limit
    // is measured in QChars, unlike the import's limit, which counts characters.
    ComposeFixture::addSent(QStringLiteral("13900000003"), m_now, false, QString(198, QLatin1Char('a')) + "😀");
    TFLogQry log;
    log.setFreeOnClose(false);
    select(log.grid(), {0, 1, 2});
    // Two texts are refused but only one number is named, that of the first refused row in the
    // list.
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expect(MsgIcon::Information,
            QStringLiteral("操作完成。\r\n共1条发送失败的短信移动到待发短信列表中。"
                           "\r\n\r\n有2条短信在发送日志中只保存了前200个字（13900000003），无法完整重发，"
                           "没有移动，请重新编辑后发送。"));
    log.retryClick();
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows(), QStringList {QStringLiteral("13900000002|短信|客户|默认目录|移动")});
    QCOMPARE(sentNumbers(log), (QStringList {QStringLiteral("13900000003"), QStringLiteral("13900000001")}));
}

// Breaks the move in each of its two halves: the insert into the queue, or the delete from the
// log.
void SmsLogsTest::retryIsAllOrNothing_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("queue row refused") << "create trigger broken before insert on Ready_sms begin "
                                          "select raise(abort, '磁盘已满'); end";
    QTest::newRow("log row kept") << "create trigger broken before delete on S_SmsLog begin "
                                     "select raise(abort, '磁盘已满'); end";
}

void SmsLogsTest::retryIsAllOrNothing()
{
    QFETCH(QString, trigger);
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, false);
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now.addSecs(-60), false);
    // From here on the database itself refuses the statement, which no check in the window can
    // foresee.
    QVERIFY(Db::exec(ComposeFixture::db(), trigger));
    TFLogQry log;
    log.setFreeOnClose(false);
    select(log.grid(), {0, 1});
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expectPrefix(MsgIcon::None, QStringLiteral("磁盘已满"));
    log.retryClick();
    VERIFY_MESSAGES(m_book->messages());
    // The failed sends are neither lost nor queued twice.
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    // Both log rows are still there and the queue is empty, so whatever part had been done was
    // rolled back.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog")), 2);
}

// Clearing acts on the rows last queried: of three sends the query lists the 2 failed ones, and
// the question names that number although the box has since been set to all.
void SmsLogsTest::clearingAsksWithTheCountAndNoAsDefault()
{
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, true);
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now, false);
    ComposeFixture::addSent(QStringLiteral("13900000003"), m_now, false);
    TFLogQry log;
    log.setFreeOnClose(false);
    log.show();
    child<QComboBox>(&log, "cbbOk")->setCurrentText(QStringLiteral("否"));
    log.queryClick();
    // The boxes are changed after the query: clearing takes the rows listed.
    child<QComboBox>(&log, "cbbOk")->setCurrentText(QStringLiteral("所有"));
    const QString question = QStringLiteral("确定要清空所有的日志吗？\r\n\r\n共2条记录将被删除。");
    m_book->messages().expect(MsgIcon::Question, question, mrNo);
    log.findChild<QAction*>(QStringLiteral("N_Clear"))->trigger();
    // No is the default button, so a careless Enter does not wipe the log.
    QCOMPARE(m_book->messages().shown().last().buttons, MsgButtons::YesNoDefaultNo);
    // After the answer no, the successful send and the 2 failed ones are still stored.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog")), 3);
    QVERIFY(log.isVisible());
    m_book->messages().expect(MsgIcon::Question, question, mrYes);
    // The button has to do the same as the menu action used above, with the same question.
    child<QPushButton>(&log, "BB_Clear")->click();
    VERIFY_MESSAGES(m_book->messages());
    // The successful send was not listed and therefore survives.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog")), 1);
    // The list still follows the last query for failed sends, so it is empty although a row
    // remains in the table.
    QCOMPARE(sentNumbers(log), QStringList());
    QVERIFY(log.isVisible());
    log.hide();
}

void SmsLogsTest::escapeClosesWithoutClearing()
{
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, true);
    TFLogQry log;
    log.setFreeOnClose(false);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Escape must act as closing and not reach the clearing command; the row count below confirms
    // it.
    QTest::keyClick(&log, Qt::Key_Escape);
    QVERIFY(!log.isVisible());
    // Nothing was changed, hence mrCancel; a log in which rows were deleted closes with mrOk.
    QCOMPARE(log.modalResult(), int(mrCancel));
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsLog")), 1);
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::sentDeletionNeedsNoQuestion()
{
    // Each row is a second older than the one before, so row i holds the number ending in i, and
    // deleting rows 0 and 2 leaves 13900000001.
    for (int i = 0; i < 3; ++i)
        ComposeFixture::addSent(QStringLiteral("1390000000%1").arg(i), m_now.addSecs(-i), true);
    TFLogQry log;
    log.setFreeOnClose(false);
    select(log.grid(), {0, 2});
    log.deleteClick();
    // No message was expected, so this also proves that no question was asked, unlike in the
    // received log.
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(sentNumbers(log), QStringList {QStringLiteral("13900000001")});
    child<QPushButton>(&log, "BB_Close")->click();
    QCOMPARE(log.modalResult(), int(mrOk));
}

void SmsLogsTest::denyFlagTakesExportAndPrint()
{
    // L5 set to 1 takes a right away instead of granting it: a user with the flag loses export and
    // print.
    QVERIFY(Db::exec(ComposeFixture::db(), QStringLiteral("insert into S_User (user_name, L5) values ('店员', 1)")));
    // The highest user_Id is the user just inserted. The rights have to be set before the logs
    // below are constructed.
    QVERIFY(DM_ADOConn->setRightByUserID(
        QString::number(ComposeFixture::scalar(QStringLiteral("select max(user_Id) from S_User")))));
    TFLogQry sent;
    sent.setFreeOnClose(false);
    TFRecieveSms received;
    received.setFreeOnClose(false);
    for (QWidget* w : std::initializer_list<QWidget*> {&sent, &received}) {
        QVERIFY(!child<QPushButton>(w, "BB_Export")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "BB_Print")->isEnabled());
        QVERIFY(!w->findChild<QAction*>(QStringLiteral("N_Export"))->isVisible());
        // The flag does not reach further than export and print; deleting stays available.
        QVERIFY(child<QPushButton>(w, "BB_Delete")->isEnabled());
    }
    // The rights are held globally, outside the database of the test, so they are taken back here.
    // A log opened afterwards offers export again.
    DM_ADOConn->clearRights();
    TFLogQry free;
    free.setFreeOnClose(false);
    QVERIFY(child<QPushButton>(&free, "BB_Export")->isEnabled());
}

void SmsLogsTest::printPreviewShowsTheList()
{
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, true, QStringLiteral("打印这一条"));
    QTemporaryDir dir;
    // Catches the preview, so that its title and file can be checked without a window appearing.
    ScriptedFileDialogs dialogs(dir.path());
    TFLogQry log;
    log.setFreeOnClose(false);
    log.printClick();
    QCOMPARE(dialogs.previewTitles, QStringList {QStringLiteral("已发短信")});
    // Checked first, as first() on an empty list is undefined.
    QCOMPARE(dialogs.previewFiles.size(), 1);
    QVERIFY(QFileInfo(dialogs.previewFiles.first()).size() > 0);
}

void SmsLogsTest::cardOpensItsCustomersMessages()
{
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    const int id = CustomerFixture::addCustomer(QStringLiteral("张三"), dir, {{"mobileNo", "13900000001"}});
    ComposeFixture::addSent(QStringLiteral("13900000001"), m_now, true);
    ComposeFixture::addSent(QStringLiteral("13900000002"), m_now, true);
    ComposeFixture::addReceived(QStringLiteral("13900000001"), m_now, QStringLiteral("收到了"));
    auto* card = new TFEditPerson;
    card->setFreeOnClose(false);
    // The unique_ptr owns the card, which is why it was told above not to delete itself on
    // closing.
    const std::unique_ptr<TFEditPerson> owned(card);
    QVERIFY(card->EditState(QString::number(id)));
    QVERIFY(child<QPushButton>(card, "btnSentSms")->isEnabled());

    QString caption;
    QStringList rows;
    // One handler for each window the card opens. Each is registered just before its click and
    // fills caption and rows anew.
    ModalDriver::whenModal<TFLogQry>([&](TFLogQry* log) {
        caption = log->windowTitle();
        rows = sentNumbers(*log);
        log->close();
    });
    child<QPushButton>(card, "btnSentSms")->click();
    QCOMPARE(caption, QStringLiteral("张三已发短信列表"));
    // The send to the other number is left out: the log opens already narrowed to this customer.
    QCOMPARE(rows, QStringList {QStringLiteral("13900000001")});

    ModalDriver::whenModal<TFRecieveSms>([&](TFRecieveSms* log) {
        caption = log->windowTitle();
        rows = receivedTexts(*log);
        log->close();
    });
    child<QPushButton>(card, "btnRecvSms")->click();
    QCOMPARE(caption, QStringLiteral("张三已收短信列表"));
    QCOMPARE(rows, QStringList {QStringLiteral("收到了")});

    QString numbers, text, names;
    ModalDriver::whenModal<TFSendOneSms>([&](TFSendOneSms* w) {
        caption = w->windowTitle();
        numbers = w->E_num->text();
        // The name goes along with the number, and it is also used for the greeting at the start
        // of the text.
        names = w->names();
        text = w->M_sms->toPlainText();
        w->close();
    });
    child<QPushButton>(card, "BB_Sms")->click();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(caption, QStringLiteral("发送短信"));
    QCOMPARE(numbers, QStringLiteral("13900000001"));
    QCOMPARE(names, QStringLiteral("张三"));
    QCOMPARE(text, QStringLiteral("张三您好，"));
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::cardWithoutMobileRefusesTheLogs()
{
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    // A number made of blanks must count as none.
    const int id = CustomerFixture::addCustomer(QStringLiteral("张三"), dir, {{"mobileNo", "  "}});
    auto* card = new TFEditPerson;
    card->setFreeOnClose(false);
    const std::unique_ptr<TFEditPerson> owned(card);
    QVERIFY(card->EditState(QString::number(id)));
    // Queued twice, as each of the two commands below gives its own warning and opens no log.
    m_book->messages()
        .expect(MsgIcon::Warning, QStringLiteral("没有手机号码。"))
        .expect(MsgIcon::Warning, QStringLiteral("没有手机号码。"));
    card->sentSmsClick();
    card->receivedSmsClick();
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLogsTest::mainWindowCountersOpenTheirPeriod()
{
    // Registered by MessageCommands::install() in init(); runCommand below depends on it.
    for (MainCommand c : {MainCommand::SendOneSms, MainCommand::GroupSend, MainCommand::ReceivedSms,
             MainCommand::SentSms, MainCommand::SmsLibrary, MainCommand::NumberListSms, MainCommand::TodaySms,
             MainCommand::WeekSms, MainCommand::MonthSms})
        QVERIFY(TFMainFrm::hasCommand(c));
    const auto week = HomeCounters::Periods::of(m_now.date());
    // The sends sit on the edges of the week: its first minute is in, the minute before is out,
    // and its last second is in. The last one is a failed send, so the period is not limited to
    // successful ones.
    ComposeFixture::addSent(QStringLiteral("13900000001"), QDateTime(week.weekFirst, QTime(0, 0)), true);
    ComposeFixture::addSent(QStringLiteral("13900000002"), QDateTime(week.weekFirst.addDays(-1), QTime(23, 59)), true);
    ComposeFixture::addSent(QStringLiteral("13900000003"), QDateTime(week.weekLast, QTime(23, 59, 59)), false);
    auto* main = new TFMainFrm;
    // The global pointer to the main window is set by hand, since no application start does it
    // here.
    FMainFrm = main;
    const std::unique_ptr<TFMainFrm> owned(main);
    QDate first, last;
    bool ticked = false;
    QStringList rows;
    ModalDriver::whenModal<TFLogQry>([&](TFLogQry* log) {
        first = log->DTPicker_Begin->date();
        last = log->DTPicker_end->date();
        // Both dates must be ticked as well as filled in, for an unticked date does not filter.
        ticked = log->DTPicker_Begin->isChecked() && log->DTPicker_end->isChecked();
        rows = sentNumbers(*log);
        log->close();
    });
    main->runCommand(MainCommand::WeekSms);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(first, week.weekFirst);
    QCOMPARE(last, week.weekLast);
    QVERIFY(ticked);
    // Newest first; the send from the week before is missing.
    QCOMPARE(rows, (QStringList {QStringLiteral("13900000003"), QStringLiteral("13900000001")}));
    // The commands are registered on the class and not on the window, so they would outlive it;
    // init() registers them again for the next test.
    TFMainFrm::clearCommands();
}

ORVANE_TEST_CLASS(SmsLogsTest)
#include "tst_smslogs.moc"

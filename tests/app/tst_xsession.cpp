/*
 * Starts the built program on a private X server, drives it with keys and mouse clicks as a user
 * would, and judges it by the windows it shows and the rows it leaves in its database. A test
 * first checks that its helper tools exist, then makes its own server, application folder and
 * process, so the tests share no state. Where a test needs data beforehand, it copies the empty
 * book to DudizURE.mdb, fills it and closes the connection before the program starts. Windows are
 * found by their exact Chinese captions and clicked at fixed positions, so a changed caption or
 * layout breaks the steps here. Stored results are read through a separate connection named
 * "xsession", which has to be closed before that name is opened again.
 */
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QtTest>

/** The real program on an X server, as a new user meets it. */
class XSessionTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order of their declaration. A slot ending in _data is no
    // test of its own: it supplies the rows for the test of the same name, which then runs once
    // per row.
    void newUserAddsAFirstCustomer();
    void keysTypedRightAfterF2ReachTheNewCard_data();
    void keysTypedRightAfterF2ReachTheNewCard();
    void orderPageIsReadFromTheSelection();
    void pendingWindowHoldsNoWindow();
    void windowsOpenWithTheirTitleBarOnTheScreen_data();
    void windowsOpenWithTheirTitleBarOnTheScreen();
    void saleEntryTakesScansTypingAndARefusedDiscount();
};

void XSessionTest::newUserAddsAFirstCustomer()
{
    // The check comes before anything is started. Missing tools skip the test and do not fail it,
    // so a machine without them still gets a clean run.
    if (!XServer::toolsThere())
        QSKIP("Xvfb and xdotool are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    // The application folder as the build lays it out.
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    // Declared after the process, the guard is destroyed before it. A failed QVERIFY returns from
    // the function at once, and the guard then still finds a live QProcess object to act on.
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));

    // F2, a name typed at once, "保存并关闭(&E)": the first customer goes into the directory the book starts with.
    x.press(main, QStringLiteral("F2"));
    const QString card = x.waitForWindow(QStringLiteral("添加客户"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // No window manager runs in this test to hand the focus to a new window, and xdotool's "type"
    // sends its keys to whatever has the focus. Without this step the name could land elsewhere.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), card});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Zhang San")});
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The card is expected to close only after the box is answered. The 0 in the next check makes
    // each try a quick look, and the macro does the repeating for up to ten seconds.
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("添加客户"), 0).isEmpty(), 10000);
    // The program is killed, not closed, so the customer has to be in the file already when the
    // box was answered. Nothing written during an orderly exit can help the check below.
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
    // The count has to be exactly 1: a lost customer gives 0, one saved twice gives 2, and one
    // stored under another node is not counted.
    QCOMPARE(Db::scalar(
                 db, QStringLiteral("select count(*) from S_CustomInfo where CustomName = 'Zhang San' and NodeId = 1"))
                 .toInt(),
        1);
    Db::close(QStringLiteral("xsession"));
}

// Puts two different order pages into X's two selections, presses the hot key and shows by the
// stored customer which of them was read. X keeps the primary selection (text merely marked) apart
// from the clipboard (text copied on purpose), so both can hold a page at once.
void XSessionTest::orderPageIsReadFromTheSelection()
{
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("Xvfb, xdotool and xclip are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The page the user selected in the browser, and an older one he copied before.
    const QByteArray selected = QStringLiteral("交易详情\n收货地址：李四，13800001111，0571-87654321，浙江省 杭州市 "
                                               "西湖区 文三路 1 号 ，310012\n")
                                    .toUtf8();
    // This page has the same form as the selected one and could be taken for an order just as
    // well. Only the name, numbers and address differ, so reading the wrong selection shows up as
    // 王五 in the stored row.
    const QByteArray copied = QStringLiteral("交易详情\n收货地址：王五，13900002222，0571-86660000，浙江省 杭州市 "
                                             "上城区 解放路 2 号 ，310002\n")
                                  .toUtf8();
    // In X the text of a selection is served by the client that owns it. xclip takes the text from
    // its standard input and stays behind to hand it out when the program asks.
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")},
        selected);
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
        copied);

    // The hot key as the desktop delivers it, then "是(Y)" and "保存并关闭(&E)" on the card it opens.
    x.press(main, QStringLiteral("ctrl+F2"));
    const QString question = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!question.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The same caption 提示 serves for this question and for the box after the save. The card is
    // awaited in between, so the second wait is not met by the first box.
    x.press(question, QStringLiteral("alt+y"));
    const QString card = x.waitForWindow(QStringLiteral("编辑客户资料"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("编辑客户资料"), 0).isEmpty(), 10000);
    // Read from the selection, the copied page stays the user's.
    QCOMPARE(x.run(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
        QString::fromUtf8(copied).trimmed());
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
    // The whole table is read, without a condition, so a second customer would make the list
    // longer and fail the comparison. The expected address also shows the blanks between its parts
    // gone and the postcode 310012 left off.
    QSqlQuery rows = Db::query(db, QStringLiteral("select CustomName, mobileNo, CompanyAddress from S_CustomInfo"));
    QStringList stored;
    while (rows.next())
        stored << rows.value(0).toString() + '|' + rows.value(1).toString() + '|' + rows.value(2).toString();
    // Ends the select, so that no statement is still active when the connection is closed below.
    rows.finish();
    QCOMPARE(stored, QStringList {QStringLiteral("李四|13800001111|浙江省杭州市西湖区文三路1号")});
    Db::close(QStringLiteral("xsession"));
}

// The two rows differ only in who has the focus when F2 is pressed: the program's main window or a
// window of some other program.
void XSessionTest::keysTypedRightAfterF2ReachTheNewCard_data()
{
    QTest::addColumn<bool>("fromAnotherProgram");
    QTest::newRow("main window in front") << false;
    QTest::newRow("another program in front") << true;
}

// Sends F2 and the name in one burst without waiting for the card, then compares the stored name.
// A key that is dropped, doubled or delivered to the old window shows as a wrong or missing
// letter.
void XSessionTest::keysTypedRightAfterF2ReachTheNewCard()
{
    QFETCH(bool, fromAnotherProgram);
    // xmessage is needed only by the second row, but its absence skips both.
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        QSKIP("Xvfb, xdotool and xmessage are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    QProcess other;
    // One guard covers both processes on every way out, including a failed check. In the first row
    // the other program is never started, and for a process that is not running both calls return
    // at once without effect.
    const auto stop = qScopeGuard([&program, &other] {
        for (QProcess* p : {&program, &other}) {
            p->kill();
            p->waitForFinished(3000);
        }
    });
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    QString front = main;
    if (fromAnotherProgram) {
        // The display is set in the child's environment only. Without it xmessage would look for
        // the display of whoever runs the tests and would not appear on the server made here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        other.setProcessEnvironment(env);
        other.start(QStringLiteral("xmessage"),
            {QStringLiteral("-name"), QStringLiteral("other"), QStringLiteral("另一个程序")});
        // The name given with -name is what the window is found by; the Chinese text is only the
        // message inside it.
        front = x.waitForWindow(QStringLiteral("other"));
        QVERIFY2(!front.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    }
    // In the second row the focus is deliberately given to the foreign window, so F2 is typed
    // while the program has no focus at all, and the card still has to open and receive the name.
    // --sync waits for the focus change, or the first key could go to the previous window.
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), front});
    // The name follows F2 at once, as a quick typist types it, while the card is still opening.
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("F2"),
        QStringLiteral("shift+z"), QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("g"),
        QStringLiteral("space"), QStringLiteral("shift+s"), QStringLiteral("a"), QStringLiteral("n")});
    const QString card = x.waitForWindow(QStringLiteral("添加客户"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The card is first addressed here, after the name was sent. Focusing it earlier would hide
    // the very case under test.
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("添加客户"), 0).isEmpty(), 10000);
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    // A guard and not a plain close, because a failed comparison returns early. The next row opens
    // a connection under the same name.
    const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
    // Joins the names of all customers, so the comparison covers number and spelling together.
    // With the first letter lost the result would be "hang San", and a second customer would add a
    // "|" and another name.
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("xsession")),
                 QStringLiteral("select group_concat(CustomName, '|') "
                                "from S_CustomInfo"))
                 .toString(),
        QStringLiteral("Zhang San"));
}

// Follows the reminder window through being made anew, first when the customer list is opened from
// the main window and again when it is opened by mouse. It must not stop the user from reaching
// the other windows, yet must take keys itself when he brings it up.
void XSessionTest::pendingWindowHoldsNoWindow()
{
    // A window manager is needed because minimizing, activating and the _NET_WM_STATE property are
    // its business; on a bare X server there would be nothing to observe.
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("Xvfb, xdotool, openbox and xprop are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    QVERIFY2(x.startWindowManager(), "openbox did not start");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    // A book with one reminder, due an hour ago.
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), folder.file(QStringLiteral("DudizURE.mdb"))));
    {
        // The block ends the connection before the program starts, so the session finds the
        // finished book and no second user of the file.
        QVERIFY(
            Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadWrite));
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
        // The event begins an hour before now and ends 1800 seconds later. Run at 12:00 it lasts
        // from 11:00 to 11:30, so with an advance of 0 it is overdue when the program starts.
        const QDateTime due = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(Db::exec(Db::connection(QStringLiteral("xsession")),
            QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, "
                           "AlarmAdvance, AlarmAdvanceType, RepeatCode) values (1, ?, ?, 1, '回访', 1, 0, 0, 0)"),
            {due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                due.addSecs(1800).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
    }
    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The caption carries the number of reminders. It matches because exactly one was inserted
    // above; a second row in Events would need another caption here.
    const QString caption = QStringLiteral("1个提醒");
    const QString first = x.waitForWindow(caption);
    QVERIFY2(!first.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The pending window made anew, minimized, once a window was shown.
    const auto madeAnew = [&](const QString& before) {
        QString made;
        QElapsedTimer waited;
        waited.start();
        // Polls for at most ten seconds with pauses of 100 ms. On a timeout the result stays
        // empty, which the callers check.
        while (made.isEmpty() && waited.elapsed() < 10000) {
            // A window counts only if it exists, has another id than the one passed in, and is
            // minimized, which WM_STATE reports as "Iconic". The id tells a new window from the
            // old one, as the captions are the same.
            const QString id = x.waitForWindow(caption, 0);
            if (!id.isEmpty() && id != before
                && x.property(id, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")))
                made = id;
            else
                QTest::qWait(100);
        }
        return made;
    };

    // The customer list opened and closed (by the window manager's close key): the pending window comes back
    // minimized, and the window manager is not told that it is modal.
    x.press(main, QStringLiteral("F3"));
    QString list = x.waitForWindow(QStringLiteral("查询客户信息"));
    QVERIFY2(!list.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The window found at the start is passed in, so only its successor is accepted. The id found
    // here becomes the "before" of the next round.
    const QString overList = madeAnew(first);
    QVERIFY2(!overList.isEmpty(), qPrintable(x.windowNames()));
    x.press(list, QStringLiteral("alt+F4"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("查询客户信息"), 0).isEmpty(), 10000);
    QVERIFY2(!x.property(overList, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_MODAL")),
        qPrintable(x.property(overList, QStringLiteral("_NET_WM_STATE"))));
    // The keys go to the main window again, and it takes the mouse: the section "客户管理", then its tile
    // "客户资料查询", which opens the customer list.
    QTRY_COMPARE_WITH_TIMEOUT(x.focusedWindow(), main, 5000);
    // Positions are counted from the main window's own corner. The click on the section and the
    // click on its tile are separate steps, with a pause so that the tiles have changed before the
    // second one.
    x.click(main, 85, 139);
    QTest::qWait(300);
    x.click(main, 403, 219);
    list = x.waitForWindow(QStringLiteral("查询客户信息"));
    QVERIFY2(!list.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));

    // Made anew over the list (a modal window), the pending window takes the user's keys: "全部清除(&A)" asks.
    QString overModal;
    // The macro evaluates its expression more than once, and the last id stays in overModal for
    // the steps below. Repeating is harmless, because the window remains minimized until it is
    // activated.
    QTRY_VERIFY_WITH_TIMEOUT(!(overModal = madeAnew(overList)).isEmpty(), 10000);
    // The window is still minimized here, so it has to be brought up through the window manager
    // before it can take keys.
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), overModal});
    x.press(overModal, QStringLiteral("alt+a"));
    const QString question = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!question.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The box has to be answered and gone before the list is closed, since it was opened on top of
    // the other windows.
    x.press(question, QStringLiteral("alt+n"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("提示"), 0).isEmpty(), 10000);
    x.press(list, QStringLiteral("alt+F4"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("查询客户信息"), 0).isEmpty(), 10000);
    // The keys go to a window the user sees: the pending window he brought up, or the main window.
    QTRY_VERIFY_WITH_TIMEOUT(QStringList({main, overModal}).contains(x.focusedWindow()), 5000);
}

// The column holds the caption of the window to be checked, and the same text chooses the way to
// it in the test. A new row needs a branch of its own there; otherwise it falls into the last one
// and goes through the sales list.
void XSessionTest::windowsOpenWithTheirTitleBarOnTheScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("查看入库登记单 from 商品入库管理") << "查看入库登记单";
    QTest::newRow("月份销售统计 from the goods library") << "月份销售统计";
    QTest::newRow("万年历 from 添加特别提醒") << "万年历";
    QTest::newRow("the goods picker from the split pair editor") << "商品库管理";
    QTest::newRow("查看销售登记单 from the sales list") << "查看销售登记单";
    QTest::newRow("商品销售登记 grown by the change calculator") << "商品销售登记";
}

// Opens one window by the steps a user would take, then compares its whole frame with the free
// area of a 1366 x 768 screen. The steps depend on the row, the measuring at the end is shared.
void XSessionTest::windowsOpenWithTheirTitleBarOnTheScreen()
{
    QFETCH(QString, window);
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        QSKIP("Xvfb, xdotool, openbox and xwininfo are not installed");
    // The screen of the users' common laptop, and a window manager that frames the windows.
    XServer x(QSize(1366, 768));
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    QVERIFY2(x.startWindowManager(), "openbox did not start");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    // A shop with one goods item (with its cost), a customer, a purchase and a sale of it.
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), folder.file(QStringLiteral("DudizURE.mdb"))));
    {
        QVERIFY(
            Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadWrite));
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
        // The rows belong together by the id 901 and by the document numbers, and their sums
        // agree: one piece at 13.6 is a sale of 13.6, ten pieces at 8 are a purchase of 80.
        const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
        for (const char* sql :
            {"insert into S_GoodsType (GoodsTypeId, TypeNo, TypeName, PARENTID) values (901, '01', '食品', 0)",
                "insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, GoodsUnit, GoodsPrice, "
                "GoodsStock, BuyNowPrice, LastPrice, SaleAmount, GoodsPoint, riskyStock) "
                "values (901, 901, '01030001', '白糖', '袋', 13.6, 100, 8, 8, 1, 0, 1)",
                "insert into S_CustomInfo (CustomId, nodeId, CustomName, NowPoint, TotalPoint, RemainMoney) "
                "values (901, 1, '张三', 0, 0, 0)",
                "insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                "NOTRECIEVEMONEY, SendDate, mintDef1, mintDef2) values ('202601050001', '2026-01-05 10:00:00', 901, "
                "13.6, 5.6, 13.6, 0, '2026-01-05 10:00:00', -1, 0)",
                "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                "srefDef1) values ('202601050001', 901, 1, 13.6, 13.6, 8)",
                "insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, PAYMONEY, NOTPAY) "
                "values ('202601040001', '2026-01-04 10:00:00', 80, 80, 0)",
                "insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, BuySlaveMoney) "
                "values ('202601040001', 901, 10, 8, 80)"})
            QVERIFY2(Db::exec(db, QString::fromLatin1(sql)), sql);
    }
    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // Waits for a window and records a failure with the list of windows if it does not come.
    // QVERIFY cannot be used in a lambda that returns a value, because it leaves with a plain
    // return; so the callers test the id themselves.
    const auto opened = [&](const QString& caption) {
        const QString id = x.waitForWindow(caption);
        if (id.isEmpty())
            QTest::qFail(qPrintable(caption + QStringLiteral(" did not open: ") + x.windowNames()
                             + XServer::programState(program)),
                __FILE__, __LINE__);
        return id;
    };
    // Moves the pointer to a place counted from the window's corner and clicks there; "1" is the
    // left button and "3" the right. Two clicks 80 ms apart make a double click. The pause
    // afterwards covers changes that open no window that could be awaited.
    const auto at = [&x](const QString& id, int left, int top, const char* button, int clicks = 1) {
        x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), id,
            QString::number(left), QString::number(top)});
        x.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
            QStringLiteral("--delay"), QStringLiteral("80"), QString::fromLatin1(button)});
        QTest::qWait(300);
    };
    // No window is named, so the keys go wherever the focus is. That is what open menus need, as
    // they have no caption to find them by.
    const auto keys = [&x](const QStringList& names) {
        x.xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + names);
    };
    // The main window's sections and icons (进销存 is the third section).
    const auto shopIcon = [&](int column) {
        // First the section, then the icon. The icons lie 144 pixels apart: column 0 is clicked at
        // 259, column 1 at 403 and column 3 at 691.
        at(main, 86, 239, "1");
        at(main, 259 + 144 * column, 222, "1");
    };
    const auto goodsLibrary = [&] {
        shopIcon(0);
        const QString library = opened(QStringLiteral("商品库管理"));
        // The menu of the first goods row.
        at(library, 500, 105, "3");
        // The row's menu is still open on return, so the next keys sent by the caller are taken by
        // that menu.
        return library;
    };
    // Holds the caption at first. Only the goods picker replaces it with a window id, and the end
    // of the test tells the two cases apart by comparing it with the row's text.
    QString target = window;
    if (window == QStringLiteral("查看入库登记单")) {
        shopIcon(1);
        const QString list = opened(QStringLiteral("商品入库管理(所有供应商)"));
        // The failure is already recorded by the lambda; this line is what leaves the test, so
        // that no keys are sent to a window that is not there.
        QVERIFY(!list.isEmpty());
        x.press(list, QStringLiteral("alt+v"));
    } else if (window == QStringLiteral("月份销售统计")) {
        QVERIFY(!goodsLibrary().isEmpty());
        // Six steps down reach the command by its place in the menu. An entry added above it
        // shifts the count.
        keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    } else if (window == QStringLiteral("万年历")) {
        x.press(main, QStringLiteral("F3"));
        const QString list = opened(QStringLiteral("查询客户信息"));
        QVERIFY(!list.isEmpty());
        at(list, 736, 155, "1", 2);
        const QString card = opened(QStringLiteral("编辑客户资料"));
        QVERIFY(!card.isEmpty());
        at(card, 146, 416, "1"); // the tab 特别提醒
        at(card, 60, 450, "1"); // 添加特别提醒
        const QString reminder = opened(QStringLiteral("添加特别提醒"));
        QVERIFY(!reminder.isEmpty());
        at(reminder, 435, 80, "1"); // 万年历
    } else if (window == QStringLiteral("商品库管理")) {
        const QString library = goodsLibrary();
        QVERIFY(!library.isEmpty());
        // From a menu with nothing chosen, Up goes to the last entry, so this way does not depend
        // on how many entries stand above it.
        keys({QStringLiteral("Up"), QStringLiteral("Return")}); // 商品拆分与设置, the menu's last command
        const QString pairs = opened(QStringLiteral("商品拆分与设置"));
        QVERIFY(!pairs.isEmpty());
        at(pairs, 300, 200, "3");
        keys({QStringLiteral("Down"), QStringLiteral("Return")}); // 新增
        const QString editor = opened(QStringLiteral("大件商品拆分小件商品设置"));
        QVERIFY(!editor.isEmpty());
        at(editor, 248, 50, "1"); // "..." beside the large item's number
        // The picker: the goods library opened a second time.
        QElapsedTimer waited;
        waited.start();
        // Waiting for the caption would not do here: the library opened earlier has the same one
        // and would be found at once. So the visible windows are searched until one with another
        // id turns up.
        target.clear();
        while (target.isEmpty() && waited.elapsed() < 10000) {
            // The name is a pattern, and ^ and $ keep out longer captions that merely contain it.
            // The ids come one to a line.
            for (const QString& id : x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QStringLiteral("^商品库管理$")})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (id != library)
                    target = id;
            }
            QTest::qWait(100);
        }
        QVERIFY2(!target.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    } else {
        shopIcon(3);
        const QString list = opened(QStringLiteral("商品销售管理"));
        QVERIFY(!list.isEmpty());
        if (window == QStringLiteral("查看销售登记单")) {
            x.press(list, QStringLiteral("alt+v"));
        } else {
            // "销售登记(&A)" of the row's customer, a goods number typed and Enter, then "保存(&S)": paid at once, the
            // change calculator shows and the window grows.
            at(list, 150, 133, "3");
            keys({QStringLiteral("a")});
            const QString sale = opened(window);
            QVERIFY(!sale.isEmpty());
            x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), sale});
            x.xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("01030001")});
            keys({QStringLiteral("Return")});
            QTest::qWait(500);
            // The height before the save is the measure for the growth. The frame is compared only
            // after the window has become taller, or the check would see the small window, which
            // fits anyway.
            const int before = x.frameOf(sale).height();
            x.press(sale, QStringLiteral("alt+s"));
            const QString saved = opened(QStringLiteral("提示"));
            QVERIFY(!saved.isEmpty());
            x.press(saved, QStringLiteral("Return"));
            QTRY_VERIFY_WITH_TIMEOUT(x.frameOf(sale).height() > before, 10000);
        }
    }
    // An unchanged target is still a caption and has to be awaited; a changed one is the picker's
    // id and is used as it is.
    const QString shown = target == window ? opened(window) : target;
    QVERIFY(!shown.isEmpty());
    // Framed by the window manager, the whole frame with its title bar inside the screen's free area.
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(!(frame = x.frameOf(shown)).isEmpty(), 10000);
    // The first frame seen may be that of a window still being placed. After a short pause it is
    // read again, and this second reading counts.
    QTest::qWait(300);
    frame = x.frameOf(shown);
    // If no work area is reported, the whole screen takes its place.
    const QRect area = x.workArea().isEmpty() ? QRect(0, 0, 1366, 768) : x.workArea();
    // All four edges have to lie inside. On the full screen a frame starting at 0 with a height of
    // 768 just passes, while one starting at 10 with a height of 760 would end at 770 and fail.
    QVERIFY2(area.contains(frame),
        qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height())
                       .arg(area.width())
                       .arg(area.height())));
}

// Runs two quick sales in one session: the first mixes scans of different speeds with slow typing,
// the second enters a discount that is refused and then a valid one. The stored lines are compared
// after each save.
void XSessionTest::saleEntryTakesScansTypingAndARefusedDiscount()
{
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        QSKIP("Xvfb, xdotool and openbox are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    QVERIFY2(x.startWindowManager(), "openbox did not start");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    // A customer for the quick sale (Ctrl+F9), goods with a bar code, goods with a number.
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), folder.file(QStringLiteral("DudizURE.mdb"))));
    {
        QVERIFY(
            Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadWrite));
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
        const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
        // The customer's number 7 has to match DefaultCustom in the settings written below.
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_CustomInfo (CustomId, CustomName, NowPoint, TotalPoint) "
                                            "values (7, '李四', 0, 0)")));
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_GoodsType (GoodsTypeId, TypeName, PARENTID) values (9, '食品', 0)")));
        // The first item has a bar code and costs 78, the second has none, stored as NULL, and
        // costs 3.5. So one can be found by scanning, the other only by its number.
        for (const QVariantList& goods : {QVariantList {"6947167064343", "X01", QStringLiteral("饼干"), 78.0},
                 QVariantList {QVariant(), "A001", QStringLiteral("开瓶器"), 3.5}}) {
            QVERIFY(Db::exec(db,
                QStringLiteral("insert into S_GoodsLib (GoodsBar, GoodsNo, GoodsName, GoodsPrice, GoodsTypeId, "
                               "GoodsStock, SaleAmount, GoodsPoint, BuyNowPrice, IntDef1) "
                               "values (?, ?, ?, ?, 9, 100, 0, 0, 1, 2)"),
                goods));
        }
    }
    // Written and closed before the program starts, so the complete text is on the disk by then.
    QFile config(folder.file(QStringLiteral("retailconfig.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[OTHER]\r\nDefaultCustom=7\r\n");
    config.close();
    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    const auto state = [&] { return x.windowNames() + XServer::programState(program); };
    const auto type = [&](int delayMs, const QString& text) {
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
        QTest::qWait(400);
    };
    // A quick sale, the keys going to its goods number.
    const auto newSale = [&] {
        // An empty result means that the window did not open; the callers check for it. The focus
        // is set here because the keys that follow are sent without naming a window.
        x.press(main, QStringLiteral("ctrl+F9"));
        const QString sale = x.waitForWindow(QStringLiteral("商品销售登记"));
        if (!sale.isEmpty()) {
            x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), sale});
            QTest::qWait(500);
        }
        return sale;
    };
    // "保存(&S)", "保存完成！" answered, the sale's lines as stored.
    const auto saveSale = [&](const QString& sale) {
        x.press(sale, QStringLiteral("alt+s"));
        const QString saved = x.waitForWindow(QStringLiteral("提示"));
        // Failures are returned as text in place of the sale's lines. The caller's comparison then
        // fails and prints the reason.
        if (saved.isEmpty())
            return QStringLiteral("no box after the save: ") + state();
        x.press(saved, QStringLiteral("Return"));
        QTest::qWait(500);
        if (!Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly))
            return QStringLiteral("database not opened");
        // The program keeps running while its book is read, so the connection is read-only and
        // lives just for this call. The second save opens it again under the same name.
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
        // Takes the sale with the highest number, which is the one just saved. Each line reads as
        // goods number, quantity, discount and money, with "-" for a discount that is NULL, and
        // "|" stands between lines.
        return Db::scalar(Db::connection(QStringLiteral("xsession")),
            QStringLiteral("select group_concat(g.GoodsNo || ' ' || l.SaleSlaveAmount || ' ' || "
                           "coalesce(l.SaleSlaveDisCount, '-') || ' ' || l.SaleSlaveMoney, '|') from S_SaleSlave l "
                           "join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                           "where l.SaleNo = (select max(SaleNo) from S_SaleMaster)"))
            .toString();
    };

    // Scans of scanners from the fastest to the slowest, ended by a line feed or by Enter: one line, one more each
    // time. Their keys carry the stamps of the scanner's speed, however late a busy machine hands them over: the
    // program judges by the stamps, and xdotool's keys are stamped when the server takes them (keys meant 10 ms
    // apart came 65 ms apart under load). Then a goods number typed by hand into a new line: xdotool waits half its
    // delay after a key's press and half after its release, so 150 gives presses at least 76 ms apart.
    QString sale = newSale();
    QVERIFY2(!sale.isEmpty(), qPrintable(state()));
    // Six scans ended by a line feed, at gaps from 1 to 25 ms, and the one below ended by a
    // carriage return make seven scans of the same goods.
    for (const int gapMs : {1, 3, 5, 10, 20, 25}) {
        QVERIFY2(x.typeStamped(sale, QStringLiteral("6947167064343\n"), gapMs), qPrintable(state()));
        QTest::qWait(400);
    }
    QVERIFY2(x.typeStamped(sale, QStringLiteral("6947167064343\r"), 5), qPrintable(state()));
    QTest::qWait(400);
    // Leaves the scanned line, so that the number typed next starts a new one and does not change
    // the first.
    x.xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    type(150, QStringLiteral("A001\n"));
    // Its quantity typed over and left with Enter: the cell's editor writes once.
    type(150, QStringLiteral("2"));
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(400);
    // Seven scans at 78 give 546.0 on a single line, and two pieces at 3.5 give 7.0. A scan that
    // was missed or put on a line of its own would change the first part.
    QCOMPARE(saveSale(sale), QStringLiteral("X01 7.0 - 546.0|A001 2.0 - 7.0"));
    // The window has to be gone before the next sale is opened, because that one is awaited by the
    // same caption.
    x.press(sale, QStringLiteral("alt+x"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("商品销售登记"), 0).isEmpty(), 10000);

    // A discount of 1.5 confirmed with Enter is refused, and the program lives on: the discount holds the 1.5,
    // typed over with 0.5.
    sale = newSale();
    QVERIFY2(!sale.isEmpty(), qPrintable(state()));
    type(150, QStringLiteral("A001\n"));
    // After the goods number the entry stands in the quantity, as the first sale shows. Two
    // Returns keep the quantity of 1 and lead on to the discount.
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("Return"),
        QStringLiteral("Return")});
    type(150, QStringLiteral("1.5\n"));
    const QString refused = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!refused.isEmpty(), qPrintable(state()));
    x.press(refused, QStringLiteral("Return"));
    // The save below waits for a box with this same caption, so a refusal left open would be
    // mistaken for its answer.
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("提示"), 0).isEmpty(), 10000);
    QTest::qWait(500);
    // QProcess learns of a child's end while events are processed, which the wait above allows
    // for. Without it a program that had just died could still count as running.
    QVERIFY2(program.state() == QProcess::Running, qPrintable(state()));
    type(150, QStringLiteral("0.5\n"));
    // One piece at 3.5 with the discount 0.5 gives 1.75. The refused 1.5 must leave no trace in
    // the stored line.
    QCOMPARE(saveSale(sale), QStringLiteral("A001 1.0 0.5 1.75"));
    QVERIFY2(program.state() == QProcess::Running, qPrintable(state()));
    // Not one warning of Qt's in the whole session (a view given back an editor it let go already, above all).
    const QString printed = QString::fromLocal8Bit(program.readAllStandardError());
    // Looks for a Qt class name followed by two colons, the form in which many of Qt's own
    // warnings begin, such as "QAbstractItemView::". On a match the whole error output is shown.
    QVERIFY2(!printed.contains(QRegularExpression(QStringLiteral("\\bQ[A-Za-z]+::"))), qPrintable(printed));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included after it.
ORVANE_TEST_CLASS(XSessionTest)
#include "tst_xsession.moc"

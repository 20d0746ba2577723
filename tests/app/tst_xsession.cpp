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
    void newUserAddsAFirstCustomer();
    void keysTypedRightAfterF2ReachTheNewCard_data();
    void keysTypedRightAfterF2ReachTheNewCard();
    void orderPageIsReadFromTheSelection();
    void pendingWindowHoldsNoWindow();
    void saleEntryTakesScansTypingAndARefusedDiscount();
};

void XSessionTest::newUserAddsAFirstCustomer()
{
    if (!XServer::toolsThere())
        QSKIP("Xvfb and xdotool are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    // The application folder as the build lays it out.
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));

    // F2, a name typed at once, "保存并关闭(&E)": the first customer goes into the directory the book starts with.
    x.press(main, QStringLiteral("F2"));
    const QString card = x.waitForWindow(QStringLiteral("添加客户"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), card});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Zhang San")});
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("添加客户"), 0).isEmpty(), 10000);
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    const QSqlDatabase db = Db::connection(QStringLiteral("xsession"));
    QCOMPARE(Db::scalar(
                 db, QStringLiteral("select count(*) from S_CustomInfo where CustomName = 'Zhang San' and NodeId = 1"))
                 .toInt(),
        1);
    Db::close(QStringLiteral("xsession"));
}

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
    const QByteArray copied = QStringLiteral("交易详情\n收货地址：王五，13900002222，0571-86660000，浙江省 杭州市 "
                                             "上城区 解放路 2 号 ，310002\n")
                                  .toUtf8();
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")},
        selected);
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
        copied);

    // The hot key as the desktop delivers it, then "是(Y)" and "保存并关闭(&E)" on the card it opens.
    x.press(main, QStringLiteral("ctrl+F2"));
    const QString question = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!question.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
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
    QSqlQuery rows = Db::query(db, QStringLiteral("select CustomName, mobileNo, CompanyAddress from S_CustomInfo"));
    QStringList stored;
    while (rows.next())
        stored << rows.value(0).toString() + '|' + rows.value(1).toString() + '|' + rows.value(2).toString();
    rows.finish();
    QCOMPARE(stored, QStringList {QStringLiteral("李四|13800001111|浙江省杭州市西湖区文三路1号")});
    Db::close(QStringLiteral("xsession"));
}

void XSessionTest::keysTypedRightAfterF2ReachTheNewCard_data()
{
    QTest::addColumn<bool>("fromAnotherProgram");
    QTest::newRow("main window in front") << false;
    QTest::newRow("another program in front") << true;
}

void XSessionTest::keysTypedRightAfterF2ReachTheNewCard()
{
    QFETCH(bool, fromAnotherProgram);
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        QSKIP("Xvfb, xdotool and xmessage are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    QProcess program;
    QProcess other;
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        other.setProcessEnvironment(env);
        other.start(QStringLiteral("xmessage"),
            {QStringLiteral("-name"), QStringLiteral("other"), QStringLiteral("另一个程序")});
        front = x.waitForWindow(QStringLiteral("other"));
        QVERIFY2(!front.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    }
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), front});
    // The name follows F2 at once, as a quick typist types it, while the card is still opening.
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("F2"),
        QStringLiteral("shift+z"), QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("g"),
        QStringLiteral("space"), QStringLiteral("shift+s"), QStringLiteral("a"), QStringLiteral("n")});
    const QString card = x.waitForWindow(QStringLiteral("添加客户"));
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(card, QStringLiteral("alt+e"));
    const QString saved = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!saved.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(saved, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("添加客户"), 0).isEmpty(), 10000);
    program.kill();
    program.waitForFinished(3000);

    QVERIFY(Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
    const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
    QCOMPARE(Db::scalar(Db::connection(QStringLiteral("xsession")),
                 QStringLiteral("select group_concat(CustomName, '|') "
                                "from S_CustomInfo"))
                 .toString(),
        QStringLiteral("Zhang San"));
}

void XSessionTest::pendingWindowHoldsNoWindow()
{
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
        QVERIFY(
            Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadWrite));
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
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
    const QString caption = QStringLiteral("1个提醒");
    const QString first = x.waitForWindow(caption);
    QVERIFY2(!first.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The pending window made anew, minimized, once a window was shown.
    const auto madeAnew = [&](const QString& before) {
        QString made;
        QElapsedTimer waited;
        waited.start();
        while (made.isEmpty() && waited.elapsed() < 10000) {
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
    const QString overList = madeAnew(first);
    QVERIFY2(!overList.isEmpty(), qPrintable(x.windowNames()));
    x.press(list, QStringLiteral("alt+F4"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("查询客户信息"), 0).isEmpty(), 10000);
    QVERIFY2(!x.property(overList, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_MODAL")),
        qPrintable(x.property(overList, QStringLiteral("_NET_WM_STATE"))));
    // The keys go to the main window again, and it takes the mouse: the section "客户管理", then its tile
    // "客户资料查询", which opens the customer list.
    QTRY_COMPARE_WITH_TIMEOUT(x.focusedWindow(), main, 5000);
    x.click(main, 85, 139);
    QTest::qWait(300);
    x.click(main, 403, 219);
    list = x.waitForWindow(QStringLiteral("查询客户信息"));
    QVERIFY2(!list.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));

    // Made anew over the list (a modal window), the pending window takes the user's keys: "全部清除(&A)" asks.
    QString overModal;
    QTRY_VERIFY_WITH_TIMEOUT(!(overModal = madeAnew(overList)).isEmpty(), 10000);
    x.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), overModal});
    x.press(overModal, QStringLiteral("alt+a"));
    const QString question = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!question.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    x.press(question, QStringLiteral("alt+n"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("提示"), 0).isEmpty(), 10000);
    x.press(list, QStringLiteral("alt+F4"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("查询客户信息"), 0).isEmpty(), 10000);
    // The keys go to a window the user sees: the pending window he brought up, or the main window.
    QTRY_VERIFY_WITH_TIMEOUT(QStringList({main, overModal}).contains(x.focusedWindow()), 5000);
}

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
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_CustomInfo (CustomId, CustomName, NowPoint, TotalPoint) "
                                            "values (7, '李四', 0, 0)")));
        QVERIFY(Db::exec(db, QStringLiteral("insert into S_GoodsType (GoodsTypeId, TypeName, PARENTID) values (9, '食品', 0)")));
        for (const QVariantList& goods : {QVariantList {"6947167064343", "X01", QStringLiteral("饼干"), 78.0},
                 QVariantList {QVariant(), "A001", QStringLiteral("开瓶器"), 3.5}}) {
            QVERIFY(Db::exec(db,
                QStringLiteral("insert into S_GoodsLib (GoodsBar, GoodsNo, GoodsName, GoodsPrice, GoodsTypeId, "
                               "GoodsStock, SaleAmount, GoodsPoint, BuyNowPrice, IntDef1) "
                               "values (?, ?, ?, ?, 9, 100, 0, 0, 1, 2)"),
                goods));
        }
    }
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
        if (saved.isEmpty())
            return QStringLiteral("no box after the save: ") + state();
        x.press(saved, QStringLiteral("Return"));
        QTest::qWait(500);
        if (!Db::open(QStringLiteral("xsession"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly))
            return QStringLiteral("database not opened");
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("xsession")); });
        return Db::scalar(Db::connection(QStringLiteral("xsession")),
            QStringLiteral("select group_concat(g.GoodsNo || ' ' || l.SaleSlaveAmount || ' ' || "
                           "coalesce(l.SaleSlaveDisCount, '-') || ' ' || l.SaleSlaveMoney, '|') from S_SaleSlave l "
                           "join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                           "where l.SaleNo = (select max(SaleNo) from S_SaleMaster)"))
            .toString();
    };

    // Scans as the X server delivers them, ended by a line feed or by Enter: one line, one more each time; then a
    // goods number typed by hand into a new line. (xdotool waits half its delay after a key's press and half after
    // its release: 40 gives presses about 21 ms apart, 150 about 76 ms.)
    QString sale = newSale();
    QVERIFY2(!sale.isEmpty(), qPrintable(state()));
    for (const int delay : {1, 3, 5, 10, 20, 40})
        type(delay, QStringLiteral("6947167064343\n"));
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("6947167064343")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(400);
    x.xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    type(150, QStringLiteral("A001\n"));
    QCOMPARE(saveSale(sale), QStringLiteral("X01 7.0 - 546.0|A001 1.0 - 3.5"));
    x.press(sale, QStringLiteral("alt+x"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("商品销售登记"), 0).isEmpty(), 10000);

    // A discount of 1.5 confirmed with Enter is refused, and the program lives on: the discount holds the 1.5,
    // typed over with 0.5.
    sale = newSale();
    QVERIFY2(!sale.isEmpty(), qPrintable(state()));
    type(150, QStringLiteral("A001\n"));
    x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("Return"),
        QStringLiteral("Return")});
    type(150, QStringLiteral("1.5\n"));
    const QString refused = x.waitForWindow(QStringLiteral("提示"));
    QVERIFY2(!refused.isEmpty(), qPrintable(state()));
    x.press(refused, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.waitForWindow(QStringLiteral("提示"), 0).isEmpty(), 10000);
    QTest::qWait(500);
    QVERIFY2(program.state() == QProcess::Running, qPrintable(state()));
    type(150, QStringLiteral("0.5\n"));
    QCOMPARE(saveSale(sale), QStringLiteral("A001 1.0 0.5 1.75"));
    QVERIFY2(program.state() == QProcess::Running, qPrintable(state()));
}

ORVANE_TEST_CLASS(XSessionTest)
#include "tst_xsession.moc"

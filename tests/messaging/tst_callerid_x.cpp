// The real program on an X server with the simulated caller-id modem on its caller-id port: a user sees the card of
// the calling customer pop up, and dials a number selected in another window with Ctrl+F1.
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "tests/sim/ModemSimulator.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/XServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QString kCallerCard = QStringLiteral("来电显示客户信息");

/// A book with the caller 王五 and the caller-id modem on its port; `moreSql` runs on it too.
void prepareBook(AppFolder& folder, const ModemSimulator& callerId, const QStringList& moreSql = {})
{
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QVERIFY(Db::exec(db,
        QStringLiteral("update S_ComSetup set Comport = '', userDefField2 = '常规', TelPort = ?, TelRate = '1200', "
                       "PortType3 = '专用猫', IsShowTel = 0, IsAutoRecieve = 0, userDefField4 = '否'"),
        {callerId.portPath()}));
    QVERIFY(Db::exec(db,
        QStringLiteral("insert into S_CustomInfo (CustomName, ContactTel, userDefField3, nodeId) "
                       "values ('王五', '0571-87654321', '0571', 1)")));
    for (const QString& sql : moreSql)
        QVERIFY2(Db::exec(db, sql), qPrintable(sql));
    folder.closeDataModule();
    IniFile(folder.file(QStringLiteral("gettelsetup.ini")))
        .writeBool(QStringLiteral("telsec"), QStringLiteral("telid"), true);
}

/// The phone rings until the caller's card comes up by itself; its window, or empty. (Until the outbox has opened
/// the caller-id port the text is lost, so the modem reports the same call again; one call shows once.)
QString ringUntilTheCardShows(const XServer& x, ModemSimulator& callerId)
{
    QString card;
    for (int tries = 0; tries < 8 && card.isEmpty(); ++tries) {
        if (!callerId.send(QStringLiteral("num 057187654321")))
            return {};
        card = x.waitForWindow(kCallerCard, 2000);
    }
    return card;
}

} // namespace

class CallerIdXTest : public QObject
{
    Q_OBJECT
private slots:
    void callerCardPopsUpAndTheScreenDialPicks();
    void callerCardStaysInFrontOfThePendingReminders();
};

void CallerIdXTest::callerCardPopsUpAndTheScreenDialPicks()
{
    if (!XServer::toolsThere() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("Xvfb, xdotool and xclip are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    ModemSimulator callerId(ModemSimulator::Mode::CallerId);
    QVERIFY2(callerId.start(), qPrintable(callerId.error()));

    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    prepareBook(folder, callerId);
    if (QTest::currentTestFailed())
        return;

    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    const QString main = x.startLoggedIn(folder, program);
    QVERIFY2(!main.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The phone rings: the caller's card comes up by itself.
    const QString card = ringUntilTheCardShows(x, callerId);
    QVERIFY2(!card.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    {
        QVERIFY(Db::open(QStringLiteral("xcall"), folder.file(QStringLiteral("DudizURE.mdb")), Db::OpenMode::ReadOnly));
        const QSqlDatabase side = Db::connection(QStringLiteral("xcall"));
        const QString calls = QStringLiteral(
            "select count(*) from S_TelRecord where userDefField1 = '057187654321' and userDefField2 = '座机来电' "
            "and CustomId = (select CustomId from S_CustomInfo where CustomName = '王五')");
        QTRY_COMPARE_WITH_TIMEOUT(Db::scalar(side, calls).toInt(), 1, 5000);
        Db::close(QStringLiteral("xcall"));
    }

    // Text selected in another window, and something else copied: Ctrl+F1 takes the selection.
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, "保持不变");
    x.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary")},
        QStringLiteral("电话：0571-87654321 手机13900001111 QQ:12345678").toUtf8());
    x.press(main, QStringLiteral("ctrl+F1"));
    const QString picker = x.waitForWindow(QStringLiteral("请选择要拨打的电话号码"));
    QVERIFY2(!picker.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // Two rows: the landline with its area code first, then the mobile; the QQ number is none. The second row is
    // nobody's number: the single-dial window opens for it.
    x.press(picker, QStringLiteral("Down"));
    x.press(picker, QStringLiteral("Return"));
    const QString dial = x.waitForWindow(QStringLiteral("单独拨号"));
    QVERIFY2(!dial.isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // What the user had copied is still there.
    QCOMPARE(x.run(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
        QStringLiteral("保持不变"));
}

void CallerIdXTest::callerCardStaysInFrontOfThePendingReminders()
{
    if (!XServer::toolsThere())
        QSKIP("Xvfb and xdotool are not installed");
    XServer x;
    QVERIFY2(!x.display().isEmpty(), "no X server could be started");
    ModemSimulator callerId(ModemSimulator::Mode::CallerId);
    QVERIFY2(callerId.start(), qPrintable(callerId.error()));
    AppFolder folder({QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml"),
        QStringLiteral("nodeid.ini"), QStringLiteral("OrvaneCRM")});
    // A reminder that is due as the program starts (today's, so a minute before or after now): its window is up
    // when the phone rings.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addSecs(60).date() == now.date() ? now.addSecs(60) : now.addSecs(-60);
    const auto text = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    prepareBook(folder, callerId,
        {QStringLiteral("insert into Events (StartTime, EndTime, ResourceID, Description, AlarmSet, AlarmAdvance, "
                        "AlarmAdvanceType, UserField0, UserField1) values ('%1', '%2', 1, '回访客户', 1, 30, 0, '', "
                        "'')")
                .arg(text(start), text(start.addSecs(30)))});
    if (QTest::currentTestFailed())
        return;

    QProcess program;
    const auto stop = XServer::killAtEnd(program);
    QVERIFY2(!x.startLoggedIn(folder, program).isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    const QString reminders = QStringLiteral("1个提醒");
    QVERIFY2(!x.waitForWindow(reminders).isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    QVERIFY2(!ringUntilTheCardShows(x, callerId).isEmpty(), qPrintable(x.windowNames() + XServer::programState(program)));
    // The pending-reminder window used to come back over the card a moment after it: the card is watched for a
    // while, and stays on top of the stack all that time.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
        const QStringList order = x.stackingOrder();
        QVERIFY2(order.contains(reminders), qPrintable(order.join(QStringLiteral(" < "))));
        QVERIFY2(order.last() == kCallerCard, qPrintable(order.join(QStringLiteral(" < "))));
        QTest::qWait(40);
    }
}

ORVANE_TEST_CLASS(CallerIdXTest)
#include "tst_callerid_x.moc"

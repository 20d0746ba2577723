/*
 * Runs the whole program start against phones simulated on loopback, once with a usable address
 * and once with a malformed one. Each test prepares an application folder, stores the pairing
 * code, sets the address variable and queues the login answer before `StartUp::run`, which blocks
 * in the login. Afterwards the tests poll for `FSmsState`, which may appear only after `run` has
 * returned, and read its log.
 */
#include "app/StartUp.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "messaging/SmsState.h"
#include "messaging/logic/LocalNetwork.h"
#include "platform/logic/Database.h"
#include "tests/messaging/PhoneSimulator.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

namespace {

/** Sets an environment variable for as long as it lives. */
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name)
    {
        qputenv(name, value);
    }
    // Removes the variable; a value it had before is not restored.
    ~EnvironmentValue() { qunsetenv(m_name); }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* m_name;
};

/// The device settings of a shop that sends through phones with this pairing code.
bool usePhones(const QString& pairingCode)
{
    DM_ADOConn = new TDM_ADOConn;
    // The update runs only if the data module opened; either way the module is deleted, so that
    // the start can make its own.
    const bool ok = DM_ADOConn->DataModuleCreate()
        && Db::exec(DM_ADOConn->ADOConn(),
            QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = ?, Comport = '关闭', "
                           "TelPort = '关闭'"),
            {pairingCode});
    delete DM_ADOConn;
    DM_ADOConn = nullptr;
    return ok;
}

void loginAsFirstUser()
{
    // Queued before `run`, whose modal login would otherwise wait for input. The first user has an
    // empty password, hence the cleared box.
    ModalDriver::whenModal<TFLogin>([](TFLogin* login) {
        login->findChild<QLineEdit*>(QStringLiteral("Epass"))->clear();
        QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
}

} // namespace

/** The program started as a user starts it, meeting the simulated phones on loopback. */
class PhoneTrialTest : public QObject
{
    Q_OBJECT
private slots:
    void phonesOnLoopbackComeOnline();
    void addressThatIsNoAddressIsSaid();
};

void PhoneTrialTest::phonesOnLoopbackComeOnline()
{
    AppFolder folder;
    PhoneSimulator sim(2, QStringLiteral("k8"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    sim.set(1, {{"name", "店里的手机"}});
    QVERIFY(sim.sync());
    QVERIFY(usePhones(QStringLiteral("k8")));
    // Set before `start` is built and, as a local declared earlier, removed only after `start` is
    // destroyed.
    const EnvironmentValue address(LocalNetwork::kPhoneAddressVariable, sim.computerIp().toLatin1());
    ScriptedMessages messages;
    StartUp start;
    loginAsFirstUser();
    QVERIFY(start.run());
    QTRY_VERIFY(FSmsState);
    // Both simulated phones must be online; on a timeout the log is printed as the reason.
    QVERIFY2(
        sim.waitFor([] { return FSmsState->onlinePhones().count() == 2; }, 20000), qPrintable(FSmsState->logText()));
    QVERIFY(FSmsState->logText().contains(QStringLiteral("手机服务启动。")));
    QVERIFY(FSmsState->logText().contains(QStringLiteral("本地IP：\n") + sim.computerIp()));
    QVERIFY(FSmsState->logText().contains(QStringLiteral("店里的手机已连接。")));
    // The hello went to the simulated network's broadcast address, from the address given.
    const QList<QJsonObject> hellos = sim.eventsOf(QStringLiteral("udp"), 1);
    QVERIFY(!hellos.isEmpty());
    QCOMPARE(hellos.first().value("via").toString(), QStringLiteral("broadcast"));
    QCOMPARE(hellos.first().value("sender").toString(), sim.computerIp());
    VERIFY_MESSAGES(messages);
}

void PhoneTrialTest::addressThatIsNoAddressIsSaid()
{
    AppFolder folder;
    QVERIFY(usePhones(QStringLiteral("k8")));
    // Three parts instead of four, so it is refused as an IPv4 address and quoted in the log.
    const EnvironmentValue address(LocalNetwork::kPhoneAddressVariable, "127.10.0");
    // Another program on the phones' port: without a network the program must not need the port at all.
    QTcpServer other;
    other.listen(QHostAddress(QStringLiteral("127.0.0.1")), 30888);
    ScriptedMessages messages;
    StartUp start;
    loginAsFirstUser();
    QVERIFY(start.run());
    QTRY_VERIFY(FSmsState);
    // The refusal may be logged after the window exists, so the log is polled for up to 20
    // seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(
        FSmsState->logText().contains(QStringLiteral("手机服务没有启动")), qPrintable(FSmsState->logText()), 20000);
    QVERIFY(
        FSmsState->logText().contains(QStringLiteral("环境变量ORVANE_PHONE_ADDRESS不是IPv4地址，没有使用：127.10.0")));
    VERIFY_MESSAGES(messages);
}

ORVANE_TEST_CLASS(PhoneTrialTest)
#include "tst_phonetrial.moc"

#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QtTest>

/** The device settings the data module loads from the one-row table S_ComSetup. */
class DeviceSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyColumnReachesItsGetter();
    void nullsReadAsEmptyZeroOrFalse();
    void withoutARowTheOldValuesStay();
    void setFacenumChangesOnlyMemory();

private:
    static void exec(const QString& sql, const QVariantList& values = {})
    {
        QString error;
        QVERIFY2(Db::exec(DM_ADOConn->ADOConn(), sql, values, &error), qPrintable(error));
    }

    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

void DeviceSettingsTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
}

void DeviceSettingsTest::cleanup()
{
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder.reset();
}

void DeviceSettingsTest::everyColumnReachesItsGetter()
{
    // Each column a value of its own, so a getter reading the wrong column shows.
    exec(QStringLiteral("update S_ComSetup set Comport = 'ttyUSB0', ComRate = 115200, IsAutoRecieve = 1, "
                        "IsBeepError = 1, TelPort = 'ttyS1', TelRate = '2400', IsShowTel = 0, "
                        "userDefField2 = '安卓(Wifi)', PortType3 = 'USB免驱版专用猫', Comport2 = 'ttyS2', "
                        "PortType4 = '8866', faceNum = 3, userDefField3 = '是', userDefField4 = '否', "
                        "userDefField5 = '/home/shop/录音'"));
    DM_ADOConn->SelectComSetup();
    QCOMPARE(DM_ADOConn->getComport(), QStringLiteral("ttyUSB0"));
    QCOMPARE(DM_ADOConn->getBaudRate(), 115200);
    QCOMPARE(DM_ADOConn->getBIsAutoRecieve(), true);
    QCOMPARE(DM_ADOConn->getBIsBeepError(), true);
    QCOMPARE(DM_ADOConn->getComport2(), QStringLiteral("ttyS1"));
    QCOMPARE(DM_ADOConn->getRate2(), QStringLiteral("2400"));
    QCOMPARE(DM_ADOConn->getIsShowTel(), false);
    QCOMPARE(DM_ADOConn->getMobileType(), QStringLiteral("安卓(Wifi)"));
    QCOMPARE(DM_ADOConn->getEquip(), QStringLiteral("USB免驱版专用猫"));
    QCOMPARE(DM_ADOConn->getCardCom(), QStringLiteral("ttyS2"));
    QCOMPARE(DM_ADOConn->getRandcode(), QStringLiteral("8866"));
    QCOMPARE(DM_ADOConn->getFacenum(), 3);
    QCOMPARE(DM_ADOConn->getDisPreHeader(), QStringLiteral("是"));
    QCOMPARE(DM_ADOConn->getAutoLoadRecord(), QStringLiteral("否"));
    QCOMPARE(DM_ADOConn->getRecordPath(), QStringLiteral("/home/shop/录音"));
}

void DeviceSettingsTest::nullsReadAsEmptyZeroOrFalse()
{
    exec(QStringLiteral("update S_ComSetup set Comport = 'ttyUSB0', ComRate = 9600, IsShowTel = 1, faceNum = 2"));
    DM_ADOConn->SelectComSetup();
    exec(QStringLiteral("update S_ComSetup set Comport = null, ComRate = null, IsAutoRecieve = null, "
                        "IsBeepError = null, TelPort = null, TelRate = null, IsShowTel = null, userDefField2 = null, "
                        "PortType3 = null, Comport2 = null, PortType4 = null, faceNum = null, userDefField3 = null, "
                        "userDefField4 = null, userDefField5 = null"));
    DM_ADOConn->SelectComSetup();
    QCOMPARE(DM_ADOConn->getComport(), QString());
    QCOMPARE(DM_ADOConn->getBaudRate(), 0);
    QCOMPARE(DM_ADOConn->getIsShowTel(), false);
    QCOMPARE(DM_ADOConn->getMobileType(), QString());
    QCOMPARE(DM_ADOConn->getFacenum(), 0);
    QCOMPARE(DM_ADOConn->getRecordPath(), QString());
}

void DeviceSettingsTest::withoutARowTheOldValuesStay()
{
    exec(QStringLiteral("update S_ComSetup set Comport = 'ttyUSB0', userDefField2 = '常规', faceNum = 1"));
    DM_ADOConn->SelectComSetup();
    exec(QStringLiteral("delete from S_ComSetup"));
    m_messages->expect(MsgIcon::Error, QStringLiteral("请进行通讯设置。"));
    DM_ADOConn->SelectComSetup();
    QCOMPARE(m_messages->shown().last().caption, QStringLiteral("提示"));
    QCOMPARE(DM_ADOConn->getComport(), QStringLiteral("ttyUSB0"));
    QCOMPARE(DM_ADOConn->getMobileType(), QStringLiteral("常规"));
    QCOMPARE(DM_ADOConn->getFacenum(), 1);
}

void DeviceSettingsTest::setFacenumChangesOnlyMemory()
{
    exec(QStringLiteral("update S_ComSetup set faceNum = 1"));
    DM_ADOConn->SelectComSetup();
    DM_ADOConn->setFacenum(4);
    QCOMPARE(DM_ADOConn->getFacenum(), 4);
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select faceNum from S_ComSetup")).toInt(), 1);
}

ORVANE_TEST_CLASS(DeviceSettingsTest)
#include "tst_devicesettings.moc"

/*
 * Checks how the wrapper around the caller-id library behaves when the library is absent, has no
 * device, works normally or calls back from its own thread. QvcidControl steers the test library:
 * the tests set its handle, type and send result, fire its callbacks, and read back what it was
 * sent and how often it was freed. init() loads and resets it before each test, so the counts
 * start afresh. Callbacks are fired on another thread and received as signals, so the tests join
 * that thread first and then let the event loop run before they compare.
 */
#include "messaging/logic/DeviceLibrary.h"
#include "platform/logic/TextCodec.h"
#include "tests/messaging/QvcidControl.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

/** The caller-id library loaded by name: no library means no device; its callbacks arrive on our thread. */
class DeviceLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void noLibraryIsNoDevice();
    void libraryWithoutDeviceGivesHandleZero();
    void typeAndDialCommandGoThrough();
    void callbacksFromTheLibrarysThreadArriveHere();
    void callerNumber_data();
    void callerNumber();
    void freeComesBeforeTheObjectGoesAndStopsCallbacks();

private:
    QvcidControl m_control;
};

void DeviceLibraryTest::init()
{
    QVERIFY2(m_control.load(), qPrintable(m_control.error()));
    m_control.reset();
}

void DeviceLibraryTest::noLibraryIsNoDevice()
{
    DeviceLibrary library;
    // Neither the path nor the bare name can be loaded, so open() gives 0 and the later calls
    // answer without a library: type 0, and -1 for a command.
    QCOMPARE(library.open({QStringLiteral("/nonexistent/libQVCIDDLL.so"), QStringLiteral("QVCIDDLL_absent")}), 0);
    QCOMPARE(library.handle(), 0);
    QCOMPARE(library.getType(), 0);
    QCOMPARE(library.sendCmd(QStringLiteral("ATDT123\r")), -1);
    library.free(); // nothing to free
}

void DeviceLibraryTest::libraryWithoutDeviceGivesHandleZero()
{
    m_control.setInitHandle(0);
    DeviceLibrary library;
    QCOMPARE(library.open({QvcidControl::path()}), 0);
    QCOMPARE(library.getType(), 0);
    library.free();
    QCOMPARE(m_control.freeCount(), 0); // only a handle above 0 is freed
}

void DeviceLibraryTest::typeAndDialCommandGoThrough()
{
    m_control.setType(2);
    m_control.setSendResult(7);
    DeviceLibrary library;
    // The candidates are tried in order: the missing path is passed over and the second one is
    // loaded, giving handle 1.
    QCOMPARE(library.open({QStringLiteral("/nonexistent/libQVCIDDLL.so"), QvcidControl::path()}), 1);
    QCOMPARE(library.getType(), 2);
    QCOMPARE(library.sendCmd(QStringLiteral("ATDT02587654321\r")), 7);
    QCOMPARE(m_control.sent(), QStringList {QStringLiteral("ATDT02587654321\r")});
}

void DeviceLibraryTest::callbacksFromTheLibrarysThreadArriveHere()
{
    DeviceLibrary library;
    QCOMPARE(library.open({QvcidControl::path()}), 1);
    QThread* here = QThread::currentThread();
    QList<QThread*> threads;
    QStringList numbers;
    connect(&library, &DeviceLibrary::incomingCall, this, [&](const QString& number) {
        numbers << number;
        threads << QThread::currentThread();
    });
    QSignalSpy close(&library, &DeviceLibrary::dialWindowCloseRequested);
    QSignalSpy lifted(&library, &DeviceLibrary::handsetLifted);
    QSignalSpy putDown(&library, &DeviceLibrary::handsetPutDown);
    QSignalSpy raw(&library, &DeviceLibrary::rawText);

    m_control.fire(false, "\r\nNUM=02587654321\r\n");
    m_control.fire(false, "OFFHOOK\r\n\r\nOK\r\n");
    m_control.fire(false, "ONHOOK\r\n\r\nOK\r\n");
    // The library's texts are in the system's code page.
    m_control.fire(true, TextCodec::toGbk(QStringLiteral("RAW 来电")).constData());
    // After join() the callbacks have been made, but their signals still have to be delivered by
    // our event loop. The raw text was fired last, so once it is here the earlier events are too.
    m_control.join();
    QTRY_COMPARE(raw.size(), 1);
    QTRY_COMPARE(numbers, QStringList {QStringLiteral("02587654321")});
    QCOMPARE(threads, QList<QThread*> {here});
    QCOMPARE(close.size(), 1);
    QCOMPARE(lifted.size(), 1);
    QCOMPARE(putDown.size(), 1);
    QCOMPARE(raw.at(0).at(0).toString(), QStringLiteral("RAW 来电"));
}

void DeviceLibraryTest::callerNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropFirst");
    QTest::addColumn<QString>("number");
    QTest::newRow("plain") << "\r\nNUM=057188886666\r\n" << false << "057188886666";
    // 957188886666 loses its leading 9 and becomes 57188886666.
    QTest::newRow("first digit dropped") << "\r\nNUM=957188886666\r\n" << true << "57188886666";
    QTest::newRow("one digit dropped is nothing") << "\r\nNUM=9\r\n" << true << "";
    // The number counts only between line ends, so this text gives an empty one.
    QTest::newRow("without line ends") << "NUM=123" << false << "";
    QTest::newRow("letters") << "\r\nNUM=12a\r\n" << false << "";
}

void DeviceLibraryTest::callerNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, dropFirst);
    QFETCH(QString, number);
    QCOMPARE(DeviceLibrary::callerNumber(text, dropFirst), number);
}

void DeviceLibraryTest::freeComesBeforeTheObjectGoesAndStopsCallbacks()
{
    {
        auto* library = new DeviceLibrary;
        QCOMPARE(library->open({QvcidControl::path()}), 1);
        library->setDropFirstDigit(true);
        QSignalSpy calls(library, &DeviceLibrary::incomingCall);
        m_control.fire(false, "\r\nNUM=9\r\n"); // a lone digit dropped: no call
        m_control.fire(false, "\r\nNUM=913800000000\r\n");
        m_control.join();
        // The lone 9 was fired first; one call in all, with the leading 9 of 913800000000 gone,
        // shows that it raised none.
        QTRY_COMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).at(0).toString(), QStringLiteral("13800000000"));
        // Callbacks still coming from the library's thread while the object goes.
        m_control.fire(false, "\r\nNUM=12345\r\n", 2000);
        delete library;
    }
    // free() is not called in this test: deleting the object gives the handle back, exactly once.
    QCOMPARE(m_control.freeCount(), 1);
    QCoreApplication::processEvents();
    m_control.fire(false, "\r\nNUM=12345\r\n"); // after Free the library has no callback any more
    m_control.join();
    QCoreApplication::processEvents();
}

ORVANE_TEST_CLASS(DeviceLibraryTest)
#include "tst_devicelibrary.moc"

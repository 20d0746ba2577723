/*
 * Checks loading shared libraries at run time: a library that is absent makes load() return false
 * with a readable message, and shippedEntry() finds named entries in the program's own modules.
 * Failures come back through the error string, so each case checks both the result and the text.
 */
#include "platform/logic/LateLibrary.h"
#include "tests/support/TestMain.h"

#include <QTest>

#include <utility>

class LateLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void missingLibraryIsToldInsteadOfStoppingTheProgram();
    void shippedModulesAreFoundFromTheBuild();
};

void LateLibraryTest::missingLibraryIsToldInsteadOfStoppingTheProgram()
{
    LateLibrary missing("libOrvaneNowhere.so.9");
    QString error;
    QVERIFY(!missing.load(&error));
    QVERIFY2(error.startsWith(QStringLiteral("无法载入程序库libOrvaneNowhere.so.9：")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("No such file")), qPrintable(error));
    // Asked again: the same answer.
    QString again;
    QVERIFY(!missing.load(&again));
    QCOMPARE(again, error);
    // The error argument may be left out.
    QVERIFY(!missing.load());
}

void LateLibraryTest::shippedModulesAreFoundFromTheBuild()
{
    // The tests run from the build's folders; the modules are in its application folder.
    for (const auto& [name, entry] :
        {std::pair {"libOrvaneCharts.so", "orvaneCharts"}, std::pair {"libOrvaneSound.so", "orvaneSoundDevices"}}) {
        QString error;
        QVERIFY2(LateLibrary::shippedEntry(QString::fromLatin1(name), entry, &error), qPrintable(error));
    }
    QString error;
    // Here the module exists and only the entry is absent, so the message has to name both.
    QVERIFY(!LateLibrary::shippedEntry(QStringLiteral("libOrvaneCharts.so"), "orvaneNothing", &error));
    QVERIFY2(error.startsWith(QStringLiteral("程序库"))
            && error.contains(QStringLiteral("libOrvaneCharts.so中没有orvaneNothing。")),
        qPrintable(error));
    // Emptied so that the text checked next can only come from this call, where the module itself
    // is absent.
    error.clear();
    QVERIFY(!LateLibrary::shippedEntry(QStringLiteral("libOrvaneNothing.so"), "orvaneNothing", &error));
    QVERIFY2(error.contains(QStringLiteral("libOrvaneNothing.so")), qPrintable(error));
}

ORVANE_TEST_CLASS(LateLibraryTest)

#include "tst_latelibrary.moc"

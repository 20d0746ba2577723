#include "platform/logic/LateLibrary.h"
#include "tests/support/TestMain.h"

#include <QTest>

#include <memory>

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
    QVERIFY(!missing.load());
}

void LateLibraryTest::shippedModulesAreFoundFromTheBuild()
{
    // The tests run from the build's folders; the modules are in its application folder.
    for (const char* name : {"libOrvaneCharts.so", "libOrvaneSound.so"}) {
        std::unique_ptr<LateLibrary> module(LateLibrary::shippedModule(QString::fromLatin1(name)));
        QString error;
        QVERIFY2(module->load(&error), qPrintable(error));
    }
    std::unique_ptr<LateLibrary> charts(LateLibrary::shippedModule(QStringLiteral("libOrvaneCharts.so")));
    QVERIFY(charts->function("orvaneCharts"));
    std::unique_ptr<LateLibrary> none(LateLibrary::shippedModule(QStringLiteral("libOrvaneNothing.so")));
    QString error;
    QVERIFY(!none->load(&error));
    QVERIFY2(error.contains(QStringLiteral("libOrvaneNothing.so")), qPrintable(error));
}

ORVANE_TEST_CLASS(LateLibraryTest)

#include "tst_latelibrary.moc"

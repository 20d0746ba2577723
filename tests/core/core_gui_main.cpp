// Runs the test classes of the core windows and their logic in one program.
#include <QApplication>
#include <QtTest>

#include <memory>

QObject* makeHomeCountersTest();
QObject* makeMainFrmTest();

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeHomeCountersTest, makeMainFrmTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}

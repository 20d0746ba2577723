#include "tests/support/TestMain.h"

#include <QApplication>
#include <QtTest>

#include <memory>
#include <vector>

namespace TestMain {

namespace {

struct Entry
{
    const char* name;
    std::function<QObject*()> make;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

bool registerClass(const char* name, std::function<QObject*()> make)
{
    entries().push_back({name, std::move(make)});
    return true;
}

int runAll(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (const Entry& entry : entries()) {
        std::unique_ptr<QObject> test(entry.make());
        if (QTest::qExec(test.get(), argc, argv) != 0)
            ++failed;
    }
    return failed;
}

} // namespace TestMain

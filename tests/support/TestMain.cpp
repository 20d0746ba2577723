#include "tests/support/TestMain.h"

#include "tests/support/AppFolder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QtTest>

#include <vector>

namespace {
std::vector<std::pair<QByteArray, TestMain::Factory>>& registry()
{
    static std::vector<std::pair<QByteArray, TestMain::Factory>> classes;
    return classes;
}
} // namespace

int TestMain::registerClass(const char* name, Factory factory)
{
    registry().emplace_back(name, std::move(factory));
    return int(registry().size());
}

namespace {
// Windows are tried on the screen of the users' common laptops, 1366 x 768, as the offscreen platform's one screen.
void offscreenScreen()
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    static QTemporaryFile config(QDir::temp().filePath(QStringLiteral("orvane-screen-XXXXXX.json")));
    if (!config.open())
        return;
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                     "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}
} // namespace

int main(int argc, char* argv[])
{
    offscreenScreen();
    QApplication app(argc, argv);
    // Programs that ship beside the program (the .xls reader) are found there when a test runs by hand too.
    if (qEnvironmentVariableIsEmpty("ORVANE_APP_DIR"))
        qputenv("ORVANE_APP_DIR", QFile::encodeName(AppFolder::shippedFolder()));
    QStringList args = app.arguments();
    QStringList only;
    for (int i = 1; i + 1 < args.size();) {
        if (args[i] == QLatin1String("-class")) {
            only << args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    int status = 0;
    for (auto& [name, factory] : registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(name)))
            continue;
        std::unique_ptr<QObject> test = factory();
        status |= QTest::qExec(test.get(), args);
    }
    return status;
}

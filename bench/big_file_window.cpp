// The window of bench_desktop's "files" part: one import window of the program, in a process of its own on the
// bench's X server, that reads a big file through its own command (the file dialog answers with the file) when a
// line "go" comes on standard input; each "go" after the first picks the next file given, while the one before is
// shown. Standard output gets "ready <VmRSS kB>" once the window shows, "read <ms> <VmHWM kB> <VmRSS kB>" once the
// command returned, and after "close", "closed <VmRSS kB>" with the window gone; "forget-peak" starts VmHWM again
// from the memory held then. Message boxes are answered at once and written to standard error.
//
// Usage: big_file_window <application folder> numbers|buyers|customers|goods|providers <file> [<file>...]
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/ImportBuyer.h"
#include "customers/NewImport.h"
#include "messaging/TxtSms.h"
#include "platform/FileDialogs.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"
#include "shop/GoodsImport.h"
#include "shop/ImportProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

/** The file dialogs answer with the files in turn, the last one again once they are used up. */
class OneFile : public FileDialogs
{
public:
    explicit OneFile(const QStringList& files)
        : m_files(files)
    { }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*, bool) override
    {
        return {};
    }
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return m_files.size() > 1 ? m_files.takeFirst() : m_files.value(0);
    }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    void printPreview(QWidget*, const QString&, const std::function<void(QPrinter*)>&, QPageLayout::Orientation) override
    { }

private:
    QStringList m_files;
};

/** Boxes answered with OK at once, their texts on standard error. */
class Answering : public MessageService
{
public:
    int show(const QString& caption, const QString& text, MsgIcon, MsgButtons) override
    {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(caption), qPrintable(text));
        return mrOk;
    }
};

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: big_file_window <application folder> <window> <file> [<file>...]\n");
        return 2;
    }
    AppInfo::setApplicationPath(QString::fromLocal8Bit(argv[1]));
    const QString kind = QString::fromLatin1(argv[2]);
    QStringList files;
    for (int i = 3; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    Answering messages;
    MessageService::install(&messages);
    OneFile dialogs(files);
    FileDialogs::install(&dialogs);
    const std::unique_ptr<TDM_ADOConn> module = Bench::openDataModule();

    // Each window with the command that chooses its file.
    const std::map<QString, std::pair<std::function<QWidget*()>, const char*>> windows {
        {QStringLiteral("numbers"), {[] { return new TFTxtSms; }, "BB_Import"}},
        {QStringLiteral("buyers"), {[] { return new TFImportBuyer; }, "SB_CSV"}},
        {QStringLiteral("customers"), {[] { return new TFNewImport; }, "SB_Excel"}},
        {QStringLiteral("goods"), {[] { return new TFGoodsImport; }, "btnOpenFile"}},
        {QStringLiteral("providers"), {[] { return new TFImportProvider; }, "btnOpenFile"}},
    };
    const auto chosen = windows.find(kind);
    if (chosen == windows.end()) {
        std::fprintf(stderr, "no such window: %s\n", argv[2]);
        return 2;
    }
    QWidget* window = chosen->second.first();
    const char* command = chosen->second.second;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QTimer::singleShot(300, [] { say(QStringLiteral("ready %1").arg(Bench::statusKb("VmRSS:"))); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        // Commands come one a line; several may come at once.
        for (const QByteArray& line : QByteArray(buffer, n).split('\n')) {
            if (line == "forget-peak") {
                Bench::forgetPeak();
            } else if (line == "go") {
                auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(command));
                QElapsedTimer clock;
                clock.start();
                button->click();
                say(QStringLiteral("read %1 %2 %3")
                        .arg(clock.elapsed())
                        .arg(Bench::statusKb("VmHWM:"))
                        .arg(Bench::statusKb("VmRSS:")));
            } else if (line == "close") {
                delete window;
                window = nullptr;
                QTimer::singleShot(500, [] { say(QStringLiteral("closed %1").arg(Bench::statusKb("VmRSS:"))); });
            }
        }
    });
    const int result = app.exec();
    delete window;
    return result;
}

// The first steps of the program's start (app/main.cpp), then what Qt's file dialog would show for the folder given:
// the date and size texts of its one file, one per line, and the environment and C locale the program is left with.
#include "platform/logic/ChineseSystemLocale.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QTextStream>

#include <clocale>

int main(int argc, char* argv[])
{
    ChineseSystemLocale chinese;
    QGuiApplication app(argc, argv);
    chinese.settle();
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(folder);
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &app, [&] {
        if (model.rowCount(root) > 0)
            app.quit();
    });
    if (model.rowCount(root) == 0)
        app.exec();
    QTextStream out(stdout);
    out << "date=" << model.index(0, 3, root).data().toString() << '\n';
    out << "size=" << model.index(0, 1, root).data().toString() << '\n';
    out << "LC_ALL=" << (qEnvironmentVariableIsSet("LC_ALL") ? qgetenv("LC_ALL") : QByteArray("(unset)")) << '\n';
    out << "LANGUAGE=" << (qEnvironmentVariableIsSet("LANGUAGE") ? qgetenv("LANGUAGE") : QByteArray("(unset)")) << '\n';
    out << "C=" << std::setlocale(LC_ALL, nullptr) << '\n';
    return 0;
}

// Makes the shipped empty database from the schema script: MakeEmptyDb <schema.sql> <output file>
#include "platform/logic/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: MakeEmptyDb <schema.sql> <output file>\n";
        return 2;
    }
    QFile schema(args[1]);
    if (!schema.open(QIODevice::ReadOnly)) {
        err << "cannot read " << args[1] << "\n";
        return 1;
    }
    const QString output = args[2];
    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);
    QString error;
    bool ok = Db::open(QStringLiteral("make"), partial, Db::OpenMode::Create, &error)
        && Db::execScript(Db::connection(QStringLiteral("make")), QString::fromUtf8(schema.readAll()), &error)
        // The shipped file is a single file: fold the write-ahead log back in.
        && Db::exec(Db::connection(QStringLiteral("make")), QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &error);
    Db::close(QStringLiteral("make"));
    if (!ok) {
        err << "schema failed: " << error << "\n";
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        err << "cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

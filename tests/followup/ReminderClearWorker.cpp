// Clears every armed reminder of a database as the pending-reminder window's "全部清除" writes it: the process of
// the kill test, which kills it with SIGKILL while it writes.
// Arguments: the database file and the moment of the clearing ("yyyy-MM-dd HH:mm:ss", now when left out). Prints
// "ready" before its transaction and "committed" after it.

#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDateTime clearedAt = args.size() == 3 ? DbDates::fromValue(args.at(2)) : Clock::now();
    if (args.size() < 2 || args.size() > 3 || !clearedAt.isValid()) {
        std::fprintf(stderr, "usage: reminder_clear_worker database [yyyy-MM-dd HH:mm:ss]\n");
        return 2;
    }
    const QString name = QStringLiteral("worker");
    QString error;
    if (!Db::open(name, app.arguments().at(1), Db::OpenMode::ReadWrite, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        const QSqlDatabase db = Db::connection(name);
        QList<int> ids;
        QSqlQuery armed = Db::query(db, QStringLiteral("select RecordID from Events where AlarmSet = 1"));
        while (armed.next())
            ids << armed.value(0).toInt();
        armed.finish();
        std::printf("ready\n");
        std::fflush(stdout);
        Db::Transaction transaction(db);
        QList<CalendarEvent> written;
        if (!transaction.isActive() || !Reminders::clearRemindersAt(db, ids, clearedAt, &written, &error)
            || !transaction.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? transaction.error() : error));
            return 1;
        }
        std::printf("committed %lld\n", qint64(written.size()));
        std::fflush(stdout);
    }
    Db::close(name);
    return 0;
}

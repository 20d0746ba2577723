// Contact records on the large database: the contact list of a customer with 1,000 records to its first screen,
// the number of a new record ("新增"), and the save of a new record with its next-contact reminder and the home
// page's contact counters ("保存"), with the calendar holding every reminder of the database. References: the same
// statements on a plain sqlite3 connection in this process.
#include "bench/BenchSupport.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "followup/CommList.h"
#include "followup/EditHis.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QApplication>
#include <QTableView>

#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = Bench::openDataModule();
    module->setLogUser(1, QStringLiteral("管理员"));
    const QDate today = Bench::databaseToday();
    // The same day also dates the inserted records and the reminders below.
    Clock::setFixed(QDateTime(today, QTime(18, 0)));
    const QSqlDatabase db = module->ADOConn();
    auto calendar = std::make_unique<TFMySch>();
    calendar->store().setAlarmTimerEnabled(false);
    calendar->store().finishLoading();
    // This is a second connection to the same file, so it sees what the program's connection
    // writes only once that is committed.
    Bench::PlainConnection plain(folder.database());

    // A customer with 1,000 contact records.
    const int customer = Db::scalar(db, QStringLiteral("select min(CustomId) from S_CustomInfo")).toInt();
    // One transaction spans all the inserts; without it SQLite would commit each of the 1,000 rows
    // on its own.
    Db::exec(db, QStringLiteral("BEGIN"));
    for (int i = 0; i < 1000; ++i) {
        QString recNo;
        // The number is asked for again on each pass, over the connection that holds the
        // uncommitted inserts, so the rows added so far are visible to it.
        ContactRecords::nextRecNo(db, &recNo);
        // The records go back one day at a time, at midnight: i = 0 is today and i = 999 lies 999
        // days earlier.
        Db::exec(db,
            QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, isDone) "
                           "values (?, ?, ?, '回访', 1)"),
            {customer, recNo, DbDates::bind(QDateTime(today.addDays(-i), QTime(0, 0)))});
    }
    Db::exec(db, QStringLiteral("COMMIT"));
    // Counted rather than taken as 1,000, because the customer may have had records before. Rows
    // numbered 'notice' or 'remark' are left out, as in the reference statements.
    const int records = Db::scalar(db,
        QStringLiteral("select count(*) from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' "
                       "and CustomId = ?"),
        {customer})
                            .toInt();

    std::unique_ptr<TFCommList> list;
    // Timed from making the window to its painted rows. Dropping the previous window is left to
    // the second function.
    const Bench::Figures listFigures = Bench::measure(
        Bench::runs(7),
        [&] {
            list = std::make_unique<TFCommList>();
            list->setCusomInf(customer, QStringLiteral("客户"));
            list->show();
            QCoreApplication::processEvents();
            list->grid()->view()->viewport()->repaint();
        },
        [&] { list.reset(); });
    list.reset();
    const QStringList id {QString::number(customer)};
    // The two statements together stand for the first screen: the count of all the customer's
    // records, then the 200 with the highest numbers.
    const Bench::Figures listReference = Bench::measure(Bench::runs(7), [&] {
        plain.run(QStringLiteral("select count(*) from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' "
                                 "and CustomId = ?"),
            id);
        plain.run(QStringLiteral("select CHistoryID, recNo, recTime, whoDo, howDo, isDone, recSubject, nextTime, "
                                 "NextContent from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' "
                                 "and CustomId = ? order by recNo DESC limit 200"),
            id);
    });
    Bench::report(QStringLiteral("contact list of a customer (%1 records), first screen").arg(records),
        QStringLiteral("TFCommList"), listFigures, QStringLiteral("count and first page on a plain connection"),
        listReference);

    QString recNo;
    // Nothing is inserted between these runs, so each one works on the same table.
    const Bench::Figures numbering = Bench::measure(Bench::runs(9), [&] { ContactRecords::nextRecNo(db, &recNo); });
    // This figure also serves as the reference for the editor's "新增" further down.
    const Bench::Figures numberingReference = Bench::measure(Bench::runs(9), [&] {
        plain.run(QStringLiteral("SELECT max(recNo) as maxNo from s_customHistory where recNo <> 'notice' and "
                                 "recNo <> 'remark'"));
    });
    Bench::report(QStringLiteral("number of a new record (%1)").arg(recNo), QStringLiteral("nextRecNo"), numbering,
        QStringLiteral("max(recNo) of the table on a plain connection"), numberingReference);

    std::unique_ptr<TFEditHis> editor;
    // Making the editor and setting its customer are timed along with the click. The window is
    // never shown, so no painting is included.
    const Bench::Figures append = Bench::measure(
        Bench::runs(7),
        [&] {
            editor = std::make_unique<TFEditHis>();
            editor->setCustomId(customer);
            editor->BB_appendClick();
        },
        [&] { editor.reset(); });
    editor.reset();
    Bench::report(QStringLiteral("\"新增\" in the contact editor"), QStringLiteral("TFEditHis with setCustomId"),
        append, QStringLiteral("max(recNo) of the table on a plain connection"), numberingReference);

    int saves = 0;
    // Each run stores a further record. Its number is fetched inside the run, so numbering is part
    // of the measured save, as it is in the reference.
    const Bench::Figures saving = Bench::measure(Bench::runs(9), [&] {
        ContactRecords::SaveRequest request;
        ContactRecords::nextRecNo(db, &request.record.recNo);
        request.record.customId = customer;
        request.record.recTime = QDateTime(today, QTime(0, 0));
        request.record.recSubject = QStringLiteral("回访");
        // The reminder is due three days ahead at 09:00: with today at 10 May, on 13 May at 09:00.
        request.record.nextTime = QDateTime(today.addDays(3), QTime(9, 0));
        request.record.nextContent = QStringLiteral("再联系");
        request.stampCustomer = true;
        request.nextTimeChanged = true;
        request.reminderDescription = QStringLiteral("客户：提醒您联系");
        QString error;
        if (!ContactRecords::save(db, calendar->store(), request, nullptr, &error))
            Bench::fail(error);
        ++saves;
    });
    // A single text serves as every date in the reference writes, so formatting dates is not part
    // of their time.
    const QString day = DbDates::text(QDateTime(today, QTime(0, 0)));
    const Bench::Figures savingReference = Bench::measure(Bench::runs(9), [&] {
        plain.run(QStringLiteral("BEGIN"));
        // ':' follows '9' in ASCII, so the range holds only texts that begin with a digit.
        // 'notice', 'remark' and the 'x' rows inserted below fall outside it, and the reference's
        // own rows do not change the number found.
        plain.run(QStringLiteral("select recNo from S_CustomHistory where recNo >= '0000000' and recNo < ':' "
                                 "and length(recNo) = 7 order by recNo desc limit 1"));
        plain.run(QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, nextTime) "
                                 "values (?, 'x', ?, '回访', ?)"),
            {id[0], day, day});
        // The values follow the placeholders: both dates first, the customer's id last.
        plain.run(QStringLiteral("update S_CustomInfo set LastTraceDate = ?, alarmDate = ? where CustomId = ?"),
            {day, day, id[0]});
        // Clears the event that the previous run inserted with UserField1 '0', so these runs leave
        // one such event behind instead of one each.
        plain.run(QStringLiteral("delete from Events where UserField0 = '1' and UserField1 = '0'"));
        // The counter must be raised before the insert, whose subquery reads the new value: from
        // 41 it goes to 42, and the event gets RecordID 42.
        plain.run(QStringLiteral("update RecordIDS set EventID = EventID + 1"));
        plain.run(QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, AlarmSet, "
                                 "UserField0, UserField1) values ((select EventID from RecordIDS), ?, ?, 1, 1, '1', "
                                 "'0')"),
            {day, day});
        // Each run commits its own transaction, so the cost of the commit is counted every time,
        // not once for all runs.
        plain.run(QStringLiteral("COMMIT"));
    });
    Bench::report(QStringLiteral("\"保存\" of a new record with its reminder (%1 saves)").arg(saves),
        QStringLiteral("ContactRecords::save"), saving, QStringLiteral("the same writes on a plain connection"),
        savingReference);

    // After a save the main window recounts its contact counters and totals.
    const HomeCounters::Periods periods = HomeCounters::Periods::of(today);
    const Bench::Figures counters = Bench::measure(Bench::runs(9), [&] {
        HomeCounters::countPeriods(db, HomeCounters::Group::History, periods);
        HomeCounters::countTotals(db);
    });
    const Bench::Figures countersReference = Bench::measure(Bench::runs(9), [&] {
        // The values are passed as text and in their order, since the plain connection takes a
        // list of strings.
        const auto run = [&](const HomeCounters::Statement& statement) {
            QStringList values;
            for (const QVariant& v : statement.values)
                values << v.toString();
            plain.run(statement.sql, values);
        };
        // The statements come from HomeCounters itself, with the same group and periods as the
        // measured call, so a change to them there reaches the reference too.
        for (const HomeCounters::Statement& statement :
            HomeCounters::periodStatements(HomeCounters::Group::History, periods))
            run(statement);
        for (const HomeCounters::Statement& statement : HomeCounters::totalStatements())
            run(statement);
    });
    Bench::report(QStringLiteral("contact counters and totals after a save"),
        QStringLiteral("statHis + StatTotal counts"), counters, QStringLiteral("the same counts on a plain connection"),
        countersReference);

    // The order matters here as well: the calendar goes first, then the global is cleared, and
    // only after that do the locals holding the connection end.
    calendar.reset();
    DM_ADOConn = nullptr;
    return 0;
}

// Batch edit and batch birthdays on the large database. Batch edit over the whole book: the window's first screen
// (count and first page) against the same statements in the sqlite3 shell; memory after opening, after scrolling to
// the end, after sorting in SQL and with 1,000 edited names, each beside the memory before the window opened; the save
// of 1,000 edited names (with their initials) against the same updates on a plain sqlite3 connection. Batch
// birthdays of every customer without a reminder: "全部设为公历提醒" and the save (birthdays, lunar fields and one
// reminder each, with the calendar window up as in the program), against the same customer updates in the shell.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/BatchBirth.h"
#include "customers/BatchEdit.h"
#include "customers/logic/BatchBirthModel.h"
#include "customers/logic/BatchEditModel.h"
#include "followup/FollowupCalendar.h"
#include "followup/MySch.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTextStream>

namespace {

// Picks the VmHWM line out of /proc/self/status: the highest resident size the process has reached
// so far. The mark does not fall when memory is freed, so the figure printed for batch birthdays
// also covers the batch edit run before it. A line such as "VmHWM:   51200 kB" gives 51200; -1
// means that the file could not be opened or has no such line.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void line(const QString& text)
{
    QTextStream(stdout) << text << Qt::endl;
}

// Both statements run in one shell call. The join drops customers whose NodeId has no class, from
// the count as well as from the page.
const QString kFirstPage = QStringLiteral(
    "select count(*) from S_CustomInfo, S_ClassType where S_CustomInfo.NodeId = S_ClassType.ClassId; "
    "select S_CustomInfo.* from S_CustomInfo, S_ClassType where S_CustomInfo.NodeId = S_ClassType.ClassId "
    "order by S_CustomInfo.CustomId limit 200;");

void batchEdit(Bench::AppFolder& folder)
{
    // Read ahead of the timed windows too, so whatever they leave resident counts into the later
    // figures.
    const long before = Bench::residentKb();
    Bench::Figures first;
    {
        std::vector<double> ms;
        QElapsedTimer t;
        for (int i = 0; i < Bench::runs(5); ++i) {
            t.start();
            // Each pass builds its own window, so no pass finds rows loaded by the one before. The
            // delete comes after the time is taken and is not measured.
            auto* window = new TFBatchEdit(SqlCondition {});
            window->show();
            QCoreApplication::processEvents(); // painted with its first rows
            ms.push_back(t.nsecsElapsed() / 1e6);
            delete window;
        }
        std::sort(ms.begin(), ms.end());
        // Median, fastest and number of runs: with five runs the sorted times give index 2 and
        // index 0. With an even number the median is the upper of the two middle times.
        first = {ms[ms.size() / 2], ms.front(), int(ms.size())};
    }
    const Bench::Figures shell = Bench::measureShell(
        Bench::runs(5), [&] { return folder.database(); }, kFirstPage);
    Bench::report(QStringLiteral("batch edit, first screen of the whole book"), QStringLiteral("window"), first,
        QStringLiteral("sqlite3 shell count + first page"), shell);

    // This window stays open through scrolling, sorting, editing and saving, because the edits
    // live in its model until the save.
    auto* window = new TFBatchEdit(SqlCondition {});
    window->show();
    QCoreApplication::processEvents();
    BatchEditModel* model = window->model();
    const long opened = Bench::residentKb();
    window->grid()->view()->scrollToBottom();
    QCoreApplication::processEvents();
    const long scrolled = Bench::residentKb();
    QElapsedTimer t;
    t.start();
    // The sort goes through the view, as a click on the header would; processEvents then lets the
    // repaint happen inside the measured time.
    window->grid()->view()->sortByColumn(model->columnOfField(QStringLiteral("CustomName")), Qt::DescendingOrder);
    QCoreApplication::processEvents();
    const double sortMs = t.nsecsElapsed() / 1e6;
    t.start();
    window->grid()->view()->scrollToBottom();
    QCoreApplication::processEvents();
    const double sortedEndMs = t.nsecsElapsed() / 1e6;
    // Back to the top before memory is read, so the figure includes the way down and up again in
    // the sorted order.
    window->grid()->view()->scrollToTop();
    QCoreApplication::processEvents();
    const long sorted = Bench::residentKb();
    // A user's edits lie near each other: the first 1,000 rows in name order.
    for (int row = 0; row < 1000; ++row)
        model->setData(model->index(row, model->columnOfField(QStringLiteral("CustomName"))),
            QStringLiteral("批量改名%1").arg(row));
    const long edited = Bench::residentKb();
    // arg() fills the markers by number, not by their place in the text: the tenth argument,
    // sortedEndMs, lands at %10, which stands between %7 and %8. A new figure needs the next free
    // number and its arg() at the end of the chain.
    line(QStringLiteral("batch edit, %1 rows x %2 columns: resident kB before %3, opened %4, scrolled to the end %5, "
                        "sorted by name in SQL %6 (%7 ms, its last page %10 ms), 1,000 names edited %8; peak %9")
             .arg(model->rowCount())
             .arg(BatchEditModel::columns().size())
             .arg(before)
             .arg(opened)
             .arg(scrolled)
             .arg(sorted)
             .arg(sortMs, 0, 'f', 1)
             .arg(edited)
             .arg(peakKb())
             .arg(sortedEndMs, 0, 'f', 1));

    // The ids of the edited rows are taken while the model still exists; the plain connection
    // below updates exactly these customers.
    QList<int> ids;
    for (int row = 0; row < 1000; ++row)
        ids << model->customIdAt(row);
    t.start();
    QString error;
    if (!model->save(&error))
        Bench::fail(error);
    // A save can be timed only once, as the edits are then written; the single time stands for
    // both median and fastest.
    const Bench::Figures saved {t.nsecsElapsed() / 1e6, t.nsecsElapsed() / 1e6, 1};
    delete window;
    Bench::Figures plain;
    {
        Bench::PlainConnection db(folder.database());
        QElapsedTimer p;
        p.start();
        // One transaction around all 2,000 updates (two for each name). Without it every update
        // would commit by itself, and the commits would dominate the time.
        db.run(QStringLiteral("begin"));
        for (int i = 0; i < ids.size(); ++i) {
            // A name different from the one just saved, so that each update really changes the
            // row.
            db.run(QStringLiteral("update S_CustomInfo set CustomName = ? where CustomId = ?"),
                {QStringLiteral("再改名%1").arg(i), QString::number(ids[i])});
            // The initials are a constant here, so working them out from the name costs time only
            // in the window's save.
            db.run(QStringLiteral("update S_CustomInfo set NAMEPY = ?, COMPANYPY = COMPANYPY where CustomId = ?"),
                {QStringLiteral("ZGM"), QString::number(ids[i])});
        }
        db.run(QStringLiteral("commit"));
        plain = {p.nsecsElapsed() / 1e6, p.nsecsElapsed() / 1e6, 1};
    }
    Bench::report(QStringLiteral("batch edit, save of 1,000 edited names"), QStringLiteral("save with initials"), saved,
        QStringLiteral("plain sqlite3, same updates in one transaction"), plain);
}

void batchBirth(Bench::AppFolder& folder)
{
    // Batch edit has changed names in the database; this part starts from a fresh one, renewed
    // before the module opens it.
    folder.freshDatabase();
    auto module = Bench::openDataModule();
    FMySch = new TFMySch;
    const long before = Bench::residentKb();
    QElapsedTimer t;
    t.start();
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    BatchBirthModel* model = window->model();
    const int rows = model->rowCount();
    // Setting all the kinds and saving are timed together, without a repaint in between.
    t.start();
    model->setAllKinds(BatchBirthModel::solarReminder());
    const BatchBirthModel::SaveResult result = model->save(QStringLiteral("yyyy-MM-dd"));
    const double saveMs = t.nsecsElapsed() / 1e6;
    if (!result.ok)
        Bench::fail(result.error);
    // The second resident figure is read while this text is built, so it includes the save as well
    // as the opening.
    line(
        QStringLiteral("batch birthdays: %1 rows opened in %2 ms (resident kB %3 -> %4); all solar and saved in %5 ms: "
                       "%6 rows written, %7 reminders; peak %8 kB")
            .arg(rows)
            .arg(openMs, 0, 'f', 1)
            .arg(before)
            .arg(Bench::residentKb())
            .arg(saveMs, 0, 'f', 1)
            .arg(result.rowsWritten)
            .arg(result.reminders)
            .arg(peakKb()));
    // The customer id is cast to text to match UserField1. Events are counted, not customers: a
    // customer with two birthday events adds 2 here and 1 to the count below. Both counts include
    // customers who had a solar reminder before the save, so they can exceed the reminders
    // reported above.
    const qlonglong events = Db::scalar(DM_ADOConn->ADOConn(),
        QStringLiteral("select count(*) from Events where UserField0 = '2' and UserField1 in (select cast(CustomId as "
                       "text) from S_CustomInfo where userDefField5 = '公历提醒' and CustomBirth is not null)"))
                                 .toLongLong();
    const qlonglong customers = Db::scalar(DM_ADOConn->ADOConn(),
        QStringLiteral(
            "select count(*) from S_CustomInfo where userDefField5 = '公历提醒' and CustomBirth is not null"))
                                    .toLongLong();
    line(QStringLiteral(
        "batch birthdays: %1 customers with a solar reminder and a birthday, %2 birthday events for them")
             .arg(customers)
             .arg(events));
    // The window and the calendar go while the module is still there; the global pointer is
    // cleared before the module itself is released.
    delete window;
    delete FMySch.data();
    DM_ADOConn = nullptr;
    module.reset();

    // The save has already set the reminders, so on the same database the shell's update would
    // find hardly anything left to do.
    folder.freshDatabase();
    // A single run, because the script changes the rows it selects. Record ids are made from the
    // customer id (customer 25 gets 10000025) and the times are constants, so the shell does no
    // date arithmetic.
    const Bench::Figures shell = Bench::measureShell(
        1, [&] { return folder.database(); },
        QStringLiteral(
            "begin; update S_CustomInfo set userDefField5 = '公历提醒' where (userDefField5 is null or "
            "length(userDefField5) = 0 or userDefField5 = '不提醒') and CustomBirth is not null; "
            "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, UserField0, UserField1) "
            "select 10000000 + CustomId, '2027-01-01 00:01:00', '2027-01-01 00:30:00', 1, CustomName, '2', "
            "CustomId from S_CustomInfo where userDefField5 = '公历提醒'; commit;"));
    Bench::report(QStringLiteral("batch birthdays, all solar saved"), QStringLiteral("window's save"),
        {saveMs, saveMs, 1}, QStringLiteral("sqlite3 shell, one update and one insert of the same rows"), shell);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first; the
    // windows then paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    // The clock stands at 10:00 on the database's own day, so the figures do not depend on the
    // date of the run.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(10, 0)));
    FollowupCalendar::install();
    {
        // The block ends this module before batchBirth renews the database and opens its own.
        auto module = Bench::openDataModule();
        batchEdit(folder);
        DM_ADOConn = nullptr;
    }
    batchBirth(folder);
    return 0;
}

// The customer manager on the large database: opening it on the whole book with its duplicate marks, each list of
// the duplicates window, the number-type and number-origin fills of every customer and the green filter, each against
// the same work done by plain SQL (the program's own statements replayed on a plain connection, or one UPDATE in the
// sqlite3 shell); memory while scrolling the whole book.
#include "bench/BenchSupport.h"
#include "bench/CustomerListStatements.h"
#include "core/logic/UnitDM.h"
#include "customers/ManPerson.h"
#include "customers/ViewRepeat.h"
#include "customers/logic/ManagerQueries.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTextStream>

#include <memory>

namespace {

// Asks the model for the cells itself instead of waiting for a paint, which makes the paged model
// load the rows. It reads from row 0 whatever the scroll position, takes fewer than 30 rows when
// the model has fewer, and reads none when it is empty.
void showFirstScreen(PagedQueryModel* model, DataGrid* grid)
{
    const int rows = qMin(model->rowCount(), 30);
    for (int row = 0; row < rows; ++row) {
        for (int column : grid->visibleColumns())
            model->data(model->index(row, column));
    }
    QApplication::processEvents();
}

// The recorder lives just as long as this call, so the list holds what the work ran on the
// module's connection and nothing from before or after. Recording is a pass of its own, apart from
// the timed runs.
QStringList recorded(const std::function<void()>& work)
{
    CustomerListStatements::Recorder recorder(DM_ADOConn->ADOConn());
    work();
    return recorder.statements();
}

// The work runs once more than asked, 10 times for 9 runs, and the first is not timed, so the cost
// of filling cold caches stays out of the replay's figure.
Bench::Figures measureWarm(int runs, const std::function<void()>& work)
{
    work();
    return Bench::measure(runs, work);
}

// Writes through the program's own connection, with no bound values; the fills use it to put the
// column back before each run.
void exec(const QString& sql)
{
    QString error;
    if (!Db::exec(DM_ADOConn->ADOConn(), sql, {}, &error))
        Bench::fail(error);
}

} // namespace

// All sections share one database, and the later ones change it: the fills write to the customers
// and the green filter writes a setting. The opening and the duplicates are measured first, while
// the data is still as it was delivered.
int main(int argc, char** argv)
{
    // Must be in the environment before QApplication is constructed, which is when Qt loads its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const int runs = Bench::runs(9);
    Bench::PlainConnection plain(folder.database());
    // The recorded statements may call SQL functions that the program registers on its own
    // connection; on a connection without them SQLite rejects the statement as naming no such
    // function.
    plain.addProgramFunctions();
    const QSqlDatabase db = DM_ADOConn->ADOConn();

    // Opening on the whole book: tree, green count, duplicates, the book's count and first screen.
    std::unique_ptr<TFManPerson> manager;
    const Bench::Figures open = Bench::measure(
        runs,
        [&] {
            manager = std::make_unique<TFManPerson>();
            manager->show();
            showFirstScreen(manager->ADOQry_person(), manager->grid());
        },
        [&] { manager.reset(); });
    // The window of the last timed run goes first, so the recording that follows covers one
    // complete opening with no second manager alive. The recorded window then stays for the row
    // count and the duplicates label in the report.
    manager.reset();
    const QStringList openStatements = recorded([&] {
        manager = std::make_unique<TFManPerson>();
        manager->show();
        showFirstScreen(manager->ADOQry_person(), manager->grid());
    });
    Bench::report(QStringLiteral("manager.open"),
        QStringLiteral("TFManPerson created and shown, first screen of %1 customers, %2")
            .arg(manager->ADOQry_person()->rowCount())
            .arg(manager->findChild<QLabel*>(QStringLiteral("lblRepeat"))->text()),
        open, QStringLiteral("the program's %1 statements of the opening").arg(openStatements.size()),
        measureWarm(runs, [&] { CustomerListStatements::replay(plain, openStatements); }));

    // Each list of the duplicates window.
    const std::pair<ManagerQueries::RepeatKind, const char*> kinds[] = {
        {ManagerQueries::RepeatKind::Mobile, "mobile"},
        {ManagerQueries::RepeatKind::NameAndTel, "name_tel"},
        {ManagerQueries::RepeatKind::Name, "name"},
        {ManagerQueries::RepeatKind::Tel, "tel"},
        {ManagerQueries::RepeatKind::Email, "email"},
    };
    {
        // The block ends this window's life before the fills start to rewrite the customers it
        // lists.
        TFViewRepeat repeat;
        repeat.setFreeOnClose(false);
        repeat.show();
        for (const auto& [kind, name] : kinds) {
            // Before C++20 a lambda cannot capture a structured binding, so the kind is copied to
            // an ordinary variable.
            const ManagerQueries::RepeatKind k = kind;
            // Only the kind measured is timed: the other is chosen before each run.
            const Bench::Figures ours = Bench::measure(
                runs,
                [&] {
                    repeat.showKind(k);
                    showFirstScreen(repeat.model(), repeat.grid());
                },
                [&] {
                    // Mobile is the other kind for four of the lists and Email is for Mobile
                    // itself, so the timed call is a real change of kind each time.
                    repeat.showKind(k == ManagerQueries::RepeatKind::Mobile ? ManagerQueries::RepeatKind::Email
                                                                            : ManagerQueries::RepeatKind::Mobile);
                });
            // Wrapped in count(*), the query still has to find all its rows, but the shell prints
            // one number instead of the whole list.
            const QString shellSql = QStringLiteral("select count(*) from (%1);").arg(ManagerQueries::repeatSelect(k));
            Bench::report(QStringLiteral("repeat.%1").arg(QLatin1String(name)),
                QStringLiteral("duplicates window, %1 rows listed, first screen").arg(repeat.model()->rowCount()), ours,
                QStringLiteral("sqlite3 shell: count(*) of the same query (process start included)"),
                Bench::measureShell(
                    runs, [&] { return folder.database(); }, shellSql));
        }
    }

    // The fills over the whole book, each from the state before it (untimed reset).
    const int fillRuns = Bench::runs(3);
    ManagerQueries::FillResult carriers;
    const Bench::Figures carrierFill = Bench::measure(
        fillRuns, [&] { carriers = ManagerQueries::fillCarriers(db, {}, [](int, int) { return true; }); },
        [&] { exec(QStringLiteral("update S_CustomInfo set MobileType = ''")); });
    // The result of the last run is what is checked here and reported below.
    if (!carriers.ok)
        Bench::fail(carriers.error);
    // The first three digits decide: 138 gives 移动, 130 gives 联通, 133 gives 电信, and a prefix in
    // none of the lists gives 未知. Numbers of six characters or fewer are left alone, and so are
    // missing ones, because the length of null is null and the condition does not hold.
    const QString carrierSql = QStringLiteral(
        "update S_CustomInfo set MobileType = case when substr(mobileNo, 1, 3) in ('134','135','136','137','138','139',"
        "'150','151','152','157','158','159','187','188') then '移动' when substr(mobileNo, 1, 3) in "
        "('130','131','132',"
        "'155','156','185','186') then '联通' when substr(mobileNo, 1, 3) in ('133','153','180','189') then '电信' "
        "else "
        "'未知' end where length(mobileNo) > 6 and S_CustomInfo.NodeId in (select ClassId from S_ClassType);");
    // The column is full from the fill above, so the shell's text empties it first. That reset is
    // part of the shell's figure, while the program's reset is not timed.
    Bench::report(QStringLiteral("fill.carrier"),
        QStringLiteral("number type of the whole book: %1 written of %2 looked at")
            .arg(carriers.filled)
            .arg(carriers.looked),
        carrierFill, QStringLiteral("sqlite3 shell: one UPDATE with the prefix lists in CASE"),
        Bench::measureShell(
            fillRuns, [&] { return folder.database(); },
            QStringLiteral("update S_CustomInfo set MobileType = '';") + carrierSql));

    // Fetched once before the timing and handed to each run, so getting the lookup is not part of
    // the fill's figure.
    const ManagerQueries::OriginLookup lookup = ManagerQueries::numberOrigin();
    ManagerQueries::FillResult origins;
    // Emptying userDefField3 is enough to make the customers due again in the shell's statement,
    // whose condition looks at that column and not at city, province or postcode.
    const Bench::Figures originFill = Bench::measure(
        fillRuns, [&] { origins = ManagerQueries::fillOrigins(db, {}, lookup, [](int, int) { return true; }); },
        [&] { exec(QStringLiteral("update S_CustomInfo set userDefField3 = ''")); });
    if (!origins.ok)
        Bench::fail(origins.error);
    // A number of 11 characters is looked up by its first seven, 13812345678 by 1381234. Rows
    // whose userDefField3 already has three or more characters are skipped. Without the exists
    // condition a number that is not found would have its four columns overwritten with null.
    const QString originSql
        = QStringLiteral("attach '%1' as w; update S_CustomInfo set userDefField3 = ''; update S_CustomInfo set "
                         "(userDefField3, CustomCity, CustomProvince, postCode) = (select TELCODE, CITY, PROVINCE, "
                         "POSTCODE from w.MOBILEWHERE where MOBILETYPE = substr(mobileNo, 1, 7)) where "
                         "length(coalesce(userDefField3, '')) < 3 and length(mobileNo) = 11 and exists (select 1 from "
                         "w.MOBILEWHERE where MOBILETYPE = substr(mobileNo, 1, 7));")
              .arg(folder.path() + QStringLiteral("nowhere.bd"));
    Bench::report(QStringLiteral("fill.origin"),
        QStringLiteral("number origin of the whole book: %1 written of %2 looked at")
            .arg(origins.filled)
            .arg(origins.looked),
        originFill, QStringLiteral("sqlite3 shell: one UPDATE from the attached number origin"),
        Bench::measureShell(
            fillRuns, [&] { return folder.database(); }, originSql));

    // The green filter: the customers not contacted for the days set (60).
    exec(QStringLiteral("update s_comSetup set userDefField1 = '60'"));
    // The window is made anew after the setting is written, so it cannot still hold the earlier
    // number of days.
    manager.reset();
    manager = std::make_unique<TFManPerson>();
    manager->show();
    // The same steps serve the timing and the recording, so the replayed statements are those of
    // the work that was timed.
    const auto green = [&] {
        manager->greenClick();
        showFirstScreen(manager->ADOQry_person(), manager->grid());
    };
    const Bench::Figures greenFigures = Bench::measure(runs, green);
    const QStringList greenStatements = recorded(green);
    Bench::report(QStringLiteral("manager.green"),
        QStringLiteral("green filter, %1 customers not contacted for 60 days, first screen")
            .arg(manager->ADOQry_person()->rowCount()),
        greenFigures, QStringLiteral("the program's %1 statements of the filter").arg(greenStatements.size()),
        measureWarm(runs, [&] { CustomerListStatements::replay(plain, greenStatements); }));

    // Scrolling the whole book to its end.
    manager.reset();
    manager = std::make_unique<TFManPerson>();
    manager->show();
    // Model and view belong to the manager and are valid until it is reset below.
    PagedQueryModel* model = manager->ADOQry_person();
    QTableView* view = manager->grid()->view();
    // Taken once the window is shown, so the growth reported is that of the scrolling and not of
    // the opening.
    const long before = Bench::residentKb();
    long peak = before;
    // Jumps 500 rows at a time: with 1,200 rows it goes to rows 0, 500 and 1000. Memory is read
    // after each jump, and the peak starts at the first reading, so the growth is never negative.
    for (int row = 0; row < model->rowCount(); row += 500) {
        view->scrollTo(model->index(row, 1));
        showFirstScreen(model, manager->grid());
        peak = qMax(peak, Bench::residentKb());
    }
    QTextStream(stdout) << QStringLiteral("manager.scroll: %1 rows scrolled to the end; resident memory %2 kB before, "
                                          "peak %3 kB (+%4 kB); %5 pages cached")
                               .arg(model->rowCount())
                               .arg(before)
                               .arg(peak)
                               .arg(peak - before)
                               .arg(model->cachedPages())
                        << Qt::endl;
    manager.reset();
    // The windows are gone by now, and the module itself is destroyed when main returns; clearing
    // the global first means it never points to a deleted module.
    DM_ADOConn = nullptr;
    return 0;
}

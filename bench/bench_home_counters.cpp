// The home-page counters on the large database: each refresh routine of the main window against the same counts
// run by the sqlite3 shell, with the clock on the database's last day.
#include "bench/BenchSupport.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Clock.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>

using namespace HomeCounters;

namespace {

// A statement with its bound values written in, for the shell.
QString literal(const Statement& s)
{
    QString sql = s.sql;
    for (const QVariant& v : s.values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
    return sql;
}

// Several counts in one statement, as one shell run.
QString together(const QList<Statement>& statements)
{
    QStringList parts;
    for (const Statement& s : statements)
        parts << QLatin1Char('(') + literal(s) + QLatin1Char(')');
    return QStringLiteral("select ") + parts.join(QStringLiteral(", "));
}

template<class Array> QList<Statement> listOf(const Array& statements)
{
    return QList<Statement>(statements.begin(), statements.end());
}

struct Counter
{
    QString name;
    std::function<bool(const QSqlDatabase&)> run;
    QList<Statement> statements;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();

    std::unique_ptr<TDM_ADOConn> module;
    const auto open = [&] {
        DM_ADOConn = nullptr;
        module = std::make_unique<TDM_ADOConn>();
        DM_ADOConn = module.get();
        if (!module->DataModuleCreate())
            Bench::fail(QStringLiteral("the data module did not open the database"));
    };
    open();

    const QDate today = Bench::databaseToday();
    Clock::setFixed(QDateTime(today, QTime(18, 0)));
    const Periods periods = Periods::of(today);
    const auto group = [&](Group g) {
        return [g, periods](const QSqlDatabase& db) { return countPeriods(db, g, periods).has_value(); };
    };
    const QList<Counter> counters {
        {QStringLiteral("statCustom"), group(Group::Customers), listOf(periodStatements(Group::Customers, periods))},
        {QStringLiteral("statHis"), group(Group::History), listOf(periodStatements(Group::History, periods))},
        {QStringLiteral("statSell"), group(Group::Sales), listOf(periodStatements(Group::Sales, periods))},
        {QStringLiteral("StatAlreadySms"), group(Group::Messages), listOf(periodStatements(Group::Messages, periods))},
        {QStringLiteral("StatTotal"), [](const QSqlDatabase& db) { return countTotals(db).has_value(); },
            listOf(totalStatements())},
        {QStringLiteral("statTodayTel"), [today](const QSqlDatabase& db) { return countCalls(db, today).has_value(); },
            listOf(callStatements(today))},
    };
    QList<Statement> all;
    for (const Counter& c : counters)
        all << c.statements;
    const auto refreshAll = [&] {
        for (const Counter& c : counters) {
            if (!c.run(module->ADOConn()))
                Bench::fail(c.name + QStringLiteral(" failed"));
        }
    };
    const auto shellFile = [&] { return folder.database(); };

    const int runs = Bench::runs(20);
    for (const Counter& c : counters) {
        const Bench::Figures ours = Bench::measure(runs, [&] {
            if (!c.run(module->ADOConn()))
                Bench::fail(c.name + QStringLiteral(" failed"));
        });
        const Bench::Figures shell = Bench::measureShell(runs, shellFile, together(c.statements));
        Bench::report(
            QStringLiteral("home.") + c.name, c.name, ours, QStringLiteral("sqlite3 shell, same counts"), shell);
    }

    // The whole home page, as the main window refreshes it when it opens and after every save.
    const Bench::Figures whole = Bench::measure(runs, refreshAll);
    const Bench::Figures wholeShell = Bench::measureShell(runs, shellFile, together(all));
    Bench::report(QStringLiteral("home.all"), QStringLiteral("the six refreshes"), whole,
        QStringLiteral("sqlite3 shell, the same %1 counts").arg(all.size()), wholeShell);

    // The first refresh on a connection just opened, as when the main window is created after the login.
    const Bench::Figures first = Bench::measure(runs, refreshAll, open);
    Bench::report(QStringLiteral("home.first"), QStringLiteral("the six refreshes on a new connection"), first,
        QStringLiteral("sqlite3 shell, the same %1 counts").arg(all.size()), wholeShell);
    DM_ADOConn = nullptr;
    return 0;
}

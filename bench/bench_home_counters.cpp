// The home-page counters on the large database: each refresh routine of the main window against the same counts
// run by the sqlite3 shell (a whole process each time) and by the sqlite3 library on a plain connection in this
// process, with the clock on the database's last day.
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

// The statements on a plain connection, their values bound as text as the program binds them.
void runPlain(Bench::PlainConnection& db, const QList<Statement>& statements)
{
    for (const Statement& s : statements) {
        QStringList values;
        for (const QVariant& v : s.values)
            values << v.toString();
        db.run(s.sql, values);
    }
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
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();

    std::unique_ptr<TDM_ADOConn> module;
    const auto open = [&] { module = Bench::openDataModule(); };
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
    // The shell's figures are mostly its process start; the library's on a connection kept open are the counts.
    Bench::PlainConnection plain(folder.database());
    const QString inProcess = QStringLiteral("sqlite3 library, same counts on a plain connection");
    for (const Counter& c : counters) {
        const Bench::Figures ours = Bench::measure(runs, [&] {
            if (!c.run(module->ADOConn()))
                Bench::fail(c.name + QStringLiteral(" failed"));
        });
        const Bench::Figures shell = Bench::measureShell(runs, shellFile, together(c.statements));
        Bench::report(
            QStringLiteral("home.") + c.name, c.name, ours, QStringLiteral("sqlite3 shell, same counts"), shell);
        const Bench::Figures library = Bench::measure(runs, [&] { runPlain(plain, c.statements); });
        Bench::report(
            QStringLiteral("home.") + c.name + QStringLiteral(".inprocess"), c.name, ours, inProcess, library);
    }

    // The whole home page, as the main window refreshes it when it opens and after every save.
    const Bench::Figures whole = Bench::measure(runs, refreshAll);
    const Bench::Figures wholeShell = Bench::measureShell(runs, shellFile, together(all));
    Bench::report(QStringLiteral("home.all"), QStringLiteral("the six refreshes"), whole,
        QStringLiteral("sqlite3 shell, the same %1 counts").arg(all.size()), wholeShell);
    const Bench::Figures wholeLibrary = Bench::measure(runs, [&] { runPlain(plain, all); });
    Bench::report(QStringLiteral("home.all.inprocess"), QStringLiteral("the six refreshes"), whole,
        QStringLiteral("sqlite3 library, the same %1 counts on a plain connection").arg(all.size()), wholeLibrary);

    // The first refresh on a connection just opened, as when the main window is created after the login.
    const Bench::Figures first = Bench::measure(runs, refreshAll, open);
    Bench::report(QStringLiteral("home.first"), QStringLiteral("the six refreshes on a new connection"), first,
        QStringLiteral("sqlite3 shell, the same %1 counts").arg(all.size()), wholeShell);
    std::unique_ptr<Bench::PlainConnection> fresh;
    const Bench::Figures firstLibrary = Bench::measure(
        runs, [&] { runPlain(*fresh, all); },
        [&] {
            fresh.reset();
            fresh = std::make_unique<Bench::PlainConnection>(folder.database());
        });
    fresh.reset();
    Bench::report(QStringLiteral("home.first.inprocess"), QStringLiteral("the six refreshes on a new connection"),
        first, QStringLiteral("sqlite3 library, the same %1 counts on a new plain connection").arg(all.size()),
        firstLibrary);
    DM_ADOConn = nullptr;
    return 0;
}

// The customer list's slow export with the sales and contact records in the remark column, for the first
// BENCH_EXPORT_CUSTOMERS customers (10,000 unless set; 0 for the whole book), against the quick export of the same
// rows and the memo's two statements over the same customers in the sqlite3 shell. Peak memory comes from
// /usr/bin/time -v around the program. Then the company grouping and the type statistics, once each, in process
// against the shell.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerGroups.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <memory>

namespace {

// The connection is fetched from the data module on each call, so this works only once main has
// opened the module.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is made, so this has to come first.
    // It lets the windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    // The copy has to be in place before the data module opens it.
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    // The program's clock is set to the day the data was made for, so results that depend on the
    // date do not change with the day of the run.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    // A value that is not a number reads as 0 and so means the whole book, as does a negative one.
    const int wanted = qEnvironmentVariableIsSet("BENCH_EXPORT_CUSTOMERS")
        ? qEnvironmentVariableIntValue("BENCH_EXPORT_CUSTOMERS")
        : 10000;
    QTextStream out(stdout);

    auto list = std::make_unique<TFSearchPerson>();
    list->show();
    // The first customers by id: a registration-like slice of the book with its sales and contacts.
    const int lastId = wanted > 0
        ? Db::scalar(db(),
            QStringLiteral("select max(CustomId) from (select CustomId from S_CustomInfo order by CustomId limit ?)"),
            {wanted})
              .toInt()
        : Db::scalar(db(), QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
    // For the whole book the list is left as it opened. Otherwise it is given every id up to the
    // limit, which is exactly the wanted number if the book has that many.
    if (wanted > 0) {
        QList<int> ids;
        QSqlQuery q(db());
        q.exec(QStringLiteral("select CustomId from S_CustomInfo where CustomId <= %1").arg(lastId));
        while (q.next())
            ids << q.value(0).toInt();
        list->showCustomers(ids);
    }
    // Taken from the list itself, so the report names the rows really exported even when the book
    // is smaller than asked for.
    const int rows = list->ADOQry_person()->rowCount();
    const QString slowFile = folder.path() + QStringLiteral("slow.xlsx");
    const QString quickFile = folder.path() + QStringLiteral("quick.xlsx");
    const long rssBefore = Bench::residentKb();
    QString error;
    const Bench::Figures slow = Bench::measure(1, [&] {
        if (!list->writeSlowExport(slowFile, true, &error))
            Bench::fail(error);
    });
    // Read before the quick export starts, so that its memory does not count for the slow one.
    const long rssAfter = Bench::residentKb();
    // The grid only keeps the count of its last export, and the quick export below runs on the
    // same grid, so the number has to be fetched in between.
    const int cuts = list->grid()->lastCutCount();
    const Bench::Figures quick = Bench::measure(1, [&] {
        if (!list->grid()->exportTo(quickFile, DataGrid::ExportFormat::Xlsx, &error))
            Bench::fail(error);
    });
    Bench::report(QStringLiteral("export.slow_memo"),
        QStringLiteral("slow export with sales and contacts of %1 customers (%2 MB, %3 cells cut, RSS %4 -> %5 MB)")
            .arg(rows)
            .arg(QFileInfo(slowFile).size() / 1048576.0, 0, 'f', 1)
            .arg(cuts)
            .arg(rssBefore / 1024)
            .arg(rssAfter / 1024),
        slow, QStringLiteral("quick export of the same rows (visible columns, no memo)"), quick);
    // Both statements are wrapped in a count, so the shell prints two numbers instead of all the
    // rows. The same id limit is filled into both.
    const QString memoSql = QStringLiteral(
        "select count(*) from (select S_SaleMaster.CustomID, S_SaleMaster.saleDate, S_GoodsLib.GOODSNO, "
        "S_GoodsLib.GOODSNAME, S_GoodsLib.StrDef1, S_SaleSlave.SALESLAVEPRICE, S_SaleSlave.SALESLAVEAMOUNT, "
        "S_SaleSlave.SALESLAVEMONEY from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
        "join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId where S_SaleMaster.CustomID <= %1 order by "
        "S_SaleMaster.CustomID, S_SaleMaster.saleDate desc); select count(*) from (select * from S_CustomHistory where "
        "recNo <> 'notice' and recNo <> 'remark' and CustomId <= %1 order by CustomId, recTime desc);")
                                .arg(lastId);
    const Bench::Figures shell = Bench::measureShell(
        1, [&] { return folder.database(); }, memoSql);
    Bench::report(QStringLiteral("export.memo_sql"), QStringLiteral("slow export with memo (as above)"), slow,
        QStringLiteral("the memo's sales and contact statements over the same customers, sqlite3 shell"), shell);
    // The window is closed and freed here, so the grouping queries run without it.
    list.reset();

    // Grouping queries, once each.
    using G = CustomerGroups::Grouping;
    for (G g : {G::Type, G::Trade, G::City, G::Province}) {
        QVector<CustomerGroups::Group> groups;
        const Bench::Figures ours = Bench::measure(1, [&] {
            // No groups at all would be a valid answer, so failure is judged by the error text and
            // not by the result.
            groups = CustomerGroups::countBy(db(), g, {}, {}, &error);
            if (!error.isEmpty())
                Bench::fail(error);
        });
        const QString column = CustomerGroups::columnOf(g);
        // Null and empty values are put into one group, and the collation also joins values that
        // differ only in the case of ASCII letters, such as abc and ABC.
        const Bench::Figures ref = Bench::measureShell(
            1, [&] { return folder.database(); },
            QStringLiteral("select coalesce(%1,''), count(*) from S_CustomInfo group by coalesce(%1,'') collate nocase "
                           "order by count(*) desc;")
                .arg(column));
        Bench::report(QStringLiteral("stats.%1").arg(column.toLower()),
            QStringLiteral("type statistics by %1 (%2 groups)").arg(column).arg(groups.size()), ours,
            QStringLiteral("the same group by in the sqlite3 shell"), ref);
    }
    const SqlCondition companies = CustomerGroups::companySelect();
    int companyRows = 0;
    const Bench::Figures ours = Bench::measure(1, [&] {
        QSqlQuery q(db());
        // Every row is read once and in order, so the query need not keep the rows already passed.
        q.setForwardOnly(true);
        q.prepare(companies.sql);
        // The values are bound by position and must be added in the order of the question marks.
        for (const QVariant& v : companies.values)
            q.addBindValue(v);
        if (!q.exec())
            Bench::fail(q.lastError().text());
        companyRows = 0;
        while (q.next())
            ++companyRows;
    });
    // The shell gets plain text with nothing bound, so each question mark becomes the literal 未知.
    // This matches the measured query only while that word is the value for all of them and no
    // question mark stands inside a literal.
    QString shellSql = companies.sql;
    shellSql.replace(QStringLiteral("?"), QStringLiteral("'未知'"));
    const Bench::Figures ref = Bench::measureShell(
        1, [&] { return folder.database(); }, QStringLiteral("select count(*) from (%1);").arg(shellSql));
    Bench::report(QStringLiteral("company.grouping"),
        QStringLiteral("companies per directory, every row read (%1 rows)").arg(companyRows), ours,
        QStringLiteral("the same statement in the sqlite3 shell"), ref);
    return 0;
}

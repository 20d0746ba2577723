// The customer list on the large database: opening it (first screen), a directory click and the searches by name,
// number and pinyin initials, against the same statements in the sqlite3 shell; memory while scrolling to the end.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>

#include <memory>

namespace {

// The rows of the first screen, as the grid paints them.
void showFirstScreen(TFSearchPerson* list)
{
    PagedQueryModel* model = list->ADOQry_person();
    const int rows = qMin(model->rowCount(), 30);
    for (int row = 0; row < rows; ++row) {
        for (int column : list->grid()->visibleColumns())
            model->data(model->index(row, column));
    }
    QApplication::processEvents();
}

// The statements the list runs for its rows, with the values written in, for the shell.
QString shellStatements(const SqlCondition& condition)
{
    QString where = condition.sql;
    for (const QVariant& v : condition.values) {
        const QString literal = v.typeId() == QMetaType::Int
            ? v.toString()
            : QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        where.replace(where.indexOf(QLatin1Char('?')), 1, literal);
    }
    const QString select = CustomerQueries::baseSelect() + where;
    return QStringLiteral("SELECT count(*) FROM (%1); %1 ORDER BY \"CustomId\" LIMIT 200 OFFSET 0;").arg(select);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    TDM_ADOConn module;
    DM_ADOConn = &module;
    if (!module.DataModuleCreate())
        Bench::fail(QStringLiteral("the data module did not open the database"));
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const int runs = Bench::runs(15);
    const auto file = [&] { return folder.database(); };

    // Opening: tree with counts, the two label counts, the whole book and its first screen.
    std::unique_ptr<TFSearchPerson> list;
    const Bench::Figures open = Bench::measure(
        runs,
        [&] {
            list = std::make_unique<TFSearchPerson>();
            list->show();
            showFirstScreen(list.get());
        },
        [&] { list.reset(); });
    const QString wholeBook = shellStatements({});
    const QString openShell = QStringLiteral("SELECT * FROM S_ClassType; SELECT NodeId, count(NodeId) FROM "
                                             "S_CustomInfo GROUP BY NodeId; ")
        + wholeBook;
    Bench::report(QStringLiteral("list.open"),
        QStringLiteral("TFSearchPerson created and shown, first screen of %1 customers")
            .arg(list->ADOQry_person()->rowCount()),
        open, QStringLiteral("sqlite3 shell: directories, grouped count, count(*) and first page"),
        Bench::measureShell(runs, file, openShell));

    // A click on the largest top-level directory.
    DbTreeView* tree = list->tree();
    int largest = -1;
    int largestCount = -1;
    const QHash<int, int> own = CustomerQueries::directoryCounts(DM_ADOConn->ADOConn());
    for (int top : tree->table().topLevel()) {
        int total = 0;
        for (int id : tree->table().subtree(top))
            total += own.value(id);
        if (total > largestCount) {
            largest = top;
            largestCount = total;
        }
    }
    const SqlCondition dirCondition = CustomerQueries::directory(tree->table().subtree(largest), largest);
    const Bench::Figures click = Bench::measure(
        runs,
        [&] {
            tree->setCurrentId(largest);
            list->nodeClick(largest);
            showFirstScreen(list.get());
        },
        [&] { list->findClick(); });
    Bench::report(QStringLiteral("list.directory"),
        QStringLiteral("click on \"%1\" (%2 customers with sub-directories), first screen")
            .arg(tree->table().text(largest))
            .arg(list->ADOQry_person()->rowCount()),
        click, QStringLiteral("sqlite3 shell: count(*) and first page"),
        Bench::measureShell(runs, file, shellStatements(dirCondition)));

    // Searches through the inputs and the find button.
    struct Search
    {
        const char* measure;
        const char* input;
        QString text;
        QString what;
    };
    const Search searches[] = {
        {"search.name", "E_name", QStringLiteral("明"), QStringLiteral("name contains 明")},
        {"search.number", "E_num", QStringLiteral("1388"), QStringLiteral("mobile or phone contains 1388")},
        {"search.initials", "E_name", QStringLiteral("ZM"), QStringLiteral("name initials ZM")},
        {"search.customno", "E_CustomNo", QStringLiteral("80001"), QStringLiteral("customer number contains 80001")},
    };
    auto* find = list->findChild<QPushButton*>(QStringLiteral("BB_find"));
    for (const Search& s : searches) {
        auto* input = list->findChild<QLineEdit*>(QString::fromLatin1(s.input));
        CustomerSearch in;
        if (QByteArray(s.input) == "E_name")
            in.name = s.text;
        else if (QByteArray(s.input) == "E_num")
            in.num = s.text;
        else
            in.customNo = s.text;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                find->click();
                showFirstScreen(list.get());
            },
            [&] {
                list->clearClick();
                input->setText(s.text);
            });
        Bench::report(QString::fromLatin1(s.measure),
            QStringLiteral("%1: %2 rows, first screen").arg(s.what).arg(list->ADOQry_person()->rowCount()), ours,
            QStringLiteral("sqlite3 shell: count(*) and first page"),
            Bench::measureShell(runs, file, shellStatements(CustomerQueries::search(in, {}))));
    }

    // Scrolling the whole book to its end: the page cache stays small, so memory stays flat.
    list->clearClick();
    find->click();
    PagedQueryModel* model = list->ADOQry_person();
    QTableView* view = list->grid()->view();
    const long before = Bench::residentKb();
    long peak = before;
    for (int row = 0; row < model->rowCount(); row += 500) {
        view->scrollTo(model->index(row, 1));
        showFirstScreen(list.get());
        for (int r = row; r < qMin(row + 30, model->rowCount()); ++r)
            model->data(model->index(r, 5));
        peak = qMax(peak, Bench::residentKb());
    }
    QTextStream(stdout) << QStringLiteral("list.scroll: %1 rows scrolled to the end; resident memory %2 kB before, "
                                          "peak %3 kB (+%4 kB); %5 pages cached")
                               .arg(model->rowCount())
                               .arg(before)
                               .arg(peak)
                               .arg(peak - before)
                               .arg(model->cachedPages())
                        << Qt::endl;
    list.reset();
    DM_ADOConn = nullptr;
    return 0;
}

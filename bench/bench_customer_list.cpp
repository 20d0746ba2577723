// The customer list on the large database: opening it (first screen), a directory click and the searches by name,
// number and pinyin initials, against the statements that the program ran for them, recorded from its connection and
// replayed on a warm connection of the sqlite3 library in this process; memory while scrolling to the end.
#include "bench/BenchSupport.h"
#include "bench/CustomerListStatements.h"
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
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

// The statements the program's connection runs for `work`, done once more.
QStringList recorded(const std::function<void()>& work)
{
    CustomerListStatements::Recorder recorder(DM_ADOConn->ADOConn());
    work();
    return recorder.statements();
}

// Warmed once, then timed.
Bench::Figures measureWarm(int runs, const std::function<void()>& work)
{
    work();
    return Bench::measure(runs, work);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const int runs = Bench::runs(15);
    Bench::PlainConnection plain(folder.database());
    plain.addProgramFunctions();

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
    const Bench::Figures openRaw
        = measureWarm(runs, [&] { CustomerListStatements::opening(plain, Bench::databaseToday()); });
    Bench::report(QStringLiteral("list.open"),
        QStringLiteral("TFSearchPerson created and shown, first screen of %1 customers")
            .arg(list->ADOQry_person()->rowCount()),
        open, QStringLiteral("directories, grouped count, the two label counts, count(*) and first page"), openRaw);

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
    const Bench::Figures click = Bench::measure(
        runs,
        [&] {
            tree->setCurrentId(largest);
            list->nodeClick(largest);
            showFirstScreen(list.get());
        },
        [&] { list->findClick(); });
    list->findClick();
    const QStringList clickStatements = recorded([&] {
        tree->setCurrentId(largest);
        list->nodeClick(largest);
        showFirstScreen(list.get());
    });
    Bench::report(QStringLiteral("list.directory"),
        QStringLiteral("click on \"%1\" (%2 customers with sub-directories), first screen")
            .arg(tree->table().text(largest))
            .arg(list->ADOQry_person()->rowCount()),
        click, QStringLiteral("the program's %1 statements of a click").arg(clickStatements.size()),
        measureWarm(runs, [&] { CustomerListStatements::replay(plain, clickStatements); }));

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
        list->clearClick();
        input->setText(s.text);
        const QStringList statements = recorded([&] {
            find->click();
            showFirstScreen(list.get());
        });
        Bench::report(QString::fromLatin1(s.measure),
            QStringLiteral("%1: %2 rows, first screen").arg(s.what).arg(list->ADOQry_person()->rowCount()), ours,
            QStringLiteral("the program's %1 statements of a search").arg(statements.size()),
            measureWarm(runs, [&] { CustomerListStatements::replay(plain, statements); }));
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

// The contact-history search on the large database (303,500 history rows, 100,000 customers): the window opened
// without conditions (the home icon), the month's records by record date ("本月"), name and phone searches, the
// reminder-date view, 100 and 1,000 selected records deleted with their reminders, the xlsx export of every row
// (time and peak memory) and the memo search's opening. References: the same SQL in the sqlite3 shell, measured in
// the same run.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "followup/FollowupLists.h"
#include "followup/MySch.h"
#include "followup/SearchHistory.h"
#include "followup/SearchRemark.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/HistoryQueries.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace {

// The statement with its values written into it, for the sqlite3 shell.
QString inlined(const HistoryQueries::Statement& s)
{
    // Each pass fills the first '?' still left, so the values must stand in the order of their
    // placeholders: with a and b, "x = ? and y = ?" becomes "x = 'a' and y = ?" and then "x = 'a'
    // and y = 'b'".
    QString sql = s.sql;
    for (const QVariant& v : s.values) {
        const qsizetype at = sql.indexOf(QLatin1Char('?'));
        QString text = v.toString();
        // A quote inside a value is doubled, as SQL text needs it: O'Neil goes in as 'O''Neil'.
        // Numbers are quoted too; SQLite converts such text when it is compared with a numeric
        // column.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        sql.replace(at, 1, QLatin1Char('\'') + text + QLatin1Char('\''));
    }
    return sql;
}

// The first screen as the shell gets it: the count and the first 200 rows in the list's order.
QString firstScreen(const HistoryQueries::Statement& s, HistoryQueries::DateField field)
{
    // The same select is used twice: wrapped in count(*), where order does not matter, and then
    // sorted and cut to 200 rows. The sort field must be the one the filter was built with, or the
    // shell lists other rows than the window.
    const QString sql = inlined(s);
    return QStringLiteral("select count(*) from (") + sql + QStringLiteral("); ") + sql + QStringLiteral(" order by ")
        + HistoryQueries::contactOrder(field) + QStringLiteral(" limit 200;");
}

// Peak resident memory of this process in kB.
long peakKb()
{
    // This is a Linux file. Where it cannot be opened, or holds no VmHWM line, the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmHWM:   204800 kB", mid(6) drops the label, trimmed() the padding, and the first
        // piece before a space gives 204800.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is constructed, because Qt picks its platform
    // plugin there. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = Bench::openDataModule();
    module->setLogUser(1, QStringLiteral("管理员"));
    const QDate today = Bench::databaseToday();
    // The month of the shell's filters is worked out from the same day, so the fixed clock and
    // those filters share one date.
    Clock::setFixed(QDateTime(today, QTime(18, 0)));
    const QSqlDatabase db = module->ADOConn();
    // The deletion runs hand this calendar's store to removeMany, so it has to live until they are
    // over. Its set-up comes before the first measurement and is in no figure.
    auto calendar = std::make_unique<TFMySch>();
    calendar->store().setAlarmTimerEnabled(false);
    calendar->store().finishLoading();
    const auto file = [&folder] { return folder.database(); };

    // A window made and set (untimed), then the query to its first screen (timed).
    std::unique_ptr<TFSearchHistory> search;
    // Used by the deletion and export parts, where opening is only preparation. The window stays
    // in search for the caller, who resets it when done.
    const auto open = [&](const std::function<void(TFSearchHistory&)>& set) {
        search = std::make_unique<TFSearchHistory>();
        set(*search);
        search->BB_find->click();
        search->show();
        QCoreApplication::processEvents();
        search->shownGrid()->view()->viewport()->repaint();
    };
    // prepare runs on a fresh window before the timed stretch, act inside it. Only the shell uses
    // filter, so it must describe the same search that prepare and act set up in the window;
    // otherwise the two figures compare different queries.
    const auto measureOpen = [&](const QString& measure, const std::function<void(TFSearchHistory&)>& prepare,
                                 const std::function<void(TFSearchHistory&)>& act,
                                 const HistoryQueries::ContactFilter& filter) {
        const Bench::Figures ours = Bench::measure(
            Bench::runs(7),
            [&] {
                act(*search);
                search->show();
                QCoreApplication::processEvents();
                // repaint() paints at once instead of queueing a paint event, so fetching and
                // drawing the visible rows falls inside the timed stretch.
                search->shownGrid()->view()->viewport()->repaint();
            },
            [&] {
                // Every run gets a new window, so no run finds a list already filled by the one
                // before.
                search = std::make_unique<TFSearchHistory>();
                prepare(*search);
            });
        // The count comes from the last run's window, so it has to be read before the reset below.
        const int rows = search->model()->rowCount();
        search.reset();
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(5), file, firstScreen(HistoryQueries::contactSearch(filter), filter.dateField));
        Bench::report(measure + QStringLiteral(" (%1 rows), first screen").arg(rows), QStringLiteral("TFSearchHistory"),
            ours, QStringLiteral("count and first 200 rows in the sqlite3 shell"), shell);
    };
    const auto nothing = [](TFSearchHistory&) {};
    const auto find = [](TFSearchHistory& s) { s.BB_find->click(); };

    measureOpen(QStringLiteral("contact-history search without conditions"), nothing, find, {});
    {
        // The shell's count of the whole join, as a list would count it without the index count.
        const Bench::Figures shell = Bench::measureShell(Bench::runs(3), file,
            QStringLiteral("select count(*) from (") + HistoryQueries::contactSearch({}).sql + ')');
        // The same empty filter as in the shell's statement, so both count the whole history.
        const Bench::Figures ours = Bench::measure(Bench::runs(7), [&] { HistoryQueries::countContacts(db, {}); });
        Bench::report(QStringLiteral("count of the whole history"), QStringLiteral("countContacts on the indexes"),
            ours, QStringLiteral("count(*) of the join in the sqlite3 shell"), shell);
    }

    HistoryQueries::ContactFilter month;
    month.first = QDate(today.year(), today.month(), 1);
    // One month on and one day back gives the last day whatever the month's length: 1 February
    // 2024 goes to 1 March and back to 29 February.
    month.last = month.first.addMonths(1).addDays(-1);
    measureOpen(
        QStringLiteral("\"本月\" by record date"), nothing,
        [](TFSearchHistory& s) { s.presetClick(QStringLiteral("本月")); }, month);

    // The copy keeps the month's bounds and changes only the date field, which measureOpen also
    // passes on as the shell's sort order.
    HistoryQueries::ContactFilter reminders = month;
    reminders.dateField = HistoryQueries::DateField::ReminderDate;
    // The view switched before (it lists the whole history once), then "本月".
    measureOpen(
        QStringLiteral("\"本月\" by reminder date"), [](TFSearchHistory& s) { s.setReminderView(true); },
        [](TFSearchHistory& s) { s.presetClick(QStringLiteral("本月")); }, reminders);

    // The text is taken from a stored customer rather than fixed here. substr counts characters,
    // not bytes, so a Chinese name gives two whole characters.
    const QString name
        = Db::scalar(db, QStringLiteral("select substr(CustomName, 1, 2) from S_CustomInfo limit 1")).toString();
    HistoryQueries::ContactFilter byName;
    byName.name = name;
    measureOpen(
        QStringLiteral("name contains \"%1\"").arg(name),
        [&name](TFSearchHistory& s) { s.findChild<QLineEdit*>(QStringLiteral("edtName"))->setText(name); }, find,
        byName);

    HistoryQueries::ContactFilter byPhone;
    byPhone.phone = QStringLiteral("8888");
    measureOpen(
        QStringLiteral("mobile or telephone contains \"8888\""),
        [](TFSearchHistory& s) {
            // The box is looked up by its object name, which must stay the same in the window:
            // findChild returns null for an unknown name. The text must match byPhone.phone.
            s.findChild<QLineEdit*>(QStringLiteral("edtPhone"))->setText(QStringLiteral("8888"));
        },
        find, byPhone);

    // Deleting selected records: the keys of the list's first rows, the records with their reminders in one
    // transaction, and the list read again. The shell deletes the same number of other records by their keys.
    for (const int count : {100, 1000}) {
        open([](TFSearchHistory&) {});
        // These are row positions in the list, not record keys; keysOf turns them into CHistoryID
        // values inside each run.
        QList<int> rows;
        for (int row = 0; row < count; ++row)
            rows << row;
        int removed = 0;
        // The runs really delete. Each one takes the first rows of the list as it then stands, so
        // three runs of 100 remove up to 300 different records.
        const Bench::Figures ours = Bench::measure(Bench::runs(3), [&] {
            const QList<int> keys = FollowupLists::keysOf(search->model(), rows, QStringLiteral("CHistoryID"));
            QString error;
            int n = 0;
            if (!ContactRecords::removeMany(db, calendar->store(), keys, &n, &error))
                Bench::fail(error);
            removed = n;
            // Besides being part of the measured work, reading the list again gives the next run
            // its rows. Without it, the next run would pick the keys just deleted.
            search->BB_find->click();
        });
        search.reset();
        // The lambda is called on the spot to build the statement, so looking up the keys is
        // finished before the shell is timed.
        const Bench::Figures shell = Bench::measureShell(Bench::runs(3), file, [&] {
            QStringList keys;
            QSqlQuery q = Db::query(db,
                QStringLiteral("select CHistoryID from S_CustomHistory where recNo <> 'notice' and recNo <> 'remark' "
                               "order by CHistoryID limit ?"),
                {count});
            while (q.next())
                keys << q.value(0).toString();
            const QString list = keys.join(QLatin1Char(','));
            // UserField1 is compared as text and CHistoryID as a number, hence two lists of the
            // same keys: for 7 and 9, '7','9' for Events and 7,9 for S_CustomHistory.
            QStringList texts;
            for (const QString& k : keys)
                texts << QLatin1Char('\'') + k + QLatin1Char('\'');
            return QStringLiteral("begin; delete from Events where UserField0 = '1' and UserField1 in (")
                + texts.join(QLatin1Char(',')) + QStringLiteral("); delete from S_CustomHistory where CHistoryID in (")
                + list + QStringLiteral("); commit;");
        }());
        Bench::report(QStringLiteral("delete %1 selected records with their reminders (%2 deleted a run)")
                          .arg(count)
                          .arg(removed),
            QStringLiteral("keys, removeMany and the list again"), ours,
            QStringLiteral("the two deletes by key in the sqlite3 shell"), shell);
    }

    // Every row into a workbook.
    {
        open([](TFSearchHistory&) {});
        const int rows = search->model()->rowCount();
        const QString xlsx = folder.path() + QStringLiteral("history.xlsx");
        // VmHWM is a high-water mark that does not fall when memory is freed. With a peak of 400
        // MB and 250 MB resident, an export needing 100 MB leaves the peak at 400, which is why
        // the resident size is reported beside it.
        const long before = peakKb();
        const long residentBefore = Bench::residentKb();
        const Bench::Figures ours = Bench::measure(1, [&] {
            QString error;
            if (!search->recordGrid()->exportTo(xlsx, DataGrid::ExportFormat::Xlsx, &error))
                Bench::fail(error);
        });
        const long after = peakKb();
        search.reset();
        // No order and no limit: the shell reads every row, as the export does.
        const Bench::Figures shell
            = Bench::measureShell(1, file, HistoryQueries::contactSearch({}).sql + QStringLiteral(";"));
        // The file size is in decimal megabytes (2,500,000 bytes print as 2.5), while memory is kB
        // divided by 1024 (204800 kB print as 200).
        Bench::report(QStringLiteral("xlsx export of all %1 rows (%2 MB; peak memory %3 MB, was %4 MB, resident "
                                     "before %5 MB)")
                          .arg(rows)
                          .arg(QFile(xlsx).size() / 1e6, 0, 'f', 1)
                          .arg(after / 1024.0, 0, 'f', 0)
                          .arg(before / 1024.0, 0, 'f', 0)
                          .arg(residentBefore / 1024.0, 0, 'f', 0),
            QStringLiteral("DataGrid::exportTo"), ours, QStringLiteral("every row read by the sqlite3 shell"), shell);
    }

    // The memo search opens on every memo of the book.
    std::unique_ptr<TFSearchRemark> remarks;
    // The second function drops the previous window, so a run starts with remarks empty and does
    // not pay for destroying the old one.
    const Bench::Figures memoOurs = Bench::measure(
        Bench::runs(7),
        [&] {
            remarks = std::make_unique<TFSearchRemark>();
            remarks->show();
            QCoreApplication::processEvents();
            remarks->grid()->view()->viewport()->repaint();
        },
        [&] { remarks.reset(); });
    // The last run's window is still there, because the reset function runs ahead of a run and not
    // after it.
    const int memos = remarks->model()->rowCount();
    remarks.reset();
    const QString memoSql = inlined(HistoryQueries::memoSearch({}));
    const Bench::Figures memoShell = Bench::measureShell(Bench::runs(5), file,
        QStringLiteral("select count(*) from (") + memoSql + QStringLiteral("); ") + memoSql
            + QStringLiteral(" order by ") + HistoryQueries::memoOrder() + QStringLiteral(" limit 200;"));
    Bench::report(QStringLiteral("memo search opened (%1 memos), first screen").arg(memos),
        QStringLiteral("TFSearchRemark"), memoOurs, QStringLiteral("count and first 200 rows in the sqlite3 shell"),
        memoShell);

    // The calendar is destroyed while DM_ADOConn is still set. The global is cleared only then,
    // before db and module go out of scope at the end of main.
    calendar.reset();
    DM_ADOConn = nullptr;
    return 0;
}

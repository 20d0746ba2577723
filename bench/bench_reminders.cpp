// The calendar's alarm check on the large database: the first check after start raises every reminder that
// is due and fills the pending-reminder window, against counting the same armed events in the sqlite3 shell.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "platform/logic/Clock.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = std::make_unique<TDM_ADOConn>();
    DM_ADOConn = module.get();
    if (!module->DataModuleCreate())
        Bench::fail(QStringLiteral("the data module did not open the database"));
    const QDate today = Bench::databaseToday();
    Clock::setFixed(QDateTime(today, QTime(18, 0)));

    int reminders = 0;
    std::unique_ptr<TFMySch> calendar;
    const Bench::Figures ours = Bench::measure(
        Bench::runs(5),
        [&] {
            calendar->store().checkAlarms();
            reminders = FNoticeWin ? FNoticeWin->reminderCount() : 0;
        },
        [&] {
            calendar.reset();
            calendar = std::make_unique<TFMySch>();
            calendar->store().setAlarmTimerEnabled(false);
        });
    const QString now = QDateTime(today, QTime(18, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const Bench::Figures reference = Bench::measureShell(
        Bench::runs(5), [&] { return folder.database(); },
        QStringLiteral("select count(*) from Events where AlarmSet = 1 and StartTime < '%1'").arg(now));
    Bench::report(QStringLiteral("first alarm check (%1 reminders due)").arg(reminders),
        QStringLiteral("checkAlarms + pending window"), ours, QStringLiteral("sqlite3 count of armed events"),
        reference);
    calendar.reset();
    DM_ADOConn = nullptr;
    return 0;
}

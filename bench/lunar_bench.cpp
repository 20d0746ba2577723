// Converts every day of the lunar table both ways, against the plainest conversion of the same days: one walk,
// day by day, from a day whose lunar date is known, counting through the month lengths of the table.
#include "bench/BenchSupport.h"
#include "followup/logic/LunarCalendar.h"

#include <QCoreApplication>
#include <QTextStream>

#include <vector>

namespace {

const QDate kFirst(1900, 1, 31); // lunar 1900-01-01
const QDate kLast(2100, 12, 31);

/** The lunar date one day after another, from lunar 1900-01-01. */
class LunarWalk
{
public:
    const THzDate& date() const { return m_date; }

    void next()
    {
        const int length = m_date.isLeap ? LunarCalendar::daysofleapMonth(m_date.Year)
                                         : LunarCalendar::Daysofmonth(m_date.Year, m_date.Month);
        if (++m_date.Day <= length)
            return;
        m_date.Day = 1;
        if (!m_date.isLeap && LunarCalendar::leapMonth(m_date.Year) == m_date.Month) {
            m_date.isLeap = true;
            return;
        }
        m_date.isLeap = false;
        if (++m_date.Month > 12) {
            m_date.Month = 1;
            ++m_date.Year;
        }
    }

private:
    THzDate m_date {1900, 1, 1, false};
};

} // namespace

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    const int runs = Bench::runs(5);
    const qint64 days = kFirst.daysTo(kLast) + 1;

    qint64 roundTripMismatches = 0;
    const Bench::Figures ours = Bench::measure(runs, [&] {
        roundTripMismatches = 0;
        for (QDate day = kFirst; day <= kLast; day = day.addDays(1)) {
            const THzDate lunar = LunarCalendar::ToLunar(day);
            const QDate back = LunarCalendar::ToGreg(lunar);
            // Lunar 1900 and 2100 are outside the years a lunar date may name.
            if (back != day && LunarCalendar::ChkHzDate(lunar))
                ++roundTripMismatches;
        }
    });

    // The walk gives each day with its lunar date: both directions of the same pairs.
    volatile int sink = 0;
    const Bench::Figures walk = Bench::measure(runs, [&] {
        LunarWalk lunar;
        int sum = 0;
        for (QDate day = kFirst; day <= kLast; day = day.addDays(1)) {
            sum += lunar.date().Day + day.day();
            lunar.next();
        }
        sink = sum;
    });

    // Untimed: the walk and the conversion must name the same lunar date for every day.
    qint64 walkMismatches = 0;
    LunarWalk lunar;
    for (QDate day = kFirst; day <= kLast; day = day.addDays(1)) {
        if (!(LunarCalendar::ToLunar(day) == lunar.date()))
            ++walkMismatches;
        lunar.next();
    }

    Bench::report(QStringLiteral("lunar.bothways"), QStringLiteral("ToLunar + ToGreg of %1 days").arg(days), ours,
        QStringLiteral("day-by-day walk from 1900-01-31 over the same days"), walk);
    QTextStream(stdout) << QStringLiteral("lunar.check: %1 round-trip mismatches, %2 days differing from the walk")
                               .arg(roundTripMismatches)
                               .arg(walkMismatches)
                        << Qt::endl;
    return roundTripMismatches == 0 && walkMismatches == 0 ? 0 : 1;
}

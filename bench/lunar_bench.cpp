// Converts every day of the lunar table both ways and reports the time taken.
#include "followup/logic/LunarCalendar.h"

#include <QElapsedTimer>

#include <cstdio>

int main()
{
    const QDate first(1900, 1, 31);
    const QDate last(2100, 12, 31);
    int rounds = 0;
    qint64 best = -1;
    qint64 mismatches = 0;
    qint64 days = 0;
    for (; rounds < 5; ++rounds) {
        QElapsedTimer timer;
        timer.start();
        days = 0;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            const THzDate lunar = LunarCalendar::ToLunar(day);
            const QDate back = LunarCalendar::ToGreg(lunar);
            // Lunar 1900 and 2100 are outside the years a lunar date may name.
            if (back != day && LunarCalendar::ChkHzDate(lunar))
                ++mismatches;
            ++days;
        }
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    std::printf("%lld days both ways: best of %d runs %.2f ms (%.0f ns a day), %lld mismatches\n",
        static_cast<long long>(days), rounds, best / 1e6, double(best) / double(days),
        static_cast<long long>(mismatches));
    return mismatches == 0 ? 0 : 1;
}

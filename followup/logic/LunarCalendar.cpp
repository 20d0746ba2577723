/*
 * Turns Gregorian days into lunar dates and back, and works out solar terms and stem-branch
 * numbers. Both conversions go through a day offset from lunar 1900-01-01: a table of year starts,
 * computed at compile time from the packed year words, gives the year, and a walk over the months
 * gives the rest. Solar terms come from a fixed-length-year formula that a correction table then
 * shifts, and the stem-branch year and month depend on them. The small helpers index their tables
 * unchecked, so the public methods test or reduce their arguments first.
 */
#include "followup/logic/LunarCalendar.h"

#include "followup/logic/SolarTermTable.h"

#include <algorithm>
#include <array>

namespace {
// One word per lunar year 1900 to 2100: bits 15 down to 4 are months 1 to 12 (set: 30 days),
// the low nibble the leap month (0 none); 0xF means no leap month and a 30-day leap month the
// year before. These are the published table's values; where its copies disagree (1978, 1996,
// 2057, 2060) they follow python3-lunardate, and 1954 and 1956 the new moons (their tenth month
// has 29 days, the eleventh 30). 1906 is 0x6554.
constexpr std::array<quint16, 201> kYearInfo {
    0x4BD8, 0x4AE0, 0xA570, 0x54D5, 0xD260, 0xD950, 0x6554, 0x56AF, 0x9AD0, 0x55D2, // 1900
    0x4AE0, 0xA5B6, 0xA4D0, 0xD250, 0xD255, 0xB54F, 0xD6A0, 0xADA2, 0x95B0, 0x4977, // 1910
    0x497F, 0xA4B0, 0xB4B5, 0x6A50, 0x6D40, 0xAB54, 0x2B6F, 0x9570, 0x52F2, 0x4970, // 1920
    0x6566, 0xD4A0, 0xEA50, 0x6E95, 0x5AD0, 0x2B60, 0x86E3, 0x92EF, 0xC8D7, 0xC95F, // 1930
    0xD4A0, 0xD8A6, 0xB55F, 0x56A0, 0xA5B4, 0x25DF, 0x92D0, 0xD2B2, 0xA950, 0xB557, // 1940
    0x6CA0, 0xB550, 0x5355, 0x4DAF, 0xA5B0, 0x4573, 0x52BF, 0xA9A8, 0xE950, 0x6AA0, // 1950
    0xAEA6, 0xAB50, 0x4B60, 0xAAE4, 0xA570, 0x5260, 0xF263, 0xD950, 0x5B57, 0x56A0, // 1960
    0x96D0, 0x4DD5, 0x4AD0, 0xA4D0, 0xD4D4, 0xD250, 0xD558, 0xB540, 0xB5A0, 0x95A6, // 1970
    0x95BF, 0x49B0, 0xA974, 0xA4B0, 0xB27A, 0x6A50, 0x6D40, 0xAF46, 0xAB60, 0x9570, // 1980
    0x4AF5, 0x4970, 0x64B0, 0x74A3, 0xEA50, 0x6B58, 0x5AC0, 0xAB60, 0x96D5, 0x92E0, // 1990
    0xC960, 0xD954, 0xD4A0, 0xDA50, 0x7552, 0x56A0, 0xABB7, 0x25D0, 0x92D0, 0xCAB5, // 2000
    0xA950, 0xB4A0, 0xBAA4, 0xAD50, 0x55D9, 0x4BA0, 0xA5B0, 0x5176, 0x52BF, 0xA930, // 2010
    0x7954, 0x6AA0, 0xAD50, 0x5B52, 0x4B60, 0xA6E6, 0xA4E0, 0xD260, 0xEA65, 0xD530, // 2020
    0x5AA0, 0x76A3, 0x96D0, 0x4AFB, 0x4AD0, 0xA4D0, 0xD0B6, 0xD25F, 0xD520, 0xDD45, // 2030
    0xB5A0, 0x56D0, 0x55B2, 0x49B0, 0xA577, 0xA4B0, 0xAA50, 0xB255, 0x6D2F, 0xADA0, // 2040
    0x4B63, 0x937F, 0x49F8, 0x4970, 0x64B0, 0x68A6, 0xEA5F, 0x6AA0, 0xA6C4, 0xAAEF, // 2050
    0x92E0, 0xD2E3, 0xC960, 0xD557, 0xD4A0, 0xDA50, 0x5D55, 0x56A0, 0xA6D0, 0x55D4, // 2060
    0x52D0, 0xA9B8, 0xA950, 0xB4A0, 0xB6A6, 0xAD50, 0x55A0, 0xABA4, 0xA5B0, 0x52B0, // 2070
    0xB273, 0x6930, 0x7337, 0x6AA0, 0xAD50, 0x4B55, 0x4B6F, 0xA570, 0x54E4, 0xD160, // 2080
    0xE968, 0xD520, 0xDAA0, 0x6AA6, 0x56DF, 0x4AE0, 0xA9D4, 0xA2D0, 0xD150, 0xF252, // 2090
    0xD520, // 2100
};

// Minutes from 小寒 to each solar term.
constexpr std::array<int, 24> kTermOffsets {0, 21208, 42467, 63836, 85337, 107014, 128867, 150921, 173149, 195551,
    218072, 240693, 263343, 285989, 308563, 331033, 353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758};

const char16_t* const kTermNames[24]
    = {u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨", u"立夏", u"小满", u"芒种", u"夏至",
        u"小暑", u"大暑", u"立秋", u"处暑", u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至"};
const char16_t* const kStems[10] = {u"甲", u"乙", u"丙", u"丁", u"戊", u"己", u"庚", u"辛", u"壬", u"癸"};
// Branches and kAnimals share one order, so the same remainder by 12 picks matching entries: 0
// gives 子 and 鼠, 4 gives 辰 and 龙.
const char16_t* const kBranches[12]
    = {u"子", u"丑", u"寅", u"卯", u"辰", u"巳", u"午", u"未", u"申", u"酉", u"戌", u"亥"};
const char16_t* const kAnimals[12]
    = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇", u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
// Entry 0 is the Sunday character for FormatWeekDay, not a zero, so code that spells numbers must
// keep 0 away from this table or replace it.
const char16_t* const kDigits[11] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十"};
// Sunday stands first, so Qt's day number 7 has to be reduced modulo 7 before it indexes these
// names.
const char* const kWeekShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kWeekLong[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthShort[12]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthLong[12] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};

constexpr bool inTable(int y)
{
    return y >= LunarCalendar::kFirstYear && y <= LunarCalendar::kLastYear;
}

// Does no range check: y must satisfy inTable, or the index leaves the array.
constexpr quint16 info(int y)
{
    return kYearInfo[std::size_t(y - LunarCalendar::kFirstYear)];
}

// The flag 0xF speaks of the year before, so it must read as "no leap month" here; taken as a
// number it would be month 15.
constexpr int leapOf(int y)
{
    const int nibble = info(y) & 0xF;
    return nibble == 0xF ? 0 : nibble;
}

// The length of a leap month is stored in the next year's word: 1906 (0x6554) has leap month 4,
// and 1907 (0x56AF) ends in 0xF, so that leap month has 30 days.
constexpr int leapDaysOf(int y)
{
    if (leapOf(y) == 0)
        return 0;
    // The comparison with kLastYear comes first because the last year has no following word to
    // read.
    return (y < LunarCalendar::kLastYear && (info(y + 1) & 0xF) == 0xF) ? 30 : 29;
}

constexpr int monthDaysOf(int y, int m)
{
    // Month 1 tests bit 0x8000 and month 12 bit 0x0010; m must be 1 to 12.
    return (info(y) & (0x10000 >> m)) ? 30 : 29;
}

constexpr int yearDaysOf(int y)
{
    // 348 is twelve months of 29 days; each set month bit adds one. For 1900 (0x4BD8) seven bits
    // are set, so 348 + 7 + 29 for the leap month makes 384.
    int days = 348;
    for (int bit = 0x8000; bit > 0x8; bit >>= 1)
        days += (info(y) & bit) ? 1 : 0;
    return days + leapDaysOf(y);
}

// Days from lunar 1900-01-01 (31 January 1900) to the first day of each lunar year, and past the last.
constexpr auto kYearStarts = [] {
    // One entry more than there are years: entry i is the start of year 1900 + i, and the last one
    // closes the final year.
    std::array<int, 202> starts {};
    for (int y = LunarCalendar::kFirstYear; y <= LunarCalendar::kLastYear; ++y)
        starts[std::size_t(y - LunarCalendar::kFirstYear + 1)]
            = starts[std::size_t(y - LunarCalendar::kFirstYear)] + yearDaysOf(y);
    return starts;
}();

const QDate& lunarEpoch()
{
    static const QDate epoch(1900, 1, 31);
    return epoch;
}

// Wall-clock moments are compared in UTC so that no time zone shifts them.
QDateTime wallClock(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

// Rounds towards minus infinity, where C++ division cuts towards zero: -15 by 10 gives -2, not -1.
// approximateTerm needs this for years before 1900.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Keeps the remainder in 0 to n - 1 for negative numbers too (-1 by 7 gives 6), so it can index a
// table; n must be positive.
int positiveMod(int a, int n)
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}
} // namespace

int LunarCalendar::DaysOfLunarYear(int y)
{
    return inTable(y) ? yearDaysOf(y) : 0;
}

int LunarCalendar::leapMonth(int y)
{
    return inTable(y) ? leapOf(y) : 0;
}

int LunarCalendar::daysofleapMonth(int y)
{
    return inTable(y) ? leapDaysOf(y) : 0;
}

int LunarCalendar::Daysofmonth(int y, int m)
{
    // The month bound matters as well as the year: month 13 would test a bit of the leap nibble.
    if (!inTable(y) || m < 1 || m > 12)
        return 0;
    return monthDaysOf(y, m);
}

THzDate LunarCalendar::ToLunar(const QDate& TheDate)
{
    // An earlier day would give a negative offset, which lies before the first year start.
    if (!TheDate.isValid() || TheDate < lunarEpoch() || TheDate >= QDate(2101, 1, 1))
        return {};
    int offset = int(lunarEpoch().daysTo(TheDate));
    // Finds the first year start after the offset, so the entry before it is the year that holds
    // the day. Offset 383 stays in 1900, while 384 is itself a start and gives 1901.
    const auto next = std::upper_bound(kYearStarts.begin(), kYearStarts.end(), offset);
    const int index = int(next - kYearStarts.begin()) - 1;
    THzDate result;
    result.Year = kFirstYear + index;
    offset -= kYearStarts[std::size_t(index)];

    const int leap = leapOf(result.Year);
    // Takes off whole months until the rest fits into one; that rest counts from 0, hence the + 1
    // for the day.
    for (int m = 1; m <= 12; ++m) {
        const int days = monthDaysOf(result.Year, m);
        if (offset < days) {
            result.Month = m;
            result.Day = offset + 1;
            return result;
        }
        offset -= days;
        // The leap month comes straight after the ordinary month of the same number, so it is
        // tried before m moves on.
        if (m == leap) {
            const int leapDays = leapDaysOf(result.Year);
            if (offset < leapDays) {
                result.Month = m;
                result.Day = offset + 1;
                result.isLeap = true;
                return result;
            }
            offset -= leapDays;
        }
    }
    return {}; // not reached: the year's days hold the offset
}

bool LunarCalendar::ChkHzDate(const THzDate& objDate)
{
    // Both end years of the table are refused, although ToLunar can return them. The test also has
    // to precede the month lookups, which index by year unchecked.
    if (objDate.Year <= kFirstYear || objDate.Year >= kLastYear)
        return false;
    if (objDate.Month < 1 || objDate.Month > 12 || objDate.Day < 1 || objDate.Day > 30)
        return false;
    if (!objDate.isLeap)
        return objDate.Day <= monthDaysOf(objDate.Year, objDate.Month);
    // A leap date must name the year's own leap month. With no leap month leapOf gives 0, which a
    // month of 1 to 12 cannot equal.
    return objDate.Month == leapOf(objDate.Year) && objDate.Day <= leapDaysOf(objDate.Year);
}

// Adds up the days before the date. For leap month 4 of 2020 (0x7954), months 1 to 3 give 29 + 30
// + 30 and the ordinary month 4 another 30, so its first day is 119 days after the lunar new year.
QDate LunarCalendar::ToGreg(const THzDate& objDate)
{
    if (!ChkHzDate(objDate))
        return QDate(1, 1, 1);
    const int leap = leapOf(objDate.Year);
    int offset = kYearStarts[std::size_t(objDate.Year - kFirstYear)];
    for (int m = 1; m < objDate.Month; ++m) {
        offset += monthDaysOf(objDate.Year, m);
        if (m == leap)
            offset += leapDaysOf(objDate.Year);
    }
    // A leap month starts only after the ordinary month of its number, which the loop above stops
    // short of.
    if (objDate.isLeap)
        offset += monthDaysOf(objDate.Year, objDate.Month);
    return lunarEpoch().addDays(offset + objDate.Day - 1);
}

// Counts from term 0 of 1900, put at 6 January 02:05, and adds the years and then the term's
// offset. Term 1 of 1900 is 21208 minutes (14 days 17:28) later: 20 January 19:33.
QDateTime LunarCalendar::approximateTerm(int y, int n)
{
    if (n < 0 || n > 23)
        return {};
    // (y - 1900) × 31556925974.7 ms, in tenths of a millisecond to round exactly.
    const qint64 tenths = qint64(y - 1900) * 315569259747LL;
    // Adding 5 before the floor division rounds to the nearest millisecond, also for negative
    // years: 1899 gives -31556925975. The offset is widened first because 504758 × 60000 does not
    // fit a 32-bit int.
    const qint64 ms = floorDiv(tenths + 5, 10) + qint64(kTermOffsets[std::size_t(n)]) * 60000;
    return wallClock(QDate(1900, 1, 6), QTime(2, 5)).addMSecs(ms);
}

QDateTime LunarCalendar::sTerm(int y, int n)
{
    const QDateTime approximate = approximateTerm(y, n);
    // Validity is tested first: an n outside 0 to 23 yields an invalid moment and so never indexes
    // the correction table.
    if (!approximate.isValid() || y < SolarTermTable::kFirstYear || y > SolarTermTable::kLastYear)
        return approximate;
    // The approximation, taken to its minute, moved to the minute of the true moment.
    const QTime minute(approximate.time().hour(), approximate.time().minute());
    const int correction = SolarTermTable::kCorrections[y - SolarTermTable::kFirstYear][n];
    return wallClock(approximate.date(), minute).addSecs(60 * correction);
}

QString LunarCalendar::solarTermName(int n)
{
    if (n < 0 || n > 23)
        return {};
    return QString::fromUtf16(kTermNames[n]);
}

QString LunarCalendar::GetJQ(const QDate& TheDate)
{
    if (!TheDate.isValid())
        return {};
    // Month m is taken to hold terms 2m - 2 and 2m - 1: January 0 and 1, December 22 and 23. Only
    // these two are compared.
    const int first = 2 * TheDate.month() - 2;
    if (sTerm(TheDate.year(), first).date() == TheDate)
        return solarTermName(first);
    if (sTerm(TheDate.year(), first + 1).date() == TheDate)
        return solarTermName(first + 1);
    return {};
}

// Fills gz with running numbers that are not reduced to the cycle of 60; cyclical takes the
// remainders.
bool LunarCalendar::GetGZ(const QDateTime& TheDate, TGzDate& gz)
{
    const QDate day = TheDate.date();
    if (!day.isValid() || day.year() < 1900)
        return false;
    const int y = day.year();
    const int m = day.month();
    // Takes date and time as they read and drops the argument's time zone, so that they compare
    // with the terms' China time.
    const QDateTime moment = wallClock(day, TheDate.time());
    const QDateTime term = sTerm(y, 2 * m - 2);

    // The year turns at the moment of 立春, which is `term` when m is 2. From then on 1984 gives
    // 120, a multiple of 60 and so 甲子; January still belongs to the year before.
    gz.Year = (m == 1 || (m == 2 && moment < term)) ? y - 1865 : y - 1864;
    // The month turns with the whole day of its first term, whatever the hour. 1 January 1900
    // gives 0 + 1 + 11 = 12 (丙子).
    gz.Month = (y - 1900) * 12 + m + (day >= term.date() ? 12 : 11);
    // 1 January 1900 is day 10 (甲戌), which fixes the count for later days.
    gz.Day = int(QDate(1900, 1, 1).daysTo(day)) + 10;
    return true;
}

// Asks for midnight, so on the day of 立春 the year number is still the old one unless the term
// falls at 00:00.
bool LunarCalendar::GetGZ(const QDate& TheDate, TGzDate& gz)
{
    return GetGZ(QDateTime(TheDate, QTime(0, 0)), gz);
}

QString LunarCalendar::cyclical(int num)
{
    return QString::fromUtf16(kStems[positiveMod(num, 10)]) + QString::fromUtf16(kBranches[positiveMod(num, 12)]);
}

// Takes a stem-branch year number, not a calendar year: 1900 from 立春 on is 36 in GetGZ, and 36 mod
// 12 is 0, 鼠.
QString LunarCalendar::GetAnimal(int y)
{
    return QString::fromUtf16(kAnimals[positiveMod(y, 12)]);
}

QString LunarCalendar::FormatLunarDay(int day)
{
    const auto digit = [](int n) { return QString::fromUtf16(kDigits[n]); };
    if (day >= 1 && day <= 10)
        return QStringLiteral("初") + digit(day);
    if (day >= 11 && day <= 19)
        return QStringLiteral("十") + digit(day - 10);
    // 20 and 30 need their own words; under the 廿 rule 20 would pick entry 0, the Sunday
    // character.
    if (day == 20)
        return QStringLiteral("二十");
    if (day >= 21 && day <= 29)
        return QStringLiteral("廿") + digit(day - 20);
    if (day == 30)
        return QStringLiteral("三十");
    return {};
}

QString LunarCalendar::FormatLunarMonth(int month, bool isLeap)
{
    QString name;
    if (month == 1)
        name = QStringLiteral("正");
    else if (month >= 2 && month <= 10)
        name = QString::fromUtf16(kDigits[month]);
    else if (month == 11)
        name = QStringLiteral("十一");
    else if (month == 12)
        name = QStringLiteral("腊");
    else
        return {};
    return (isLeap ? QStringLiteral("闰") : QString()) + name + QStringLiteral("月");
}

QString LunarCalendar::FormatLunarYear(int year)
{
    if (year < 0)
        return {};
    QString text;
    // Spells digit by digit, 2020 as 二零二零; zero is replaced because kDigits[0] is 日. The check for
    // negative years keeps the minus sign out, which has no digit value.
    for (const QChar c : QString::number(year))
        text += c == QLatin1Char('0') ? QStringLiteral("零") : QString::fromUtf16(kDigits[c.digitValue()]);
    return text + QStringLiteral("年");
}

// Accepts Sunday as 0 or as Qt's 7; both give 日.
QString LunarCalendar::FormatWeekDay(int WeekDay)
{
    return QString::fromUtf16(kDigits[positiveMod(WeekDay, 7)]);
}

QString LunarCalendar::WeekEnName(int aWeekDay, int longNameFormat)
{
    const int d = positiveMod(aWeekDay, 7);
    return QString::fromLatin1(longNameFormat == 1 ? kWeekLong[d] : kWeekShort[d]);
}

QString LunarCalendar::MonthEnName(int aMonth, int longNameFormat)
{
    if (aMonth < 1 || aMonth > 12)
        return {};
    return QString::fromLatin1(longNameFormat == 1 ? kMonthLong[aMonth - 1] : kMonthShort[aMonth - 1]);
}

QString LunarCalendar::Constellation(const QDate& TheDate)
{
    if (!TheDate.isValid())
        return {};
    // The sign that begins in each month, and its first day.
    static const char16_t* const signs[12] = {u"水瓶座", u"双鱼座", u"白羊座", u"金牛座", u"双子座", u"巨蟹座",
        u"狮子座", u"处女座", u"天秤座", u"天蝎座", u"射手座", u"摩羯座"};
    static const int firstDay[12] = {20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 22, 22};
    const int m = TheDate.month() - 1;
    // Before the month's first day the previous month's sign still holds, and adding 11 modulo 12
    // steps back from January to December: 19 January gives 摩羯座, 20 January 水瓶座.
    const int index = TheDate.day() >= firstDay[m] ? m : (m + 11) % 12;
    return QString::fromUtf16(signs[index]);
}

// The Sunday-based number is derived from the ISO one, whose weeks begin on Monday. Week 1 is the
// week that holds 1 January.
int LunarCalendar::WeekOfYear(const QDate& TheDate) const
{
    if (!TheDate.isValid())
        return 0;
    const int w = TheDate.weekNumber();
    if (UseISO8601)
        return w;
    const bool sunday = TheDate.dayOfWeek() == Qt::Sunday;
    // Early January days that ISO counts to the old year: 1 January 2021, a Friday in ISO week 53,
    // gives 1, and Sunday the 3rd opens week 2.
    if (w > 50 && TheDate.month() == 1)
        return (sunday && TheDate.day() != 1) ? 2 : 1;
    int n = w;
    const QDate newYear(TheDate.year(), 1, 1);
    // When 1 January is a Friday or Saturday, ISO week 1 starts only after it, so each later
    // number is one too low.
    if (newYear.weekNumber() > 50 && newYear.dayOfWeek() != Qt::Sunday)
        ++n;
    // The last days of December can lie in ISO week 1 of the next year. 28 December is in the last
    // ISO week of its year, so 30 December 2024 gives 52 + 1 = 53.
    if (n == 1 && TheDate.month() == 12)
        return QDate(TheDate.year(), 12, 28).weekNumber() + 1;
    // A Sunday ends its ISO week but opens the week here.
    return sunday ? n + 1 : n;
}

// Joins the texts in the order lunar, solar, week rule, and the colour is that of the first
// non-empty text.
QString LunarCalendar::GetFtv(const QDate& TheDate, int* color) const
{
    // Set before any return, so the caller's variable is defined for an invalid date too.
    if (color)
        *color = TFestivalList::kNoColor;
    if (!TheDate.isValid())
        return {};
    QString text;
    int firstColor = TFestivalList::kNoColor;
    const auto append = [&](const QString& found, int foundColor) {
        if (found.isEmpty())
            return;
        if (text.isEmpty())
            firstColor = foundColor;
        text += QLatin1Char(' ') + found;
    };
    int c = TFestivalList::kNoColor;
    QString found;
    const THzDate lunar = ToLunar(TheDate);
    if (!lunar.isEmpty()) {
        const THzDate next = ToLunar(TheDate.addDays(1));
        // The last day of a lunar month carries the festivals of day 0 of the next month (除夕).
        if (!next.isEmpty() && next.Month != lunar.Month) {
            // A leap month shares its number with the month before it, so a changed number means
            // an ordinary month, hence the false. The result goes into `found` first so that c is
            // read only after the call has set it.
            found = FtvList.GetLunarFtv(THzDate {next.Year, next.Month, 0, false}, &c);
            append(found, c);
        }
        found = FtvList.GetLunarFtv(lunar, &c);
        append(found, c);
    }
    found = FtvList.GetSolarFtv(TheDate, &c);
    append(found, c);
    found = FtvList.GetWeekFtv(TheDate, &c);
    append(found, c);
    if (color)
        *color = firstColor;
    return text.trimmed();
}

// The first mark found wins, lunar before solar before week rule; a day outside ToLunar's range
// starts with the solar marks.
int LunarCalendar::GetMark(const QDate& TheDate) const
{
    const THzDate lunar = ToLunar(TheDate);
    if (!lunar.isEmpty()) {
        const int c = FtvList.GetLunarMark(lunar);
        if (c != TFestivalList::kNoColor)
            return c;
    }
    const int solar = FtvList.GetSolarMark(TheDate);
    if (solar != TFestivalList::kNoColor)
        return solar;
    return FtvList.GetWeekMark(TheDate);
}

#pragma once

#include "followup/logic/FestivalList.h"

#include <QDate>
#include <QDateTime>
#include <QString>

/** A lunar date; all fields 0 and false mean that there is no date. */
struct THzDate
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    bool isLeap = false; // the leap month that follows the ordinary month `Month`

    bool isEmpty() const { return Year == 0 && Month == 0 && Day == 0 && !isLeap; }
    friend bool operator==(const THzDate&, const THzDate&) = default;
};

/** Stem-branch numbers: n names stem n mod 10 and branch n mod 12 (0 is 甲子). */
struct TGzDate
{
    int Year = 0;
    int Month = 0;
    int Day = 0;

    friend bool operator==(const TGzDate&, const TGzDate&) = default;
};

/**
 * Lunar calendar arithmetic over the lunar-year table 1900 to 2100, the solar terms, stem-branch
 * and Chinese names, and the festival texts of a day. The lunar calendar control and the reminder
 * writers use it; moments are China's wall-clock times (UTC+8), whatever the machine's time zone.
 */
class LunarCalendar
{
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

    static int DaysOfLunarYear(int y);
    /// Number of the leap month of y, 0 for none.
    static int leapMonth(int y);
    static int daysofleapMonth(int y);
    /// Days of ordinary month m of lunar year y (29 or 30); 0 outside the table.
    static int Daysofmonth(int y, int m);

    /// The lunar date of a day from 1900-01-31 to 2100-12-31; the empty date otherwise.
    static THzDate ToLunar(const QDate& TheDate);
    /// The day of a lunar date; 0001-01-01 when ChkHzDate refuses it.
    static QDate ToGreg(const THzDate& objDate);
    /// Whether the lunar date exists (lunar years 1901 to 2099).
    static bool ChkHzDate(const THzDate& objDate);

    /// The moment of solar term n (0 小寒 … 23 冬至) of year y in China time, to the minute: when the sun's
    /// apparent longitude reaches the term's multiple of 15 degrees (the approximation outside the years
    /// 1899 to 2101); invalid for another n.
    static QDateTime sTerm(int y, int n);
    /// The moment of term n of year y by the approximation (a fixed year length from 1900), which lands up to
    /// three hours off; invalid for another n.
    static QDateTime approximateTerm(int y, int n);
    /// The name of the solar term on that day, or empty.
    static QString GetJQ(const QDate& TheDate);
    static QString solarTermName(int n);
    /// Stem-branch numbers of a moment from 1900 on; false, leaving `gz` as it was, before 1900.
    static bool GetGZ(const QDateTime& TheDate, TGzDate& gz);
    static bool GetGZ(const QDate& TheDate, TGzDate& gz);
    static QString cyclical(int num);
    static QString GetAnimal(int y);

    static QString FormatLunarDay(int day);
    static QString FormatLunarMonth(int month, bool isLeap);
    static QString FormatLunarYear(int year);
    static QString FormatWeekDay(int WeekDay);
    static QString WeekEnName(int aWeekDay, int longNameFormat);
    static QString MonthEnName(int aMonth, int longNameFormat);
    static QString Constellation(const QDate& TheDate);

    /// Week number: ISO 8601 when UseISO8601 is set, else weeks beginning on Sunday.
    int WeekOfYear(const QDate& TheDate) const;
    /// Festival text of the day, and the colour of its first festival (-1 for none).
    QString GetFtv(const QDate& TheDate, int* color = nullptr) const;
    /// Mark colour of the day, or -1.
    int GetMark(const QDate& TheDate) const;

    TFestivalList FtvList;
    bool UseISO8601 = false;
};

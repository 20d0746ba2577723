#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct THzDate;

/** One row of a festival or mark list: "key=name" (marks: the key alone) and a window colour (0x00BBGGRR). */
struct FestivalRow
{
    QString text;
    int color = 0;

    friend bool operator==(const FestivalRow&, const FestivalRow&) = default;
};
using FestivalRows = QList<FestivalRow>;

/**
 * The festival and mark lists of a lunar calendar: solar (key MMDD), lunar (lunar MMDD, day 00 the
 * last day of the month before) and week (MMWD: month, week W, weekday D with 0 = Sunday; W 5 also
 * matches the last such weekday, 6 the last but one). Every list stays sorted by its row text.
 */
class TFestivalList
{
public:
    enum Index { Solar = 0, Lunar = 1, Week = 2 };

    static constexpr int kNoColor = -1;
    static constexpr int kRed = 0x0000FF;
    static constexpr int kPurple = 0x800080;
    static constexpr int kNavy = 0x800000;

    /// A new list holds the built-in festivals and no marks.
    TFestivalList();

    /// Replaces the row of that key in list `Index` by "key=name"; false for a bad index or an empty key or name.
    bool addFestival(int Index, const QString& fdate, int fcolor, const QString& fname);

    QString GetSolarFtv(const QDate& date, int* color = nullptr) const;
    QString GetLunarFtv(const THzDate& date, int* color = nullptr) const;
    QString GetWeekFtv(const QDate& date, int* color = nullptr) const;
    int GetSolarMark(const QDate& date) const;
    int GetLunarMark(const THzDate& date) const;
    int GetWeekMark(const QDate& date) const;

    void Assign(const TFestivalList& other);

    const FestivalRows& SolarFestivals() const { return m_solar; }
    const FestivalRows& LunarFestivals() const { return m_lunar; }
    const FestivalRows& WeekFestivals() const { return m_week; }
    const FestivalRows& SolarMarks() const { return m_solarMarks; }
    const FestivalRows& LunarMarks() const { return m_lunarMarks; }
    const FestivalRows& WeekMarks() const { return m_weekMarks; }

    void setSolarFestivals(const FestivalRows& rows) { assignRows(m_solar, rows); }
    void setLunarFestivals(const FestivalRows& rows) { assignRows(m_lunar, rows); }
    void setWeekFestivals(const FestivalRows& rows) { assignRows(m_week, rows); }
    void setSolarMarks(const FestivalRows& rows) { assignRows(m_solarMarks, rows); }
    void setLunarMarks(const FestivalRows& rows) { assignRows(m_lunarMarks, rows); }
    void setWeekMarks(const FestivalRows& rows) { assignRows(m_weekMarks, rows); }

    /// Rows given as plain text carry no colour: they are black (0).
    static FestivalRows plainRows(const QStringList& lines);

    /// The built-in rows as written: the key, a separator (" ", or "*" for public holidays) and the name.
    static const QStringList& builtInSolar();
    static const QStringList& builtInLunar();
    static const QStringList& builtInWeek();

private:
    static void assignRows(FestivalRows& list, const FestivalRows& rows);
    static void insertSorted(FestivalRows& list, const FestivalRow& row);
    static QString lookUp(const FestivalRows& list, const QString& key, int* color);
    static int markOf(const FestivalRows& list, const QString& key);
    static QString weekKeyFromStart(const QDate& date);
    static QString weekKeyFromEnd(const QDate& date);

    FestivalRows m_solar;
    FestivalRows m_lunar;
    FestivalRows m_week;
    FestivalRows m_solarMarks;
    FestivalRows m_lunarMarks;
    FestivalRows m_weekMarks;
};

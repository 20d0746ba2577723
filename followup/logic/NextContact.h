#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>

/**
 * The aids for choosing a record's next-contact time: the quick dates, the interval between the record date and
 * the next contact, the reminders already on a day, and the warnings of "hissetup.ini".
 */
namespace NextContact {

/** One quick choice: its caption, its hint and the days it adds. */
struct QuickChoice
{
    const char16_t* caption;
    const char16_t* hint;
    int days;
};
inline constexpr std::array<QuickChoice, 8> kQuickChoices {
    {{u"3天", u"", 3}, {u"7天", u"", 7}, {u"15天", u"", 15}, {u"1月", u"30天后", 30}, {u"2月", u"60天后", 60},
        {u"3月", u"90天后", 90}, {u"6月", u"180天后", 180}, {u"1年", u"365天后", 365}}};

/// The day `days` calendar days after `base`, at 09:00 (the clock changes of a zone play no part).
QDateTime quickDate(const QDate& base, int days);

/** What the interval bar shows. */
struct Interval
{
    int maximum = 30;
    int position = 0;
    int ticked = -1; // the quick choice whose day count it is, or -1
};
/// The whole days from the record date to the next contact, as the bar shows them.
Interval interval(const QDateTime& recordDate, const QDateTime& nextTime);

/** The warnings of "hissetup.ini", section HISSETUP. */
struct Settings
{
    int num = 0; // warn when the day holds this many reminders already; 0: never
    bool sat = false;
    bool sun = false;

    static Settings read(const QString& path);
    bool write(const QString& path) const;
};
inline const QString kSettingsFile = QStringLiteral("hissetup.ini");

/**
 * The reminders the calendar will raise on a day: armed events that occur on it (a yearly one on its month and
 * day, a repeating one on the days of its rule), leaving out the next-contact reminder of the record being edited.
 */
int remindersOn(const QSqlDatabase& db, const QDate& day, int ownRecordId, QString* error = nullptr);

/// The warnings for a chosen next-contact day; `shownDate` is the date as the box shows it.
QStringList warnings(const Settings& settings, const QDate& day, const QString& shownDate, int remindersThatDay);

} // namespace NextContact

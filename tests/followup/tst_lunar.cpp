#include "followup/logic/LunarCalendar.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>

namespace {
QString gzText(int n)
{
    return LunarCalendar::cyclical(n);
}

// The lines of a file the peer wrote, each split at its blanks.
QList<QStringList> peerLines(const QString& path)
{
    QList<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine().split(QLatin1Char(' '));
    return lines;
}

QDateTime peerMoment(const QString& date, const QString& time)
{
    return QDateTime::fromString(date + QLatin1Char(' ') + time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A moment of UTC moved by a fixed offset, as a wall-clock time.
QDateTime shifted(const QDateTime& utc, int seconds)
{
    return QDateTime(utc.date(), utc.time(), Qt::UTC).addSecs(seconds);
}

constexpr int kChinaOffset = 8 * 3600;
// Beijing's local mean time (116°25' east), which the calendars counted in until 1928.
constexpr int kBeijingMeanOffset = 7 * 3600 + 45 * 60 + 40;

// US-style numbering: week 1 holds 1 January, weeks begin on Sunday.
int sundayWeek(const QDate& d)
{
    const int jan1 = QDate(d.year(), 1, 1).dayOfWeek() % 7;
    return (d.dayOfYear() - 1 + jan1) / 7 + 1;
}
} // namespace

class LunarTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyDayAgreesWithThePeer();
    void daysPastThePeerFollowOneAnother();
    void monthsBeginOnTheNewMoon();
    void monthsAreNumberedByTheTerms();
    void solarTermsFollowTheFormula();
    void solarTermsOnTheTrueDay();
    void knownDates_data();
    void knownDates();
    void outsideTheTableIsNoDate_data();
    void outsideTheTableIsNoDate();
    void impossibleLunarDatesAreNoDate_data();
    void impossibleLunarDatesAreNoDate();
    void stemBranch_data();
    void stemBranch();
    void stemBranchBefore1900LeavesTheResult();
    void texts_data();
    void texts();
    void constellationBoundaries_data();
    void constellationBoundaries();
    void weeksBeginningOnSunday();
    void isoWeeks();

private:
    QTemporaryDir m_peerDir;
    QString m_peerError;
};

void LunarTest::initTestCase()
{
    // The peers: python3-lunardate for the dates, PyEphem for the true solar terms.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {AppFolder::sourceFolder() + QStringLiteral("tests/followup/lunar_peer.py"), m_peerDir.path()});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        m_peerError = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
}

void LunarTest::everyDayAgreesWithThePeer()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    QFile file(m_peerDir.filePath(QStringLiteral("days.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    QDate expectedDay(1900, 1, 31);
    QStringList problems;
    int compared = 0;
    // The peer's rows of 1954 and 1956 swap the lengths of months 10 and 11: it counts the first days of
    // month 11 as 十月三十, and that month a day behind, though the new moons fell on 1954-11-25 and 1956-12-02.
    const auto peerFault = [](const QDate& d) {
        return (d >= QDate(1954, 11, 25) && d <= QDate(1954, 12, 24))
            || (d >= QDate(1956, 12, 2) && d <= QDate(1956, 12, 31));
    };
    int peerFaults = 0;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        QCOMPARE(f.size(), 5);
        const QDate day = QDate::fromString(f[0], Qt::ISODate);
        QCOMPARE(day, expectedDay); // the peer's days run without a gap
        expectedDay = day.addDays(1);
        const THzDate peer {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4] == QLatin1String("1")};
        const THzDate ours = LunarCalendar::ToLunar(day);
        if (peerFault(day)) {
            // There ours is the peer's next day.
            const THzDate next {peer.Year, 11, peer.Month == 10 ? 1 : peer.Day + 1, false};
            if (!(ours == next))
                problems << QStringLiteral("%1: ours %2-%3, peer %4-%5")
                                .arg(f[0])
                                .arg(ours.Month)
                                .arg(ours.Day)
                                .arg(peer.Month)
                                .arg(peer.Day);
            ++peerFaults;
            ++compared;
            continue;
        }
        if (!(ours == peer) && problems.size() < 20)
            problems << QStringLiteral("%1: ours %2-%3-%4%5, peer %6-%7-%8%9")
                            .arg(f[0])
                            .arg(ours.Year)
                            .arg(ours.Month)
                            .arg(ours.Day)
                            .arg(ours.isLeap ? QStringLiteral(" leap") : QString())
                            .arg(peer.Year)
                            .arg(peer.Month)
                            .arg(peer.Day)
                            .arg(peer.isLeap ? QStringLiteral(" leap") : QString());
        // Back again: lunar 1900 lies outside the years a lunar date may name.
        const QDate back = LunarCalendar::ToGreg(peer);
        const QDate expectedBack = peer.Year == 1900 ? QDate(1, 1, 1) : day;
        if (back != expectedBack && problems.size() < 20)
            problems << QStringLiteral("%1: back to %2").arg(f[0], back.toString(Qt::ISODate));
        ++compared;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(peerFaults, 60);
    // python3-lunardate ends with lunar 2099; the days after are checked against each other below.
    QCOMPARE(expectedDay, QDate(2100, 2, 9));
    QCOMPARE(compared, 73058);
}

void LunarTest::daysPastThePeerFollowOneAnother()
{
    // Lunar 2100 to the end of the table: each day is the day after the one before.
    THzDate previous = LunarCalendar::ToLunar(QDate(2100, 2, 8));
    QCOMPARE(previous, (THzDate {2099, 12, 30, false}));
    for (QDate day(2100, 2, 9); day <= QDate(2100, 12, 31); day = day.addDays(1)) {
        const THzDate current = LunarCalendar::ToLunar(day);
        const bool nextDay = current.Year == previous.Year && current.Month == previous.Month
            && current.isLeap == previous.isLeap && current.Day == previous.Day + 1;
        const bool nextMonth = current.Day == 1 && !current.isLeap
            && (current.Month == previous.Month + 1 || (previous.Month == 12 && current.Month == 1))
            && (previous.Day == 29 || previous.Day == 30);
        QVERIFY2(nextDay || nextMonth, qPrintable(day.toString(Qt::ISODate)));
        QCOMPARE(current.Year, 2100);
        // A date of lunar 2100 is outside the years a lunar date may name.
        QVERIFY(!LunarCalendar::ChkHzDate(current));
        previous = current;
    }
    QCOMPARE(LunarCalendar::ToLunar(QDate(2100, 2, 9)), (THzDate {2100, 1, 1, false}));
}

void LunarTest::monthsBeginOnTheNewMoon()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    // The published calendars put these months on the day before that of the new moon in China time: until 1928
    // they counted in Beijing's local mean time, on whose day the three earlier new moons fell; the new moons of
    // 1933-07-23 00:03 and 1978-09-03 00:09 they placed before midnight.
    struct Exception
    {
        QDate start;
        bool beijingMeanTime;
    };
    const QList<Exception> exceptions = {{QDate(1914, 11, 17), true}, {QDate(1916, 2, 3), true},
        {QDate(1920, 11, 10), true}, {QDate(1933, 7, 22), false}, {QDate(1978, 9, 2), false}};
    const QDate first(1900, 1, 31);
    const QDate last(2100, 12, 31);

    QSet<QDate> newMoonDays;
    QSet<QDate> meanTimeDays;
    for (const QStringList& f : peerLines(m_peerDir.filePath(QStringLiteral("newmoons.txt")))) {
        QCOMPARE(f.size(), 2);
        const QDateTime utc = peerMoment(f[0], f[1]);
        QVERIFY(utc.isValid());
        newMoonDays.insert(shifted(utc, kChinaOffset).date());
        meanTimeDays.insert(shifted(utc, kBeijingMeanOffset).date());
    }
    QVERIFY(newMoonDays.size() > 2400);

    QSet<QDate> starts;
    QStringList problems;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        if (LunarCalendar::ToLunar(day).Day != 1)
            continue;
        starts.insert(day);
        const auto exception
            = std::find_if(exceptions.begin(), exceptions.end(), [&day](const Exception& e) { return e.start == day; });
        if (exception == exceptions.end()) {
            if (!newMoonDays.contains(day))
                problems << QStringLiteral("%1: a month begins without a new moon").arg(day.toString(Qt::ISODate));
            continue;
        }
        if (newMoonDays.contains(day) || !newMoonDays.contains(day.addDays(1)))
            problems << QStringLiteral("%1: no longer the day before the new moon").arg(day.toString(Qt::ISODate));
        if (exception->beijingMeanTime && !meanTimeDays.contains(day))
            problems
                << QStringLiteral("%1: not the new moon's day in Beijing mean time").arg(day.toString(Qt::ISODate));
    }
    for (const QDate& day : std::as_const(newMoonDays)) {
        const bool excepted = std::any_of(
            exceptions.begin(), exceptions.end(), [&day](const Exception& e) { return e.start.addDays(1) == day; });
        if (day >= first && day <= last && !starts.contains(day) && !excepted)
            problems << QStringLiteral("%1: a new moon begins no month").arg(day.toString(Qt::ISODate));
    }
    std::sort(problems.begin(), problems.end());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(starts.size(), 2486);
    qInfo("%lld month starts of 1900-2100 checked against the new moons, %lld of them named exceptions",
        qlonglong(starts.size()), qlonglong(exceptions.size()));
}

void LunarTest::monthsAreNumberedByTheTerms()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    // The month that holds the winter solstice is the eleventh, and a leap month holds no principal term (the terms
    // of odd number, 大寒 to 冬至), each on its day in China time.
    QStringList problems;
    int principal = 0;
    for (const QStringList& f : peerLines(m_peerDir.filePath(QStringLiteral("terms.txt")))) {
        QCOMPARE(f.size(), 6);
        const int n = f[1].toInt();
        const QDate day = peerMoment(f[4], f[5]).date();
        if (n % 2 == 0 || day < QDate(1900, 1, 31) || day > QDate(2100, 12, 31))
            continue;
        ++principal;
        const THzDate lunar = LunarCalendar::ToLunar(day);
        if (lunar.isLeap || (n == 23 && lunar.Month != 11))
            problems << QStringLiteral("%1 %2 falls in %3%4")
                            .arg(LunarCalendar::solarTermName(n), day.toString(Qt::ISODate),
                                lunar.isLeap ? QStringLiteral("leap ") : QString())
                            .arg(lunar.Month);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(principal, 201 * 12 - 1); // 1900's 大寒 comes before its lunar year
}

void LunarTest::solarTermsFollowTheFormula()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    // The approximation is the base the true moments are kept against.
    QStringList wrong;
    int terms = 0;
    for (const QStringList& f : peerLines(m_peerDir.filePath(QStringLiteral("terms.txt")))) {
        QCOMPARE(f.size(), 6);
        const int year = f[0].toInt();
        const int n = f[1].toInt();
        const QDateTime formula
            = QDateTime::fromString(f[2] + QLatin1Char(' ') + f[3], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QDateTime ours = LunarCalendar::approximateTerm(year, n);
        if (ours.date() != formula.date() || ours.time() != formula.time())
            wrong << QStringLiteral("%1 %2: %3, formula %4")
                         .arg(year)
                         .arg(n)
                         .arg(ours.toString(Qt::ISODateWithMs), f[2] + QLatin1Char(' ') + f[3]);
        ++terms;
    }
    QCOMPARE(terms, 203 * 24);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(QLatin1Char('\n'))));
}

void LunarTest::solarTermsOnTheTrueDay()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    // Terms within two minutes of midnight that two sound methods (ours and PyEphem's, with their own TT - UT)
    // place on either side of it: PyEphem has 1951's 冬至 at 23:59:57 on 12-22, ours at 00:00:01 on 12-23.
    const QList<QPair<int, int>> nearMidnight = {{1951, 23}};
    QStringList wrong;
    int terms = 0;
    int moved = 0;
    for (const QStringList& f : peerLines(m_peerDir.filePath(QStringLiteral("terms.txt")))) {
        QCOMPARE(f.size(), 6);
        const int year = f[0].toInt();
        const int n = f[1].toInt();
        const QDateTime sky = peerMoment(f[4], f[5]);
        QVERIFY(sky.isValid());
        const QDateTime ours = LunarCalendar::sTerm(year, n);
        const QString tag = QStringLiteral("%1 %2 (%3)").arg(LunarCalendar::solarTermName(n)).arg(year).arg(n);
        ++terms;
        moved += ours.date() != LunarCalendar::approximateTerm(year, n).date() ? 1 : 0;
        // Ours is to the minute, in China time whatever the machine's zone.
        if (QTime(0, 0).secsTo(ours.time()) % 60 != 0 || ours.timeSpec() != Qt::UTC
            || qAbs(ours.secsTo(QDateTime(sky.date(), sky.time(), Qt::UTC))) > 120)
            wrong << QStringLiteral("%1: ours %2, sky %3")
                         .arg(tag, ours.toString(Qt::ISODate), sky.toString(Qt::ISODate));
        if (nearMidnight.contains(qMakePair(year, n))) {
            const int fromMidnight = QTime(0, 0).secsTo(sky.time());
            if (fromMidnight > 120 && fromMidnight < 86400 - 120)
                wrong << QStringLiteral("%1 is no longer near midnight").arg(tag);
            continue;
        }
        if (ours.date() != sky.date())
            wrong << QStringLiteral("%1: on %2, sky %3").arg(tag, ours.date().toString(Qt::ISODate), f[4]);
        if (LunarCalendar::GetJQ(sky.date()) != LunarCalendar::solarTermName(n))
            wrong << QStringLiteral("%1: %2 reads %3").arg(tag, f[4], LunarCalendar::GetJQ(sky.date()));
    }
    QCOMPARE(terms, 203 * 24);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 30).join(QLatin1Char('\n'))));
    qInfo("%d solar terms of 1899-2101 checked against the sky, %d on another day than the approximation's, %lld "
          "named near midnight",
        terms, moved, qlonglong(nearMidnight.size()));
}

void LunarTest::knownDates_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("dayOfMonth");
    QTest::addColumn<bool>("leap");
    QTest::newRow("first day of the table") << QDate(1900, 1, 31) << 1900 << 1 << 1 << false;
    QTest::newRow("the anchor of the way back") << QDate(2000, 2, 5) << 2000 << 1 << 1 << false;
    QTest::newRow("mid-autumn 2024") << QDate(2024, 9, 17) << 2024 << 8 << 15 << false;
    // 1906 has a leap fourth month of 30 days, so lunar 1907 begins on 13 February.
    QTest::newRow("last day of the leap month of 1906") << QDate(1906, 6, 21) << 1906 << 4 << 30 << true;
    QTest::newRow("new year 1907") << QDate(1907, 2, 13) << 1907 << 1 << 1 << false;
    QTest::newRow("first day of a leap month") << QDate(2023, 3, 22) << 2023 << 2 << 1 << true;
    QTest::newRow("month after the leap month") << QDate(2023, 4, 20) << 2023 << 3 << 1 << false;
    QTest::newRow("last day of the table") << QDate(2100, 12, 31) << 2100 << 12 << 1 << false;
    // The new moons of 1954-11-25 20:30 and 1956-12-02 16:12 begin the eleventh months.
    QTest::newRow("eleventh month 1954") << QDate(1954, 11, 25) << 1954 << 11 << 1 << false;
    QTest::newRow("tenth month 1954 has 29 days") << QDate(1954, 11, 24) << 1954 << 10 << 29 << false;
    QTest::newRow("eleventh month 1956") << QDate(1956, 12, 2) << 1956 << 11 << 1 << false;
    QTest::newRow("last day of the eleventh month 1956") << QDate(1956, 12, 31) << 1956 << 11 << 30 << false;
}

void LunarTest::knownDates()
{
    QFETCH(QDate, day);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, dayOfMonth);
    QFETCH(bool, leap);
    const THzDate expected {year, month, dayOfMonth, leap};
    QCOMPARE(LunarCalendar::ToLunar(day), expected);
    if (year > 1900 && year < 2100) {
        QVERIFY(LunarCalendar::ChkHzDate(expected));
        QCOMPARE(LunarCalendar::ToGreg(expected), day);
    }
}

void LunarTest::outsideTheTableIsNoDate_data()
{
    QTest::addColumn<QDate>("day");
    QTest::newRow("the day before lunar 1900") << QDate(1900, 1, 30);
    QTest::newRow("1 January 2101") << QDate(2101, 1, 1);
    QTest::newRow("long before") << QDate(1582, 10, 15);
    QTest::newRow("long after") << QDate(9999, 12, 31);
    QTest::newRow("no date") << QDate();
}

void LunarTest::outsideTheTableIsNoDate()
{
    QFETCH(QDate, day);
    const THzDate lunar = LunarCalendar::ToLunar(day);
    QVERIFY(lunar.isEmpty());
    QVERIFY(!LunarCalendar::ChkHzDate(lunar));
    QCOMPARE(LunarCalendar::ToGreg(lunar), QDate(1, 1, 1));
}

void LunarTest::impossibleLunarDatesAreNoDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("leap");
    QTest::newRow("lunar 1900") << 1900 << 5 << 1 << false;
    QTest::newRow("lunar 2100") << 2100 << 5 << 1 << false;
    QTest::newRow("after the table") << 2101 << 1 << 1 << false;
    QTest::newRow("before the table") << 1899 << 1 << 1 << false;
    QTest::newRow("negative year") << -5 << 1 << 1 << false;
    QTest::newRow("day 30 of a 29-day month") << 2024 << 12 << 30 << false;
    QTest::newRow("day 30 of a 29-day leap month") << 2023 << 2 << 30 << true;
    QTest::newRow("leap flag in a year without leap month") << 2024 << 1 << 1 << true;
    QTest::newRow("leap flag on the wrong month") << 2023 << 3 << 1 << true;
    QTest::newRow("month 13") << 2024 << 13 << 1 << false;
    QTest::newRow("month 0") << 2024 << 0 << 1 << false;
    QTest::newRow("day 0") << 2024 << 1 << 0 << false;
    QTest::newRow("day 31") << 2024 << 1 << 31 << false;
}

void LunarTest::impossibleLunarDatesAreNoDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, leap);
    const THzDate date {year, month, day, leap};
    QVERIFY(!LunarCalendar::ChkHzDate(date));
    QCOMPARE(LunarCalendar::ToGreg(date), QDate(1, 1, 1));
}

void LunarTest::stemBranch_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::newRow("mid-autumn 2024") << QDateTime(QDate(2024, 9, 17), QTime(0, 0)) << QStringLiteral("甲辰")
                                     << QStringLiteral("癸酉") << QStringLiteral("甲申");
    // 立春 2024 falls at 16:27 (the sun at 315 degrees): the month turns with the day, the year with the moment.
    QTest::newRow("立春 day before its moment") << QDateTime(QDate(2024, 2, 4), QTime(0, 0)) << QStringLiteral("癸卯")
                                                << QStringLiteral("丙寅") << QStringLiteral("戊戌");
    QTest::newRow("立春 day, minutes before its moment")
        << QDateTime(QDate(2024, 2, 4), QTime(16, 0)) << QStringLiteral("癸卯") << QStringLiteral("丙寅")
        << QStringLiteral("戊戌");
    QTest::newRow("立春 day after its moment") << QDateTime(QDate(2024, 2, 4), QTime(16, 30)) << QStringLiteral("甲辰")
                                               << QStringLiteral("丙寅") << QStringLiteral("戊戌");
    // 芒种 2026 falls at 23:48 on 06-05 (the approximation had 01:01 on 06-06): the month turns on the 5th.
    QTest::newRow("芒种 2026 day") << QDateTime(QDate(2026, 6, 5), QTime(0, 0)) << QStringLiteral("丙午")
                                   << QStringLiteral("甲午") << QStringLiteral("庚戌");
    QTest::newRow("day before 芒种 2026") << QDateTime(QDate(2026, 6, 4), QTime(23, 59)) << QStringLiteral("丙午")
                                          << QStringLiteral("癸巳") << QStringLiteral("己酉");
    QTest::newRow("day after 立春") << QDateTime(QDate(2024, 2, 5), QTime(0, 0)) << QStringLiteral("甲辰")
                                    << QStringLiteral("丙寅") << QStringLiteral("己亥");
    QTest::newRow("January keeps the old year") << QDateTime(QDate(2024, 1, 10), QTime(0, 0)) << QStringLiteral("癸卯")
                                                << QStringLiteral("乙丑") << QStringLiteral("癸酉");
    QTest::newRow("first day of the table") << QDateTime(QDate(1900, 1, 31), QTime(0, 0)) << QStringLiteral("己亥")
                                            << QStringLiteral("丁丑") << QStringLiteral("甲辰");
    QTest::newRow("1 January 1900") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << QStringLiteral("己亥")
                                    << QStringLiteral("丙子") << QStringLiteral("甲戌");
}

void LunarTest::stemBranch()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    TGzDate gz;
    QVERIFY(LunarCalendar::GetGZ(moment, gz));
    QCOMPARE(gzText(gz.Year), year);
    QCOMPARE(gzText(gz.Month), month);
    QCOMPARE(gzText(gz.Day), day);
}

void LunarTest::stemBranchBefore1900LeavesTheResult()
{
    TGzDate gz {7, 8, 9};
    QVERIFY(!LunarCalendar::GetGZ(QDate(1899, 12, 31), gz));
    QCOMPARE(gz, (TGzDate {7, 8, 9}));
    QVERIFY(!LunarCalendar::GetGZ(QDate(), gz));
    QCOMPARE(gz, (TGzDate {7, 8, 9}));
}

void LunarTest::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* tag, const QString& actual, const char16_t* expected) {
        QTest::newRow(tag) << actual << QString::fromUtf16(expected);
    };
    row("day 1", LunarCalendar::FormatLunarDay(1), u"初一");
    row("day 10", LunarCalendar::FormatLunarDay(10), u"初十");
    row("day 11", LunarCalendar::FormatLunarDay(11), u"十一");
    row("day 19", LunarCalendar::FormatLunarDay(19), u"十九");
    row("day 20", LunarCalendar::FormatLunarDay(20), u"二十");
    row("day 21", LunarCalendar::FormatLunarDay(21), u"廿一");
    row("day 29", LunarCalendar::FormatLunarDay(29), u"廿九");
    row("day 30", LunarCalendar::FormatLunarDay(30), u"三十");
    row("day 0", LunarCalendar::FormatLunarDay(0), u"");
    row("day 31", LunarCalendar::FormatLunarDay(31), u"");
    row("month 1", LunarCalendar::FormatLunarMonth(1, false), u"正月");
    row("month 10", LunarCalendar::FormatLunarMonth(10, false), u"十月");
    row("month 11", LunarCalendar::FormatLunarMonth(11, false), u"十一月");
    row("month 12", LunarCalendar::FormatLunarMonth(12, false), u"腊月");
    row("leap month 4", LunarCalendar::FormatLunarMonth(4, true), u"闰四月");
    row("month 13", LunarCalendar::FormatLunarMonth(13, false), u"");
    row("year 2024", LunarCalendar::FormatLunarYear(2024), u"二零二四年");
    row("year 1905", LunarCalendar::FormatLunarYear(1905), u"一九零五年");
    row("cycle 0", LunarCalendar::cyclical(0), u"甲子");
    row("cycle 59", LunarCalendar::cyclical(59), u"癸亥");
    row("cycle -1", LunarCalendar::cyclical(-1), u"癸亥");
    row("animal of 甲辰", LunarCalendar::GetAnimal(160), u"龙");
    row("weekday 0", LunarCalendar::FormatWeekDay(0), u"日");
    row("weekday 7", LunarCalendar::FormatWeekDay(7), u"日");
    row("weekday 3", LunarCalendar::FormatWeekDay(3), u"三");
    row("short Sunday", LunarCalendar::WeekEnName(7, 0), u"Sun");
    row("long Saturday", LunarCalendar::WeekEnName(6, 1), u"Saturday");
    row("short September", LunarCalendar::MonthEnName(9, 0), u"Sep");
    row("long December", LunarCalendar::MonthEnName(12, 1), u"December");
    row("month 0 in English", LunarCalendar::MonthEnName(0, 1), u"");
    row("term 2", LunarCalendar::solarTermName(2), u"立春");
    row("term 23", LunarCalendar::solarTermName(23), u"冬至");
    row("no such term", LunarCalendar::solarTermName(24), u"");
    row("立春 2024", LunarCalendar::GetJQ(QDate(2024, 2, 4)), u"立春");
    row("no term", LunarCalendar::GetJQ(QDate(2024, 2, 5)), u"");
    // Days the approximation missed.
    row("处暑 2024", LunarCalendar::GetJQ(QDate(2024, 8, 22)), u"处暑");
    row("day after 处暑 2024", LunarCalendar::GetJQ(QDate(2024, 8, 23)), u"");
    row("霜降 2023", LunarCalendar::GetJQ(QDate(2023, 10, 24)), u"霜降");
    row("冬至 2017", LunarCalendar::GetJQ(QDate(2017, 12, 22)), u"冬至");
    row("day before 冬至 2017", LunarCalendar::GetJQ(QDate(2017, 12, 21)), u"");
}

void LunarTest::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void LunarTest::constellationBoundaries_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("sign");
    QTest::newRow("1 January") << QDate(2024, 1, 1) << QStringLiteral("摩羯座");
    QTest::newRow("19 January") << QDate(2024, 1, 19) << QStringLiteral("摩羯座");
    QTest::newRow("20 January") << QDate(2024, 1, 20) << QStringLiteral("水瓶座");
    QTest::newRow("18 February") << QDate(2024, 2, 18) << QStringLiteral("水瓶座");
    QTest::newRow("19 February") << QDate(2024, 2, 19) << QStringLiteral("双鱼座");
    QTest::newRow("20 March") << QDate(2024, 3, 20) << QStringLiteral("双鱼座");
    QTest::newRow("21 March") << QDate(2024, 3, 21) << QStringLiteral("白羊座");
    QTest::newRow("23 October") << QDate(2024, 10, 23) << QStringLiteral("天秤座");
    QTest::newRow("24 October") << QDate(2024, 10, 24) << QStringLiteral("天蝎座");
    QTest::newRow("21 December") << QDate(2024, 12, 21) << QStringLiteral("射手座");
    QTest::newRow("22 December") << QDate(2024, 12, 22) << QStringLiteral("摩羯座");
}

void LunarTest::constellationBoundaries()
{
    QFETCH(QDate, day);
    QFETCH(QString, sign);
    QCOMPARE(LunarCalendar::Constellation(day), sign);
}

void LunarTest::weeksBeginningOnSunday()
{
    // Without ISO 8601 the weeks begin on Sunday and week 1 holds 1 January.
    const LunarCalendar calendar;
    QStringList wrong;
    for (QDate day(1990, 1, 1); day <= QDate(2040, 12, 31); day = day.addDays(1)) {
        if (calendar.WeekOfYear(day) != sundayWeek(day) && wrong.size() < 10)
            wrong << QStringLiteral("%1: %2, expected %3")
                         .arg(day.toString(Qt::ISODate))
                         .arg(calendar.WeekOfYear(day))
                         .arg(sundayWeek(day));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void LunarTest::isoWeeks()
{
    LunarCalendar calendar;
    calendar.UseISO8601 = true;
    QCOMPARE(calendar.WeekOfYear(QDate(2021, 1, 3)), 53);
    QCOMPARE(calendar.WeekOfYear(QDate(2024, 12, 30)), 1);
    QCOMPARE(calendar.WeekOfYear(QDate(2024, 9, 17)), 38);
}

ORVANE_TEST_CLASS(LunarTest)

#include "tst_lunar.moc"

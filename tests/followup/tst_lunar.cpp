#include "followup/logic/LunarCalendar.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {
QString gzText(int n)
{
    return LunarCalendar::cyclical(n);
}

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
    void solarTermsFollowTheFormula();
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
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        QCOMPARE(f.size(), 5);
        const QDate day = QDate::fromString(f[0], Qt::ISODate);
        QCOMPARE(day, expectedDay); // the peer's days run without a gap
        expectedDay = day.addDays(1);
        const THzDate peer {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4] == QLatin1String("1")};
        const THzDate ours = LunarCalendar::ToLunar(day);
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

void LunarTest::solarTermsFollowTheFormula()
{
    QVERIFY2(m_peerError.isEmpty(), qPrintable(m_peerError));
    QFile file(m_peerDir.filePath(QStringLiteral("terms.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    QStringList wrong;
    QStringList astronomical;
    int terms = 0;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '));
        QCOMPARE(f.size(), 5);
        const int year = f[0].toInt();
        const int n = f[1].toInt();
        const QDateTime formula
            = QDateTime::fromString(f[2] + QLatin1Char(' ') + f[3], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QDateTime ours = LunarCalendar::sTerm(year, n);
        if (ours.date() != formula.date() || ours.time() != formula.time())
            wrong << QStringLiteral("%1 %2: %3, formula %4")
                         .arg(year)
                         .arg(n)
                         .arg(ours.toString(Qt::ISODateWithMs), f[2] + QLatin1Char(' ') + f[3]);
        // The name of the term on its own day.
        if (LunarCalendar::GetJQ(ours.date()) != LunarCalendar::solarTermName(n))
            wrong << QStringLiteral("%1 %2: GetJQ gives %3").arg(year).arg(n).arg(LunarCalendar::GetJQ(ours.date()));
        const QDate sky = QDate::fromString(f[4], Qt::ISODate);
        if (sky != ours.date())
            astronomical << QStringLiteral("%1 %2 ours %3 astronomical %4")
                                .arg(LunarCalendar::solarTermName(n))
                                .arg(year)
                                .arg(ours.date().toString(Qt::ISODate), f[4]);
        ++terms;
    }
    QCOMPARE(terms, 199 * 24);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(QLatin1Char('\n'))));
    // The approximation may miss the true day; these are listed, not failed.
    QFile list(QDir::temp().filePath(QStringLiteral("solar_term_differences.txt")));
    if (list.open(QIODevice::WriteOnly | QIODevice::Text))
        list.write((astronomical.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    qInfo("%lld of %d solar terms fall on another day than the astronomical one (listed in %s)",
        qlonglong(astronomical.size()), terms, qPrintable(QFileInfo(list).absoluteFilePath()));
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
    // 立春 2024 falls at 14:39 by the approximation: the month turns with the day, the year with the moment.
    QTest::newRow("立春 day before its moment") << QDateTime(QDate(2024, 2, 4), QTime(0, 0)) << QStringLiteral("癸卯")
                                                << QStringLiteral("丙寅") << QStringLiteral("戊戌");
    QTest::newRow("立春 day after its moment") << QDateTime(QDate(2024, 2, 4), QTime(15, 0)) << QStringLiteral("甲辰")
                                               << QStringLiteral("丙寅") << QStringLiteral("戊戌");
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

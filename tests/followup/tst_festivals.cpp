#include "followup/logic/FestivalList.h"
#include "followup/logic/LunarCalendar.h"

#include "tests/support/TestMain.h"

#include <QtTest>

#include <algorithm>

namespace {
bool sorted(const FestivalRows& rows)
{
    return std::is_sorted(
        rows.begin(), rows.end(), [](const FestivalRow& a, const FestivalRow& b) { return a.text < b.text; });
}
} // namespace

class FestivalTest : public QObject
{
    Q_OBJECT
private slots:
    void newListHoldsTheBuiltInRows();
    void festivalTextOfADay_data();
    void festivalTextOfADay();
    void leapMonthShowsTheFestivalsOfItsMonth();
    void lastWeekdayKeyReplacesTheCountedOne();
    void addFestivalReplacesAndRefuses();
    void marksByPrecedence();
    void assignAndPlainRows();
};

void FestivalTest::newListHoldsTheBuiltInRows()
{
    const TFestivalList list;
    QCOMPARE(list.SolarFestivals().size(), 94);
    QCOMPARE(list.LunarFestivals().size(), 12);
    QCOMPARE(list.WeekFestivals().size(), 12);
    QVERIFY(list.SolarMarks().isEmpty() && list.LunarMarks().isEmpty() && list.WeekMarks().isEmpty());
    for (const FestivalRows* rows : {&list.SolarFestivals(), &list.LunarFestivals(), &list.WeekFestivals()})
        QVERIFY(sorted(*rows));
    QVERIFY(list.SolarFestivals().contains(FestivalRow {QStringLiteral("0101=新年元旦"), TFestivalList::kRed}));
    QVERIFY(list.SolarFestivals().contains(
        FestivalRow {QStringLiteral("0317=中国国医节 国际航海日"), TFestivalList::kRed}));
    QVERIFY(list.LunarFestivals().contains(FestivalRow {QStringLiteral("0100=除夕"), TFestivalList::kPurple}));
    QVERIFY(list.WeekFestivals().contains(FestivalRow {QStringLiteral("1144=感恩节"), TFestivalList::kNavy}));
    // Each key once: the built-in tables hold no repeated key.
    for (const FestivalRows* rows : {&list.SolarFestivals(), &list.LunarFestivals(), &list.WeekFestivals()}) {
        QStringList keys;
        for (const FestivalRow& row : *rows)
            keys << row.text.section(QLatin1Char('='), 0, 0);
        keys.removeDuplicates();
        QCOMPARE(keys.size(), rows->size());
    }
}

void FestivalTest::festivalTextOfADay_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("color");
    QTest::newRow("mid-autumn with a solar day")
        << QDate(2024, 9, 17) << QStringLiteral("中秋节 甲午海战(1894年) 国际和平日") << TFestivalList::kPurple;
    QTest::newRow("spring festival") << QDate(2024, 2, 10) << QStringLiteral("春节 国际气象节")
                                     << TFestivalList::kPurple;
    QTest::newRow("eve on day 30") << QDate(2024, 2, 9) << QStringLiteral("除夕") << TFestivalList::kPurple;
    QTest::newRow("day 29 of a 30-day month") << QDate(2024, 2, 8) << QString() << TFestivalList::kNoColor;
    QTest::newRow("eve on day 29") << QDate(2025, 1, 28) << QStringLiteral("除夕") << TFestivalList::kPurple;
    QTest::newRow("solar and week") << QDate(2024, 5, 12) << QStringLiteral("国际护士节 国际母亲节")
                                    << TFestivalList::kRed;
    QTest::newRow("last Sunday of January")
        << QDate(2024, 1, 28) << QStringLiteral("世界麻风日") << TFestivalList::kNavy;
    QTest::newRow("fourth Thursday of November")
        << QDate(2024, 11, 28) << QStringLiteral("感恩节") << TFestivalList::kNavy;
    QTest::newRow("third Thursday of November")
        << QDate(2024, 11, 21) << QStringLiteral("世界问候日 世界电视日") << TFestivalList::kRed;
    QTest::newRow("nothing") << QDate(2024, 3, 5) << QString() << TFestivalList::kNoColor;
    QTest::newRow("outside the lunar table") << QDate(1899, 12, 25) << QStringLiteral("圣诞节") << TFestivalList::kRed;
}

void FestivalTest::festivalTextOfADay()
{
    QFETCH(QDate, day);
    QFETCH(QString, text);
    QFETCH(int, color);
    const LunarCalendar calendar;
    int actualColor = 0;
    QCOMPARE(calendar.GetFtv(day, &actualColor), text);
    QCOMPARE(actualColor, color);
}

void FestivalTest::leapMonthShowsTheFestivalsOfItsMonth()
{
    // 2009 has a leap fifth month: its fifth day shows the dragon-boat festival too.
    const QDate leapDay = LunarCalendar::ToGreg(THzDate {2009, 5, 5, true});
    QCOMPARE(leapDay, QDate(2009, 6, 27));
    const LunarCalendar calendar;
    QCOMPARE(calendar.GetFtv(leapDay), QStringLiteral("端午节"));
    QCOMPARE(calendar.GetFtv(LunarCalendar::ToGreg(THzDate {2009, 5, 5, false})), QStringLiteral("端午节"));
}

void FestivalTest::lastWeekdayKeyReplacesTheCountedOne()
{
    TFestivalList list;
    // 26 May 2024 is the fourth and the last Sunday of May.
    QVERIFY(list.addFestival(TFestivalList::Week, QStringLiteral("0540"), 1, QStringLiteral("第四个周日")));
    QCOMPARE(list.GetWeekFtv(QDate(2024, 5, 26)), QStringLiteral("第四个周日"));
    QVERIFY(list.addFestival(TFestivalList::Week, QStringLiteral("0550"), 2, QStringLiteral("最后一个周日")));
    int color = 0;
    QCOMPARE(list.GetWeekFtv(QDate(2024, 5, 26), &color), QStringLiteral("最后一个周日"));
    QCOMPARE(color, 2);
    // 19 May is the third Sunday and the last but one.
    QVERIFY(list.addFestival(TFestivalList::Week, QStringLiteral("0560"), 3, QStringLiteral("倒数第二个周日")));
    QCOMPARE(list.GetWeekFtv(QDate(2024, 5, 19)), QStringLiteral("倒数第二个周日"));
}

void FestivalTest::addFestivalReplacesAndRefuses()
{
    TFestivalList list;
    QVERIFY(list.addFestival(TFestivalList::Solar, QStringLiteral("0101"), 7, QStringLiteral("  元旦  ")));
    int color = 0;
    QCOMPARE(list.GetSolarFtv(QDate(2030, 1, 1), &color), QStringLiteral("元旦"));
    QCOMPARE(color, 7);
    QCOMPARE(list.SolarFestivals().size(), 94);
    QVERIFY(list.addFestival(TFestivalList::Lunar, QStringLiteral("0303"), 5, QStringLiteral("上巳节")));
    QCOMPARE(list.GetLunarFtv(THzDate {2024, 3, 3, true}), QStringLiteral("上巳节"));
    QVERIFY(sorted(list.LunarFestivals()));
    QVERIFY(!list.addFestival(3, QStringLiteral("0101"), 0, QStringLiteral("x")));
    QVERIFY(!list.addFestival(-1, QStringLiteral("0101"), 0, QStringLiteral("x")));
    QVERIFY(!list.addFestival(TFestivalList::Solar, QString(), 0, QStringLiteral("x")));
    QVERIFY(!list.addFestival(TFestivalList::Solar, QStringLiteral("0102"), 0, QStringLiteral("   ")));
    QCOMPARE(list.SolarFestivals().size(), 94);
}

void FestivalTest::marksByPrecedence()
{
    LunarCalendar calendar;
    const QDate day(2024, 9, 17); // lunar 08-15, Tuesday of the third week
    QCOMPARE(calendar.GetMark(day), TFestivalList::kNoColor);
    calendar.FtvList.setWeekMarks({{QStringLiteral("0932"), 3}});
    QCOMPARE(calendar.GetMark(day), 3);
    calendar.FtvList.setSolarMarks({{QStringLiteral("0917"), 2}});
    QCOMPARE(calendar.GetMark(day), 2);
    calendar.FtvList.setLunarMarks({{QStringLiteral("0815"), 1}});
    QCOMPARE(calendar.GetMark(day), 1);
    // Marks match the whole row text.
    calendar.FtvList.setSolarMarks({{QStringLiteral("0917=x"), 9}});
    calendar.FtvList.setLunarMarks({});
    QCOMPARE(calendar.GetMark(day), 3);
}

void FestivalTest::assignAndPlainRows()
{
    TFestivalList source;
    source.setLunarFestivals(TFestivalList::plainRows({QStringLiteral("0815=中秋"), QStringLiteral("0101=春节")}));
    source.setSolarMarks({{QStringLiteral("0101"), 5}});
    QCOMPARE(source.LunarFestivals().first(), (FestivalRow {QStringLiteral("0101=春节"), 0}));
    TFestivalList copy;
    copy.Assign(source);
    QCOMPARE(copy.LunarFestivals(), source.LunarFestivals());
    QCOMPARE(copy.SolarMarks(), source.SolarMarks());
    int color = -5;
    QCOMPARE(copy.GetLunarFtv(THzDate {2024, 8, 15, false}, &color), QStringLiteral("中秋"));
    QCOMPARE(color, 0);
}

ORVANE_TEST_CLASS(FestivalTest)

#include "tst_festivals.moc"

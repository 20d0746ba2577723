/*
 * Checks the rules behind proposing a next contact: which day a quick choice leads to, how the
 * interval bar shows the gap between two dates, how many reminders fall on a day, which warnings a
 * day earns and how their settings are stored. Qt Test pairs a slot with the one of the same name
 * ending in _data and runs it once per row. The date, bar and warning checks work on plain values.
 * The reminder and settings checks build a fixture of their own, so no state passes between slots.
 */
#include "followup/MySch.h"
#include "followup/logic/NextContact.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"

#include <QFile>
#include <QtTest>

using namespace NextContact;
using F = FollowupFixture;

class NextContactTest : public QObject
{
    Q_OBJECT
private slots:
    void quickDates_data();
    void quickDates();
    void intervalBar_data();
    void intervalBar();
    void remindersOnADay();
    void warningTexts_data();
    void warningTexts();
    void settingsFile();
};

void NextContactTest::quickDates_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("base");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QDateTime>("next");
    const QList<QByteArray> zones {"Asia/Shanghai", "America/New_York", "Europe/Berlin"};
    for (const QByteArray& zone : zones) {
        const QDate base(2024, 1, 31);
        // The quick choices count days, not calendar months: 30 days after 31 January of the leap
        // year 2024 is 1 March, and 365 days after it is 30 January 2025. The array follows the
        // order of kQuickChoices, so a change to that table needs the same change here and in the
        // loop bound of 8.
        const QDate expected[] = {QDate(2024, 2, 3), QDate(2024, 2, 7), QDate(2024, 2, 15), QDate(2024, 3, 1),
            QDate(2024, 3, 31), QDate(2024, 4, 30), QDate(2024, 7, 29), QDate(2025, 1, 30)};
        for (int i = 0; i < 8; ++i) {
            QTest::addRow("%s, 2024-1-31 + %s", zone.constData(),
                qPrintable(QString::fromUtf16(kQuickChoices[std::size_t(i)].caption)))
                << zone << base << i << QDateTime(expected[i], QTime(9, 0));
        }
        // Over the autumn and spring clock changes of the zones that have them.
        QTest::addRow("%s, over the autumn change", zone.constData())
            << zone << QDate(2024, 11, 2) << 0 << QDateTime(QDate(2024, 11, 5), QTime(9, 0));
        // Choice 0 adds three days, so 26 to 29 October spans 27 October, when Berlin leaves
        // summer time. For the other two zones this is an ordinary stretch of days.
        QTest::addRow("%s, over the European autumn change", zone.constData())
            << zone << QDate(2024, 10, 26) << 0 << QDateTime(QDate(2024, 10, 29), QTime(9, 0));
        // Choice 1 adds seven days, and 8 to 15 March spans New York's change on 10 March. Adding
        // seven times 24 hours to 9:00 would give 10:00 there.
        QTest::addRow("%s, over the spring change", zone.constData())
            << zone << QDate(2024, 3, 8) << 1 << QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    }
}

void NextContactTest::quickDates()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, base);
    QFETCH(int, choice);
    QFETCH(QDateTime, next);
    // The zone has to be set before quickDate runs. The expected value was built earlier, in the
    // data slot, so date and clock time are compared apart; comparing two instants could fail over
    // the zone alone.
    const TestZone tz(zone);
    const QDateTime quick = quickDate(base, kQuickChoices[std::size_t(choice)].days);
    QCOMPARE(quick.date(), next.date());
    QCOMPARE(quick.time(), QTime(9, 0));
}

void NextContactTest::intervalBar_data()
{
    QTest::addColumn<QDateTime>("record");
    QTest::addColumn<QDateTime>("next");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("ticked");
    const QDateTime march1 = F::at(2024, 3, 1);
    QTest::newRow("seven days") << march1 << F::at(2024, 3, 8, 9) << 365 << 7 << 1;
    // 365 days to 1 March 2025 and 31 more make 396, so the maximum grows with a gap beyond 365.
    // No quick choice has that length, hence -1 for the tick.
    QTest::newRow("a year and a month") << march1 << F::at(2025, 4, 1, 9) << 396 << 396 << -1;
    // A gap that would be negative gives position 0 on a bar of 30, the same result as a missing
    // date in the last two rows.
    QTest::newRow("before the record") << march1 << F::at(2024, 2, 20, 9) << 30 << 0 << -1;
    QTest::newRow("365 days") << march1 << F::at(2025, 3, 1, 9) << 365 << 365 << 7;
    QTest::newRow("ten days") << march1 << F::at(2024, 3, 11, 9) << 365 << 10 << -1;
    QTest::newRow("no next contact") << march1 << QDateTime() << 30 << 0 << -1;
    QTest::newRow("no record date") << QDateTime() << F::at(2024, 3, 8, 9) << 30 << 0 << -1;
}

void NextContactTest::intervalBar()
{
    QFETCH(QDateTime, record);
    QFETCH(QDateTime, next);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, ticked);
    const Interval bar = interval(record, next);
    QCOMPARE(bar.maximum, maximum);
    QCOMPARE(bar.position, position);
    QCOMPARE(bar.ticked, ticked);
}

void NextContactTest::remindersOnADay()
{
    const F fixture;
    const QDate day(2024, 10, 8);
    // Stores a reminder of 1740 seconds, or 29 minutes. A failure is only logged here, and then
    // shows as a wrong count below.
    const auto reminder = [](const char* kind, int key, const QDateTime& start) {
        QString error;
        if (!FMySch->DoMyEvent(QString::fromLatin1(kind), QString::number(key), QStringLiteral("x"), QString(),
                QString(), start, start.addSecs(1740), true, 0, &error))
            qWarning("%s", qPrintable(error));
    };
    // A contact's next contact, a special reminder and a birthday that repeats yearly on that day.
    reminder("1", 101, QDateTime(day, QTime(9, 30)));
    reminder("4", 102, QDateTime(day, QTime(0, 1)));
    reminder("2", fixture.li, F::at(2019, 10, 8, 0, 1));
    // Not that day: another day, a birthday on another date, a disarmed reminder, a memo note.
    reminder("1", 103, QDateTime(day.addDays(1), QTime(9, 30)));
    reminder("2", fixture.zhang, F::at(2019, 10, 9, 0, 1));
    reminder("1", 104, QDateTime(day, QTime(14, 0)));
    // Key 104 was stored like the others, so clearing AlarmSet in the table is what takes it out
    // of the count.
    QVERIFY(Db::exec(F::db(), QStringLiteral("update Events set AlarmSet = 0 where UserField1 = '104'")));
    F::addHistory(fixture.zhang, QStringLiteral("remark"), F::at(2024, 9, 17), QDateTime(day, QTime(10, 0)));
    QCOMPARE(remindersOn(F::db(), day, 0), 3);
    // The record being edited does not count its own reminder.
    QCOMPARE(remindersOn(F::db(), day, 101), 2);
    // 9 October has key 103 and the birthday stored for 9 October 2019, which is matched by month
    // and day.
    QCOMPARE(remindersOn(F::db(), day.addDays(1), 0), 2);
    QCOMPARE(remindersOn(F::db(), day.addDays(2), 0), 0);
}

void NextContactTest::warningTexts_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<bool>("sat");
    QTest::addColumn<bool>("sun");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("texts");
    const QDate saturday(2024, 3, 2);
    const QDate sunday(2024, 3, 3);
    // Reaching the limit is enough: 3 reminders with a limit of 3 warn, 2 do not. A limit of 0
    // switches the count check off, so even 50 reminders give no message.
    QTest::newRow("three of three") << 3 << false << false << saturday << 3
                                    << QStringList {"2024-03-02已经有提醒3条，超过了您设置的数量： 3"};
    QTest::newRow("two of three") << 3 << false << false << saturday << 2 << QStringList();
    QTest::newRow("Saturday, no limit") << 0 << true << false << saturday << 9 << QStringList {"2024-3-2是星期六。"};
    // Both messages come, the count first. The weekday message then has the padded date
    // 2024-03-02, while alone it has the text handed in, such as 2024-3-2.
    QTest::newRow("Saturday with a limit")
        << 5 << true << true << saturday << 6
        << QStringList {"2024-03-02已经有提醒6条，超过了您设置的数量： 5", "2024-03-02是星期六。"};
    QTest::newRow("Sunday") << 0 << true << true << sunday << 0 << QStringList {"2024-3-3是星期日。"};
    QTest::newRow("Sunday not asked for") << 0 << true << false << sunday << 0 << QStringList();
    QTest::newRow("nothing set") << 0 << false << false << saturday << 50 << QStringList();
}

void NextContactTest::warningTexts()
{
    QFETCH(int, num);
    QFETCH(bool, sat);
    QFETCH(bool, sun);
    QFETCH(QDate, day);
    QFETCH(int, count);
    QFETCH(QStringList, texts);
    Settings settings;
    settings.num = num;
    settings.sat = sat;
    settings.sun = sun;
    QCOMPARE(warnings(settings, day, day.toString(QStringLiteral("yyyy-M-d")), count), texts);
}

void NextContactTest::settingsFile()
{
    const F fixture(false);
    const QString path = AppInfo::appFile(kSettingsFile);
    // The file must not exist yet, or the next read would not show what a missing file yields:
    // limit 0 and both weekend flags off.
    QVERIFY(!QFile::exists(path));
    const Settings missing = Settings::read(path);
    QCOMPARE(missing.num, 0);
    QVERIFY(!missing.sat && !missing.sun);
    Settings written;
    written.num = 4;
    written.sun = true;
    QVERIFY(written.write(path));
    const Settings read = Settings::read(path);
    QCOMPARE(read.num, 4);
    QVERIFY(!read.sat && read.sun);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw text is checked too, since a write and a read that agreed on other section or key
    // names would still pass the comparisons above.
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("[HISSETUP]")) && text.contains(QStringLiteral("NUM=4")), qPrintable(text));
}

ORVANE_TEST_CLASS(NextContactTest)

#include "tst_nextcontact.moc"

/*
 * Table-driven test of how KeyBurst groups timed key presses into one burst of text. Each row
 * gives keys and the gaps before them; steps() turns the gaps into running clock times, feeds one
 * key at a time to a fresh KeyBurst, and compares the answered steps and the text left. The same
 * run then checks how long the burst stays fresh and that taking it empties it.
 */
#include "platform/logic/KeyBurst.h"
#include "tests/support/TestMain.h"

#include <QtTest>

class KeyBurstTest : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

using Step = KeyBurst::Step;
// Lets the step list travel as a QVariant through the data table's column and QFETCH.
Q_DECLARE_METATYPE(QList<KeyBurst::Step>)

void KeyBurstTest::steps_data()
{
    // Keys as (character, milliseconds since the previous key); the steps answered and the burst left.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<int>("shortGap");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("burst");
    QTest::newRow("a scanner") << "123\r" << QList<int> {500, 20, 20, 20} << 0
                               << QList<Step> {Step::Started, Step::Appended, Step::Appended, Step::Ended} << "123";
    // The return comes 150 ms after the 2, over the 100 ms limit, so it opens a new burst as its
    // first character instead of ending "12".
    QTest::newRow("a pause starts again") << "12\r34" << QList<int> {500, 20, 150, 20, 20} << 0
                                          << QList<Step> {Step::Started, Step::Appended, Step::Started, Step::Appended,
                                                 Step::Appended}
                                          << "\r34";
    QTest::newRow("exactly 100 ms still joins") << "12" << QList<int> {500, 100} << 0
                                                << QList<Step> {Step::Started, Step::Appended} << "12";
    QTest::newRow("line feed ignored") << "1\n2" << QList<int> {500, 5, 5} << 0
                                       << QList<Step> {Step::Started, Step::Ignored, Step::Appended} << "12";
    // The 3 is answered Appended, not Started: clearing drops the text, but a key 5 ms later still
    // counts as following on.
    QTest::newRow("a Chinese character empties it") << "12饼3" << QList<int> {500, 5, 5, 5} << 0
                                                     << QList<Step> {Step::Started, Step::Appended, Step::Cleared,
                                                            Step::Appended}
                                                     << "3";
    QTest::newRow("a clock set back") << "12" << QList<int> {500, -1000} << 0
                                      << QList<Step> {Step::Started, Step::Started} << "2";
    // The short gap of 30 applies only while the burst holds one character: 40 ms after the 1
    // starts again, but 40 ms after "23" joins under the 100 ms limit.
    QTest::newRow("sale rule: 40 ms with one character")
        << "1234" << QList<int> {500, 40, 10, 40} << 30
        << QList<Step> {Step::Started, Step::Started, Step::Appended, Step::Appended} << "234";
    QTest::newRow("30 ms with one character joins")
        << "12" << QList<int> {500, 30} << 30 << QList<Step> {Step::Started, Step::Appended} << "12";
    QTest::newRow("31 ms with one character starts again")
        << "12" << QList<int> {500, 31} << 30 << QList<Step> {Step::Started, Step::Started} << "2";
}

void KeyBurstTest::steps()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, gaps);
    QFETCH(int, shortGap);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, burst);
    KeyBurst b(KeyBurst::Rules {100, shortGap});
    qint64 now = 1000000;
    QList<Step> got;
    for (int i = 0; i < keys.size(); ++i) {
        now += gaps[i];
        got << b.feed(keys[i], now);
    }
    QCOMPARE(got, steps);
    QCOMPARE(b.text(), burst);
    // Freshness ends at exactly 100 ms, while a key at exactly 100 ms still joins.
    QVERIFY(b.isFresh(now + 99));
    QVERIFY(!b.isFresh(now + 100));
    QCOMPARE(b.take(), burst);
    QVERIFY(b.text().isEmpty());
}

ORVANE_TEST_CLASS(KeyBurstTest)

#include "tst_keyburst.moc"

#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "tests/support/TestMain.h"

#include <QtTest>

#include <cmath>
#include <limits>

class MoneyTest : public QObject
{
    Q_OBJECT
private slots:
    void sswrExamples_data();
    void sswrExamples();
    void sswrKeepsWholeCents();
    void sswrOutsideTheCents();
    void getCmoneyExamples_data();
    void getCmoneyExamples();
    void getCmoneyOutsideItsTable();
    void dataModuleForwards();
    void moneyShowsThousandsWhateverTheLocale_data();
    void moneyShowsThousandsWhateverTheLocale();
};

void MoneyTest::sswrExamples_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("rounded");
    QTest::newRow("0.125") << 0.125 << 0.13;
    QTest::newRow("-0.125") << -0.125 << -0.13;
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("-2.675") << -2.675 << -2.68;
    QTest::newRow("10.005") << 10.005 << 10.01;
    QTest::newRow("1.005") << 1.005 << 1.00;
    QTest::newRow("-1.005") << -1.005 << -1.00;
    QTest::newRow("1.115") << 1.115 << 1.12;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("-0") << -0.0 << 0.0;
    QTest::newRow("0.005") << 0.005 << 0.01;
    QTest::newRow("-0.005") << -0.005 << -0.01;
    QTest::newRow("0.004") << 0.004 << 0.0;
    QTest::newRow("123.454") << 123.454 << 123.45;
    QTest::newRow("-123.456") << -123.456 << -123.46;
    QTest::newRow("1e9 + 0.125") << 1000000000.125 << 1000000000.13;
}

void MoneyTest::sswrExamples()
{
    QFETCH(double, amount);
    QFETCH(double, rounded);
    QCOMPARE(SSWR(amount), rounded);
}

void MoneyTest::sswrKeepsWholeCents()
{
    // An amount already in cents comes back as it was: 0.29 × 100 is 28.999… in doubles.
    for (int cents = -200000; cents <= 200000; ++cents) {
        const double amount = cents / 100.0;
        if (SSWR(amount) != amount)
            QFAIL(qPrintable(QStringLiteral("SSWR(%1) = %2").arg(amount, 0, 'g', 17).arg(SSWR(amount), 0, 'g', 17)));
    }
}

void MoneyTest::sswrOutsideTheCents()
{
    QCOMPARE(SSWR(1e17), 1e17);
    QCOMPARE(SSWR(-1e300), -1e300);
    QVERIFY(std::isnan(SSWR(std::numeric_limits<double>::quiet_NaN())));
    QCOMPARE(SSWR(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

void MoneyTest::getCmoneyExamples_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << QStringLiteral("零圆整");
    QTest::newRow("1") << 1.0 << QStringLiteral("壹圆整");
    QTest::newRow("10.5") << 10.5 << QStringLiteral("壹拾圆零伍角整");
    QTest::newRow("100") << 100.0 << QStringLiteral("壹佰圆整");
    // Below one yuan: no empty 圆 and no leading 零.
    QTest::newRow("0.05") << 0.05 << QStringLiteral("伍分");
    QTest::newRow("0.01") << 0.01 << QStringLiteral("壹分");
    QTest::newRow("0.5") << 0.5 << QStringLiteral("伍角整");
    QTest::newRow("0.51") << 0.51 << QStringLiteral("伍角壹分");
    QTest::newRow("-0.5") << -0.5 << QStringLiteral("负伍角整");
    QTest::newRow("1005.07") << 1005.07 << QStringLiteral("壹仟零伍圆零柒分");
    QTest::newRow("1234.56") << 1234.56 << QStringLiteral("壹仟贰佰叁拾肆圆伍角陆分");
    QTest::newRow("2000.5") << 2000.5 << QStringLiteral("贰仟圆零伍角整");
    QTest::newRow("120003") << 120003.0 << QStringLiteral("壹拾贰万零叁圆整");
    QTest::newRow("-5") << -5.0 << QStringLiteral("负伍圆整");
    QTest::newRow("-10.5") << -10.5 << QStringLiteral("负壹拾圆零伍角整");
    QTest::newRow("tiny negative") << -0.00001 << QStringLiteral("零圆整");
    QTest::newRow("10000") << 10000.0 << QStringLiteral("壹万圆整");
    QTest::newRow("10001") << 10001.0 << QStringLiteral("壹万零壹圆整");
    // The group of ten thousands is empty: no 万.
    QTest::newRow("100000000") << 100000000.0 << QStringLiteral("壹亿圆整");
    QTest::newRow("100000005") << 100000005.0 << QStringLiteral("壹亿零伍圆整");
    QTest::newRow("100010000") << 100010000.0 << QStringLiteral("壹亿零壹万圆整");
    QTest::newRow("100200000") << 100200000.0 << QStringLiteral("壹亿零贰拾万圆整");
    QTest::newRow("thirteen digits") << 1000000000000.0 << QStringLiteral("壹万亿圆整");
    QTest::newRow("largest") << 9999999999999.0
                             << QStringLiteral("玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆整");
    // Cents first: no 厘 and 毫, and no rounding noise of large amounts.
    QTest::newRow("rounded to cents") << 0.12345 << QStringLiteral("壹角贰分");
    QTest::newRow("half a cent up") << 2.675 << QStringLiteral("贰圆陆角捌分");
    QTest::newRow("largest with cents") << 9999999999999.99
                                        << QStringLiteral(
                                               "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分");
}

void MoneyTest::getCmoneyExamples()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(GetCmoney(amount), text);
}

void MoneyTest::getCmoneyOutsideItsTable()
{
    QCOMPARE(GetCmoney(10000000000000.0), QString());
    QCOMPARE(GetCmoney(-10000000000000.0), QString());
    QCOMPARE(GetCmoney(std::numeric_limits<double>::quiet_NaN()), QString());
    QCOMPARE(GetCmoney(-std::numeric_limits<double>::infinity()), QString());
    QCOMPARE(GetCmoney(-9999999999999.0).left(3), QStringLiteral("负玖万"));
}

void MoneyTest::dataModuleForwards()
{
    TDM_ADOConn dm;
    QCOMPARE(dm.SSWR(2.675), 2.68);
    QCOMPARE(dm.GetCmoney(2000.5), QStringLiteral("贰仟圆零伍角整"));
}

void MoneyTest::moneyShowsThousandsWhateverTheLocale_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("text");
    QTest::newRow("service fee") << 12345.5 << QStringLiteral("￥") << QStringLiteral("￥12,345.50");
    QTest::newRow("below a thousand") << 999.0 << QStringLiteral("￥") << QStringLiteral("￥999.00");
    QTest::newRow("millions") << 1234567.891 << QString() << QStringLiteral("1,234,567.89");
    QTest::newRow("negative") << -1000.0 << QString() << QStringLiteral("-1,000.00");
    QTest::newRow("nothing") << 0.0 << QStringLiteral("￥") << QStringLiteral("￥0.00");
    QTest::newRow("less than half a cent below zero") << -0.001 << QString() << QStringLiteral("0.00");
    QTest::newRow("rounded to cents") << 2.675 << QString() << QStringLiteral("2.68");
}

void MoneyTest::moneyShowsThousandsWhateverTheLocale()
{
    QFETCH(double, amount);
    QFETCH(QString, currency);
    QFETCH(QString, text);
    const QLocale before;
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    for (const QLocale& locale : {QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::German, QLocale::Germany),
             QLocale(QLocale::French, QLocale::France), QLocale::c()}) {
        QLocale::setDefault(locale);
        QCOMPARE(FormatMoney(amount, currency), text);
    }
}

ORVANE_TEST_CLASS(MoneyTest)
#include "tst_money.moc"

#include "core/logic/PhoneTexts.h"
#include "tests/support/TestMain.h"

#include <QXmlStreamReader>
#include <QtTest>

class PhoneTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void xmlEscape_data();
    void xmlEscape();
    void carrier_data();
    void carrier();
};

void PhoneTextsTest::xmlEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("all five") << QStringLiteral("A&B <\"x\"> 'y'")
                              << QStringLiteral("A&amp;B &lt;&quot;x&quot;&gt; &apos;y&apos;");
    QTest::newRow("entity as text") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
    QTest::newRow("chinese") << QStringLiteral("张三&李四") << QStringLiteral("张三&amp;李四");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("13800000000") << QStringLiteral("13800000000");
}

void PhoneTextsTest::xmlEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(XmlEscape(text), escaped);
    // An XML reader gives the text back, in an attribute and in an element.
    QXmlStreamReader xml(QStringLiteral("<a v=\"%1\" w='%1'>%1</a>").arg(XmlEscape(text)));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.attributes().value(QLatin1String("v")).toString(), text);
    QCOMPARE(xml.attributes().value(QLatin1String("w")).toString(), text);
    QCOMPARE(xml.readElementText(), text);
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void PhoneTextsTest::carrier_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("carrier");
    QTest::newRow("138") << QStringLiteral("13812345678") << QStringLiteral("移动");
    QTest::newRow("188") << QStringLiteral("18812345678") << QStringLiteral("移动");
    QTest::newRow("186") << QStringLiteral("18612345678") << QStringLiteral("联通");
    QTest::newRow("130") << QStringLiteral("13012345678") << QStringLiteral("联通");
    QTest::newRow("189") << QStringLiteral("18912345678") << QStringLiteral("电信");
    QTest::newRow("153") << QStringLiteral("15312345678") << QStringLiteral("电信");
    QTest::newRow("170") << QStringLiteral("17012345678") << QStringLiteral("未知");
    QTest::newRow("+86") << QStringLiteral("+8613812345678") << QStringLiteral("移动");
    QTest::newRow("86") << QStringLiteral("8613812345678") << QStringLiteral("移动");
    QTest::newRow("+86 186") << QStringLiteral("+8618612345678") << QStringLiteral("联通");
    QTest::newRow("empty") << QString() << QStringLiteral("未知");
    // Whole prefixes: what merely occurs inside a list is no carrier.
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("未知");
    QTest::newRow("13") << QStringLiteral("13") << QStringLiteral("未知");
    QTest::newRow("across two entries") << QStringLiteral("4 135") << QStringLiteral("未知");
    QTest::newRow("space") << QStringLiteral(" ") << QStringLiteral("未知");
    QTest::newRow("+86 alone") << QStringLiteral("+86") << QStringLiteral("未知");
    QTest::newRow("861 alone") << QStringLiteral("861") << QStringLiteral("未知");
    QTest::newRow("letters") << QStringLiteral("abc13812345678") << QStringLiteral("未知");
    QTest::newRow("spaced") << QStringLiteral("138 1234 5678") << QStringLiteral("移动");
    QTest::newRow("landline") << QStringLiteral("057187654321") << QStringLiteral("未知");
}

void PhoneTextsTest::carrier()
{
    QFETCH(QString, number);
    QFETCH(QString, carrier);
    QCOMPARE(GetMobileCarrier(number), carrier);
}

ORVANE_TEST_CLASS(PhoneTextsTest)
#include "tst_phonetexts.moc"

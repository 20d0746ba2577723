/*
 * Checks the URL form encoding of text and its decoding. Encoded text is compared with Python's
 * encoder as an independent reference and then decoded back to the original. Further tables feed
 * the decoder input that our encoder would not write, and input it must refuse.
 */
#include "core/logic/UrlText.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Python's form encoding with our safe set; Python keeps "~", which we write as %7E.
QString pythonEncoded(const QString& text)
{
    // The text goes through standard input as UTF-8 rather than as an argument, so line breaks and
    // emoji do not depend on the locale. If Python cannot run, the result is empty and the
    // comparison fails for every non-empty text.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys, urllib.parse; "
                           "sys.stdout.write(urllib.parse.quote_plus(sys.stdin.buffer.read().decode('utf-8'), "
                           "safe=\"@!$'()*\").replace('~', '%7E'))")});
    python.write(text.toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput());
}
} // namespace

class UrlTextTest : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void decoding_data();
    void decoding();
    void malformedPercent_data();
    void malformedPercent();
};

void UrlTextTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("chinese") << QStringLiteral("张三：提醒您联系");
    QTest::newRow("plus") << QStringLiteral("1+1=2");
    QTest::newRow("percent") << QStringLiteral("100% 完成 %41");
    QTest::newRow("space") << QStringLiteral("a b  c ");
    QTest::newRow("at and safe set") << QStringLiteral("me@host.cn !$'()*-._");
    QTest::newRow("empty") << QString();
    QTest::newRow("tilde, slash, ampersand") << QStringLiteral("~/a&b=c?d#e");
    QTest::newRow("emoji and line break") << QStringLiteral("生日快乐🎂\r\n明天");
}

void UrlTextTest::roundTrip()
{
    QFETCH(QString, text);
    const QString encoded = UrlEncodeText(text);
    // Only the listed characters, "+" for a space and upper-case hex pairs may appear. This
    // catches a stray raw character before the comparison with Python does.
    static const QRegularExpression safe(QStringLiteral("^(?:[A-Za-z0-9@!$'()*\\-._+]|%[0-9A-F]{2})*$"));
    QVERIFY2(safe.match(encoded).hasMatch(), qPrintable(encoded));
    QCOMPARE(encoded, pythonEncoded(text));
    QString decoded;
    QString error;
    QVERIFY2(UrlDecodeText(encoded, &decoded, &error), qPrintable(error));
    QCOMPARE(decoded, text);
}

// Forms the decoder accepts beyond the encoder's output: "%%" stands for one percent sign, so
// "100%%" gives "100%", hex digits may be lower case, and unencoded characters pass through.
void UrlTextTest::decoding_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("text");
    QTest::newRow("double percent") << QStringLiteral("100%%") << QStringLiteral("100%");
    QTest::newRow("lower-case hex") << QStringLiteral("%e5%bc%a0") << QStringLiteral("张");
    QTest::newRow("plus is space") << QStringLiteral("a+b") << QStringLiteral("a b");
    QTest::newRow("characters as their bytes") << QStringLiteral("张三 ok") << QStringLiteral("张三 ok");
    QTest::newRow("mixed") << QStringLiteral("%E5%BC%A0三+%%") << QStringLiteral("张三 %");
}

void UrlTextTest::decoding()
{
    QFETCH(QString, encoded);
    QFETCH(QString, text);
    QString decoded;
    QVERIFY(UrlDecodeText(encoded, &decoded));
    QCOMPARE(decoded, text);
}

void UrlTextTest::malformedPercent_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::newRow("at the end") << QStringLiteral("abc%");
    QTest::newRow("one digit") << QStringLiteral("abc%4");
    QTest::newRow("not hex") << QStringLiteral("%G1");
    QTest::newRow("space after") << QStringLiteral("% 1");
}

// On a refusal the function returns false, gives a reason and leaves the output as it was, so a
// caller never sees half-decoded text.
void UrlTextTest::malformedPercent()
{
    QFETCH(QString, encoded);
    QString decoded = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!UrlDecodeText(encoded, &decoded, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(decoded, QStringLiteral("unchanged"));
}

ORVANE_TEST_CLASS(UrlTextTest)

#include "tst_urltext.moc"

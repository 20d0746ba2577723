#include "core/logic/DesCipher.h"
#include "platform/logic/TextCodec.h"
#include "tests/support/Peers.h"
#include "tests/support/TestMain.h"

#include <QtTest>

namespace {

using Peers::opensslDes;

QString threw(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DesError& e) {
        return QString::fromLatin1(e.what());
    }
    return {};
}

} // namespace

class DesTest : public QObject
{
    Q_OBJECT
private slots:
    void agreesWithOpenssl_data();
    void agreesWithOpenssl();
    void padsAndStrips();
    void refusesDataEndingInZero();
    void keysShortAndLong();
    void hexInput_data();
    void hexInput();
    void hexStrToInt_data();
    void hexStrToInt();
};

void DesTest::agreesWithOpenssl_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("key");
    const QByteArray key9("QVCRM2013");
    QTest::newRow("empty") << QByteArray() << key9;
    QTest::newRow("7 bytes") << QByteArray("1234567") << key9;
    QTest::newRow("8 bytes") << QByteArray("12345678") << key9;
    QTest::newRow("9 bytes") << QByteArray("123456789") << key9;
    QTest::newRow("16 bytes") << QByteArray("0123456789ABCDEF") << key9;
    QTest::newRow("GBK text") << TextCodec::toGbk(QStringLiteral("张三，你好！短信内容")) << key9;
    QTest::newRow("command") << QByteArray("HELLO|192.168.1.5|30888") << key9;
    QTest::newRow("key of 3") << QByteArray("abcdefg") << QByteArray("abc");
    QTest::newRow("key of 8") << QByteArray("abcdefgh") << QByteArray("12345678");
    QTest::newRow("GBK key") << QByteArray("abc") << TextCodec::toGbk(QStringLiteral("密钥ab"));
    QTest::newRow("empty key") << QByteArray("abc") << QByteArray();
    QTest::newRow("high bytes") << QByteArray("\x01\xff\x80\x7f\x09", 5) << key9;
}

void DesTest::agreesWithOpenssl()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, key);
    QString error;
    const QByteArray theirs = opensslDes(data, key, false, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString ours = DesEncryptHex(data, key);
    QCOMPARE(ours, QString::fromLatin1(theirs.toHex().toUpper()));
    QCOMPARE(ours.size(), (data.size() / 8 + 1) * 16);
    QCOMPARE(DesDecryptStr(theirs, key), data);
    QCOMPARE(DesDecryptHex(ours, key), data);
    QCOMPARE(opensslDes(DesEncryptStr(data, key), key, true, &error), data);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void DesTest::padsAndStrips()
{
    const QByteArray key("k");
    QCOMPARE(DesEncryptHex(QByteArray(), key).size(), 16);
    QCOMPARE(DesEncryptStr(QByteArray("12345678"), key).size(), 16);
    QCOMPARE(DesEncryptHex(QByteArray("12345678"), key).size(), 32);
    // Trailing bytes of value 1 to 8 cannot be told from padding; they go.
    QCOMPARE(DesDecryptStr(DesEncryptStr(QByteArray("ab\x03\x08", 4), key), key), QByteArray("ab"));
    QCOMPARE(DesDecryptStr(DesEncryptStr(QByteArray("ab\x09", 3), key), key), QByteArray("ab\x09", 3));
    // A trailing partial block is ignored; a block of zero bytes strips to nothing.
    const QByteArray cipher = DesEncryptStr(QByteArray("abcdefgh"), key);
    QCOMPARE(DesDecryptStr(cipher + "xyz", key), QByteArray("abcdefgh"));
    QCOMPARE(DesDecryptStr(QByteArray("xyz"), key), QByteArray());
    QCOMPARE(DesDecryptStr(QByteArray(), key), QByteArray());
    QCOMPARE(DesDecryptHex(QString(), key), QByteArray());
    QVERIFY(DesEncryptHex(QByteArray("abc"), key).contains(QRegularExpression(QStringLiteral("^[0-9A-F]+$"))));
}

void DesTest::refusesDataEndingInZero()
{
    const QString text = QStringLiteral("Error: the last char is NULL char.");
    QCOMPARE(threw([] { DesEncryptStr(QByteArray("abc\0", 4), "key"); }), text);
    QCOMPARE(threw([] { DesEncryptHex(QByteArray(1, '\0'), "key"); }), text);
    // A zero byte inside the data is fine.
    QCOMPARE(DesDecryptStr(DesEncryptStr(QByteArray("a\0b", 3), "key"), "key"), QByteArray("a\0b", 3));
}

void DesTest::keysShortAndLong()
{
    const QByteArray data("phone link");
    QCOMPARE(DesEncryptHex(data, "abc"), DesEncryptHex(data, "abc     "));
    QCOMPARE(DesEncryptHex(data, "12345678X"), DesEncryptHex(data, "12345678Y"));
    QVERIFY(DesEncryptHex(data, "1234567A") != DesEncryptHex(data, "1234567C"));
    // DES ignores the lowest bit of each key byte.
    QCOMPARE(DesEncryptHex(data, "ABCDEFGH"), DesEncryptHex(data, "@BCDEFGH"));
}

void DesTest::hexInput_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("error");
    const QByteArray key("QVCRM2013");
    const QString hex = DesEncryptHex("短信", key);
    QTest::newRow("upper") << hex << QByteArray("短信") << QString();
    QTest::newRow("lower") << hex.toLower() << QByteArray("短信") << QString();
    QTest::newRow("odd length") << hex + QLatin1Char('F') << QByteArray("短信") << QString();
    QTest::newRow("G") << hex.left(15) + QLatin1Char('G') << QByteArray()
                       << QStringLiteral("Error: not a Hex ansistring");
    QTest::newRow("space") << QStringLiteral("0 ") + hex << QByteArray()
                           << QStringLiteral("Error: not a Hex ansistring");
    QTest::newRow("single digit") << QStringLiteral("A") << QByteArray() << QString();
    QTest::newRow("full-width digit") << QStringLiteral("１２") << QByteArray()
                                      << QStringLiteral("Error: not a Hex ansistring");
}

void DesTest::hexInput()
{
    QFETCH(QString, hex);
    QFETCH(QByteArray, plain);
    QFETCH(QString, error);
    QByteArray got;
    QCOMPARE(threw([&] { got = DesDecryptHex(hex, "QVCRM2013"); }), error);
    QCOMPARE(got, plain);
}

void DesTest::hexStrToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << QString() << 0 << false;
    QTest::newRow("FF") << QStringLiteral("FF") << 255 << false;
    QTest::newRow("ff") << QStringLiteral("ff") << 255 << false;
    QTest::newRow("0a") << QStringLiteral("0a") << 10 << false;
    QTest::newRow("7FFFFFFF") << QStringLiteral("7FFFFFFF") << 0x7FFFFFFF << false;
    QTest::newRow("G") << QStringLiteral("G") << 0 << true;
    QTest::newRow("minus") << QStringLiteral("-1") << 0 << true;
    QTest::newRow("0x") << QStringLiteral("0x10") << 0 << true;
}

void DesTest::hexStrToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(bool, fails);
    int got = 0;
    QCOMPARE(
        threw([&] { got = HexStrToInt(text); }), fails ? QStringLiteral("Error: not a Hex ansistring") : QString());
    QCOMPARE(got, value);
}

ORVANE_TEST_CLASS(DesTest)
#include "tst_des.moc"

#include "core/logic/Pinyin.h"
#include "core/logic/PinyinTable.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/TextCodec.h"
#include "tests/support/TestMain.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Unihan as Debian's unicode-data ships it, read through bzcat.
QByteArray unihanFile(const QString& name)
{
    QProcess bzcat;
    bzcat.start(QStringLiteral("bzcat"), {QStringLiteral("/usr/share/unicode/") + name});
    if (!bzcat.waitForFinished(120000) || bzcat.exitCode() != 0)
        return {};
    return bzcat.readAllStandardOutput();
}

QChar initialOf(const QString& reading)
{
    return reading.normalized(QString::NormalizationForm_D).at(0).toUpper();
}

} // namespace

class PinyinTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void transGB2PYExamples_data();
    void transGB2PYExamples();
    void loneLastByteIsKept_data();
    void loneLastByteIsKept();
    void getPYCharBoundaries_data();
    void getPYCharBoundaries();
    void printedLevel2RowsAndSpaces();
    void level1AgreesWithUnihan();
    void level2AgreesWithUnihan();
    void dataModuleForwards();

private:
    // GB2312 code (lead << 8 | trail) of each character, and the initials of all its Unihan readings.
    QHash<int, char32_t> m_characterAt;
    QHash<char32_t, QSet<QChar>> m_initials;
};

void PinyinTest::initTestCase()
{
    const QByteArray mappings = unihanFile(QStringLiteral("Unihan_OtherMappings.txt.bz2"));
    const QByteArray readings = unihanFile(QStringLiteral("Unihan_Readings.txt.bz2"));
    QVERIFY2(!mappings.isEmpty() && !readings.isEmpty(), "Unihan (unicode-data) is needed");
    for (const QByteArray& line : mappings.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 3 || f[1] != "kGB0")
            continue;
        const int rowColumn = f[2].toInt();
        const int code = (rowColumn / 100 + 0xA0) << 8 | (rowColumn % 100 + 0xA0);
        m_characterAt.insert(code, f[0].mid(2).toUInt(nullptr, 16));
    }
    static const QSet<QByteArray> fields {"kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"};
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QByteArray& line : readings.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 3 || !fields.contains(f[1]))
            continue;
        const char32_t cp = f[0].mid(2).toUInt(nullptr, 16);
        for (QString token : QString::fromUtf8(f[2]).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // "10028.020:gǔn,gùn", "tóng(370)", "gǔn"
            token = token.mid(token.indexOf(QLatin1Char(':')) + 1);
            for (QString reading : token.split(separators, Qt::SkipEmptyParts)) {
                reading = reading.left(reading.indexOf(QLatin1Char('(')));
                if (!reading.isEmpty())
                    m_initials[cp].insert(initialOf(reading));
            }
        }
    }
    QCOMPARE(m_characterAt.size(), 6763);
}

void PinyinTest::transGB2PYExamples_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    QTest::newRow("李四") << QStringLiteral("李四") << QStringLiteral("LS");
    QTest::newRow("参 B2CE") << QStringLiteral("参") << QStringLiteral("S");
    QTest::newRow("啊 B0A1") << QStringLiteral("啊") << QStringLiteral("A");
    QTest::newRow("座 D7F9") << QStringLiteral("座") << QStringLiteral("Z");
    QTest::newRow("ASCII passes") << QStringLiteral("ABC12李") << QStringLiteral("ABC12L");
    QTest::newRow("lower case") << QStringLiteral("abc") << QStringLiteral("ABC");
    QTest::newRow("full-width comma") << QStringLiteral("，") << QString();
    QTest::newRow("饣 E2BB") << QStringLiteral("饣") << QStringLiteral(" ");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("level 2") << QStringLiteral("亍丌兀") << QStringLiteral("CJW");
    QTest::newRow("mixed") << QStringLiteral("王小二 shop 1号") << QStringLiteral("WXE SHOP 1H");
    // Characters only GBK has (丂 8140, 張 8F88, 仭 81A1) stay as they are and leave the next one intact.
    QTest::newRow("GBK only") << QStringLiteral("丂李") << QStringLiteral("丂L");
    QTest::newRow("traditional") << QStringLiteral("張三") << QStringLiteral("張S");
    QTest::newRow("GBK trail above A0") << QStringLiteral("仭李四") << QStringLiteral("仭LS");
}

void PinyinTest::transGB2PYExamples()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(transGB2PY(text), initials);
}

void PinyinTest::loneLastByteIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("initials");
    QTest::newRow("lead byte alone") << QByteArray("\xC0") << QByteArray("\xC0");
    QTest::newRow("after ASCII") << QByteArray("A\xC0") << QByteArray("A\xC0");
    QTest::newRow("after a character") << (TextCodec::toGbk(QStringLiteral("李")) + '\xC0') << QByteArray("L\xC0");
    QTest::newRow("single ASCII") << QByteArray("x") << QByteArray("x");
}

void PinyinTest::loneLastByteIsKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, initials);
    QCOMPARE(GetPYStr(bytes), initials);
}

void PinyinTest::getPYCharBoundaries_data()
{
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("trail");
    QTest::addColumn<QString>("letter");
    const auto row = [](int lead, int trail, const char* letter) {
        QTest::addRow("%02X%02X", lead, trail) << lead << trail << QString::fromLatin1(letter);
    };
    row(0xB0, 0xA1, "A");
    row(0xB0, 0xC4, "A");
    row(0xB0, 0xC5, "B");
    row(0xB2, 0xC0, "B");
    row(0xB2, 0xC1, "C");
    row(0xB2, 0xCD, "C");
    row(0xB2, 0xCE, "S");
    row(0xB2, 0xCF, "C");
    row(0xB9, 0xFD, "G");
    row(0xB9, 0xFE, "H");
    row(0xC5, 0xB5, "N");
    row(0xC5, 0xB6, "O");
    row(0xC5, 0xBE, "P");
    row(0xD1, 0xB8, "X");
    row(0xD1, 0xB9, "Y");
    row(0xD4, 0xD0, "Y");
    row(0xD4, 0xD1, "Z");
    row(0xD7, 0xFE, "Z");
    // A lead byte wholly inside one letter gives it for any trail; a boundary lead only for A1 to FE.
    row(0xB1, 0x40, "B");
    row(0xD7, 0x40, "Z");
    row(0xB0, 0x40, "");
    row(0xB0, 0xFF, "");
    row(0xC5, 0x80, "");
    row(0xD8, 0xA0, "");
    row(0xD8, 0xA1, "C");
    row(0xF7, 0xFE, "Z");
    row(0xF7, 0xFF, "");
    row(0xF8, 0xA1, "");
    row(0xAF, 0xA1, "");
    row(0xA3, 0xAC, "");
    row(0x81, 0x40, "");
}

void PinyinTest::getPYCharBoundaries()
{
    QFETCH(int, lead);
    QFETCH(int, trail);
    QFETCH(QString, letter);
    const char got = GetPYChar(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
    QCOMPARE(got == 0 ? QString() : QString(QLatin1Char(got)), letter);
}

void PinyinTest::printedLevel2RowsAndSpaces()
{
    QCOMPARE(QByteArray(Pinyin::kLevel2Letters[0]),
        QByteArray("CJWGNSPGCGNESYPBTYYZDXYKYGTDJNMJQMBSGZSCYJSYYZPGKBZGYCYWYKGKLJSWKPJQHYZWDDZLSGMRYPYWWCCKZNKYDG"));
    QCOMPARE(QByteArray(Pinyin::kLevel2Letters[1]),
        QByteArray("TTNJJEYKKZYTCJNMCYLQLYPYQFQRPZSLWBTGKJFYXJWZLTBNCXJJJJZXDTTSQZYCDXXHGCKBPHFFSSYYBGMXLPBYLLLHLX"));
    int spaces = 0;
    for (int lead = 0xD8; lead <= 0xF7; ++lead) {
        QCOMPARE(qstrlen(Pinyin::kLevel2Letters[lead - 0xD8]), 94u);
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char c = GetPYChar(lead, trail);
            if (c == ' ')
                ++spaces;
            else
                QVERIFY2(c >= 'A' && c <= 'Z', qPrintable(QStringLiteral("%1%2").arg(lead, 0, 16).arg(trail, 0, 16)));
        }
    }
    QCOMPARE(spaces, 3);
    QCOMPARE(GetPYChar(0xE2, 0xBB), ' ');
    QCOMPARE(GetPYChar(0xEC, 0xEA), ' ');
    QCOMPARE(GetPYChar(0xF2, 0xAE), ' ');
}

void PinyinTest::level1AgreesWithUnihan()
{
    int checked = 0;
    QStringList wrong;
    for (auto it = m_characterAt.cbegin(); it != m_characterAt.cend(); ++it) {
        const int lead = it.key() >> 8;
        if (lead < 0xB0 || lead > 0xD7)
            continue;
        ++checked;
        const QChar letter = QLatin1Char(GetPYChar(lead, it.key() & 0xFF));
        if (!m_initials.value(it.value()).contains(letter))
            wrong << QString::fromUcs4(&it.value(), 1) + letter;
    }
    QCOMPARE(checked, 3755);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
}

void PinyinTest::level2AgreesWithUnihan()
{
    // Radicals named after their shapes (竖, 点, 单人旁, 两点水, …) and 刭, as the table has always had them.
    const QSet<int> kept {0xD8AD, 0xD8BC, 0xD8CE, 0xD8D6, 0xD8D9, 0xD8E7, 0xD8E9, 0xD9EF, 0xD9FB};
    const QSet<int> spaces {0xE2BB, 0xECEA, 0xF2AE};
    int checked = 0;
    QStringList wrong;
    for (auto it = m_characterAt.cbegin(); it != m_characterAt.cend(); ++it) {
        const int lead = it.key() >> 8;
        if (lead < 0xD8)
            continue;
        ++checked;
        const char c = GetPYChar(lead, it.key() & 0xFF);
        const bool agrees = m_initials.value(it.value()).contains(QLatin1Char(c));
        if (spaces.contains(it.key()) ? c != ' ' : agrees == kept.contains(it.key()))
            wrong << QString::fromUcs4(&it.value(), 1) + QLatin1Char(c);
    }
    QCOMPARE(checked, 3008);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
}

void PinyinTest::dataModuleForwards()
{
    TDM_ADOConn dm;
    QCOMPARE(dm.transGB2PY(QStringLiteral("张三丰")), QStringLiteral("ZSF"));
}

ORVANE_TEST_CLASS(PinyinTest)
#include "tst_pinyin.moc"

/*
 * Compares the text and number rules of SmsCompose, and the number questions of SmsQueue, with
 * fixed expected results; no port or session takes part. A salutation is tested by itself and then
 * again inside personalise, which puts it in place of a mark. The counter, the decision to split
 * and the question are checked on the same text, so they cannot drift apart unnoticed. Chinese
 * wording is compared exactly, down to the full-width punctuation, so a changed phrase in the
 * program needs the same change here.
 */
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsQueue.h"
#include "tests/support/TestMain.h"

#include <QtTest>

/** The rules the compose windows share: salutations, marks, the length counter and question, numbers. */
class SmsComposeTest : public QObject
{
    Q_OBJECT
private slots:
    void salutationFollowsStyleSexAndNickname_data();
    void salutationFollowsStyleSexAndNickname();
    void personaliseReplacesEveryMark();
    void lengthFollowsTheSendingRule_data();
    void lengthFollowsTheSendingRule();
    void queueableNumbers_data();
    void queueableNumbers();
    void numberListAsksPerFault_data();
    void numberListAsksPerFault();
};

void SmsComposeTest::salutationFollowsStyleSexAndNickname_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<bool>("nicknameFirst");
    QTest::addColumn<QString>("expected");
    using S = SmsCompose::Style;
    QTest::newRow("仅姓名") << int(S::NameOnly) << "王小明" << "" << "男" << "" << true << "王小明";
    QTest::newRow("姓名+职务") << int(S::NamePosition) << "王小明" << "主任" << "男" << "" << true << "王小明主任";
    // An empty position becomes 经理 in the styles that join a name or surname with a position.
    // PositionOnly differs: it falls back to the full name.
    QTest::newRow("姓名+职务, no position") << int(S::NamePosition) << "王小明" << "" << "男" << "" << true
                                           << "王小明经理";
    QTest::newRow("姓名+小姐或先生, 男") << int(S::NameMissMister) << "王小明" << "" << "男" << "" << true
                                         << "王小明先生";
    QTest::newRow("姓+职务, no position") << int(S::SurnamePosition) << "王小明" << "" << "女" << "" << true
                                         << "王经理";
    QTest::newRow("姓+小姐或先生, 女") << int(S::SurnameMissMister) << "王小明" << "" << "女" << "" << true
                                       << "王小姐";
    // With no sex given there is no default title, and the surname stands alone.
    QTest::newRow("姓+小姐或先生, no sex") << int(S::SurnameMissMister) << "王小明" << "" << "" << "" << true
                                           << "王";
    QTest::newRow("姓名+女士或先生, 女") << int(S::NameMadamMister) << "王小明" << "" << "女" << "" << true
                                         << "王小明女士";
    QTest::newRow("姓+女士或先生, 男") << int(S::SurnameMadamMister) << "王小明" << "" << "男" << "" << true
                                       << "王先生";
    QTest::newRow("姓+姐或先生, 女") << int(S::SurnameSisterMister) << "王小明" << "" << "女" << "" << true
                                     << "王姐";
    QTest::newRow("仅职务") << int(S::PositionOnly) << "王小明" << "店长" << "" << "" << true << "店长";
    QTest::newRow("仅职务, no position") << int(S::PositionOnly) << "王小明" << "" << "" << "" << true << "王小明";
    QTest::newRow("仅名") << int(S::GivenNameOnly) << "王小明" << "" << "" << "" << true << "小明";
    // Taking the surname off would leave nothing, so a name of one character is used whole.
    QTest::newRow("仅名, one character") << int(S::GivenNameOnly) << "王" << "" << "" << "" << true << "王";
    QTest::newRow("仅姓") << int(S::SurnameOnly) << "王小明" << "" << "" << "" << true << "王";
    // A surname outside the basic plane is two UTF-16 units and stays whole.
    QTest::newRow("仅姓, Ext-B surname") << int(S::SurnameOnly) << QStringLiteral("𠀾小明") << "" << "" << "" << true
                                        << QStringLiteral("𠀾");
    // Cutting one UTF-16 unit instead of the whole surname would leave half a surrogate pair in
    // front of 小明.
    QTest::newRow("仅名, Ext-B surname") << int(S::GivenNameOnly) << QStringLiteral("𠀾小明") << "" << "" << ""
                                        << true << "小明";
    // A nickname replaces the entire salutation whatever the style, so both the surname and 主任
    // disappear.
    QTest::newRow("nickname wins") << int(S::SurnamePosition) << "王小明" << "主任" << "男" << "明哥" << true << "明哥";
    // Blanks around a nickname are kept, yet a nickname of blanks alone counts as none, as the row
    // after this shows. Trimming may therefore serve only to test for emptiness.
    QTest::newRow("nickname as stored") << int(S::NameOnly) << "王小明" << "" << "男" << " 明哥 " << true
                                        << " 明哥 ";
    QTest::newRow("nickname of blanks") << int(S::NameOnly) << "王小明" << "" << "男" << "   " << true << "王小明";
    QTest::newRow("nickname off") << int(S::NameOnly) << "王小明" << "" << "男" << "明哥" << false << "王小明";
}

void SmsComposeTest::salutationFollowsStyleSexAndNickname()
{
    QFETCH(int, style);
    QFETCH(QString, name);
    QFETCH(QString, position);
    QFETCH(QString, sex);
    QFETCH(QString, nickname);
    QFETCH(bool, nicknameFirst);
    QFETCH(QString, expected);
    // The empty fifth field is the value personalise puts in for [积分]; a salutation has no use for
    // it.
    QCOMPARE(SmsCompose::salutation(style, {name, position, sex, nickname, {}}, nicknameFirst), expected);
}

void SmsComposeTest::personaliseReplacesEveryMark()
{
    const SmsCompose::Addressee who {QStringLiteral("李四"), {}, QStringLiteral("男"), {}, QStringLiteral("12.50")};
    // Both marks occur twice, so a replacement that stops at the first hit fails. 李四 with 男 gives
    // 李先生 in this style, and the value is inserted as text, so 12.50 keeps its last zero.
    QCOMPARE(SmsCompose::personalise(QStringLiteral("?%?好，?%?的积分是[积分]，[积分]!"),
                 SmsCompose::SurnameMissMister, who, true),
        QStringLiteral("李先生好，李先生的积分是12.50，12.50!"));
    // Without a style the salutation mark stays (the save refuses such a text before).
    QCOMPARE(SmsCompose::personalise(QStringLiteral("?%?[积分]"), SmsCompose::NoSalutation, who, true),
        QStringLiteral("?%?12.50"));
    // A style's number is also its index in this list, so SurnameOnly must find 仅姓. Reordering
    // only the enum or only the list would pair a label with another style's result.
    QCOMPARE(SmsCompose::salutationStyles().size(), 12);
    QCOMPARE(SmsCompose::salutationStyles().at(SmsCompose::SurnameOnly), QStringLiteral("仅姓"));
}

void SmsComposeTest::lengthFollowsTheSendingRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("question"); // empty: one message
    // The characters decide both limit and wording: text within the GSM alphabet has 160 places,
    // other text 70. The rows sit at each limit and just above it, where an off-by-one error would
    // show.
    const QString wide = QStringLiteral("中文短信内容超过70字将分批发送，继续吗？");
    const QString narrow = QStringLiteral("英文短信内容超过160字将分批发送，继续吗？");
    QTest::newRow("70 Chinese") << QString(70, QChar(0x4E2D)) << "(中文：70/70)" << "";
    QTest::newRow("71 Chinese") << QString(71, QChar(0x4E2D)) << "(中文：71/70)" << wide;
    QTest::newRow("160 letters") << QString(160, QLatin1Char('a')) << "(英文：160/160)" << "";
    QTest::newRow("161 letters") << QString(161, QLatin1Char('a')) << "(英文：161/160)" << narrow;
    // Letters above code 127 that the GSM alphabet has go 160 to a message.
    QTest::newRow("160 é") << QString(160, QChar(0xE9)) << "(英文：160/160)" << "";
    // An extension character takes two places.
    QTest::newRow("80 €") << QString(80, QChar(0x20AC)) << "(英文：160/160)" << "";
    // At two places each, 81 signs count as 162, so the counter jumps from 160 past 161.
    QTest::newRow("81 €") << QString(81, QChar(0x20AC)) << "(英文：162/160)" << narrow;
    // The Chinese characters already put this text under the limit of 70, where the backquote
    // takes one place: 69 + 1 = 70, still one message.
    QTest::newRow("69 Chinese and a backquote") << QString(69, QChar(0x4E2D)) + QLatin1Char('`') << "(中文：70/70)"
                                                << "";
}

void SmsComposeTest::lengthFollowsTheSendingRule()
{
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(QString, question);
    QCOMPARE(SmsCompose::counterText(text), counter);
    QCOMPARE(SmsCompose::goesInParts(text), !question.isEmpty());
    // The question has a meaning only for a text that goes in parts, so it is not requested for
    // the others.
    if (!question.isEmpty())
        QCOMPARE(SmsCompose::partsQuestion(text), question);
}

void SmsComposeTest::queueableNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    QTest::newRow("11 digits") << "13912345678" << true;
    QTest::newRow("+86") << "+8613912345678" << true;
    // The prefix counts only in front of eleven more digits, with or without the plus sign; a
    // blank after it, as in the last row, is refused.
    QTest::newRow("86") << "8613912345678" << true;
    QTest::newRow("10 digits") << "1391234567" << false;
    QTest::newRow("12 digits") << "139123456789" << false;
    // This row and those with the quote and the carriage return have eleven characters each, so a
    // check of the length alone would let them through.
    QTest::newRow("letter") << "1391234567a" << false;
    QTest::newRow("blanks inside") << "139 1234 5678" << false;
    QTest::newRow("quote") << "1391234567'" << false;
    QTest::newRow("carriage return") << "1391234567\r" << false;
    // Eleven characters that QChar::isDigit accepts as digits, so the check has to ask for ASCII 0
    // to 9.
    QTest::newRow("full-width digits") << QStringLiteral("１３９１２３４５６７８") << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("+86 and a blank") << "+86 13912345678" << false;
}

void SmsComposeTest::queueableNumbers()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    QCOMPARE(SmsCompose::isMobileNumber(number), ok);
}

void SmsComposeTest::numberListAsksPerFault_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("good") << "13912345678" << QStringList();
    // Length counts characters, not digits: 139123456a has ten and gets the length question and
    // then one for the letter. In the row after it the letter is the eleventh character, so only
    // its own question remains.
    QTest::newRow("nine digits and a letter")
        << "139123456a"
        << QStringList {QStringLiteral("手机号码139123456a不是11位，返回检查吗？"),
               QStringLiteral("手机号码139123456a包含非数字a，返回检查吗？")};
    QTest::newRow("ten digits and a letter")
        << "1391234567a" << QStringList {QStringLiteral("手机号码1391234567a包含非数字a，返回检查吗？")};
    // Eleven characters, so no length question, but each of the two hyphens gets its own. The two
    // texts are identical and must not be merged.
    QTest::newRow("two faults of one kind")
        << "13-12345-78" << QStringList {QStringLiteral("手机号码13-12345-78包含非数字-，返回检查吗？"),
                                QStringLiteral("手机号码13-12345-78包含非数字-，返回检查吗？")};
}

void SmsComposeTest::numberListAsksPerFault()
{
    QFETCH(QString, number);
    QFETCH(QStringList, questions);
    // The lists are compared in order, so the length question has to come before those about
    // single characters.
    QCOMPARE(SmsQueue::numberListQuestions(number), questions);
}

ORVANE_TEST_CLASS(SmsComposeTest)
#include "tst_smscompose.moc"

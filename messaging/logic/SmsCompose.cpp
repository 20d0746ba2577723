/*
 * Builds the length counter, the warnings and the personal text of a message, and checks phone
 * numbers. Counter, question and split test rely on the PDU routines, so they agree with each
 * other on which alphabet a text needs. For a group text, personalise() puts the result of
 * salutation() and the points in place of their marks, once per addressee. The functions keep no
 * state between calls.
 */
#include "messaging/logic/SmsCompose.h"

#include "messaging/logic/SmsPdu.h"

#include <QRegularExpression>

namespace SmsCompose {

QString counterText(const QString& text)
{
    // size() counts UTF-16 units, so an emoji stored as a surrogate pair adds two.
    if (HasWideChar(text))
        return QStringLiteral("(中文：%1/%2)").arg(text.size()).arg(kSmsUcs2Units);
    return QStringLiteral("(英文：%1/%2)").arg(GsmSeptetCount(text)).arg(kSmsGsmSeptets);
}

bool goesInParts(const QString& text)
{
    return SmsPartCount(text) > 1;
}

QString partsQuestion(const QString& text)
{
    if (HasWideChar(text))
        return QStringLiteral("中文短信内容超过%1字将分批发送，继续吗？").arg(kSmsUcs2Units);
    return QStringLiteral("英文短信内容超过%1字将分批发送，继续吗？").arg(kSmsGsmSeptets);
}

QString emptyTextWarning()
{
    return QStringLiteral("不能发送消息。\n\r\n\r必须填写短信内容。");
}

QStringList salutationStyles()
{
    // The position in this list is the style number, so the order must match enum Style: entry 4,
    // "姓+职务", is SurnamePosition.
    return {QStringLiteral("无称呼"), QStringLiteral("仅姓名"), QStringLiteral("姓名+职务"),
        QStringLiteral("姓名+小姐或先生"), QStringLiteral("姓+职务"), QStringLiteral("姓+小姐或先生"),
        QStringLiteral("姓名+女士或先生"), QStringLiteral("姓+女士或先生"), QStringLiteral("姓+姐或先生"),
        QStringLiteral("仅职务"), QStringLiteral("仅名"), QStringLiteral("仅姓")};
}

namespace {

// Characters counted as a reader sees them: a surrogate pair is one.
int firstCharLength(const QString& name)
{
    if (name.isEmpty())
        return 0;
    return name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
}

QString bySex(const QString& base, const QString& sex, const QString& female)
{
    if (sex == QStringLiteral("男"))
        return base + QStringLiteral("先生");
    if (sex == QStringLiteral("女"))
        return base + female;
    // Without a known sex the name stands alone rather than with a guessed title.
    return base;
}

} // namespace

QString salutation(int style, const Addressee& who, bool nicknameFirst)
{
    // trimmed() serves the test alone; the nickname is returned with its own blanks.
    if (nicknameFirst && !who.nickname.trimmed().isEmpty())
        return who.nickname;
    const QString& name = who.name;
    // "王小明" gives the cut 1, the surname "王" and the given name "小明"; an empty name gives two
    // empty parts.
    const int cut = firstCharLength(name);
    const QString surname = name.left(cut);
    const QString given = name.mid(cut);
    // Stands in for a missing position in the two styles that append one; PositionOnly falls back
    // to the name instead.
    const QString managerIfNone = who.position.isEmpty() ? QStringLiteral("经理") : who.position;
    switch (style) {
    case NameOnly:
        return name;
    case NamePosition:
        return name + managerIfNone;
    case NameMissMister:
        return bySex(name, who.sex, QStringLiteral("小姐"));
    case SurnamePosition:
        return surname + managerIfNone;
    case SurnameMissMister:
        return bySex(surname, who.sex, QStringLiteral("小姐"));
    case NameMadamMister:
        return bySex(name, who.sex, QStringLiteral("女士"));
    case SurnameMadamMister:
        return bySex(surname, who.sex, QStringLiteral("女士"));
    case SurnameSisterMister:
        return bySex(surname, who.sex, QStringLiteral("姐"));
    case PositionOnly:
        return who.position.isEmpty() ? name : who.position;
    case GivenNameOnly:
        // A one-character name has no given name to speak of.
        return given.isEmpty() ? name : given;
    case SurnameOnly:
        return surname;
    default:
        return {};
    }
}

QString personalise(const QString& text, int style, const Addressee& who, bool nicknameFirst)
{
    QString result = text;
    // Style 0 skips this step even with nicknameFirst, so the mark stays in the text.
    if (style != NoSalutation)
        result.replace(kSalutationMark, salutation(style, who, nicknameFirst));
    // Runs second, so a points mark inside an inserted name or nickname is replaced too.
    result.replace(kPointsMark, who.points);
    return result;
}

bool isMobileNumber(const QString& number)
{
    static const QRegularExpression re(QStringLiteral("^(\\+?86)?[0-9]{11}$"));
    return re.match(number).hasMatch();
}

QString badNumberWarning(const QString& number)
{
    return QStringLiteral("手机号码必须为11位数字:") + number;
}

} // namespace SmsCompose

#include "core/logic/PhoneNumbers.h"

#include "core/logic/AreaCodes.h"
#include "core/logic/PhoneTexts.h"
#include "platform/logic/TextFiles.h"
#include "platform/logic/XmlText.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace PhoneNumbers {

namespace {

bool isMobileDigits(const QString& digits)
{
    static const QRegularExpression re(QStringLiteral("^1[3-9]\\d{9}$"));
    return re.match(digits).hasMatch();
}

bool isLocalDigits(const QString& digits)
{
    static const QRegularExpression re(QStringLiteral("^[2-9]\\d{6,7}$"));
    return re.match(digits).hasMatch();
}

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A national number that starts with the trunk "0": a known area code of 3, then 4 digits, before a local number.
Number splitArea(const QString& national, const AreaCodeSet& areas)
{
    for (const int length : {3, 4}) {
        const QString code = national.left(length);
        const QString local = national.mid(length);
        if (areas.contains(code) && isLocalDigits(local))
            return {Kind::Landline, code, local};
    }
    return {};
}

Number classifyNational(const QString& digits, const AreaCodeSet& areas)
{
    if (isMobileDigits(digits))
        return {Kind::Mobile, {}, digits};
    if (digits.size() == 12 && digits.startsWith(QLatin1Char('0')) && isMobileDigits(digits.mid(1)))
        return {Kind::Mobile, {}, digits.mid(1)};
    if (digits.startsWith(QLatin1Char('0')) && (digits.size() == 11 || digits.size() == 12)) {
        const Number split = splitArea(digits, areas);
        if (!split.isEmpty())
            return split;
    }
    if (isLocalDigits(digits))
        return {Kind::Landline, {}, digits};
    return {Kind::Other, {}, digits};
}

} // namespace

AreaCodeSet AreaCodeSet::fromFile(const QString& cityXmlFile)
{
    QSet<QString> codes;
    const std::optional<QByteArray> bytes = TextFiles::readBounded(cityXmlFile, AreaCodes::kMaxFileBytes);
    if (!bytes)
        return {};
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement() || xml.name() != u"全国地级市")
        return {};
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Area")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == u"区号") {
                const QString code = XmlText::elementText(xml).trimmed();
                if (!code.isEmpty())
                    codes.insert(code);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    return AreaCodeSet(std::move(codes));
}

bool isValid(const QString& number)
{
    return IsValidPhoneNumber(number);
}

Number normalise(const QString& number, const AreaCodeSet& areas)
{
    QString s = number.trimmed();
    if (s.isEmpty())
        return {};
    if (s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('#')))
        return {Kind::Other, {}, s};
    bool international = false;
    if (s.startsWith(QLatin1Char('+'))) {
        s.remove(0, 1);
        international = true;
    } else if (s.startsWith(QLatin1String("00"))) {
        s.remove(0, 2);
        international = true;
    }
    if (!allDigits(s))
        return {Kind::Other, {}, number.trimmed()};
    if (international) {
        if (!s.startsWith(QLatin1String("86")))
            return {Kind::Other, {}, QLatin1Char('+') + s};
        const QString national = s.mid(2);
        if (isMobileDigits(national))
            return {Kind::Mobile, {}, national};
        // Abroad an area code is written without its trunk "0".
        const Number landline = splitArea(QLatin1Char('0') + national, areas);
        return landline.isEmpty() ? Number {Kind::Other, {}, QLatin1Char('+') + s} : landline;
    }
    if (s.size() == 13 && s.startsWith(QLatin1String("86")) && isMobileDigits(s.mid(2)))
        return {Kind::Mobile, {}, s.mid(2)};
    return classifyNational(s, areas);
}

QList<Number> numbersIn(const QString& text, const AreaCodeSet& areas)
{
    struct Run
    {
        QString digits;
        qsizetype begin = 0;
        qsizetype end = 0; // one past the last digit
        bool plus = false;
    };
    QList<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            ++i;
            continue;
        }
        Run run;
        run.begin = i;
        run.plus = i > 0 && text[i - 1] == QLatin1Char('+');
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            run.digits += text[i++];
        run.end = i;
        runs << run;
    }

    QList<Number> found;
    const auto add = [&found](const Number& n) {
        if (!n.isEmpty() && !found.contains(n))
            found << n;
    };
    // Only these may stand between an area code and its number, or between the groups of one number.
    const auto joinedBy = [&text](const Run& a, const Run& b, const QString& separators) {
        const QString between = text.mid(a.end, b.begin - a.end);
        if (between.size() > 2)
            return false;
        for (const QChar c : between) {
            if (!separators.contains(c))
                return false;
        }
        return true;
    };

    // A mobile number written in groups of digits ("139 0000 1111"): its groups are no numbers of their own.
    QList<bool> grouped(runs.size(), false);
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QString joined = runs[r].digits;
        for (qsizetype next = r + 1; next < runs.size() && next <= r + 2; ++next) {
            if (runs[next - 1].end + 1 != runs[next].begin
                || !joinedBy(runs[next - 1], runs[next], QStringLiteral(" -")))
                break;
            joined += runs[next].digits;
            if (joined.size() == 11 && !isMobileDigits(runs[r].digits) && isMobileDigits(joined)) {
                for (qsizetype g = r; g <= next; ++g)
                    grouped[g] = true;
                break;
            }
        }
    }

    QString pendingArea;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        if (grouped[r]) {
            QString joined;
            while (r < runs.size() && grouped[r] && joined.size() < 11)
                joined += runs[r++].digits;
            --r;
            add({Kind::Mobile, {}, joined});
            pendingArea.clear();
            continue;
        }
        if (run.digits.size() <= 4 && run.digits.startsWith(QLatin1Char('0')) && areas.contains(run.digits)) {
            pendingArea = run.digits;
            continue;
        }
        Number n = normalise(run.plus ? QLatin1Char('+') + run.digits : run.digits, areas);
        if (n.kind == Kind::Landline && n.areaCode.isEmpty() && !pendingArea.isEmpty() && r > 0
            && runs[r - 1].digits == pendingArea && joinedBy(runs[r - 1], run, QStringLiteral("-) (")))
            n.areaCode = pendingArea;
        pendingArea.clear();
        // A country code alone ("+86 "), or a run too short to be anybody's number.
        if (n.kind == Kind::Other && (run.plus ? run.digits.size() < 5 : run.digits.size() < 3))
            continue;
        add(n);
    }
    return found;
}

bool matches(const Number& caller, const Number& stored)
{
    if (caller.isEmpty() || stored.isEmpty() || caller.number != stored.number)
        return false;
    switch (caller.kind) {
    case Kind::Mobile:
        return stored.kind == Kind::Mobile;
    case Kind::Landline:
        return stored.kind == Kind::Landline
            && (caller.areaCode.isEmpty() || stored.areaCode.isEmpty() || caller.areaCode == stored.areaCode);
    case Kind::Other:
        return stored.kind == Kind::Other;
    }
    return false;
}

bool sameCaller(const QString& a, const QString& b, const AreaCodeSet& areas)
{
    if (a.trimmed() == b.trimmed())
        return !a.trimmed().isEmpty();
    const Number na = normalise(a, areas);
    const Number nb = normalise(b, areas);
    return !na.isEmpty() && na.kind == nb.kind && na.number == nb.number && na.areaCode == nb.areaCode;
}

} // namespace PhoneNumbers

/*
 * Stores the dialing settings as a small XML file and builds from them the strings to dial. read
 * and write share one element table, so both agree on names and fields. forCustomer and
 * forCaptured first settle whether a number is local, asking the lookup functions passed in where
 * needed, and then let fillStrings put the prefixes in front. The remaining functions check a dial
 * string and pick dialable numbers out of free text. Nothing is kept between calls.
 */
#include "messaging/logic/DialSetup.h"

#include "core/logic/PhoneTexts.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"
#include "platform/logic/XmlText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace DialSetup {

namespace {

// Ties an element name to a member of DialSettings. Exactly one of text and flag is set; read and
// write test text and otherwise use flag, so an entry with neither would dereference a null member
// pointer.
struct Element
{
    const char16_t* name;
    QString DialSettings::*text;
    bool DialSettings::*flag;
};

// The order here is the order in the written file. A new setting needs a row here to be both saved
// and loaded.
const Element kElements[] = {
    {u"本地区号", &DialSettings::localAreaCode, nullptr},
    {u"默认拨号手机", &DialSettings::defaultMobile, nullptr},
    {u"座机拨打外线先拨", &DialSettings::preDial, nullptr},
    {u"座机拨打长途电话先拨", &DialSettings::preLong, nullptr},
    {u"手机拨打长途电话先拨", &DialSettings::mobileLong, nullptr},
    {u"手机拨打本地电话先拨", &DialSettings::mobileLocal, nullptr},
    {u"是否电信无线座机", nullptr, &DialSettings::isFwt},
    {u"是否GSM无线座机", nullptr, &DialSettings::isFwtGsm},
};

// Eleven digits starting with 13 to 19, with no prefix or separator allowed.
bool isMobile(const QString& number)
{
    static const QRegularExpression re(QStringLiteral("^1[3-9]\\d{9}$"));
    return re.match(number).hasMatch();
}

// The two strings: local numbers with the outside-line (and mobile local) prefix; numbers of another area with the
// long-distance prefixes, a mobile number behind "0", a landline behind its area code.
void fillStrings(DialStrings& d, const QString& n, bool mobile, const QString& areaCode, const DialSettings& s)
{
    const QString p = s.preDial.trimmed();
    const QString pd = s.preLong.trimmed();
    const QString pm = s.mobileLong.trimmed();
    const QString ps = s.mobileLocal.trimmed();
    // With preDial 9, preLong 1 and area code 021, the landline string for 5551234 is 95551234
    // when local and 910215551234 when not.
    if (d.local) {
        d.landline = p + n;
        d.mobile = ps + n;
    } else if (mobile) {
        d.landline = p + pd + QLatin1Char('0') + n;
        // Without a long-distance prefix the mobile link dials the bare number; the 0 comes only
        // together with a prefix. The landline string above has the 0 in either case.
        d.mobile = pm.isEmpty() ? n : pm + QLatin1Char('0') + n;
    } else {
        d.landline = p + pd + areaCode + n;
        d.mobile = pm + areaCode + n;
    }
}

} // namespace

QString fileName()
{
    return QStringLiteral("DialSetup.xml");
}

DialSettings read(const QString& path)
{
    DialSettings s;
    // A few short settings: a larger file is no settings file.
    const std::optional<QByteArray> bytes = TextFiles::readBounded(path, 64 << 10);
    if (!bytes)
        return s;
    QString text = TextCodec::decodeText(*bytes);
    // The text is Unicode already: the declared encoding is no longer true of it.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.remove(declaration);
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != u"拨号设置")
        return s;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("MyNode"))
        return s;
    while (xml.readNextStartElement()) {
        // Reading the text moves the reader on to the end tag. The name comparison below comes
        // after it and relies on that tag carrying the same name. An unknown element is read and
        // ignored, and if an element occurs twice the later value wins.
        const QString value = XmlText::elementText(xml).trimmed();
        for (const Element& e : kElements) {
            if (xml.name() != QStringView(e.name))
                continue;
            // A flag is true for exactly this one word; any other text, even an empty one, makes
            // it false.
            if (e.text)
                s.*e.text = value;
            else
                s.*e.flag = value == QStringLiteral("是");
        }
    }
    return s;
}

bool write(const QString& path, const DialSettings& settings, QString* error)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<拨号设置><MyNode>");
    for (const Element& e : kElements) {
        const QString name = QString::fromUtf16(e.name);
        const QString value
            = e.text ? settings.*e.text : (settings.*e.flag ? QStringLiteral("是") : QStringLiteral("否"));
        // Both arguments go into a single arg call, which replaces them in one pass. With two
        // chained calls, a %1 or %2 inside a value could be taken for a placeholder.
        xml += QStringLiteral("<%1>%2</%1>").arg(name, XmlEscape(value.trimmed()));
    }
    xml += QStringLiteral("</MyNode></拨号设置>\r\n");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure in any
    // of the three steps leaves the previous settings file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(TextCodec::toGb18030(xml)) < 0 || !file.commit()) {
        if (error)
            *error = FileErrors::writeFailure(path, 0, file.errorString());
        return false;
    }
    return true;
}

DialStrings forCustomer(
    const QString& number, const QString& customerArea, const DialSettings& s, const MobileOrigin& origin)
{
    const QString n = number.trimmed();
    const QString c = customerArea.trimmed();
    const QString l = s.localAreaCode.trimmed();
    DialStrings d;
    // Two empty codes are equal too, so without any area information the number counts as local.
    d.local = c == l;
    const bool mobile = isMobile(n);
    // The origin is looked up only if the customer has no area code of their own, and only if
    // there is a local code to compare with. A std::function may be empty, hence the last test. If
    // the lookup finds nothing, local stays false and the long-distance form is used.
    if (mobile && !l.isEmpty() && c.isEmpty() && origin) {
        const NumberPlace place = origin(n.left(7));
        if (place.found) {
            d.local = place.areaCode == l;
            if (!d.local)
                d.note = n + QLatin1Char(':') + place.city;
        }
    }
    fillStrings(d, n, mobile, c, s);
    return d;
}

DialStrings forCaptured(const QString& kind, const QString& areaCode, const QString& number, const DialSettings& s,
    const MobileOrigin& origin, const AreaPlace& area)
{
    const QString n = number.trimmed();
    const QString a = areaCode.trimmed();
    const QString l = s.localAreaCode.trimmed();
    DialStrings d;
    // Here the given kind decides, not the pattern of the number as in forCustomer.
    const bool mobile = kind == QStringLiteral("手机");
    if (!mobile) {
        d.areaCode = a;
        if (!a.isEmpty() && area) {
            const NumberPlace place = area(a);
            if (place.found) {
                d.city = place.city;
                d.province = place.province;
            }
        }
        // A landline number without an area code is taken as local. An area code that the lookup
        // does not know leaves city and province empty but does not affect this decision.
        d.local = a.isEmpty() || a == l;
    } else {
        // Without a lookup function the default place has found false, so the mobile number stays
        // non-local and gets the long-distance form.
        const NumberPlace place = origin ? origin(n.left(7)) : NumberPlace();
        if (place.found) {
            d.areaCode = place.areaCode;
            d.city = place.city;
            d.province = place.province;
            d.local = place.areaCode == l;
            if (!d.local)
                d.note = n + QLatin1Char(':') + place.city;
        }
    }
    // For a mobile number the area code argument has no effect on the strings, so it does not
    // matter that the captured code is passed here and not the one found.
    fillStrings(d, n, mobile, a, s);
    return d;
}

QString check(const QString& dialString)
{
    const QString s = dialString.trimmed();
    // Tested separately because the pattern below also refuses empty text, and the user would get
    // the wrong message.
    if (s.isEmpty())
        return QStringLiteral("请选择要拨打的号码。");
    static const QRegularExpression allowed(QStringLiteral("^[0-9,*#]+$"));
    if (!allowed.match(s).hasMatch())
        return QStringLiteral("拨打的号码只能为数字，逗号，*，#");
    return {};
}

QStringList customerNumbers(const QString& mobile, const QString& telephone, const QString& areaCode)
{
    const QString c = areaCode.trimmed();
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList numbers;
    // The space keeps the last digits of the mobile text from running into the first digits of the
    // phone text. Any non-digit ends a run, so 021-5551234 gives 021 and 5551234. Duplicates are
    // kept.
    for (auto it = digits.globalMatch(mobile + QLatin1Char(' ') + telephone); it.hasNext();) {
        QString run = it.next().captured(0);
        if (run == c)
            continue;
        // Only a longer run loses the code: with area code 021, 0215551234 becomes 5551234. The
        // test for an empty code is needed because every string starts with the empty string.
        if (!c.isEmpty() && run.size() > c.size() && run.startsWith(c))
            run = run.mid(c.size());
        numbers << run;
    }
    return numbers;
}

int preselected(const QStringList& numbers, const QString& areaCode)
{
    if (numbers.isEmpty())
        return -1;
    // For 021 and 5551234 with area code 021 the answer is 1. If 021 is the only entry it is 0,
    // since the size test keeps the index inside the list.
    if (numbers.size() > 1 && numbers.first().startsWith(QLatin1Char('0')) && numbers.first() == areaCode.trimmed())
        return 1;
    return 0;
}

QString dialCharacters()
{
    return QStringLiteral("0123456789#*,");
}

QString areaCodeCharacters()
{
    return QStringLiteral("0123456789,");
}

} // namespace DialSetup

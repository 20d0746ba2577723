/*
 * Keeps the retail settings, the table of bill styles and the SMS text in files under the
 * application path. RetailConfig and BillStyles work on ini files: their reads open the file anew
 * at each call, and their full writes hold all keys until one commit. BillStyles adds built-in
 * entries where the file is absent or its sixth slot is incomplete. SmsTemplate stores a text with
 * bracketed placeholders, which fill() replaces using, among others, the form of address made by
 * salutation().
 */
#include "shop/logic/RetailConfig.h"

#include "platform/logic/IniFile.h"
#include "platform/logic/PickList.h"

#include <QFileInfo>
#include <QSaveFile>

namespace RetailConfig {

namespace {
// The ini sections. read(), write() and the single-key functions share them, so renaming one loses
// the settings already stored under it.
const QString kOther = QStringLiteral("OTHER");
const QString kRetail = QStringLiteral("RETAIL");
const QString kWhole = QStringLiteral("WHOLE");
const QString kSms = QStringLiteral("SMS");
const QString kAdv = QStringLiteral("ADV");
// The switch and text keys of the five captions, in the order of CaptionField.
const char* const kCaptionKeys[kCaptionFields] = {"HOWSEND", "HOWPAY", "WHOSALE", "CONTRACTNO", "VOICEDATE"};

// A style of -1 stands for no stored choice, as 0 could be a real one.
PriceTypeDefaults readDefaults(const IniFile& ini, const QString& section)
{
    return {ini.readString(section, QStringLiteral("send")), ini.readString(section, QStringLiteral("pay")),
        ini.readInteger(section, QStringLiteral("DefaultStyle"), -1)};
}

void writeDefaults(IniFile& ini, const QString& section, const PriceTypeDefaults& d)
{
    ini.writeString(section, QStringLiteral("send"), d.send);
    ini.writeString(section, QStringLiteral("pay"), d.pay);
    ini.writeInteger(section, QStringLiteral("DefaultStyle"), d.defaultStyle);
}
} // namespace

// Reads just this key, with the same fallback of 2 as read(); the two must be changed together.
int amountDec(const QString& appPath)
{
    return IniFile(appPath + kFileName).readInteger(kOther, QStringLiteral("AmountDec"), 2);
}

bool profitChk(const QString& appPath)
{
    return IniFile(appPath + kFileName).readBool(kOther, QStringLiteral("ProfitChk"), false);
}

// Writes the one key at once, without the hold and commit of write(), so the other settings are
// left alone.
bool setProfitChk(const QString& appPath, bool silenced)
{
    return IniFile(appPath + kFileName).writeBool(kOther, QStringLiteral("ProfitChk"), silenced);
}

int quantityDecimals(int amountDec)
{
    // Only 0 and 3 are taken as they are; any other setting, such as 1 or 7, gives 2.
    return amountDec == 0 || amountDec == 3 ? amountDec : 2;
}

QString quantityFormat(int amountDec)
{
    const int decimals = quantityDecimals(amountDec);
    // 3 gives "0.000" and 2 gives "0.00"; 0 has its own case so that no bare decimal point is
    // left.
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

QString Settings::captionFor(CaptionField field) const
{
    const int i = int(field);
    // A caption needs the general switch, its own switch and a text that is not blank; otherwise
    // the result is empty. Trimming serves the test only, and the text is returned with its
    // spaces.
    if (!useTitles || !captionOn[i] || captionText[i].trimmed().isEmpty())
        return {};
    return captionText[i];
}

Settings read(const QString& appPath)
{
    const IniFile ini(appPath + kFileName);
    Settings s;
    s.retail = readDefaults(ini, kRetail);
    s.whole = readDefaults(ini, kWhole);
    s.amountDec = ini.readInteger(kOther, QStringLiteral("AmountDec"), 2);
    s.profitChk = ini.readBool(kOther, QStringLiteral("ProfitChk"), false);
    s.defaultCustom = ini.readString(kOther, QStringLiteral("DefaultCustom"));
    s.isUseSms = ini.readBool(kSms, QStringLiteral("IsUseSms"), false);
    s.nameType = ini.readInteger(kSms, QStringLiteral("NameType"), 0);
    s.useTitles = ini.readBool(kAdv, QStringLiteral("CHKUSETITLE"), false);
    for (int i = 0; i < kCaptionFields; ++i) {
        // Each caption has two keys made from one stem: HOWSEND gives CHKHOWSEND for the switch
        // and EDTHOWSEND for the text. write() builds them the same way.
        const QString key = QString::fromLatin1(kCaptionKeys[i]);
        s.captionOn[i] = ini.readBool(kAdv, QStringLiteral("CHK") + key, false);
        s.captionText[i] = ini.readString(kAdv, QStringLiteral("EDT") + key);
    }
    return s;
}

bool write(const QString& appPath, const Settings& s, QString* error)
{
    IniFile ini(appPath + kFileName);
    // Holds the changes so that commit() below writes them together and a single result covers
    // them all.
    ini.holdWrites();
    writeDefaults(ini, kRetail, s.retail);
    writeDefaults(ini, kWhole, s.whole);
    ini.writeInteger(kOther, QStringLiteral("AmountDec"), s.amountDec);
    ini.writeBool(kOther, QStringLiteral("ProfitChk"), s.profitChk);
    ini.writeString(kOther, QStringLiteral("DefaultCustom"), s.defaultCustom);
    ini.writeBool(kSms, QStringLiteral("IsUseSms"), s.isUseSms);
    ini.writeInteger(kSms, QStringLiteral("NameType"), s.nameType);
    ini.writeBool(kAdv, QStringLiteral("CHKUSETITLE"), s.useTitles);
    for (int i = 0; i < kCaptionFields; ++i) {
        const QString key = QString::fromLatin1(kCaptionKeys[i]);
        ini.writeBool(kAdv, QStringLiteral("CHK") + key, s.captionOn[i]);
        ini.writeString(kAdv, QStringLiteral("EDT") + key, s.captionText[i]);
    }
    if (ini.commit())
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件：") + appPath + kFileName;
    return false;
}

} // namespace RetailConfig

namespace BillStyles {

namespace {
const QString kNone = QStringLiteral("无");

// Slots count from 0 in memory and from 1 in the file, so slot 5 is section Style6.
QString section(int slot)
{
    return QStringLiteral("Style%1").arg(slot + 1);
}
} // namespace

// The position in the list is the slot number. The two empty entries at the end have no name, so
// names() leaves them out.
QList<Slot> builtIn()
{
    return {{QStringLiteral("样式1"), QStringLiteral("SaleBill.rmf")},
        {QStringLiteral("样式2"), QStringLiteral("SaleBill2.rmf")},
        {QStringLiteral("样式3"), QStringLiteral("SaleBill3.rmf")},
        {QStringLiteral("样式4"), QStringLiteral("SaleBill4.rmf")},
        {QStringLiteral("小票1"), QStringLiteral("SmallBill.rmf")},
        {QStringLiteral("小票2"), QStringLiteral("SmallBill2.rmf")}, {}, {}};
}

// Returns the entries as stored, with "无" still in place; table() cleans them up for use, while
// setupList() takes the names unchanged.
QList<Slot> fromFile(const QString& appPath)
{
    const IniFile ini(appPath + kFileName);
    QList<Slot> styles;
    for (int i = 0; i < kSlots; ++i) {
        styles.append({ini.readString(section(i), QStringLiteral("Text")),
            ini.readString(section(i), QStringLiteral("Bill"))});
    }
    return styles;
}

QList<Slot> table(const QString& appPath)
{
    if (!QFileInfo::exists(appPath + kFileName))
        return builtIn();
    QList<Slot> styles = fromFile(appPath);
    for (Slot& s : styles) {
        // "无" in the file means that no form is assigned, and callers of table() see that as an
        // empty file name.
        if (s.file == kNone)
            s.file.clear();
    }
    // The sixth slot is always completed when the file exists. This comes after the loop above, so
    // a Style6 stored with "无" also ends up with SmallBill2.rmf.
    if (styles[5].name.isEmpty())
        styles[5].name = QStringLiteral("小票2");
    if (styles[5].file.isEmpty())
        styles[5].file = QStringLiteral("SmallBill2.rmf");
    return styles;
}

namespace {
// Unnamed slots are skipped, so an index in this list need not be a slot number: if slot 1 has no
// name, slot 2 appears at index 1.
QStringList names(const QList<Slot>& styles)
{
    QStringList list;
    for (const Slot& s : styles) {
        if (!s.name.isEmpty())
            list << s.name;
    }
    return list;
}
} // namespace

QStringList saleList(const QString& appPath)
{
    return names(table(appPath));
}

QStringList setupList(const QString& appPath)
{
    // Without a file this gives five names with a single "小票", unlike the six names of saleList().
    if (!QFileInfo::exists(appPath + kFileName))
        return {QStringLiteral("样式1"), QStringLiteral("样式2"), QStringLiteral("样式3"), QStringLiteral("样式4"),
            QStringLiteral("小票")};
    return names(fromFile(appPath));
}

bool write(const QString& appPath, const QList<Slot>& styles, QString* error)
{
    IniFile ini(appPath + kFileName);
    ini.holdWrites();
    for (int i = 0; i < kSlots; ++i) {
        // All slots are written whatever the length of the list: missing ones are stored empty,
        // which clears old entries, and surplus ones are ignored.
        const Slot s = i < styles.size() ? styles.at(i) : Slot {};
        ini.writeString(section(i), QStringLiteral("Text"), s.name);
        ini.writeString(section(i), QStringLiteral("Bill"), s.file);
    }
    if (ini.commit())
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件：") + appPath + kFileName;
    return false;
}

} // namespace BillStyles

namespace SmsTemplate {

QString fullDefault()
{
    return QStringLiteral("[称呼]您好，本次消费[金额]，包括[产品明细]，获得积分[积分]，您目前积分[目前积分]。感谢惠顾！");
}

// Has no [产品明细], so the details passed to fill() do not appear in this text.
QString shortDefault()
{
    return QStringLiteral("[称呼]您好，本次消费[金额]，获得积分[积分]，您目前积分[目前积分]。感谢惠顾！");
}

bool exists(const QString& appPath)
{
    // Resolves the path just as read() does, so both speak of the same file.
    return QFileInfo::exists(PickList::resolve(appPath + kFileName));
}

QString read(const QString& appPath)
{
    // The lines are joined with nothing between them, so a template spread over several lines
    // comes back as one.
    return PickList::read(PickList::resolve(appPath + kFileName)).join(QString());
}

bool write(const QString& appPath, const QString& text, QString* error)
{
    // QSaveFile replaces the old file only in commit(), which also fails after a write error, so a
    // failed save leaves the former text intact.
    QSaveFile file(appPath + kFileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write((text + QLatin1Char('\n')).toUtf8());
        if (file.commit())
            return true;
    }
    if (error)
        *error = QStringLiteral("无法写入文件：") + appPath + kFileName;
    return false;
}

// The position in this list is the nameType that salutation() expects; a new style needs its place
// in both.
QStringList salutationStyles()
{
    return {QStringLiteral("仅姓名"), QStringLiteral("姓名+职务"), QStringLiteral("姓名+小姐或先生"),
        QStringLiteral("姓名+女士或先生"), QStringLiteral("姓+职务"), QStringLiteral("姓+小姐或先生"),
        QStringLiteral("姓+女士或先生"), QStringLiteral("姓+姐或先生")};
}

QString salutation(const QString& name, const QString& sex, const QString& position, int nameType)
{
    if (nameType < 0 || nameType > 7)
        return {};
    // Types 0 to 3 use the whole name, 4 to 7 its first character as the surname: "王某" with type 5
    // and sex "男" gives "王先生".
    const QString base = nameType < 4 ? name : name.left(1);
    const bool male = sex == QStringLiteral("男");
    const bool female = sex == QStringLiteral("女");
    switch (nameType) {
    case 0:
        return base;
    case 1:
    case 4:
        // Without a position the customer is addressed as "经理".
        return base + (position.isEmpty() ? QStringLiteral("经理") : position);
    case 2:
    case 5:
        // Any sex other than "男" or "女", including an empty one, leaves the name without a title.
        return male ? base + QStringLiteral("先生") : (female ? base + QStringLiteral("小姐") : base);
    case 3:
    case 6:
        return male ? base + QStringLiteral("先生") : (female ? base + QStringLiteral("女士") : base);
    // Only type 7 gets here, as the range was checked at the top.
    default:
        return male ? base + QStringLiteral("先生") : (female ? base + QStringLiteral("姐") : base);
    }
}

QString fill(const QString& templateText, const QString& salutation, const QString& nowPoints, const QString& points,
    const QString& money, const QString& details)
{
    // Replacements run one after another on the growing text, so the details go in last and
    // brackets inside product names stay as they are. "[积分]" does not match within "[目前积分]",
    // because its opening bracket is part of the search. A placeholder the template lacks is
    // simply passed over.
    QString text = templateText;
    text.replace(QStringLiteral("[称呼]"), salutation);
    text.replace(QStringLiteral("[目前积分]"), nowPoints);
    text.replace(QStringLiteral("[积分]"), points);
    text.replace(QStringLiteral("[金额]"), money);
    text.replace(QStringLiteral("[产品明细]"), details);
    return text;
}

} // namespace SmsTemplate

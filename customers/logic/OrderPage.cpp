#include "customers/logic/OrderPage.h"

#include "customers/logic/ShopBuyers.h"

#include <QHash>
#include <QRegularExpression>

namespace OrderPage {

namespace {

using RE = QRegularExpression;

constexpr RE::PatternOptions kText = RE::DotMatchesEverythingOption;
constexpr RE::PatternOptions kHtml = RE::DotMatchesEverythingOption | RE::CaseInsensitiveOption;
constexpr RE::PatternOptions kLines = RE::DotMatchesEverythingOption | RE::MultilineOption;

// Expressions are compiled once; PCRE2's JIT keeps a 2 MB page well under a tenth of a second.
const RE& re(const QString& pattern, RE::PatternOptions options)
{
    thread_local QHash<QPair<QString, int>, RE> cache;
    const QPair<QString, int> key {pattern, int(options)};
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.insert(key, RE(pattern, options));
        it->optimize();
    }
    return *it;
}

QString group(const QString& text, const QString& pattern, RE::PatternOptions options, int n = 1)
{
    return re(pattern, options).match(text).captured(n).trimmed();
}

bool matches(const QString& text, const QString& pattern, RE::PatternOptions options)
{
    return re(pattern, options).match(text).hasMatch();
}

/// Splits an address text with the first expression that fits: four parts, else province, city and street.
void splitAddress(Capture& c, const QString& text, const QString& four, const QString& three, RE::PatternOptions o)
{
    const QRegularExpressionMatch m4 = re(four, o).match(text);
    if (m4.hasMatch()) {
        c.province = m4.captured(1).trimmed();
        c.city = m4.captured(2).trimmed();
        c.district = m4.captured(3).trimmed();
        c.street = m4.captured(4).trimmed();
        return;
    }
    const QRegularExpressionMatch m3 = re(three, o).match(text);
    if (m3.hasMatch()) {
        c.province = m3.captured(1).trimmed();
        c.city = m3.captured(2).trimmed();
        c.street = m3.captured(3).trimmed();
    }
}

// The delivery line "收货地址：" name，mobile，telephone，address，post code (or without the telephone). The name and
// numbers never hold a comma and the address never leaves its line: a page without a match is read in linear time.
const QString kDeliveryWithTel
    = QStringLiteral(R"(收货地址：\s*([^，\r\n]+?)，\s*([^，\r\n]+?)，\s*([^，\r\n]+?)，\s*([^\r\n]+?)，\s*(\d{6}))");
const QString kDeliveryNoTel
    = QStringLiteral(R"(收货地址：\s*([^，\r\n]+?)，\s*([^，\r\n]+?)，\s*([^\r\n]+?)，\s*(\d{6}))");
const QString kSplitFour = QStringLiteral(R"((.*?)\s(.*?)\s(.*?)\s(.*)\s)");
const QString kSplitThree = QStringLiteral(R"((.*?)\s(.*?)\s(.*)\s)");

} // namespace

Kind kindOf(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.contains(QStringLiteral("<th>收货地址：</th>")))
        return Kind::TaobaoHtml;
    const bool otherSite = text.contains(QStringLiteral("我的今合"));
    if (otherSite && text.contains(QStringLiteral("地   址：")) && text.contains(QStringLiteral("收货地址：")))
        return Kind::OtherSite;
    if (lower.contains(QStringLiteral("收货地址：")))
        return Kind::TaobaoText;
    if (otherSite)
        return Kind::OtherSite;
    return Kind::None;
}

Capture GetBuyerFromText(const QString& text)
{
    Capture c;
    c.kind = Kind::TaobaoText;
    const bool buyer = matches(text, QStringLiteral("买家信息.+?昵称："), kText);
    const bool seller = matches(text, QStringLiteral("卖家信息.+?昵称："), kText);
    c.mode = seller ? Mode::Seller : (buyer ? Mode::Buyer : Mode::Page);

    if (c.mode != Mode::Page) {
        c.nickname = group(text, QStringLiteral(R"(昵称：\s*(.+?)旺旺.+?\s)"), kText);
        c.paymentName = group(text, QStringLiteral(R"(真实姓名：\s*(.+?)\s)"), kText);
        const QString area = c.mode == Mode::Buyer ? QStringLiteral(R"(所在地区：\s*(.+?)\s(.+?)\s)")
                                                   : QStringLiteral(R"(城市：\s*(.+?)\s(.+?)\s)");
        const QRegularExpressionMatch m = re(area, kText).match(text);
        c.profileProvince = m.captured(1).trimmed();
        c.profileCity = m.captured(2).trimmed();
        c.email = group(text, QStringLiteral(R"(邮件：\s*(.+?)发站内信)"), kText);
        c.alipay = group(text, QStringLiteral(R"(支\s*付\s*宝：\s*(.+?)\s(.+?)\s)"), kText);
        c.profileTel = group(text, QStringLiteral(R"(联系电话：\s*(.+?)邮件)"), kText);
    }

    if (c.mode != Mode::Seller) {
        // A re-sent address stands on its own line after the first one.
        const QString prefix = text.contains(QStringLiteral("新收货地址：")) ? QStringLiteral("新") : QString();
        QString addressText;
        bool withoutTel = false;
        const QRegularExpressionMatch d1 = re(prefix + kDeliveryWithTel, kText).match(text);
        if (d1.hasMatch()) {
            c.consignee = d1.captured(1).trimmed();
            c.mobile = d1.captured(2).trimmed();
            c.tel = d1.captured(3).trimmed();
            addressText = d1.captured(4);
            c.postCode = d1.captured(5).trimmed();
        } else if (const QRegularExpressionMatch d2 = re(prefix + kDeliveryNoTel, kText).match(text); d2.hasMatch()) {
            c.consignee = d2.captured(1).trimmed();
            c.mobile = d2.captured(2).trimmed();
            addressText = d2.captured(3);
            c.postCode = d2.captured(4).trimmed();
            withoutTel = true;
        }
        if (c.mode == Mode::Page && withoutTel)
            splitAddress(c, addressText, QStringLiteral(R"((.*?)\s(.*?)\s(.*?)\s(.*)$)"),
                QStringLiteral(R"((.*?)\s(.*?)\s(.*)$)"), kText);
        else
            splitAddress(c, addressText, kSplitFour, kSplitThree, kText);
        if (c.mode == Mode::Page)
            c.street.remove(QRegularExpression(QStringLiteral(R"(\s)")));
        c.address = ShopBuyers::composeAddress(c.province, c.city, c.district, c.street);
        if (c.mobile.startsWith(QStringLiteral("86-")))
            c.mobile = c.mobile.mid(3).trimmed();
    }
    if (c.email.isEmpty() && c.alipay.contains(QLatin1Char('@')))
        c.email = c.alipay;
    return c;
}

Capture GetBuyerFromHtml(const QString& text)
{
    Capture c;
    c.kind = Kind::TaobaoHtml;
    if (matches(text, QStringLiteral("<h3>卖家信息</h3>"), kHtml))
        c.mode = Mode::Seller;
    else if (matches(text, QStringLiteral("<h4>买家信息</h4>"), kHtml))
        c.mode = Mode::Buyer;
    else {
        c.mode = Mode::Missing;
        return c;
    }
    c.nickname = group(text, QStringLiteral(R"(<span class="nickname">(.+?)</span>)"), kHtml);
    c.paymentName = group(text, QStringLiteral(R"(真实姓名：\n?.*?<span class="name">(.+?)</span>)"), kHtml);
    const QString area = c.mode == Mode::Buyer
        ? QStringLiteral(R"(所在地区：\s*<span class="city">(.+?)\s+(.+?)</span>)")
        : QStringLiteral(R"(<dt>城市：</dt>.*?<dd>(.+?)\s(.+?)</dd>)");
    const QRegularExpressionMatch m = re(area, kHtml).match(text);
    c.profileProvince = m.captured(1).trimmed();
    c.profileCity = m.captured(2).trimmed();
    // The address inside its span holds no tag: the search for the closing tags never runs past the next tag.
    c.email = group(text, QStringLiteral(R"(邮件：.*?<span>([^<]+?)</span></a>)"), kHtml);
    c.profileTel = group(text, QStringLiteral(R"(联系电话：\s*<span  class="tel" >(.+?)</span>)"), kHtml);

    if (c.mode == Mode::Buyer) {
        QString addressText;
        const QRegularExpressionMatch d1 = re(QStringLiteral(R"(<th>收货地址：</th>.*?<td>([^，<]+?)，\s*([^，<]+?)，)"
                                                             R"(\s*([^，<]+?)，\s*([^<]+?)，\s*(\d{6})</td>)"),
            kHtml)
                                               .match(text);
        if (d1.hasMatch()) {
            c.consignee = d1.captured(1).trimmed();
            c.mobile = d1.captured(2).trimmed();
            c.tel = d1.captured(3).trimmed();
            addressText = d1.captured(4);
            c.postCode = d1.captured(5).trimmed();
        } else if (const QRegularExpressionMatch d2
                   = re(QStringLiteral(
                            R"(<th>收货地址：</th>.*?<td>([^，<]+?)，\s*([^，<]+?)，\s*([^<]+?)，\s*(\d{6})</td>)"),
                       kHtml)
                         .match(text);
                   d2.hasMatch()) {
            c.consignee = d2.captured(1).trimmed();
            c.mobile = d2.captured(2).trimmed();
            addressText = d2.captured(3);
            c.postCode = d2.captured(4).trimmed();
        }
        splitAddress(c, addressText, kSplitFour, kSplitThree, kHtml);
        c.address = ShopBuyers::composeAddress(c.province, c.city, c.district, c.street);
    }
    return c;
}

Capture GetBuyerFromOtherSite(const QString& text)
{
    Capture c;
    c.kind = Kind::OtherSite;
    c.mode = Mode::Page;
    c.consignee = group(text, QStringLiteral(R"(收货人：\s+?(.+?)$)"), kLines);
    const QString number = group(text, QStringLiteral(R"(电   话：\s+?(.+?)$)"), kLines);
    if (isOtherSiteMobile(number))
        c.mobile = number;
    else
        c.tel = number;
    const QString addressText = group(text, QStringLiteral(R"(地   址：\s+?(.+?)$)"), kLines);
    splitAddress(c, addressText, QStringLiteral(R"((.+?)\s+?(.+?)\s+?(.+?)\s+?(.+?)$)"),
        QStringLiteral(R"((.+?)\s+?(.+?)\s+?(.+?)$)"), kLines);
    c.address = c.street.isEmpty() ? addressText : ShopBuyers::composeAddress(c.province, c.city, c.district, c.street);
    return c;
}

bool isOtherSiteMobile(const QString& number)
{
    static const QRegularExpression mobile(QStringLiteral(R"(^0?1[3-9]\d{9}$)"));
    return mobile.match(number.trimmed()).hasMatch();
}

} // namespace OrderPage

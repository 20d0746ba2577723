#pragma once

#include <QString>

/**
 * The buyer (or, on a buyer's own order, the seller) read from an online shop's order page: a Taobao page copied as
 * text or as HTML, or a 今合网 order page copied as text. Reading writes nothing.
 */
namespace OrderPage {

enum class Kind { None, TaobaoText, TaobaoHtml, OtherSite };
enum class Mode {
    Buyer, // the member block is the buyer's: the customer is the consignee
    Seller, // the member block is the seller's: a purchase, the customer is the seller
    Page, // no member block: the consignee alone
    Missing, // an HTML page without either block
};

/** What one page gives, every item trimmed (any may be empty). */
struct Capture
{
    Kind kind = Kind::None;
    Mode mode = Mode::Page;
    // The member block.
    QString nickname; // the Wangwang account
    QString paymentName;
    QString profileProvince;
    QString profileCity;
    QString email; // the e-mail, else an Alipay account that is one
    QString alipay;
    QString profileTel;
    // The delivery line.
    QString consignee;
    QString mobile;
    QString tel;
    QString postCode;
    QString province;
    QString city;
    QString district;
    QString street;
    QString address;
};

/// Which reader a captured text is for; None when no marker fits (the text is then ignored).
Kind kindOf(const QString& text);

/// GetBuyerFromText: a Taobao order page copied as text.
Capture GetBuyerFromText(const QString& text);
/// GetBuyerFromHtml: a Taobao order page copied as HTML.
Capture GetBuyerFromHtml(const QString& text);
/// GetBuyerFromOtherSite: a 今合网 order page copied as text.
Capture GetBuyerFromOtherSite(const QString& text);

/// Whether a 今合网 number is a mobile number (11 digits 1[3-9]…, a leading 0 allowed).
bool isOtherSiteMobile(const QString& number);

} // namespace OrderPage

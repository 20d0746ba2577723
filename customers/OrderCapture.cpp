/*
 * Turns an order page held as text or HTML into a customer card on screen. A capture reads the
 * selection and the clipboard in the order its caller chose, and the first page of a known kind
 * goes to dispatch, which picks the reader by kind. The reader parses the page into a Capture,
 * brings up the main window and looks for a stored customer. A match opens that customer's card;
 * otherwise the user is asked and a prefilled new card opens. The steps run one after another in
 * modal windows, so a call returns after the user has finished.
 */
#include "customers/OrderCapture.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/CustomerPhones.h"
#include "customers/logic/ShopBuyers.h"
#include "platform/logic/MessageService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>

namespace OrderCapture {

namespace {

using OrderPage::Capture;
using OrderPage::Mode;

const QString kExisting = QStringLiteral("该记录已存在。\r\n若资料不全，请手工补充。");

// The file name is appended without a separator, so the application path has to end with one.
PhoneNumbers::AreaCodeSet areaCodes()
{
    return PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
}

// Looks the person up by name, mobile and tel. The phone data is prepared and updated before the
// search, and a failure in either step shows its message and skips the search. The result is empty
// then too, just as when nobody matches.
std::optional<ShopBuyers::RepeatMatch> existing(const QString& name, const QString& mobile, const QString& tel)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // Loaded once and handed to both the update and the search, so both work from the same area
    // codes.
    const PhoneNumbers::AreaCodeSet areas = areaCodes();
    QString error;
    if (!CustomerPhones::prepare(db, &error) || !CustomerPhones::update(db, areas, &error)) {
        Msg::error(error);
        return std::nullopt;
    }
    std::optional<ShopBuyers::RepeatMatch> found = ShopBuyers::CheckRepeatTaobao(db, areas, name, mobile, tel, &error);
    if (!error.isEmpty())
        Msg::error(error);
    return found;
}

// Builds an old and new pair of lines for address, tel and name where they differ, and an empty
// string when all three agree. A stored tel of 123 against 456 on the page gives "原联系电话：123" and
// "新联系电话：456". The mobile is not compared. The three page values are all strings, so the compiler
// will not notice them swapped: address, tel, name.
QString differences(
    const ShopBuyers::RepeatMatch& stored, const QString& address, const QString& tel, const QString& name)
{
    QString lines;
    if (stored.companyAddress != address)
        lines += QStringLiteral("\r\n原地址：") + stored.companyAddress + QStringLiteral("\r\n新地址：") + address;
    if (stored.contactTel != tel)
        lines += QStringLiteral("\r\n原联系电话：") + stored.contactTel + QStringLiteral("\r\n新联系电话：") + tel;
    if (stored.customName != name)
        lines += QStringLiteral("\r\n原收货人姓名：") + stored.customName + QStringLiteral("\r\n新收货人姓名：") + name;
    return lines;
}

void showMainWindow()
{
    if (FMainFrm)
        FMainFrm->ShowMainForm();
}

// Shows the stored customer's card. EditState has to succeed first; if it returns false the card
// is deleted and nothing is shown.
void openCard(int customId)
{
    auto* card = new TFEditPerson(FMainFrm);
    FEditPerson = card;
    if (!card->EditState(QString::number(customId))) {
        delete card;
        return;
    }
    card->ShowModal();
}

// All ten parameters are strings, so a wrong order compiles unnoticed; city comes before province.
// Values the page lacks are passed as empty strings.
void openNewCard(const QString& name, const QString& mobile, const QString& tel, const QString& city,
    const QString& province, const QString& region, const QString& postCode, const QString& address,
    const QString& email, const QString& wangwang)
{
    auto* card = new TFEditPerson(FMainFrm);
    FEditPerson = card;
    card->AppendTaobaoData(name, mobile, tel, city, province, region, postCode, address, email, wangwang);
    // The button is found by its object name, so renaming it in the card would leave it visible
    // here without any error.
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    card->ShowModal();
}

// A seller is looked up by payment name and profile tel, with an empty mobile. The html flag
// changes just the kind of message box shown for a stored customer.
void sellerSteps(const Capture& c, bool html)
{
    if (const auto stored = existing(c.paymentName, QString(), c.profileTel)) {
        if (html)
            Msg::warning(kExisting);
        else
            Msg::info(kExisting);
        openCard(stored->customId);
        return;
    }
    if (!Msg::question(QStringLiteral("您确定要把以下卖家资料导入到客户资料库中吗？\r\n\r\n淘宝旺旺账号：") + c.nickname
            + QStringLiteral("\r\n姓名：") + c.paymentName + QStringLiteral("\r\n省份：") + c.profileProvince
            + QStringLiteral("\r\n城市：") + c.profileCity + QStringLiteral("\r\nEmail：") + c.email
            + QStringLiteral("\r\n联系电话：") + c.profileTel))
        return;
    openNewCard(c.paymentName, QString(), c.profileTel, c.profileCity, c.profileProvince, QString(), QString(),
        QString(), c.email, c.nickname);
}

// Takes the capture by value because the nickname and email may be cleared below before they are
// shown and passed on.
void buyerSteps(Capture c, bool html)
{
    // One of the three is enough to go on; a page with just a tel passes.
    if (c.consignee.isEmpty() && c.mobile.isEmpty() && c.tel.isEmpty()) {
        Msg::warning(html ? QStringLiteral(
                         "没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核兼容模式下运行。")
                          : QStringLiteral("没有发现收货人信息，如果不是销售虚拟商品，请确定您正在使用的浏览器在IE内核"
                                           "兼容模式下运行，非IE浏览器请点“收货和物流信息”标签，再按CTRL+F2操作。"));
        return;
    }
    if (const auto stored = existing(c.consignee, c.mobile, c.tel)) {
        if (html)
            Msg::warning(kExisting);
        else
            Msg::info(QStringLiteral("该记录已存在。若资料不全，请手工补充。\r\n\r\n")
                + differences(*stored, c.address, c.tel, c.consignee));
        openCard(stored->customId);
        return;
    }
    // The question appears when a payment name exists and differs from the consignee. Answering no
    // does not stop the import: it drops the nickname and email, so the confirmation below shows
    // them blank and the new card gets them empty.
    if (!c.paymentName.isEmpty() && c.paymentName != c.consignee
        && !Msg::question(QStringLiteral("收货人姓名与支付宝姓名不同，要导入Email和淘宝旺旺账户吗？"))) {
        c.nickname.clear();
        c.email.clear();
    }
    if (!Msg::question(QStringLiteral("您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：") + c.consignee
            + QStringLiteral("\r\n收货人手机：") + c.mobile + QStringLiteral("\r\n收货人电话：") + c.tel
            + QStringLiteral("\r\n收货人省份：") + c.province + QStringLiteral("\r\n收货人城市：") + c.city
            + QStringLiteral("\r\n收货人区县：") + c.district + QStringLiteral("\r\n收货人邮编：") + c.postCode
            + QStringLiteral("\r\n收货人地址：") + c.address + QStringLiteral("\r\n淘宝旺旺账号：") + c.nickname
            + QStringLiteral("\r\nEmail：") + c.email))
        return;
    openNewCard(
        c.consignee, c.mobile, c.tel, c.city, c.province, c.district, c.postCode, c.address, c.email, c.nickname);
}

struct Page
{
    QString text;
    QString html;

    // Has to accept the same pages as dispatch: HTML counts just as TaobaoHtml, while the text may
    // be of any known kind. If the two drifted apart, capture could clear the clipboard for a page
    // that no reader takes.
    bool known() const
    {
        return OrderPage::kindOf(html) == OrderPage::Kind::TaobaoHtml
            || OrderPage::kindOf(text) != OrderPage::Kind::None;
    }
};

Page pageOf(QClipboard::Mode mode)
{
    Page page;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform has no selection, the page stays empty and capture moves on to its other
    // source.
    if (!clipboard || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return page;
    if (const QMimeData* data = clipboard->mimeData(mode)) {
        if (data->hasHtml())
            page.html = data->html();
        if (data->hasText())
            page.text = data->text();
    }
    return page;
}

} // namespace

namespace {

// Reads the first of the two sources that holds an order page. A page read from the clipboard is taken off it, so
// that the next capture does not read the same order again.
bool capture(bool clipboardFirst)
{
    const QClipboard::Mode order[2] = {clipboardFirst ? QClipboard::Clipboard : QClipboard::Selection,
        clipboardFirst ? QClipboard::Selection : QClipboard::Clipboard};
    for (const QClipboard::Mode mode : order) {
        const Page page = pageOf(mode);
        if (!page.known())
            continue;
        // The page already holds its own copy of the strings, so clearing here loses nothing for
        // dispatch. The clipboard is emptied even if the user later declines the import; the
        // selection is left alone.
        if (mode == QClipboard::Clipboard)
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return dispatch(page.text, page.html);
    }
    return false;
}

} // namespace

bool GetBuyerFromScreen()
{
    // What the user selected in the browser, else what he copied.
    return capture(false);
}

void fromClipboard()
{
    if (!capture(true))
        Msg::warning(QStringLiteral("剪贴板中没有订单详情页的内容。请在浏览器中打开订单详情页，全选并复制后再读取。"));
}

// HTML of a kind other than TaobaoHtml is passed over and the text decides. True means a reader
// took the page, not that a customer was saved: the reader may have just warned, or the user may
// have said no.
bool dispatch(const QString& text, const QString& html)
{
    if (!html.isEmpty() && OrderPage::kindOf(html) == OrderPage::Kind::TaobaoHtml) {
        GetBuyerFromHtml(html);
        return true;
    }
    switch (OrderPage::kindOf(text)) {
    // The plain text can itself be page source, which then goes to the HTML reader.
    case OrderPage::Kind::TaobaoHtml:
        GetBuyerFromHtml(text);
        return true;
    case OrderPage::Kind::TaobaoText:
        GetBuyerFromText(text);
        return true;
    case OrderPage::Kind::OtherSite:
        GetBuyerFromOtherSite(text);
        return true;
    case OrderPage::Kind::None:
        break;
    }
    return false;
}

void GetBuyerFromText(const QString& text)
{
    // The OrderPage qualifier selects the parser; the function of the same name here handles the
    // messages and the card.
    const Capture c = OrderPage::GetBuyerFromText(text);
    showMainWindow();
    if (c.mode == Mode::Seller)
        sellerSteps(c, false);
    else
        buyerSteps(c, false);
}

void GetBuyerFromHtml(const QString& text)
{
    const Capture c = OrderPage::GetBuyerFromHtml(text);
    showMainWindow();
    // Missing is tested first, so such a page ends with this message and no lookup is made.
    if (c.mode == Mode::Missing)
        Msg::warning(QStringLiteral("请将鼠标移动到\"交易详情\"页面的空白处再操作。"));
    else if (c.mode == Mode::Seller)
        sellerSteps(c, true);
    else
        buyerSteps(c, true);
}

void GetBuyerFromOtherSite(const QString& text)
{
    const Capture c = OrderPage::GetBuyerFromOtherSite(text);
    showMainWindow();
    // Unlike buyerSteps, an address alone is enough to go on here.
    if (c.consignee.isEmpty() && c.mobile.isEmpty() && c.tel.isEmpty() && c.address.isEmpty()) {
        Msg::warning(QStringLiteral("没有发现今合网的收货人信息，请在订单详情页按CTRL+F2操作。"));
        return;
    }
    if (const auto stored = existing(c.consignee, c.mobile, c.tel)) {
        Msg::warning(kExisting + QStringLiteral("\r\n\r\n") + differences(*stored, c.address, c.tel, c.consignee));
        openCard(stored->customId);
        return;
    }
    if (!Msg::question(QStringLiteral("您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：") + c.consignee
            + QStringLiteral("\r\n收货人手机：") + c.mobile + QStringLiteral("\r\n收货人电话：") + c.tel
            + QStringLiteral("\r\n收货人省份：") + c.province + QStringLiteral("\r\n收货人城市：") + c.city
            + QStringLiteral("\r\n收货人区县：") + c.district + QStringLiteral("\r\n收货人地址：") + c.address))
        return;
    // Postcode, email and nickname are passed empty; the question above does not list them either.
    openNewCard(
        c.consignee, c.mobile, c.tel, c.city, c.province, c.district, QString(), c.address, QString(), QString());
}

} // namespace OrderCapture

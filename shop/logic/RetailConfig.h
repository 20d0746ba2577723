#pragma once

#include <QString>
#include <QStringList>

/**
 * The retail settings file "retailconfig.ini" of the application folder: defaults of the retail and wholesale
 * price types, the decimals of quantities, the switch that silences the warnings about goods without a cost
 * price, the walk-in customer of the quick sale, the sale message switch and salutation, and the captions that
 * replace five field names of a sale. Every key is optional; a missing file reads as the defaults. Each reader
 * reads the file when it needs a value.
 */
namespace RetailConfig {

inline const QString kFileName = QStringLiteral("retailconfig.ini");

/// `OTHER` `AmountDec`, 2 when missing or not a whole number.
int amountDec(const QString& appPath);
/// `OTHER` `ProfitChk`: true (any non-zero number) switches the missing-cost warnings off.
bool profitChk(const QString& appPath);
/// Writes `OTHER` `ProfitChk` as 1 or 0.
bool setProfitChk(const QString& appPath, bool silenced);

/// The decimals that a value of `AmountDec` gives quantities: 0 for 0, 3 for 3, 2 for anything else.
int quantityDecimals(int amountDec);
/// The display format of quantities: "0", "0.000" or "0.00".
QString quantityFormat(int amountDec);

/** The defaults of one price type's section (`RETAIL` or `WHOLE`). */
struct PriceTypeDefaults
{
    QString send;
    QString pay;
    int defaultStyle = -1; // a position in the bill style list; -1 leaves the selection alone
};

/** One of the five fields whose caption may be replaced. */
enum class CaptionField { HowSend, HowPay, WhoSale, ContractNo, InvoiceDate };
inline constexpr int kCaptionFields = 5;

/** Every key of the file. */
struct Settings
{
    PriceTypeDefaults retail;
    PriceTypeDefaults whole;
    int amountDec = 2;
    bool profitChk = false;
    QString defaultCustom;
    bool isUseSms = false;
    int nameType = 0;
    bool useTitles = false; // CHKUSETITLE
    bool captionOn[kCaptionFields] = {};
    QString captionText[kCaptionFields];

    /// The defaults of a price type's section: `WHOLE` for wholesale and key customers (the bill style), `RETAIL`
    /// for retail.
    const PriceTypeDefaults& defaultsFor(int priceType) const { return priceType == 0 ? retail : whole; }
    /// The caption that replaces a field's own, or empty when none does (the master switch and the field's switch
    /// both on and the text not blank).
    QString captionFor(CaptionField field) const;
};

Settings read(const QString& appPath);
/// Writes every key, whether changed or not, in one replacement of the file; false with the error text.
bool write(const QString& appPath, const Settings& settings, QString* error = nullptr);

} // namespace RetailConfig

/**
 * The bill style table: eight slots of a style name and a report template file, built in or from "BillStyle.ini"
 * (sections `Style1` … `Style8`, keys `Text` and `Bill`, "无" for no file). Style lists hold the non-empty names
 * in slot order; a `DefaultStyle` is a position in such a list.
 */
namespace BillStyles {

inline const QString kFileName = QStringLiteral("BillStyle.ini");
inline constexpr int kSlots = 8;
inline constexpr int kFixedSlots = 6;

struct Slot
{
    QString name;
    QString file;
};

/// The built-in table: "样式1" … "样式4", "小票1", "小票2" with their templates, two empty slots.
QList<Slot> builtIn();
/// The table as the sale entry reads it: built in without the file; with it, every slot from its section, and an
/// empty slot-6 name or file falls back to "小票2" and "SmallBill2.rmf".
QList<Slot> table(const QString& appPath);
/// The sale entry's style list.
QStringList saleList(const QString& appPath);
/// The settings window's style lists: without the file its own five entries ("样式1" … "样式4", "小票"); with it
/// the names of the file, without the slot-6 fallback.
QStringList setupList(const QString& appPath);
/// The slots as "BillStyle.ini" holds them for the style window (names and files as written; empty when absent).
QList<Slot> fromFile(const QString& appPath);
/// Writes all eight sections in one replacement of the file.
bool write(const QString& appPath, const QList<Slot>& styles, QString* error = nullptr);

} // namespace BillStyles

/**
 * The sale message template "smstemplate.txt": the text of the thank-you message the sale entry offers, with the
 * placeholders "[称呼]", "[金额]", "[积分]", "[目前积分]" and "[产品明细]".
 */
namespace SmsTemplate {

inline const QString kFileName = QStringLiteral("smstemplate.txt");

/// The template the settings window's "恢复原始模板" puts in.
QString fullDefault();
/// The template the settings window shows when the file does not exist.
QString shortDefault();
bool exists(const QString& appPath);
/// The template as the readers take it: the file's lines joined with nothing between them (empty when missing).
QString read(const QString& appPath);
/// The text as typed, followed by one line break, in one replacement of the file.
bool write(const QString& appPath, const QString& text, QString* error = nullptr);

/// The salutation styles of "称呼类型", in their order (`NameType` 0 … 7).
QStringList salutationStyles();
/// The salutation of a customer by a style; empty for a style outside 0 … 7.
QString salutation(const QString& name, const QString& sex, const QString& position, int nameType);
/// The template with its placeholders replaced, in the order "[称呼]", "[目前积分]", "[积分]", "[金额]", "[产品明细]".
QString fill(const QString& templateText, const QString& salutation, const QString& nowPoints, const QString& points,
    const QString& money, const QString& details);

} // namespace SmsTemplate

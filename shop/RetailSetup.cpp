/*
 * Edits the defaults for retail and wholesale sales, the text message template and the replacement
 * captions. Opening the window builds the widgets and then fills them from the settings below the
 * application path; nothing is written until the OK button runs saveClick, which gathers the
 * widgets into a fresh Settings value and stores it together with the template. The default
 * customer is the exception to reading widgets back: its box only shows a name, while the id to be
 * saved is kept in m_customId.
 */
#include "shop/RetailSetup.h"

#include "customers/SearchPerson.h"
#include "shop/ShopContext.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleCustomer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFRetailSetup> FRetailSetup;

namespace {
// The five replaceable captions, in the order of RetailConfig::CaptionField.
const char* const kCaptionNames[5] = {"送货方式", "付款方式", "业务归属", "合同编号", "开票日期"};
} // namespace

TFRetailSetup::TFRetailSetup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFRetailSetup"));
    setWindowTitle(QStringLiteral("零售和批发默认设置"));
    FRetailSetup = this;
    // The widgets must exist before load, which fills them without checking.
    buildUi();
    load();
}

TFRetailSetup::~TFRetailSetup()
{
    // The pointer is cleared only if it still refers to this window, so a later one that has
    // replaced it stays reachable.
    if (FRetailSetup == this)
        FRetailSetup = nullptr;
}

// Builds the widgets and connects the buttons; the stored values come later, from load. Widgets
// created with the window as parent move to their group box when its layout takes them in.
void TFRetailSetup::buildUi()
{
    // A maxLength of 0 keeps the default limit of QLineEdit.
    const auto line = [this](const char* name, int maxLength = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    edtRetailSend = line("edtRetailSend", 50);
    edtRetailPay = line("edtRetailPay", 50);
    cbbRetailStyle = combo("cbbRetailStyle");
    edtWholeSend = line("edtWholeSend", 50);
    edtWholePay = line("edtWholePay", 50);
    cbbWholeStyle = combo("cbbWholeStyle");
    // These five names serve when there is no style file; load replaces them when there is one.
    // The settings store the index and not the name, so the order matters: index 0 is 样式1 and
    // index 4 is 小票.
    for (QComboBox* c : {cbbRetailStyle, cbbWholeStyle})
        c->addItems({QStringLiteral("样式1"), QStringLiteral("样式2"), QStringLiteral("样式3"), QStringLiteral("样式4"),
            QStringLiteral("小票")});

    auto* retail = new QGroupBox(QStringLiteral("零售默认设置"), this);
    auto* retailForm = new QFormLayout(retail);
    retailForm->addRow(QStringLiteral("默认送货方式"), edtRetailSend);
    retailForm->addRow(QStringLiteral("默认付款方式"), edtRetailPay);
    retailForm->addRow(QStringLiteral("默认零售报表"), cbbRetailStyle);
    auto* whole = new QGroupBox(QStringLiteral("批发或者大客户默认设置"), this);
    auto* wholeForm = new QFormLayout(whole);
    wholeForm->addRow(QStringLiteral("默认送货方式"), edtWholeSend);
    wholeForm->addRow(QStringLiteral("默认付款方式"), edtWholePay);
    wholeForm->addRow(QStringLiteral("默认批发报表"), cbbWholeStyle);

    cbbAmountDec = combo("cbbAmountDec");
    cbbAmountDec->setEditable(true);
    cbbAmountDec->addItems({QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3")});
    // The list offers 0, 2 and 3, but any whole number from 0 to 9 can be typed. An empty box is
    // still possible while editing, which is why saveClick has a fallback.
    cbbAmountDec->setValidator(new QIntValidator(0, 9, cbbAmountDec));
    chkProfit = new QCheckBox(QStringLiteral("销售的商品成本单价为0不警告"), this);
    chkProfit->setObjectName(QStringLiteral("chkProfit"));
    edtCustomName = line("edtCustomName");
    // The box is read-only because the setting stores a customer id, and a typed name could not be
    // turned into one here.
    edtCustomName->setReadOnly(true);
    auto* setCustomer = new QPushButton(QStringLiteral("设置"), this);
    setCustomer->setObjectName(QStringLiteral("btnSetCustom"));
    setCustomer->setFlat(true);
    setCustomer->setCursor(Qt::PointingHandCursor);
    auto* other = new QGroupBox(QStringLiteral("其它设置"), this);
    auto* otherForm = new QFormLayout(other);
    otherForm->addRow(QStringLiteral("销售数量的小数位数"), cbbAmountDec);
    otherForm->addRow(chkProfit);
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(edtCustomName, 1);
    customerRow->addWidget(setCustomer);
    otherForm->addRow(QStringLiteral("按CTRL+F9销售登记默认的客户"), customerRow);

    chkUseSms = new QCheckBox(QStringLiteral("使用短信模板"), this);
    chkUseSms->setObjectName(QStringLiteral("chkUseSms"));
    mmTemplate = new QPlainTextEdit(this);
    mmTemplate->setObjectName(QStringLiteral("mmTemplate"));
    cbbNameType = combo("cbbNameType");
    cbbNameType->addItems(SmsTemplate::salutationStyles());
    auto* restore = new QPushButton(QStringLiteral("恢复原始模板"), this);
    restore->setObjectName(QStringLiteral("btnRestore"));
    auto* sms = new QGroupBox(QStringLiteral("短信模板设置"), this);
    auto* smsLayout = new QVBoxLayout(sms);
    auto* explain = new QLabel(QStringLiteral("[称呼]：客户的称呼；[金额]：本次消费金额；[积分]：本次获得的积分；"
                                              "[目前积分]：客户目前的积分；[产品明细]：本次购买的商品明细。"),
        sms);
    explain->setWordWrap(true);
    smsLayout->addWidget(explain);
    smsLayout->addWidget(chkUseSms);
    smsLayout->addWidget(new QLabel(QStringLiteral("短信模板："), sms));
    smsLayout->addWidget(mmTemplate);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("称呼类型"), sms));
    nameRow->addWidget(cbbNameType, 1);
    nameRow->addWidget(restore);
    smsLayout->addLayout(nameRow);

    chkUseTitle = new QCheckBox(QStringLiteral("使用以下内容代替默认项的显示字样："), this);
    chkUseTitle->setObjectName(QStringLiteral("chkUseTitle"));
    auto* adv = new QGroupBox(QStringLiteral("高级设置"), this);
    auto* advGrid = new QGridLayout(adv);
    advGrid->addWidget(chkUseTitle, 0, 0, 1, 2);
    // The index follows the order of kCaptionNames, while object names and grid rows start at 1
    // because row 0 holds chkUseTitle. For i = 0 this gives chkCaption1 and edtCaption1 in row 1,
    // for 送货方式.
    for (int i = 0; i < 5; ++i) {
        chkCaption[i] = new QCheckBox(
            QStringLiteral("“%1”修改为").arg(QString::fromUtf8(kCaptionNames[i])), this);
        chkCaption[i]->setObjectName(QStringLiteral("chkCaption%1").arg(i + 1));
        edtCaption[i] = new QLineEdit(this);
        edtCaption[i]->setObjectName(QStringLiteral("edtCaption%1").arg(i + 1));
        advGrid->addWidget(chkCaption[i], i + 1, 0);
        advGrid->addWidget(edtCaption[i], i + 1, 1);
    }

    auto* hints = new QLabel(
        QStringLiteral("提示1：销售时，如果选的是零售，默认的商品单价为零售价；如果选的是批发，则默认的单价为批发价。\n"
                       "提示2：有些时候销售的顾客没有登记客户资料，可以当做散客处理，按CTRL+F9快捷键，自动打开销售登记窗口。"
                       "散客可以在上图中设定。本功能可以加速销售登记的录入。\n"
                       "提示3：高级设置可以用其它字样代替销售单上五个项目的显示字样，例如把“送货方式”显示为"
                       "“车牌号码”。如无必要，请不要使用高级设置。"),
        this);
    hints->setWordWrap(true);

    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto* left = new QVBoxLayout;
    left->addWidget(retail);
    left->addWidget(whole);
    left->addWidget(other);
    auto* right = new QVBoxLayout;
    right->addWidget(sms);
    right->addWidget(adv);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(hints);
    layout->addLayout(buttons);

    connect(setCustomer, &QPushButton::clicked, this, &TFRetailSetup::setCustomerClick);
    connect(restore, &QPushButton::clicked, this, &TFRetailSetup::restoreTemplateClick);
    // The window closes with OK only after a successful save; after a failure it stays open with
    // the user's entries intact.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (saveClick())
            setModalResult(mrOk);
    });
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

// Fills the widgets from the stored settings. The style lists have to be settled before an index
// is selected, because clearing a combo box also drops its selection.
void TFRetailSetup::load()
{
    const QString app = ShopContext::appPath();
    if (QFileInfo::exists(app + BillStyles::kFileName)) {
        const QStringList styles = BillStyles::setupList(app);
        for (QComboBox* c : {cbbRetailStyle, cbbWholeStyle}) {
            c->clear();
            c->addItems(styles);
        }
    }
    const RetailConfig::Settings s = RetailConfig::read(app);
    edtRetailSend->setText(s.retail.send);
    edtRetailPay->setText(s.retail.pay);
    // A stored index beyond the list selects nothing: with the five built-in styles, index 4 is
    // selected but 5 becomes -1. The wholesale style is treated the same way.
    cbbRetailStyle->setCurrentIndex(s.retail.defaultStyle < cbbRetailStyle->count() ? s.retail.defaultStyle : -1);
    edtWholeSend->setText(s.whole.send);
    edtWholePay->setText(s.whole.pay);
    cbbWholeStyle->setCurrentIndex(s.whole.defaultStyle < cbbWholeStyle->count() ? s.whole.defaultStyle : -1);
    // The number is set as text and not looked up in the list, so a value the list does not offer,
    // such as 4, is shown too.
    cbbAmountDec->setEditText(QString::number(s.amountDec));
    chkProfit->setChecked(s.profitChk);
    chkUseSms->setChecked(s.isUseSms);
    // The number of salutation styles comes from SmsTemplate, so an index outside that list is
    // shown as no selection.
    cbbNameType->setCurrentIndex(s.nameType >= 0 && s.nameType < cbbNameType->count() ? s.nameType : -1);
    chkUseTitle->setChecked(s.useTitles);
    for (int i = 0; i < 5; ++i) {
        chkCaption[i]->setChecked(s.captionOn[i]);
        edtCaption[i]->setText(s.captionText[i]);
    }
    // An existing template file wins, whatever it holds. Without one the short default is shown,
    // which comes from a different function than the text restoreTemplateClick puts in.
    mmTemplate->setPlainText(SmsTemplate::exists(app) ? SmsTemplate::read(app) : SmsTemplate::shortDefault());
    SetCustomId(s.defaultCustom);
}

// Takes a customer id as text and shows that customer's name. Spaces around the number are
// ignored, so " 17 " looks up id 17. Text that is not a number, or a customer that cannot be
// loaded, leaves the shown name and the kept id as they were.
void TFRetailSetup::SetCustomId(const QString& sId)
{
    if (sId.trimmed().isEmpty()) {
        edtCustomName->clear();
        return;
    }
    bool ok = false;
    const int id = sId.trimmed().toInt(&ok);
    if (!ok)
        return;
    SaleCustomer customer;
    QString error;
    if (!SaleCustomer::load(ShopContext::db(), id, &customer, &error)) {
        // A load can fail without an error text; that case passes without a message.
        if (!error.isEmpty())
            Msg::plain(error);
        return;
    }
    // Name and id are taken from the same loaded record, so the id that is saved belongs to the
    // name on show.
    edtCustomName->setText(customer.name);
    m_customId = QString::number(customer.customId);
}

void TFRetailSetup::setCustomerClick()
{
    auto* list = new TFSearchPerson(this);
    FSearchPerson = list;
    // When a default customer is already set, the list is asked to go to it before it is shown.
    if (!m_customId.isEmpty())
        list->MyLocateRec(m_customId);
    list->ShowModal();
}

void TFRetailSetup::restoreTemplateClick()
{
    // This changes only the text on screen; the stored template stays until saveClick.
    mmTemplate->setPlainText(SmsTemplate::fullDefault());
}

// Gathers all the widgets and writes them; returns false, after a message, when either write
// fails.
bool TFRetailSetup::saveClick()
{
    RetailConfig::Settings s;
    // The values go in by position: delivery, payment, then style index, matching the members that
    // load reads.
    s.retail = {edtRetailSend->text(), edtRetailPay->text(), cbbRetailStyle->currentIndex()};
    s.whole = {edtWholeSend->text(), edtWholePay->text(), cbbWholeStyle->currentIndex()};
    bool ok = false;
    // Text that is not a whole number, such as an empty box, is saved as 2 decimal places; "3" is
    // saved as 3.
    s.amountDec = cbbAmountDec->currentText().trimmed().toInt(&ok);
    if (!ok)
        s.amountDec = 2;
    s.profitChk = chkProfit->isChecked();
    s.defaultCustom = m_customId;
    s.isUseSms = chkUseSms->isChecked();
    s.nameType = cbbNameType->currentIndex();
    s.useTitles = chkUseTitle->isChecked();
    for (int i = 0; i < 5; ++i) {
        s.captionOn[i] = chkCaption[i]->isChecked();
        s.captionText[i] = edtCaption[i]->text();
    }
    QString error;
    // The settings are written first, and the template is written only if that succeeded. Both
    // calls share the error text, so the message is that of the write that failed.
    if (!RetailConfig::write(ShopContext::appPath(), s, &error)
        || !SmsTemplate::write(ShopContext::appPath(), mmTemplate->toPlainText(), &error)) {
        Msg::error(error);
        return false;
    }
    Msg::info(QStringLiteral("保存完成。"));
    return true;
}

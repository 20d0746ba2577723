/*
 * Runs the edit window for one goods item. The record travels from the database into m_record,
 * from there into the boxes, and back through the checks into the database. m_shown is the copy
 * taken right after the boxes were filled, and unsaved changes are whatever differs between it and
 * the boxes. showRecord() and readBoxes() are the two directions of that trip and must cover the
 * same editable fields. The chosen goods type has no box value of its own and lives in
 * m_currentType. m_filling and m_visible keep signal handlers from taking the filling of the boxes
 * for the user's typing.
 */
#include "shop/EditGoodsLib.h"

#include "core/logic/Money.h"
#include "core/logic/Pinyin.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/HowSendList.h"
#include "platform/NotProvided.h"
#include "platform/NumberEdit.h"
#include "platform/PickListEditor.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PickList.h"
#include "shop/SearchGoodsSale.h"
#include "shop/SearchGoodsBuy.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsRules.h"
#include "shop/logic/GoodsTypes.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/ShopLedger.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidgetAction>

// Points at the window constructed last. The destructor clears it only if it still points at the
// window being destroyed.
QPointer<TFEditGoodsLib> FEditGoodsLib;

namespace {

using namespace ShopContext;

// Both names are relative to appPath(). Loading, the link editors and savePickList() share them,
// so a list is written back to the file it was read from.
const QString kUnitFile = QStringLiteral("GoodsUnit.ini");
const QString kPlaceFile = QStringLiteral("GoodsWhere.ini");
// Pictures of at least this height are scaled to it with their proportions kept, so 600 x 400
// becomes 153 x 102. Lower ones keep their size.
constexpr int kPictureHeight = 102;

// The "#" target goes nowhere; the label exists for its linkActivated signal. With mouse access
// alone it takes no keyboard focus, so moving on with Enter passes it by.
QLabel* linkLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return label;
}

} // namespace

// The order matters: buildUi() creates the boxes the other steps use, and loadPickLists() resets
// the combos, so it has to run before showRecord() fills them and takes the baseline.
TFEditGoodsLib::TFEditGoodsLib(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditGoodsLib"));
    setWindowTitle(QStringLiteral("编辑商品信息"));
    FEditGoodsLib = this;
    buildUi();
    loadPickLists();
    applyRights();
    // A configured value of 3 gives three decimals and every other value gives two. This is set
    // before showRecord(), so the baseline is read from boxes that already have their final
    // precision.
    const int stockDecimals = RetailConfig::amountDec(appPath()) == 3 ? 3 : 2;
    edtStock->setDecimals(stockDecimals);
    edtSaleAmount->setDecimals(stockDecimals);
    // Empty boxes hold nothing unsaved.
    showRecord();
}

TFEditGoodsLib::~TFEditGoodsLib()
{
    // showEvent() put the filter on the whole application. Removing it is harmless if the window
    // was never shown.
    qApp->removeEventFilter(this);
    if (FEditGoodsLib == this)
        FEditGoodsLib = nullptr;
}

void TFEditGoodsLib::buildUi()
{
    // A maxLength of 0 leaves the limit of QLineEdit itself in place; the calculated stock money
    // box uses that.
    const auto line = [this](const char* name, int maxLength = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    const auto number = [this](const char* name) {
        auto* e = new NumberEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto combo = [this](const char* name, int maxLength) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        // Typed text does not join the list when Enter is pressed. What happens to a new entry is
        // decided in savePickList() during saving.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(maxLength);
        return c;
    };
    edtGoodsName = line("edtGoodsName", 255);
    edtGoodsPY = line("edtGoodsPY", 100);
    edtSize = line("edtSize", 100);
    edtGoodsNo = line("edtGoodsNo", 40);
    cbbGoodsType = new QPushButton(this);
    cbbGoodsType->setObjectName(QStringLiteral("cbbGoodsType"));
    // An auto-default button in a dialog can be triggered by Enter pressed in another box, so it
    // is switched off here and for the other buttons of the window.
    cbbGoodsType->setAutoDefault(false);
    cbbGoodsType->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
    cbbUnit = combo("cbbUnit", 10);
    edtGoodsBar = line("edtGoodsBar", 100);
    edtPoint = number("edtPoint");
    edtPrice = number("edtPrice");
    cbbPlace = combo("cbbPlace", 100);
    edtWholesale = number("edtWholesale");
    edtBigCustomer = number("edtBigCustomer");
    edtStock = number("edtStock");
    edtSaleAmount = number("edtSaleAmount");
    // Display only: readBoxes() does not copy this box back into the record.
    edtSaleAmount->setReadOnly(true);
    edtRisky = number("edtRisky");
    dtpBeginDate = new CheckedDateEdit(this);
    dtpBeginDate->setObjectName(QStringLiteral("dtpBeginDate"));
    edtLastPrice = number("edtLastPrice");
    edtStockMoney = line("edtStockMoney");
    edtStockMoney->setReadOnly(true);
    edtStockMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtRemark = line("edtRemark", 255);
    edtSaleRemark = line("edtSaleRemark", 100);
    edtCost = number("edtCost");
    spnDecimals = new QSpinBox(this);
    spnDecimals->setObjectName(QStringLiteral("spnDecimals"));
    // setValue() clamps to this range, so a stored 1 appears as 2 and a stored 8 as 6.
    spnDecimals->setRange(2, 6);
    // Changed by its buttons only.
    if (auto* edit = spnDecimals->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    edtPic = line("edtPic", 255);

    auto* unitLink = linkLabel(QStringLiteral("单位"), this, "lblUnitLink");
    auto* placeLink = linkLabel(QStringLiteral("陈列位置"), this, "lblPlaceLink");
    lblSaleDetail = linkLabel(QStringLiteral("销售明细"), this, "lblSaleDetail");
    lblBuyDetail = linkLabel(QStringLiteral("进货明细"), this, "lblBuyDetail");
    NotProvided::mark(lblBuyDetail, true);
    connect(lblBuyDetail, &QLabel::linkActivated, this, &TFEditGoodsLib::purchasesClick);
    // There are no sale lines to show until EditState() has loaded a saved item.
    lblSaleDetail->setEnabled(false);
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setAutoDefault(false);
    help->setFixedWidth(24);
    help->setToolTip(QStringLiteral("默认零售价、批发价、大客户价，如果客户信息中设置了销售价类型，比如批发价，则默认销售价\r\n"
                                    "格为批发价，注意：默认价格不一定是最终价格，销售登记时可以修改。参考用，避免价格出错。"));
    auto* browse = new QPushButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("BB_Browse"));
    browse->setAutoDefault(false);

    auto* form = new QGridLayout;
    int row = 0;
    // Each half of the form takes three grid columns for label, field and extra: half 0 uses
    // columns 0 to 2 and half 1 uses 3 to 5. The row is captured by reference, so the ++row
    // between the calls moves the next pair down.
    const auto put = [&](int column, QWidget* label, QWidget* field, QWidget* extra = nullptr) {
        form->addWidget(label, row, column * 3);
        form->addWidget(field, row, column * 3 + 1);
        if (extra)
            form->addWidget(extra, row, column * 3 + 2);
    };
    const auto text = [this](const char* caption) { return new QLabel(QString::fromUtf8(caption), this); };
    put(0, text("产品名称"), edtGoodsName);
    put(1, text("拼音简称"), edtGoodsPY);
    ++row;
    put(0, text("规格型号"), edtSize);
    put(1, text("货号"), edtGoodsNo);
    ++row;
    put(0, text("所属类别"), cbbGoodsType);
    put(1, unitLink, cbbUnit);
    ++row;
    put(0, text("条码"), edtGoodsBar);
    put(1, text("每件送积分"), edtPoint);
    ++row;
    put(0, text("默认零售价"), edtPrice, lblSaleDetail);
    put(1, placeLink, cbbPlace);
    ++row;
    put(0, text("默认批发价"), edtWholesale, help);
    put(1, text("默认大客户价"), edtBigCustomer);
    ++row;
    put(0, text("目前库存"), edtStock, lblBuyDetail);
    put(1, text("已销数量"), edtSaleAmount);
    ++row;
    put(0, text("预警库存数"), edtRisky);
    put(1, text("上架日期"), dtpBeginDate);
    ++row;
    put(0, text("进货单价"), edtLastPrice);
    put(1, text("库存金额"), edtStockMoney);
    ++row;
    put(0, text("备注"), edtRemark);
    put(1, text("成本单价"), edtCost);
    ++row;
    put(0, text("销售单备注"), edtSaleRemark);
    put(1, text("销售价小数位数"), spnDecimals);
    ++row;
    form->addWidget(new QLabel(QStringLiteral("（注：销售明细的备注栏默认使用该项）"), this), row, 1, 1, 4);
    ++row;
    put(0, text("产品图片"), edtPic, browse);

    imgPic = new QLabel(this);
    imgPic->setObjectName(QStringLiteral("imgPic"));
    imgPic->setCursor(Qt::PointingHandCursor);
    imgPic->installEventFilter(this);
    lblNoPic = new QLabel(QStringLiteral("无图片"), this);
    lblNoPic->setObjectName(QStringLiteral("lblNoPic"));
    lblNoPic->setVisible(false);
    lblClickPic = new QLabel(QStringLiteral("点击图片可查看实际大小"), this);
    lblClickPic->setObjectName(QStringLiteral("lblClickPic"));
    lblClickPic->setVisible(false);
    auto* picture = new QHBoxLayout;
    picture->addWidget(imgPic);
    picture->addWidget(lblNoPic);
    picture->addWidget(lblClickPic);
    picture->addStretch();

    BB_Append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_Append->setObjectName(QStringLiteral("BB_Append"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BB_Append, BB_Save, BB_Close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(picture);
    layout->addLayout(buttons);

    connect(BB_Append, &QPushButton::clicked, this, &TFEditGoodsLib::appendClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditGoodsLib::saveClick);
    // Moving the focus first makes the box being edited emit editingFinished, so its handler, such
    // as the copying of the purchase price to an empty cost, has run before canClose() compares
    // the values.
    connect(BB_Close, &QPushButton::clicked, this, [this] {
        BB_Close->setFocus();
        close();
    });
    connect(browse, &QPushButton::clicked, this, &TFEditGoodsLib::browseClick);
    connect(cbbGoodsType, &QPushButton::clicked, this, &TFEditGoodsLib::chooseType);
    connect(edtGoodsName, &QLineEdit::textChanged, this, &TFEditGoodsLib::nameChanged);
    connect(edtGoodsNo, &QLineEdit::editingFinished, this, &TFEditGoodsLib::goodsNoLeft);
    connect(edtGoodsPY, &QLineEdit::editingFinished, this, &TFEditGoodsLib::goodsNoLeft);
    connect(edtStock, &QLineEdit::textChanged, this, &TFEditGoodsLib::stockValueChanged);
    connect(edtLastPrice, &QLineEdit::textChanged, this, &TFEditGoodsLib::stockValueChanged);
    connect(edtLastPrice, &QLineEdit::editingFinished, this, &TFEditGoodsLib::lastPriceEntered);
    // showRecord() also changes this spin box but sets the decimals of the price boxes itself, so
    // the handler reacts to the user's steps alone.
    connect(spnDecimals, &QSpinBox::valueChanged, this, [this](int decimals) {
        if (m_visible && !m_filling)
            applyPriceDecimals(decimals);
    });
    connect(edtPic, &QLineEdit::textChanged, this, &TFEditGoodsLib::pictureChanged);
    connect(unitLink, &QLabel::linkActivated, this,
        [this] { TFHowSendList::editComboList(this, cbbUnit, kUnitFile, QStringLiteral("编辑单位名称")); });
    connect(placeLink, &QLabel::linkActivated, this,
        [this] { TFHowSendList::editComboList(this, cbbPlace, kPlaceFile, QStringLiteral("编辑陈列位置列表")); });
    connect(lblSaleDetail, &QLabel::linkActivated, this, &TFEditGoodsLib::saleDetailClick);
    resize(640, 480);
}

// A missing file leaves its list empty. The index is reset at the end because a filled combo would
// otherwise propose an entry as if it had been chosen for the item.
void TFEditGoodsLib::loadPickLists()
{
    for (const auto& [combo, file] : {std::pair {cbbUnit, kUnitFile}, std::pair {cbbPlace, kPlaceFile}}) {
        const QString path = appPath() + file;
        if (QFileInfo::exists(path))
            PickListEditor::loadItems(combo, path);
        combo->model()->sort(0);
        combo->setCurrentIndex(-1);
    }
}

// Runs once, from the constructor. Masked and disabled boxes still hold their real values, so
// readBoxes() and the comparison for unsaved changes work the same for a user without the right.
void TFEditGoodsLib::applyRights()
{
    if (denied("L6")) {
        edtStock->setEnabled(false);
        lblBuyDetail->setVisible(false);
        // The stock stays readable, so the money would give the purchase price away: 20 pieces
        // worth 90.00 means 4.50 each.
        edtStockMoney->setEchoMode(QLineEdit::Password);
        for (NumberEdit* e : {edtLastPrice, edtCost}) {
            e->setEchoMode(QLineEdit::Password);
            e->setEnabled(false);
        }
    }
    if (denied("L8"))
        lblBuyDetail->setVisible(false);
    // The sale lines of an item are sales statistics.
    if (denied("L10"))
        lblSaleDetail->setVisible(false);
}

// The value is taken before setDecimals() and put back after it, so the number does not depend on
// what the change of format does to the text. The list of boxes must match the one in
// showRecord().
void TFEditGoodsLib::applyPriceDecimals(int decimals)
{
    const int n = GoodsRules::priceDecimals(decimals);
    for (NumberEdit* e : {edtPrice, edtWholesale, edtBigCustomer, edtLastPrice, edtCost}) {
        const QVariant v = e->value();
        e->setDecimals(n);
        e->setValue(v);
    }
}

// Returns false when the record could not be loaded, with a message only if load() gave an error
// text. aDisCheck turns off the cost question in saveGoods(), but not the warning shown here on
// opening.
bool TFEditGoodsLib::EditState(const QString& userTableId, bool aDisCheck)
{
    m_profitChk = aDisCheck;
    QString error;
    if (!m_record.load(db(), userTableId.toInt(), &error)) {
        if (!error.isEmpty())
            Msg::plain(error);
        return false;
    }
    // showRecord() derives the price format from this field, so an empty one gets 2 first, the
    // number the spin box shows for it too.
    if (m_record.isEmpty(QStringLiteral("IntDef1")))
        m_record.setValue(QStringLiteral("IntDef1"), qlonglong(2));
    // Must be set before showRecord(): readBoxes() writes m_currentType into the record, and a
    // stale type would then land in m_record and m_shown alike and go unnoticed as a change.
    m_currentType = m_record.value(QStringLiteral("GoodsTypeId")).toInt();
    // From here on saveGoods() passes the cost on to the sale lines. With the append button
    // hidden, saveClick() closes without offering another new item.
    m_openedForEdit = true;
    BB_Append->setVisible(false);
    lblSaleDetail->setEnabled(true);
    lblBuyDetail->setEnabled(true);
    showRecord();
    if (GoodsRules::isCostMissing(edtCost->value()))
        Msg::warning(QStringLiteral("该商品没有填写成本单价，利润统计数据将不准确！"));
    return true;
}

// The type goes into both copies of the record, so hasUnsavedChanges() finds no difference.
// m_currentType also becomes the type of the items that appendClick() starts.
void TFEditGoodsLib::setGoodsTypeId(int iTypeId, bool aDisCheck)
{
    m_currentType = iTypeId;
    m_profitChk = aDisCheck;
    // The opener's choice, not the user's.
    m_record.setValue(QStringLiteral("GoodsTypeId"), qlonglong(iTypeId));
    m_shown.setValue(QStringLiteral("GoodsTypeId"), qlonglong(iTypeId));
}

// Changes can be saved or the step cancelled; there is no choice to discard them. After a
// successful save from saveClick() the baseline is fresh, so the question does not appear.
void TFEditGoodsLib::appendClick()
{
    if (hasUnsavedChanges()) {
        if (Msg::box(QStringLiteral("商品资料已经被修改，保存后继续？"), MsgIcon::Question, MsgButtons::OkCancel) != mrOk)
            return;
        if (!saveGoods())
            return;
    }
    // The new record takes the type in use, so several items of one type can be entered in a row.
    m_record.startNew(m_currentType, Clock::today());
    showRecord();
    lblSaleDetail->setEnabled(false);
    lblBuyDetail->setEnabled(false);
    edtGoodsName->setFocus();
}

void TFEditGoodsLib::saleDetailClick()
{
    // An id of 0 or below means there is no saved item to list. The right is checked again here
    // although applyRights() already hides the link.
    if (m_record.goodsLibId() <= 0 || denied("L10"))
        return;
    auto* lines = new TFSearchGoodsSale(this);
    lines->setGoodsLibId(QString::number(m_record.goodsLibId()), {}, {});
    lines->ShowModal();
}

// Fills the boxes from m_record, then reads them straight back and takes that as the baseline.
// What the boxes alter by themselves is therefore not an edit: a stored 1 for the decimals shows
// as 2, and both copies then hold 2.
void TFEditGoodsLib::showRecord()
{
    m_filling = true;
    const GoodsRecord& r = m_record;
    edtGoodsName->setText(r.text(QStringLiteral("GoodsName")));
    edtGoodsPY->setText(r.text(QStringLiteral("GOODSPY")));
    edtSize->setText(r.text(QStringLiteral("StrDef1")));
    edtGoodsNo->setText(r.text(QStringLiteral("GoodsNo")));
    cbbUnit->setEditText(r.text(QStringLiteral("GoodsUnit")));
    edtGoodsBar->setText(r.text(QStringLiteral("GoodsBar")));
    cbbPlace->setEditText(r.text(QStringLiteral("StrDef3")));
    edtRemark->setText(r.text(QStringLiteral("GoodsRemark")));
    edtSaleRemark->setText(r.text(QStringLiteral("StrDef2")));
    edtPic->setText(r.text(QStringLiteral("GoodsPic")));
    const int decimals = GoodsRules::priceDecimals(r.value(QStringLiteral("IntDef1")));
    spnDecimals->setValue(r.isEmpty(QStringLiteral("IntDef1")) ? 2 : int(r.value(QStringLiteral("IntDef1")).toLongLong()));
    // The decimals are set before the prices go in, so each price is shown in the item's own
    // format.
    for (NumberEdit* e : {edtPrice, edtWholesale, edtBigCustomer, edtLastPrice, edtCost})
        e->setDecimals(decimals);
    edtPoint->setValue(r.value(QStringLiteral("GoodsPoint")));
    edtPrice->setValue(r.value(QStringLiteral("GoodsPrice")));
    edtWholesale->setValue(r.value(QStringLiteral("RealDef1")));
    edtBigCustomer->setValue(r.value(QStringLiteral("DaySale")));
    edtStock->setValue(r.value(QStringLiteral("GoodsStock")));
    edtSaleAmount->setValue(r.value(QStringLiteral("SaleAmount")));
    edtRisky->setValue(r.value(QStringLiteral("riskyStock")));
    edtLastPrice->setValue(r.value(QStringLiteral("LastPrice")));
    edtCost->setValue(r.value(QStringLiteral("BuyNowPrice")));
    const QDateTime begin = r.value(QStringLiteral("BeginUpDate")).toDateTime();
    dtpBeginDate->setChecked(begin.isValid());
    // Without a stored date the box is unticked but stands on today, so ticking it offers today.
    // While it is unticked, readBoxes() stores no date.
    dtpBeginDate->setDate(begin.isValid() ? begin.date() : Clock::today());
    showTypeName();
    m_filling = false;
    // textChanged comes only when a text really differs, so the stock money and the picture are
    // brought up to date explicitly. This also covers a picture file that appeared or vanished
    // since the last display.
    stockValueChanged();
    pictureChanged();
    readBoxes();
    m_shown = m_record;
}

// Overwrites m_record with what the boxes hold, without checking it. A new field needs a line here
// and one in showRecord(): missing here, its edits are lost; missing there, the stored value is
// replaced by an empty box.
void TFEditGoodsLib::readBoxes()
{
    GoodsRecord& r = m_record;
    r.setValue(QStringLiteral("GoodsName"), edtGoodsName->text());
    r.setValue(QStringLiteral("GOODSPY"), edtGoodsPY->text());
    r.setValue(QStringLiteral("StrDef1"), edtSize->text());
    r.setValue(QStringLiteral("GoodsNo"), edtGoodsNo->text());
    r.setValue(QStringLiteral("GoodsUnit"), cbbUnit->currentText());
    r.setValue(QStringLiteral("GoodsBar"), edtGoodsBar->text());
    r.setValue(QStringLiteral("StrDef3"), cbbPlace->currentText());
    r.setValue(QStringLiteral("GoodsRemark"), edtRemark->text());
    r.setValue(QStringLiteral("StrDef2"), edtSaleRemark->text());
    r.setValue(QStringLiteral("GoodsPic"), edtPic->text());
    r.setValue(QStringLiteral("GoodsPoint"), edtPoint->value());
    r.setValue(QStringLiteral("GoodsPrice"), edtPrice->value());
    r.setValue(QStringLiteral("RealDef1"), edtWholesale->value());
    r.setValue(QStringLiteral("DaySale"), edtBigCustomer->value());
    r.setValue(QStringLiteral("GoodsStock"), edtStock->value());
    r.setValue(QStringLiteral("riskyStock"), edtRisky->value());
    r.setValue(QStringLiteral("LastPrice"), edtLastPrice->value());
    r.setValue(QStringLiteral("BuyNowPrice"), edtCost->value());
    r.setValue(QStringLiteral("IntDef1"), qlonglong(spnDecimals->value()));
    r.setValue(QStringLiteral("GoodsTypeId"), qlonglong(m_currentType));
    // The box knows days only, so the time is stored as midnight; an unticked box stores null.
    r.setValue(QStringLiteral("BeginUpDate"),
        dtpBeginDate->isChecked() ? QVariant(QDateTime(dtpBeginDate->date(), QTime(0, 0))) : QVariant());
}

// Has a side effect: m_record takes over the contents of the boxes before it is compared, column
// by column, with m_shown. GoodsRecord::sameValue() decides what counts as equal.
bool TFEditGoodsLib::hasUnsavedChanges()
{
    readBoxes();
    for (const GoodsRecord::ColumnRule& rule : GoodsRecord::rules()) {
        if (!GoodsRecord::sameValue(rule.name, m_record.value(rule.name), m_shown.value(rule.name)))
            return true;
    }
    return false;
}

QString TFEditGoodsLib::pictureText() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false as
    // long as the window has not been shown.
    return lblNoPic->isHidden() ? QString() : lblNoPic->text();
}

// Reads the name for m_currentType, not for the type in m_record, which lags behind a new choice
// until the next readBoxes().
void TFEditGoodsLib::showTypeName()
{
    const GoodsTypes::TypeRow type = GoodsTypes::read(db(), m_currentType);
    cbbGoodsType->setText(type.name);
}

// popup() returns at once, and the choice arrives later through nodeClicked. Closing the menu
// without a click leaves the type as it was. The menu deletes itself on closing, together with the
// tree.
void TFEditGoodsLib::chooseType()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* tree = new DbTreeView(menu);
    tree->setObjectName(QStringLiteral("treeGoodsType"));
    TreeTable::Layout layout = GoodsTypes::treeLayout();
    layout.orderField = QStringLiteral("GoodsTypeId");
    tree->bind(db(), layout);
    tree->reload(false);
    tree->expandAll();
    const int rows = int(tree->table().ids().size()) + 1;
    // Room for one row more than the tree has ids, at most 30, each one and a half text lines
    // high: 10 ids with 16 pixel text give 11 * 16 * 3 / 2 = 264 pixels.
    tree->setMinimumSize(cbbGoodsType->width(), qMin(rows, 30) * tree->fontMetrics().height() * 3 / 2);
    tree->setCurrentId(m_currentType);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(tree);
    menu->addAction(action);
    connect(tree, &DbTreeView::nodeClicked, this, [this, menu](int id) {
        m_currentType = id;
        showTypeName();
        menu->close();
    });
    menu->popup(cbbGoodsType->mapToGlobal(QPoint(0, cbbGoodsType->height())));
}

// Replaces the whole abbreviation at each change of the name, so one typed by hand lasts until the
// name is edited again. While a record is being filled in, the stored abbreviation must survive,
// hence the guard.
void TFEditGoodsLib::nameChanged()
{
    if (m_visible && !m_filling)
        edtGoodsPY->setText(transGB2PY(edtGoodsName->text()));
}

// Asks about a goods number already in the table, after leaving either the number or the pinyin
// box. Only new records are checked, since a saved item would find its own row. The user may keep
// the duplicate; otherwise the focus returns to the number.
void TFEditGoodsLib::goodsNoLeft()
{
    // The question takes the focus away, which can emit editingFinished again and call this
    // handler while the first question is still open. The flag stops the second one.
    static bool asking = false;
    const QString number = edtGoodsNo->text();
    if (asking || !m_record.isNew() || number.isEmpty() || !m_visible)
        return;
    if (!Db::scalar(db(), QStringLiteral("select exists (select 1 from S_GoodsLib where GoodsNo = ?)"), {number}).toInt())
        return;
    asking = true;
    const bool keep = Msg::question(QStringLiteral("该货号已存在，是否继续？"));
    asking = false;
    if (!keep)
        edtGoodsNo->setFocus();
}

// Based on the last purchase price, not on the cost: 20 in stock at 4.5 shows 90.00. It also runs
// while the boxes are being filled, with half of the values still old; showRecord() calls it again
// at the end.
void TFEditGoodsLib::stockValueChanged()
{
    const double value = SSWR(edtStock->number() * edtLastPrice->number());
    edtStockMoney->setText(QString::number(value, 'f', 2));
}

// Proposes the purchase price as the cost when there is none: a price of 12.5 with a cost of 0 or
// empty sets the cost to 12.5, while a cost of 11 stays.
void TFEditGoodsLib::lastPriceEntered()
{
    if (m_filling || edtLastPrice->value().isNull())
        return;
    if (edtCost->text().isEmpty() || edtCost->number() == 0)
        edtCost->setValue(edtLastPrice->value());
}

void TFEditGoodsLib::browseClick()
{
    const QString file = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("选择产品图片"), QString(),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png *.gif *.ico);;所有文件 (*)"), nullptr);
    // A cancelled dialog gives an empty name and keeps the present path. A new path reaches
    // pictureChanged() through textChanged.
    if (!file.isEmpty())
        edtPic->setText(file);
}

// Starts from the state without a picture, so each early return leaves the labels consistent. An
// empty path shows no message at all; a missing file and an unreadable one have their own texts.
// It runs for each typed character, so a half-typed path reads as a missing file.
void TFEditGoodsLib::pictureChanged()
{
    imgPic->clear();
    imgPic->setVisible(false);
    lblNoPic->setText(QStringLiteral("无图片"));
    lblNoPic->setVisible(true);
    lblClickPic->setVisible(false);
    const QString path = edtPic->text().trimmed();
    if (path.isEmpty()) {
        lblNoPic->setVisible(false);
        return;
    }
    if (!QFileInfo::exists(path)) {
        lblNoPic->setText(QStringLiteral("图片文件不存在"));
        return;
    }
    QImageReader reader(path);
    // Applies the rotation stored in the picture, as cameras write it; it must be set before
    // read().
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        lblNoPic->setText(QStringLiteral("不支持的图片格式"));
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.height() >= kPictureHeight)
        pixmap = pixmap.scaledToHeight(kPictureHeight, Qt::SmoothTransformation);
    imgPic->setPixmap(pixmap);
    imgPic->setVisible(true);
    lblNoPic->setVisible(false);
    lblClickPic->setVisible(true);
}

// Puts the focus on the box of the column a failed check names. The keys are lower case because
// the name is lowered before the lookup. A column without an entry does nothing, so a newly
// checked column needs one here.
void TFEditGoodsLib::focusColumn(const QString& column)
{
    const QHash<QString, QWidget*> boxes {
        {QStringLiteral("goodsname"), edtGoodsName},
        {QStringLiteral("goodsunit"), cbbUnit},
        {QStringLiteral("goodsprice"), edtPrice},
        {QStringLiteral("buynowprice"), edtCost},
        {QStringLiteral("realdef1"), edtWholesale},
        {QStringLiteral("daysale"), edtBigCustomer},
        {QStringLiteral("lastprice"), edtLastPrice},
        {QStringLiteral("goodspoint"), edtPoint},
        {QStringLiteral("goodsstock"), edtStock},
        {QStringLiteral("riskystock"), edtRisky},
        {QStringLiteral("goodsno"), edtGoodsNo},
        {QStringLiteral("goodspy"), edtGoodsPY},
        {QStringLiteral("strdef1"), edtSize},
        {QStringLiteral("goodsbar"), edtGoodsBar},
        {QStringLiteral("goodsremark"), edtRemark},
        {QStringLiteral("strdef2"), edtSaleRemark},
        {QStringLiteral("strdef3"), cbbPlace},
        {QStringLiteral("goodspic"), edtPic},
    };
    if (QWidget* w = boxes.value(column.toLower())) {
        w->setFocus();
        // What is there to mend, selected.
        if (auto* box = qobject_cast<QLineEdit*>(w))
            box->selectAll();
    }
}

// A failure is reported but does not stop the saving of the item.
void TFEditGoodsLib::savePickList(QComboBox* combo, const QString& fileName)
{
    QString error;
    if (!PickListEditor::keepTypedEntry(combo, appPath() + fileName, true, &error))
        Msg::error(error);
}

// The checks run in two halves so that the question about a missing cost comes at its place
// between them. Each false return leaves the window open with the input untouched, and canClose()
// relies on that.
bool TFEditGoodsLib::saveGoods()
{
    readBoxes();
    const GoodsRules::Fault first = GoodsRules::checkBeforeCost(m_record);
    if (!first.isNone()) {
        Msg::warning(first.message);
        focusColumn(first.column);
        return false;
    }
    // Yes means going back to the cost box; No saves without a cost.
    if (!m_profitChk && GoodsRules::isCostMissing(edtCost->value())
        && Msg::question(QStringLiteral("您没有填写成本单价，利润统计数据将不准确，返回检查吗？"))) {
        edtCost->setFocus();
        return false;
    }
    const GoodsRules::Fault second = GoodsRules::checkFromCost(m_record);
    if (!second.isNone()) {
        Msg::warning(second.message);
        focusColumn(second.column);
        return false;
    }
    // The lists are touched only after the checks have passed, so a refused item adds nothing to
    // them. They are written before the database, though, and stay changed if that save fails.
    savePickList(cbbUnit, kUnitFile);
    savePickList(cbbPlace, kPlaceFile);
    // The defaults go into m_record alone; the boxes get them from showRecord() after the save,
    // which also takes the new baseline.
    GoodsRules::fillDefaults(m_record);
    const GoodsRules::SaveResult saved = GoodsRules::save(db(), m_record);
    if (!saved.saved) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + saved.error);
        return false;
    }
    Msg::info(QStringLiteral("保存完成！"));
    m_result = mrOk;
    showRecord();
    // Done for items opened through EditState() and only with a cost filled in. The item is
    // already written at this point, so a failure here is reported and the save still counts as
    // done.
    if (m_openedForEdit && !GoodsRules::isCostMissing(m_record.value(QStringLiteral("BuyNowPrice")))) {
        const ShopLedger::BackfillResult filled
            = ShopLedger::backfillCost(db(), m_record.goodsLibId(), m_record.number(QStringLiteral("BuyNowPrice")));
        if (!filled.ok)
            Msg::plain(QStringLiteral("更新销售明细：") + filled.error);
    }
    return true;
}

// The append button is visible only when entering new items, so a saved item closes right after
// saving. Closing raises no question, because saveGoods() has just renewed the baseline.
void TFEditGoodsLib::saveClick()
{
    if (!saveGoods())
        return;
    if (BB_Append->isVisible() && Msg::question(QStringLiteral("继续录入新记录吗？"))) {
        appendClick();
        return;
    }
    close();
}

bool TFEditGoodsLib::canClose()
{
    if (!hasUnsavedChanges())
        return true;
    switch (Msg::box(QStringLiteral("商品资料已经被修改，是否保存？"), MsgIcon::Question, MsgButtons::YesNoCancel)) {
    case mrYes:
        // A save that fails or is sent back by a check keeps the window open.
        return saveGoods();
    case mrNo:
        return true;
    default:
        return false;
    }
}

// The filter goes on the application, so it sees a key before the box that has the focus.
// m_visible opens the handlers that have to ignore the filling done before the window appeared.
void TFEditGoodsLib::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    m_visible = true;
    // The Enter that opened the window may still be on its way: Enter does nothing here until a key is let go.
    m_swallowEnter = true;
    qApp->installEventFilter(this);
}

bool TFEditGoodsLib::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgPic && event->type() == QEvent::MouseButtonRelease) {
        if (!edtPic->text().trimmed().isEmpty())
            FileDialogs::instance()->openDocument(edtPic->text().trimmed());
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return FormBase::eventFilter(watched, event);
    // The application filter receives the events of other windows too. Keys for dialogs, menus and
    // objects that are not widgets go to the base class untouched.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return FormBase::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (event->type() == QEvent::KeyRelease) {
        // Letting go of whichever key ends the waiting, so the next Enter works normally.
        m_swallowEnter = false;
        return false;
    }
    if (enter && m_swallowEnter)
        return true;
    // Enter moves on to the next box, as in every edit window.
    if (enter && !qobject_cast<QPushButton*>(widget) && key->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return true;
    }
    // Enter on a button or with a modifier, and the other keys, go on to the widget itself.
    return false;
}

void TFEditGoodsLib::purchasesClick()
{
    // Like the sale lines, purchases can be listed only for an item that has an id.
    if (m_record.goodsLibId() <= 0)
        return;
    auto* lines = new TFSearchGoodsBuy(this);
    lines->setGoodsLibId(QString::number(m_record.goodsLibId()));
    lines->ShowModal();
}

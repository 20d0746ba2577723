/*
 * Runs the sales entry window, from an empty sale through its saving to the later changes of the
 * stored one. SaleAppend starts a new sale and EditState opens a stored one through reloadSaved;
 * m_saved tells the two states apart, and the commands test it before they act. SaleLinesModel
 * holds the lines, and its signals drive the goods lookups and the amounts shown, while typed
 * texts, the goods picker and bar codes end in fillLineItem. SaveSale checks the entry, hands a
 * draft to SaleSave and reads the stored row back. After that, changes go through ShopLedger or
 * through doors, openers registered from outside and shared by the windows of this class.
 */
#include "shop/EditGoodsSale.h"

#include "core/MainUnit.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/HowSendList.h"
#include "platform/NotProvided.h"
#include "platform/PickListEditor.h"
#include "platform/SaleList.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"
#include "shop/AppendSimpleUser.h"
#include "shop/BillStyle.h"
#include "shop/CalDiscount.h"
#include "shop/EntryKeys.h"
#include "shop/EntryLineDelegate.h"
#include "shop/EntryRefusal.h"
#include "shop/ManGoodsLib.h"
#include "shop/QuickSCustom.h"
#include "shop/RetailSetup.h"
#include "shop/SaveConfirm.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/ShowCustomSaleList.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleGoods.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleNumbers.h"
#include "shop/logic/SaleSave.h"
#include "shop/logic/ShopLedger.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

// The constructor points this at the newest window. As a QPointer it turns null by itself when
// that window is destroyed, so a reader has to test it before use.
QPointer<TFEditGoodsSale> FEditGoodsSale;

namespace {

using Col = SaleLinesModel::Column;

// These names are appended directly to ShopContext::appPath(), with no separator put between, so
// the path has to end with one.
const QString kSendFile = QStringLiteral("saleSend.ini");
const QString kPayFile = QStringLiteral("salePay.ini");
const QString kRPStyleFile = QStringLiteral("RPStyle.ini");
// Compared as text with the card kind of the customer or of the stored sale. A match shows the
// card panel and lets deductClick go on.
const QString kCardDeduction = QStringLiteral("充值扣款");

// The openers live in a function-local static, built at the first call, so they can be registered
// before a window exists and serve each window opened later. A door without an entry makes
// doorClick return without doing anything.
QHash<TFEditGoodsSale::Door, std::function<bool(TFEditGoodsSale&)>>& doors()
{
    static QHash<TFEditGoodsSale::Door, std::function<bool(TFEditGoodsSale&)>> registered;
    return registered;
}

// One scanner for the whole program run: setKeyClock can set its clock before a window exists, and
// the EntryKeys of each window gets this same object.
EntryScanner& scanner()
{
    static EntryScanner s;
    return s;
}

QSqlDatabase db()
{
    return ShopContext::db();
}

// Format 'f' keeps large amounts out of exponent notation and fixes two decimals: 1234567.5 gives
// "1234567.50" and 0 gives "0.00".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Auto-default is switched off because in a Qt dialog such a button takes the Enter key, which in
// this window moves through the cells of the grid. The object name is what findChild and style
// rules go by.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Changes nothing but the Base colour, so the text stays as readable as before. Both colours come
// from the application palette and not from the widget, so repeated calls or a switch back and
// forth cannot drift from the normal look.
void setGrey(QWidget* w, bool grey)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, grey ? QApplication::palette().color(QPalette::Window)
                                    : QApplication::palette().color(QPalette::Base));
    w->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

TFEditGoodsSale::TFEditGoodsSale(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditGoodsSale"));
    setWindowTitle(QStringLiteral("商品销售登记"));
    FEditGoodsSale = this;
    // The model has to exist before buildUi, as buildGrid sets it on the grid and connects its
    // signals.
    m_lines = new SaleLinesModel(this);
    buildUi();
    loadPickLists();
    loadStyles();
    connectCommands();
    // Comes after buildUi because it takes the grid's view and the two date boxes, which are
    // created there. Until this line m_keys is null, and eventFilter allows for that.
    m_keys = std::make_unique<EntryKeys>(
        this, *this, m_grid->view(), m_lines, QList<DateTimeBox*> {dtpSaleDate, dtpSendDate}, scanner());
    // Built last, since it keeps working with m_keys. The entryRefused connection made in
    // buildGrid uses m_refusal without a test, so no entry may be refused before the constructor
    // has ended.
    m_refusal = std::make_unique<EntryRefusal>(*m_keys, *this, m_grid->view(), m_lines);
}

// Takes the application-wide filter away for a window destroyed without passing through canClose.
// The global pointer is emptied only if it still names this window, as a later window may have
// taken it over.
TFEditGoodsSale::~TFEditGoodsSale()
{
    qApp->removeEventFilter(this);
    if (FEditGoodsSale == this)
        FEditGoodsSale = nullptr;
}

// Registers the opener for a door; a second call for the same door replaces the first. The opener
// gets the window and returns true when something was changed, upon which doorClick reads the sale
// again.
void TFEditGoodsSale::setDoor(Door door, std::function<bool(TFEditGoodsSale&)> open)
{
    doors().insert(door, std::move(open));
}

// Empties the registry that the windows share, so the doors of windows already open go as well.
void TFEditGoodsSale::clearDoors()
{
    doors().clear();
}

// Replaces the time source of the shared scanner, so the change reaches the windows already open
// too.
void TFEditGoodsSale::setKeyClock(std::function<qint64()> clock)
{
    scanner().clock = std::move(clock);
}

void TFEditGoodsSale::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMaster());
    auto* title = new QLabel(QStringLiteral("销售商品明细　　【小提示：支持条码扫描】"), this);
    title->setObjectName(QStringLiteral("lblGridTitle"));
    layout->addWidget(title);
    // Has to run before the next line, because it creates m_grid. The stretch of 1 given there
    // hands the spare height to the grid, while the other rows keep their own.
    buildGrid();
    layout->addWidget(m_grid, 1);
    auto* tips = new QLabel(QStringLiteral("小提示：在销售商品明细表中按回车键，焦点移到下一单元格。最后一单元格按回车，"
                                           "插入一新记录。\n下箭头也可插入一新记录。或者在上面的销售明细表中，按右键，"
                                           "在弹出菜单中选择删除或新增记录。"),
        this);
    tips->setObjectName(QStringLiteral("lblTips"));
    layout->addWidget(tips);
    layout->addWidget(buildBottom());
    resize(1000, 700);
}

// Lays the header out on a grid of six columns, used as label and box pairs in the upper rows and
// spanned by the wider rows below. The boxes are kept in members, and the caller puts the returned
// panel into the window.
QWidget* TFEditGoodsSale::buildMaster()
{
    auto* master = new QWidget(this);
    master->setObjectName(QStringLiteral("pnlMaster"));
    auto* grid = new QGridLayout(master);
    grid->setContentsMargins(0, 0, 0, 0);

    E_SaleNo = ShopWidgets::readOnlyBox(master, "E_SaleNo");
    dtpSaleDate = new DateTimeBox(master, DateTimeBox::Mode::DateTime);
    dtpSaleDate->setObjectName(QStringLiteral("dtpSaleDate"));
    E_Operator = ShopWidgets::readOnlyBox(master, "E_Operator");
    grid->addWidget(new QLabel(QStringLiteral("销售单号"), master), 0, 0);
    grid->addWidget(E_SaleNo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("销售日期"), master), 0, 2);
    grid->addWidget(dtpSaleDate, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("录入员"), master), 0, 4);
    grid->addWidget(E_Operator, 0, 5);

    BB_Custom = button(master, "BB_Custom", QStringLiteral("客户"));
    BB_Custom->setFlat(true);
    BB_Custom->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    BB_Custom->setCursor(Qt::PointingHandCursor);
    E_Custom = ShopWidgets::readOnlyBox(master, "E_Custom");
    BB_SelectCustom = button(master, "BB_SelectCustom", QStringLiteral("选择客户"));
    BB_QuickSelect = button(master, "BB_QuickSelect", QStringLiteral("快选&K"));
    BB_AppendUser = button(master, "BB_AppendUser", QStringLiteral("录入新客户"));
    E_NowPoint = ShopWidgets::readOnlyBox(master, "E_NowPoint");
    E_NodeName = ShopWidgets::readOnlyBox(master, "E_NodeName");
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(E_Custom, 1);
    customerRow->addWidget(BB_SelectCustom);
    customerRow->addWidget(BB_QuickSelect);
    customerRow->addWidget(BB_AppendUser);
    grid->addWidget(BB_Custom, 1, 0);
    grid->addLayout(customerRow, 1, 1, 1, 3);
    auto* pointsRow = new QHBoxLayout;
    pointsRow->addWidget(new QLabel(QStringLiteral("现有积分"), master));
    pointsRow->addWidget(E_NowPoint);
    grid->addLayout(pointsRow, 1, 4, 1, 1);
    auto* nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(QStringLiteral("客户所属目录"), master));
    nodeRow->addWidget(E_NodeName);
    grid->addLayout(nodeRow, 1, 5, 1, 1);

    rgPriceType = new QButtonGroup(master);
    auto* priceBox = new QGroupBox(master);
    priceBox->setObjectName(QStringLiteral("rgPriceType"));
    auto* priceRow = new QHBoxLayout(priceBox);
    priceRow->setContentsMargins(4, 0, 4, 0);
    const char* const typeNames[] = {"rbRetail", "rbWhole", "rbBig"};
    const char* const typeTexts[] = {"零售", "批发", "大客户"};
    // The loop index becomes the button id and with it the price type used throughout: 0 for 零售, 1
    // for 批发, 2 for 大客户. The order of the two arrays must therefore not change, as the number is
    // stored with the sale.
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(typeTexts[i]), priceBox);
        rb->setObjectName(QString::fromLatin1(typeNames[i]));
        rgPriceType->addButton(rb, i);
        priceRow->addWidget(rb);
    }
    BB_RetailSetup = button(master, "BB_RetailSetup", QStringLiteral("设置"));
    priceRow->addWidget(BB_RetailSetup);
    grid->addWidget(priceBox, 2, 0, 1, 2);

    // NoInsert keeps Qt from adding a typed text to the list at Enter. New texts join the lists in
    // SaveSale instead, through PickListEditor::keepTypedEntry, which writes the file too.
    const auto combo = [master](const char* name) {
        auto* c = new QComboBox(master);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    BB_HowSend = button(master, "BB_HowSend", QStringLiteral("送货方式"));
    cbbHowSend = combo("cbbHowSend");
    BB_HowPay = button(master, "BB_HowPay", QStringLiteral("付款方式"));
    cbbHowPay = combo("cbbHowPay");
    BB_SaleName = button(master, "BB_SaleName", QStringLiteral("业务归属"));
    cbbSaleName = combo("cbbSaleName");
    auto* waysRow = new QHBoxLayout;
    for (auto [b, c] : {std::pair<QPushButton*, QComboBox*> {BB_HowSend, cbbHowSend}, {BB_HowPay, cbbHowPay},
             {BB_SaleName, cbbSaleName}}) {
        waysRow->addWidget(b);
        waysRow->addWidget(c, 1);
    }
    grid->addLayout(waysRow, 2, 2, 1, 4);

    lblInvoiceDate = new QLabel(QStringLiteral("开票日期"), master);
    lblInvoiceDate->setObjectName(QStringLiteral("lblInvoiceDate"));
    dtpInvoiceDate = new DateTimeBox(master, DateTimeBox::Mode::Date);
    dtpInvoiceDate->setObjectName(QStringLiteral("dtpInvoiceDate"));
    lblContractNo = new QLabel(QStringLiteral("合同编号"), master);
    lblContractNo->setObjectName(QStringLiteral("lblContractNo"));
    edtContractNo = new QLineEdit(master);
    edtContractNo->setObjectName(QStringLiteral("edtContractNo"));
    edtContractNo->setMaxLength(255);
    edtRemark = new QLineEdit(master);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    edtRemark->setMaxLength(255);
    grid->addWidget(lblInvoiceDate, 3, 0);
    grid->addWidget(dtpInvoiceDate, 3, 1);
    grid->addWidget(lblContractNo, 3, 2);
    grid->addWidget(edtContractNo, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("备注"), master), 3, 4);
    grid->addWidget(edtRemark, 3, 5);

    BB_SendDate = button(master, "BB_SendDate", QStringLiteral("完成收款日期"));
    dtpSendDate = new DateTimeBox(master, DateTimeBox::Mode::DateTime);
    dtpSendDate->setObjectName(QStringLiteral("dtpSendDate"));
    lblPaidState = new QLabel(QStringLiteral("已完成"), master);
    lblPaidState->setObjectName(QStringLiteral("lblPaidState"));
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(dtpSendDate, 1);
    paidRow->addWidget(lblPaidState);
    grid->addWidget(BB_SendDate, 4, 0);
    grid->addLayout(paidRow, 4, 1);
    E_SaleMoney = ShopWidgets::readOnlyBox(master, "E_SaleMoney");
    E_Recieve = ShopWidgets::readOnlyBox(master, "E_Recieve");
    lblNotRecieve = new QLabel(QStringLiteral("未收金额"), master);
    lblNotRecieve->setObjectName(QStringLiteral("lblNotRecieve"));
    E_NotRecieve = ShopWidgets::readOnlyBox(master, "E_NotRecieve");
    auto* amountsRow = new QHBoxLayout;
    amountsRow->addWidget(new QLabel(QStringLiteral("销售金额"), master));
    amountsRow->addWidget(E_SaleMoney);
    amountsRow->addWidget(new QLabel(QStringLiteral("已收金额"), master));
    amountsRow->addWidget(E_Recieve);
    amountsRow->addWidget(lblNotRecieve);
    amountsRow->addWidget(E_NotRecieve);
    grid->addLayout(amountsRow, 4, 2, 1, 4);

    BB_EditMaster = button(master, "BB_EditMaster", QStringLiteral("修改"));
    BB_SaveMaster = button(master, "BB_SaveMaster", QStringLiteral("保存修改"));
    auto* help = button(master, "BB_Help", QStringLiteral("?"));
    help->setToolTip(QStringLiteral(
        "录入新客户按钮用于快速录入新客户主要信息，如果需要录入新客户详细信息，请在客户管\r\n"
        "理或者销售登记窗口中点选择客户按钮后弹出的客户列表中右键点新增。修改和保存修改按\r\n"
        "钮用于修改已保存的销售单的主表数据（销售商品明细列表之上的部分），如果要修改商品\r\n"
        "明细，请在销售商品明细列表中（该窗口的下半部分）右键进行修改。"));
    BB_Receipts = button(master, "BB_Receipts", QStringLiteral("收款明细"));
    BB_Fee = button(master, "BB_Fee", QStringLiteral("费用(0元)"));
    // The card boxes and the deduction button sit on a panel of their own, so a single setVisible
    // shows or hides them together.
    pnlCard = new QWidget(master);
    pnlCard->setObjectName(QStringLiteral("pnlCard"));
    E_CardKind = ShopWidgets::readOnlyBox(pnlCard, "E_CardKind");
    E_RemainMoney = ShopWidgets::readOnlyBox(pnlCard, "E_RemainMoney");
    E_DecMoney = ShopWidgets::readOnlyBox(pnlCard, "E_DecMoney");
    BB_Deduct = button(pnlCard, "BB_Deduct", QStringLiteral("扣款"));
    auto* cardRow = new QHBoxLayout(pnlCard);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->addWidget(new QLabel(QStringLiteral("会员卡类型"), pnlCard));
    cardRow->addWidget(E_CardKind);
    cardRow->addWidget(new QLabel(QStringLiteral("目前剩余金额"), pnlCard));
    cardRow->addWidget(E_RemainMoney);
    cardRow->addWidget(new QLabel(QStringLiteral("所扣金额"), pnlCard));
    cardRow->addWidget(E_DecMoney);
    cardRow->addWidget(BB_Deduct);
    auto* doorsRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*> {BB_EditMaster, BB_SaveMaster, help, BB_Receipts, BB_Fee})
        doorsRow->addWidget(w);
    doorsRow->addStretch();
    doorsRow->addWidget(pnlCard);
    grid->addLayout(doorsRow, 5, 0, 1, 6);

    auto* paidTip = new QLabel(
        QStringLiteral("小提示：“完成收款日期”是判断是否完成收款的标识，为空，即为未收款。保存后不可修改。后期收款时，"
                       "点“收款明细”按钮，录入收款金额即可，当销售金额等于已收金额时，“完成收款日期”自动填充为当前日期。"),
        master);
    paidTip->setWordWrap(true);
    grid->addWidget(paidTip, 6, 0, 1, 6);
    // Columns 1, 3 and 5 hold the boxes and share the spare width; the label columns keep the
    // width of their texts.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    return master;
}

// Builds the grid, its footer and its context menu and connects the model. The view keeps an
// EntryLineDelegate for good: commitEditor and WMSaleBarcode cast to that type without a check.
void TFEditGoodsSale::buildGrid()
{
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_lines);
    QTableView* view = m_grid->view();
    view->setItemDelegate(new EntryLineDelegate(view));
    // Single cells are selected and not whole rows, because entry goes cell by cell and goToCell
    // sets one current cell.
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // setNewSaleState sets these same triggers again after setSavedState has taken them away, so a
    // change here has to be made there too.
    view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setFooterRowCount(1);
    // The footer is addressed by column title and not by index, so the titles have to come from
    // SaleLinesModel::columnTitle, as they do here.
    m_grid->setFooter(SaleLinesModel::columnTitle(Col::ColSize), DataGrid::FooterKind::Text, QStringLiteral("总计"));
    for (int c : {Col::ColQuantity, Col::ColMoney, Col::ColPoints})
        m_grid->setFooter(SaleLinesModel::columnTitle(c), DataGrid::FooterKind::Sum);
    // One width for each column in the order of the Column enum. A column added to the enum
    // without a width here would get 0 and be invisible, as missing array values are zero; a width
    // too many does not compile.
    const int widths[Col::ColumnCount] = {44, 90, 160, 90, 50, 70, 70, 50, 80, 60, 120, 70};
    for (int c = 0; c < Col::ColumnCount; ++c)
        view->horizontalHeader()->resizeSection(c, widths[c]);

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("pmGrid"));
    // Takes a member function or a lambda as the slot. The object name matters: showGridMenu finds
    // the entries by it when it shows and enables them.
    const auto action = [this](const char* name, const QString& text, auto slot) {
        QAction* a = m_gridMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action("N_Append", QStringLiteral("新增"), &TFEditGoodsSale::appendLineClick);
    action("N_Delete", QStringLiteral("删除"), &TFEditGoodsSale::deleteLineClick);
    action("N_MultSelect", QStringLiteral("多选"), &TFEditGoodsSale::multiSelectClick);
    // The last three entries work on a stored sale, and the first three on a new one. showGridMenu
    // makes one group visible at a time.
    action("N_AppendSaved", QStringLiteral("追加销售商品"), [this] { doorClick(Door::AppendLine); });
    action("N_ChangeSaved", QStringLiteral("修改已销售商品"), [this] { doorClick(Door::ChangeLine); });
    action("N_DeleteSaved", QStringLiteral("删除已销售商品"), &TFEditGoodsSale::deleteSavedLineClick);

    connect(view, &QWidget::customContextMenuRequested, this, &TFEditGoodsSale::showGridMenu);
    // Connected after the model was set, because a Qt view has no selection model before that.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { currentCellChanged(current.row(), current.column()); });
    connect(m_lines, &SaleLinesModel::goodsTextEntered, this, &TFEditGoodsSale::goodsTextEntered);
    // The lambda reads m_refusal when the signal comes and not now, as that object is created only
    // at the end of the constructor.
    connect(m_lines, &SaleLinesModel::entryRefused, this,
        [this](int row, int column, const QString& message, const QString& typed) {
            m_refusal->refused(row, column, message, typed);
        });
    connect(m_lines, &SaleLinesModel::totalsChanged, this, &TFEditGoodsSale::totalsChanged);
}

QWidget* TFEditGoodsSale::buildBottom()
{
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    auto* styleLabel = button(bottom, "lblStyle", QStringLiteral("默认报表"));
    styleLabel->setFlat(true);
    styleLabel->setCursor(Qt::PointingHandCursor);
    styleLabel->setToolTip(QStringLiteral("点击设置报表文字说明"));
    // Connected here and not in connectCommands, because this button is a local variable and not a
    // member.
    connect(styleLabel, &QPushButton::clicked, this, &TFEditGoodsSale::billStyleClick);
    // Stays empty until loadStyles fills it, which the constructor calls after buildUi.
    cbbStyle = new QComboBox(bottom);
    cbbStyle->setObjectName(QStringLiteral("cbbStyle"));
    BB_Discount = button(bottom, "BB_Discount", QStringLiteral("批量折扣"));
    BB_QuickHelp = button(bottom, "BB_QuickHelp", QStringLiteral("如何快速录入销售商品"));
    BB_Tools = button(bottom, "BB_Tools", QStringLiteral("小工具"));
    BB_PrintSetup = button(bottom, "BB_PrintSetup", QStringLiteral("打印设置"));
    BB_Preview = button(bottom, "BB_Preview", QStringLiteral("打印预览"));
    BB_Print = button(bottom, "BB_Print", QStringLiteral("打印(&P)"));
    BB_SavePrint = button(bottom, "BB_SavePrint", QStringLiteral("保存并打印F9"));
    BB_Save = button(bottom, "BB_Save", QStringLiteral("保存(&S)"));
    BB_Close = button(bottom, "BB_Close", QStringLiteral("关闭(&X)"));
    row->addWidget(styleLabel);
    row->addWidget(cbbStyle);
    row->addWidget(BB_Discount);
    row->addStretch();
    for (QPushButton* b : {BB_QuickHelp, BB_Tools, BB_PrintSetup, BB_Preview, BB_Print, BB_SavePrint, BB_Save,
             BB_Close})
        row->addWidget(b);
    return bottom;
}

void TFEditGoodsSale::connectCommands()
{
    connect(BB_Custom, &QPushButton::clicked, this, &TFEditGoodsSale::customerClick);
    connect(BB_SelectCustom, &QPushButton::clicked, this, &TFEditGoodsSale::customerClick);
    connect(BB_QuickSelect, &QPushButton::clicked, this, &TFEditGoodsSale::quickPickClick);
    connect(BB_AppendUser, &QPushButton::clicked, this, &TFEditGoodsSale::newCustomerClick);
    // idClicked comes from a click of the user and not from setChecked, so setPriceTypeChoice can
    // move the mark without running priceTypeClicked.
    connect(rgPriceType, &QButtonGroup::idClicked, this, &TFEditGoodsSale::priceTypeClicked);
    connect(BB_RetailSetup, &QPushButton::clicked, this, &TFEditGoodsSale::retailSetupClick);
    connect(BB_HowSend, &QPushButton::clicked, this, [this] {
        TFHowSendList::editComboList(this, cbbHowSend, kSendFile, QStringLiteral("编辑送货方式"));
    });
    connect(BB_HowPay, &QPushButton::clicked, this, [this] {
        TFHowSendList::editComboList(this, cbbHowPay, kPayFile, QStringLiteral("编辑付款方式"));
    });
    connect(BB_SaleName, &QPushButton::clicked, this, [this] { TFSaleList::editComboList(this, cbbSaleName); });
    connect(BB_SendDate, &QPushButton::clicked, this, &TFEditGoodsSale::paidSetupClick);
    connect(dtpSendDate, &DateTimeBox::edited, this, &TFEditGoodsSale::paidDateChanged);
    connect(BB_EditMaster, &QPushButton::clicked, this, &TFEditGoodsSale::editMasterClick);
    connect(BB_SaveMaster, &QPushButton::clicked, this, &TFEditGoodsSale::saveMasterClick);
    connect(BB_Receipts, &QPushButton::clicked, this, [this] { doorClick(Door::Receipts); });
    connect(BB_Fee, &QPushButton::clicked, this, [this] { doorClick(Door::Fees); });
    connect(BB_Deduct, &QPushButton::clicked, this, &TFEditGoodsSale::deductClick);
    connectPrinting();
    connectTools();
    connect(BB_Discount, &QPushButton::clicked, this, &TFEditGoodsSale::batchDiscountClick);
    connect(BB_Save, &QPushButton::clicked, this, [this] { SaveSale(false); });
    connect(BB_Close, &QPushButton::clicked, this, &QWidget::close);
    // The activated signal reports a choice of the user. Indexes set by loadStyles or by the price
    // type defaults do not raise it and so leave the remembered style in RPStyle.ini as it is.
    connect(cbbStyle, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_visible && index >= 0)
            IniFile(ShopContext::appPath() + kRPStyleFile)
                .writeInteger(QStringLiteral("RPStyleSetp"), QStringLiteral("DefaultStyle"), index);
    });
    // Set on the two edit fields themselves, so their events are seen even before showEvent
    // installs the application-wide filter.
    for (DateTimeBox* box : {dtpSaleDate, dtpSendDate})
        box->lineEdit()->installEventFilter(this);
}

void TFEditGoodsSale::loadPickLists()
{
    const QString app = ShopContext::appPath();
    PickListEditor::loadItems(cbbHowSend, app + kSendFile);
    PickListEditor::loadItems(cbbHowPay, app + kPayFile);
    PickListEditor::loadItems(cbbSaleName, app + TFSaleList::kFileName);
    // Sorted after loading; the send and pay lists keep the order of their files.
    cbbSaleName->model()->sort(0);
    // An editable combo box takes its first item as its text when items are added. Emptying it
    // keeps that first entry from being stored as though the user had chosen it.
    for (QComboBox* c : {cbbHowSend, cbbHowPay, cbbSaleName})
        c->setEditText(QString());
}

// Fills the style list at creation and again after the bill styles were edited. The first time it
// selects the remembered index, later it keeps the selected one as far as the new list allows.
void TFEditGoodsSale::loadStyles()
{
    const QString app = ShopContext::appPath();
    // Read before the list is cleared, which sets the index to -1. A value of -1 here means the
    // first filling.
    const int index = cbbStyle->currentIndex();
    // The flag is put back to its former value at the end and not simply to false, so a call made
    // while the window is loading does not end that state early.
    const bool loading = m_loading;
    m_loading = true;
    cbbStyle->clear();
    cbbStyle->addItems(BillStyles::saleList(app));
    if (index >= 0) {
        // A list that became shorter falls back to its last entry: index 4 with 3 styles left
        // gives 2.
        cbbStyle->setCurrentIndex(std::min(index, cbbStyle->count() - 1));
    } else {
        const IniFile remembered(app + kRPStyleFile);
        const int last = remembered.fileExists()
            ? remembered.readInteger(QStringLiteral("RPStyleSetp"), QStringLiteral("DefaultStyle"), 0)
            : 0;
        // A remembered index outside the list gives the first style: 5 with only 4 styles present
        // becomes 0.
        cbbStyle->setCurrentIndex(last >= 0 && last < cbbStyle->count() ? last : 0);
    }
    m_loading = loading;
}

// ---------------------------------------------------------------------------------------------------------------
// A new sale, a saved sale, the customer

void TFEditGoodsSale::SaleAppend(const QString& sCustomId)
{
    // Resets the window to a new sale, in a fixed order: empty lines and boxes, then defaults and
    // customer, then the provisional number, the first line and the paid date, and last the
    // picture of the untouched entry. An empty customer id starts the sale without a customer.
    m_loading = true;
    m_saved = false;
    m_editingMaster = false;
    m_refusal->clear();
    m_customer = {};
    m_lines->clear();
    m_lines->setReadOnly(false);
    m_lines->setPriceFormat(QStringLiteral("0.00"));
    dtpSaleDate->setDateTime(Clock::now());
    E_Operator->setText(ShopContext::userName());
    dtpInvoiceDate->setDateTime({});
    edtContractNo->clear();
    edtRemark->clear();
    m_priceType = 0;
    // The retail defaults go in first and those of the customer's price type over them. A
    // wholesale customer without a default way of payment thus keeps the retail one, and so does a
    // type 2 customer, for whom applyPriceTypeDefaults returns early.
    applyPriceTypeDefaults(0);
    if (!sCustomId.trimmed().isEmpty()) {
        bool ok = false;
        const int id = sCustomId.trimmed().toInt(&ok);
        QString error;
        // An id that is no number is passed over without a message, and so is a failed load that
        // gives no error text. The sale then goes on with the retail defaults.
        if (ok && SaleCustomer::load(db(), id, &m_customer, &error)) {
            m_priceType = m_customer.priceType;
            applyPriceTypeDefaults(m_priceType);
        } else if (!error.isEmpty()) {
            Msg::error(error);
        }
    }
    // The display settings of the retail type come last and so win over a wholesale customer's bill style.
    applyDisplaySettings(0);
    setPriceTypeChoice(m_priceType);
    showCustomer();
    QString error;
    // m_saleNo stays empty until the sale is stored. The number shown is provisional, and SaveSale
    // takes the real one from the result of the save. An error in finding it goes to the tooltip
    // and does not stop the entry.
    m_saleNo.clear();
    E_SaleNo->setText(SaleNumbers::provisional(db(), Clock::today(), &error));
    E_SaleNo->setToolTip(error);
    // Entry starts on a line already there, so the cursor can be put on its goods number at once.
    m_lines->appendLine();
    goToCell(0, Col::ColGoodsNo);

    // The paid state of a new sale.
    if (ShopContext::denied("L21")) {
        // Without the right L21 the date is empty and locked, so the sale is entered as unpaid: an
        // empty date is what draft passes on and what totalsChanged counts as nothing received.
        dtpSendDate->setDateTime({});
        dtpSendDate->setEnabled(false);
        setGrey(dtpSendDate->lineEdit(), true);
    } else {
        // setSavedState disables this box, so a new sale has to enable it again.
        dtpSendDate->setEnabled(true);
        dtpSendDate->setDateTime(TFSaveConfirm::salesStartUnpaid(ShopContext::appPath()) ? QDateTime() : Clock::now());
    }
    m_loading = false;
    setNewSaleState();
    // Called by hand so that the paid label and the amounts fit the date just set. It reaches
    // totalsChanged because m_saved is false by now.
    paidDateChanged();
    // Must stay the last step. A box filled after it would look like input of the user, and
    // canClose would then ask about a sale nobody has touched.
    m_freshState = entryState();
}

// Joins what the user can enter into one text, which canClose compares with the text taken at the
// start. Sale number and operator are left out, as the user does not enter them.
QString TFEditGoodsSale::entryState() const
{
    QStringList state {QString::number(m_customer.customId), QString::number(m_priceType), dtpSaleDate->text(),
        dtpSendDate->text(), dtpInvoiceDate->text(), cbbHowPay->currentText(), cbbHowSend->currentText(),
        cbbSaleName->currentText(), edtRemark->text(), edtContractNo->text()};
    for (const SaleEntryLine& l : m_lines->lines()) {
        // Each line adds its values even when it is empty, so one more blank line already counts
        // as a change. The quantityEmpty flag keeps a blank quantity apart from an entered 0.
        state << QString::number(l.goodsLibId) << QString::number(l.quantity) << QString::number(int(l.quantityEmpty))
              << l.price.toString() << l.discount.toString() << QString::number(l.money) << QString::number(l.points)
              << l.remark;
    }
    // The separator is a control character that is hardly ever typed. It keeps neighbouring values
    // apart: "1" and "23" give another text than "12" and "3".
    return state.join(QChar(0x1f));
}

bool TFEditGoodsSale::EditState(const QString& userTableId)
{
    // Both members are set before the read, because reloadSaved queries by m_saleNo and
    // showCustomer and totalsChanged behave by m_saved. If the sale cannot be read, the number is
    // emptied again and the caller gets false.
    m_saleNo = userTableId;
    m_saved = true;
    if (!reloadSaved()) {
        m_saleNo.clear();
        return false;
    }
    applyDisplaySettings(m_priceType);
    setSavedState();
    return true;
}

// Fills the window from the stored sale; used to open it and again after each change to it. On a
// failed query or a missing row it reports that and returns false before a box was touched.
bool TFEditGoodsSale::reloadSaved()
{
    QString error;
    // The values below are read by position, so a new column belongs at the end of the list. Some
    // names tell little: StrDef1 (7) holds the price format, StrDef2 (8) the salesperson, StrDef3
    // (9) the card kind, StrDef4 (10) the operator and mintDef2 (13) the price type.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select SaleNo, SaleDate, CustomID, HowPay, HowSend, SendDate, SaleRemark, StrDef1, StrDef2, "
                       "StrDef3, StrDef4, invoiceDate, DecMoney, mintDef2, RECIEVEMONEY, NOTRECIEVEMONEY, CONTRACTNO, "
                       "SaleMoney from S_SaleMaster where SaleNo = ?"),
        {m_saleNo}, &error);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (!q.next()) {
        Msg::warning(QStringLiteral("该销售单已经不存在。"));
        return false;
    }
    m_loading = true;
    E_SaleNo->setText(q.value(0).toString());
    E_SaleNo->setToolTip({});
    dtpSaleDate->setDateTime(DbDates::fromValue(q.value(1)));
    m_customer = {};
    // A sale without a customer id keeps the empty customer set just before, so nothing of the
    // customer shown earlier remains.
    if (!q.value(2).isNull())
        SaleCustomer::load(db(), q.value(2).toInt(), &m_customer, &error);
    cbbHowPay->setEditText(q.value(3).toString());
    cbbHowSend->setEditText(q.value(4).toString());
    dtpSendDate->setDateTime(DbDates::fromValue(q.value(5)));
    edtRemark->setText(q.value(6).toString());
    const QString priceFormat = q.value(7).toString();
    cbbSaleName->setEditText(q.value(8).toString());
    E_CardKind->setText(q.value(9).toString());
    E_Operator->setText(q.value(10).toString());
    dtpInvoiceDate->setDateTime(DbDates::fromValue(q.value(11)));
    m_decMoney = q.value(12).toDouble();
    m_priceType = q.value(13).toInt();
    // The radio buttons have the ids 0 to 2 only. Another stored number is treated as retail, and
    // a null already reads as 0.
    if (m_priceType < 0 || m_priceType > 2)
        m_priceType = 0;
    setPriceTypeChoice(m_priceType);
    edtContractNo->setText(q.value(16).toString());
    const double total = q.value(17).toDouble();
    const double received = q.value(14).toDouble();
    const double open = q.value(15).toDouble();
    // Ends this statement before the lines are read over the same connection. The values needed
    // later were copied above, as the query cannot give them after this.
    q.finish();
    // A sale stored without a price format is shown with two decimals; one stored with "0.000",
    // for example, gets its three decimals back.
    m_lines->setPriceFormat(!priceFormat.isEmpty() && priceFormat != QStringLiteral("0.00") ? priceFormat
                                                                                           : QStringLiteral("0.00"));
    if (!m_lines->loadSaved(db(), m_saleNo, &error))
        Msg::error(error);
    showCustomer();
    E_CardKind->setText(E_CardKind->text());
    // For a stored sale the panel follows the card kind saved with it and not the customer's
    // present one; showCustomer leaves these boxes alone once m_saved is set.
    pnlCard->setVisible(E_CardKind->text() == kCardDeduction);
    E_DecMoney->setText(money(m_decMoney));
    lblPaidState->setText(dtpSendDate->dateTime().isValid() ? QStringLiteral("已完成") : QStringLiteral("未完成"));
    // The three amounts come from the stored row and not from the lines, because receipts may
    // cover a part of the total. totalsChanged returns early for a saved sale and so does not
    // overwrite them.
    showAmounts(total, received, open);
    BB_Fee->setText(SaleQueries::feeCaption(db(), m_saleNo));
    m_loading = false;
    return true;
}

void TFEditGoodsSale::showCustomer()
{
    E_Custom->setText(m_customer.shown());
    // Without a customer the boxes stay blank, so that a missing customer does not look like one
    // with 0 points or no money left.
    E_NowPoint->setText(m_customer.customId > 0 ? QString::number(m_customer.nowPoint) : QString());
    E_NodeName->setText(m_customer.directory);
    E_RemainMoney->setText(m_customer.customId > 0 ? money(m_customer.remainMoney) : QString());
    // The customer's card kind counts only until the sale is saved; after that reloadSaved shows
    // the stored one.
    if (!m_saved) {
        E_CardKind->setText(m_customer.cardKind);
        pnlCard->setVisible(m_customer.cardKind == kCardDeduction);
        E_DecMoney->setText(money(0));
    }
}

// Gives the new sale its customer, by id. quickPickClick and newCustomerClick end here. It ignores
// the call for a saved sale, whose customer stays fixed.
void TFEditGoodsSale::SetCustomId(const QString& sId)
{
    if (m_saved)
        return;
    bool ok = false;
    const int id = sId.trimmed().toInt(&ok);
    // Loaded into a local object first, so an unknown id or a failed read leaves the customer
    // already chosen in place.
    SaleCustomer customer;
    QString error;
    if (!ok || !SaleCustomer::load(db(), id, &customer, &error)) {
        Msg::warning(error.isEmpty() ? QStringLiteral("该客户资料已经不存在。") : error);
        return;
    }
    m_customer = customer;
    m_priceType = customer.priceType;
    setPriceTypeChoice(m_priceType);
    // The lines already entered keep their prices.
    applyPriceTypeDefaults(m_priceType);
    showCustomer();
}

// Does two things by state: for a saved sale it shows the customer's card, for a new one it opens
// the customer list.
void TFEditGoodsSale::customerClick()
{
    if (m_saved) {
        if (m_customer.customId <= 0)
            return;
        auto* card = new TFEditPerson(this);
        card->setWindowTitle(QStringLiteral("查看客户资料"));
        // A card that could not load is never shown, so it has to be deleted here by hand.
        if (!card->EditState(QString::number(m_customer.customId))) {
            delete card;
            return;
        }
        card->ShowModal();
        return;
    }
    // The result of the list is not looked at here. SaveSale therefore tests isChosen again after
    // this call, as the user may close the list without choosing.
    auto* list = new TFSearchPerson(this);
    FSearchPerson = list;
    if (m_customer.customId > 0)
        list->MyLocateRec(QString::number(m_customer.customId));
    list->ShowModal();
}

void TFEditGoodsSale::quickPickClick()
{
    if (m_saved)
        return;
    auto* pick = new TFQuickSCustom(this);
    // Keeps the window alive after it closes, since the chosen id is read from it afterwards. In
    // return it has to be deleted here.
    pick->setFreeOnClose(false);
    const int result = pick->ShowModal();
    const int id = pick->GetSelectID();
    delete pick;
    if (result == mrOk && id > 0)
        SetCustomId(QString::number(id));
}

void TFEditGoodsSale::newCustomerClick()
{
    if (m_saved)
        return;
    auto* user = new TFAppendSimpleUser(this);
    // As in quickPickClick, the window must outlive ShowModal, because the id of the new customer
    // is read from it before the delete.
    user->setFreeOnClose(false);
    user->AppendUser();
    const int result = user->ShowModal();
    const int id = user->customid();
    delete user;
    if (result == mrOk && id > 0)
        SetCustomId(QString::number(id));
}

void TFEditGoodsSale::customerSalesClick()
{
    // Works for new and saved sales alike but needs a customer with a text to show. The list opens
    // without blocking this window.
    if (m_customer.shown().isEmpty())
        return;
    auto* list = new TFShowCustomSaleList(this);
    list->setCustomSaleList(m_customer.customId, m_customer.name);
    list->show();
}

// A double click that no control has consumed arrives here, so a free spot of the window opens the
// customer's sales. The base class still gets the event.
void TFEditGoodsSale::mouseDoubleClickEvent(QMouseEvent* event)
{
    customerSalesClick();
    FormBase::mouseDoubleClickEvent(event);
}

// An id without a button gives a null pointer and leaves the mark where it was.
void TFEditGoodsSale::setPriceTypeChoice(int priceType)
{
    if (QAbstractButton* b = rgPriceType->button(priceType))
        b->setChecked(true);
}

void TFEditGoodsSale::priceTypeClicked(int priceType)
{
    // The click has already moved the mark, so for a saved sale whose header is not being edited
    // it is set back to the type in force.
    if (m_saved && !m_editingMaster) {
        setPriceTypeChoice(m_priceType);
        return;
    }
    // Lines already filled keep their prices; the new type counts for goods filled from now on, as
    // fillLineItem passes m_priceType along.
    m_priceType = priceType;
    applyPriceTypeDefaults(priceType);
}

// Reads the settings afresh at each call, so changes made in the setup window count at once.
// Quantity decimals and the cost check apply to each price type; the ways of sending and paying
// and the bill style have defaults for types 0 and 1 only.
void TFEditGoodsSale::applyPriceTypeDefaults(int priceType)
{
    const RetailConfig::Settings s = RetailConfig::read(ShopContext::appPath());
    const int decimals = RetailConfig::quantityDecimals(s.amountDec);
    m_lines->setQuantityDecimals(decimals);
    m_profitChk = s.profitChk;
    if (priceType == 2)
        return;
    const RetailConfig::PriceTypeDefaults& d = priceType == 0 ? s.retail : s.whole;
    // A blank default leaves the present text alone, so choosing a price type never empties what
    // is in the box.
    if (!d.send.trimmed().isEmpty())
        cbbHowSend->setEditText(d.send);
    if (!d.pay.trimmed().isEmpty())
        cbbHowPay->setEditText(d.pay);
    if (d.defaultStyle >= 0 && d.defaultStyle < cbbStyle->count())
        cbbStyle->setCurrentIndex(d.defaultStyle);
}

// Applies what concerns the look: decimals, bill style and captions. In contrast to
// applyPriceTypeDefaults it does not touch the texts for sending and paying, so it can run on a
// stored sale without changing its data.
void TFEditGoodsSale::applyDisplaySettings(int priceType)
{
    const RetailConfig::Settings s = RetailConfig::read(ShopContext::appPath());
    m_lines->setQuantityDecimals(RetailConfig::quantityDecimals(s.amountDec));
    m_profitChk = s.profitChk;
    const int style = s.defaultsFor(priceType).defaultStyle;
    if (style >= 0 && style < cbbStyle->count())
        cbbStyle->setCurrentIndex(style);
    using F = RetailConfig::CaptionField;
    // A caption not set in the settings falls back to the window's own text, which also brings
    // that text back after a replacement was removed.
    const auto caption = [&s](F field, const QString& own) {
        const QString replaced = s.captionFor(field);
        return replaced.isEmpty() ? own : replaced;
    };
    BB_HowSend->setText(caption(F::HowSend, QStringLiteral("送货方式")));
    BB_HowPay->setText(caption(F::HowPay, QStringLiteral("付款方式")));
    BB_SaleName->setText(caption(F::WhoSale, QStringLiteral("业务归属")));
    lblContractNo->setText(caption(F::ContractNo, QStringLiteral("合同编号")));
    lblInvoiceDate->setText(caption(F::InvoiceDate, QStringLiteral("开票日期")));
}

void TFEditGoodsSale::retailSetupClick()
{
    auto* setup = new TFRetailSetup(this);
    if (setup->ShowModal() == mrOk)
        applyDisplaySettings(m_priceType);
}

void TFEditGoodsSale::billStyleClick()
{
    auto* styles = new TFBillStyle(this);
    // loadStyles keeps the selected index, so after the list was edited the box can show another
    // style at the same place.
    if (styles->ShowModal() == mrOk)
        loadStyles();
}

void TFEditGoodsSale::paidSetupClick()
{
    // Leaves the paid date of the sale on show as it is; SaleAppend asks for the starting state
    // when it begins the next new sale.
    auto* confirm = new TFSaveConfirm(this);
    confirm->setBuyOrPay(0);
    confirm->ShowModal();
}

// ---------------------------------------------------------------------------------------------------------------
// Lines: finding goods and filling lines

void TFEditGoodsSale::SetGoodsLibId(const QString& sId)
{
    // The goods picker's choice arrives here while runPicker waits in ShowModal. A text that is no
    // number becomes -1, which runPicker takes as no choice.
    bool ok = false;
    const int id = sId.toInt(&ok);
    m_lastPickedId = ok ? id : -1;
}

// Replaces the list as a whole, in spite of the name, so a caller has to pass the complete choice
// in one call.
void TFEditGoodsSale::addMultiPick(const QList<int>& goodsLibIds)
{
    m_multiPicked = goodsLibIds;
}

// Shows the goods library modally and returns true only if it closed with OK and really left a
// choice. The choice itself is in m_lastPickedId or, with several rows allowed, in m_multiPicked.
bool TFEditGoodsSale::runPicker(const std::function<void(TFManGoodsLib*)>& prepare, bool multiple)
{
    // Both are emptied first, as an earlier choice would otherwise pass for the result of this
    // one.
    m_lastPickedId = -1;
    m_multiPicked.clear();
    auto* library = new TFManGoodsLib(this);
    if (multiple)
        library->ShowMultRowsMenu();
    else
        library->DisMultRows();
    // Runs after the row mode is set and before the window shows, so a caller can preset a search
    // or start a query.
    if (prepare)
        prepare(library);
    const bool ok = library->ShowModal() == mrOk;
    return ok && (multiple ? !m_multiPicked.isEmpty() : m_lastPickedId > 0);
}

// The last step of each way to fill a line. It adds the price this customer paid last, or an empty
// text for a sale without a customer, and then lets the model fill the line at the present price
// type.
void TFEditGoodsSale::fillLineItem(int row, const SaleGoodsItem& item)
{
    QString lastPrice;
    // The walk-in customer has no history worth showing.
    if (!E_Custom->text().isEmpty() && !E_Custom->text().contains(QStringLiteral("散客")) && m_customer.customId > 0)
        lastPrice = SaleGoods::lastPrice(db(), m_customer.customId, item.goodsLibId);
    m_lastPickedId = item.goodsLibId;
    m_lines->fillLine(row, item, m_priceType, lastPrice);
}

// Returns false and leaves the line untouched if the goods item can no longer be found; the
// callers then show the message.
bool TFEditGoodsSale::fillLine(int row, int goodsLibId)
{
    const SaleGoodsItem item = SaleGoods::byId(db(), goodsLibId);
    if (!item.isValid())
        return false;
    fillLineItem(row, item);
    return true;
}

void TFEditGoodsSale::goodsTextEntered(int row, int column, const QString& text)
{
    // Texts that arrive while m_picking is set come from a pick or a scan under way and must not
    // start a second lookup.
    if (!m_visible || m_picking || text.isEmpty())
        return;
    // After the editor has closed: the lookup may open the picker.
    m_keys->afterEdit([this, row, column, text] {
        // Row and text were captured by value because this runs later. The line may be gone by
        // then, so both lookups compare the row with the line count first.
        if (column == Col::ColGoodsNo)
            lookupGoodsNo(row, text);
        else
            lookupName(row, text);
    });
}

void TFEditGoodsSale::lookupGoodsNo(int row, const QString& text)
{
    if (row >= m_lines->rowCount())
        return;
    // Exact matches decide the way: one fills the line at once, several let the user choose among
    // them, and none opens the picker with a wider search.
    const int n = SaleGoods::count(db(), SaleGoods::Field::GoodsNo, SaleGoods::Match::Exact, text);
    if (n == 1) {
        fillLineItem(row, SaleGoods::findExact(db(), SaleGoods::Field::GoodsNo, text));
        // The lookup runs after the Enter has moved on: it goes to the quantity itself.
        goToCell(row, Col::ColQuantity);
        return;
    }
    if (n >= 2) {
        if (runPicker([&](TFManGoodsLib* l) { l->DoGoodsQuery(GoodsQueries::byGoodsNo(text)); })
            && fillLine(row, m_lastPickedId)) {
            goToCell(row, Col::ColQuantity);
        } else if (m_lastPickedId > 0) {
            // Reached with an id above 0 when goods were picked but could not be loaded. After a
            // cancelled picker m_lastPickedId is still -1, so no message appears.
            Msg::warning(QStringLiteral("该商品不存在！"));
        }
        return;
    }
    // Suppose "A10" matches no number exactly while "A101" contains it: the count is 1 and the
    // picker opens with "A10" as its search. With a count of 0 it opens with an empty search, as
    // that text would find nothing.
    const int like = SaleGoods::count(db(), SaleGoods::Field::GoodsNo, SaleGoods::Match::Contains, text);
    const bool picked = runPicker([&](TFManGoodsLib* l) {
        GoodsQueries::Search search;
        if (like > 0)
            search.goodsNo = text;
        l->presetSearch(search);
    });
    if (!picked) {
        Msg::warning(QStringLiteral("该货号不存在！"));
        m_returnToGoodsNo = true;
        // Puts the cursor back on the number that was not found, so the user can correct it.
        goToCell(row, Col::ColGoodsNo);
        return;
    }
    if (fillLine(row, m_lastPickedId)) {
        goToCell(row, Col::ColQuantity);
    } else {
        Msg::warning(QStringLiteral("该商品不存在！"));
    }
}

// Shared lookup for names and pinyin; nameFilter says which search field of the picker gets the
// text. True means that the line was filled and the cursor moved on to its quantity.
bool TFEditGoodsSale::lookupByField(int row, int field, const QString& text, bool nameFilter)
{
    const auto f = SaleGoods::Field(field);
    const auto preset = [&](TFManGoodsLib* l, bool withText) {
        GoodsQueries::Search search;
        if (withText) {
            if (nameFilter)
                search.name = text;
            else
                search.pinyin = text;
        }
        l->presetSearch(search);
    };
    // Handles the outcome of a pick: it fills the line and moves on, or warns if the picked goods
    // cannot be loaded. A cancelled pick gives false without a message.
    const auto filled = [&](bool picked) {
        if (picked && fillLine(row, m_lastPickedId)) {
            goToCell(row, Col::ColQuantity);
            return true;
        }
        if (picked)
            Msg::warning(QStringLiteral("该商品不存在！"));
        return false;
    };
    const int n = SaleGoods::count(db(), f, SaleGoods::Match::Exact, text);
    // Several exact matches: leaving the picker without a choice changes nothing and shows no
    // message, unlike the case without an exact match below.
    if (n >= 2)
        return filled(runPicker([&](TFManGoodsLib* l) { preset(l, true); }));
    if (n == 1) {
        fillLineItem(row, SaleGoods::findExact(db(), f, text));
        goToCell(row, Col::ColQuantity);
        return true;
    }
    const int like = SaleGoods::count(db(), f, SaleGoods::Match::Contains, text);
    // The text is preset only if some goods contain it; otherwise the picker opens unfiltered, so
    // the user does not face an empty list.
    const bool picked = runPicker([&](TFManGoodsLib* l) { preset(l, like > 0); });
    if (!picked) {
        Msg::warning(QStringLiteral("该商品不存在！"));
        m_returnToGoodsNo = true;
        goToCell(row, Col::ColGoodsNo);
        return false;
    }
    return filled(true);
}

void TFEditGoodsSale::lookupName(int row, const QString& text)
{
    if (row >= m_lines->rowCount())
        return;
    // An exact name first; then a text with any character outside ASCII is (part of) a name, and plain ASCII text
    // is pinyin initials.
    const int exact = SaleGoods::count(db(), SaleGoods::Field::GoodsName, SaleGoods::Match::Exact, text);
    // For example "abc" is searched as pinyin, unless goods with exactly that name exist; then the
    // name wins.
    if (exact > 0 || SaleGoods::isNameText(text))
        lookupByField(row, int(SaleGoods::Field::GoodsName), text, true);
    else
        lookupByField(row, int(SaleGoods::Field::Pinyin), text, false);
}

void TFEditGoodsSale::pickGoodsClick()
{
    if (m_saved)
        return;
    // Writes an open cell first, so the line holds what was typed before goods are filled into it.
    commitEditor();
    int row = m_grid->currentRow();
    // The pick fills the current line even when it already holds goods. Only without a current
    // line does it go to the empty last one or a new one.
    if (row < 0)
        row = lineForNewGoods();
    // Kept up while the line is being filled, so that text changes there do not count as typed
    // goods numbers.
    m_picking = true;
    if (runPicker([](TFManGoodsLib* l) { l->findClick(); })) {
        if (fillLine(row, m_lastPickedId))
            goToCell(row, Col::ColQuantity);
        else
            Msg::warning(QStringLiteral("该商品不存在！"));
    }
    m_picking = false;
}

void TFEditGoodsSale::multiSelectClick()
{
    if (m_saved)
        return;
    commitEditor();
    if (!runPicker([](TFManGoodsLib* l) { l->findClick(); }, true))
        return;
    m_picking = true;
    // Painting is held back until the loop is done, so the grid is not redrawn for each added
    // line. It has to be switched on again on the way out, which is why the loop has no early
    // return.
    m_grid->view()->setUpdatesEnabled(false);
    // Works on a copy, because runPicker empties the member and another pick must not disturb the
    // loop.
    const QList<int> ids = m_multiPicked;
    for (int id : ids) {
        // Picking two items on a fresh sale fills its empty row 0 and then a new row 1. An id that
        // cannot be loaded leaves its line empty, and the next id takes that same line.
        const int row = lineForNewGoods();
        if (fillLine(row, id))
            goToCell(row, Col::ColQuantity);
        else
            Msg::warning(QStringLiteral("该商品不存在！"));
    }
    m_grid->view()->setUpdatesEnabled(true);
    m_picking = false;
}

int TFEditGoodsSale::lineForNewGoods()
{
    // The empty line at the end takes the goods; else a new one is appended.
    const int last = m_lines->rowCount() - 1;
    // Looks at the last line only: an empty line between filled ones is left as it is.
    if (last >= 0 && !m_lines->line(last).hasGoods())
        return last;
    return m_lines->appendLine();
}

// Takes a scanned code, whichever cell is current. The goods go to the line that already has them,
// or else to the empty last line or a new one.
void TFEditGoodsSale::WMSaleBarcode(const QString& code)
{
    // A saved sale ignores the scanner.
    if (m_saved || code.isEmpty())
        return;
    m_isUseBar = true;
    // Set before the open editor is written, so a text written by that does not start a lookup in
    // the middle of the scan.
    m_picking = true;
    // The burst's first key may have opened a cell editor, and the backspace emptied it again: such an editor
    // closes without writing. One holding what the user typed before the scan writes it.
    static_cast<EntryLineDelegate*>(m_grid->view()->itemDelegate())->dropEmptyEditor();
    commitEditor();
    const int n = SaleGoods::count(db(), SaleGoods::Field::Bar, SaleGoods::Match::Exact, code);
    if (n == 1) {
        const SaleGoodsItem item = SaleGoods::findExact(db(), SaleGoods::Field::Bar, code);
        const int existing = m_lines->lineOfGoods(item.goodsLibId);
        if (existing >= 0) {
            // Scanning the same goods again raises the quantity of their line by one and adds no
            // second line.
            m_lines->addOne(existing);
            goToCell(existing, Col::ColQuantity);
        } else {
            const int row = lineForNewGoods();
            fillLineItem(row, item);
            goToCell(row, Col::ColQuantity);
        }
    } else if (n >= 2) {
        // Several goods share this bar code, so the user chooses one, and it goes to the empty
        // last line or a new one.
        if (runPicker([&](TFManGoodsLib* l) {
                GoodsQueries::Search search;
                search.bar = code;
                l->presetSearch(search);
            })) {
            const int row = lineForNewGoods();
            if (fillLine(row, m_lastPickedId))
                goToCell(row, Col::ColQuantity);
            else
                Msg::warning(QStringLiteral("该商品不存在！"));
        }
    } else {
        // An unknown code is only reported; no picker opens as it does for a typed number.
        Msg::warning(QStringLiteral("该商品不存在！"));
    }
    m_picking = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Lines: the grid

void TFEditGoodsSale::commitEditor()
{
    // Writes the text of an open cell editor to the model. Commands that read or change lines call
    // this first, as the typed text would otherwise still be missing there.
    static_cast<EntryLineDelegate*>(m_grid->view()->itemDelegate())->commitOpenEditor();
}

// Ignores a row outside the lines, so callers may pass one that has gone. The focus moves only
// once the window is visible, because SaleAppend calls this before the first show.
void TFEditGoodsSale::goToCell(int row, int column)
{
    if (row < 0 || row >= m_lines->rowCount())
        return;
    QTableView* view = m_grid->view();
    view->setCurrentIndex(m_lines->index(row, column));
    view->scrollTo(m_lines->index(row, column));
    if (m_visible)
        view->setFocus();
}

void TFEditGoodsSale::currentCellChanged(int row, int column)
{
    Q_UNUSED(row);
    m_grid->view()->setToolTip(column == Col::ColName ? QStringLiteral("输入拼音简称的一部分按回车，可以快速选择商品。")
                                                      : QString());
    if (column == Col::ColName && m_isUpdateGoodsNo) {
        // The flag is cleared before the jump, so it serves for one move only. The jump itself is
        // queued, because it changes the current cell, and doing that inside the signal about such
        // a change would nest the two.
        m_isUpdateGoodsNo = false;
        QMetaObject::invokeMethod(
            this, [this, row] { goToCell(row, Col::ColQuantity); }, Qt::QueuedConnection);
    }
}

void TFEditGoodsSale::appendLineClick()
{
    if (m_saved)
        return;
    // The line that is being left gets its typed text before the current cell moves to the new
    // one.
    commitEditor();
    goToCell(m_lines->appendLine(), Col::ColGoodsNo);
}

void TFEditGoodsSale::deleteLineClick()
{
    if (m_saved)
        return;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    // Closes the editor while its line still exists; removing the line first would leave the
    // editor without a cell to write to.
    commitEditor();
    m_lines->removeLine(row);
}

void TFEditGoodsSale::showGridMenu(const QPoint& pos)
{
    const bool saved = m_saved;
    const bool hasLines = m_lines->rowCount() > 0;
    // Looks an entry up by object name and passes over a name that has no entry. Renaming an entry
    // in buildGrid without doing so here would leave it as it last was.
    const auto set = [this](const char* name, bool visible, bool enabled) {
        if (auto* a = m_gridMenu->findChild<QAction*>(QString::fromLatin1(name))) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
    };
    set("N_Append", !saved, true);
    set("N_Delete", !saved, hasLines);
    set("N_MultSelect", !saved, true);
    set("N_AppendSaved", saved, doors().contains(Door::AppendLine));
    set("N_ChangeSaved", saved, hasLines && doors().contains(Door::ChangeLine));
    set("N_DeleteSaved", saved, hasLines);
    for (const char* name : {"N_AppendSaved", "N_ChangeSaved"}) {
        if (auto* a = m_gridMenu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setToolTip(a->isEnabled() ? QString() : NotProvided::tip());
    }
    // A scroll area reports the position of a context menu request in viewport coordinates, so the
    // viewport and not the view has to convert it.
    m_gridMenu->popup(m_grid->view()->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------------------------
// Totals and states

void TFEditGoodsSale::showAmounts(double total, double received, double open)
{
    // Shows the three amounts for new and saved sales and colours the open one's label red while
    // something is left to pay, for example 20.00 of 100.00.
    E_SaleMoney->setText(money(total));
    E_Recieve->setText(money(received));
    E_NotRecieve->setText(money(open));
    QPalette p = lblNotRecieve->palette();
    p.setColor(QPalette::WindowText, open > 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    lblNotRecieve->setPalette(p);
    // Notes a change of the received amount, which canClose needs for the customer's directory.
    // Amounts shown before the window is visible do not count, and the comparison has to come
    // before the shown value is replaced.
    if (m_visible && received != m_shownReceived)
        m_rcvChanged = true;
    m_shownReceived = received;
}

void TFEditGoodsSale::totalsChanged()
{
    // The footer follows the lines in each state, but a saved sale keeps the amounts that
    // reloadSaved took from the database.
    m_grid->refreshFooter();
    if (m_saved)
        return;
    const double total = m_lines->totalMoney();
    const bool paid = dtpSendDate->dateTime().isValid();
    // A new sale is either paid in full or not at all, depending on the paid date: a total of 80
    // shows 80 received and 0 open with a date, and 0 received and 80 open without one.
    showAmounts(total, paid ? total : 0, paid ? 0 : total);
}

void TFEditGoodsSale::paidDateChanged()
{
    lblPaidState->setText(dtpSendDate->dateTime().isValid() ? QStringLiteral("已完成") : QStringLiteral("未完成"));
    // For a stored sale only the label follows the date; the amounts stay those of its row.
    if (!m_saved)
        totalsChanged();
}

// Locks or frees the header fields that may be changed after saving. The paid date is deliberately
// absent from both lists: SaleAppend and setSavedState alone decide about it, so editing the
// header does not open it.
void TFEditGoodsSale::setMasterEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*> {dtpSaleDate->lineEdit(), cbbHowSend, cbbHowPay, cbbSaleName,
             edtRemark, dtpInvoiceDate->lineEdit(), edtContractNo}) {
        // Line edits become read-only; combo boxes have no such state as a whole and are disabled
        // instead.
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setReadOnly(!editable);
        else
            w->setEnabled(editable);
        setGrey(w, !editable);
    }
    for (QWidget* w : std::initializer_list<QWidget*> {dtpSaleDate, dtpInvoiceDate})
        w->setEnabled(editable);
    for (QAbstractButton* b : rgPriceType->buttons())
        b->setEnabled(editable);
}

// Counterpart of setSavedState: what one of them switches, the other has to switch back, as
// SaleAppend may follow a saved sale in the same window. Receipts, deduction and header editing
// are off because they need a stored row.
void TFEditGoodsSale::setNewSaleState()
{
    setMasterEditable(true);
    BB_Save->setEnabled(true);
    BB_Discount->setVisible(true);
    BB_Discount->setEnabled(true);
    BB_QuickSelect->setEnabled(true);
    BB_AppendUser->setEnabled(true);
    BB_SelectCustom->setEnabled(true);
    BB_EditMaster->setEnabled(false);
    BB_SaveMaster->setEnabled(false);
    BB_Receipts->setEnabled(false);
    BB_Deduct->setEnabled(false);
    BB_Fee->setVisible(false);
    BB_Fee->setText(QStringLiteral("费用(0元)"));
    m_grid->view()->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Locks the entry and offers the commands for a stored sale. Lines can then be changed through the
// doors or the deletion, as these also see to the stored data.
void TFEditGoodsSale::setSavedState()
{
    m_saved = true;
    m_editingMaster = false;
    setMasterEditable(false);
    dtpSendDate->setEnabled(false);
    setGrey(dtpSendDate->lineEdit(), true);
    BB_Save->setEnabled(false);
    BB_Discount->setVisible(false);
    BB_QuickSelect->setEnabled(false);
    BB_AppendUser->setEnabled(false);
    BB_SelectCustom->setEnabled(false);
    BB_EditMaster->setEnabled(true);
    BB_SaveMaster->setEnabled(false);
    // Passes along whether an opener is registered for each of these buttons; doorClick tests the
    // same registry again.
    NotProvided::mark(BB_Receipts, doors().contains(Door::Receipts));
    NotProvided::mark(BB_Fee, doors().contains(Door::Fees));
    NotProvided::mark(BB_Deduct, doors().contains(Door::Deduction));
    BB_Fee->setVisible(true);
    BB_Preview->setEnabled(true);
    BB_Print->setEnabled(true);
    // Both the model and the view are locked, so neither a key press in the grid nor a write to
    // the model can change lines that are already stored.
    m_lines->setReadOnly(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Called after a change was stored, so the figures of the main window follow. Without a main
// window there is nothing to do.
void TFEditGoodsSale::refreshMainWindow()
{
    if (!FMainFrm)
        return;
    FMainFrm->statSell();
    FMainFrm->StatTotal();
    FMainFrm->setIsNeedSave(true);
}

// ---------------------------------------------------------------------------------------------------------------
// The save

SaleDraft TFEditGoodsSale::draft() const
{
    // Collects the entry into a plain value that SaleSave can work with, free of widgets. An empty
    // paid date is passed on as invalid and stands for an unpaid sale.
    SaleDraft d;
    // An empty sale date is not refused here but becomes the present time; saveMasterClick, in
    // contrast, insists on a date.
    d.saleDate = dtpSaleDate->dateTime().isValid() ? dtpSaleDate->dateTime() : Clock::now();
    d.customId = m_customer.customId;
    d.howPay = cbbHowPay->currentText();
    d.howSend = cbbHowSend->currentText();
    d.remark = edtRemark->text();
    d.salesperson = cbbSaleName->currentText();
    d.operatorName = E_Operator->text();
    d.cardKind = m_customer.cardKind;
    d.contractNo = edtContractNo->text();
    d.priceFormat = m_lines->priceFormat();
    d.sendDate = dtpSendDate->dateTime();
    d.invoiceDate = dtpInvoiceDate->dateTime().date();
    d.priceType = m_priceType;
    d.lines = m_lines->draftLines();
    return d;
}

// Runs in three parts: write and check the entry, store it, then read it back and lock the window.
// It returns true only if the sale was stored. With silent set just the success message is left
// out; warnings and errors still appear.
bool TFEditGoodsSale::SaveSale(bool silent)
{
    // Stops a second save, which would store the same sale once more.
    if (m_saved)
        return false;
    commitEditor();
    // An entry that was refused and not yet corrected is reported first, as the line does not hold
    // what the user typed.
    if (m_refusal->isWaiting()) {
        m_refusal->report();
        return false;
    }
    // New texts of the three ways join their pick lists, also when a check below stops the save.
    const QString app = ShopContext::appPath();
    QString listError;
    PickListEditor::keepTypedEntry(cbbHowSend, app + kSendFile, false, &listError);
    PickListEditor::keepTypedEntry(cbbHowPay, app + kPayFile, false, &listError);
    PickListEditor::keepTypedEntry(cbbSaleName, app + TFSaleList::kFileName, true, &listError);
    // A pick list that could not be written is only a warning; the sale itself is still saved.
    if (!listError.isEmpty())
        Msg::warning(listError);

    if (!m_customer.isChosen()) {
        Msg::warning(QStringLiteral("请选择客户！"));
        // Offers the customer list once and then tests again, so that choosing a customer there
        // lets this same save go on.
        customerClick();
        if (!m_customer.isChosen()) {
            Msg::warning(QStringLiteral("请点击左边蓝色的“客户”选择客户。"));
            return false;
        }
    }
    const QList<int> rows = m_lines->filledRows();
    if (rows.isEmpty()) {
        Msg::warning(QStringLiteral("请添加销售商品！"));
        return false;
    }
    // The lines are checked in order and the first gap ends the save with the cursor in the cell
    // concerned. Only a missing price or quantity is refused: a price entered as 0 passes.
    for (const int row : rows) {
        const SaleEntryLine& l = m_lines->line(row);
        if (!l.hasGoods()) {
            goToCell(row, Col::ColGoodsNo);
            Msg::warning(QStringLiteral("请选择销售商品！"));
            return false;
        }
        if (l.price.isNull()) {
            Msg::warning(QStringLiteral("请填写销售单价！"));
            goToCell(row, Col::ColPrice);
            return false;
        }
        if (l.quantityEmpty) {
            Msg::warning(QStringLiteral("请填写销售数量！"));
            goToCell(row, Col::ColQuantity);
            return false;
        }
        // A missing cost does not stop the save, it only warns for each such line. The setting
        // read into m_profitChk turns the warning off.
        if (SSWR(l.cost.toDouble()) == 0 && !m_profitChk)
            Msg::warning(l.goodsName + QLatin1Char(' ') + l.size
                + QStringLiteral(" 的成本单价没有填写，将使利润统计不准确！"));
    }

    // Taken after the checks, which may have changed the customer. The copy is still needed after
    // the save, when reloadSaved has refilled the boxes.
    const SaleDraft sale = draft();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SaleSave::Result saved = SaleSave::save(db(), sale, Clock::now());
    // Restored before the result is looked at, so the messages that follow do not appear under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    // After a failure m_saved is still false and the lines are untouched, so the user can correct
    // the entry and save again.
    if (!saved.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + saved.error);
        return false;
    }
    // Must be read before reloadSaved puts the stored lines in place of the entered ones, or the
    // comparison at the end would have nothing to compare.
    const double entered = m_lines->totalMoney();
    if (!silent)
        Msg::info(QStringLiteral("保存完成！"));
    m_result = mrOk;
    // The number and the saved state come before reloadSaved, which queries by this number and
    // lets showCustomer go by m_saved.
    m_saleNo = saved.saleNo;
    m_saved = true;
    refreshMainWindow();
    reloadSaved();
    setSavedState();
    // Only a sale entered as paid leads to the change calculator, as nothing was received for an
    // unpaid one.
    if (sale.sendDate.isValid())
        showChangeCalculator(saved.saleMoney);
    // What was stored is what the user saw, to the cent.
    if (SSWR(saved.saleMoney) != entered)
        Msg::plain(QStringLiteral("销售金额计算出错，请核对！"));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The doors of a saved sale

bool TFEditGoodsSale::DoMaster(double rPoint, double rMoney, double DProfitMoney, const QString& sDisplayDec)
{
    // Takes over a changed line of the stored sale: the points and the price format go to
    // ShopLedger, while the two money values are accepted but not used.
    Q_UNUSED(rMoney);
    Q_UNUSED(DProfitMoney);
    QString error;
    if (!ShopLedger::lineChanged(db(), m_saleNo, rPoint, sDisplayDec, Clock::now(), &error)) {
        Msg::plain(error);
        return false;
    }
    // The format is widened, never narrowed: "0.000" is longer than "0.00" and replaces it, while
    // the reverse leaves three decimals, since other lines may need them.
    if (sDisplayDec.size() > m_lines->priceFormat().size())
        m_lines->setPriceFormat(sDisplayDec);
    return true;
}

// Runs the opener of a door on the stored sale. If it reports a change, the sale is read again,
// the cursor returns to the line concerned and the main window is refreshed.
void TFEditGoodsSale::doorClick(Door door)
{
    if (!m_saved)
        return;
    const auto it = doors().constFind(door);
    if (it == doors().constEnd())
        return;
    const int row = m_grid->currentRow();
    const int lineId = row >= 0 && row < m_lines->rowCount() ? m_lines->line(row).saleSlaveId : -1;
    // Changing needs a stored line under the cursor; the other doors work without one.
    if (door == Door::ChangeLine && lineId < 0)
        return;
    // Tells the opener which line to change. For the other doors it is -1, and after the opener
    // has run, a value above 0 names the line to return to.
    m_slaveId = door == Door::ChangeLine ? lineId : -1;
    // A copy, because the registry may be changed while the opener runs, and that would destroy
    // the function in use.
    const std::function<bool(TFEditGoodsSale&)> open = *it;
    if (!open(*this))
        return;
    m_result = mrOk;
    reloadSaved();
    // After a deduction the header can no longer be put into editing from this window.
    if (door == Door::Deduction)
        BB_EditMaster->setEnabled(false);
    // Back to the line just appended or changed.
    for (int r = 0; m_slaveId > 0 && r < m_lines->rowCount(); ++r) {
        // The row is searched by its stored id, because the lines were read anew and the row
        // number may have changed.
        if (m_lines->line(r).saleSlaveId == m_slaveId)
            goToCell(r, Col::ColGoodsNo);
    }
    refreshMainWindow();
}

void TFEditGoodsSale::deleteSavedLineClick()
{
    if (!m_saved)
        return;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除该条记录？")))
        return;
    const ShopLedger::DoorResult deleted = ShopLedger::deleteLine(db(), m_lines->line(row).saleSlaveId, Clock::now());
    if (deleted.ok)
        Msg::info(QStringLiteral("删除完成，库存改变。"));
    else
        Msg::error(QStringLiteral("删除出错。\n\r\n\r") + deleted.error);
    m_result = mrOk;
    // The lines are read again after a failed deletion too, so the grid shows what is really
    // stored.
    reloadSaved();
    refreshMainWindow();
}

void TFEditGoodsSale::editMasterClick()
{
    if (!m_saved)
        return;
    // This flag opens the way for saveMasterClick and lets priceTypeClicked accept another price
    // type.
    m_editingMaster = true;
    setMasterEditable(true);
    BB_SaveMaster->setEnabled(true);
}

// Stores the header fields of a saved sale; customer, paid date and lines are not part of it. It
// does nothing unless editMasterClick came first.
bool TFEditGoodsSale::saveMasterClick()
{
    if (!m_saved || !m_editingMaster)
        return false;
    ShopLedger::MasterFields fields;
    fields.saleDate = dtpSaleDate->dateTime();
    if (!fields.saleDate.isValid()) {
        Msg::warning(QStringLiteral("请填写销售日期！"));
        dtpSaleDate->lineEdit()->setFocus();
        return false;
    }
    fields.howSend = cbbHowSend->currentText();
    fields.howPay = cbbHowPay->currentText();
    fields.salesperson = cbbSaleName->currentText();
    fields.remark = edtRemark->text();
    fields.invoiceDate = dtpInvoiceDate->dateTime().date();
    fields.contractNo = edtContractNo->text();
    fields.priceType = m_priceType;
    const ShopLedger::DoorResult saved = ShopLedger::updateMaster(db(), m_saleNo, fields);
    if (!saved.ok) {
        Msg::error(QStringLiteral("修改出错！\n\r\n\r") + saved.error);
        // Returns with the header still editable, so the user's changes stay in the boxes for
        // another try.
        return false;
    }
    Msg::info(QStringLiteral("修改生效。"));
    m_editingMaster = false;
    setMasterEditable(false);
    BB_SaveMaster->setEnabled(false);
    m_result = mrOk;
    // Reads the row back, so the window shows the header as it was stored.
    reloadSaved();
    refreshMainWindow();
    return true;
}

void TFEditGoodsSale::deductClick()
{
    if (!m_saved)
        return;
    // Goes by the card kind stored with the sale, as shown in the box, and not by the customer's
    // present kind.
    if (E_CardKind->text() != kCardDeduction) {
        Msg::plain(QStringLiteral("会员卡类型为充值扣款，才可以进行扣款操作。"));
        return;
    }
    // The password as stored now, not as the window read it.
    SaleCustomer stored;
    QString error;
    if (!SaleCustomer::load(db(), m_customer.customId, &stored, &error)) {
        Msg::plain(error.isEmpty() ? QStringLiteral("该客户资料已经不存在。") : error);
        return;
    }
    if (!stored.cardPass.isEmpty()) {
        QInputDialog input(this);
        input.setObjectName(QStringLiteral("InputPassword"));
        input.setWindowTitle(QStringLiteral("密码验证"));
        input.setLabelText(QStringLiteral("请输入密码："));
        input.setTextEchoMode(QLineEdit::Password);
        input.setOkButtonText(QStringLiteral("确定(&O)"));
        input.setCancelButtonText(QStringLiteral("取消(&C)"));
        if (input.exec() != QDialog::Accepted)
            return;
        if (input.textValue() != stored.cardPass) {
            Msg::plain(QStringLiteral("密码错误！"));
            return;
        }
    }
    // The opener gets this window, so it is to find the customer as just read, with the present
    // remaining amount.
    m_customer = stored;
    doorClick(Door::Deduction);
}

// Spreads a new total over the lines. Open input is written and refused input reported first,
// since both would make the old total wrong.
void TFEditGoodsSale::batchDiscountClick()
{
    if (m_saved)
        return;
    commitEditor();
    if (m_refusal->isWaiting()) {
        m_refusal->report();
        return;
    }
    const double old = m_lines->totalMoney();
    if (old == 0) {
        Msg::warning(QStringLiteral("您没有添加销售商品！"));
        return;
    }
    auto* calc = new TFCalDiscount(this);
    calc->setOldMoney(old);
    // Set to 0 so that only an amount given while the window is open counts. OK without an amount
    // then changes nothing, and with 180 for an old total of 200 the model gets both figures.
    m_newMoney = 0;
    if (calc->ShowModal() == mrOk && m_newMoney != 0)
        m_lines->applyBatchDiscount(old, m_newMoney);
}

// ---------------------------------------------------------------------------------------------------------------
// Showing, closing and keys

void TFEditGoodsSale::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    // The steps below belong to the first showing only; a window shown again after being hidden
    // keeps its cursor.
    if (!m_visible) {
        m_visible = true;
        // Key preview: the window sees every key of its controls first, cell editors included.
        qApp->installEventFilter(this);
        // With the customer known, entry can begin at the goods number; otherwise the focus stays
        // in the header, where the customer is chosen.
        if (!m_saved && m_customer.isChosen())
            goToCell(std::max(0, m_grid->currentRow()), Col::ColGoodsNo);
    }
}

bool TFEditGoodsSale::canClose()
{
    // The cell left for "关闭" writes what was typed there; a closing window looks nothing up and reports nothing.
    m_keys->setClosing(true);
    // Taking the focus away closes an open cell editor, so the comparison below already sees the
    // last typed text.
    BB_Close->setFocus();
    // A new sale the user has not touched closes without a question: there is nothing to lose.
    if (!m_saved && entryState() != m_freshState) {
        if (Msg::box(QStringLiteral("销售单没有保存，确定要退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes) {
            // The window stays open, so lookups and reports of refused input have to work again.
            m_keys->setClosing(false);
            return false;
        }
    } else if (m_rcvChanged && DM_ADOConn && DM_ADOConn->GetDirAutoOrNot() && m_customer.customId > 0) {
        // Only if the received amount has changed and the automatic directories are switched on is
        // the customer's directory worked out anew; the user is told if that gives a message.
        QString message;
        if (DM_ADOConn->DoAutoDir(m_customer.customId, message))
            Msg::info(message);
    }
    // The filter sits on the application and would otherwise go on seeing the keys of other
    // windows until this one is destroyed.
    qApp->removeEventFilter(this);
    return true;
}

// Tells whether a key would go into a remark, either that of the header or that of a line. A cell
// editor is a descendant of the view, so the current column decides for it; isAncestorOf does not
// count the view itself, hence the separate test.
bool TFEditGoodsSale::isRemarkTarget(QWidget* receiver) const
{
    if (receiver == edtRemark)
        return true;
    QTableView* view = m_grid->view();
    return (receiver == view || view->isAncestorOf(receiver)) && view->currentIndex().column() == Col::ColRemark;
}

bool TFEditGoodsSale::eventFilter(QObject* watched, QEvent* event)
{
    // The test for null is needed because connectCommands installs this filter before the
    // constructor creates m_keys. A result of true swallows the event, so its receiver never gets
    // it.
    if (m_keys && m_keys->filter(watched, event))
        return true;
    return FormBase::eventFilter(watched, event);
}

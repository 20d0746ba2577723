/*
 * Entry window for one goods purchase, working in two states told apart by m_saved: a new bill
 * being typed, and a stored one shown from the database. BuyAppend prepares the first and
 * EditState the second. The lines live in m_lines; goods found by typed text, by the picker or by
 * a scan all reach a line through fillLine. saveClick checks the entry, hands a draft to BuySave
 * and reloads the result, which turns the form into its saved state. From there, changes go
 * through BuyDoors or a child dialog, and the form is read again with reloadSaved.
 */
#include "shop/EditGoodsBuy.h"

#include "core/MainUnit.h"
#include "core/logic/Money.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/BillPrinter.h"
#include "shop/BuyPayList.h"
#include "shop/EntryKeys.h"
#include "shop/EntryLineDelegate.h"
#include "shop/EntryRefusal.h"
#include "shop/ManGoodsLib.h"
#include "shop/ManProvider.h"
#include "shop/ModiBuyDetail.h"
#include "shop/QuickSBuyer.h"
#include "shop/SaveConfirm.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/BuyBill.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyDoors.h"
#include "shop/logic/BuyLines.h"
#include "shop/logic/BuyList.h"
#include "shop/logic/BuyNumbers.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/GoodsQueries.h"
#include "shop/logic/Providers.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleGoods.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

// Being a QPointer, it turns null by itself when the window is destroyed. The constructor points
// it at the newest window.
QPointer<TFEditGoodsBuy> FEditGoodsBuy;

namespace {

using Col = BuyLinesModel::Column;
using ShopWidgets::button;

// One scanner for the whole program, built on the first call. setKeyClock and the constructor's
// EntryKeys both come here, so they work with the same object.
EntryScanner& scanner()
{
    static EntryScanner s;
    return s;
}

QSqlDatabase db()
{
    return ShopContext::db();
}

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Both colours come from the application palette, not from the widget's current one, so calling it
// with false brings back the normal look however often it was grey before. It changes the look
// alone; read-only and enabled are set by the callers.
void setGrey(QWidget* w, bool grey)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base,
        grey ? QApplication::palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Base));
    w->setPalette(p);
}

const QString kNotFound = QStringLiteral("该商品不存在！");

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

TFEditGoodsBuy::TFEditGoodsBuy(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditGoodsBuy"));
    setWindowTitle(QStringLiteral("商品入库登记"));
    FEditGoodsBuy = this;
    // The model has to exist before buildUi, because buildGrid attaches it to the grid and
    // connects its signals.
    m_lines = new BuyLinesModel(this);
    m_lines->setQuantityDecimals(BuyCost::quantityDecimals(RetailConfig::amountDec(ShopContext::appPath())));
    buildUi();
    // Built after buildUi, since it takes the grid's view and the two date boxes. m_refusal in
    // turn takes *m_keys, so it comes last.
    m_keys = std::make_unique<EntryKeys>(
        this, *this, m_grid->view(), m_lines, QList<DateTimeBox*> {dtpBuyDate, dtpPaidDate}, scanner());
    m_refusal = std::make_unique<EntryRefusal>(*m_keys, *this, m_grid->view(), m_lines);
    connect(m_lines, &BuyLinesModel::entryRefused, this,
        [this](int row, int column, const QString& message, const QString& typed) {
            m_refusal->refused(row, column, message, typed);
        });
}

TFEditGoodsBuy::~TFEditGoodsBuy()
{
    // canClose has removed the filter already if the window was closed the usual way; a repeated
    // removal does nothing. This one serves a window destroyed without passing through canClose.
    qApp->removeEventFilter(this);
    // A window opened later may have taken the pointer over. Clearing it unconditionally would
    // hide that window from the rest of the program.
    if (FEditGoodsBuy == this)
        FEditGoodsBuy = nullptr;
}

void TFEditGoodsBuy::setKeyClock(std::function<qint64()> clock)
{
    scanner().clock = std::move(clock);
}

QString TFEditGoodsBuy::billFile()
{
    return ShopContext::appPath() + BuyBill::kLayoutFile;
}

void TFEditGoodsBuy::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildMaster());
    auto* title = new QLabel(QStringLiteral("入库明细　　【小提示：支持条码扫描】"), this);
    title->setObjectName(QStringLiteral("lblGridTitle"));
    // The "..." of the goods number and name cells: the goods picker for the current line.
    auto* pick = button(this, "BB_PickGoods", QStringLiteral("选择商品..."));
    // The button is kept in no member: setNewState and setSavedState look it up by its object name
    // BB_PickGoods. Renaming it here alone would leave it enabled for a saved purchase.
    pick->setToolTip(QStringLiteral("打开商品库，为当前行选择商品"));
    connect(pick, &QPushButton::clicked, this, &TFEditGoodsBuy::pickGoodsClick);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(pick);
    layout->addLayout(titleRow);
    buildGrid();
    // The stretch factor of 1 gives the grid the spare height when the window grows.
    layout->addWidget(m_grid, 1);
    auto* tips = new QLabel(
        QStringLiteral("小提示：在入库明细表中按回车键，焦点移到下一单元格。最后一单元格按回车，插入一新记录。"
                       "\n下箭头也可插入一新记录。或者在上面的入库明细表中，按右键，在弹出菜单中选择删除或"
                       "新增记录。"),
        this);
    tips->setObjectName(QStringLiteral("lblTips"));
    layout->addWidget(tips);
    layout->addWidget(buildBottom());
    resize(1000, 680);
}

// Lays the header out in six columns, captions in the even ones and fields in the odd ones, and
// then connects the header's signals. The widgets are created without values; BuyAppend or
// reloadSaved fills them.
QWidget* TFEditGoodsBuy::buildMaster()
{
    auto* master = new QWidget(this);
    master->setObjectName(QStringLiteral("pnlMaster"));
    auto* grid = new QGridLayout(master);
    grid->setContentsMargins(0, 0, 0, 0);

    E_BuyNo = ShopWidgets::readOnlyBox(master, "E_BuyNo");
    dtpBuyDate = new DateTimeBox(master, DateTimeBox::Mode::DateTime);
    dtpBuyDate->setObjectName(QStringLiteral("dtpBuyDate"));
    E_Operator = ShopWidgets::readOnlyBox(master, "E_Operator");
    grid->addWidget(new QLabel(QStringLiteral("入库单号"), master), 0, 0);
    grid->addWidget(E_BuyNo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("入库日期"), master), 0, 2);
    grid->addWidget(dtpBuyDate, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("录入员"), master), 0, 4);
    grid->addWidget(E_Operator, 0, 5);

    BB_Provider = button(master, "BB_Provider", QStringLiteral("供应商"));
    BB_Provider->setFlat(true);
    BB_Provider->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    BB_Provider->setCursor(Qt::PointingHandCursor);
    cbbProvider = new QComboBox(master);
    cbbProvider->setObjectName(QStringLiteral("cbbProvider"));
    BB_QuickProvider = button(master, "BB_QuickProvider", QStringLiteral("快选&K"));
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(cbbProvider, 1);
    providerRow->addWidget(BB_QuickProvider);
    grid->addWidget(BB_Provider, 1, 0);
    grid->addLayout(providerRow, 1, 1, 1, 3);
    edtSubject = new QLineEdit(master);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    edtSubject->setMaxLength(255);
    grid->addWidget(new QLabel(QStringLiteral("摘要描述"), master), 1, 4);
    grid->addWidget(edtSubject, 1, 5);

    edtRemark = new QLineEdit(master);
    edtRemark->setObjectName(QStringLiteral("edtRemark"));
    edtRemark->setMaxLength(255);
    grid->addWidget(new QLabel(QStringLiteral("备注"), master), 2, 0);
    grid->addWidget(edtRemark, 2, 1, 1, 5);

    BB_PaidDate = button(master, "BB_PaidDate", QStringLiteral("完成付款日期"));
    dtpPaidDate = new DateTimeBox(master, DateTimeBox::Mode::DateTime);
    dtpPaidDate->setObjectName(QStringLiteral("dtpPaidDate"));
    lblPaidState = new QLabel(QStringLiteral("已完成"), master);
    lblPaidState->setObjectName(QStringLiteral("lblPaidState"));
    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(dtpPaidDate, 1);
    paidRow->addWidget(lblPaidState);
    grid->addWidget(BB_PaidDate, 3, 0);
    grid->addLayout(paidRow, 3, 1);
    E_BuyMoney = ShopWidgets::readOnlyBox(master, "E_BuyMoney");
    E_PayMoney = ShopWidgets::readOnlyBox(master, "E_PayMoney");
    lblNotPay = new QLabel(QStringLiteral("未付金额"), master);
    lblNotPay->setObjectName(QStringLiteral("lblNotPay"));
    E_NotPay = ShopWidgets::readOnlyBox(master, "E_NotPay");
    auto* amounts = new QHBoxLayout;
    amounts->addWidget(new QLabel(QStringLiteral("应付金额"), master));
    amounts->addWidget(E_BuyMoney);
    amounts->addWidget(lblNotPay);
    amounts->addWidget(E_NotPay);
    amounts->addWidget(new QLabel(QStringLiteral("已付金额"), master));
    amounts->addWidget(E_PayMoney);
    grid->addLayout(amounts, 3, 2, 1, 4);

    BB_EditMaster = button(master, "BB_EditMaster", QStringLiteral("修改"));
    BB_SaveMaster = button(master, "BB_SaveMaster", QStringLiteral("保存修改"));
    BB_Payments = button(master, "BB_Payments", QStringLiteral("付款明细"));
    pnlCost = new QGroupBox(QStringLiteral("成本单价的计算规则："), master);
    pnlCost->setObjectName(QStringLiteral("pnlCost"));
    rgCost = new QButtonGroup(pnlCost);
    auto* costRow = new QHBoxLayout(pnlCost);
    costRow->setContentsMargins(4, 0, 4, 0);
    // The button id is the rule number itself. That lets idClicked hand costRuleClicked a rule
    // directly and lets BuyAppend find the button with rgCost->button(rule). The loop relies on
    // the rules from WeightedAverage to Manual being consecutive numbers.
    for (int rule = BuyCost::WeightedAverage; rule <= BuyCost::Manual; ++rule) {
        auto* rb = new QRadioButton(BuyCost::ruleName(rule), pnlCost);
        rb->setObjectName(QStringLiteral("rbCost%1").arg(rule));
        rgCost->addButton(rb, rule);
        costRow->addWidget(rb);
    }
    auto* doors = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*> {BB_EditMaster, BB_SaveMaster, BB_Payments})
        doors->addWidget(w);
    doors->addStretch();
    doors->addWidget(pnlCost);
    grid->addLayout(doors, 4, 0, 1, 6);
    auto* paidTip = new QLabel(
        QStringLiteral(
            "小提示：“完成付款日期”是判断是否完成付款的标识，为空，即为未付款。保存后不可修改。后期付款时，"
            "点“付款明细”按钮，录入付款金额即可，当付款金额等于应收金额时，“完成付款日期”自动填充为当前日期。"),
        master);
    paidTip->setWordWrap(true);
    grid->addWidget(paidTip, 5, 0, 1, 6);
    // The field columns share the extra width, so the captions keep their natural size.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);

    connect(BB_Provider, &QPushButton::clicked, this, &TFEditGoodsBuy::providerClick);
    connect(BB_QuickProvider, &QPushButton::clicked, this, &TFEditGoodsBuy::quickProviderClick);
    connect(BB_PaidDate, &QPushButton::clicked, this, &TFEditGoodsBuy::paidSetupClick);
    connect(dtpPaidDate, &DateTimeBox::edited, this, &TFEditGoodsBuy::paidDateChanged);
    connect(BB_EditMaster, &QPushButton::clicked, this, &TFEditGoodsBuy::editMasterClick);
    connect(BB_SaveMaster, &QPushButton::clicked, this, &TFEditGoodsBuy::saveMasterClick);
    connect(BB_Payments, &QPushButton::clicked, this, &TFEditGoodsBuy::paymentsClick);
    // idClicked comes from a user's click and not from setChecked, so BuyAppend can preselect a
    // rule without running costRuleClicked.
    connect(rgCost, &QButtonGroup::idClicked, this, &TFEditGoodsBuy::costRuleClicked);
    // These two editors pass their events through eventFilter from the start, before showEvent
    // installs the filter for the whole application. m_keys does not exist yet at this point,
    // which is why eventFilter tests it.
    for (DateTimeBox* box : {dtpBuyDate, dtpPaidDate})
        box->lineEdit()->installEventFilter(this);
    return master;
}

// Sets up the grid, its footer and its context menu. The model is set first because the later
// steps, the column widths and the selection model among them, depend on it.
void TFEditGoodsBuy::buildGrid()
{
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_lines);
    QTableView* view = m_grid->view();
    // commitEditor and WMBuyBarcode cast the view's delegate to EntryLineDelegate without a check,
    // so a delegate of another type here would break them.
    view->setItemDelegate(new EntryLineDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setFooterRowCount(1);
    m_grid->setFooter(BuyLinesModel::columnTitle(Col::ColUnit), DataGrid::FooterKind::Text, QStringLiteral("总计"));
    for (int c : {Col::ColQuantity, Col::ColMoney})
        m_grid->setFooter(BuyLinesModel::columnTitle(c), DataGrid::FooterKind::Sum);
    // One width per column, in column order. The array is sized by ColumnCount, so a column added
    // without a width here would get 0, as missing initialisers are zero.
    const int widths[Col::ColumnCount] = {44, 90, 170, 90, 50, 80, 80, 80, 90, 120};
    for (int c = 0; c < Col::ColumnCount; ++c)
        view->horizontalHeader()->resizeSection(c, widths[c]);

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("pmGrid"));
    // The object name given here is what showGridMenu searches for when it shows or hides an
    // action, so the names must match in both places.
    const auto action = [this](const char* name, const QString& text, auto slot) {
        QAction* a = m_gridMenu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action("N_Append", QStringLiteral("新增"), &TFEditGoodsBuy::appendLineClick);
    action("N_Delete", QStringLiteral("删除"), &TFEditGoodsBuy::deleteLineClick);
    action("N_AppendSaved", QStringLiteral("追加入库商品"), &TFEditGoodsBuy::appendSavedLineClick);
    action("N_ChangeSaved", QStringLiteral("修改已入库商品"), &TFEditGoodsBuy::changeSavedLineClick);
    action("N_DeleteSaved", QStringLiteral("删除已入库商品"), &TFEditGoodsBuy::deleteSavedLineClick);
    connect(view, &QWidget::customContextMenuRequested, this, &TFEditGoodsBuy::showGridMenu);
    // setModel gives the view a new selection model, so this connection has to follow it; another
    // setModel later would leave it attached to the old one. When no cell is current, the index is
    // invalid and row and column arrive as -1.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { currentCellChanged(current.row(), current.column()); });
    connect(m_lines, &BuyLinesModel::goodsTextEntered, this, &TFEditGoodsBuy::goodsTextEntered);
    connect(m_lines, &BuyLinesModel::totalsChanged, this, &TFEditGoodsBuy::totalsChanged);
}

QWidget* TFEditGoodsBuy::buildBottom()
{
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    BB_PrintSetup = button(bottom, "BB_PrintSetup", QStringLiteral("打印设置"));
    BB_Preview = button(bottom, "BB_Preview", QStringLiteral("打印预览"));
    BB_Print = button(bottom, "BB_Print", QStringLiteral("打印(&P)"));
    BB_Save = button(bottom, "BB_Save", QStringLiteral("保存(&S)"));
    BB_Close = button(bottom, "BB_Close", QStringLiteral("关闭(&X)"));
    row->addStretch();
    for (QPushButton* b : {BB_PrintSetup, BB_Preview, BB_Print, BB_Save, BB_Close})
        row->addWidget(b);
    connect(BB_PrintSetup, &QPushButton::clicked, this, &TFEditGoodsBuy::printSetupClick);
    connect(BB_Preview, &QPushButton::clicked, this, &TFEditGoodsBuy::previewClick);
    connect(BB_Print, &QPushButton::clicked, this, &TFEditGoodsBuy::printClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditGoodsBuy::saveClick);
    connect(BB_Close, &QPushButton::clicked, this, &QWidget::close);
    return bottom;
}

// Rebuilds the provider list from the database and selects the given id; 0 or less leaves the box
// with no selection, which providerId reports as 0.
void TFEditGoodsBuy::loadProviders(int select)
{
    // The earlier value is put back at the end. BuyAppend and reloadSaved call this in the middle
    // of their own loading, which must not end here.
    const bool loading = m_loading;
    m_loading = true;
    cbbProvider->clear();
    // In SQL, joining a null with || makes the whole text null. With coalesce a provider that has
    // a name but no number still shows its name.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GProviderID, coalesce(GProviderNo, '') || coalesce(GProviderName, '') as shown "
                       "from S_GoodsProvider order by shown"));
    bool found = false;
    while (q.next()) {
        cbbProvider->addItem(q.value(1).toString(), q.value(0).toInt());
        found = found || q.value(0).toInt() == select;
    }
    // A saved purchase whose provider was deleted since.
    if (select > 0 && !found)
        cbbProvider->addItem(BuyList::missingProvider(), select);
    // A positive id is certain to be in the list by now, as a missing one was just added, so
    // findData has something to find.
    cbbProvider->setCurrentIndex(select > 0 ? cbbProvider->findData(select) : -1);
    m_loading = loading;
}

// Returns 0 while nothing is selected. saveClick and saveMasterClick refuse any id that is not
// above 0.
int TFEditGoodsBuy::providerId() const
{
    return cbbProvider->currentIndex() >= 0 ? cbbProvider->currentData().toInt() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// A new purchase, a saved one, the provider

void TFEditGoodsBuy::BuyAppend()
{
    // m_saved is reset before the fields are touched, because paidDateChanged and totalsChanged
    // further down compute the amounts for an unsaved purchase alone.
    m_loading = true;
    m_saved = false;
    m_editingMaster = false;
    m_buyNo.clear();
    m_refusal->clear();
    m_lines->clear();
    m_lines->setReadOnly(false);
    m_lines->setPriceFormat(QStringLiteral("0.00"));
    dtpBuyDate->setDateTime(Clock::now());
    E_Operator->setText(ShopContext::userName());
    edtSubject->clear();
    edtRemark->clear();
    loadProviders(0);
    QString error;
    // The number is provisional: another purchase may take it before this one is saved, and
    // saveClick then reports the number really used. A failure to get one shows up as the box's
    // tooltip instead of a message.
    E_BuyNo->setText(BuyNumbers::provisional(db(), Clock::today(), &error));
    E_BuyNo->setToolTip(error);
    // The rule in force, written back as the one chosen.
    const int rule = BuyCost::readRule(ShopContext::appPath());
    BuyCost::writeRule(ShopContext::appPath(), rule);
    if (QAbstractButton* b = rgCost->button(rule))
        b->setChecked(true);
    // draft takes the rule from the model and not from the radio buttons, so the model has to be
    // told as well as the button.
    m_lines->setCostRule(rule);
    // An empty date stands for unpaid. A new purchase therefore starts either with its whole total
    // open or, with the current time filled in, as paid in full.
    dtpPaidDate->setDateTime(TFSaveConfirm::purchasesStartUnpaid(ShopContext::appPath()) ? QDateTime() : Clock::now());
    m_lines->appendLine();
    m_loading = false;
    setNewState();
    // Called by hand to bring the paid label and the three amounts in line with the date set
    // above.
    paidDateChanged();
    goToCell(0, Col::ColGoodsNo);
    // Taken last, when the defaults, the first blank line and the dates are all in place. canClose
    // compares against it, so a default set after this point would look like the user's own
    // change.
    m_freshState = entryState();
}

// Flattens what the user can enter into one text that canClose and SetProviderId compare with
// m_freshState. A blank line that was added counts as a change too, since a line contributes five
// items even when they are empty.
QString TFEditGoodsBuy::entryState() const
{
    QStringList state {
        QString::number(providerId()), dtpBuyDate->text(), dtpPaidDate->text(), edtSubject->text(), edtRemark->text()};
    for (const BuyEntryLine& l : m_lines->lines()) {
        state << QString::number(l.goodsLibId) << l.quantity.toString() << l.price.toString() << l.cost.toString()
              << l.remark;
    }
    // The separator is a control character that is not normally typed, so that "ab" next to "c"
    // does not give the same text as "a" next to "bc".
    return state.join(QChar(0x1f));
}

// Opens a stored purchase; the text passed in is its BuyNo. Returns false, with the form back to
// unsaved, when the record could not be read; reloadSaved has then already told the user why.
bool TFEditGoodsBuy::EditState(const QString& userTableId)
{
    // Both must be set before the reload: the query uses m_buyNo, and m_saved keeps totalsChanged
    // from replacing the stored amounts while the lines come in.
    m_buyNo = userTableId;
    m_saved = true;
    if (!reloadSaved()) {
        m_buyNo.clear();
        m_saved = false;
        return false;
    }
    setSavedState();
    return true;
}

// Reads the header and the lines again for m_buyNo. It is run after a change to a saved purchase
// too, so the window shows what the database holds. On a failed query or a missing record it
// returns false before touching a field. If just the lines fail to load, the error is shown but
// the result is still true.
bool TFEditGoodsBuy::reloadSaved()
{
    QString error;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select BuyNo, BuyDate, GProviderID, BuySubject, BuyRemark, StrDef1, StrDef2, StrDef3, "
                       "BuyMoney, PAYMONEY, NOTPAY from S_BuyMaster where BuyNo = ?"),
        {m_buyNo}, &error);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (!q.next()) {
        Msg::warning(QStringLiteral("该入库单已经不存在。"));
        return false;
    }
    m_loading = true;
    E_BuyNo->setText(q.value(0).toString());
    E_BuyNo->setToolTip({});
    dtpBuyDate->setDateTime(DbDates::fromValue(q.value(1)));
    const int provider = q.value(2).toInt();
    edtSubject->setText(q.value(3).toString());
    edtRemark->setText(q.value(4).toString());
    // The general-purpose columns have fixed uses here: StrDef1 holds the price format, StrDef2
    // the paid date as text and StrDef3 the operator's name. An empty StrDef2 means the purchase
    // is not fully paid.
    const QString format = q.value(5).toString();
    const QString paid = q.value(6).toString();
    E_Operator->setText(q.value(7).toString());
    const double total = q.value(8).toDouble();
    const double payMoney = q.value(9).toDouble();
    const double open = q.value(10).toDouble();
    // The values are copied to locals first, so the statement can be released before loadProviders
    // and loadSaved run queries of their own.
    q.finish();
    loadProviders(provider);
    dtpPaidDate->setDateTime(DbDates::parse(paid));
    lblPaidState->setText(paid.isEmpty() ? QStringLiteral("未完成") : QStringLiteral("已完成"));
    m_lines->setPriceFormat(format.isEmpty() ? QStringLiteral("0.00") : format);
    if (!m_lines->loadSaved(db(), m_buyNo, &error))
        Msg::error(error);
    // These come from the master record, not from adding up the lines; totalsChanged leaves them
    // alone while m_saved is set.
    showAmounts(total, payMoney, open);
    m_loading = false;
    return true;
}

// Receives a provider id as text and notes it in m_pickedProvider, where providerClick finds it
// after its dialog. Text that is not a number is noted as -1. For a saved purchase not being
// edited the id is noted but the box stays as it is.
void TFEditGoodsBuy::SetProviderId(const QString& sId)
{
    bool ok = false;
    const int id = sId.toInt(&ok);
    m_pickedProvider = ok ? id : -1;
    if (!ok || (m_saved && !m_editingMaster))
        return;
    // The opener's provider for a new purchase (a list of one provider) is no change of the user's.
    const bool untouched = !m_saved && entryState() == m_freshState;
    loadProviders(id);
    // Moves the untouched state along with the provider, so that closing the window right away
    // still asks nothing. Had the user already entered something, the old snapshot stays and the
    // question comes.
    if (untouched)
        m_freshState = entryState();
}

void TFEditGoodsBuy::providerClick()
{
    if (m_saved && !m_editingMaster) {
        Msg::plain(QStringLiteral("该入库单已保存，如果需要修改，请点\"修改\"按钮。"));
        return;
    }
    auto* list = new TFManProvider(this);
    if (providerId() > 0)
        list->MyLocateRec(QString::number(providerId()));
    // Kept because OK may arrive without a pick. The list is then still rebuilt, with the provider
    // selected before.
    const int current = providerId();
    // Reset so that a provider passed in earlier is not mistaken for a choice made in this dialog.
    m_pickedProvider = -1;
    if (list->ShowModal() == mrOk)
        loadProviders(m_pickedProvider > 0 ? m_pickedProvider : current);
}

void TFEditGoodsBuy::quickProviderClick()
{
    if (m_saved && !m_editingMaster) {
        Msg::plain(QStringLiteral("该入库单已保存，如果需要修改，请点\"修改\"按钮。"));
        return;
    }
    auto* pick = new TFQuickSBuyer(this);
    // With freeing on close switched off, the dialog outlives ShowModal and GetSelectID can still
    // be asked. Deleting it is then up to this method.
    pick->setFreeOnClose(false);
    const int result = pick->ShowModal();
    const int id = pick->GetSelectID();
    delete pick;
    if (result == mrOk && id > 0)
        loadProviders(id);
}

// Stores the rule in the settings file, from which BuyAppend reads it for the next purchase, and
// applies it to the present lines. If the file cannot be written there is a warning, but the rule
// still holds for this purchase.
void TFEditGoodsBuy::costRuleClicked(int rule)
{
    if (m_saved)
        return;
    if (!BuyCost::writeRule(ShopContext::appPath(), rule))
        Msg::warning(QStringLiteral("无法写入文件：") + ShopContext::appPath() + BuyCost::kFileName);
    m_lines->setCostRule(rule);
}

// Nothing is read back from the dialog here. TFSaveConfirm::purchasesStartUnpaid is asked again
// when BuyAppend starts the next purchase.
void TFEditGoodsBuy::paidSetupClick()
{
    auto* confirm = new TFSaveConfirm(this);
    confirm->setBuyOrPay(1);
    confirm->ShowModal();
}

// ---------------------------------------------------------------------------------------------------------------
// Lines: finding goods and filling lines

void TFEditGoodsBuy::SetGoodsLibId(const QString& sId)
{
    // Receives the goods id as text for runPicker, which resets m_lastPickedId before its dialog
    // and reads it afterwards. Text that is not a number becomes -1, which counts as no pick.
    bool ok = false;
    const int id = sId.toInt(&ok);
    m_lastPickedId = ok ? id : -1;
}

// Shows the goods library, after the optional prepare step has set its search, and returns true
// when it was closed with OK and a goods id above 0 came back. The caller then takes the id from
// m_lastPickedId.
bool TFEditGoodsBuy::runPicker(const std::function<void(TFManGoodsLib*)>& prepare)
{
    // Without the reset, OK without a choice would return the goods of an earlier pick.
    m_lastPickedId = -1;
    auto* library = new TFManGoodsLib(this);
    library->DisMultRows();
    if (prepare)
        prepare(library);
    const bool ok = library->ShowModal() == mrOk;
    return ok && m_lastPickedId > 0;
}

// Puts the goods with this id on the line. The row is checked here because callers may hold one
// taken before a dialog or a delayed lookup. False means that the goods could not be read or the
// row is gone, and the line is unchanged.
bool TFEditGoodsBuy::fillLine(int row, int goodsLibId)
{
    const BuyGoodsItem item = BuyGoods::byId(db(), goodsLibId);
    if (!item.isValid() || row < 0 || row >= m_lines->rowCount())
        return false;
    m_lines->fillLine(row, item);
    return true;
}

void TFEditGoodsBuy::goodsTextEntered(int row, int column, const QString& text)
{
    // m_picking keeps text written during a scan or a pick from starting a lookup of its own on
    // top of it.
    if (!m_visible || m_picking || text.isEmpty() || m_saved)
        return;
    // After the editor has closed: the lookup may open the picker.
    m_keys->afterEdit([this, row, column, text] {
        if (column == Col::ColGoodsNo)
            lookupGoodsNo(row, text);
        else
            lookupName(row, text);
    });
}

// Resolves a typed goods number by the number of exact matches. One match fills the line at once,
// several open the picker on just those, and none opens it for a wider search. Whenever goods are
// filled in, the quantity becomes the current cell.
void TFEditGoodsBuy::lookupGoodsNo(int row, const QString& text)
{
    // The lookup runs after the editor has closed, and the line may have been removed by then.
    if (row >= m_lines->rowCount())
        return;
    const int n = SaleGoods::count(db(), SaleGoods::Field::GoodsNo, SaleGoods::Match::Exact, text);
    if (n == 1) {
        fillLine(row, SaleGoods::findExact(db(), SaleGoods::Field::GoodsNo, text).goodsLibId);
        // Set before the move: currentCellChanged keeps the flag while the quantity is current,
        // uses it up on the name and clears it elsewhere.
        m_isUpdateGoodsNo = true;
        goToCell(row, Col::ColQuantity);
        return;
    }
    if (n >= 2) {
        // Cancelling leaves the line as typed and shows no message, since the number itself does
        // exist.
        if (runPicker([&](TFManGoodsLib* l) { l->DoGoodsQuery(GoodsQueries::byGoodsNo(text)); })) {
            if (fillLine(row, m_lastPickedId)) {
                m_isUpdateGoodsNo = true;
                goToCell(row, Col::ColQuantity);
            } else {
                Msg::warning(kNotFound);
            }
        }
        return;
    }
    // With no exact match, the text is used as a filter if some number contains it. If "10" is
    // typed and the numbers 100 and 210 exist, the picker gets "10"; if nothing contains it, the
    // search is left blank instead of showing an empty list.
    const int like = SaleGoods::count(db(), SaleGoods::Field::GoodsNo, SaleGoods::Match::Contains, text);
    const bool picked = runPicker([&](TFManGoodsLib* l) {
        GoodsQueries::Search search;
        if (like > 0)
            search.goodsNo = text;
        l->presetSearch(search);
    });
    if (!picked) {
        Msg::warning(QStringLiteral("该货号不存在！"));
        goToCell(row, Col::ColGoodsNo);
        return;
    }
    if (fillLine(row, m_lastPickedId)) {
        goToCell(row, Col::ColQuantity);
    } else {
        Msg::warning(kNotFound);
        goToCell(row, Col::ColGoodsNo);
    }
}

// Shared by the name and the pinyin lookup. field is a SaleGoods::Field passed as an int, and
// nameFilter tells which box of the picker's search takes the text, so the two arguments must
// agree. A cancelled picker also ends in the warning, with the goods number cell current, and
// returns false.
bool TFEditGoodsBuy::lookupByField(int row, int field, const QString& text, bool nameFilter)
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
    const int n = SaleGoods::count(db(), f, SaleGoods::Match::Exact, text);
    if (n == 1) {
        fillLine(row, SaleGoods::findExact(db(), f, text).goodsLibId);
        goToCell(row, Col::ColQuantity);
        return true;
    }
    // Several exact matches already prove that the filter will find something, so the second count
    // is skipped. With 3 exact matches like is 3; with none exact but 5 containing the text it is
    // 5; at 0 the picker opens without a filter.
    const int like = n >= 2 ? n : SaleGoods::count(db(), f, SaleGoods::Match::Contains, text);
    if (runPicker([&](TFManGoodsLib* l) { preset(l, like > 0); }) && fillLine(row, m_lastPickedId)) {
        goToCell(row, Col::ColQuantity);
        return true;
    }
    Msg::warning(kNotFound);
    goToCell(row, Col::ColGoodsNo);
    return false;
}

void TFEditGoodsBuy::lookupName(int row, const QString& text)
{
    if (row >= m_lines->rowCount())
        return;
    // An exact name first; then any character outside ASCII makes it (part of) a name, plain ASCII text is pinyin
    // initials.
    const int exact = SaleGoods::count(db(), SaleGoods::Field::GoodsName, SaleGoods::Match::Exact, text);
    // Because the exact name is tried first, goods named in plain ASCII, say "USB", are found by
    // that name and not searched for as initials.
    if (exact > 0 || SaleGoods::isNameText(text))
        lookupByField(row, int(SaleGoods::Field::GoodsName), text, true);
    else
        lookupByField(row, int(SaleGoods::Field::Pinyin), text, false);
}

void TFEditGoodsBuy::pickGoodsClick()
{
    if (m_saved)
        return;
    // An open cell writes its text now, before the line is filled. Left open, it could write over
    // the goods chosen below.
    commitEditor();
    // Unlike a scan, the button replaces the goods of the current line even if it already has
    // some. lineForNewGoods comes in when no line is current.
    int row = m_grid->currentRow();
    if (row < 0)
        row = lineForNewGoods();
    m_picking = true;
    if (runPicker([](TFManGoodsLib* l) { l->findClick(); })) {
        if (fillLine(row, m_lastPickedId))
            goToCell(row, Col::ColQuantity);
        else
            Msg::warning(kNotFound);
    }
    m_picking = false;
}

int TFEditGoodsBuy::lineForNewGoods()
{
    // The current line takes the goods while it has none; else a new one is appended.
    const int current = m_grid->currentRow();
    if (current >= 0 && current < m_lines->rowCount() && !m_lines->line(current).hasGoods())
        return current;
    // The last line is tried next. With three lines, the first current and filled and the third
    // empty, the result is 2; if the third has goods too, the line appended below is used.
    const int last = m_lines->rowCount() - 1;
    if (last >= 0 && !m_lines->line(last).hasGoods())
        return last;
    return m_lines->appendLine();
}

void TFEditGoodsBuy::WMBuyBarcode(const QString& code)
{
    // A saved purchase ignores the scanner.
    if (m_saved || code.isEmpty())
        return;
    // Set before commitEditor, so that text still open in a goods cell is written without starting
    // a lookup that would compete with the scan.
    m_picking = true;
    // The burst's first key may have opened a cell editor, and the backspace emptied it again: such an editor
    // closes without writing. One holding what the user typed before the scan writes it.
    static_cast<EntryLineDelegate*>(m_grid->view()->itemDelegate())->dropEmptyEditor();
    commitEditor();
    const int n = SaleGoods::count(db(), SaleGoods::Field::Bar, SaleGoods::Match::Exact, code);
    if (n == 1) {
        // Each scan its own line: a second scan of the same goods appends one (the cost counts them together).
        const int row = lineForNewGoods();
        fillLine(row, SaleGoods::findExact(db(), SaleGoods::Field::Bar, code).goodsLibId);
        goToCell(row, Col::ColQuantity);
    } else if (n >= 2) {
        // Several goods may carry the same barcode, and the user then chooses among them. The line
        // is looked for after the choice, so cancelling adds no blank line.
        if (runPicker([&](TFManGoodsLib* l) {
                GoodsQueries::Search search;
                search.bar = code;
                l->presetSearch(search);
            })) {
            const int row = lineForNewGoods();
            if (fillLine(row, m_lastPickedId))
                goToCell(row, Col::ColQuantity);
            else
                Msg::warning(kNotFound);
        }
    } else {
        // An unknown code changes no line and opens no picker.
        Msg::warning(kNotFound);
    }
    m_picking = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Lines: the grid

void TFEditGoodsBuy::commitEditor()
{
    // Writes the open cell into the model. Methods that read or change the lines call it first, as
    // the typed text would otherwise still sit in the editor.
    static_cast<EntryLineDelegate*>(m_grid->view()->itemDelegate())->commitOpenEditor();
}

void TFEditGoodsBuy::goToCell(int row, int column)
{
    // A row outside the model is ignored, so callers may pass one that has vanished in the
    // meantime.
    if (row < 0 || row >= m_lines->rowCount())
        return;
    QTableView* view = m_grid->view();
    view->setCurrentIndex(m_lines->index(row, column));
    view->scrollTo(m_lines->index(row, column));
    // BuyAppend calls this before the window is shown; the focus is left alone until then, and
    // showEvent repeats the move.
    if (m_visible)
        view->setFocus();
}

void TFEditGoodsBuy::currentCellChanged(int row, int column)
{
    m_grid->view()->setToolTip(
        column == Col::ColName ? QStringLiteral("输入拼音简称的一部分按回车，可以快速选择商品。") : QString());
    // Right after a goods number found its goods, Enter into the name moves on to the quantity.
    if (column == Col::ColName && m_isUpdateGoodsNo) {
        m_isUpdateGoodsNo = false;
        // Queued because this runs inside the view's own change of the current cell. Moving again
        // at once would nest one change in another; later, the first move is complete. goToCell
        // checks the row again when the call arrives.
        QMetaObject::invokeMethod(
            this, [this, row] { goToCell(row, Col::ColQuantity); }, Qt::QueuedConnection);
    } else if (column != Col::ColQuantity) {
        m_isUpdateGoodsNo = false;
    }
}

void TFEditGoodsBuy::appendLineClick()
{
    if (m_saved)
        return;
    commitEditor();
    goToCell(m_lines->appendLine(), Col::ColGoodsNo);
}

void TFEditGoodsBuy::deleteLineClick()
{
    if (m_saved)
        return;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    // Closes the editor while its row still exists. After the removal it would belong to a line
    // that is gone or to another one.
    commitEditor();
    m_lines->removeLine(row);
}

// Offers one of two sets of actions: plain line editing for a new purchase, the stored-line
// dialogs for a saved one. Deleting and changing need at least one line.
void TFEditGoodsBuy::showGridMenu(const QPoint& pos)
{
    const bool hasLines = m_lines->rowCount() > 0;
    const auto set = [this](const char* name, bool visible, bool enabled) {
        if (auto* a = m_gridMenu->findChild<QAction*>(QString::fromLatin1(name))) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
    };
    set("N_Append", !m_saved, true);
    set("N_Delete", !m_saved, hasLines);
    set("N_AppendSaved", m_saved, true);
    set("N_ChangeSaved", m_saved, hasLines);
    set("N_DeleteSaved", m_saved, hasLines);
    m_gridMenu->popup(m_grid->view()->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------------------------
// Totals and states

void TFEditGoodsBuy::showAmounts(double total, double paid, double open)
{
    E_BuyMoney->setText(money(total));
    E_PayMoney->setText(money(paid));
    E_NotPay->setText(money(open));
    QPalette p = lblNotPay->palette();
    // The normal colour is taken from the window's palette, since the label's own may still be red
    // from the last call.
    p.setColor(QPalette::WindowText, open > 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    lblNotPay->setPalette(p);
}

// The footer follows the lines in both states. The header amounts are computed here for a new
// purchase alone; a saved one shows those of its master record.
void TFEditGoodsBuy::totalsChanged()
{
    m_grid->refreshFooter();
    if (m_saved)
        return;
    const double total = m_lines->totalMoney();
    // A new purchase is either paid in full or not at all. A total of 120 shows 120 paid and 0
    // open with a paid date, and 0 paid and 120 open without one.
    const bool paid = dtpPaidDate->dateTime().isValid();
    showAmounts(total, paid ? total : 0, paid ? 0 : total);
}

void TFEditGoodsBuy::paidDateChanged()
{
    lblPaidState->setText(dtpPaidDate->dateTime().isValid() ? QStringLiteral("已完成") : QStringLiteral("未完成"));
    if (!m_saved)
        totalsChanged();
}

// Covers the header fields that may still change after saving. The paid date is left out on
// purpose of the edit mode: setNewState and setSavedState handle it, so editMasterClick does not
// open it. BB_Provider stays enabled as well, and its handler explains how to start editing.
void TFEditGoodsBuy::setMasterEditable(bool editable)
{
    for (QLineEdit* e : {dtpBuyDate->lineEdit(), edtSubject, edtRemark}) {
        e->setReadOnly(!editable);
        setGrey(e, !editable);
    }
    dtpBuyDate->setEnabled(editable);
    cbbProvider->setEnabled(editable);
    BB_QuickProvider->setEnabled(editable);
}

// Counterpart of setSavedState: a control switched there has to be switched back here, or a window
// going from one state to the other keeps the wrong one. The model's read-only flag is the
// exception, which BuyAppend clears itself.
void TFEditGoodsBuy::setNewState()
{
    setWindowTitle(QStringLiteral("商品入库登记"));
    setMasterEditable(true);
    dtpPaidDate->setEnabled(true);
    setGrey(dtpPaidDate->lineEdit(), false);
    BB_Save->setEnabled(true);
    BB_PaidDate->setEnabled(true);
    for (QPushButton* b : {BB_Preview, BB_Print, BB_EditMaster, BB_SaveMaster, BB_Payments})
        b->setEnabled(false);
    pnlCost->setVisible(true);
    if (auto* pick = findChild<QPushButton*>(QStringLiteral("BB_PickGoods")))
        pick->setEnabled(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TFEditGoodsBuy::setSavedState()
{
    m_saved = true;
    m_editingMaster = false;
    setMasterEditable(false);
    dtpPaidDate->setEnabled(false);
    setGrey(dtpPaidDate->lineEdit(), true);
    BB_Save->setEnabled(false);
    BB_PaidDate->setEnabled(false);
    BB_SaveMaster->setEnabled(false);
    for (QPushButton* b : {BB_Preview, BB_Print, BB_EditMaster, BB_Payments})
        b->setEnabled(true);
    pnlCost->setVisible(false);
    if (auto* pick = findChild<QPushButton*>(QStringLiteral("BB_PickGoods")))
        pick->setEnabled(false);
    // Locked twice: the model is made read-only, and without edit triggers the view opens no
    // editor by key or double click.
    m_lines->setReadOnly(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// ---------------------------------------------------------------------------------------------------------------
// The save

BuyDraft TFEditGoodsBuy::draft() const
{
    BuyDraft d;
    d.buyNo = E_BuyNo->text();
    // An empty purchase date is replaced by the current time. The paid date below is passed on
    // even when empty, because there it means unpaid.
    d.buyDate = dtpBuyDate->dateTime().isValid() ? dtpBuyDate->dateTime() : Clock::now();
    d.providerId = providerId();
    d.subject = edtSubject->text();
    d.remark = edtRemark->text();
    d.priceFormat = m_lines->priceFormat();
    d.operatorName = E_Operator->text();
    d.paidDate = dtpPaidDate->dateTime();
    d.costRule = m_lines->costRule();
    d.lines = m_lines->draftLines();
    return d;
}

// Checks run from cheap to final: the open cell, refused input, the provider, then the lines one
// by one. The first failure stops the save, and the database is not written before they have all
// passed.
bool TFEditGoodsBuy::saveClick()
{
    if (m_saved)
        return false;
    // The shortcut or button may be used while a cell is still open; its text has to be in the
    // model before the lines are checked.
    commitEditor();
    // A cell whose input was refused still waits for correction. Saving now would store the line
    // without what the user typed.
    if (m_refusal->isWaiting()) {
        m_refusal->report();
        return false;
    }
    if (providerId() <= 0) {
        Msg::warning(QStringLiteral("请选择供应商！"));
        cbbProvider->setFocus();
        return false;
    }
    // Lines may be left blank, such as the one BuyAppend adds, so just the filled ones are
    // checked. A line can count as filled and still lack goods, hence the hasGoods test in the
    // loop.
    const QList<int> rows = m_lines->filledRows();
    if (rows.isEmpty()) {
        Msg::warning(QStringLiteral("请添加入库商品！"));
        return false;
    }
    for (const int row : rows) {
        const BuyEntryLine& l = m_lines->line(row);
        // Makes the offending cell current before the message appears, so the user returns to it.
        // The lambda's false becomes the result of saveClick.
        const auto refuse = [&](const QString& text, int column) {
            goToCell(row, column);
            Msg::warning(text);
            return false;
        };
        if (!l.hasGoods())
            return refuse(QStringLiteral("请选择入库商品！"), Col::ColGoodsNo);
        if (l.price.isNull())
            return refuse(QStringLiteral("请填写采购单价！"), Col::ColPrice);
        if (l.cost.isNull())
            return refuse(QStringLiteral("不填写成本单价，销售利润统计将不准确，请填写！"), Col::ColCost);
        if (l.quantity.isNull())
            return refuse(QStringLiteral("请填写入库数量！"), Col::ColQuantity);
    }
    const BuyDraft d = draft();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BuySave::Result saved = BuySave::save(db(), d, Clock::now());
    QApplication::restoreOverrideCursor();
    if (!saved.ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + saved.error);
        return false;
    }
    QString done = QStringLiteral("保存完成！");
    // The provisional number may have been taken since the window opened. The save then used
    // another one, and the message names both so that a number already noted on paper can be
    // corrected.
    if (saved.buyNo != d.buyNo)
        done += QStringLiteral("\r\n\r\n入库单号%1已被其他入库单使用，本单的入库单号为：%2").arg(d.buyNo, saved.buyNo);
    Msg::info(done);
    m_result = mrOk;
    // Number and flag come before the reload, as in EditState. The reload replaces the typed lines
    // by the stored ones, whose buySlaveId the later changes and deletions need.
    m_buyNo = saved.buyNo;
    m_saved = true;
    reloadSaved();
    setSavedState();
    if (FMainFrm)
        FMainFrm->setIsNeedSave(true);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The doors of a saved purchase

void TFEditGoodsBuy::editMasterClick()
{
    if (!m_saved)
        return;
    // Opens the header fields alone; the lines stay read-only and are changed through lineDoor and
    // deleteSavedLineClick.
    m_editingMaster = true;
    setMasterEditable(true);
    BB_SaveMaster->setEnabled(true);
}

bool TFEditGoodsBuy::saveMasterClick()
{
    if (!m_saved || !m_editingMaster)
        return false;
    if (providerId() <= 0) {
        Msg::warning(QStringLiteral("请选择供应商！"));
        return false;
    }
    const BuyDoors::Result r = BuyDoors::updateMaster(
        db(), m_buyNo, {dtpBuyDate->dateTime(), edtSubject->text(), providerId(), edtRemark->text()});
    // After an error the edit mode stays on, so the user can correct the entry and save again
    // without losing it.
    if (!r.ok) {
        Msg::error(QStringLiteral("修改出错！\n\r\n\r") + r.error);
        return false;
    }
    Msg::info(QStringLiteral("修改生效。"));
    m_editingMaster = false;
    setMasterEditable(false);
    BB_SaveMaster->setEnabled(false);
    m_result = mrOk;
    reloadSaved();
    return true;
}

// Runs the line dialog for a saved purchase, either to append a line or to change the current one.
// Appending needs no current line, so the row is checked for a change alone.
void TFEditGoodsBuy::lineDoor(bool append)
{
    if (!m_saved)
        return;
    const int row = m_grid->currentRow();
    if (!append && (row < 0 || row >= m_lines->rowCount()))
        return;
    auto* editor = new TFModiBuyDetail(this);
    editor->setFreeOnClose(false);
    editor->setWindowTitle(append ? QStringLiteral("追加入库商品") : QStringLiteral("修改已入库商品"));
    bool loaded = true;
    if (append)
        editor->AppendSalve(m_buyNo);
    else
        loaded = editor->EditState(QString::number(m_lines->line(row).buySlaveId));
    // A detail record that could not be loaded keeps the dialog from being shown at all, thanks to
    // the short circuit.
    const bool saved = loaded && editor->ShowModal() == mrOk;
    // Taken before the editor is deleted and before reloadSaved replaces the lines.
    const int id = append ? editor->slaveId() : m_lines->line(row).buySlaveId;
    delete editor;
    if (!loaded) {
        Msg::warning(QStringLiteral("该入库明细已经不存在。"));
        // The line was still in the grid though its record is gone; the reload removes it from
        // view.
        reloadSaved();
        return;
    }
    if (!saved)
        return;
    m_result = mrOk;
    reloadSaved();
    // Rows may have shifted in the reload, so the line is found by its id and not by the old row.
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        if (m_lines->line(r).buySlaveId == id)
            goToCell(r, Col::ColGoodsNo);
    }
}

void TFEditGoodsBuy::appendSavedLineClick()
{
    lineDoor(true);
}

void TFEditGoodsBuy::changeSavedLineClick()
{
    lineDoor(false);
}

// Deletes a stored line after up to three questions: the plain confirmation, then one if stock
// would run short, then one if the purchase would end up overpaid. A no to any of them leaves
// everything as it was.
void TFEditGoodsBuy::deleteSavedLineClick()
{
    if (!m_saved)
        return;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除该条记录？")))
        return;
    const int id = m_lines->line(row).buySlaveId;
    // A stock that would fall below 0, or a total below what was paid, is asked about, as in the line editor.
    const QList<BuyDoors::StockShortfall> below = BuyDoors::shortfalls(db(), m_buyNo, id);
    // Several goods could fall short, but the question names the first of them.
    if (!below.isEmpty()
        && !Msg::questionDefaultNo(QStringLiteral("删除后，商品“%1”的库存将为%2，确定要删除吗？")
                                       .arg(below.first().goodsName)
                                       .arg(below.first().stockAfter)))
        return;
    BuyDoors::Line deleted; // the line as nothing
    deleted.buySlaveId = id;
    // Compares the total without this line to what was paid. With lines of 100 and 50 and 120
    // paid, deleting the 50 leaves 100, less than the 120, so the user is asked.
    if (const std::optional<BuyDoors::Overpaid> over = BuyDoors::lineOverpays(db(), deleted); over
        && !Msg::questionDefaultNo(QStringLiteral("删除后应付金额为%1，将少于已付金额%2，确定要删除吗？")
                                       .arg(QString::number(over->total, 'f', 2), QString::number(over->paid, 'f', 2))))
        return;
    const BuyDoors::Result r = BuyDoors::deleteLine(db(), id, Clock::now());
    if (r.ok) {
        Msg::info(QStringLiteral("删除完成，库存改变。"));
        // These goods kept their cost because it could not be worked out again from the purchase
        // records, so the user is told to check them by hand.
        if (!r.costsKept.isEmpty())
            Msg::info(QStringLiteral("以下商品的成本单价无法根据入库记录重新计算，请在商品资料中核对：")
                + r.costsKept.join(QStringLiteral("、")));
    } else {
        Msg::error(QStringLiteral("删除出错。\n\r\n\r") + r.error);
    }
    // Done after an error too, so that the grid shows what the database now holds.
    m_result = mrOk;
    reloadSaved();
}

void TFEditGoodsBuy::paymentsClick()
{
    if (!m_saved)
        return;
    // Remembered to tell, after the reload, whether this round of payments filled in the paid
    // date. A date that was there before and has not changed brings no message.
    const QString paidBefore = dtpPaidDate->text();
    auto* list = new TFBuyPayList(nullptr);
    list->EditState(m_buyNo, SSWR(E_BuyMoney->text().toDouble()));
    if (list->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    reloadSaved();
    const QDateTime paid = dtpPaidDate->dateTime();
    if (paid.isValid() && dtpPaidDate->text() != paidBefore)
        Msg::info(QStringLiteral("收款完成，完成收款日期已自动填写为：") + DbDates::text(paid));
}

void TFEditGoodsBuy::previewClick()
{
    // The printer gets the purchase number and none of the form's contents, so there is nothing to
    // print before the purchase is stored.
    if (m_saved)
        BillPrinter::printPurchase(this, billFile(), m_buyNo, BillPrinter::Output::Preview);
}

void TFEditGoodsBuy::printClick()
{
    if (m_saved)
        BillPrinter::printPurchase(this, billFile(), m_buyNo, BillPrinter::Output::Direct);
}

void TFEditGoodsBuy::printSetupClick()
{
    // Works on the layout file and not on a purchase, so it is available in both states.
    BillPrinter::pageSetup(this, billFile());
}

// ---------------------------------------------------------------------------------------------------------------
// Showing, closing and keys

void TFEditGoodsBuy::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    // Runs for the first showing alone. Later show events, such as a restore after minimising,
    // must not throw the user back to the goods number.
    if (!m_visible) {
        m_visible = true;
        // Key preview: the window sees every key of its controls first, cell editors included.
        qApp->installEventFilter(this);
        // A new purchase starts in the goods number of its line.
        if (!m_saved)
            goToCell(std::max(0, m_grid->currentRow()), Col::ColGoodsNo);
    }
}

// Decides whether the window may close, asking first if a new purchase has entries that would be
// lost. A saved purchase closes without a question.
bool TFEditGoodsBuy::canClose()
{
    // The cell left for "关闭" writes what was typed there; a closing window looks nothing up.
    m_keys->setClosing(true);
    // Taking the focus away makes an open cell write its text. This has to happen before
    // entryState is compared, or the last thing typed would not count as a change.
    BB_Close->setFocus();
    // A new purchase the user has not touched closes without a question: there is nothing to lose.
    if (!m_saved && entryState() != m_freshState
        && Msg::box(QStringLiteral("入库单没有保存，确定要退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes) {
        // The window stays open, so typed goods must be looked up again.
        m_keys->setClosing(false);
        return false;
    }
    // The filter covers the whole application; a closed window must not go on seeing the keys of
    // the others.
    qApp->removeEventFilter(this);
    return true;
}

// Tells whether a key goes to free text: the subject, the remark, or the grid while its remark
// column is current. A cell editor is a descendant of the view, so isAncestorOf recognises it.
bool TFEditGoodsBuy::isRemarkTarget(QWidget* receiver) const
{
    if (receiver == edtRemark || receiver == edtSubject)
        return true;
    QTableView* view = m_grid->view();
    return (receiver == view || view->isAncestorOf(receiver)) && view->currentIndex().column() == Col::ColRemark;
}

bool TFEditGoodsBuy::eventFilter(QObject* watched, QEvent* event)
{
    // True means m_keys has dealt with the event, and the control it was meant for does not
    // receive it.
    if (m_keys && m_keys->filter(watched, event))
        return true;
    return FormBase::eventFilter(watched, event);
}

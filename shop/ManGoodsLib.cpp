/*
 * Builds and runs the window that lists goods: a type tree on the left, a grid on the right,
 * search boxes above and command buttons below. Searches, tree clicks and the missing-cost filter
 * load the grid through reload(), which keeps its condition in m_current so that a command which
 * changed goods can run the same list again. Key presses go through eventFilter() to handleKey(),
 * where a scanner shared by all windows of this class tells bar codes from typing. A chosen row
 * goes back to the parent widget if that implements GoodsPickTarget; otherwise it opens for
 * editing.
 */
#include "shop/ManGoodsLib.h"

#include "core/logic/Money.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/NotProvided.h"
#include "platform/logic/Clock.h"
#include "platform/logic/KeyBurst.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BatchGoodsLib.h"
#include "shop/EditGoodsLib.h"
#include "shop/GoodsImport.h"
#include "shop/GoodsPickTarget.h"
#include "shop/GoodsSplitSetup.h"
#include "shop/GoodsTypeTree.h"
#include "shop/NewEditGoodsType.h"
#include "shop/SearchGoodsSale.h"
#include "shop/SearchGoodsBuy.h"
#include "shop/SelectGoodsType.h"
#include "shop/ShopContext.h"
#include "shop/StatSaleMonth.h"
#include "shop/logic/GoodsRules.h"
#include "shop/logic/GoodsTypes.h"
#include "shop/logic/RetailConfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

// Names the window built last. As a QPointer it turns null by itself when that window is
// destroyed.
QPointer<TFManGoodsLib> FManGoodsLib;

namespace {

using namespace ShopContext;
using F = PagedQueryModel::Format;

// Saving, restoring and deleting the layout all join this name directly to appPath(), so the path
// has to end with a separator.
const QString kLayoutFile = QStringLiteral("GLGoodsLib.ini");
const QString kLayoutSection = QStringLiteral("SecDefault");

// One column the grid may show. A query column without an entry in kColumns stays hidden.
struct ColumnRule
{
    // Name of the column in the query result; restoreColumns() compares it in lower case when it
    // decides what to show.
    const char* field;
    const char* title;
    F format;
};
// The order of the entries is the default order on screen, from left to right. A saved layout can
// change the order, but not which columns show. To show a further query column, add it here.
const ColumnRule kColumns[] = {
    {"GoodsNo", "货号", F::Text},
    {"GoodsName", "产品名称", F::Text},
    {"StrDef1", "规格型号", F::Text},
    {"GoodsUnit", "单位", F::Text},
    {"GoodsPrice", "零售单价", F::Number},
    {"RealDef1", "批发单价", F::Number},
    {"SaleAmount", "已销数量", F::Number},
    {"GoodsStock", "目前库存", F::Number},
    {"LastPrice", "进货单价", F::Number},
    {"stockMoney", "库存金额", F::Number},
    {"GoodsPoint", "积分", F::Number},
    {"LastSaleDate", "最后销售日期", F::Date},
    {"BuyNowPrice", "成本单价", F::Number},
    {"riskyStock", "预警库存", F::Number},
    {"BeginUpDate", "上架日期", F::Date},
    {"StrDef3", "陈列位置", F::Text},
    {"GoodsBar", "条码", F::Text},
    {"GoodsRemark", "备注", F::Text},
    {"GOODSPY", "拼音简称", F::Text},
};

/** The scanner burst of the goods library: one for the whole program, whichever library window is open. */
struct ScannerState
{
    KeyBurst burst;
    /// The control that took the burst's characters, and its text before them.
    QPointer<QWidget> target;
    QString textBefore;
};

// The local static is built on the first call, so no scanner exists before a window needs one, and
// all windows then get the same object.
ScannerState& scanner()
{
    static ScannerState s;
    return s;
}

// Burst timing compares these values: handleKey() stamps the keys with them and findClick() tests
// freshness against them, so both have to use this one clock.
qint64 nowMs()
{
    return Clock::now().toMSecsSinceEpoch();
}

// Finds the text field behind a control: the control itself, or the inner field of an editable
// combo box. A null pointer, a combo box that can't be edited or another kind of widget gives
// nullptr, so a QPointer that has gone null can be passed in.
QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit();
    return nullptr;
}

/** The pinyin box: a drop-down of short names, names and sizes that searches when it closes. */
class PinyinBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // May be empty; hidePopup() tests it before the call, and the window's destructor empties it.
    std::function<void()> onClosed;

    // Qt comes here both when an entry is chosen and when the list is dismissed, so either way of
    // closing runs onClosed. The base call goes first, so the list is already down when the search
    // starts.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onClosed)
            onClosed();
    }
};

} // namespace

TFManGoodsLib::TFManGoodsLib(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManGoodsLib"));
    setWindowTitle(QStringLiteral("商品库管理"));
    FManGoodsLib = this;
    // The order matters: setupModel() attaches its model to the grid made by buildUi(), and
    // restoreColumns() further down needs the columns that setupModel() creates.
    buildUi();
    setupModel();

    // Opening: the tree with its counts, the root chosen, the layout, the rights.
    GoodsTypeTree::rebuild(m_tree);
    refreshCounts();
    m_tree->setCurrentId(GoodsTypes::kRootId);
    // -1 stands for no type to add goods to. The root counts as none, so addClick() asks for a
    // type until another node has been clicked.
    m_currentType = -1;
    restoreColumns();
    // This has to follow restoreColumns(), which shows every listed column again and would bring
    // the price columns back. The same right also governs the split command and its separator.
    if (denied("L6")) {
        for (const char* field : {"LastPrice", "BuyNowPrice", "stockMoney"})
            m_grid->setColumnHidden(QString::fromLatin1(field), true);
        m_actions.value(QStringLiteral("N_Split"))->setVisible(false);
        m_actions.value(QStringLiteral("N_SplitSeparator"))->setVisible(false);
    }
    // True once the user has turned off the question about missing costs. The goods editor gets
    // the value too.
    m_profitChk = RetailConfig::profitChk(appPath());
    m_multSelect = false;
    // Key preview: every control that takes keys shows them to the window first. The combo box passes its keys to
    // its own line edit directly, so only the box itself is watched.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus && w != E_GoodsPY->lineEdit())
            w->installEventFilter(this);
    }
}

TFManGoodsLib::~TFManGoodsLib()
{
    // The drop-down closes as the window goes: no search then.
    static_cast<PinyinBox*>(E_GoodsPY)->onClosed = nullptr;
    // A window opened later may have taken the pointer over, so only the window it still names
    // clears it.
    if (FManGoodsLib == this)
        FManGoodsLib = nullptr;
}

void TFManGoodsLib::buildUi()
{
    // Search boxes and filters.
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // The object names repeat the member names. handleKey() and eventFilter() recognise the search
    // boxes by pointer, so a further box has to be added to their lists as well.
    E_name = box("E_name");
    E_No = box("E_No");
    edtSize = box("edtSize");
    edtGoodsBar = box("edtGoodsBar");
    auto* pinyin = new PinyinBox(this);
    E_GoodsPY = pinyin;
    E_GoodsPY->setObjectName(QStringLiteral("E_GoodsPY"));
    E_GoodsPY->setEditable(true);
    // Typed text is only a search term; Enter must not add it to the drop-down as a new entry.
    E_GoodsPY->setInsertPolicy(QComboBox::NoInsert);
    // A drop-down that closes before the window has first been shown starts no search.
    pinyin->onClosed = [this] {
        if (m_shown)
            findClick();
    };
    chkRisky = new QCheckBox(QStringLiteral("只显示低于预警库存的商品"), this);
    chkRisky->setObjectName(QStringLiteral("chkRisky"));
    chkHasStock = new QCheckBox(QStringLiteral("只显示库存大于0的商品"), this);
    chkHasStock->setObjectName(QStringLiteral("chkHasStock"));
    // The two stock filters exclude each other: ticking one unticks the other. The handlers hang
    // on clicked and not on toggled, because setChecked() doesn't emit clicked. One click
    // therefore runs one search, and presetSearch() can set both boxes without starting any.
    connect(chkRisky, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chkHasStock->setChecked(false);
        findClick();
    });
    connect(chkHasStock, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chkRisky->setChecked(false);
        findClick();
    });
    btnSearch = new QPushButton(QStringLiteral("快速查找(&F)"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    auto* again = new QPushButton(QStringLiteral("重新查找(&R)"), this);
    again->setObjectName(QStringLiteral("btnReSearch"));
    connect(btnSearch, &QPushButton::clicked, this, &TFManGoodsLib::findClick);
    connect(again, &QPushButton::clicked, this, &TFManGoodsLib::reFindClick);

    auto* search = new QHBoxLayout;
    const auto labelled = [&](const char* caption, QWidget* w) {
        search->addWidget(new QLabel(QString::fromUtf8(caption), this));
        search->addWidget(w, 1);
    };
    labelled("产品名称", E_name);
    labelled("货号", E_No);
    labelled("规格型号", edtSize);
    labelled("条码", edtGoodsBar);
    labelled("拼音简称", E_GoodsPY);
    search->addWidget(btnSearch);
    search->addWidget(again);
    auto* filters = new QHBoxLayout;
    filters->addWidget(chkRisky);
    filters->addWidget(chkHasStock);
    filters->addStretch();

    // Tree.
    m_tree = GoodsTypeTree::make(this);
    connect(m_tree, &DbTreeView::nodeClicked, this, &TFManGoodsLib::nodeClick);
    m_treeMenu = new QMenu(this);
    const auto treeItem = [this](const char* name, const QString& text, void (TFManGoodsLib::*slot)()) {
        QAction* a = m_treeMenu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        // Later code fetches actions from m_actions by object name and uses the result without a
        // null check. Whoever renames an action has to change its lookups too.
        m_actions.insert(a->objectName(), a);
    };
    treeItem("N_AddType", QStringLiteral("添加商品类别"), &TFManGoodsLib::addTypeClick);
    treeItem("N_EditType", QStringLiteral("修改商品类别"), &TFManGoodsLib::editTypeClick);
    treeItem("N_DeleteType", QStringLiteral("删除商品类别"), &TFManGoodsLib::deleteTypeClick);
    // Checked each time the menu opens, because the selection changes in between. Ids of 0 or
    // below can't be edited or deleted, and the slots turn them away again themselves.
    connect(m_treeMenu, &QMenu::aboutToShow, this, [this] {
        const bool onType = !m_tree->table().ids().isEmpty() && m_tree->currentId() > 0;
        m_actions.value(QStringLiteral("N_EditType"))->setEnabled(onType);
        m_actions.value(QStringLiteral("N_DeleteType"))->setEnabled(onType);
    });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in the coordinates of its viewport, so the viewport has
    // to translate it. The tree itself would place the menu off by its frame and header. The
    // grid's menu below does the same.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos)); });
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_tree, 1);
    leftLayout->addWidget(new QLabel(QStringLiteral("上方区域右键可以管理商品类别"), left));

    // Grid and its menu.
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_menu = new QMenu(this);
    const auto item = [this](const char* name, const QString& text, void (TFManGoodsLib::*slot)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        m_actions.insert(a->objectName(), a);
        return a;
    };
    const auto separator = [this](const char* name) {
        QAction* s = m_menu->addSeparator();
        s->setObjectName(QString::fromLatin1(name));
        m_actions.insert(s->objectName(), s);
    };
    item("N_Add", QStringLiteral("新增"), &TFManGoodsLib::addClick);
    item("N_Edit", QStringLiteral("修改"), &TFManGoodsLib::editClick);
    item("N_Delete", QStringLiteral("删除"), &TFManGoodsLib::deleteClick);
    separator("N_Separator1");
    item("N_SaleDetail", QStringLiteral("查看销售明细"), &TFManGoodsLib::saleDetailClick);
    NotProvided::mark(
        item("N_BuyDetail", QStringLiteral("查看进货明细"), &TFManGoodsLib::purchasesClick), !denied("L8"));
    item("N_MonthStat", QStringLiteral("月份销售统计"), &TFManGoodsLib::monthStatClick);
    m_menu->setToolTipsVisible(true);
    separator("N_Separator2");
    item("N_DefaultLayout", QStringLiteral("恢复默认排列顺序"), &TFManGoodsLib::defaultLayoutClick);
    item("N_OnlyGreen", QStringLiteral("只显示绿色标识的记录"), &TFManGoodsLib::onlyGreenClick);
    item("N_FillPY", QStringLiteral("填充产品的拼音简称"), &TFManGoodsLib::fillPinyinClick);
    item("N_Move", QStringLiteral("移动到其它目录"), &TFManGoodsLib::moveClick);
    separator("N_SplitSeparator");
    item("N_Split", QStringLiteral("商品拆分与设置"), &TFManGoodsLib::splitClick);
    item("N_ShowSum", QStringLiteral("显示库存汇总"), &TFManGoodsLib::ShowStockGroup);
    separator("N_MultSeparator");
    item("N_MultSelect", QStringLiteral("多选"), &TFManGoodsLib::multiPickClick);
    // The multiple pick stays out of sight until ShowMultRowsMenu() turns it on for a caller that
    // wants several goods.
    m_actions.value(QStringLiteral("N_MultSelect"))->setVisible(false);
    m_actions.value(QStringLiteral("N_MultSeparator"))->setVisible(false);
    connect(m_menu, &QMenu::aboutToShow, this, &TFManGoodsLib::updateMenu);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(m_grid->view()->viewport()->mapToGlobal(pos)); });
    connect(m_grid, &DataGrid::rowDoubleClicked, this, &TFManGoodsLib::pick);
    // Column changes made while the window is being built or a list is loading aren't the user's.
    // Leaving them out keeps canClose() from asking about a layout nobody touched.
    connect(m_grid, &DataGrid::layoutEdited, this, [this] {
        if (m_shown && !m_reloading)
            m_layoutChanged = true;
    });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(m_grid);
    // When the window grows, the extra width goes to the grid and the tree keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 800});

    // Bottom bar.
    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* red = new QLabel(QStringLiteral("库存低于预警库存的商品红色显示"), this);
    red->setStyleSheet(QStringLiteral("color: red"));
    auto* green = new QLabel(QStringLiteral("成本单价没有填写的商品绿色显示"), this);
    green->setStyleSheet(QStringLiteral("color: green"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(red);
    bottom->addWidget(green);
    bottom->addStretch();
    struct Button
    {
        const char* name;
        const char* text;
        void (TFManGoodsLib::*slot)();
    };
    const Button buttons[] = {
        {"btnBatch", "批量修改", &TFManGoodsLib::batchClick},
        {"BB_Append", "新增(&A)", &TFManGoodsLib::addClick},
        {"BB_Edit", "修改(&E)", &TFManGoodsLib::editClick},
        {"BB_Delete", "删除(&D)", &TFManGoodsLib::deleteClick},
        {"BB_Import", "导入(&I)", &TFManGoodsLib::importClick},
        {"BB_Export", "导出(&E)", &TFManGoodsLib::exportClick},
    };
    // These buttons share their slots with the grid menu where both offer a command. A slot
    // therefore can't count on updateMenu() having disabled it and has to check for an empty list
    // itself.
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QString::fromLatin1(b.name));
        connect(button, &QPushButton::clicked, this, b.slot);
        bottom->addWidget(button);
    }
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    bottom->addWidget(closeButton);
    // Enter presses the search only from a search box; elsewhere it picks or moves on.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(1100, 660);
}

void TFManGoodsLib::setupModel()
{
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_GoodsLib"));
    for (const ColumnRule& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        m_model->setTitle(field, QString::fromUtf8(c.title));
        // Text columns get no format of their own; numbers and dates do.
        if (c.format != F::Text)
            m_model->setFormat(field, c.format, 2);
    }
    m_grid->setModel(m_model);
    // The condition "where 0" matches no row but still delivers the columns. The window thus opens
    // with an empty list, while restoreColumns() can already arrange the headers.
    m_model->setQuery(db(), GoodsQueries::baseSelect() + QStringLiteral(" where 0"), {}, QStringLiteral("GoodsLibId"));
    // Colours a cell by the state of its whole row. Low stock is tested last and overwrites the
    // colour for a missing cost, so goods with both show red, selected or not. Without a warning
    // level (null) a row doesn't count as low.
    m_grid->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        const QVariant stock = m_model->value(row, QStringLiteral("GoodsStock"));
        const QVariant risky = m_model->value(row, QStringLiteral("riskyStock"));
        if (GoodsRules::isCostMissing(m_model->value(row, QStringLiteral("BuyNowPrice"))))
            look.foreground = selected ? m_grid->view()->palette().color(QPalette::Window) : QColor(Qt::darkGreen);
        if (!risky.isNull() && GoodsRules::isLowStock(stock.toDouble(), risky.toDouble()))
            look.foreground = QColor(Qt::red);
        return look;
    });
}

// Works in three steps whose order matters: the order of kColumns, then the saved layout over it,
// then the visibility of each column. Visibility comes last, so a layout file can move columns but
// can't hide a listed one or reveal another.
void TFManGoodsLib::restoreColumns()
{
    QHeaderView* header = m_grid->view()->horizontalHeader();
    int visual = 0;
    QStringList design;
    for (const ColumnRule& c : kColumns) {
        design << QString::fromLatin1(c.field).toLower();
        const int column = m_model->columnOfField(QString::fromLatin1(c.field));
        // Positions fill up from the left. If GoodsNo stands at position 4 it moves to 0, then
        // GoodsName moves to 1; columns already placed aren't disturbed, because later moves end
        // to their right. A field the query doesn't have uses up no position.
        if (column >= 0)
            header->moveSection(header->visualIndex(column), visual++);
    }
    const QString file = appPath() + kLayoutFile;
    if (QFileInfo::exists(file))
        m_grid->restoreLayout(file, kLayoutSection);
    // Every design column shows, whatever the layout hid; the table's other columns never do.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->view()->setColumnHidden(c, !design.contains(m_model->fieldName(c).toLower()));
}

void TFManGoodsLib::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    // Runs at the first showing only. The flag is set before the question, and from then on layout
    // changes count and the pinyin drop-down may search.
    if (!m_shown) {
        m_shown = true;
        askAboutMissingCosts();
        if (m_model->rowCount() > 0)
            m_grid->view()->setFocus();
    }
    // Whatever arranged the columns up to this point isn't a change to ask about on closing.
    m_layoutChanged = false;
}

void TFManGoodsLib::askAboutMissingCosts()
{
    // Once the user has turned the question off, the count isn't queried either.
    if (m_profitChk)
        return;
    const int n = GoodsQueries::missingCostCount(db());
    if (n > 0
        && Msg::question(QStringLiteral("有%1种商品没有填写成本价，将影响利润统计数据的准确。").arg(n)
            + QStringLiteral("\r\n\r\n是否取消该提示？"))) {
        // Yes means "stop asking": the answer goes into the configuration for later windows and
        // into the member for this one. After a No the question comes again with the next window.
        RetailConfig::setProfitChk(appPath(), true);
        m_profitChk = true;
    }
}

// Closing is never refused; the answer only decides whether the layout is written. Clearing the
// flag keeps a second call from asking again.
bool TFManGoodsLib::canClose()
{
    if (m_layoutChanged && Msg::question(QStringLiteral("商品列表布局已经改变，保存当前布局吗？")))
        m_grid->saveLayout(appPath() + kLayoutFile, kLayoutSection);
    m_layoutChanged = false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Lists

void TFManGoodsLib::reload(const GoodsQueries::Condition& condition)
{
    // The wait cursor and m_reloading stay on for the whole load and are taken back together
    // before any message appears. An early return added in between would leave the cursor waiting
    // and later layout changes unnoticed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_reloading = true;
    // Commands call reload(m_current), so condition may be this very member. Don't clear or alter
    // m_current before the last use of condition.
    m_current = condition;
    // Large lists keep the database's order: sorting them would cost every page its sort.
    m_model->setDefaultOrder({});
    m_model->sortByField({}, Qt::AscendingOrder);
    const bool ok = m_model->setQuery(
        db(), GoodsQueries::select(condition), condition.values, QStringLiteral("GoodsLibId"));
    // The row count is known only after the query has run, so the order is first removed and then
    // set again for shorter lists. A list of exactly kSortLimit rows already stays unsorted.
    if (ok && m_model->rowCount() < GoodsQueries::kSortLimit) {
        m_model->setDefaultOrder(GoodsQueries::sortOrder());
        m_model->sortByField({}, Qt::AscendingOrder);
    }
    // Section -1 takes the sort arrow off the header, which could still point at a column sorted
    // in the previous list.
    m_grid->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    // Makes the first row current without selecting it, so that commands working on the current
    // row have one at once. The column is the first visible one, or 0 if none shows.
    if (m_model->rowCount() > 0) {
        m_grid->view()->selectionModel()->setCurrentIndex(
            m_model->index(0, m_grid->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
    }
    m_reloading = false;
    QApplication::restoreOverrideCursor();
    // Comes last because a message box waits for the user: by now the cursor is normal again and
    // the grid is out of its loading state.
    if (!ok)
        Msg::plain(m_model->lastError());
}

void TFManGoodsLib::DoGoodsQuery(const GoodsQueries::Condition& condition)
{
    reload(condition);
}

// Looks the text up in GoodsNo, not in GoodsLibId, despite the parameter's name. Without a match
// the current row stays where it was.
void TFManGoodsLib::MyLocateRec(const QString& sKeyID)
{
    const int row = m_model->findRow(QStringLiteral("GoodsNo"), sKeyID);
    if (row >= 0)
        m_grid->setCurrentRow(row);
}

// Adds a footer row with sums of stock and stock value. The caption sits in SaleAmount because
// that column comes just before GoodsStock in the default order. The command then hides its own
// menu entry, as the footer needs setting up only once.
void TFManGoodsLib::ShowStockGroup()
{
    m_grid->setFooterRowCount(1);
    m_grid->setFooter(QStringLiteral("SaleAmount"), DataGrid::FooterKind::Text, QStringLiteral("总计："));
    m_grid->setFooter(QStringLiteral("GoodsStock"), DataGrid::FooterKind::Sum);
    m_grid->setFooter(QStringLiteral("stockMoney"), DataGrid::FooterKind::Sum);
    m_actions.value(QStringLiteral("N_ShowSum"))->setVisible(false);
}

void TFManGoodsLib::DisMultRows()
{
    m_grid->view()->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Besides showing the menu entry this changes pick(): a double click or Enter no longer chooses a
// row, and the user is pointed to the menu instead.
void TFManGoodsLib::ShowMultRowsMenu()
{
    m_actions.value(QStringLiteral("N_MultSelect"))->setVisible(true);
    m_actions.value(QStringLiteral("N_MultSeparator"))->setVisible(true);
    m_multSelect = true;
}

// Fills the boxes and filters first and searches once at the end; setting them from code starts no
// search. It also works before the window is shown, since findClick() moves the focus only in a
// visible window.
void TFManGoodsLib::presetSearch(const GoodsQueries::Search& search)
{
    E_name->setText(search.name);
    E_No->setText(search.goodsNo);
    E_GoodsPY->setEditText(search.pinyin);
    edtSize->setText(search.size);
    edtGoodsBar->setText(search.bar);
    chkRisky->setChecked(search.lowStock);
    chkHasStock->setChecked(search.inStock);
    findClick();
}

// Serves the search button, the filters, Enter in a box and the pinyin drop-down. The type chosen
// in the tree isn't part of the search, and m_currentType stays as it is, so addClick() still adds
// to the type clicked last.
void TFManGoodsLib::findClick()
{
    // The Enter of a scanner burst pressed the search: the burst is a bar code.
    ScannerState& s = scanner();
    // A burst needs at least three characters: "12" is treated as typing, "123" as a bar code. The
    // slot is queued so that it runs from the event loop, after the handling of the current key or
    // click has finished.
    if (s.burst.isFresh(nowMs()) && s.burst.text().size() > 2) {
        QMetaObject::invokeMethod(this, &TFManGoodsLib::WMGoodsBarcode, Qt::QueuedConnection);
        return;
    }
    GoodsQueries::Search search;
    search.name = E_name->text();
    search.goodsNo = E_No->text();
    search.pinyin = E_GoodsPY->currentText();
    search.size = edtSize->text();
    search.bar = edtGoodsBar->text();
    search.lowStock = chkRisky->isChecked();
    search.inStock = chkHasStock->isChecked();
    reload(GoodsQueries::search(search));
    // With results on screen the focus goes to the grid, where the next Enter picks the current
    // row.
    if (isVisible() && m_model->rowCount() > 0)
        m_grid->view()->setFocus();
}

// Empties the text boxes but leaves the two stock filters alone, so the new list can still be
// narrowed by them.
void TFManGoodsLib::reFindClick()
{
    for (QLineEdit* e : {E_name, E_No, edtSize, edtGoodsBar})
        e->clear();
    E_GoodsPY->setEditText(QString());
    findClick();
}

void TFManGoodsLib::nodeClick(int id)
{
    // While the list loads no type counts as chosen. Afterwards the member holds the clicked type,
    // or -1 for the root, which can be listed but takes no new goods.
    m_currentType = -1;
    reload(GoodsQueries::ofTypes(GoodsTypes::listedTypes(m_tree->table(), id)));
    m_currentType = id == GoodsTypes::kRootId ? -1 : id;
}

void TFManGoodsLib::onlyGreenClick()
{
    reload(GoodsQueries::withoutCost());
}

void TFManGoodsLib::refreshCounts()
{
    GoodsTypeTree::showCounts(m_tree);
}

// Runs each time the grid menu opens, since both the rows and the current list may have changed.
// The slots behind the entries that need a right test it again themselves.
void TFManGoodsLib::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (const char* name : {"N_Edit", "N_Delete"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(rows);
    // Sales statistics and sale lines are for users who may see them, wherever they are opened from.
    for (const char* name : {"N_SaleDetail", "N_MonthStat"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(rows && !ShopContext::denied("L10"));
    m_actions.value(QStringLiteral("N_BuyDetail"))->setEnabled(rows && !denied("L8"));
}

void TFManGoodsLib::monthStatClick()
{
    const int row = m_grid->currentRow();
    // A missing right, no current row or a row without an id ends the command without a message.
    if (ShopContext::denied("L10") || row < 0 || row >= m_model->rowCount() || goodsIdAt(row) < 0)
        return;
    auto* month = new TFStatSaleMonth(this);
    // This window is told the goods by number, name and size, whereas the sale and purchase lines
    // get the id.
    month->setGoods(m_model->value(row, QStringLiteral("GoodsNo")).toString(),
        m_model->value(row, QStringLiteral("GoodsName")).toString(),
        m_model->value(row, QStringLiteral("StrDef1")).toString());
    // Sets the range to the current year before the window opens, so it doesn't start without one.
    month->rangeClick(QStringLiteral("今年"));
    month->ShowModal();
}

void TFManGoodsLib::purchasesClick()
{
    const int id = goodsIdAt(m_grid->currentRow());
    if (id <= 0 || denied("L8"))
        return;
    auto* lines = new TFSearchGoodsBuy(this);
    lines->setGoodsLibId(QString::number(id));
    lines->ShowModal();
}

void TFManGoodsLib::saleDetailClick()
{
    const int row = m_grid->currentRow();
    if (ShopContext::denied("L10") || row < 0 || row >= m_model->rowCount() || goodsIdAt(row) < 0)
        return;
    auto* lines = new TFSearchGoodsSale(this);
    lines->setGoodsLibId(QString::number(goodsIdAt(row)), {}, {});
    lines->ShowModal();
}

// Gives -1 for a row whose id is null; callers compare with 0 to tell that it names no goods.
int TFManGoodsLib::goodsIdAt(int row) const
{
    const QVariant id = m_model->value(row, QStringLiteral("GoodsLibId"));
    return id.isNull() ? -1 : id.toInt();
}

QList<int> TFManGoodsLib::rowsToActOn() const
{
    return m_grid->rowsToActOn();
}

// Keeps the order of the rows and drops those without an id, so the result can be shorter than the
// input: rows with the ids 7, null and 9 give 7 and 9.
QList<int> TFManGoodsLib::goodsIdsOf(const QList<int>& rows) const
{
    QList<int> ids;
    for (int row : rows) {
        const int id = goodsIdAt(row);
        if (id >= 0)
            ids << id;
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------------------------
// Picking and the scanner

GoodsPickTarget* TFManGoodsLib::pickTarget() const
{
    // The parent is a plain QWidget to this class, and the cast asks at run time whether it also
    // takes picked goods. No parent, or one that doesn't, gives null, and pick() then edits
    // instead of handing back.
    return dynamic_cast<GoodsPickTarget*>(parentWidget());
}

// Reached by a double click, by Enter in the grid and by a scan with a single hit. In a window
// opened for picking it returns the goods and ends the dialog with mrOk; in any other it opens the
// editor, so there a scan leads straight to the goods' details.
void TFManGoodsLib::pick()
{
    const int row = m_grid->currentRow();
    if (m_model->rowCount() == 0 || row < 0)
        return;
    if (m_multSelect) {
        Msg::info(QStringLiteral("您选择的是多选功能，请点右键多选。"));
        return;
    }
    if (GoodsPickTarget* target = pickTarget()) {
        target->SetGoodsLibId(QString::number(goodsIdAt(row)));
        m_result = mrOk;
        setModalResult(mrOk);
        return;
    }
    editClick();
}

void TFManGoodsLib::multiPickClick()
{
    // The menu entry does nothing when the parent takes no goods, or takes them only one at a
    // time.
    GoodsPickTarget* target = pickTarget();
    if (!target || !target->acceptsMultiPick())
        return;
    target->addMultiPick(goodsIdsOf(rowsToActOn()));
    m_result = mrOk;
    setModalResult(mrOk);
}

void TFManGoodsLib::WMGoodsBarcode()
{
    ScannerState& s = scanner();
    // The code has to be taken out before findClick() is called below. That method tests the same
    // burst and, as long as it finds a fresh one, queues this slot again instead of searching.
    const QString code = s.burst.take();
    // The burst's characters went into whatever box had the focus: they come out of it again.
    if (QLineEdit* edit = lineEditOf(s.target)) {
        const QString text = edit->text();
        // Looks for the code just left of the cursor. With "ab6901", the cursor at 6 and the code
        // "6901", the start is 6 - 4 = 2 and "ab" remains. If the cursor has moved, the code is
        // still removed from the end of the text; if it isn't there either, the text stays.
        const int at = int(edit->cursorPosition()) - int(code.size());
        if (at >= 0 && text.mid(at, code.size()) == code)
            edit->setText(text.left(at) + text.mid(at + code.size()));
        else if (text.endsWith(code))
            edit->setText(text.left(text.size() - code.size()));
    }
    s.target.clear();
    // Terms left over from an earlier search would narrow the search for the scanned code.
    for (QLineEdit* e : {E_name, E_No, edtSize})
        e->clear();
    edtGoodsBar->setText(code);
    findClick();
    // reload() has made the first row current, so with a single hit pick() works on just that row.
    // With several hits the list stays for the user to choose from.
    const int rows = m_model->rowCount();
    if (rows == 0)
        Msg::info(QStringLiteral("记录不存在！"));
    else if (rows == 1)
        pick();
    else
        Msg::info(QStringLiteral("存在多条记录！"));
}

void TFManGoodsLib::setSearchDefault(bool on)
{
    btnSearch->setDefault(on);
}

// Returns true when the key is used up and must not reach the control. Characters of a burst are
// let through as they arrive, since the first ones can't be told from typing; that is why
// WMGoodsBarcode() has to remove them from the box afterwards.
bool TFManGoodsLib::handleKey(QWidget* receiver, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without text, such as arrows and Shift, are no part of a burst and go straight to the
    // control.
    if (text.isEmpty())
        return false;
    ScannerState& s = scanner();
    const KeyBurst::Step step = s.burst.feed(text.front(), nowMs());
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool inSearchBox = receiver == E_name || receiver == E_No || receiver == edtSize || receiver == edtGoodsBar
        || receiver == E_GoodsPY || receiver == E_GoodsPY->lineEdit();
    switch (step) {
    case KeyBurst::Step::Started:
        // Remembered at the first character, because the code has to be removed from the control
        // that received it, even if the focus has moved by then.
        s.target = receiver;
        break;
    case KeyBurst::Step::Ended:
        // In a search box the Enter presses the search, whose guard takes the burst; elsewhere it ends it here.
        if (inSearchBox) {
            findClick();
            return true;
        }
        QMetaObject::invokeMethod(this, &TFManGoodsLib::WMGoodsBarcode, Qt::QueuedConnection);
        return true;
    // The key is swallowed here, so neither the control nor the Enter handling below sees it.
    case KeyBurst::Step::Ignored:
        return true;
    case KeyBurst::Step::Cleared:
    case KeyBurst::Step::Appended:
        break;
    }
    // An ordinary Enter that ended no burst: it searches from a search box and picks from the
    // grid. In other controls it goes on to the control itself.
    if (enter && inSearchBox) {
        findClick();
        return true;
    }
    if (enter && receiver == m_grid->view()) {
        pick();
        return true;
    }
    return false;
}

bool TFManGoodsLib::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Popups are windows of their own, so events of a control inside one pass by untouched.
    if (widget && widget->window() == this) {
        if (event->type() == QEvent::KeyPress)
            return handleKey(widget, event);
        if (event->type() == QEvent::FocusIn && (widget == E_name || widget == E_No || widget == edtSize
                                                    || widget == edtGoodsBar || widget == E_GoodsPY)) {
            // Qt reports the loss of focus before the gain. Moving from one search box to another
            // therefore switches the default button off and on again, and it ends up on.
            setSearchDefault(true);
            // The list covers the whole goods table, so it is read only when the box first gets
            // the focus. The flag is set beforehand, and the query runs once per window.
            if (widget == E_GoodsPY && !m_pinyinLoaded) {
                m_pinyinLoaded = true;
                auto* list = new QSqlQueryModel(E_GoodsPY);
                list->setQuery(QStringLiteral("select GOODSPY, GoodsName, StrDef1 from S_GoodsLib order by GOODSPY"), db());
                list->setHeaderData(0, Qt::Horizontal, QStringLiteral("拼音简称"));
                list->setHeaderData(1, Qt::Horizontal, QStringLiteral("产品名称"));
                list->setHeaderData(2, Qt::Horizontal, QStringLiteral("规格型号"));
                // Giving the combo box a model makes it choose an entry and overwrite its text.
                // What the user had typed is therefore kept here and put back once the model and
                // view are in place.
                const QString typed = E_GoodsPY->currentText();
                auto* view = new QTableView(E_GoodsPY);
                view->setSelectionBehavior(QAbstractItemView::SelectRows);
                view->verticalHeader()->setVisible(false);
                E_GoodsPY->setModel(list);
                E_GoodsPY->setView(view);
                view->resizeColumnsToContents();
                E_GoodsPY->setEditText(typed);
                E_GoodsPY->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            }
        } else if (event->type() == QEvent::FocusOut && widget != m_grid->view()) {
            setSearchDefault(false);
        }
    }
    return FormBase::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands on goods

void TFManGoodsLib::addClick()
{
    // New goods need a type, so the command stops here after a click on the root or before any
    // click, and takes the user to the tree.
    if (m_currentType == -1) {
        Msg::warning(QStringLiteral("请先选择商品类别"));
        m_tree->setFocus();
        return;
    }
    auto* editor = new TFEditGoodsLib(this);
    editor->setWindowTitle(QStringLiteral("编辑商品资料"));
    editor->setGoodsTypeId(m_currentType, m_profitChk);
    editor->appendClick();
    if (editor->ShowModal() == mrOk) {
        // Repeats the list that was showing, so the new goods appear only if they match its
        // condition.
        reload(m_current);
        refreshCounts();
    }
}

void TFManGoodsLib::editClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || m_model->rowCount() == 0)
        return;
    const int id = goodsIdAt(row);
    auto* editor = new TFEditGoodsLib(this);
    editor->setWindowTitle(QStringLiteral("编辑商品资料"));
    // When the goods can't be loaded the editor is never shown, so it is deleted here instead of
    // staying with the parent until that closes.
    if (!editor->EditState(QString::number(id), m_profitChk)) {
        delete editor;
        return;
    }
    if (editor->ShowModal() == mrOk) {
        reload(m_current);
        // reload() moved the current row to the first one, and the edited goods may now stand
        // elsewhere, so they are looked up by id. If they no longer match the condition, the first
        // row stays current.
        const int again = m_model->findRow(QStringLiteral("GoodsLibId"), id);
        if (again >= 0)
            m_grid->setCurrentRow(again);
    }
}

void TFManGoodsLib::deleteClick()
{
    m_grid->view()->setFocus();
    if (m_grid->currentRow() < 0 || m_model->rowCount() == 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const QList<int> rows = rowsToActOn();
    // Ids and names are collected before the first deletion, so the loop below doesn't depend on
    // row numbers or on reading the model while records disappear.
    QList<QPair<int, QString>> goods;
    for (int row : rows)
        goods.append({goodsIdAt(row), m_model->value(row, QStringLiteral("GoodsName")).toString()});
    for (const auto& [id, name] : goods) {
        QString error;
        // Each goods record is judged by itself, and a refusal doesn't stop the others. If the
        // second of three has sales, the user is told so, and the first and third are still tried.
        switch (GoodsQueries::removeGoods(db(), id, &error)) {
        case GoodsQueries::DeleteOutcome::HasSales:
            Msg::warning(name + QStringLiteral(" 已经有销售记录，不能删除！"));
            break;
        case GoodsQueries::DeleteOutcome::HasPurchases:
            Msg::warning(name + QStringLiteral(" 已经有入库记录，不能删除！"));
            break;
        case GoodsQueries::DeleteOutcome::Failed:
            Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
            break;
        case GoodsQueries::DeleteOutcome::Deleted:
            break;
        }
    }
    reload(m_current);
    refreshCounts();
}

void TFManGoodsLib::importClick()
{
    auto* import = new TFGoodsImport(this);
    if (import->ShowModal() != mrOk)
        return;
    QString error;
    // The short names are filled only if the counters went through, as the second call is skipped
    // after a failure of the first. The list is reloaded in either case, because the import itself
    // has already finished.
    if (!GoodsQueries::fillEmptyCounters(db(), &error) || GoodsQueries::fillPinyin(db(), &error) < 0)
        Msg::plain(error);
    reload(m_current);
    refreshCounts();
}

void TFManGoodsLib::exportClick()
{
    m_grid->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
}

void TFManGoodsLib::batchClick()
{
    auto* batch = new TFBatchGoodsLib(this);
    // Passes on the type clicked last in the tree, or -1 if that was the root or nothing was
    // clicked yet.
    batch->SetADOSql(m_currentType);
    if (batch->ShowModal() == mrOk)
        reload(m_current);
}

void TFManGoodsLib::fillPinyinClick()
{
    if (!Msg::question(QStringLiteral("确定要填充产品的拼音简称吗？")))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const int filled = GoodsQueries::fillPinyin(db(), &error);
    // Restored before the result is examined, so that neither message appears under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    // A negative result means failure; 0 is a success in which no goods needed filling.
    if (filled < 0) {
        Msg::plain(error);
        return;
    }
    reload(m_current);
    Msg::box(QStringLiteral("操作完成，填充拼音简称%1条。").arg(filled), MsgIcon::Information, MsgButtons::Ok);
}

void TFManGoodsLib::defaultLayoutClick()
{
    const QString file = appPath() + kLayoutFile;
    if (!QFileInfo::exists(file))
        return;
    // Deleting the file changes nothing on screen. The default order comes back when a new window
    // finds no layout in restoreColumns(), hence the request to reopen. Without a file there is
    // nothing to reset and no message.
    QFile::remove(file);
    Msg::info(QStringLiteral("操作完成，请关闭该窗口重新打开！"));
}

void TFManGoodsLib::moveClick()
{
    m_grid->view()->setFocus();
    if (m_grid->currentRow() < 0 || m_model->rowCount() == 0)
        return;
    auto* choice = new TFSelectGoodsType(this);
    if (choice->ShowModal() != mrOk)
        return;
    const int typeId = choice->selectedId();
    const QString name = choice->selectedName();
    // The dialog can end with mrOk and still have no type selected, which shows as a negative id.
    if (typeId < 0) {
        Msg::plain(QStringLiteral("Not selected!"));
        return;
    }
    if (!Msg::question(QStringLiteral("确定要将选择的商品转移到商品类别：") + name + QStringLiteral(" 吗？")))
        return;
    QString error;
    if (!GoodsTypes::moveGoods(db(), goodsIdsOf(rowsToActOn()), typeId, &error)) {
        Msg::plain(error);
        return;
    }
    Msg::info(QStringLiteral("操作完成！"));
    // Goes to the target type and lists it, so the user sees the goods where they now are.
    // nodeClick() also makes it the type for goods added next.
    m_tree->setCurrentId(typeId);
    m_tree->setFocus();
    nodeClick(typeId);
    refreshCounts();
}

void TFManGoodsLib::splitClick()
{
    auto* split = new TFGoodsSplitSetup(this);
    if (split->ShowModal() == mrOk)
        reload(m_current);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands on types

namespace {
// Supplies both type dialogs with the possible parents as pairs of id and text. Types on the
// second level aren't among them.
QList<QPair<int, QString>> topLevelTypes(const TreeTable& table)
{
    QList<QPair<int, QString>> list;
    for (int id : table.topLevel())
        list.append({id, table.text(id)});
    return list;
}
} // namespace

void TFManGoodsLib::addTypeClick()
{
    const TreeTable& table = m_tree->table();
    const int selected = m_tree->currentId();
    // In the tree's table a negative parent marks a top-level type. If one is selected, it is
    // proposed as the parent of the new type; with a second-level type or the root selected, the
    // proposal is the root.
    const bool topSelected = table.contains(selected) && table.node(selected)->parent < 0;
    auto* dialog = new TFNewEditGoodsType(this);
    dialog->setWindowTitle(QStringLiteral("添加商品类别"));
    dialog->setParents(topLevelTypes(table));
    dialog->setValues({}, topSelected ? selected : GoodsTypes::kRootId, {});
    if (dialog->ShowModal() != mrOk)
        return;
    // The -1 fills the id of a type that isn't stored yet. The real id is what add() returns, and
    // a negative one there means failure.
    const GoodsTypes::TypeRow row {-1, dialog->typeNo(), dialog->typeName(), dialog->parentId()};
    QString error;
    const int id = GoodsTypes::add(db(), row, &error);
    if (id < 0) {
        Msg::plain(error);
        return;
    }
    if (row.parentId != GoodsTypes::kRootId && !table.contains(row.parentId)) {
        Msg::plain(QStringLiteral("Error 002"));
        return;
    }
    GoodsTypeTree::rebuild(m_tree);
    refreshCounts();
    // The rebuilt tree is set to the new type, and nodeClick() lists it and makes it current, so
    // goods can be added to it right away.
    m_tree->setCurrentId(id);
    m_tree->setFocus();
    nodeClick(id);
}

void TFManGoodsLib::editTypeClick()
{
    const int id = m_tree->currentId();
    if (id <= 0)
        return;
    const TreeTable& table = m_tree->table();
    // The values to edit come from the database, while the parent and children come from the tree.
    const GoodsTypes::TypeRow old = GoodsTypes::read(db(), id);
    // The tree marks a top-level type by a negative parent, whereas the dialog and the stored row
    // use the root's id. This converts the first form into the second, also when the tree doesn't
    // know the type.
    const int parent = table.node(id) && table.node(id)->parent >= 0 ? table.node(id)->parent : GoodsTypes::kRootId;
    auto* dialog = new TFNewEditGoodsType(this);
    dialog->setWindowTitle(QStringLiteral("修改商品类别"));
    dialog->setParents(topLevelTypes(table), id);
    dialog->setEditedType(id, parent, !table.children(id).isEmpty());
    dialog->setValues(old.typeNo, parent, old.name);
    if (dialog->ShowModal() != mrOk)
        return;
    const GoodsTypes::TypeRow row {id, dialog->typeNo(), dialog->typeName(), dialog->parentId()};
    QString error;
    if (!GoodsTypes::update(db(), row, &error)) {
        Msg::warning(QStringLiteral("修改失败！\r\n") + error);
        return;
    }
    Msg::info(QStringLiteral("修改完成。"));
    GoodsTypeTree::rebuild(m_tree);
    // The type is chosen again after the rebuild, and the counts are filled in once the new tree
    // stands.
    m_tree->setCurrentId(id);
    refreshCounts();
}

void TFManGoodsLib::deleteTypeClick()
{
    const int id = m_tree->currentId();
    if (id <= 0)
        return;
    // The check comes before the question, so nobody is asked to confirm a deletion that would be
    // refused. A type with child types or with goods is kept, and the message names the reason.
    switch (GoodsTypes::checkDelete(db(), m_tree->table(), id)) {
    case GoodsTypes::DeleteRefusal::HasChildren:
        Msg::warning(QStringLiteral("该商品类别下有子类别，不能删除！"));
        return;
    case GoodsTypes::DeleteRefusal::HasGoods:
        Msg::warning(QStringLiteral("该商品类别下已经录入商品，不能删除！"));
        return;
    case GoodsTypes::DeleteRefusal::None:
        break;
    }
    const QString name = m_tree->table().text(id);
    if (!Msg::question(QStringLiteral("确定要删除类别：") + name + QStringLiteral("\u3000吗？")))
        return;
    QString error;
    if (!GoodsTypes::remove(db(), id, &error)) {
        Msg::plain(error);
        return;
    }
    // The tree is rebuilt only after a successful removal. Its counts come from a separate call,
    // which therefore has to follow.
    GoodsTypeTree::rebuild(m_tree);
    refreshCounts();
    Msg::info(QStringLiteral("删除完成。"));
}

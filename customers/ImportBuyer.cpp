/*
 * Reads a marketplace order export, lists its rows for sorting, title search and hiding, and
 * imports the rows on show into a customer directory. Rows travel as row numbers of the file: the
 * full set goes through a query to become the listed rows, ordering turns those into the shown
 * rows, and the model keeps both and fetches cell text from the window's table on demand. Reading,
 * searching and sorting run through a progress window with m_reading raised, and the worker fills
 * locals that are taken over afterwards. Querying, hiding and importing need a file opened first.
 */
#include "customers/ImportBuyer.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/BuyerImport.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/SheetPreview.h"
#include "platform/ShowProgress.h"
#include "platform/logic/MessageService.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace BuyerImportView {

/** The order file's rows that the list shows, in the 32 columns of the marketplace's export. */
class RowsModel : public QAbstractTableModel
{
public:
    explicit RowsModel(QObject* parent)
        : QAbstractTableModel(parent)
    { }

    // The order here is the order of the list's columns, and the position is the column number
    // used by the header, the sort and data(). Some names end in a blank: setRows passes them to
    // the table's column lookup exactly as written, while headerData trims them for display.
    static const QStringList& columns()
    {
        static const QStringList names {QStringLiteral("订单编号"), QStringLiteral("买家会员名"),
            QStringLiteral("买家支付宝账号"), QStringLiteral("收货人姓名"), QStringLiteral("联系电话 "),
            QStringLiteral("联系手机"), QStringLiteral("收货地址 "), QStringLiteral("宝贝标题 "),
            QStringLiteral("宝贝总数量"), QStringLiteral("宝贝种类 "), QStringLiteral("买家实际支付金额"),
            QStringLiteral("订单创建时间"), QStringLiteral("订单付款时间 "), QStringLiteral("买家应付货款"),
            QStringLiteral("买家应付邮费"), QStringLiteral("买家支付积分"), QStringLiteral("总金额"),
            QStringLiteral("返点积分"), QStringLiteral("买家实际支付积分"), QStringLiteral("订单状态"),
            QStringLiteral("买家留言"), QStringLiteral("运送方式"), QStringLiteral("物流单号 "),
            QStringLiteral("物流公司"), QStringLiteral("订单备注"), QStringLiteral("店铺Id"),
            QStringLiteral("店铺名称"), QStringLiteral("订单关闭原因"), QStringLiteral("卖家服务费"),
            QStringLiteral("买家服务费"), QStringLiteral("发票抬头"), QStringLiteral("是否手机订单")};
        return names;
    }

    /// The rows listed, in the file's order, and as shown.
    void setRows(const CsvTable* table, QList<int> listed, QList<int> shown)
    {
        // A full reset drops the view's selection and current row, which suits a new set of rows;
        // for the same rows in another order, reorder keeps them. The table is held by pointer, so
        // it must outlive this call and may not be replaced while the model still points to it.
        beginResetModel();
        m_table = table;
        m_listed = std::move(listed);
        m_rows = std::move(shown);
        // The names are looked up once per file, so that data(), which runs for each cell painted,
        // needs just a list access. With no table the entries become -1.
        m_fileColumns.clear();
        for (const QString& c : columns())
            m_fileColumns << (table ? table->column(c) : -1);
        endResetModel();
    }
    /// The same rows shown in another order; the selection and the current row go with their rows.
    void reorder(QList<int> shown)
    {
        // This signal has to come before the persistent indexes are read: the selection model
        // answers it by turning the selection into persistent indexes, and those would be missing
        // from the list otherwise.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        // The file row is what stays the same across both orders. Example: rows {4, 7, 9} become
        // {9, 4, 7}; an index kept at row 0 stands for file row 4, which is found at position 1,
        // so the index moves to row 1.
        QHash<int, int> place; // file row of a kept index -> where it is shown
        for (const QModelIndex& i : before)
            place.insert(m_rows.at(i.row()), -1);
        // One pass over the new order serves all kept indexes, instead of a search per index; with
        // nothing kept it is skipped.
        for (int r = 0; r < shown.size() && !place.isEmpty(); ++r) {
            const auto at = place.find(shown.at(r));
            if (at != place.end())
                *at = r;
        }
        // The new indexes are built while m_rows still holds the old order, because the old row
        // number has to be translated into its file row first. A kept row absent from the new
        // order would get row -1 and so an invalid index.
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before)
            after << index(place.value(m_rows.at(i.row())), i.column());
        m_rows = std::move(shown);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    const QList<int>& listed() const { return m_listed; }
    const QList<int>& rows() const { return m_rows; }
    /// The file's column of a column of the list; -1 when the file lacks it.
    int fileColumn(int column) const { return m_fileColumns.value(column, -1); }

    /// The header's sort: the window orders the rows.
    void sort(int column, Qt::SortOrder order) override
    {
        // The model cannot sort by itself: ordering runs on a worker behind a progress window and
        // may be stopped, so the request goes to the window, which answers with reorder. Without a
        // sorter set, a header click changes nothing here.
        if (sorter)
            sorter(column, order);
    }
    std::function<void(int column, Qt::SortOrder order)> sorter;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip carries the same text as the cell, so a value cut off by a narrow column can
        // still be read in full. A column the file lacks shows as empty text.
        if (!m_table || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const int c = m_fileColumns.value(index.column(), -1);
        return c < 0 ? QString() : m_table->cell(m_rows.at(index.row()), c);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return columns().value(section).trimmed();
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    // Borrowed from the window; null while no file is open.
    const CsvTable* m_table = nullptr;
    // File rows that passed the last query and are not hidden, in the file's order; each sort
    // starts from these.
    QList<int> m_listed;
    // The same file rows in display order: view row r shows file row m_rows[r].
    QList<int> m_rows;
    // Position is the list's column, value the file's column or -1.
    QList<int> m_fileColumns;
};

} // namespace BuyerImportView

using BuyerImportView::RowsModel;

namespace {

const QString kTip = QStringLiteral(
    "小提示：\r\n\r\n1、CSV文件来源于淘宝已卖出宝贝网页的批量导出的数据。重复记录判断标准是姓名和手机号码（若无手机号码"
    "则按电话号码）相同。"
    "\r\n\r\n2、勾选“重复记录填充Email和旺旺账号”时，如果数据库中存在重复记录，并且该记录的Email和旺旺账号为空时，填充"
    "。"
    "代买的情况Email和旺旺账号和收货人可能不同。\r\n\r\n3、窗口底部的包含查询是指宝贝标题包含指定关键词的记录，"
    "不包含查询是指宝贝标题不包含指定关键词的记录。将列表中的买家数据根据宝贝标题导入不同的目录时候可以使用该功能。"
    "\r\n\r\n4、列表中右键弹出菜单->隐藏选中行，隐藏的行将不显示不导入。重新查询的时候，这些隐藏列将重新参与查询。"
    "\r\n\r\n5、本功能主要用于初次使用时导入买家的历史记录。新销售宝贝，请在订单详情页面按CTRL+"
    "F2键导入买家数据。详见说明文档。");

// Imports of at least this many rows get a progress window; smaller ones show just the wait
// cursor.
constexpr int kProgressFrom = 100;

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TFImportBuyer::TFImportBuyer(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("导入淘宝买家数据"));
    auto* tip = new QLabel(QString(kTip).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    tip->setObjectName(QStringLiteral("lblTip"));
    tip->setWordWrap(true);
    auto* choose = new QToolButton(this);
    choose->setObjectName(QStringLiteral("SB_CSV"));
    choose->setText(QStringLiteral("请选择要导入的CSV文件"));
    choose->setToolTip(choose->text());
    choose->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_rows = new RowsModel(this);
    // The model is a child of this window and goes with it, so the captured pointer stays valid
    // for as long as the callback can run.
    m_rows->sorter = [this](int column, Qt::SortOrder order) { sortList(column, order); };
    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setModel(m_rows);
    // Rows of one height: the header need not measure hundreds of thousands of them.
    DBGridEh1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // hideRows asks for selectedRows, which reports a row only when its whole width is selected;
    // selecting by rows guarantees that.
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->horizontalHeader()->setSectionsMovable(true);
    // Section -1 means no sort column. It must be set before sorting is enabled, since enabling it
    // sorts at once by the header's current section, which would otherwise be the first column.
    DBGridEh1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    DBGridEh1->setSortingEnabled(true);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    N_HideRow = menu->addAction(QStringLiteral("隐藏所选行(&H)"));
    N_HideRow->setObjectName(QStringLiteral("N_HideRow"));
    connect(N_HideRow, &QAction::triggered, this, &TFImportBuyer::hideRows);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        // Evaluated at each opening of the menu, with the same condition that hideRows tests again
        // for itself.
        N_HideRow->setEnabled(listOpen() && DBGridEh1->currentIndex().isValid());
        menu->popup(DBGridEh1->viewport()->mapToGlobal(at));
    });

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* holding = button(this, "btnQuery", QStringLiteral("包含查询"));
    auto* notHolding = button(this, "btnNotQuery", QStringLiteral("不包含查询"));
    auto* all = button(this, "btnQueryAll", QStringLiteral("所有记录"));
    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    CB_RepeatEmail = new QCheckBox(QStringLiteral("重复记录填充Email和旺旺账号"), this);
    CB_RepeatEmail->setObjectName(QStringLiteral("CB_RepeatEmail"));
    CB_RepeatEmail->setChecked(true);
    DBLTV_cat = new DbTreeView(this);
    DBLTV_cat->setObjectName(QStringLiteral("DBLTV_cat"));
    DBLTV_cat->setHeaderHidden(true);
    DBLTV_cat->setMaximumHeight(160);
    DBLTV_cat->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    QString error;
    // A failed load is reported and the window still opens; beginImport refuses to run as long as
    // the tree has no current directory.
    if (!DBLTV_cat->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()), &error))
        Msg::error(error);
    DBLTV_cat->expandAll();
    auto* start = button(this, "btnBeginImport", QStringLiteral("开始导入"));
    auto* close = button(this, "BitBtn1", QStringLiteral("关闭(&X)"));

    auto* top = new QHBoxLayout;
    top->addWidget(tip, 1);
    top->addWidget(choose);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("宝贝标题"), this));
    filter->addWidget(Edit1, 1);
    filter->addWidget(holding);
    filter->addWidget(notHolding);
    filter->addWidget(all);
    filter->addWidget(new QLabel(QStringLiteral("记录数"), this));
    filter->addWidget(lblCount);
    auto* target = new QHBoxLayout;
    auto* options = new QVBoxLayout;
    options->addWidget(CB_RepeatEmail);
    options->addWidget(new QLabel(QStringLiteral("导入到目录："), this));
    options->addStretch();
    target->addLayout(options);
    target->addWidget(DBLTV_cat, 1);
    auto* commands = new QVBoxLayout;
    commands->addStretch();
    commands->addWidget(start);
    commands->addWidget(close);
    target->addLayout(commands);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(filter);
    layout->addLayout(target);
    resize(960, 680);

    connect(choose, &QToolButton::clicked, this, &TFImportBuyer::chooseFile);
    connect(holding, &QPushButton::clicked, this, [this] { query(true); });
    connect(notHolding, &QPushButton::clicked, this, [this] { query(false); });
    connect(all, &QPushButton::clicked, this, &TFImportBuyer::queryAll);
    connect(start, &QPushButton::clicked, this, &TFImportBuyer::beginImport);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFImportBuyer::~TFImportBuyer() = default;

// True from a successful openFile until the next read fails. A file with titles but no rows counts
// as open too, which is why beginImport tests the row count separately.
bool TFImportBuyer::listOpen() const
{
    return m_open;
}

void TFImportBuyer::showCount()
{
    lblCount->setText(QString::number(m_rows->rowCount()));
}

QList<int> TFImportBuyer::shownRows() const
{
    return m_rows->rows();
}

// The new column and direction are stored first because orderRows reads them from the members.
// With no file open they are merely remembered, and the next file is listed in that order. Sorting
// starts from the listed rows rather than the shown ones, so the result does not depend on earlier
// sorts.
void TFImportBuyer::sortList(int column, Qt::SortOrder order)
{
    const int wasColumn = std::exchange(m_sortColumn, column);
    const Qt::SortOrder wasOrder = std::exchange(m_sortOrder, order);
    if (!listOpen())
        return;
    QList<int> shown;
    if (!orderRows(m_rows->listed(), &shown)) {
        // A stopped sort keeps the order and the title's arrow as they were.
        m_sortColumn = wasColumn;
        m_sortOrder = wasOrder;
        // Setting the indicator makes the header emit its change signal, which the view answers
        // with another sort; blocked, the arrow goes back without starting the stopped sort again.
        const QSignalBlocker quiet(DBGridEh1->horizontalHeader());
        DBGridEh1->horizontalHeader()->setSortIndicator(wasColumn, wasOrder);
        return;
    }
    m_rows->reorder(std::move(shown));
}

// Puts the listed rows in the order of the current sort column. False means the sort was stopped
// or gave no result, and then the output list is untouched, so each caller chooses its own
// fallback.
bool TFImportBuyer::orderRows(const QList<int>& listed, QList<int>* shown)
{
    const int column = m_rows->fileColumn(m_sortColumn);
    // No sort column (-1), or one that the file lacks, leaves the file's order and counts as
    // success.
    if (column < 0) {
        *shown = listed;
        return true;
    }
    std::optional<QList<int>> ordered;
    const Qt::SortOrder order = m_sortOrder;
    // The worker reads m_table directly, so the table must not be replaced until the run is over;
    // the flag marks that span.
    m_reading = true;
    TfrmShowProgress::runWork(this, QStringLiteral("正在排序，请稍候……"), [&](const WorkerJob::Progress& progress) {
        ordered = m_table.sorted(listed, column, order, progress);
        return ordered.has_value();
    });
    m_reading = false;
    if (!ordered)
        return false;
    *shown = std::move(*ordered);
    return true;
}

// Shows a new set of rows under the sort already chosen, so a query or a newly opened file keeps
// the user's column and direction. It resets the model, and with it the selection.
void TFImportBuyer::listRows(QList<int> listed)
{
    QList<int> shown;
    // A stopped sort lists the rows in the file's order.
    if (!orderRows(listed, &shown))
        shown = listed;
    m_rows->setRows(&m_table, std::move(listed), std::move(shown));
    showCount();
}

void TFImportBuyer::chooseFile()
{
    const QString path = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("请选择要导入的CSV文件"),
        QString(), FileDialogs::qtFilter(QStringLiteral("CSV文件 (*.csv)|*.csv")), nullptr);
    if (!path.isEmpty())
        openFile(path);
}

// Replaces the open file. Reading goes into locals, so the present list stays usable until the
// outcome is known; a cancel and a failed read both return false, but only the cancel leaves the
// earlier list in place.
bool TFImportBuyer::openFile(const QString& path)
{
    QString error;
    std::optional<CsvTable> table;
    QList<int> all;
    bool cancelled = false;
    m_reading = true;
    TfrmShowProgress::runWork(
        this, QStringLiteral("正在读取CSV文件，请稍候......"),
        [&](const WorkerJob::Progress& progress) {
            table = CsvTable::readFile(path, &error, progress);
            if (!table)
                return false;
            // The full set is simply the row numbers counted from 0: a file of three rows gives 0,
            // 1, 2.
            all.resize(table->rowCount());
            std::iota(all.begin(), all.end(), 0);
            return true;
        },
        {}, &cancelled);
    m_reading = false;
    // A cancel keeps the list as it was.
    if (cancelled)
        return false;
    m_open = false;
    // The model points at m_table, so it is detached before the table is emptied and replaced;
    // otherwise a repaint in between, such as behind the error message, would ask for rows that
    // are gone.
    m_rows->setRows(nullptr, {}, {});
    m_table = CsvTable();
    m_allRows.clear();
    if (!table) {
        Msg::plain(error);
        showCount();
        return false;
    }
    m_table = std::move(*table);
    table.reset();
    m_allRows = std::move(all);
    // Must be set before queryAll, which otherwise stops with its warning that no file was
    // imported.
    m_open = true;
    queryAll();
    return true;
}

// Lists the rows whose title holds the keyword, or those whose title does not. The search covers
// the whole file rather than the present list, so queries do not narrow one another and hidden
// rows take part again.
void TFImportBuyer::query(bool holding)
{
    if (!listOpen()) {
        Msg::warning(QStringLiteral("您没有导入CSV文件。"));
        return;
    }
    // Read here because widgets may be used only on the main thread, while the search below runs
    // on a worker.
    const QString keyword = Edit1->text();
    QList<int> listed;
    m_reading = true;
    bool cancelled = false;
    TfrmShowProgress::runWork(
        this, QStringLiteral("正在查询，请稍候……"),
        [&](const WorkerJob::Progress& progress) {
            // The filter works in pieces so that progress is reported, and a cancel noticed,
            // between them. 45000 rows make pieces starting at 0, 20000 and 40000, the last
            // holding 5000 rows; appending them in turn keeps the pieces in the file's order.
            constexpr qsizetype kPiece = 20000;
            const qsizetype total = m_allRows.size();
            for (qsizetype from = 0; from < total; from += kPiece) {
                if (!progress(from, total))
                    return false;
                listed += BuyerImport::titleFilter(m_table, m_allRows.mid(from, kPiece), keyword, holding);
            }
            return true;
        },
        {}, &cancelled);
    m_reading = false;
    // A cancelled query keeps the list as it was.
    if (cancelled)
        return;
    listRows(std::move(listed));
}

// Clears the keyword and lists the whole file again, which also brings hidden rows back.
void TFImportBuyer::queryAll()
{
    if (!listOpen()) {
        Msg::warning(QStringLiteral("您没有导入CSV文件。"));
        return;
    }
    Edit1->clear();
    listRows(m_allRows);
}

void TFImportBuyer::hideRows()
{
    if (!listOpen() || !DBGridEh1->currentIndex().isValid())
        return;
    // The selection can be empty while a current row remains, for instance after a Ctrl+click
    // takes the row out; the current row is hidden then.
    QModelIndexList chosen = DBGridEh1->selectionModel()->selectedRows();
    if (chosen.isEmpty())
        chosen << DBGridEh1->currentIndex();
    // Hidden rows are collected as file rows, since a view row number fits the shown list but not
    // the listed one.
    QSet<int> hidden;
    for (const QModelIndex& i : chosen)
        hidden.insert(m_rows->rows().at(i.row()));
    const auto keep = [&hidden](const QList<int>& rows) {
        QList<int> kept;
        kept.reserve(rows.size());
        for (const int r : rows) {
            if (!hidden.contains(r))
                kept << r;
        }
        return kept;
    };
    DBGridEh1->clearSelection();
    // Both lists lose the rows, or the next sort, which starts from the listed ones, would bring
    // them back. No new sort is needed because each keeps its order: with listed {0, 1, 2, 3} and
    // shown {3, 1, 0, 2}, hiding file row 1 leaves {0, 2, 3} and {3, 0, 2}. m_allRows is not
    // touched.
    m_rows->setRows(&m_table, keep(m_rows->listed()), keep(m_rows->rows()));
    showCount();
}

// Checks first, then asks, then writes: an open file, rows to import, the required titles, a
// target directory, the user's consent and the value lengths must all pass before the import
// starts.
void TFImportBuyer::beginImport()
{
    if (!listOpen()) {
        Msg::warning(QStringLiteral("请先选择要导入的CSV文件。"));
        return;
    }
    if (m_rows->rowCount() == 0) {
        Msg::warning(QStringLiteral("没有数据。"));
        return;
    }
    const QString missing = BuyerImport::missingField(m_table);
    if (!missing.isEmpty()) {
        Msg::warning(QStringLiteral("导入的CSV文件不存在标题：") + missing);
        return;
    }
    const int nodeId = DBLTV_cat->currentId();
    if (nodeId < 0) {
        Msg::warning(QStringLiteral("请选择要导入的目录！"));
        DBLTV_cat->setFocus();
        return;
    }
    if (!Msg::question(
            QStringLiteral("确定要将列表数据导入到目录：") + DBLTV_cat->currentText() + QStringLiteral(" 中去吗？")))
        return;

    // Exactly what the list shows, in its display order: rows filtered out or hidden are left out.
    const QList<int> rows = shownRows();
    // Values longer than the customer's columns hold: reported by row, and nothing is imported.
    const QStringList faults = BuyerImport::lengthFaults(DM_ADOConn->ADOConn(), m_table, rows);
    if (!faults.isEmpty()) {
        QString where;
        const QString file = SheetPreview::writeErrorInfo(faults, &where);
        Msg::warning(
            QStringLiteral("CSV文件数据有错误，没有导入任何记录！请检查。") + (file.isEmpty() ? QString() : where),
            Msg::alarm());
        if (!file.isEmpty())
            FileDialogs::instance()->openDocument(file);
        return;
    }
    // Stays null for short imports; the callback tests it and deleting null does nothing, so both
    // cases share the code below.
    QPointer<TfrmShowProgress> progress;
    if (rows.size() >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在导入买家资料，请稍候..."));
        progress->PB_status->setRange(0, int(rows.size()));
        // The import cannot be stopped from here: the progress callback returns true on each call,
        // so the button is disabled to match.
        progress->Bcancel->setEnabled(false);
        progress->show();
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    BuyerImport::Options options;
    options.nodeId = nodeId;
    options.fillRepeat = CB_RepeatEmail->isChecked();
    options.cityXml = DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml");
    options.warn = [](const QString& text) { Msg::warning(text, Msg::alarm()); };
    options.progress = [&progress](int done, int total) {
        // Redrawing for each row would slow the import. Of 120 rows the calls with 50, 100 and 120
        // done pass; the last one is let through even when it is no multiple of 50, so the bar
        // ends full.
        if (progress && (done % 50 == 0 || done == total)) {
            progress->PB_status->setValue(done);
            progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(total));
            // The import is called directly on the main thread, so the progress window repaints
            // only when events are handled here. Being application-modal, it keeps the user from
            // reaching the other windows meanwhile.
            QCoreApplication::processEvents();
        }
        return true;
    };
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const PhoneNumbers::AreaCodeSet areas = PhoneNumbers::AreaCodeSet::fromFile(options.cityXml);
    const BuyerImport::Result r = BuyerImport::importBuyers(db, areas, m_table, rows, options);
    // Balances the override set above, before the summary opens, so that its message box does not
    // appear under the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    delete progress.data();

    // Filling in a repeated customer's fields changes stored data as well, so the notice also goes
    // out when no new customer was added.
    if (r.imported > 0 || r.emails > 0 || r.wangwangs > 0)
        DM_ADOConn->CustomersWritten();
    QStringList summary {QStringLiteral("CSV文件共有记录 %1 条。").arg(r.rows),
        QStringLiteral("导入的有效记录 %1 条。").arg(r.imported)};
    // The filled e-mail and messenger counts concern repeated records, so they are mentioned only
    // within this part.
    if (r.duplicates > 0) {
        summary << QStringLiteral("未导入的重复记录 %1 条。").arg(r.duplicates);
        if (r.emails > 0)
            summary << QStringLiteral("重复记录中填充的Email %1 条。").arg(r.emails);
        if (r.wangwangs > 0)
            summary << QStringLiteral("重复记录中填充的旺旺账户 %1 条。").arg(r.wangwangs);
    }
    // The summary gives just the number of failures; the rows themselves go to an error file,
    // which is opened before the summary shows.
    if (r.failed > 0) {
        summary << QStringLiteral("导入不成功的记录 %1 条。").arg(r.failed);
        const QString file
            = SheetPreview::writeErrorInfo(QStringList {QStringLiteral("以下记录导出失败：")} + r.failures);
        if (!file.isEmpty())
            FileDialogs::instance()->openDocument(file);
    }
    Msg::info(summary.join(QStringLiteral("\r\n\r\n")));
}

/*
 * Runs the customer manager window: a directory tree on the left, a paged grid of customers on the
 * right, and the commands that edit, move, fill, import and export them. A click in the tree
 * becomes an SqlCondition that reload() turns into the grid's query, and m_current keeps that
 * condition so a write can be followed by the same search again. Red and green marks come from
 * background counts and from the number of days in the box below the grid. Selection, days, layout
 * flags and pluggable window handlers live in one ManagerState shared by the instances, so they
 * outlast a closed window. The constructor's order matters: widgets, then model, then tree and
 * rows, then column layout, which needs the query's columns.
 */
#include "customers/ManPerson.h"

#include "core/ExpExcelType.h"
#include "core/ShowHideCol.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/SaveAsNode.h"
#include "customers/SearchPerson.h"
#include "customers/ViewRepeat.h"
#include "customers/logic/CustomerBook.h"
#include "customers/logic/Directories.h"
#include "customers/logic/ManagerQueries.h"
#include "platform/AfterFirstPaint.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/NotProvided.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/ReportRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

// The manager constructed last. As a QPointer it turns null by itself when the window is
// destroyed, so the static setters below can test it.
QPointer<TFManPerson> FManPerson;

namespace {

const QString kLayoutFile = QStringLiteral("GLCustomInfo.ini");
const QString kLayoutSection = QStringLiteral("Sec_CustomInfo");
// Base text of the red label. A count is appended to this constant and not to the label's present
// text, so repeated counts don't pile up.
const QString kRepeatText = QStringLiteral("红色标识为手机号码重复的客户");
// Writes over this many customers show the progress window and may be cancelled.
constexpr int kProgressFrom = 100;

/** State of the manager shared by every instance and kept after it closes. */
struct ManagerState
{
    // Set by nodeClick together with selectedName; -1 with an empty name means no directory is
    // chosen, and addClick then refuses to open a card.
    int selectedId = -1;
    QString selectedName;
    SqlCondition directory; // the last clicked directory; empty: the whole book
    // Days without contact after which a row turns green; 0 switches the green mark and greenClick
    // off.
    int days = 0;
    // Raised by a layout edit in the grid while reloading is false; canClose asks about saving
    // when it is set.
    bool layoutChanged = false;
    // Set while the code itself changes rows or columns, so that those changes don't count as the
    // user's layout edits.
    bool reloading = false;
    // Reported through setAddCustomId while a new customer's card is open; addClick resets it to
    // -1 first and selects that row afterwards.
    int addedCustomId = -1;
    // Target directory for moveClick, written by setGMoveNodeID, which the constructor registers
    // with TFSaveAsNode.
    int moveTarget = -1;
    // Handlers for windows opened from here but supplied from outside; a missing entry means the
    // command is not provided.
    QHash<TFManPerson::ManagerWindow, std::function<bool(TFManPerson*)>> windows;
};

// A function-local static, built on first use, so setWindow and the other static setters work
// before a manager exists.
ManagerState& state()
{
    static ManagerState s;
    return s;
}

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// True means the flag forbids the command, so callers enable things with !denied(...). Without a
// data module nothing is denied.
bool denied(const char* flag)
{
    return DM_ADOConn && DM_ADOConn->getRightByL(QString::fromLatin1(flag));
}

/** The progress window of a long write, shown from about a hundred rows on; its cancel stops the write. */
class WriteProgress
{
public:
    // Creates no window yet; step() does that at the first report of a long write, so short writes
    // show nothing.
    WriteProgress(QWidget* owner, const QString& title)
        : m_owner(owner)
        , m_title(title)
    { }
    ~WriteProgress()
    {
        if (m_window)
            m_window->close();
    }
    // Copying is barred because callback() captures this and the destructor closes the window: a
    // copy would close a window still in use.
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    // The returned function points back to this object, so it must not be called after the
    // WriteProgress is gone.
    CustomerBook::Progress callback()
    {
        return [this](int done, int total) { return step(done, total); };
    }

private:
    // Returns true to go on and false to stop the write. With 99 rows it returns true at once;
    // with 250 rows it redraws at 64, 128, 192 and 250, and also at 0 if the write reports that.
    bool step(int done, int total)
    {
        if (total < kProgressFrom)
            return true;
        if (!m_window) {
            m_window = new TfrmShowProgress(m_owner);
            m_window->setWindowModality(Qt::ApplicationModal);
            m_window->STtitle->setText(m_title);
            m_window->PB_status->setRange(0, total);
            m_window->Bcancel->setEnabled(true);
            m_window->show();
        }
        // The window is drawn and its cancel read every few rows: each round of events costs more than a row.
        if (done % 64 == 0 || done == total) {
            m_window->PB_status->setValue(done);
            m_window->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(total));
            QCoreApplication::processEvents();
        }
        // Handling events can destroy the window; the QPointer is then null, and that counts as a
        // cancel just like the button.
        return m_window && !m_window->getIsCancel();
    }

    QWidget* m_owner;
    QString m_title;
    QPointer<TfrmShowProgress> m_window;
};

// The report of a fill that wrote nothing.
void tellUnfilled(const ManagerQueries::FillResult& r)
{
    // A cancel is not an error and carries no error text, so it gets its own message.
    if (r.cancelled)
        Msg::info(QStringLiteral("已取消填充，没有修改任何记录。"));
    else
        Msg::plain(QStringLiteral("填充失败，没有修改任何记录。\n\r\n\r") + r.error);
}

} // namespace

void TFManPerson::setWindow(ManagerWindow window, std::function<bool(TFManPerson*)> open)
{
    state().windows.insert(window, std::move(open));
    // An open manager updates its commands at once; otherwise the constructor and showEvent pick
    // up the stored handler later.
    if (FManPerson)
        FManPerson->applyWindows();
}

void TFManPerson::clearWindows()
{
    state().windows.clear();
    if (FManPerson)
        FManPerson->applyWindows();
}

void TFManPerson::setAddCustomId(int iId)
{
    state().addedCustomId = iId;
}

void TFManPerson::setGMoveNodeID(int aNodeId)
{
    state().moveTarget = aNodeId;
}

// Gives the last clicked directory, which need not be what the grid shows: greenClick loads
// another condition without touching this one.
SqlCondition TFManPerson::directoryCondition()
{
    return state().directory;
}

// Matches customers whose userDefField5 is null, empty or equal to the bound text. The fragment
// starts with " and ", so it must follow an existing where condition.
SqlCondition TFManPerson::birthdayCondition()
{
    return {QStringLiteral(" and (S_CustomInfo.userDefField5 is null or S_CustomInfo.userDefField5 = '' or "
                           "S_CustomInfo.userDefField5 = ?)"),
        {QStringLiteral("不提醒")}};
}

// Returns false when no handler is registered, else the handler's own answer, which callers take
// as "data changed, reload".
bool TFManPerson::openWindow(ManagerWindow window)
{
    const auto open = state().windows.constFind(window);
    if (open == state().windows.constEnd())
        return false;
    // The handler is copied before it runs: if it calls setWindow or clearWindows, the stored
    // entry may be destroyed while the copy is still executing.
    const std::function<bool(TFManPerson*)> run = *open;
    return run(this);
}

// Brings the import button and three menu commands in line with the registered handlers. It must
// run again after each change of handlers, and updateMenu also calls it before its own disabling.
void TFManPerson::applyWindows()
{
    const auto there = [](ManagerWindow w) { return state().windows.contains(w); };
    NotProvided::mark(m_import, there(ManagerWindow::Import));
    NotProvided::mark(m_actions.value(QStringLiteral("N_Sms")), there(ManagerWindow::Send));
    NotProvided::mark(m_actions.value(QStringLiteral("N_BatchEdit")), there(ManagerWindow::BatchEdit));
    NotProvided::mark(m_actions.value(QStringLiteral("N_BatchBirth")), there(ManagerWindow::BatchBirth));
}

TFManPerson::TFManPerson(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("客户资料维护"));
    static int managers = 0;
    // The counter gives each instance its own table for kept searches, such as ManPersonFound1 and
    // ManPersonFound2, so two managers don't overwrite each other's results.
    m_foundTable = QStringLiteral("ManPersonFound%1").arg(++managers);
    FManPerson = this;
    // Lets the directory dialog hand its choice back to moveClick through setGMoveNodeID.
    TFSaveAsNode::registerOwner(QStringLiteral("TFMANPERSON"), &TFManPerson::setGMoveNodeID);
    // buildUi creates m_grid and m_tree, which setupModel and reloadTree use, so it has to come
    // first.
    buildUi();
    setupModel();
    m_duplicateRun = new ReportRunner(this);
    m_greenRun = new ReportRunner(this);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    ManagerState& s = state();
    reloadTree();
    m_tree->selectFirst();
    if (m_tree->currentItem())
        m_tree->scrollToItem(m_tree->currentItem(), QAbstractItemView::PositionAtTop);
    s.days = CustomerBook::daysWithoutContact(db());
    {
        // Filling the box from the stored value must not run daysChanged, which would write the
        // same value back and start a count.
        const QSignalBlocker block(m_days);
        m_days->setText(QString::number(s.days));
    }
    // The marks' worker groups the whole book: it starts once the window is on screen.
    AfterFirstPaint::run(this, [this] { countMarksOnce(); });
    {
        // Creating the first columns would otherwise be taken for a layout edit by the user.
        const QScopedValueRollback quiet(s.reloading, true);
        reload({});
    }
    QApplication::restoreOverrideCursor();
    m_actions.value(QStringLiteral("N_Delete"))->setVisible(!denied("L1"));
    m_actions.value(QStringLiteral("N_Clear"))->setVisible(!denied("L1"));
    m_actions.value(QStringLiteral("N_DeleteSeparator"))->setVisible(!denied("L1"));
    m_delete->setEnabled(!denied("L1"));
    m_export->setEnabled(!denied("L3"));
    // Needs the columns of the query loaded just above, because it looks them up by field name.
    restoreColumns();
    // The list opens on the whole book, so a directory kept from an earlier instance must not
    // remain as the current one.
    s.directory = {};
    applySort();
    // Cleared after restoring and sorting, so that a freshly opened window doesn't ask to save a
    // layout nobody changed.
    s.layoutChanged = false;
    m_tree->expandTopLevelOnly();
    applyWindows();
}

TFManPerson::~TFManPerson()
{
    // A newer manager may already have replaced the pointer; clearing it then would hide a window
    // that is still open.
    if (FManPerson == this)
        FManPerson = nullptr;
    // The table of kept search results belongs to this instance and is dropped with it, provided
    // the connection is still open.
    if (DM_ADOConn && DM_ADOConn->isConnected())
        CustomerQueries::dropFound(db(), m_foundTable);
}

void TFManPerson::buildUi()
{
    m_tree = new DbTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvClass"));
    m_tree->bind(db(), Directories::treeLayout());
    m_tree->setEditable(true);
    // A returned text rejects the new name and an empty one accepts it; a name of blanks alone is
    // rejected.
    m_tree->setRenameCheck([](int, const QString& text) {
        return text.trimmed().isEmpty() ? QStringLiteral("目录名称不能为空。") : QString();
    });
    connect(m_tree, &DbTreeView::nodeClicked, this, &TFManPerson::nodeClick);
    // Updates the id-to-name map behind otherDirectories before the rows are redrawn; in the
    // reverse order the grid would show the old names.
    connect(m_tree, &DbTreeView::treeEdited, this, [this] {
        for (int id : m_tree->table().ids())
            m_belongNames.insert(id, m_tree->table().text(id));
        // The rows show their directory's name.
        m_model->refresh();
    });
    m_treeMenu = new QMenu(this);
    const auto addTree = [this](const char* name, const QString& text, void (TFManPerson::*slot)()) {
        QAction* a = m_treeMenu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        m_actions.insert(a->objectName(), a);
    };
    addTree("N_AddSibling", QStringLiteral("增加同级目录"), &TFManPerson::addSiblingDirClick);
    addTree("N_AddChild", QStringLiteral("增加子级目录"), &TFManPerson::addChildDirClick);
    addTree("N_RenameDir", QStringLiteral("修改所选目录"), &TFManPerson::renameDirClick);
    addTree("N_DeleteDir", QStringLiteral("删除所选目录"), &TFManPerson::deleteDirClick);
    // The directory commands work on the current node, so they are greyed out when there is none.
    connect(m_treeMenu, &QMenu::aboutToShow, this, [this] {
        const bool node = m_tree->currentId() >= 0;
        for (const char* name : {"N_AddSibling", "N_AddChild", "N_RenameDir", "N_DeleteDir"})
            m_actions.value(QString::fromLatin1(name))->setEnabled(node);
    });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos)); });

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_grid->setToolTip(QStringLiteral("按住CTRL键点击鼠标左键可以非连续批量选中记录"));
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 820});

    m_menu = new QMenu(this);
    // Each entry is also stored in m_actions under its object name. That name is the key the
    // constructor, updateMenu and restoreColumns use to find it, so renaming one here means
    // renaming it there too.
    const auto add = [this](const char* name, const QString& text, void (TFManPerson::*slot)()) {
        QAction* a = m_menu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        m_actions.insert(a->objectName(), a);
    };
    add("N_Add", QStringLiteral("新增(&A)"), &TFManPerson::addClick);
    add("N_Edit", QStringLiteral("修改(&E)"), &TFManPerson::editClick);
    add("N_Delete", QStringLiteral("删除(&D)"), &TFManPerson::deleteClick);
    add("N_Clear", QStringLiteral("清空(&C)"), &TFManPerson::clearAllClick);
    // Hidden with the two commands before it.
    QAction* deleteSeparator = m_menu->addSeparator();
    deleteSeparator->setObjectName(QStringLiteral("N_DeleteSeparator"));
    m_actions.insert(deleteSeparator->objectName(), deleteSeparator);
    add("N_Sms", QStringLiteral("发短信(&S)"), &TFManPerson::sendClick);
    m_menu->addSeparator();
    add("N_Repeat", QStringLiteral("查看重复行(&R)"), &TFManPerson::repeatClick);
    add("N_FillType", QStringLiteral("填充号码类型(&T)"), &TFManPerson::fillTypeClick);
    add("N_Move", QStringLiteral("移入其它目录(&M)"), &TFManPerson::moveClick);
    m_menu->addSeparator();
    add("N_HideCol", QStringLiteral("显示/隐藏列(&H)"), &TFManPerson::hideColumnsClick);
    m_menu->addSeparator();
    add("N_BatchEdit", QStringLiteral("批量修改(&B)"), &TFManPerson::batchEditClick);
    add("N_BatchBirth", QStringLiteral("批量添加生日提醒(&N)"), &TFManPerson::batchBirthClick);
    m_menu->addSeparator();
    add("N_FillWhere", QStringLiteral("填充手机号码归属地"), &TFManPerson::fillWhereClick);
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &TFManPerson::updateMenu);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(m_grid->view()->viewport()->mapToGlobal(pos)); });
    connect(m_grid, &DataGrid::rowDoubleClicked, this, &TFManPerson::editClick);
    // Column changes made by the code run with reloading set and are ignored here; the rest count
    // as the user's and lead to the question in canClose.
    connect(m_grid, &DataGrid::layoutEdited, this, [] {
        if (!state().reloading)
            state().layoutChanged = true;
    });

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    auto* manageDirs = new QPushButton(QStringLiteral("管理目录"), this);
    manageDirs->setObjectName(QStringLiteral("BB_ManageDir"));
    manageDirs->setAutoDefault(false);
    connect(manageDirs, &QPushButton::clicked, this, &TFManPerson::manageDirectoriesClick);
    m_repeat = new QLabel(kRepeatText, this);
    m_repeat->setObjectName(QStringLiteral("lblRepeat"));
    m_repeat->setToolTip(QStringLiteral("点击查看重复的客户"));
    m_repeat->setStyleSheet(QStringLiteral("color: red"));
    m_green1 = new QLabel(QStringLiteral("绿色标识为超过"), this);
    m_green1->setObjectName(QStringLiteral("lblGreen"));
    m_green2 = new QLabel(QStringLiteral("天没联系的客户"), this);
    m_green2->setObjectName(QStringLiteral("lblDays"));
    for (QLabel* l : {m_green1, m_green2}) {
        l->setStyleSheet(QStringLiteral("color: green"));
        l->setToolTip(QStringLiteral("点击后只显示绿色标识的记录"));
    }
    // Labels have no clicked signal, so eventFilter turns a mouse release on them into a command.
    for (QLabel* l : {m_repeat, m_green1, m_green2}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    // These two labels later get a count such as "(12)" appended to their text.
    for (QLabel* l : {m_repeat, m_green2})
        TFSearchPerson::reserveForCount(l);
    m_days = new QLineEdit(this);
    m_days->setObjectName(QStringLiteral("edtDays"));
    m_days->setMaxLength(3);
    m_days->setFixedWidth(36);
    // Accepts up to three digits, thus 0 to 999, but also an empty box; daysChanged has to deal
    // with that case.
    m_days->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), m_days));
    connect(m_days, &QLineEdit::textChanged, this, &TFManPerson::daysChanged);

    struct Button
    {
        const char* name;
        QString text;
        void (TFManPerson::*slot)();
    };
    const Button buttons[] = {
        {"BB_Import", QStringLiteral("导入(&I)"), &TFManPerson::importClick},
        {"BB_Add", QStringLiteral("新增(&A)"), &TFManPerson::addClick},
        {"BB_Delete", QStringLiteral("删除(&D)"), &TFManPerson::deleteClick},
        {"BB_Edit", QStringLiteral("修改(&E)"), &TFManPerson::editClick},
        {"BB_Export", QStringLiteral("导出(&E)"), &TFManPerson::exportClick},
    };
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("人数："), this));
    bottom->addWidget(m_count);
    bottom->addWidget(manageDirs);
    bottom->addWidget(m_repeat);
    bottom->addWidget(m_green1);
    bottom->addWidget(m_days);
    bottom->addWidget(m_green2);
    bottom->addStretch();
    for (const Button& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.slot);
        bottom->addWidget(button);
        // Three buttons are kept as members because their state depends on rights or on a
        // registered handler.
        if (button->objectName() == QLatin1String("BB_Import"))
            m_import = button;
        else if (button->objectName() == QLatin1String("BB_Delete"))
            m_delete = button;
        else if (button->objectName() == QLatin1String("BB_Export"))
            m_export = button;
    }
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    closeButton->setAutoDefault(false);
    // A lambda is needed because close() returns bool and doesn't fit the void slot pointer in the
    // table above.
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(1000, 640);
}

// Sets up the fields, titles, formats and colours of the grid; the query itself comes later from
// reload(). m_designFields is filled here in display order and afterwards serves as both the
// default column order and the list of columns a user may see.
void TFManPerson::setupModel()
{
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_person"));
    m_model->setPageSize(CustomerQueries::kPageRows, CustomerQueries::kPagesKept);
    m_model->setRowNumberColumn(QStringLiteral("序号"));
    QList<TFSearchPerson::GridColumn> columns = TFSearchPerson::gridColumns();
    // The post code stands before the salesman here.
    const auto at = [&columns](const char* field) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns.at(i).field == QLatin1String(field))
                return i;
        }
        return qsizetype(-1);
    };
    // Moves the column only when both exist and it stands after the other. With CustomWork at 5
    // and postCode at 9, postCode becomes 5 and CustomWork 6; a missing field gives -1 and leaves
    // the order alone.
    if (const qsizetype post = at("postCode"), work = at("CustomWork"); post > work && work >= 0)
        columns.move(post, work);
    for (const TFSearchPerson::GridColumn& c : columns) {
        m_designFields << c.field;
        m_model->setTitle(c.field, c.title);
        if (c.format != PagedQueryModel::Format::Text)
            m_model->setFormat(c.field, c.format, 2);
    }
    // The field holds directory ids as tokens; the grid shows their names, looked up at display
    // time so that a renamed directory needs no new query.
    m_model->setFormatter(QStringLiteral("MyDbField3"), [this](const QVariant& v) { return otherDirectories(v); });
    m_grid->setModel(m_model);
    // Connected after setModel, because a Qt view gets a new selection model along with its model
    // and a connection to the earlier one would be lost.
    connect(m_grid->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int count = int(m_grid->view()->selectionModel()->selectedRows().size());
        if (count >= 2)
            QToolTip::showText(QCursor::pos() + QPoint(20, 20), QStringLiteral("已经选中%1条记录。").arg(count),
                m_grid->view(), {}, 1000);
    });
    // Picks the colours cell by cell, later rules overriding earlier ones: black, red for a
    // duplicate number, green for no recent contact, and the header look for the row-number
    // column. A customer with both marks therefore shows green.
    m_grid->setCellLook([this](int row, int column, bool selected) {
        DataGrid::CellLook look;
        const QPalette& pal = m_grid->view()->palette();
        look.foreground = QColor(Qt::black);
        if (m_colId >= 0 && m_duplicates.contains(m_model->value(row, m_colId).toInt()))
            look.foreground = QColor(Qt::red);
        const int days = state().days;
        if (days > 0 && m_colAlarm >= 0) {
            const QDateTime alarm = DbDates::fromValue(m_model->value(row, m_colAlarm));
            // Compares today's midnight with the alarm time plus the days. With 30 days and an
            // alarm on 1 March, the limit falls on 31 March, so the row turns green on 1 April. A
            // row without a valid date stays unmarked.
            if (alarm.isValid() && QDateTime(Clock::today(), QTime(0, 0)) > alarm.addDays(days))
                look.foreground = selected ? pal.color(QPalette::Window) : QColor(Qt::darkGreen);
        }
        if (column == 0) {
            look.foreground = pal.color(QPalette::WindowText);
            look.background = pal.color(QPalette::Button);
        }
        return look;
    });
}

// Turns tokens such as "12","7", into the two directory names joined by a slash. Each token needs
// its quotes and the trailing comma to match. An id missing from m_belongNames gives an empty name
// between the slashes.
QString TFManPerson::otherDirectories(const QVariant& tokens) const
{
    const QString text = tokens.toString();
    if (text.isEmpty())
        return {};
    static const QRegularExpression token(QStringLiteral("\"(\\d+)\","));
    QStringList names;
    for (auto it = token.globalMatch(text); it.hasNext();)
        names << m_belongNames.value(it.next().captured(1).toInt());
    return names.join(QLatin1Char('/'));
}

// Tells the columns meant for display from helper fields of the query; case is ignored because
// field names from the database may differ in it.
bool TFManPerson::isDesignField(const QString& field) const
{
    return m_designFields.contains(field, Qt::CaseInsensitive);
}

void TFManPerson::reloadTree()
{
    // The reload rebuilds the nodes, so the current id is remembered and selected again if that
    // directory still exists.
    const int current = m_tree->currentId();
    m_tree->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()));
    // Rebuilt from nothing, so names of deleted directories don't linger in the map.
    m_belongNames.clear();
    for (int id : m_tree->table().ids())
        m_belongNames.insert(id, m_tree->table().text(id));
    if (current >= 0 && m_tree->itemOf(current))
        m_tree->setCurrentId(current);
}

// Loads the customers that match a condition. keepFound stores the search under m_foundTable and
// returns the condition to query with, while the model's worker gets its own set-up for the same
// search. Nothing here applies the user's sort; callers that want it call applySort afterwards.
void TFManPerson::reload(const SqlCondition& condition)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_grid->view()->setUpdatesEnabled(false);
    // The original condition is kept, not the one returned by keepFound, so that refreshRows can
    // run the search afresh.
    m_current = condition;
    int found = -1;
    const SqlCondition kept = CustomerQueries::keepFound(db(), condition, m_foundTable, &found);
    m_model->setWorkerSetUp(CustomerQueries::keepFoundApart(condition, m_foundTable));
    const bool ok
        = m_model->setQuery(db(), CustomerQueries::select(kept), kept.values, QStringLiteral("CustomId"), found);
    // Column positions belong to the query just loaded; the cell colours read these two members
    // for each cell and skip their mark when one is negative.
    m_colAlarm = m_model->columnOfField(QStringLiteral("AlarmDate"));
    m_colId = m_model->columnOfField(QStringLiteral("CustomId"));
    afterReload();
    m_grid->view()->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Reported last, after drawing and cursor are restored, so the message box doesn't come up
    // over a frozen grid with a wait cursor.
    if (!ok)
        Msg::plain(m_model->lastError());
}

void TFManPerson::refreshRows()
{
    // A kept search holds the customers found before the write: search again.
    reload(m_current);
}

void TFManPerson::afterReload()
{
    m_count->setText(QString::number(m_model->rowCount()));
    m_grid->view()->clearSelection();
    if (m_model->rowCount() > 0) {
        // Makes the first row current without selecting it. Commands can then fall back on the
        // current row through rowsForCommand, while the user sees no selection they didn't make.
        m_grid->view()->selectionModel()->setCurrentIndex(
            m_model->index(0, m_grid->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
    }
}

// Finds customers sharing a mobile number through a runner that hands the query its own
// connection, then updates the label and the red rows when the result arrives. The call returns
// before that, so m_duplicates may still hold the earlier set right after it.
void TFManPerson::computeDuplicates()
{
    m_duplicateRun->run(
        db(),
        [](const QSqlDatabase& own) {
            QString error;
            QSet<int> ids = ManagerQueries::duplicateMobileIds(own, &error);
            return std::pair {ids, error};
        },
        [this](const std::pair<QSet<int>, QString>& found) {
            if (!found.second.isEmpty())
                Msg::plain(found.second);
            // The earlier set is kept for comparison, so that only rows whose mark changed are
            // repainted.
            const QSet<int> before = std::exchange(m_duplicates, found.first);
            m_repeat->setText(
                m_duplicates.isEmpty() ? kRepeatText : kRepeatText + QStringLiteral("(%1)").arg(m_duplicates.size()));
            repaintMarkChanges(before);
        });
}

void TFManPerson::repaintMarkChanges(const QSet<int>& before)
{
    // Only the rows on screen whose red mark came or went: the count arrives as the window comes up.
    QTableView* view = m_grid->view();
    const int first = view->rowAt(0);
    if (first < 0 || m_colId < 0)
        return;
    const int bottom = view->rowAt(view->viewport()->height() - 1);
    // rowAt gives -1 below the last row. With 10 rows in a taller view, bottom is -1 and the loop
    // runs to row 9.
    const int last = bottom < 0 ? m_model->rowCount() - 1 : bottom;
    for (int row = first; row <= last; ++row) {
        const int id = m_model->value(row, m_colId).toInt();
        // Unequal answers mean the mark appeared or vanished; a row red both before and after
        // needs no repaint.
        if (m_duplicates.contains(id) != before.contains(id))
            view->viewport()->update(0, view->rowViewportPosition(row), view->viewport()->width(), view->rowHeight(row));
    }
}

// Counts the green customers through the second runner and writes the number into the label. Days
// and date are copied into the query, so it doesn't read the shared state while that may be
// changing.
void TFManPerson::refreshGreenCount()
{
    const int days = state().days;
    const QDate today = Clock::today();
    m_greenRun->run(
        db(), [days, today](const QSqlDatabase& own) { return CustomerQueries::countNotContacted(own, days, today); },
        [this](int count) { m_green2->setText(QStringLiteral("天没联系的客户(%1)").arg(count)); });
}

// Runs after the first paint. Clearing the flag and starting both runs in one go means
// isCountingMarks goes over from "awaited" to "running" with no event handled in between.
void TFManPerson::countMarksOnce()
{
    m_marksAwaited = false;
    refreshGreenCount();
    computeDuplicates();
}

bool TFManPerson::isCountingMarks() const
{
    return m_marksAwaited || m_duplicateRun->isRunning() || m_greenRun->isRunning();
}

// Makes the user's two stored sort fields the default order, then removes the header arrow and
// sorts by no field, which falls back on that default. A sort chosen by clicking a header is lost
// here.
void TFManPerson::applySort()
{
    const QString order = CustomerQueries::sortOrder(DM_ADOConn->getSortFieldName1(), DM_ADOConn->getSortType1(),
        DM_ADOConn->getSortFieldName2(), DM_ADOConn->getSortType2(), m_designFields);
    m_model->setDefaultOrder(order);
    m_grid->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->sortByField(QString(), Qt::AscendingOrder);
    afterReload();
}

// Lays out the columns in layers, each overriding the one before: the built-in order, the saved
// layout file, the S_MyField table, and last the user's rights. Changing this order changes which
// setting wins.
void TFManPerson::restoreColumns()
{
    const QScopedValueRollback quiet(state().reloading, true);
    QTableView* view = m_grid->view();
    QHeaderView* header = view->horizontalHeader();
    // Position 0 belongs to the row-number column. The position advances only for fields the query
    // really has, so a missing field leaves no gap.
    int visual = 1;
    for (const QString& field : std::as_const(m_designFields)) {
        const int column = m_model->columnOfField(field);
        if (column >= 0)
            header->moveSection(header->visualIndex(column), visual++);
    }
    // Path and file name are joined without a separator, so the application path has to end with
    // one.
    const QString file = DM_ADOConn->getApplicationPath() + kLayoutFile;
    if (QFileInfo::exists(file)) {
        for (int c = 0; c < m_model->columnCount(); ++c)
            view->setColumnHidden(c, false);
        m_grid->restoreLayout(file, kLayoutSection);
    }
    // A saved layout can bring helper columns into view; they are hidden again here.
    for (int c = 1; c < m_model->columnCount(); ++c) {
        if (!isDesignField(m_model->fieldName(c)))
            view->setColumnHidden(c, true);
    }
    QSqlQuery q = Db::query(db(), QStringLiteral("select MyFieldName, MyFieldShow, IsShow from S_MyField"));
    while (q.next()) {
        const int column = m_model->columnOfField(q.value(0).toString());
        if (column < 0 || !isDesignField(q.value(0).toString()))
            continue;
        if (!q.value(1).toString().isEmpty())
            m_model->setTitle(q.value(0).toString(), q.value(1).toString());
        // A null IsShow reads as false and hides the column.
        view->setColumnHidden(column, !q.value(2).toBool());
    }
    // Must stay last: the layout file or S_MyField could otherwise show the phone columns again to
    // a user without the right.
    if (denied("L14")) {
        m_actions.value(QStringLiteral("N_HideCol"))->setEnabled(false);
        m_grid->setColumnHidden(QStringLiteral("ContactTel"), true);
        m_grid->setColumnHidden(QStringLiteral("mobileNo"), true);
    }
}

void TFManPerson::showEvent(QShowEvent* event)
{
    applyWindows();
    state().layoutChanged = false;
    FormBase::showEvent(event);
    // From now on daysChanged takes a change of the box as the user's own.
    m_shown = true;
}

// Offers to save a changed layout but doesn't hold the window back: declining just drops the
// change. The flag is cleared either way, so the question isn't repeated.
bool TFManPerson::canClose()
{
    if (state().layoutChanged && Msg::question(QStringLiteral("客户列表布局已经改变，保存当前布局吗？")))
        m_grid->saveLayout(DM_ADOConn->getApplicationPath() + kLayoutFile, kLayoutSection);
    state().layoutChanged = false;
    return true;
}

bool TFManPerson::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_repeat)
            repeatClick();
        else if (watched == m_green1 || watched == m_green2)
            greenClick();
    }
    // The event is passed on rather than swallowed, so the labels keep their normal behaviour.
    return FormBase::eventFilter(watched, event);
}

void TFManPerson::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (const char* name : {"N_Delete", "N_Clear", "N_Repeat", "N_FillType", "N_Move", "N_Edit"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(rows);
    // Comes before the block below, so that the disabling for an empty list has the last word over
    // a registered handler.
    applyWindows();
    if (!rows) {
        for (const char* name : {"N_Sms", "N_BatchEdit", "N_BatchBirth"})
            m_actions.value(QString::fromLatin1(name))->setEnabled(false);
    }
    if (denied("L14"))
        m_actions.value(QStringLiteral("N_HideCol"))->setEnabled(false);
}

// Returns the selected rows, or the current row when nothing is selected. In that case it also
// selects the row, so the user sees what the command is about to change. The list is empty only
// when there is no current row either.
QList<int> TFManPerson::rowsForCommand()
{
    QList<int> rows = m_grid->selectedRows();
    if (rows.isEmpty() && m_grid->currentRow() >= 0) {
        m_grid->view()->selectionModel()->select(
            m_model->index(m_grid->currentRow(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        rows << m_grid->currentRow();
    }
    return rows;
}

// Must be called before a reload, since row numbers lose their meaning when the query changes
// while ids stay valid.
QList<int> TFManPerson::customIdsOf(const QList<int>& rows) const
{
    QList<int> ids;
    const int idColumn = m_model->columnOfField(QStringLiteral("CustomId"));
    if (rows.size() == m_model->rowCount() && rows.size() > 1000) {
        // Every row: one pass over the query instead of paging through it.
        m_model->forEachRow([&](int, const QSqlRecord& rec) {
            // The model puts its row-number column in front, which the record lacks: CustomId in
            // model column 1 is field 0 of the record.
            ids << rec.value(idColumn - 1).toInt();
            return true;
        });
        return ids;
    }
    for (int row : rows)
        ids << m_model->value(row, idColumn).toInt();
    return ids;
}

// Collects the trimmed mobile numbers of the rows a command would act on. Customers without a
// number are left out, and repeated numbers stay in, so the list's length need not equal the
// number of rows.
QStringList TFManPerson::selectedMobiles()
{
    QStringList mobiles;
    const QList<int> rows = rowsForCommand();
    if (rows.size() == m_model->rowCount() && rows.size() > 1000) {
        const int column = m_model->columnOfField(QStringLiteral("mobileNo")) - 1;
        m_model->forEachRow([&](int, const QSqlRecord& rec) {
            const QString mobile = rec.value(column).toString().trimmed();
            if (!mobile.isEmpty())
                mobiles << mobile;
            return true;
        });
        return mobiles;
    }
    for (int row : rows) {
        const QString mobile = m_model->value(row, QStringLiteral("mobileNo")).toString().trimmed();
        if (!mobile.isEmpty())
            mobiles << mobile;
    }
    return mobiles;
}

void TFManPerson::locate(int customId)
{
    const int row = m_model->findRow(QStringLiteral("CustomId"), customId);
    // The customer may lie outside the current condition, or the id may still be -1; the selection
    // then stays as it is.
    if (row < 0)
        return;
    m_grid->setCurrentRow(row);
    m_grid->view()->selectionModel()->select(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Shows the customers of a directory and those below it. The choice is stored for addClick and
// directoryCondition.
void TFManPerson::nodeClick(int classId)
{
    ManagerState& s = state();
    const QScopedValueRollback quiet(s.reloading, true);
    s.selectedId = classId;
    s.selectedName = m_tree->table().text(classId);
    const SqlCondition condition = CustomerQueries::directory(m_tree->table().subtree(classId), classId);
    s.directory = condition;
    // A second click on the directory already shown skips the query but still goes through
    // applySort, which brings back the default order.
    if (!(condition == m_current))
        reload(condition);
    applySort();
}

void TFManPerson::addClick()
{
    ManagerState& s = state();
    if (s.selectedId == -1 && s.selectedName.isEmpty()) {
        Msg::warning(QStringLiteral("请从左边树中选择目录。"));
        return;
    }
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("新增客户资料"));
    card->setNewCustomerDirectory(s.selectedId, s.selectedName);
    card->BB_appendClick();
    // Reset before the card opens, so that an id left from an earlier card can't be mistaken for
    // the new customer.
    s.addedCustomId = -1;
    if (card->ShowModal() != mrOk)
        return;
    refreshRows();
    computeDuplicates();
    // Comes after refreshRows, because the new row isn't in the grid until the search has run
    // again.
    locate(s.addedCustomId);
}

void TFManPerson::editClick()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    // The id is read before the card opens; after the reload the same customer may stand in
    // another row.
    const int id = m_model->value(row, QStringLiteral("CustomId")).toInt();
    auto* card = new TFEditPerson;
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    // The card couldn't load the customer and won't be shown, so it is deleted here.
    if (!card->EditState(QString::number(id))) {
        delete card;
        return;
    }
    if (card->ShowModal() != mrOk)
        return;
    refreshRows();
    computeDuplicates();
    locate(id);
}

// Deletes the selected customers except those with sales, which are counted in withSales and then
// named to the user. Failure and cancel both leave the book unchanged and end early, without a
// reload.
void TFManPerson::deleteClick()
{
    // The right is checked again here, since this is also the path clearAllClick takes, not just
    // the hidden menu entry and disabled button.
    if (m_grid->currentRow() < 0 || denied("L1"))
        return;
    const QList<int> rows = rowsForCommand();
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), Msg::alarm()))
        return;
    const QList<int> ids = customIdsOf(rows);
    CustomerBook::DeleteResult result;
    {
        WriteProgress progress(this, QStringLiteral("正在删除客户资料，请稍候..."));
        result = CustomerBook::deleteCustomers(db(), ids, progress.callback());
    }
    if (!result.ok) {
        Msg::plain(QStringLiteral("删除失败，没有删除任何客户。\n\r\n\r") + result.error);
        return;
    }
    if (result.cancelled) {
        Msg::info(QStringLiteral("已取消删除，没有删除任何客户。"));
        return;
    }
    if (result.withSales > 0) {
        // Those still there are the ones with sales.
        QStringList names;
        for (int id : ids) {
            const QVariant name
                = Db::scalar(db(), QStringLiteral("select CustomName from S_CustomInfo where CustomId = ?"), {id});
            if (name.isValid())
                names << name.toString();
            // Stops once every refused customer is found or 20 names are gathered. With 25
            // refused, the message gives the number 25, lists 20 names and ends with "等"; with 3,
            // it stops at the third.
            if (names.size() == result.withSales || names.size() == 20)
                break;
        }
        if (result.withSales == 1)
            Msg::warning(QStringLiteral("客户：") + names.value(0) + QStringLiteral(" 有销售记录，不能删除！"));
        else
            Msg::warning(QStringLiteral("以下%1位客户有销售记录，不能删除！\n\r\n\r").arg(result.withSales)
                + names.join(QStringLiteral("、"))
                + (result.withSales > names.size() ? QStringLiteral("等") : QString()));
    }
    refreshRows();
    computeDuplicates();
    refreshGreenCount();
    if (result.deleted > 0)
        DM_ADOConn->CustomersWritten();
}

// Clears the customers currently listed, not necessarily the whole book: it selects the grid's
// rows and leaves the question, the right and the sales check to deleteClick.
void TFManPerson::clearAllClick()
{
    if (m_model->rowCount() == 0)
        return;
    m_grid->selectAllRows();
    deleteClick();
}

void TFManPerson::sendClick()
{
    if (m_grid->currentRow() < 0)
        return;
    openWindow(ManagerWindow::Send);
}

void TFManPerson::repeatClick()
{
    auto* window = new TFViewRepeat(nullptr);
    if (window->ShowModal() != mrOk)
        return;
    refreshRows();
    computeDuplicates();
}

// Runs a fill under a wait cursor with a progress callback. Both are gone by the time the caller
// gets the result, so its messages appear over a normal window.
template<class Fill> auto TFManPerson::withProgress(const QString& title, Fill fill)
{
    WriteProgress progress(this, title);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto result = fill(progress.callback());
    QApplication::restoreOverrideCursor();
    return result;
}

void TFManPerson::fillTypeClick()
{
    if (!Msg::question(
            QStringLiteral("确定要填充手机号码类型吗？\n\r例如，139开头的手机号码类型为移动，130开头的手机号码类型为"
                           "联通，等等。")))
        return;
    // The fill gets m_current, so it works on the whole list as searched and ignores the
    // selection.
    const ManagerQueries::FillResult r = withProgress(QStringLiteral("正在填充号码类型，请稍候..."),
        [this](const CustomerBook::Progress& p) { return ManagerQueries::fillCarriers(db(), m_current, p); });
    if (!r.ok || r.cancelled) {
        tellUnfilled(r);
        return;
    }
    // With nothing filled, the reload is skipped and the grid keeps its rows and selection.
    if (r.filled > 0) {
        refreshRows();
        DM_ADOConn->CustomersWritten();
    }
    Msg::info(QStringLiteral("填充完成。\r\n共填充%1条记录。").arg(r.filled));
}

void TFManPerson::fillWhereClick()
{
    if (!Msg::question(QStringLiteral("确定要将列表中没有填写城市和区号的记录根据手机号码归属地填充吗？")))
        return;
    const ManagerQueries::OriginLookup lookup = ManagerQueries::numberOrigin();
    // Capturing lookup by reference is fine because withProgress finishes the fill before it
    // returns.
    const ManagerQueries::FillResult r = withProgress(QStringLiteral("正在填充手机号码归属地，请稍候..."),
        [&](const CustomerBook::Progress& p) { return ManagerQueries::fillOrigins(db(), m_current, lookup, p); });
    if (!r.ok || r.cancelled) {
        tellUnfilled(r);
        return;
    }
    if (r.filled > 0) {
        refreshRows();
        DM_ADOConn->CustomersWritten();
    }
    Msg::info(QStringLiteral("操作完成。\r\n共填充%1条记录。").arg(r.filled));
}

// Moves the selected customers to the directory picked in the dialog. The ids are gathered before
// the dialog opens, and the target arrives in moveTarget through setGMoveNodeID.
void TFManPerson::moveClick()
{
    if (m_grid->currentRow() < 0) {
        Msg::warning(QStringLiteral("请选择要移动的客户。"));
        return;
    }
    const QList<int> rows = rowsForCommand();
    const QList<int> ids = customIdsOf(rows);
    auto* dialog = new TFSaveAsNode(this);
    if (dialog->ShowModal() != mrOk)
        return;
    QString error;
    const int moved = CustomerBook::moveCustomers(db(), ids, state().moveTarget, &error);
    // A negative count signals failure; 0 is a valid result and still gives the closing message.
    if (moved < 0) {
        Msg::plain(error);
        return;
    }
    refreshRows();
    DM_ADOConn->CustomersWritten();
    Msg::info(QStringLiteral("操作完成。\n\r\n\r共移动了%1条记录。").arg(moved));
}

void TFManPerson::hideColumnsClick()
{
    auto* dialog = new TFShowHideCol(this);
    QStringList titles;
    QStringList hidden;
    const QHeaderView* header = m_grid->view()->horizontalHeader();
    // Walks by visual position, so the dialog lists the titles in the order the user sees, leaving
    // out the row-number and helper columns.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column == 0 || !isDesignField(m_model->fieldName(column)))
            continue;
        titles << m_model->title(column);
        if (header->isSectionHidden(column))
            hidden << m_model->title(column);
    }
    dialog->setTitles(titles, hidden);
    if (dialog->ShowModal() != mrOk)
        return;
    // The choice is read back from what the dialog stored, not from the dialog itself, and matched
    // to the columns by their titles.
    const QStringList stored = TFShowHideCol::readHiddenTitles(DM_ADOConn->getApplicationPath());
    const QScopedValueRollback quiet(state().reloading, true);
    for (int column = 1; column < m_model->columnCount(); ++column) {
        if (isDesignField(m_model->fieldName(column)))
            m_grid->view()->setColumnHidden(column, stored.contains(m_model->title(column)));
    }
}

// Replaces the list with customers not contacted for the given days, across directories rather
// than within the clicked one. Does nothing while the limit is 0.
void TFManPerson::greenClick()
{
    if (state().days <= 0)
        return;
    computeDuplicates();
    const QScopedValueRollback quiet(state().reloading, true);
    reload(CustomerQueries::notContactedFor(state().days, Clock::today()));
}

// Runs at each keystroke, so typing 30 stores 3 and then 30. Changes made before the window is
// shown are ignored.
void TFManPerson::daysChanged(const QString& text)
{
    if (!m_shown || !isVisible())
        return;
    bool ok = false;
    const int days = text.toInt(&ok);
    // An emptied box lands here: the limit becomes 0 in memory, while the stored value stays as it
    // was.
    if (!ok) {
        state().days = 0;
        Msg::warning(QStringLiteral("请填写数值。"));
        m_days->setFocus();
        return;
    }
    state().days = days;
    QString error;
    if (!CustomerBook::setDaysWithoutContact(db(), text, &error))
        Msg::plain(error);
    // The green mark is worked out while painting, so a repaint is enough and no query is needed.
    m_grid->view()->viewport()->update();
    refreshGreenCount();
}

void TFManPerson::exportClick()
{
    const QString filter
        = QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|文本文件(*.txt)|*.txt");
    QString extension;
    const QString file = FileDialogs::chooseSaveFile(this, QStringLiteral("导出文件"), QString(), filter, &extension);
    if (file.isEmpty())
        return;
    const DataGrid::ExportFormat format = DataGrid::formatForExtension(extension);
    if (format == DataGrid::ExportFormat::Xlsx) {
        auto* type = new TFExpExcelType(this);
        // The manager exports the customers alone, without their sales and contacts.
        type->chkMemo()->setChecked(false);
        // Unchecked and locked, so the user can't ask for the parts this export leaves out.
        type->chkMemo()->setEnabled(false);
        if (type->ShowModal() != mrOk)
            return;
        // The slow way writes its own file and reports its own result, so the plain export below
        // must not run after it.
        if (type->rbSlow()->isChecked()) {
            slowExport(file);
            return;
        }
    }
    QString error;
    DataGrid::ExportOptions options;
    options.sheetName = QStringLiteral("客户资料");
    if (!m_grid->exportTo(file, format, options, &error)) {
        Msg::warning(error);
        return;
    }
    Msg::info(QStringLiteral("导出完成"));
}

// Exports the row-number and display columns to Excel through options shared with the search
// window, and lets that window's helper report the outcome.
bool TFManPerson::slowExport(const QString& file)
{
    // Every field's text as stored: the further directories as their tokens, not their names.
    DataGrid::ExportOptions options = TFSearchPerson::slowExportOptions(
        m_grid, [this](int column) { return column == 0 || isDesignField(m_model->fieldName(column)); });
    // This is a position among the exported columns, not a model column: with columns 0, 3 and 8
    // exported and the field in 8, it is 2, and cells[2] is replaced. It is -1 when the field
    // isn't exported.
    const int directories = int(options.columns.indexOf(m_model->columnOfField(QStringLiteral("MyDbField3"))));
    if (directories >= 0) {
        options.adjustRow = [directories](int, const QSqlRecord& record, QStringList& cells, QString*) {
            cells[directories] = record.value(QStringLiteral("MyDbField3")).toString();
            return true;
        };
    }
    QString error;
    const bool written = m_grid->exportTo(file, DataGrid::ExportFormat::Xlsx, options, &error);
    return TFSearchPerson::slowExportDone(m_grid, file, written, error);
}

void TFManPerson::importClick()
{
    // The handler returns true when it brought in customers; otherwise the grid is left alone.
    if (openWindow(ManagerWindow::Import)) {
        refreshRows();
        computeDuplicates();
    }
}

void TFManPerson::batchEditClick()
{
    if (m_model->rowCount() == 0)
        return;
    // The reload after the batch may raise the layout flag, so its value from before is put back
    // at the end.
    const bool changed = state().layoutChanged;
    if (openWindow(ManagerWindow::BatchEdit)) {
        refreshRows();
        computeDuplicates();
    }
    state().layoutChanged = changed;
}

// Works like batchEditClick but doesn't start a new search for duplicate numbers.
void TFManPerson::batchBirthClick()
{
    if (m_model->rowCount() == 0)
        return;
    const bool changed = state().layoutChanged;
    if (openWindow(ManagerWindow::BatchBirth))
        refreshRows();
    state().layoutChanged = changed;
}

void TFManPerson::manageDirectoriesClick()
{
    auto* window = new TFManContact(nullptr);
    window->setWindowTitle(QStringLiteral("目录管理"));
    if (window->ShowModal() != mrOk)
        return;
    reloadTree();
    m_tree->expandTopLevelOnly();
    // The remembered directory may have been renamed or removed in the dialog, so it is dropped;
    // addClick then asks the user to choose one again.
    state().selectedId = -1;
    state().selectedName.clear();
}

void TFManPerson::addSiblingDirClick()
{
    m_tree->addSibling(QStringLiteral("新目录"));
}

void TFManPerson::addChildDirClick()
{
    if (m_tree->currentId() < 0)
        return;
    // The suggested name is built from the parent's, so a child of "A" starts as "A的子目录".
    m_tree->addChild(m_tree->table().text(m_tree->currentId()) + QStringLiteral("的子目录"));
}

void TFManPerson::renameDirClick()
{
    if (m_tree->currentId() >= 0)
        m_tree->renameCurrent();
}

// Deletes the current directory after a question, and only when it has neither subdirectories nor
// customers. The check comes before the removal, and a failed check stops the command too.
void TFManPerson::deleteDirClick()
{
    const int id = m_tree->currentId();
    if (id < 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除目录:") + m_tree->table().text(id) + QStringLiteral("？")))
        return;
    QString error;
    switch (Directories::checkDelete(db(), id, &error)) {
    case Directories::DeleteCheck::HasChildren:
        Msg::warning(QStringLiteral("该目录下有子目录，请先删除该目录下的所有子目录。"));
        return;
    case Directories::DeleteCheck::HasCustomers:
        Msg::warning(QStringLiteral("该目录下有人员数据，请先删除该目录下的人员数据。"));
        return;
    case Directories::DeleteCheck::Failed:
        Msg::plain(error);
        return;
    case Directories::DeleteCheck::Allowed:
        break;
    }
    if (!m_tree->removeCurrent(&error)) {
        Msg::plain(error);
        return;
    }
    // Without this, addClick would still offer the deleted directory for a new customer.
    if (state().selectedId == id) {
        state().selectedId = -1;
        state().selectedName.clear();
    }
}

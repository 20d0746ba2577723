/*
 * Shows goods in a grid for editing in place and saves the changes together through
 * GoodsBatchModel. The constructor builds the grid, loads the goods with type id -1 and then
 * applies the stored column layout. After that the grid's events drive the window: Enter moves
 * between cells, the save button runs saveClick, and canClose offers to keep a changed layout. The
 * flag gGLChanged links these steps: the grid's signal sets it, and applyLayout, showEvent and
 * canClose clear it.
 */
#include "shop/BatchGoodsLib.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsBatchModel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Points to the window created last and turns null by itself when that window is destroyed.
QPointer<TFBatchGoodsLib> FBatchGoodsLib;

namespace {
using namespace ShopContext;
const QString kLayoutFile = QStringLiteral("GLBatchGoods.ini");
const QString kLayoutSection = QStringLiteral("SecBatchGoods");
} // namespace

TFBatchGoodsLib::TFBatchGoodsLib(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFBatchGoodsLib"));
    setWindowTitle(QStringLiteral("批量修改商品信息"));
    FBatchGoodsLib = this;
    m_model = new GoodsBatchModel(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_grid->setModel(m_model);
    QTableView* view = m_grid->view();
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->installEventFilter(this);
    // Columns that cannot be edited get the button colour, so the user sees where typing is
    // possible.
    m_grid->setCellLook([this](int, int column, bool) {
        DataGrid::CellLook look;
        if (!GoodsBatchModel::columns().value(column).editable)
            look.background = m_grid->view()->palette().color(QPalette::Button);
        return look;
    });
    // Layout signals that arrive before the first showing come from building the window and not
    // from the user, so they do not count as changes.
    connect(m_grid, &DataGrid::layoutEdited, this, [this] {
        if (m_shown)
            gGLChanged = true;
    });
    // Connected before the first load so that a reset during it updates the count. The handler
    // uses lblCount, so the label must be created before SetADOSql is called.
    connect(m_model, &QAbstractItemModel::modelReset, this,
        [this] { lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount())); });

    lblCount = new QLabel(QStringLiteral("记录数：0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* hint = new QLabel(QStringLiteral("提示：拖动标题可以重新排列位置"), this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    // Enter moves between cells in this window, so neither button may become the automatic default
    // that Enter would press.
    for (QPushButton* b : {save, close})
        b->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TFBatchGoodsLib::saveClick);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addWidget(hint);
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(1000, 600);

    SetADOSql(-1);
    applyLayout();
}

TFBatchGoodsLib::~TFBatchGoodsLib()
{
    // A newer window may have taken over the pointer, and closing the older one must not clear it.
    if (FBatchGoodsLib == this)
        FBatchGoodsLib = nullptr;
}

void TFBatchGoodsLib::applyLayout()
{
    const QString file = appPath() + kLayoutFile;
    if (QFileInfo::exists(file))
        m_grid->restoreLayout(file, kLayoutSection);
    // Shows each column again after the restore, so that hidden columns in the stored file have no
    // effect. A layout saved by a user without the right "L6" would otherwise hide the prices from
    // one who has it.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->view()->setColumnHidden(c, false);
    // Has to follow the restore and the loop above, as either could bring these columns back into
    // view.
    if (denied("L6")) {
        for (const char* field : {"LastPrice", "BuyNowPrice", "GoodsStock"})
            m_grid->view()->setColumnHidden(m_model->columnOfField(QString::fromLatin1(field)), true);
    }
    gGLChanged = false;
}

void TFBatchGoodsLib::SetADOSql(int iTypeID)
{
    if (!m_model->setTypeFilter(db(), iTypeID))
        Msg::plain(m_model->source()->lastError());
}

bool TFBatchGoodsLib::saveClick()
{
    QTableView* view = m_grid->view();
    // The cell being typed in counts too: leaving its editor writes it to the model.
    view->setFocus();
    GoodsBatchModel::Fault fault;
    QString error;
    if (!m_model->save(&fault, &error)) {
        // A fault with a message concerns one row, and the user is led to it. Without a message
        // the save itself failed, and the error text is shown.
        if (!fault.message.isEmpty()) {
            const QString name = m_model->source()->value(fault.row, QStringLiteral("GoodsName")).toString();
            // Rows count from 0 in the model and from 1 for the user, so a fault in row 4 is
            // reported as row 5.
            Msg::warning(QStringLiteral("第%1行（%2）：").arg(fault.row + 1).arg(name) + fault.message);
            // A field without a column gives -1, which is raised to 0 so that the row is still
            // selected.
            if (fault.row >= 0)
                view->setCurrentIndex(m_model->index(fault.row, qMax(0, m_model->columnOfField(fault.field))));
        } else {
            Msg::error(QStringLiteral("无法保存。\n\r\n\r") + error);
        }
        return false;
    }
    Msg::info(QStringLiteral("保存完成！"));
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}

// Does not hold the window open: the answer decides only whether the layout is written. The flag
// is cleared either way, so the same change is not asked about twice.
bool TFBatchGoodsLib::canClose()
{
    if (gGLChanged && Msg::question(QStringLiteral("商品列表布局已经改变，保存当前布局吗？")))
        m_grid->saveLayout(appPath() + kLayoutFile, kLayoutSection);
    gGLChanged = false;
    return true;
}

void TFBatchGoodsLib::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    m_shown = true;
    // Cleared after the base class has handled the event, so that layout changes made while
    // showing do not lead to a question on closing.
    gGLChanged = false;
}

bool TFBatchGoodsLib::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves on to the next cell.
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTableView* view = m_grid->view();
            const QModelIndex current = view->currentIndex();
            // Hidden columns are stepped over. With columns 0, 2 and 5 visible, Enter goes from 2
            // to 5, and from 5 to column 0 of the next row.
            QList<int> columns = m_grid->visibleColumns();
            const int at = int(columns.indexOf(current.column()));
            // With no current cell the row is -1, so the second branch picks the first row. In the
            // last cell of the last row neither branch applies and the selection stays.
            if (at >= 0 && at + 1 < columns.size())
                view->setCurrentIndex(current.sibling(current.row(), columns[at + 1]));
            else if (current.row() + 1 < m_model->rowCount())
                view->setCurrentIndex(m_model->index(current.row() + 1, columns.value(0, 0)));
            // The key counts as handled even when the selection could not move, so it is not
            // passed on to the view.
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

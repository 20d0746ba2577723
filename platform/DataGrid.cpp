#include "platform/DataGrid.h"

#include "platform/ActivationLook.h"
#include "platform/ColumnFit.h"
#include "platform/FileDialogs.h"
#include "platform/FontNames.h"
#include "platform/Libxlsxwriter.h"
#include "platform/ShowProgress.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSqlRecord>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Print layouts of this many rows or more show the progress window.
constexpr int kPrintProgressFrom = 200;
// The smallest font a printout narrows its columns with (points).
constexpr qreal kLeastPrintPoints = 6.5;
// The rows whose texts the printed columns are made wide enough for (the first page the grid reads).
constexpr int kPrintSampleRows = 100;
} // namespace

/** The grid's table; a window's activation repaints it only when it changes the look. */
class GridTableView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    bool viewportEvent(QEvent* event) override
    {
        return !ActivationLook::changesNothing(this, event) && QTableView::viewportEvent(event);
    }
};

/**
 * The grid's column titles. A title "band|name" shows in two rows: the name under the band, the band spanning the
 * neighbouring columns that share it.
 */
class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As the table's own header: a click on a title sorts, the current column's title stands out.
        setSectionsClickable(true);
        setHighlightSections(true);
        // A band is drawn over several sections: a change to one redraws the whole row of titles.
        connect(this, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
        connect(this, &QHeaderView::sectionMoved, viewport(), qOverload<>(&QWidget::update));
    }

protected:
    QSize sectionSizeFromContents(int logical) const override
    {
        QString band;
        QString name;
        if (!split(logical, &band, &name))
            return QHeaderView::sectionSizeFromContents(logical);
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logical;
        option.text = name;
        QSize lower = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
        if (isSortIndicatorShown())
            lower.rwidth() += lower.height() + style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        option.text = band;
        const QSize upper = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
        const auto [first, last] = bandRun(logical);
        const int shared = (upper.width() + (last - first)) / (last - first + 1);
        return {std::max(lower.width(), shared), lower.height() + upper.height()};
    }

    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logical);
        QString band;
        QString name;
        if (split(logical, &band, &name))
            option->text = name;
    }

    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        QString band;
        QString name;
        if (!split(logical, &band, &name)) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const int half = rect.height() / 2;
        QHeaderView::paintSection(painter, rect.adjusted(0, half, 0, 0), logical);
        const auto [first, last] = bandRun(logical);
        const int left = sectionViewportPosition(logicalIndex(first));
        const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logical;
        option.rect = QRect(left, rect.top(), right - left, half);
        option.text = band;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::Middle;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

private:
    bool split(int logical, QString* band, QString* name) const
    {
        const QString title = model() ? model()->headerData(logical, orientation()).toString() : QString();
        const qsizetype bar = title.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return false;
        *band = title.left(bar);
        *name = title.mid(bar + 1);
        return true;
    }

    QString bandOf(int logical) const
    {
        QString band;
        QString name;
        return split(logical, &band, &name) ? band : QString();
    }

    // The visual indexes of the first and last shown sections of the band a section belongs to.
    std::pair<int, int> bandRun(int logical) const
    {
        const QString band = bandOf(logical);
        const int visual = visualIndex(logical);
        int first = visual;
        int last = visual;
        for (int v = visual - 1; v >= 0; --v) {
            if (isSectionHidden(logicalIndex(v)))
                continue;
            if (bandOf(logicalIndex(v)) != band)
                break;
            first = v;
        }
        for (int v = visual + 1; v < count(); ++v) {
            if (isSectionHidden(logicalIndex(v)))
                continue;
            if (bandOf(logicalIndex(v)) != band)
                break;
            last = v;
        }
        return {first, last};
    }
};

/** The footer rows under the grid, painted in line with the grid's columns. */
class FooterBar : public QWidget
{
public:
    explicit FooterBar(DataGrid* grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setAutoFillBackground(true);
    }

    void updateHeight()
    {
        const int rowHeight = m_grid->view()->verticalHeader()->defaultSectionSize();
        setFixedHeight(m_grid->footerRowCount() * rowHeight);
        setVisible(m_grid->footerRowCount() > 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QTableView* view = m_grid->view();
        const int rowHeight = view->verticalHeader()->defaultSectionSize();
        const int left = view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0;
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
        for (int r = 0; r < m_grid->footerRowCount(); ++r) {
            for (int c = 0; c < columns; ++c) {
                if (view->isColumnHidden(c))
                    continue;
                const int x = left + view->frameWidth() + view->horizontalHeader()->sectionViewportPosition(c);
                const QRect cell(x, r * rowHeight, view->columnWidth(c), rowHeight);
                p.setPen(palette().color(QPalette::Mid));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                const QString text = m_grid->footerText(r, c);
                if (!text.isEmpty()) {
                    p.setPen(palette().color(QPalette::WindowText));
                    p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
                }
            }
        }
    }

private:
    DataGrid* m_grid;
};

/** Draws a cell with the colours the grid's look function gives. */
class CellLookDelegate : public QStyledItemDelegate
{
public:
    CellLookDelegate(DataGrid::CellLookFunction look, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_look(std::move(look))
    { }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A row still blank has no values for the look to read (it would read them here, on the window thread).
        const auto* paged = qobject_cast<const PagedQueryModel*>(index.model());
        if (paged && paged->isRowPending(index.row()))
            return;
        const bool selected = option->state & QStyle::State_Selected;
        const DataGrid::CellLook look = m_look(index.row(), index.column(), selected);
        if (look.foreground.isValid()) {
            option->palette.setColor(QPalette::Text, look.foreground);
            option->palette.setColor(QPalette::HighlightedText, look.foreground);
        }
        if (look.background.isValid())
            option->backgroundBrush = look.background;
    }

private:
    DataGrid::CellLookFunction m_look;
};

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
{
    m_view = new GridTableView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_view->setHorizontalHeader(new GridHeader(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->setVisible(false);
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_footer = new FooterBar(this);
    m_footer->updateHeight();

    m_findBar = new QWidget(this);
    m_findBox = new QLineEdit(m_findBar);
    m_findBox->setObjectName(QStringLiteral("findBox"));
    m_findBox->setPlaceholderText(QStringLiteral("查找"));
    auto* findNextButton = new QPushButton(QStringLiteral("查找下一个(&N)"), m_findBar);
    findNextButton->setObjectName(QStringLiteral("findNext"));
    findNextButton->setAutoDefault(false);
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(0, 0, 0, 2);
    findLayout->addWidget(m_findBox, 1);
    findLayout->addWidget(findNextButton);
    m_findBar->hide();
    connect(m_findBox, &QLineEdit::returnPressed, this, [this] { findNext(m_findBox->text()); });
    connect(findNextButton, &QPushButton::clicked, this, [this] { findNext(m_findBox->text()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findBar);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        markLayoutEdited();
        m_footer->update();
    });
    connect(header, &QHeaderView::sectionResized, this, &DataGrid::columnResized);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
}

DataGrid::~DataGrid() = default;

void DataGrid::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : std::as_const(m_fitConnections))
        disconnect(c);
    m_fitConnections.clear();
    m_model = model;
    m_fittedToRows = false;
    m_view->setModel(model);
    if (m_view->selectionModel()) {
        connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    }
    if (model) {
        // Reloads keep the footer current.
        connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::modelWasReset);
        // Connected after the view's own handlers, which drop the current row on a reset.
        connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::makeFirstRowCurrent, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::rowsInserted, this, &DataGrid::makeFirstRowCurrent, Qt::UniqueConnection);
        m_fitConnections = {
            connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::rowsChanged),
            connect(model, &QAbstractItemModel::layoutChanged, this, &DataGrid::rowsChanged),
            connect(model, &QAbstractItemModel::rowsInserted, this, &DataGrid::rowsChanged),
            connect(model, &QAbstractItemModel::headerDataChanged, this, &DataGrid::rowsChanged),
            // Rows whose texts come after them (a page read on a worker) are measured once they are there.
            connect(model, &QAbstractItemModel::dataChanged, this,
                [this] {
                    if (!m_fittedToRows)
                        rowsChanged();
                }),
        };
    }
    disconnect(m_readFailure);
    disconnect(m_sortingShown);
    if (PagedQueryModel* paged = pagedModel()) {
        // Scrolled far, a page is read by its keys rather than by walking the rows before it on the window thread.
        paged->setPagesByKeys(true);
        m_readFailure = connect(paged, &PagedQueryModel::readFailed, this,
            [](const QString& error) { Msg::error(QStringLiteral("读取数据出错：") + error); });
        // A big list sorted on a worker says so over its blank rows.
        m_sortingShown = connect(paged, &PagedQueryModel::sortingChanged, this, [this](bool sorting) {
            setCounting(sorting, QStringLiteral("正在排序，请稍候……"));
            if (sorting)
                setCursor(Qt::BusyCursor);
            else
                unsetCursor();
        });
    }
    m_givenTotals.clear();
    for (auto it = m_footerCells.cbegin(); it != m_footerCells.cend(); ++it) {
        if (it->kind == FooterKind::Sum)
            registerSum(it.key().second);
    }
    refreshFooter();
    makeFirstRowCurrent();
    // A model set on a grid on screen (its rows counted meanwhile) is fitted as one there before.
    rowsChanged();
}

void DataGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the first paint: the columns show at their widths at once.
    if (m_fitsColumns)
        fitColumnsToRows();
}

void DataGrid::setFitsColumns(bool fits)
{
    m_fitsColumns = fits;
}

bool DataGrid::isWidthFree(int column) const
{
    const QHeaderView* header = m_view->horizontalHeader();
    if (header->sectionResizeMode(column) != QHeaderView::Interactive)
        return false;
    if (header->stretchLastSection() && !visibleColumns().isEmpty() && visibleColumns().last() == column)
        return false;
    return !m_givenWidths.contains(columnKey(column).toLower());
}

void DataGrid::setFittedWidth(int column, int width)
{
    ++m_fitting;
    m_view->setColumnWidth(column, width);
    --m_fitting;
}

void DataGrid::fitColumnsToRows()
{
    if (m_fittedToRows || !m_model)
        return;
    const bool hasText = ColumnFit::fit(this, ColumnFit::Fit::Both, true, ColumnFit::kMostWidth, ColumnFit::screenRows(m_view));
    bool anyFree = false;
    for (int column : visibleColumns())
        anyFree = anyFree || isWidthFree(column);
    // Rows whose texts are not there yet (or no rows) are fitted again when they come.
    m_fittedToRows = m_model->rowCount() > 0 && (hasText || !anyFree);
}

int DataGrid::wantedWidth() const
{
    int width = 2 * m_view->frameWidth() + m_view->verticalScrollBar()->sizeHint().width()
        + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    for (int column : visibleColumns())
        width += m_view->columnWidth(column);
    return width;
}

void DataGrid::columnResized(int column, int oldWidth, int newWidth)
{
    m_footer->update();
    if (m_fitting)
        return;
    // Hiding and showing a column resize it from and to nothing: its width stays what it was.
    if (oldWidth > 0 && newWidth > 0 && m_model)
        m_givenWidths.insert(columnKey(column).toLower());
    markLayoutEdited();
}

void DataGrid::rowsChanged()
{
    if (m_fitsColumns)
        queueFit();
}

void DataGrid::queueFit()
{
    // Once the model's owner has done with it (hidden its columns, set titles and footers), before the repaint.
    if (!isVisible() || m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            if (!isVisible() || !m_model)
                return;
            if (!m_fittedToRows)
                fitColumnsToRows();
            else
                ColumnFit::fit(this, ColumnFit::Fit::WidenOnly, true, ColumnFit::kMostWidth, ColumnFit::screenRows(m_view));
            emit columnsFitted();
        },
        Qt::QueuedConnection);
}

void DataGrid::modelWasReset()
{
    m_givenTotals.clear();
    refreshFooter();
}

void DataGrid::makeFirstRowCurrent()
{
    // A list opens on its first row, so that the commands acting on the current row have one; it is not selected.
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!m_model || !selection || selection->currentIndex().isValid() || m_model->rowCount() == 0)
        return;
    selection->setCurrentIndex(m_model->index(0, qMax(0, visibleColumns().value(0))), QItemSelectionModel::NoUpdate);
}

void DataGrid::setCounting(bool counting, const QString& text)
{
    if (!m_counting) {
        m_counting = new QLabel(this);
        m_counting->setObjectName(QStringLiteral("countingLine"));
        m_counting->setAutoFillBackground(true);
        m_counting->setBackgroundRole(QPalette::ToolTipBase);
        m_counting->setForegroundRole(QPalette::ToolTipText);
        m_counting->setMargin(6);
        m_counting->hide();
    }
    if (!counting) {
        m_counting->hide();
        return;
    }
    m_counting->setText(text.isEmpty() ? QStringLiteral("正在统计，请稍候……") : text);
    m_counting->adjustSize();
    // Over the first rows, under the column titles.
    m_counting->move(m_view->geometry().topLeft() + QPoint(8, m_view->horizontalHeader()->height() + 8));
    m_counting->raise();
    m_counting->show();
}

bool DataGrid::isCounting() const
{
    return m_counting && m_counting->isVisibleTo(this);
}

void DataGrid::setCellLook(CellLookFunction look)
{
    m_look = look;
    QAbstractItemDelegate* old = m_view->itemDelegate();
    m_view->setItemDelegate(look ? new CellLookDelegate(std::move(look), m_view) : new QStyledItemDelegate(m_view));
    if (old && old->parent() == m_view)
        old->deleteLater();
}

DataGrid::CellLook DataGrid::cellLook(int row, int column, bool selected) const
{
    return m_look ? m_look(row, column, selected) : CellLook {};
}

PagedQueryModel* DataGrid::pagedModel() const
{
    return qobject_cast<PagedQueryModel*>(m_model.data());
}

QString DataGrid::columnKey(int column) const
{
    if (PagedQueryModel* paged = pagedModel()) {
        const QString field = paged->fieldName(column);
        return field.isEmpty() ? QStringLiteral("#") : field;
    }
    return columnTitle(column);
}

QString DataGrid::columnTitle(int column) const
{
    return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

int DataGrid::columnOf(const QString& fieldOrTitle) const
{
    if (!m_model)
        return -1;
    if (PagedQueryModel* paged = pagedModel()) {
        const int column = paged->columnOfField(fieldOrTitle);
        if (column >= 0)
            return column;
    }
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (columnTitle(c) == fieldOrTitle)
            return c;
    }
    return -1;
}

void DataGrid::setColumnHidden(const QString& fieldOrTitle, bool hidden)
{
    const int column = columnOf(fieldOrTitle);
    if (column >= 0)
        m_view->setColumnHidden(column, hidden);
    m_footer->update();
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> columns;
    if (!m_model)
        return columns;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

void DataGrid::setFooterRowCount(int rows)
{
    m_footerRows = qMax(0, rows);
    m_footer->updateHeight();
}

void DataGrid::setFooter(const QString& fieldOrTitle, FooterKind kind, const QString& text, int decimals, int footerRow)
{
    if (footerRow >= m_footerRows)
        setFooterRowCount(footerRow + 1);
    m_footerCells.insert(qMakePair(footerRow, fieldOrTitle.toLower()), FooterCell {kind, text, decimals, {}});
    if (kind == FooterKind::Sum)
        registerSum(fieldOrTitle.toLower());
    refreshFooter();
}

void DataGrid::registerSum(const QString& key) const
{
    // A paged model sums the field with its row count from the next query on.
    if (PagedQueryModel* paged = pagedModel()) {
        const QString field = paged->fieldName(columnOf(key));
        paged->addSumField(field.isEmpty() ? key : field);
    }
}

void DataGrid::clearFooters()
{
    m_footerCells.clear();
    m_footer->update();
}

void DataGrid::refreshFooter()
{
    m_footerStale = true;
    m_footer->update();
    if (m_fitsColumns && m_footerRows > 0)
        queueFit();
}

void DataGrid::setFooterTotals(const FooterTotals& totals)
{
    m_givenTotals.clear();
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        m_givenTotals.insert(it.key().toLower(), it.value());
    refreshFooter();
}

void DataGrid::computeFooter() const
{
    if (!m_footerStale)
        return;
    m_footerStale = false;
    // The sums a paged model does not know yet are asked for together.
    FooterTotals totals = m_givenTotals;
    PagedQueryModel* paged = pagedModel();
    if (paged) {
        QStringList fields;
        for (auto it = m_footerCells.cbegin(); it != m_footerCells.cend(); ++it) {
            if (it->kind == FooterKind::Sum && !totals.contains(it.key().second))
                fields << paged->fieldName(columnOf(it.key().second));
        }
        fields.removeAll(QString());
        const FooterTotals summed = paged->totals(fields);
        for (auto it = m_footerCells.cbegin(); it != m_footerCells.cend(); ++it) {
            const QString field = paged->fieldName(columnOf(it.key().second)).toLower();
            if (it->kind == FooterKind::Sum && !totals.contains(it.key().second) && summed.contains(field))
                totals.insert(it.key().second, summed.value(field));
        }
    }
    for (auto it = m_footerCells.begin(); it != m_footerCells.end(); ++it) {
        FooterCell& cell = it.value();
        const QString key = it.key().second;
        if (cell.kind == FooterKind::Text) {
            cell.value = cell.text;
            continue;
        }
        if (!m_model) {
            cell.value.clear();
            continue;
        }
        if (cell.kind == FooterKind::Count) {
            cell.value = cell.text + QString::number(m_model->rowCount());
            continue;
        }
        ExactSum sum;
        if (totals.contains(key)) {
            sum = totals.value(key);
        } else if (paged && paged->isCounting()) {
            cell.value.clear(); // shown when the count comes
            continue;
        } else if (!paged) {
            const int column = columnOf(key);
            for (int r = 0; column >= 0 && r < m_model->rowCount(); ++r)
                sum.add(m_model->data(m_model->index(r, column), Qt::EditRole).toDouble());
        }
        cell.value = cell.text + sum.text(cell.decimals);
    }
}

QString DataGrid::footerText(int footerRow, int column) const
{
    computeFooter();
    const QString key = columnKey(column).toLower();
    auto it = m_footerCells.find(qMakePair(footerRow, key));
    if (it == m_footerCells.end())
        it = m_footerCells.find(qMakePair(footerRow, columnTitle(column).toLower()));
    return it == m_footerCells.end() ? QString() : it->value;
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    if (!m_view->selectionModel())
        return rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> DataGrid::rowsToActOn() const
{
    QList<int> rows = selectedRows();
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    return rows;
}

int DataGrid::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, qMax(0, visibleColumns().value(0)));
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void DataGrid::setFindBoxVisible(bool visible)
{
    m_findBar->setVisible(visible);
}

int DataGrid::findText(const QString& text, int from) const
{
    if (!m_model || text.isEmpty())
        return -1;
    const int rows = m_model->rowCount();
    const QList<int> columns = visibleColumns();
    for (int step = 1; step <= rows; ++step) {
        const int row = ((from + step) % rows + rows) % rows;
        for (int column : columns) {
            if (cellText(row, column).contains(text, Qt::CaseInsensitive))
                return row;
        }
    }
    return -1;
}

bool DataGrid::findNext(const QString& text)
{
    const int row = findText(text.trimmed(), currentRow());
    if (row < 0) {
        if (!text.trimmed().isEmpty())
            Msg::info(QStringLiteral("找不到“%1”。").arg(text.trimmed()));
        return false;
    }
    setCurrentRow(row);
    m_view->selectRow(row);
    return true;
}

void DataGrid::selectAllRows()
{
    m_view->selectAll();
}

void DataGrid::markLayoutEdited()
{
    if (m_restoring || !isVisible())
        return;
    m_layoutChanged = true;
    emit layoutEdited();
}

bool DataGrid::saveLayout(const QString& iniFile, const QString& section) const
{
    if (!m_model)
        return false;
    QStringList order;
    QStringList widths;
    QStringList hidden;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString key = columnKey(logical);
        order << key;
        widths << QString::number(header->sectionSize(logical));
        if (header->isSectionHidden(logical))
            hidden << key;
    }
    IniFile ini(iniFile);
    const int sortColumn = header->sortIndicatorSection();
    bool ok = ini.writeString(section, QStringLiteral("Columns"), order.join(QLatin1Char(',')));
    ok = ini.writeString(section, QStringLiteral("Widths"), widths.join(QLatin1Char(','))) && ok;
    ok = ini.writeString(section, QStringLiteral("Hidden"), hidden.join(QLatin1Char(','))) && ok;
    ok = ini.writeString(section, QStringLiteral("SortColumn"),
             sortColumn >= 0 && sortColumn < header->count() ? columnKey(sortColumn) : QString())
        && ok;
    ok = ini.writeInteger(section, QStringLiteral("SortOrder"), int(header->sortIndicatorOrder())) && ok;
    ok = ini.writeInteger(section, QStringLiteral("RowHeight"), m_view->verticalHeader()->defaultSectionSize()) && ok;
    return ok;
}

bool DataGrid::restoreLayout(const QString& iniFile, const QString& section)
{
    const IniFile ini(iniFile);
    if (!m_model || !ini.sectionExists(section))
        return false;
    m_restoring = true;
    QHeaderView* header = m_view->horizontalHeader();
    const QStringList order
        = ini.readString(section, QStringLiteral("Columns")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList widths = ini.readString(section, QStringLiteral("Widths")).split(QLatin1Char(','));
    const QStringList hidden
        = ini.readString(section, QStringLiteral("Hidden")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    int visual = 0;
    for (int i = 0; i < order.size(); ++i) {
        // Columns the grid no longer has are skipped; new columns stay where they are.
        int logical = -1;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (columnKey(c).compare(order[i], Qt::CaseInsensitive) == 0) {
                logical = c;
                break;
            }
        }
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), visual++);
        bool ok = false;
        const int width = widths.value(i).toInt(&ok);
        if (ok && width > 0) {
            header->resizeSection(logical, width);
            m_givenWidths.insert(columnKey(logical).toLower());
        }
        header->setSectionHidden(logical, hidden.contains(order[i], Qt::CaseInsensitive));
    }
    const int rowHeight = ini.readInteger(section, QStringLiteral("RowHeight"), 0);
    if (rowHeight > 0)
        m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
    const QString sortKey = ini.readString(section, QStringLiteral("SortColumn"));
    const int sortColumn = sortKey.isEmpty() ? -1 : columnOf(sortKey);
    if (sortColumn >= 0)
        m_view->sortByColumn(sortColumn, Qt::SortOrder(ini.readInteger(section, QStringLiteral("SortOrder"), 0)));
    m_restoring = false;
    m_layoutChanged = false;
    m_footer->updateHeight();
    m_footer->update();
    return true;
}

QString DataGrid::readError() const
{
    const PagedQueryModel* paged = pagedModel();
    return QStringLiteral("读取数据出错：") + (paged ? paged->lastError() : QString());
}

QString DataGrid::cellText(int row, int column) const
{
    if (PagedQueryModel* paged = pagedModel())
        return paged->displayText(row, column);
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

bool DataGrid::forEachRow(const std::function<bool(int, const QStringList&)>& visitor) const
{
    return forEachRecord(
        visibleColumns(), [&](int row, const QSqlRecord&, QStringList& cells) { return visitor(row, cells); });
}

bool DataGrid::forEachRecord(
    const QList<int>& columns, const std::function<bool(int, const QSqlRecord&, QStringList&)>& visitor) const
{
    if (PagedQueryModel* paged = pagedModel()) {
        // One forward pass over the query, not the page cache.
        const int offset = paged->hasRowNumberColumn() ? 1 : 0;
        return paged->forEachRow([&](int row, const QSqlRecord& rec) {
            QStringList cells;
            for (int column : columns) {
                if (offset && column == 0)
                    cells << QString::number(row + 1);
                else
                    cells << paged->formatValue(rec.value(column - offset), column);
            }
            return visitor(row, rec, cells);
        });
    }
    const QSqlRecord none;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList cells;
        for (int column : columns)
            cells << cellText(r, column);
        if (!visitor(r, none, cells))
            break;
    }
    return true;
}

QString DataGrid::cutMark()
{
    return QStringLiteral("…(截断)");
}

QString DataGrid::fitCell(const QString& text, bool* cut)
{
    if (cut)
        *cut = false;
    if (text.size() <= kMaxCellLength)
        return text;
    if (cut)
        *cut = true;
    qsizetype keep = kMaxCellLength - cutMark().size();
    // Never half a character outside the basic plane.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + cutMark();
}

QString DataGrid::exportDoneText() const
{
    if (m_cuts == 0)
        return QStringLiteral("导出完成");
    return QStringLiteral("导出完成\n\n有%1个单元格的内容超过%2个字符，已截断，截断处标有“%3”。")
        .arg(m_cuts)
        .arg(kMaxCellLength)
        .arg(cutMark());
}

DataGrid::ExportFormat DataGrid::formatForExtension(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (ext == QLatin1String("txt"))
        return ExportFormat::Text;
    if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        return ExportFormat::Html;
    return ExportFormat::Xlsx;
}

namespace {

// A text that a spreadsheet would take for a formula ("=", "+", "-", "@", a tab or a CR first) gets an apostrophe
// before it, so that it opens as the text it is; numbers such as "-12.50" and "+8613900001111" stay numbers.
QString notFormula(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t')
        || first == QLatin1Char('\r'))
        return QLatin1Char('\'') + text;
    if ((first == QLatin1Char('+') || first == QLatin1Char('-')) && text.size() > 1) {
        bool number = false;
        text.toDouble(&number);
        if (!number)
            return QLatin1Char('\'') + text;
    }
    return text;
}

QString csvField(const QString& cell)
{
    const QString text = notFormula(cell);
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        QString quoted = text;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return text;
}

QString tabField(const QString& cell)
{
    QString text = notFormula(cell);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

bool DataGrid::exportTo(const QString& fileName, ExportFormat format, QString* error)
{
    return exportTo(fileName, format, ExportOptions {}, error);
}

bool DataGrid::exportTo(const QString& fileName, ExportFormat format, const ExportOptions& options, QString* error)
{
    m_cuts = 0;
    if (!m_model) {
        if (error)
            *error = QStringLiteral("没有数据。");
        return false;
    }
    const QList<int> columns = options.columns.isEmpty() ? visibleColumns() : options.columns;
    QStringList titles;
    QList<bool> numeric;
    QList<bool> asText;
    for (int column : columns) {
        titles << columnTitle(column);
        asText << options.textColumns.contains(titles.last());
        // Right-aligned columns hold numbers and go into the sheet as numbers.
        numeric << (!asText.last() && m_model->rowCount() > 0
            && (m_model->data(m_model->index(0, column), Qt::TextAlignmentRole).toInt() & Qt::AlignRight));
    }
    QList<QStringList> footers;
    for (int r = 0; r < m_footerRows; ++r) {
        QStringList cells;
        for (int column : columns)
            cells << footerText(r, column);
        footers << cells;
    }

    const int total = m_model->rowCount();
    QProgressDialog progress(
        options.progressText.isEmpty() ? QStringLiteral("正在导出，请稍候……") : options.progressText,
        QStringLiteral("取消"), 0, qMax(1, total), this);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    const auto step = [&](int row) {
        if (row % 200 == 0) {
            progress.setValue(row);
            QCoreApplication::processEvents();
            cancelled = progress.wasCanceled();
        }
        return !cancelled;
    };

    QString problem;
    const auto rows = [&](const std::function<bool(int row, const QStringList& cells)>& visitor) {
        return forEachRecord(columns, [&](int row, const QSqlRecord& record, QStringList& cells) {
            if (options.adjustRow && !options.adjustRow(row, record, cells, &problem))
                return false;
            return visitor(row, cells);
        });
    };
    const QString partial = fileName + QStringLiteral(".part");
    QFile::remove(partial);
    const QByteArray sheetName = options.sheetName.toUtf8();
    if (format == ExportFormat::Xlsx) {
        // Rows go out as they are written: memory stays flat however many rows the list has.
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        QString missing;
        lxw_workbook* book = Libxlsxwriter::library().load(&missing)
            ? Libxlsxwriter::workbook_new_opt(QFile::encodeName(partial).constData(), &options)
            : nullptr;
        if (!book) {
            problem = missing.isEmpty() ? FileErrors::writeFailure(fileName) : missing;
        } else {
            lxw_worksheet* sheet
                = Libxlsxwriter::workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
            lxw_format* text = Libxlsxwriter::workbook_add_format(book);
            Libxlsxwriter::format_set_num_format(text, "@");
            // Every cell goes through here: a text longer than a cell holds is cut and marked, not refused.
            const auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString& value, lxw_format* look) {
                bool cut = false;
                const QString fitted = fitCell(value, &cut);
                if (cut)
                    ++m_cuts;
                const lxw_error written
                    = Libxlsxwriter::worksheet_write_string(sheet, r, c, fitted.toUtf8().constData(), look);
                if (written != LXW_NO_ERROR && problem.isEmpty())
                    problem = FileErrors::writeFailure(
                        fileName, 0, QString::fromUtf8(Libxlsxwriter::lxw_strerror(written)));
            };
            // Column formats go first: rows are written out as they come.
            for (int c = 0; c < titles.size(); ++c) {
                if (asText[c])
                    Libxlsxwriter::worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), LXW_DEF_COL_WIDTH, text);
            }
            for (int c = 0; c < titles.size(); ++c)
                writeText(0, lxw_col_t(c), titles[c], nullptr);
            int lastRow = 0;
            const bool read = rows([&](int row, const QStringList& cells) {
                for (int c = 0; c < cells.size(); ++c) {
                    bool isNumber = false;
                    const double value = numeric[c] ? cells[c].toDouble(&isNumber) : 0;
                    if (isNumber)
                        Libxlsxwriter::worksheet_write_number(sheet, lxw_row_t(row + 1), lxw_col_t(c), value, nullptr);
                    else if (asText[c] ? !cells[c].trimmed().isEmpty() : !cells[c].isEmpty())
                        writeText(lxw_row_t(row + 1), lxw_col_t(c), cells[c], asText[c] ? text : nullptr);
                }
                lastRow = row + 1;
                return problem.isEmpty() && step(row);
            });
            if (!read && problem.isEmpty())
                problem = readError();
            for (const QStringList& cells : footers) {
                ++lastRow;
                for (int c = 0; c < cells.size(); ++c) {
                    if (!cells[c].isEmpty())
                        writeText(lxw_row_t(lastRow), lxw_col_t(c), cells[c], nullptr);
                }
            }
            const lxw_error result = Libxlsxwriter::workbook_close(book);
            if (result != LXW_NO_ERROR && !cancelled && problem.isEmpty())
                problem = FileErrors::writeFailure(fileName, 0, QString::fromUtf8(Libxlsxwriter::lxw_strerror(result)));
        }
    } else {
        QFile out(partial);
        if (!out.open(QIODevice::WriteOnly)) {
            problem = FileErrors::writeFailure(fileName, 0, out.errorString());
        } else {
            QString text;
            const auto flush = [&] {
                out.write(text.toUtf8());
                text.clear();
            };
            if (format == ExportFormat::Html) {
                text += QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\" "
                                       "cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
                for (const QString& t : titles)
                    text += QStringLiteral("<th>") + t.toHtmlEscaped() + QStringLiteral("</th>");
                text += QStringLiteral("</tr>\n");
            } else {
                // Spreadsheet programs read UTF-8 CSV and text files by their byte-order mark.
                out.write("\xEF\xBB\xBF");
                QStringList head;
                for (const QString& t : titles)
                    head << (format == ExportFormat::Csv ? csvField(t) : tabField(t));
                text += head.join(format == ExportFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t'))
                    + QStringLiteral("\r\n");
            }
            const auto writeCells = [&](const QStringList& cells) {
                if (format == ExportFormat::Html) {
                    text += QStringLiteral("<tr>");
                    for (const QString& c : cells)
                        text += QStringLiteral("<td>") + c.toHtmlEscaped() + QStringLiteral("</td>");
                    text += QStringLiteral("</tr>\n");
                } else {
                    QStringList fields;
                    for (const QString& c : cells)
                        fields << (format == ExportFormat::Csv ? csvField(c) : tabField(c));
                    text += fields.join(format == ExportFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t'))
                        + QStringLiteral("\r\n");
                }
                if (text.size() > 65536)
                    flush();
            };
            if (!rows([&](int row, const QStringList& cells) {
                    writeCells(cells);
                    return step(row);
                })
                && problem.isEmpty())
                problem = readError();
            for (const QStringList& cells : footers)
                writeCells(cells);
            if (format == ExportFormat::Html)
                text += QStringLiteral("</table></body></html>\n");
            flush();
            if (!out.flush())
                problem = FileErrors::writeFailure(fileName, 0, out.errorString());
            out.close();
        }
    }
    progress.setValue(qMax(1, total));
    if (cancelled || !problem.isEmpty()) {
        QFile::remove(partial);
        if (error)
            *error = cancelled ? QStringLiteral("导出已取消。") : problem;
        return false;
    }
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName)) {
        QFile::remove(partial);
        if (error)
            *error = FileErrors::writeFailure(fileName);
        return false;
    }
    return true;
}

QString DataGrid::exportWithDialog(const QString& filter, const QString& proposedName)
{
    QString extension;
    const QString fileName
        = FileDialogs::chooseSaveFile(this, QStringLiteral("导出文件"), proposedName, filter, &extension);
    if (fileName.isEmpty())
        return {};
    QString error;
    if (!exportTo(fileName, formatForExtension(extension), &error)) {
        Msg::warning(error);
        return {};
    }
    if (QFile::exists(fileName))
        Msg::info(exportDoneText());
    return fileName;
}

QString DataGrid::toHtml(const QString& heading) const
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    if (!heading.isEmpty())
        html += QStringLiteral("<h3 align=\"center\">") + heading.toHtmlEscaped() + QStringLiteral("</h3>");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>");
    const QList<int> columns = visibleColumns();
    for (int column : columns)
        html += QStringLiteral("<th>") + columnTitle(column).toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    if (m_model) {
        forEachRow([&](int, const QStringList& cells) {
            html += QStringLiteral("<tr>");
            for (const QString& c : cells)
                html += QStringLiteral("<td>") + c.toHtmlEscaped() + QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
            return true;
        });
        for (int r = 0; r < m_footerRows; ++r) {
            html += QStringLiteral("<tr>");
            for (int column : columns)
                html += QStringLiteral("<td><b>") + footerText(r, column).toHtmlEscaped() + QStringLiteral("</b></td>");
            html += QStringLiteral("</tr>");
        }
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

void DataGrid::printPreview(const QString& heading)
{
    // A grid wider than a portrait page prints on landscape pages.
    QPrinter probe(QPrinter::HighResolution);
    qreal width = 0;
    for (qreal w : printWidths(&probe))
        width += w;
    const auto orientation = width > probe.width() ? QPageLayout::Landscape : QPageLayout::Portrait;
    FileDialogs::instance()->printPreview(
        this, heading,
        [this, heading](QPrinter* printer) {
            if (!print(printer, heading))
                FileDialogs::abandonPreview();
        },
        orientation);
}

QFont DataGrid::printFont() const
{
    // One font for Chinese and digits alike, at the grid's size.
    return FontNames::documentFont(m_view->font().pointSizeF() > 0 ? m_view->font().pointSizeF() : 9);
}

QList<qreal> DataGrid::printWidths(QPaintDevice* device) const
{
    // The grid's widths at the device's resolution, never narrower than the column's title, nor than the texts of the
    // first rows up to a few dozen characters (a date with its time whole however narrow the screen's column is; a
    // long remark keeps its width).
    QFont bold = printFont();
    bold.setBold(true);
    const QFontMetricsF titles(bold, device);
    const QFontMetricsF cells(printFont(), device);
    const qreal pad = cells.averageCharWidth();
    const qreal mostForTexts = pad * 24;
    const qreal scale = qreal(device->logicalDpiX()) / qMax(1, m_view->logicalDpiX());
    const int sampled = m_model ? qMin(m_model->rowCount(), kPrintSampleRows) : 0;
    QList<qreal> widths;
    for (int column : visibleColumns()) {
        qreal texts = 0;
        for (int row = 0; row < sampled; ++row)
            texts = qMax(texts, cells.horizontalAdvance(cellText(row, column)) + pad);
        widths << qMax(
            qMax(qMax(1, m_view->columnWidth(column)) * scale, titles.horizontalAdvance(columnTitle(column)) + pad),
            qMin(texts, mostForTexts));
    }
    return widths;
}

bool DataGrid::print(QPrinter* printer, const QString& heading)
{
    QPainter p;
    if (!m_model || !p.begin(printer))
        return false;
    const QList<int> columns = visibleColumns();
    const QRectF page(0, 0, printer->width(), printer->height());

    // The columns as wide as the grid shows them, narrowed with their font to the page's width; only a grid too
    // wide for the smallest readable font goes on in bands of columns, each starting with the row numbers.
    QList<qreal> natural = printWidths(printer);
    QFont font = printFont();
    {
        qreal total = 0;
        for (qreal w : natural)
            total += w;
        if (total > page.width()) {
            const qreal factor = qMax(page.width() / total, qMin(1.0, kLeastPrintPoints / font.pointSizeF()));
            font.setPointSizeF(font.pointSizeF() * factor);
            for (qreal& w : natural)
                w *= factor;
        }
    }
    QFont bold = font;
    bold.setBold(true);
    QFont title = printFont();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.4);
    const QFontMetricsF metrics(font, printer);
    const qreal rowHeight = metrics.height() * 1.6;
    const qreal pad = metrics.averageCharWidth() * 0.5;

    const PagedQueryModel* paged = pagedModel();
    const bool repeatFirst = paged && paged->hasRowNumberColumn() && !columns.isEmpty() && columns.first() == 0;
    QList<QList<int>> bands;
    {
        const qreal room = page.width() - (repeatFirst ? natural.value(0) : 0);
        QList<int> band;
        qreal used = 0;
        qreal all = 0;
        for (qreal w : natural)
            all += w;
        // One band when everything fits, the row numbers with the rest.
        const int first = repeatFirst && all > page.width() + 0.5 ? 1 : 0;
        for (int i = first; i < natural.size(); ++i) {
            if (!band.isEmpty() && used + natural[i] > (first ? room : page.width()) + 0.5) {
                bands << band;
                band.clear();
                used = 0;
            }
            band << i;
            used += natural[i];
        }
        if (!band.isEmpty() || bands.isEmpty())
            bands << band;
        if (first) {
            for (QList<int>& b : bands)
                b.prepend(0);
        }
    }
    QList<Qt::Alignment> alignments;
    for (int column : columns) {
        const int align
            = m_model->rowCount() > 0 ? m_model->data(m_model->index(0, column), Qt::TextAlignmentRole).toInt() : 0;
        alignments << ((align & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft);
    }
    QStringList titles;
    for (int column : columns)
        titles << columnTitle(column);

    // The band being printed: its columns and their widths (a band of one column wider than the page is narrowed).
    QList<int> band;
    QList<qreal> widths;
    const auto startBand = [&](const QList<int>& b) {
        band = b;
        widths.clear();
        qreal total = 0;
        for (int i : band) {
            widths << natural[i];
            total += natural[i];
        }
        if (total > page.width()) {
            for (qreal& w : widths)
                w *= page.width() / total;
        }
    };
    qreal y = 0;
    const auto drawCells = [&](const QStringList& cells, const QFont& f, bool isTitle) {
        p.setFont(f);
        const QFontMetricsF fm(f, printer);
        qreal x = 0;
        for (int c = 0; c < band.size(); ++c) {
            const QRectF cell(x, y, widths[c], rowHeight);
            if (isTitle)
                p.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            const Qt::Alignment align = isTitle ? Qt::AlignHCenter : alignments[band[c]];
            p.drawText(
                inner, int(align | Qt::AlignVCenter), fm.elidedText(cells[band[c]], Qt::ElideRight, inner.width()));
            x += widths[c];
        }
        y += rowHeight;
    };
    const auto nextLine = [&] {
        if (y + rowHeight <= page.height())
            return true;
        if (!printer->newPage())
            return false;
        y = 0;
        drawCells(titles, bold, true);
        return true;
    };

    p.setPen(QPen(Qt::black, 0));
    const auto drawHeading = [&] {
        y = 0;
        if (heading.isEmpty())
            return;
        p.setFont(title);
        const qreal height = QFontMetricsF(title, printer).height() * 1.5;
        p.drawText(QRectF(0, 0, page.width(), height), int(m_headingAlignment | Qt::AlignVCenter), heading);
        y = height;
    };

    // Long lists show their progress and can be stopped between two rows.
    const int rows = m_model->rowCount();
    const int steps = rows * int(bands.size());
    QPointer<TfrmShowProgress> progress;
    if (rows >= kPrintProgressFrom) {
        progress = new TfrmShowProgress(this);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在准备打印，请稍候..."));
        progress->PB_status->setRange(0, steps);
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    bool stopped = false;
    bool failed = false;
    for (int b = 0; b < bands.size() && !stopped && !failed; ++b) {
        startBand(bands[b]);
        if (b > 0 && !printer->newPage()) {
            failed = true;
            break;
        }
        drawHeading();
        drawCells(titles, bold, true);
        const int done = rows * b;
        forEachRow([&](int row, const QStringList& cells) {
            if (progress && row % 50 == 0) {
                progress->PB_status->setValue(done + row);
                progress->STprompt->setText(QStringLiteral("%1/%2").arg(done + row).arg(steps));
                QCoreApplication::processEvents();
                stopped = progress->getIsCancel();
                if (stopped)
                    return false;
            }
            if (!nextLine()) {
                failed = true;
                return false;
            }
            drawCells(cells, font, false);
            return true;
        });
        for (int r = 0; r < m_footerRows && !stopped && !failed; ++r) {
            QStringList cells;
            for (int column : columns)
                cells << footerText(r, column);
            if (!nextLine())
                break;
            drawCells(cells, bold, false);
        }
    }
    if (progress)
        progress->close();
    p.end();
    return !stopped;
}

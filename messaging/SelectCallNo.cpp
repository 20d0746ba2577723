/*
 * Lets the user pick one of several captured numbers from a small table. fill adds the rows, a
 * double click or Enter ends the dialog with mrOk, and chosen then returns the number of the
 * current row. m_rows and the table rows run in parallel, so sorting or removing rows in one alone
 * would make chosen return the wrong number.
 */
#include "messaging/SelectCallNo.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TFSelectCallNo> FSelectCallNo;

TFSelectCallNo::TFSelectCallNo(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectCallNo"));
    setWindowTitle(QStringLiteral("请选择要拨打的电话号码"));
    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("DBGE_List"));
    grid->setHorizontalHeaderLabels({QStringLiteral("区号"), QStringLiteral("号码"), QStringLiteral("类型"),
        QStringLiteral("城市"), QStringLiteral("省份")});
    grid->setColumnHidden(3, true);
    grid->setColumnHidden(4, true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // The table has the focus and would otherwise get Enter first; eventFilter needs this to see
    // the key.
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { setModalResult(mrOk); });
    auto* hint = new QLabel(
        QStringLiteral("小提示：双击或者回车可以选择电话号码。上下箭头可以移动。ESC键可以关闭窗口。"), this);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(hint);
    resize(380, 280);
    FSelectCallNo = this;
}

TFSelectCallNo::~TFSelectCallNo() = default;

// Adds to what is already listed. Of several entries with the same telNum only the first is kept,
// whatever their other fields say.
void TFSelectCallNo::fill(const QList<CapturedNumber>& rows)
{
    for (const CapturedNumber& r : rows) {
        const bool listed = std::any_of(
            m_rows.cbegin(), m_rows.cend(), [&r](const CapturedNumber& l) { return l.telNum == r.telNum; });
        if (listed)
            continue;
        m_rows << r;
        const int row = grid->rowCount();
        grid->insertRow(row);
        const QString cells[5] = {r.telCode, r.telNum, r.telType, r.city, r.province};
        for (int c = 0; c < 5; ++c)
            grid->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    if (!m_rows.isEmpty())
        grid->setCurrentCell(0, 1);
}

// Returns an empty CapturedNumber when no row is current.
CapturedNumber TFSelectCallNo::chosen() const
{
    const int row = grid->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows[row] : CapturedNumber();
}

bool TFSelectCallNo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            setModalResult(mrOk);
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

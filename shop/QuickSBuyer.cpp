/*
 * Lets the user narrow the provider list by typing and close the window with one row chosen. The
 * constructor loads the model from the shop database, shows it and connects the signals last.
 * Typing filters that same model and returns to the first match. The chosen id is not stored; it
 * is worked out from the grid's current row whenever it is asked for.
 */
#include "shop/QuickSBuyer.h"

#include "shop/ShopContext.h"
#include "shop/logic/QuickProviders.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

TFQuickSBuyer::TFQuickSBuyer(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFQuickSBuyer"));
    setWindowTitle(QStringLiteral("快速选择供应商"));
    edtPY = new QLineEdit(this);
    edtPY->setObjectName(QStringLiteral("edtPY"));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* hint
        = new QLabel(QStringLiteral("提示：输入供应商编号的一部分，或者供应商名称拼音简称的一部分，不能输入汉字。"
                                    "只有一条记录时，按回车或下箭头移到列表，再按回车选择；按Esc键取消。"),
            this);
    hint->setWordWrap(true);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("快速输入拼音简称"), this));
    search->addWidget(edtPY, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_grid, 1);
    layout->addWidget(lblCount);
    layout->addWidget(hint);
    resize(480, 420);

    m_model = new QuickProvidersModel(ShopContext::db(), this);
    // A failed load is reported but does not stop the window from opening; while the list has no
    // rows, choose has nothing to accept.
    QString error;
    if (!m_model->load(&error))
        Msg::error(error);
    m_grid->setModel(m_model);
    // The header has sections only after setModel, so the widths must be set after it.
    m_grid->horizontalHeader()->resizeSection(0, 110);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showCount();

    connect(edtPY, &QLineEdit::textChanged, this, &TFQuickSBuyer::filterChanged);
    connect(m_grid, &QTableView::doubleClicked, this, &TFQuickSBuyer::choose);
    edtPY->installEventFilter(this);
    m_grid->installEventFilter(this);
}

TFQuickSBuyer::~TFQuickSBuyer() = default;

int TFQuickSBuyer::GetSelectID() const
{
    // The row counts within the filtered matches, so the model that did the filtering has to
    // translate it into an id.
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_model->providerIdAt(current.row()) : -1;
}

void TFQuickSBuyer::filterChanged(const QString& text)
{
    // When nothing matches, no row is made current and the count shows 0.
    m_model->setFilter(text);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showCount();
}

void TFQuickSBuyer::showCount()
{
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFQuickSBuyer::choose()
{
    // Provider ids must be positive to be accepted; -1 and 0 leave the window open.
    if (GetSelectID() > 0)
        setModalResult(mrOk);
}

bool TFQuickSBuyer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter here only moves to the list, so a pick from the box takes two presses: the first
        // changes the focus, the second reaches choose. The keypad's Enter counts as well.
        if (watched == edtPY && (enter || key == Qt::Key_Down)) {
            m_grid->setFocus();
            return true;
        }
        if (watched == m_grid && enter) {
            choose();
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

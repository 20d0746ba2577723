/*
 * Runs a pick-by-typing window whose rows come from a subclass. The constructor only lays out the
 * widgets; the subclass then loads its model and passes it to showModel, which also switches on
 * the signals and key handling. From there each text change goes through applyFilter, and idAt
 * turns the current row into the id that decides whether the window may close with OK.
 */
#include "shop/QuickPick.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

QuickPickForm::QuickPickForm(
    QWidget* owner, const QString& objectName, const QString& title, const QString& hint, QSize size)
    : FormBase(owner)
{
    setObjectName(objectName);
    setWindowTitle(title);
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
    auto* hintLabel = new QLabel(hint, this);
    hintLabel->setWordWrap(true);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("快速输入拼音简称"), this));
    search->addWidget(edtPY, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_grid, 1);
    layout->addWidget(lblCount);
    layout->addWidget(hintLabel);
    resize(size);
}

QuickPickForm::~QuickPickForm() = default;

// Call this once, with a loaded model. The signals are connected only here because filterChanged
// relies on the grid having a model, and a second call would connect them twice.
void QuickPickForm::showModel(QAbstractItemModel* model)
{
    m_grid->setModel(model);
    m_grid->horizontalHeader()->resizeSection(0, 110);
    if (model->rowCount() > 0)
        m_grid->setCurrentIndex(model->index(0, 0));
    showCount();

    connect(edtPY, &QLineEdit::textChanged, this, &QuickPickForm::filterChanged);
    connect(m_grid, &QTableView::doubleClicked, this, &QuickPickForm::choose);
    edtPY->installEventFilter(this);
    m_grid->installEventFilter(this);
}

int QuickPickForm::GetSelectID() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? idAt(current.row()) : -1;
}

void QuickPickForm::filterChanged(const QString& text)
{
    // The subclass must narrow the model already in the grid. The first match then becomes
    // current, so a pick follows the new text and not an earlier row.
    applyFilter(text);
    QAbstractItemModel* model = m_grid->model();
    if (model->rowCount() > 0)
        m_grid->setCurrentIndex(model->index(0, 0));
    showCount();
}

void QuickPickForm::showCount()
{
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_grid->model()->rowCount()));
}

void QuickPickForm::choose()
{
    // Neither -1 (no current row) nor an id of 0 closes the window.
    if (GetSelectID() > 0)
        setModalResult(mrOk);
}

bool QuickPickForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Returning true consumes the key, so Down only moves the focus: with three matches row 0
        // stays current, and the next Enter takes row 0, not row 1.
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

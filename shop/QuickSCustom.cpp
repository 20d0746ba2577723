#include "shop/QuickSCustom.h"

#include "shop/ShopContext.h"
#include "shop/logic/QuickCustomers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

TFQuickSCustom::TFQuickSCustom(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFQuickSCustom"));
    setWindowTitle(QStringLiteral("快速选择客户"));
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
    auto* hint = new QLabel(QStringLiteral("提示：输入客户姓名或者单位名称的拼音简称，或者客户编号的一部分，"
                                           "不能输入汉字。按下箭头或回车键移到列表，在列表中回车或双击选择客户。"),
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
    resize(560, 460);

    m_model = new QuickCustomersModel(ShopContext::db(), this);
    QString error;
    if (!m_model->load(&error))
        Msg::error(error);
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->resizeSection(0, 110);
    m_grid->horizontalHeader()->resizeSection(1, 220);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showCount();

    connect(edtPY, &QLineEdit::textChanged, this, &TFQuickSCustom::filterChanged);
    connect(m_grid, &QTableView::doubleClicked, this, &TFQuickSCustom::choose);
    edtPY->installEventFilter(this);
    m_grid->installEventFilter(this);
}

TFQuickSCustom::~TFQuickSCustom() = default;

int TFQuickSCustom::GetSelectID() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_model->customIdAt(current.row()) : -1;
}

void TFQuickSCustom::filterChanged(const QString& text)
{
    m_model->setFilter(text);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    showCount();
}

void TFQuickSCustom::showCount()
{
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFQuickSCustom::choose()
{
    if (GetSelectID() > 0)
        setModalResult(mrOk);
}

bool TFQuickSCustom::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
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

#include "customers/SearchCompany.h"

#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/SingleLine.h"
#include "platform/logic/PagedQueryModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFSearchCompany> FSearchCompany;

TFSearchCompany::TFSearchCompany(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchCompany"));
    setWindowTitle(QStringLiteral("单位名称查询"));
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("单位名称"), this));
    edtCompany = new QLineEdit(this);
    edtCompany->setObjectName(QStringLiteral("edtCompany"));
    SingleLine::guard(edtCompany);
    edtCompany->setMaxLength(250);
    edtCompany->installEventFilter(this);
    top->addWidget(edtCompany, 1);
    BB_Query = new QPushButton(QStringLiteral("查询"), this);
    BB_Query->setObjectName(QStringLiteral("BB_Query"));
    BB_Query->setAutoDefault(false);
    top->addWidget(BB_Query);
    layout->addLayout(top);

    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("CustomCompany"), QStringLiteral("单位名称"));
    m_model->setDefaultOrder(QStringLiteral("CustomCompany"));
    DBGE_Company = new DataGrid(this);
    DBGE_Company->setObjectName(QStringLiteral("DBGE_Company"));
    DBGE_Company->setModel(m_model);
    DBGE_Company->view()->installEventFilter(this);
    // The one column fills the grid.
    DBGE_Company->view()->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGE_Company, 1);

    auto* tip = new QLabel(
        QStringLiteral("小提示：本功能为方便一个单位有多个联系人时单位精确录入。系统为了提升性能，单位名称完全相"
                       "同客户才作为同一单位的客户，所以为了避免填写有误，提供了选择单位名称功能。"),
        this);
    tip->setWordWrap(true);
    layout->addWidget(tip);
    auto* hint = new QLabel(QStringLiteral("小技巧：输入关键词后，包含该关键词的单位名称全部列出。"), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Select = new QPushButton(QStringLiteral("选中"), this);
    BB_Select->setObjectName(QStringLiteral("BB_Select"));
    BB_Select->setAutoDefault(false);
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    BB_Close->setAutoDefault(false);
    buttons->addWidget(BB_Select);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);

    connect(BB_Query, &QPushButton::clicked, this, &TFSearchCompany::queryClick);
    connect(BB_Select, &QPushButton::clicked, this, &TFSearchCompany::selectClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(DBGE_Company, &DataGrid::rowDoubleClicked, this, &TFSearchCompany::selectClick);
}

void TFSearchCompany::queryClick()
{
    const QString keyword = edtCompany->text().trimmed();
    // The keyword is bound: quotes and wildcards are plain characters of a name.
    QString select = QStringLiteral("select distinct CustomCompany from S_CustomInfo where length(CustomCompany) > 0");
    QVariantList values;
    if (!keyword.isEmpty()) {
        select += QStringLiteral(" and instr(CustomCompany, ?) > 0");
        values << keyword;
    }
    if (!m_model->setQuery(DM_ADOConn->ADOConn(), select, values, QStringLiteral("CustomCompany")))
        Msg::error(QStringLiteral("无法查询单位名称。\n\r\n\r") + m_model->lastError());
    showFirstRow();
    if (isVisible())
        DBGE_Company->setFocus();
}

bool TFSearchCompany::ListSameCompany(const BoundQuery& query)
{
    if (m_model->setQuery(DM_ADOConn->ADOConn(), query.sql, query.values, QStringLiteral("CustomCompany"))) {
        showFirstRow();
        return true;
    }
    Msg::error(QStringLiteral("无法查询单位名称。\n\r\n\r") + m_model->lastError());
    return false;
}

// A list just read stands on its first row, so that Enter in the grid chooses it.
void TFSearchCompany::showFirstRow()
{
    if (m_model->rowCount() > 0)
        DBGE_Company->setCurrentRow(0);
}

void TFSearchCompany::selectClick()
{
    const int row = DBGE_Company->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_chosen = m_model->value(row, QStringLiteral("CustomCompany")).toString();
    setModalResult(mrOk);
}

void TFSearchCompany::showEvent(QShowEvent* event)
{
    // The keyword it opens with is selected: what the user types replaces it.
    edtCompany->selectAll();
    FormBase::showEvent(event);
}

bool TFSearchCompany::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In the field Enter queries; in the grid it chooses.
            if (watched == edtCompany)
                queryClick();
            else
                selectClick();
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

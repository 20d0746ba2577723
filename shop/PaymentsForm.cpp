/*
 * Common window for a list of payments with two totals above it, where the Layout supplies titles,
 * field names and SQL. The constructor builds the widgets and describes the columns but reads no
 * data. reload fetches the rows and the totals for m_entryNo, so it has to run before anything is
 * shown and again after a change.
 */
#include "shop/PaymentsForm.h"

#include "core/logic/Money.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/MoneyRule.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using ShopWidgets::button;

PaymentsForm::PaymentsForm(QWidget* owner, const Layout& layout)
    : FormBase(owner)
    , m_layout(layout)
{
    setObjectName(layout.objectName);
    setWindowTitle(layout.title);
    resize(layout.size);
    m_total = new QLabel(this);
    m_total->setObjectName(QString::fromLatin1(layout.totalLabel));
    m_open = new QLabel(this);
    m_open->setObjectName(QString::fromLatin1(layout.openLabel));
    auto* top = new QHBoxLayout;
    top->addWidget(m_total);
    top->addSpacing(30);
    top->addWidget(m_open);
    top->addStretch();

    m_model = new PagedQueryModel(this);
    for (const auto& [field, title] : layout.titles)
        m_model->setTitle(field, title);
    m_model->setFormat(layout.dateField, PagedQueryModel::Format::DateTime);
    m_model->setFormat(layout.moneyField, PagedQueryModel::Format::Money);
    // Newest first; the id settles the order of rows with the same date.
    m_model->setDefaultOrder(layout.dateField + QStringLiteral(" DESC, ") + layout.idField + QStringLiteral(" DESC"));
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(layout.moneyField, DataGrid::FooterKind::Sum);

    BB_Append = button(this, "BB_Append", QStringLiteral("新增"));
    BB_Edit = button(this, "BB_Edit", QStringLiteral("修改"));
    BB_Delete = button(this, "BB_Delete", QStringLiteral("删除"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BB_Append, BB_Edit, BB_Delete, closeButton})
        buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGE_List, 1);
    main->addLayout(buttons);
    // Only the close button gets its action here, not the three editing buttons.
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

PaymentsForm::~PaymentsForm() = default;

void PaymentsForm::reload(int rowId)
{
    const QSqlDatabase db = ShopContext::db();
    // A failed query is reported, and the steps below still run.
    if (!m_model->setQuery(db, m_layout.rowsSql, {m_entryNo}, m_layout.idField))
        Msg::plain(m_model->lastError());
    // The id column stays in the query because findRow needs it, but the user does not see it.
    DBGE_List->setColumnHidden(m_layout.idField, true);
    // A date with its time, the amounts and their sum whole.
    ColumnFit::fitOnce(DBGE_List);
    // Pass the id of a row to make it current after loading; 0 or less selects nothing.
    if (rowId > 0)
        DBGE_List->setCurrentRow(m_model->findRow(m_layout.idField, rowId));
    // The totals as stored: the ledger keeps them with the rows.
    QSqlQuery q = Db::query(db, m_layout.totalsSql, {m_entryNo});
    // The SQL must return the total first and the open amount second. Without a row both are shown
    // as zero.
    const bool found = q.next();
    m_total->setText(m_layout.totalText + MoneyRule::text(found ? q.value(0).toDouble() : 0.0));
    m_open->setText(m_layout.openText + MoneyRule::text(found ? q.value(1).toDouble() : 0.0));
}

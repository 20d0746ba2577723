/*
 * Lists the sale lines of one customer and narrows them by goods name and goods number.
 * setCustomSaleList must come first: it stores the customer and fills the name box, then calls
 * findClick, which builds the statement from the two boxes and loads the grid. The button, a pick
 * from the name list and Enter in either box lead to the same findClick. The grid gets its model
 * and footer on the first search, not in the constructor.
 */
#include "shop/ShowCustomSaleList.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/logic/SaleCustomer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TFShowCustomSaleList::TFShowCustomSaleList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFShowCustomSaleList"));
    setWindowTitle(QStringLiteral("显示销售明细"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    cbbGoodsName = new QComboBox(this);
    cbbGoodsName->setObjectName(QStringLiteral("cbbGoodsName"));
    cbbGoodsName->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text to the list, among the
    // customer's own goods names.
    cbbGoodsName->setInsertPolicy(QComboBox::NoInsert);
    edtGoodsNo = new QLineEdit(this);
    edtGoodsNo->setObjectName(QStringLiteral("edtGoodsNo"));
    auto* find = new QPushButton(QStringLiteral("快速查找(&F)"), this);
    find->setObjectName(QStringLiteral("btnFind"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = new PagedQueryModel(this);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("产品名称"), this));
    search->addWidget(cbbGoodsName, 1);
    search->addWidget(new QLabel(QStringLiteral("货号"), this));
    search->addWidget(edtGoodsNo);
    search->addWidget(find);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(820, 420);

    connect(find, &QPushButton::clicked, this, &TFShowCustomSaleList::findClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // activated comes from a choice by the user, not from code, so refilling the box in
    // setCustomSaleList starts no search of its own.
    connect(cbbGoodsName, qOverload<int>(&QComboBox::activated), this, [this] { findClick(); });
    cbbGoodsName->installEventFilter(this);
    edtGoodsNo->installEventFilter(this);
}

TFShowCustomSaleList::~TFShowCustomSaleList() = default;

// Switches the window to another customer. The id is stored before findClick, which reads it from
// m_customId.
void TFShowCustomSaleList::setCustomSaleList(int ACustomId, const QString& ACustomName)
{
    m_customId = ACustomId;
    setWindowTitle(ACustomName + QStringLiteral("销售明细列表"));
    cbbGoodsName->clear();
    cbbGoodsName->addItems(SaleQueries::customerGoodsNames(ShopContext::db(), ACustomId));
    // Adding items to an empty combo box selects the first one; left in the box, that name would
    // narrow the first search to a single goods item.
    cbbGoodsName->setEditText(QString());
    findClick();
}

void TFShowCustomSaleList::findClick()
{
    QVariantList values;
    // Fills values along with the text, so both must go to setQuery together: the values belong to
    // the placeholders of exactly this statement.
    const QString sql
        = SaleQueries::customerLinesSql(cbbGoodsName->currentText(), edtGoodsNo->text(), &values, m_customId);
    m_model->setDefaultOrder(QStringLiteral("SaleDate DESC"));
    using F = PagedQueryModel::Format;
    // Field names are plain ASCII and the captions are UTF-8, hence the two conversions in the
    // loop. The 2 is passed for every column, also for text and dates.
    const struct
    {
        const char* field;
        const char* title;
        F format;
    } columns[]
        = {{"SaleDate", "销售日期", F::DateTime}, {"GoodsNo", "货号", F::Text}, {"GoodsName", "产品名称", F::Text},
            {"StrDef1", "规格型号", F::Text}, {"SaleSlaveAmount", "销售数量", F::Number},
            {"SaleSlavePrice", "销售价格", F::Money}, {"SaleSlaveDisCount", "折扣", F::Number},
            {"SaleSlaveMoney", "销售金额", F::Money}, {"SendDate", "付款日期", F::DateTime}};
    for (const auto& c : columns) {
        m_model->setTitle(QString::fromLatin1(c.field), QString::fromUtf8(c.title));
        m_model->setFormat(QString::fromLatin1(c.field), c.format, 2);
    }
    // Footers before the query: it counts its lines and sums both columns in one statement.
    if (m_grid->model() != m_model)
        m_grid->setModel(m_model);
    // True on the first search; later searches keep the footer and just get new sums from the
    // query.
    if (m_grid->footerRowCount() == 0) {
        m_grid->setFooterRowCount(1);
        m_grid->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
        m_grid->setFooter(QStringLiteral("SaleSlaveAmount"), DataGrid::FooterKind::Sum);
        m_grid->setFooter(QStringLiteral("SaleSlaveMoney"), DataGrid::FooterKind::Sum);
    }
    // On failure the count label keeps its former text, since it is set only after a query that
    // worked.
    if (!m_model->setQuery(ShopContext::db(), sql, values, QStringLiteral("SaleSlaveID"))) {
        Msg::error(m_model->lastError());
        return;
    }
    m_grid->setColumnHidden(QStringLiteral("SaleSlaveID"), true);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

// Serves the two search boxes. Both the main Enter key and the one on the number pad start the
// search, and returning true ends the key press here, so that neither the box nor the window acts
// on it again. Other events go on to FormBase.
bool TFShowCustomSaleList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findClick();
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

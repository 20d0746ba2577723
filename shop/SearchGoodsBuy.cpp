/*
 * Lists purchase lines for a filter and shows the sums of the whole query in the footer. Each way
 * in (the constructor, setGoodsLibId, setSql, the boxes and the date buttons) builds a
 * BuyList::Filter and hands it to run, which queries, sums and refreshes the grid. run keeps the
 * filter in m_filter, so that the summary covers the lines on screen and the list can be read
 * again after a purchase was edited. A provider given through setSql outlives the other conditions
 * and goes into later searches from the boxes.
 */
#include "shop/SearchGoodsBuy.h"

#include "platform/CheckedDateEdit.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditGoodsBuy.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/ShowBuyGroup.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/RetailConfig.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFSearchGoodsBuy> FSearchGoodsBuy;

namespace {

using ShopWidgets::button;

/** The lines, each purchase's number shown on its first line only while its lines stay together. */
class LinesModel : public PagedQueryModel
{
public:
    using PagedQueryModel::PagedQueryModel;

    // Compares the number with the row above, so numbers A, A, B show as A, blank, B. After
    // sorting by another column, lines that no longer touch show their number again. Only the
    // display text is blanked, and viewClick takes its number from value() instead.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Row 0 has no row above to compare with and therefore shows its number.
        if (role == Qt::DisplayRole && index.row() > 0 && index.column() == columnOfField(QStringLiteral("BuyNo"))
            && value(index.row() - 1, index.column()) == value(index.row(), index.column()))
            return QString();
        return PagedQueryModel::data(index, role);
    }
};

struct ColumnRule
{
    const char* field;
    const char* title;
};
// Titles are attached by field name. The key BuySlaveID has no entry because run hides it.
const ColumnRule kColumns[] = {
    {"BuyNo", "入库单号"},
    {"BuyDate", "入库日期"},
    {"GProviderName", "供应商"},
    {"GoodsNo", "货号"},
    {"GoodsName", "产品名称"},
    {"GoodsSize", "规格型号"},
    {"BuySlaveAmount", "入库数量"},
    {"BuySlavePrice", "采购价格"},
    {"BuySlaveMoney", "入库金额"},
    {"BuySubject", "摘要描述"},
};

// The Monday of the day's week, with Qt counting Monday as 1 and Sunday as 7. A Wednesday (3) goes
// back 2 days, a Sunday 6, and a Monday stays.
QDate monday(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

} // namespace

TFSearchGoodsBuy::TFSearchGoodsBuy(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchGoodsBuy"));
    setWindowTitle(QStringLiteral("商品入库明细查询"));
    FSearchGoodsBuy = this;
    resize(1100, 620);
    DE_Begin = new CheckedDateEdit(this);
    DE_Begin->setObjectName(QStringLiteral("DE_Begin"));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        // Today is only a starting value for the pickers. While a box is unchecked, queryClick
        // ignores its date.
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    edtGoodsName = new QLineEdit(this);
    edtGoodsName->setObjectName(QStringLiteral("edtGoodsName"));
    edtGoodsNo = new QLineEdit(this);
    edtGoodsNo->setObjectName(QStringLiteral("edtGoodsNo"));
    auto* query = button(this, "BB_Query", QStringLiteral("查询(&F)"));
    auto* clear = button(this, "BB_Clear", QStringLiteral("清除(&C)"));
    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("入库日期自"), this), 0, 0);
    filters->addWidget(DE_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(DE_End, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("产品名称"), this), 0, 4);
    filters->addWidget(edtGoodsName, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("货号"), this), 0, 6);
    filters->addWidget(edtGoodsNo, 0, 7);
    filters->addWidget(query, 0, 8);
    filters->addWidget(clear, 0, 9);
    auto* presets = new QHBoxLayout;
    for (const char* preset : {"今年", "本周", "上周", "本月", "上月", "今天"}) {
        const QString name = QString::fromUtf8(preset);
        auto* b = button(this, "btnPreset", name);
        // The helper gave all these buttons one object name; this gives each preset its own.
        b->setObjectName(QStringLiteral("btn") + name);
        connect(b, &QPushButton::clicked, this, [this, name] { presetClick(name); });
        presets->addWidget(b);
    }
    presets->addStretch();

    m_model = new LinesModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Lines"));
    for (const ColumnRule& c : kColumns)
        m_model->setTitle(QString::fromLatin1(c.field), QString::fromUtf8(c.title));
    // The same number of decimals is used for the column here and for its footer sum in run, so
    // that both read alike.
    const int quantityDecimals = BuyCost::quantityDecimals(RetailConfig::amountDec(ShopContext::appPath()));
    m_model->setFormat(QStringLiteral("BuySlaveAmount"), PagedQueryModel::Format::Number, quantityDecimals);
    m_model->setFormat(QStringLiteral("BuySlavePrice"), PagedQueryModel::Format::Money);
    m_model->setFormat(QStringLiteral("BuySlaveMoney"), PagedQueryModel::Format::Money);
    // Sixteen characters of a "yyyy-MM-dd hh:mm:ss" text end after the minutes.
    m_model->setFormatter(QStringLiteral("BuyDate"), [](const QVariant& v) { return v.toString().left(16); });
    m_model->setDefaultOrder(BuyList::linesOrder());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    DBGE_List->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    m_quantityDecimals = quantityDecimals;
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFSearchGoodsBuy::viewClick);

    lblCount = new QLabel(QStringLiteral("记录数："), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BB_Summary = button(this, "BB_Summary", QStringLiteral("汇总"));
    // The summary stays off until setSql supplies the filter of a purchase list.
    BB_Summary->setEnabled(false);
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    for (QPushButton* b : {BB_Summary, exportButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(presets);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    connect(query, &QPushButton::clicked, this, &TFSearchGoodsBuy::queryClick);
    connect(clear, &QPushButton::clicked, this, &TFSearchGoodsBuy::clearClick);
    for (QLineEdit* e : {edtGoodsName, edtGoodsNo})
        connect(e, &QLineEdit::returnPressed, this, &TFSearchGoodsBuy::queryClick);
    connect(BB_Summary, &QPushButton::clicked, this, &TFSearchGoodsBuy::summaryClick);
    connect(exportButton, &QPushButton::clicked, this, &TFSearchGoodsBuy::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Comes last because run uses the model, the grid and the count label. It opens with an empty
    // filter; setGoodsLibId or setSql then replaces that result.
    run({});
}

TFSearchGoodsBuy::~TFSearchGoodsBuy()
{
    if (FSearchGoodsBuy == this)
        FSearchGoodsBuy = nullptr;
}

void TFSearchGoodsBuy::setGoodsLibId(const QString& sGoodsLibId)
{
    BuyList::Filter f;
    // Text that is not a number turns into 0 here. All other conditions keep the filter's
    // defaults.
    f.goodsLibId = sGoodsLibId.toInt();
    run(f);
}

void TFSearchGoodsBuy::setSql(const BuyList::Filter& ASqlWhere)
{
    // Remembered apart from m_filter, since queryClick starts from a new filter and would
    // otherwise lose the provider.
    m_providerId = ASqlWhere.providerId;
    BB_Summary->setEnabled(true);
    run(ASqlWhere);
}

void TFSearchGoodsBuy::queryClick()
{
    BuyList::Filter f;
    // An unchecked box leaves this end of the range at the filter's default, whatever date the box
    // displays.
    if (DE_Begin->isChecked())
        f.begin = DE_Begin->date();
    if (DE_End->isChecked())
        f.end = DE_End->date();
    f.goodsName = edtGoodsName->text();
    f.goodsNo = edtGoodsNo->text();
    f.providerId = m_providerId;
    run(f);
}

void TFSearchGoodsBuy::clearClick()
{
    DE_Begin->setChecked(false);
    DE_End->setChecked(false);
    edtGoodsName->clear();
    edtGoodsNo->clear();
    // Lists again at once. The provider remembered by setSql is not reset, so a list of one
    // provider stays with that provider.
    queryClick();
}

void TFSearchGoodsBuy::presetClick(const QString& preset)
{
    const QDate today = Clock::today();
    // "今天" needs no branch of its own, because both ends already hold today.
    QDate from = today;
    QDate to = today;
    if (preset == QStringLiteral("今年")) {
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year(), 12, 31);
    } else if (preset == QStringLiteral("本周") || preset == QStringLiteral("上周")) {
        // Last week is found by going back 7 days first: from Wednesday the 15th to the 8th, whose
        // Monday is the 6th, so the range runs from the 6th to Sunday the 12th.
        from = monday(preset == QStringLiteral("本周") ? today : today.addDays(-7));
        to = from.addDays(6);
    } else if (preset == QStringLiteral("本月") || preset == QStringLiteral("上月")) {
        // Moving the first of the month avoids days that the other month lacks, and January steps
        // back into December of the year before. The end is the day before the next month's first,
        // which fits months of 28 to 31 days.
        from = QDate(today.year(), today.month(), 1).addMonths(preset == QStringLiteral("上月") ? -1 : 0);
        to = from.addMonths(1).addDays(-1);
    }
    DE_Begin->setDate(from);
    DE_Begin->setChecked(true);
    DE_End->setDate(to);
    DE_End->setChecked(true);
    queryClick();
}

void TFSearchGoodsBuy::run(const BuyList::Filter& filter)
{
    // Stored before the query runs, so that summaryClick and the reload in viewClick use the
    // conditions asked for last.
    m_filter = filter;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BuyList::Statement s = BuyList::lines(filter);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("BuySlaveID"));
    // Restored ahead of the message, so that the box does not open under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("BuySlaveID"), true);
    // Both sums of the whole query in one pass over it.
    const QStringList texts = BuyList::sumTexts(ShopContext::db(), s,
        {QStringLiteral("BuySlaveAmount"), QStringLiteral("BuySlaveMoney")}, {m_quantityDecimals, 2});
    // The texts come in the order in which the two fields were asked for, and the indexing counts
    // on one text for each field.
    DBGE_List->setFooter(QStringLiteral("BuySlaveAmount"), DataGrid::FooterKind::Text, texts[0]);
    DBGE_List->setFooter(QStringLiteral("BuySlaveMoney"), DataGrid::FooterKind::Text, texts[1]);
    DBGE_List->refreshFooter();
    // The columns as wide as the rows and sums the list opens with.
    if (!m_widthsSet)
        ColumnFit::fitToContents(DBGE_List);
    // An empty result does not settle the widths, so the first result with rows is still fitted.
    // Later queries leave the widths alone.
    m_widthsSet = m_widthsSet || m_model->rowCount() > 0;
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFSearchGoodsBuy::summaryClick()
{
    auto* summary = new TFShowBuyGroup(this);
    summary->DoGroupSql(m_filter);
    summary->ShowModal();
}

void TFSearchGoodsBuy::viewClick()
{
    const int row = DBGE_List->currentRow();
    // Nothing is opened when no row is current or the current row lies beyond the rows of the
    // present query.
    if (row < 0 || row >= m_model->rowCount())
        return;
    auto* entry = new TFEditGoodsBuy(this);
    entry->setWindowTitle(QStringLiteral("查看入库登记单"));
    if (!entry->EditState(m_model->value(row, QStringLiteral("BuyNo")).toString())) {
        // The purchase could not be loaded, so its form is dropped without being shown.
        delete entry;
        return;
    }
    if (entry->ShowModal() != mrOk)
        return;
    // closeResult hands this on when the form closes, so the opener learns that a purchase was
    // changed from here.
    m_changed = mrOk;
    run(m_filter);
}

void TFSearchGoodsBuy::exportClick()
{
    DBGE_List->exportWithDialog(
        QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|CSV文件(*.csv)|*.csv"));
}

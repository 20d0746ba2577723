/*
 * Builds the goods sales statistics window and runs its counts. statClick stores the days in
 * m_last, clears the champion labels and hands the query to m_list; once the list answers,
 * champion reads the best row of each figure from it. detailClick and groupClick work on that
 * result and on m_last rather than on the date boxes, so they stay with the run on screen. The
 * summary report reads the table behind m_list directly, so it depends on the column names the
 * query delivers.
 */
#include "shop/StatGoodsSale.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

QPointer<TFStatGoodsSale> FStatGoodsSale;

using namespace ShopWidgets;

namespace {

// Stands over the grid because the profit depends on the cost price recorded with a sale: the text
// warns that missing costs falsify it and sends the user to the sales detail query to correct
// them.
const QString kNote
    = QStringLiteral("重要提示：销售时的商品如果没有登记成本单价，将使利润统计不准确！可以在销售明细查询中进行修改。");

} // namespace

TFStatGoodsSale::TFStatGoodsSale(QWidget* owner)
    : FormBase(owner)
    , m_list(this, QStringLiteral("stat_goods"), "DBGE_list")
{
    setObjectName(QStringLiteral("TFStatGoodsSale"));
    setWindowTitle(QStringLiteral("商品销售统计"));
    // detailClick reads this id from the model, so the column is hidden from view but has to stay
    // in the query.
    m_list.setHiddenColumns({QStringLiteral("GoodsLibId")});
    FStatGoodsSale = this;
    resize(980, 620);
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("统计日期"), this));
    top->addWidget(DE_Begin);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DE_End);
    top->addWidget(stat);
    QHBoxLayout* ranges = rangeButtons(this,
        {QStringLiteral("上月"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("本年"),
            QStringLiteral("今天")},
        [this](const QString& caption) { rangeClick(caption); });
    top->addLayout(ranges);
    top->addStretch();
    auto* note = new QLabel(kNote, this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color: maroon"));

    PagedQueryModel* m = m_list.model();
    m->setRowNumberColumn(QStringLiteral("序号"));
    const QList<QPair<const char*, const char*>> titles = {{"GoodsNo", "货号"}, {"GoodsName", "产品名称"},
        {"StrDef1", "规格型号"}, {"GoodsUnit", "单位"}, {"GoodsPrice", "登记零售价"}, {"saleNum", "销售数量"},
        {"SaleSumMoney", "销售金额"}, {"BenMoney", "毛利润"}};
    for (const auto& t : titles)
        m->setTitle(QString::fromLatin1(t.first), QString::fromUtf8(t.second));
    m->setFormat(QStringLiteral("saleNum"), PagedQueryModel::Format::Number, 2);
    for (const char* f : {"GoodsPrice", "SaleSumMoney", "BenMoney"})
        m->setFormat(QString::fromLatin1(f), PagedQueryModel::Format::Money);
    DataGrid* g = m_list.grid();
    g->setFooterRowCount(1);
    // The caption takes the footer cell under the quantity, so the grid sums only the amount and
    // the profit.
    g->setFooter(QStringLiteral("saleNum"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    g->setFooter(QStringLiteral("SaleSumMoney"), DataGrid::FooterKind::Sum);
    g->setFooter(QStringLiteral("BenMoney"), DataGrid::FooterKind::Sum);
    connect(g, &DataGrid::rowDoubleClicked, this, [this] { detailClick(); });

    auto* champions = new QGridLayout;
    const auto championRow = [this, champions](int r, const QString& heading, const char* name) {
        auto* h = new QLabel(heading, this);
        h->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
        auto* caption = new QLabel(QStringLiteral("销售冠军："), this);
        caption->setStyleSheet(QStringLiteral("color: maroon"));
        auto* value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        value->setStyleSheet(QStringLiteral("color: fuchsia"));
        champions->addWidget(h, r, 0);
        champions->addWidget(caption, r, 1);
        champions->addWidget(value, r, 2);
        return value;
    };
    lblAmount = championRow(0, QStringLiteral("数量"), "lblAmount");
    lblMoney = championRow(1, QStringLiteral("金额"), "lblMoney");
    lblBen = championRow(2, QStringLiteral("毛利"), "lblBen");
    champions->setColumnStretch(2, 1);

    auto* groupButton = button(this, "BB_Group", QStringLiteral("汇总(&T)"));
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* printButton = button(this, "BB_Print", QStringLiteral("打印(&P)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(champions, 1);
    for (QPushButton* b : {groupButton, exportButton, printButton, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(note);
    layout->addWidget(g, 1);
    layout->addLayout(bottom);

    connect(stat, &QPushButton::clicked, this, &TFStatGoodsSale::statClick);
    connect(groupButton, &QPushButton::clicked, this, &TFStatGoodsSale::groupClick);
    connect(exportButton, &QPushButton::clicked, this, &TFStatGoodsSale::exportClick);
    connect(printButton, &QPushButton::clicked, this, &TFStatGoodsSale::printClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Opens on every sale ever made, as the boxes stand empty.
    statClick();
}

TFStatGoodsSale::~TFStatGoodsSale()
{
    // A second window may have taken the global over, so only the window it still names clears it.
    // This happens ahead of QPointer's own reset, which comes only with the destruction of the
    // QObject base.
    if (FStatGoodsSale == this)
        FStatGoodsSale = nullptr;
}

void TFStatGoodsSale::rangeClick(const QString& caption)
{
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFStatGoodsSale::statClick()
{
    // Kept for detailClick and groupClick, which must ask for the same days as the figures in the
    // grid even after the boxes are changed.
    m_last = {dayOf(DE_Begin), dayOf(DE_End)};
    // Cleared before the run, so the former champions don't stand beside a count still under way.
    for (QLabel* label : {lblBen, lblMoney, lblAmount})
        label->clear();
    // The champions are read from the filled list, so they are set in the callback. Its flag is
    // ignored, as champion handles an empty answer itself by clearing the label.
    m_list.run(SalesStats::goodsSales(m_last), QStringLiteral("saleNum DESC"), [this](bool) {
        champion(lblBen, QStringLiteral("BenMoney DESC"));
        champion(lblMoney, QStringLiteral("SaleSumMoney DESC"));
        champion(lblAmount, QStringLiteral("saleNum DESC"));
    });
    return true;
}

void TFStatGoodsSale::champion(QLabel* label, const QString& order)
{
    // The first row under a descending order holds the maximum; when several goods tie, just one
    // of them is named.
    const QVariantMap best = m_list.first(order);
    if (best.isEmpty()) {
        label->clear();
        return;
    }
    QString text = best.value(QStringLiteral("GoodsName")).toString();
    const QString size = best.value(QStringLiteral("StrDef1")).toString();
    // The size tells items of one name apart: the name Tea with the size 500g gives Tea(500g), and
    // without a size just Tea.
    if (!size.isEmpty())
        text += QStringLiteral("(") + size + QStringLiteral(")");
    label->setText(text);
}

void TFStatGoodsSale::detailClick()
{
    const int row = grid()->currentRow();
    if (row < 0 || row >= model()->rowCount())
        return;
    auto* lines = new TFSearchGoodsSale(this);
    // An open end of the range is passed on as an empty string; 5 March 2024 becomes 2024-03-05.
    const auto day = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); };
    lines->setGoodsLibId(
        model()->value(row, QStringLiteral("GoodsLibId")).toString(), day(m_last.begin), day(m_last.end));
    lines->ShowModal();
}

void TFStatGoodsSale::groupClick()
{
    if (grid()->currentRow() < 0)
        return;
    StatReport report;
    const QString days = rangeText(m_last.begin, m_last.end);
    report.title
        = QStringLiteral("商品销售汇总") + (days.isEmpty() ? QString() : QStringLiteral("(日期：%1)").arg(days));
    report.columns = {{QStringLiteral("货号"), QStringLiteral("GoodsNo"), -1, false, 1.2},
        {QStringLiteral("规格型号"), QStringLiteral("StrDef1"), -1, false, 1.2},
        {QStringLiteral("单位"), QStringLiteral("GoodsUnit"), -1, false, 0.6},
        {QStringLiteral("登记零售价"), QStringLiteral("GoodsPrice"), 2, false, 1},
        {QStringLiteral("销售数量"), QStringLiteral("saleNum"), 2, true, 1},
        {QStringLiteral("销售金额"), QStringLiteral("SaleSumMoney"), 2, true, 1},
        {QStringLiteral("毛利润"), QStringLiteral("BenMoney"), 2, true, 1}};
    const QString table = m_list.tableName();
    report.walk = [table](const auto& group, const auto& row) {
        // Every goods name once, with the rows of its items under it, read as the pages are laid out.
        QSqlQuery q(ShopContext::db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select * from %1 order by GoodsName, GoodsNo, rowid").arg(table)))
            return false;
        QString current;
        // Needed for an unnamed first item: its empty name equals the empty start value of
        // current, and without the flag its rows would come before any heading.
        bool first = true;
        while (q.next()) {
            const QSqlRecord r = q.record();
            const QString name = r.value(QStringLiteral("GoodsName")).toString();
            // A heading is due when the name changes, which works only because the query sorts by
            // GoodsName: the names A, A, B give heading A, two rows, heading B, one row. NULL and
            // empty names both read as an empty string and share one heading.
            if (first || name != current)
                group(name.isEmpty() ? SalesStats::noneLabel() : name);
            first = false;
            current = name;
            QVariantMap values;
            for (int i = 0; i < r.count(); ++i)
                values.insert(r.fieldName(i), r.value(i));
            row(values);
        }
        return true;
    };
    report.preview(this);
}

void TFStatGoodsSale::printClick()
{
    grid()->printPreview(rangeText(DE_Begin, DE_End) + QStringLiteral("商品销售统计"));
}

void TFStatGoodsSale::exportClick()
{
    grid()->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt|网页文件(*.html)|*.html"));
}

/*
 * Sums a range of days through ProfitAnalysis::run and shows the results in read-only boxes. The
 * constructor builds the widgets, connects the signals and then picks today, so a first sum has
 * been tried by the time the form is ready. The range buttons go through rangeClick, which fills
 * both date boxes and passes on to statClick; the statistics button and the check box call
 * statClick directly. statClick reads the inputs, runs the sum and, on success alone, stores the
 * figures in m_figures and hands them to showFigures.
 */
#include "shop/GainStat.h"

#include "core/logic/Money.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/MoneyRule.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The form created last. A QPointer turns null by itself once its object is destroyed.
QPointer<TFGainStat> FGainStat;

using namespace ShopWidgets;

TFGainStat::TFGainStat(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFGainStat"));
    setWindowTitle(QStringLiteral("利润分析"));
    FGainStat = this;
    DE_Begin = dateBox(this, "DE_Begin");
    DE_End = dateBox(this, "DE_End");
    auto* stat = button(this, "btnStat", QStringLiteral("统计(&S)"));
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("统计日期自"), this));
    dates->addWidget(DE_Begin);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(DE_End);
    dates->addWidget(stat);
    dates->addStretch();
    QHBoxLayout* ranges = rangeButtons(this,
        {QStringLiteral("本年"), QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("本月"),
            QStringLiteral("上月"), QStringLiteral("今天")},
        [this](const QString& caption) { rangeClick(caption); });
    ranges->addStretch();

    const auto amount = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    edtSaleMoney = amount("edtSaleMoney");
    edtPayout = amount("edtPayout");
    edtIncome = amount("edtIncome");
    edtGrossProfit = amount("edtGrossProfit");
    edtInputMoney = amount("edtInputMoney");
    edtRemain = amount("edtRemain");
    edtGainMoney = amount("edtGainMoney");
    edtGainRate = amount("edtGainRate");
    edtStockMoney = amount("edtStockMoney");
    edtBuyMoney = amount("edtBuyMoney");
    chkNotPay = new QCheckBox(QStringLiteral("销售金额不包含未完成收款记录"), this);
    chkNotPay->setObjectName(QStringLiteral("chkNotPay"));

    // Lays out two label and box pairs per grid row. Entry i = 3 (毛利) goes to row 3 / 2 = 1, with
    // its label in column 2 and its box in column 3.
    const auto grid = [this](QGroupBox* box, const QList<QPair<QString, QLineEdit*>>& rows) {
        auto* g = new QGridLayout(box);
        for (int i = 0; i < rows.size(); ++i) {
            g->addWidget(new QLabel(rows[i].first, box), i / 2, (i % 2) * 2);
            g->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
        }
        return g;
    };
    auto* basic = new QGroupBox(QStringLiteral("基本数据"), this);
    QGridLayout* basicGrid = grid(basic,
        {{QStringLiteral("销售金额"), edtSaleMoney}, {QStringLiteral("费用开支"), edtPayout},
            {QStringLiteral("其它收入"), edtIncome}, {QStringLiteral("毛利"), edtGrossProfit},
            {QStringLiteral("已收金额"), edtInputMoney}, {QStringLiteral("结余"), edtRemain}});
    // The six entries fill rows 0 to 2, so the check box takes row 3 across all four columns.
    basicGrid->addWidget(chkNotPay, 3, 0, 1, 4);
    auto* advanced = new QGroupBox(QStringLiteral("高级数据"), this);
    grid(advanced,
        {{QStringLiteral("利润"), edtGainMoney}, {QStringLiteral("利润率"), edtGainRate},
            {QStringLiteral("库存金额"), edtStockMoney}, {QStringLiteral("进货金额"), edtBuyMoney}});

    // Lines broken by hand: a wrapped label would be cut short by the window's layout.
    auto* note = new QLabel(
        QStringLiteral("说明：\n\n"
                       "1、该处的进货额指该时间段所销产品的进货金额。例如：进货10万件货，销售了7万件货，\n"
                       "    每件货进货价格为100元，则进货金额为700万。没有登记成本价的销售明细，成本按0计算。\n\n"
                       "2、利润 = 毛利 + 其它收入 - 费用开支。\n\n"
                       "3、毛利 = 销售金额 - 成本(所销产品的成本金额)。\n\n"
                       "4、利润率 = 利润/销售金额。\n\n"
                       "5、结余 = 已收金额 + 其它收入 - 费用开支；费用开支含标识为未支付的费用，\n"
                       "    不含付给供应商的进货款。\n\n"
                       "6、库存金额 = 目前库存 × 最近进货价，与统计日期无关。"),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color: maroon"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(ranges);
    layout->addWidget(basic);
    layout->addWidget(advanced);
    layout->addWidget(note);
    layout->addLayout(bottom);
    resize(sizeHint());

    connect(stat, &QPushButton::clicked, this, &TFGainStat::statClick);
    // clicked comes from the user's action and not from setChecked, so setting the box in code
    // does not start a sum.
    connect(chkNotPay, &QCheckBox::clicked, this, &TFGainStat::statClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Has to stay last: it reads the date boxes and the check box and writes to the amount boxes,
    // so all of them must exist by now.
    rangeClick(QStringLiteral("今天"));
}

TFGainStat::~TFGainStat()
{
    // A newer form may have taken over the pointer; it is cleared only while it still names this
    // one.
    if (FGainStat == this)
        FGainStat = nullptr;
}

void TFGainStat::rangeClick(const QString& caption)
{
    // When fillRange returns false no sum runs, and the figures shown stay as they are.
    if (fillRange(DE_Begin, DE_End, caption))
        statClick();
}

bool TFGainStat::statClick()
{
    ProfitAnalysis::Range range;
    range.begin = dayOf(DE_Begin);
    range.end = dayOf(DE_End);
    range.paidSalesOnly = chkNotPay->isChecked();
    ProfitAnalysis::Figures f;
    QString error;
    // Override cursors stack, so this call needs exactly one restore. It comes before the error
    // message, which would otherwise appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ProfitAnalysis::run(ShopContext::db(), range, f, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Msg::error(error);
        return false;
    }
    // Reached only after a successful run, so m_figures and the boxes change together and both
    // keep the last good sum after a failure.
    m_figures = f;
    showFigures(f);
    return true;
}

void TFGainStat::showFigures(const ProfitAnalysis::Figures& f)
{
    // Amounts are shown as the text ExactSum gives, with no conversion to double on the way.
    const auto money = [](QLineEdit* box, const ExactSum& value) { box->setText(value.text()); };
    money(edtInputMoney, f.received);
    money(edtSaleMoney, f.sales);
    money(edtBuyMoney, f.cost);
    money(edtIncome, f.income);
    money(edtPayout, f.expenses);
    money(edtStockMoney, f.stock);
    money(edtGrossProfit, f.grossProfit());
    money(edtGainMoney, f.profit());
    money(edtRemain, f.balance());
    edtGainRate->setText(f.rateText());
}

/*
 * Counts customers by type, trade, city or province, optionally within a range of registration
 * dates, and lists the groups with a total. The radio buttons and the statistics button all lead
 * to statClick, which reads the inputs afresh, runs the count on the main connection and rebuilds
 * the table and its footer. Nothing is counted until one of them is clicked, and changing a date
 * alone leaves the table as it is.
 */
#include "customers/StateCustomType.h"

#include "core/logic/UnitDM.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

// A QPointer turns null by itself when the window is destroyed, so it must be tested before use.
QPointer<TFStateCustomType> FStateCustomType;

TFStateCustomType::TFStateCustomType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFStateCustomType"));
    setWindowTitle(QStringLiteral("客户类型统计"));
    FStateCustomType = this;
    resize(520, 560);
    auto* layout = new QVBoxLayout(this);

    auto* kinds = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    // Captures the local layout and group by reference, so it may be called only inside the
    // constructor. The shared group keeps exactly one of the four buttons checked.
    const auto radio = [&](const char* name, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        group->addButton(r);
        kinds->addWidget(r);
        return r;
    };
    rbType = radio("rbType", QStringLiteral("客户类型"));
    rbTrade = radio("rbTrade", QStringLiteral("所属行业"));
    rbCity = radio("rbCity", QStringLiteral("城市"));
    rbProvince = radio("rbProvince", QStringLiteral("省份"));
    rbType->setChecked(true);
    kinds->addStretch(1);
    layout->addLayout(kinds);

    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("登记日期"), this));
    DE_Begin = new CheckedDateEdit(this);
    DE_Begin->setObjectName(QStringLiteral("DE_Begin"));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    // Both dates start at today but unchecked, so the first count has no date bounds unless the
    // user checks one.
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    dates->addWidget(DE_Begin);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(DE_End);
    BB_Stat = new QPushButton(QStringLiteral("统计(&S)"), this);
    BB_Stat->setObjectName(QStringLiteral("BB_Stat"));
    dates->addWidget(BB_Stat);
    dates->addStretch(1);
    layout->addLayout(dates);

    m_table = new QStandardItemModel(0, 3, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("客户类型"), QStringLiteral("数量")});
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_table);
    DBGE_List->setFooterRowCount(1);
    layout->addWidget(DBGE_List, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);

    connect(BB_Stat, &QPushButton::clicked, this, &TFStateCustomType::statClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // The signal is clicked, not toggled: toggled would fire for the button going off as well as
    // for the one going on, and count twice per switch. Clicking the button already chosen counts
    // again.
    for (QRadioButton* r : {rbType, rbTrade, rbCity, rbProvince}) {
        connect(r, &QRadioButton::clicked, this, &TFStateCustomType::statClick);
    }
}

TFStateCustomType::~TFStateCustomType() = default;

// Type is the fallback when none of the other three is checked, which matches the button checked
// at the start.
CustomerGroups::Grouping TFStateCustomType::grouping() const
{
    using G = CustomerGroups::Grouping;
    if (rbTrade->isChecked())
        return G::Trade;
    if (rbCity->isChecked())
        return G::City;
    if (rbProvince->isChecked())
        return G::Province;
    return G::Type;
}

void TFStateCustomType::statClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const CustomerGroups::Grouping g = grouping();
    // Each bound is independent: an unchecked date is passed as a null QDate, so a count can have
    // only a beginning or only an end.
    const QVector<CustomerGroups::Group> groups = CustomerGroups::countBy(DM_ADOConn->ADOConn(), g,
        DE_Begin->isChecked() ? DE_Begin->date() : QDate(), DE_End->isChecked() ? DE_End->date() : QDate(), &error);
    // Restored before the error branch, so that the message box does not appear under the wait
    // cursor; each override needs exactly one restore on every path.
    QApplication::restoreOverrideCursor();
    // A failed count keeps the table as it was.
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    // Removing the rows, unlike clear() on the model, keeps the column headers.
    m_table->removeRows(0, m_table->rowCount());
    const QString caption = CustomerGroups::captionOf(g);
    // The middle column is titled after the grouping. The footer below is set under the same
    // caption, so the two must stay in step.
    m_table->setHorizontalHeaderItem(1, new QStandardItem(caption));
    for (int i = 0; i < groups.size(); ++i) {
        auto* number = new QStandardItem;
        // Stored as an int, not as text, so that the model compares 10 as greater than 9.
        // Numbering starts at 1 in the order the groups arrive.
        number->setData(i + 1, Qt::DisplayRole);
        auto* count = new QStandardItem;
        count->setData(groups[i].count, Qt::DisplayRole);
        count->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        m_table->appendRow({number, new QStandardItem(groups[i].name), count});
    }
    // The caption may differ from the last count's, so the old footers go before new ones are set
    // under the current titles.
    DBGE_List->clearFooters();
    DBGE_List->setFooter(caption, DataGrid::FooterKind::Text, QStringLiteral("总计"));
    DBGE_List->setFooter(QStringLiteral("数量"), DataGrid::FooterKind::Sum, {}, 0);
    DBGE_List->refreshFooter();
    // A count that finds no groups leaves no row to select.
    if (m_table->rowCount() > 0)
        DBGE_List->setCurrentRow(0);
}

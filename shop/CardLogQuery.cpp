/*
 * Queries the member-card log and shows it in a grid with sums and a record count. Both queryClick
 * and the first showEvent build a statement and pass it to list(), which clears the old rows and
 * has the new ones counted and summed; fill() then gives the model the same statement along with
 * those figures. An opener sets the member or calls showAllMembers() before queryClick(), and does
 * so before showing the window if the unfiltered query is to be skipped.
 */
#include "shop/CardLogQuery.h"

#include "platform/CheckedDateEdit.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"
#include "shop/logic/MemberCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFCardLogQuery> FCardLogQuery;

namespace {

// One grid column: its field in the query, its title, and whether it is formatted as money. Titles
// are decoded as UTF-8, field names as Latin-1, so field names must stay within that set.
struct ColumnRule
{
    const char* field;
    const char* title;
    bool money;
};
// The footers: counted with the rows, in one statement.
const QStringList kSumFields
    = {QStringLiteral("CHARGEMONEY"), QStringLiteral("CHARGEBONUS"), QStringLiteral("SALEMONEY")};

const ColumnRule kColumns[] = {
    {"CHARGETYPE", "操作类型", false},
    {"LOGTIME", "操作时间", false},
    {"CUSTOMNO", "客户编号", false},
    {"CUSTOMNAME", "客户姓名", false},
    {"CHARGEMONEY", "金额", true},
    {"CHARGEBONUS", "赠送金额", true},
    {"REMARK", "备注", false},
    {"SALENO", "销售单号", false},
    {"SALEMONEY", "销售金额", true},
    {"CUSTOMSEX", "性别", false},
    {"MOBILENO", "手机号码", false},
    {"CONTACTTEL", "联系电话", false},
    {"USERNAME", "操作员", false},
};

} // namespace

TFCardLogQuery::TFCardLogQuery(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFCardLogQuery"));
    setWindowTitle(QStringLiteral("会员日志查询"));
    FCardLogQuery = this;
    resize(960, 560);
    DE_Begin = new CheckedDateEdit(this);
    DE_Begin->setObjectName(QStringLiteral("DE_Begin"));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    // Both dates are preset to today but unticked, so they do not limit the query until the user
    // ticks them.
    for (CheckedDateEdit* d : {DE_Begin, DE_End}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    auto* query = new QPushButton(QStringLiteral("查询(&S)"), this);
    query->setObjectName(QStringLiteral("btnQuery"));
    query->setDefault(true);
    chkAllCard = new QCheckBox(QStringLiteral("所有会员"), this);
    chkAllCard->setObjectName(QStringLiteral("chkAllCard"));
    connect(query, &QPushButton::clicked, this, &TFCardLogQuery::queryClick);
    // Uses clicked, which a setChecked() call does not emit, so showAllMembers() can tick the box
    // without starting a query.
    connect(chkAllCard, &QCheckBox::clicked, this, &TFCardLogQuery::queryClick);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("操作日期自"), this));
    filters->addWidget(DE_Begin);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(DE_End);
    filters->addWidget(query);
    filters->addWidget(chkAllCard);
    filters->addStretch();

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_Log"));
    for (const ColumnRule& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        m_model->setTitle(field, QString::fromUtf8(c.title));
        if (c.money)
            m_model->setFormat(field, PagedQueryModel::Format::Money);
    }
    // A value that gives no valid moment shows as an empty cell. Month, day and hour carry no
    // leading zero, as in 2024-3-5 9:07.
    m_model->setFormatter(QStringLiteral("LOGTIME"), [](const QVariant& v) {
        const QDateTime moment = DbDates::fromValue(v);
        return moment.isValid() ? moment.toString(QStringLiteral("yyyy-M-d H:mm")) : QString();
    });
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    DBGE_List->setFooterRowCount(1);
    for (const QString& field : kSumFields)
        DBGE_List->setFooter(field, DataGrid::FooterKind::Sum);
    m_report = new GridReport(DBGE_List, QStringLiteral("正在查询，请稍候……"));

    lblRecrdCount = new QLabel(QStringLiteral("记录数："), this);
    lblRecrdCount->setObjectName(QStringLiteral("lblRecrdCount"));
    auto* exportButton = new QPushButton(QStringLiteral("导出(&E)"), this);
    exportButton->setObjectName(QStringLiteral("BB_Export"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    // Keeps these two from becoming the default button when focused, so Enter stays with the query
    // button.
    for (QPushButton* b : {exportButton, closeButton})
        b->setAutoDefault(false);
    connect(exportButton, &QPushButton::clicked, this, &TFCardLogQuery::exportClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblRecrdCount);
    bottom->addStretch();
    bottom->addWidget(exportButton);
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);
}

// The flag tested here is set by list() and never reset, so hiding and showing the window again
// keeps its rows.
void TFCardLogQuery::showEvent(QShowEvent* event)
{
    // Shown before any query: the whole log. An opener's query comes first and is the only one run.
    if (!m_listed)
        list(MemberCard::logSelect({}));
    FormBase::showEvent(event);
}

TFCardLogQuery::~TFCardLogQuery()
{
    if (FCardLogQuery == this)
        FCardLogQuery = nullptr;
}

// Stores the id only; the rows change at the next queryClick().
void TFCardLogQuery::setCustomId(int iCustomId)
{
    gCustomId = iCustomId;
}

void TFCardLogQuery::showAllMembers()
{
    chkAllCard->setChecked(true);
    chkAllCard->setVisible(false);
}

// An unticked date leaves its side of the filter unset. With the all-members box unticked, a
// stored id of 7 filters by 7, and an id of 0 becomes -1, since 0 in the filter would mean
// everyone.
void TFCardLogQuery::queryClick()
{
    MemberCard::LogFilter filter;
    if (DE_Begin->isChecked())
        filter.begin = DE_Begin->date();
    if (DE_End->isChecked())
        filter.end = DE_End->date();
    // Every member only when ticked; a card without customer lists nobody rather than everyone.
    filter.customId = chkAllCard->isChecked() ? 0 : (gCustomId != 0 ? gCustomId : -1);
    list(MemberCard::logSelect(filter));
}

void TFCardLogQuery::list(const MemberCard::Statement& select)
{
    // Set when the query starts, not when it ends, so a window shown while the count is still
    // running does not start a second one.
    m_listed = true;
    // Nothing acts on the rows of the query before while these are counted.
    m_model->clear();
    lblRecrdCount->setText(QStringLiteral("记录数："));
    // Both functions hold their own copy of the statement, as the caller's may be gone when they
    // run. The counting one works on the connection it is handed and touches no widget, because it
    // runs on a worker; a Qt SQL connection may not be shared freely between threads.
    m_report->run(
        ShopContext::db(),
        [select](
            const QSqlDatabase& db) { return ReportResult::countAndSum(db, select.sql, select.values, kSumFields); },
        [this, select](const ReportResult::Counted& counted) { fill(select, counted); });
}

// Receives the finished count, or its error, and loads the rows with the statement that was
// counted.
void TFCardLogQuery::fill(const MemberCard::Statement& select, const ReportResult::Counted& counted)
{
    // The id breaks ties between equal times: of two entries logged at the same moment, 42 comes
    // before 41. The order is set ahead of setQuery() so that it applies to this query.
    m_model->setDefaultOrder(QStringLiteral("LOGTIME DESC, MONEYLOGID DESC"));
    // A failed count skips setQuery() altogether.
    const bool ok = counted.error.isEmpty()
        && m_model->setQuery(ShopContext::db(), select.sql, select.values, QStringLiteral("MONEYLOGID"), counted.rows);
    if (ok) {
        // The sums must reach the model before the footer is refreshed.
        m_model->setKnownTotals(counted.totals);
        DBGE_List->refreshFooter();
    } else {
        // The count's own error takes precedence; without one, it was the model that failed.
        Msg::plain(counted.error.isEmpty() ? m_model->lastError() : counted.error);
    }
    DBGE_List->setColumnHidden(QStringLiteral("MONEYLOGID"), true);
    ColumnFit::fitOnce(DBGE_List);
    lblRecrdCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFCardLogQuery::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
}

/*
 * Lists memo notes in a grid, filtered by eight text boxes and two tickable dates. A search copies
 * the boxes into m_filter, runQuery turns m_filter into a statement with its values, and m_model
 * runs it for the grid to show. Only the find button refreshes m_filter, so the reload after a
 * note is edited repeats the last search even if the boxes have changed since. The grid's
 * layout-changed flag is carried unaltered through each query and decides on closing whether to
 * offer to save the columns.
 */
#include "followup/SearchRemark.h"

#include "core/logic/UnitDM.h"
#include "followup/FollowupLinks.h"
#include "followup/FollowupLists.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/NotProvided.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DatePresets.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// A QPointer, so it turns null by itself when the window it points to is destroyed.
QPointer<TFSearchRemark> FSearchRemark;

namespace {

struct Box
{
    const char* name;
    const char* caption;
};
// The names are also the keys of m_boxes. filterFromBoxes looks them up as literals and
// dereferences the result unchecked, so a name changed here must be changed there too, and
// "edtRemark" in clearClick as well. The order sets the place on the form, four boxes to a row.
const Box kBoxes[]
    = {{"edtRemark", "备注"}, {"edtCompany", "公司名称"}, {"edtName", "客户姓名"}, {"edtSubject", "记录摘要"},
        {"edtProvince", "省份"}, {"edtAddress", "单位地址"}, {"edtCity", "城市"}, {"edtPhone", "手机或电话"}};

const QList<QPair<const char*, const char*>> kColumns
    = {{"recTime", "记录日期"}, {"CustomName", "客户姓名"}, {"CustomCompany", "公司名称"}, {"mobileNo", "手机号码"},
        {"ContactTel", "联系电话"}, {"recSubject", "记录摘要"}, {"recContent", "备注"}, {"CustomNo", "客户编号"},
        {"CompanyAddress", "单位地址"}, {"CustomProvince", "省份"}, {"CustomCity", "城市"}, {"NextContent", "文件"}};

// Auto-default is off so that in a dialog Enter stays with the default button, BB_find, instead of
// going to a focused button made here.
QPushButton* button(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

TFSearchRemark::TFSearchRemark(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchRemark"));
    setWindowTitle(QStringLiteral("备忘记事查询"));

    auto* filters = new QGridLayout;
    int i = 0;
    for (const Box& b : kBoxes) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(b.name));
        m_boxes.insert(edit->objectName(), edit);
        // Each box takes two grid columns, label then edit. For i = 5 (edtAddress) that is row 1,
        // label in column 2 and edit in column 3.
        filters->addWidget(new QLabel(QString::fromUtf8(b.caption), this), i / 4, (i % 4) * 2);
        filters->addWidget(edit, i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    DTPicker_Begin = new CheckedDateEdit(this);
    DTPicker_Begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    DTPicker_End = new CheckedDateEdit(this);
    DTPicker_End->setObjectName(QStringLiteral("DTPicker_End"));
    BB_find = new QPushButton(QStringLiteral("查询"), this);
    BB_find->setObjectName(QStringLiteral("BB_find"));
    BB_find->setDefault(true);
    connect(BB_find, &QPushButton::clicked, this, &TFSearchRemark::BB_findClick);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("记录日期自"), this));
    dates->addWidget(DTPicker_Begin);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(DTPicker_End);
    for (const QString preset : {"今天", "本周", "上周", "本月", "上月", "今年"}) {
        QPushButton* b = button(this, QStringLiteral("btn") + preset, preset);
        connect(b, &QPushButton::clicked, this, [this, preset] { presetClick(preset); });
        dates->addWidget(b);
    }
    QPushButton* clear = button(this, QStringLiteral("btnClear"), QStringLiteral("清空"));
    connect(clear, &QPushButton::clicked, this, &TFSearchRemark::clearClick);
    dates->addWidget(clear);
    dates->addStretch();
    dates->addWidget(BB_find);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_Remark"));
    for (const auto& [field, title] : kColumns)
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    // Shows the date without its time; a value that gives no valid date becomes an empty cell.
    m_model->setFormatter(QStringLiteral("recTime"), [](const QVariant& v) {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.date().toString(ShortDateFormat::get()) : QString();
    });
    m_model->setDefaultOrder(HistoryQueries::memoOrder());
    DBGE_Remark = new DataGrid(this);
    DBGE_Remark->setObjectName(QStringLiteral("DBGE_Remark"));
    DBGE_Remark->setModel(m_model);
    connect(DBGE_Remark, &DataGrid::rowDoubleClicked, this, &TFSearchRemark::openClick);

    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BB_Export = button(this, QStringLiteral("BB_Export"), QStringLiteral("导出(&E)"));
    connect(BB_Export, &QPushButton::clicked, this, &TFSearchRemark::exportClick);
    QPushButton* close = button(this, QStringLiteral("BB_Close"), QStringLiteral("关闭(&X)"));
    // The local button named close hides the member function, hence the explicit this->.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("总共记录数："), this));
    bottom->addWidget(lblCount);
    if (!FollowupLinks::hasMemoEditor()) {
        // Notes open in the memo editor once it is there.
        auto* note = new QLabel(NotProvided::tip(), this);
        note->setObjectName(QStringLiteral("lblNoEditor"));
        bottom->addWidget(note);
    }
    bottom->addStretch();
    bottom->addWidget(BB_Export);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(dates);
    layout->addWidget(DBGE_Remark, 1);
    layout->addLayout(bottom);
    resize(1000, 600);

    // Opening: today in both date boxes without ticks, then every note.
    clearClick();
    // The right works as a prohibition: when L4 is true, export is disabled. It is read once,
    // while the window is built.
    BB_Export->setEnabled(!DM_ADOConn->getRightByL(QStringLiteral("L4")));
    runQuery();
}

TFSearchRemark::~TFSearchRemark() = default;

// A date enters the filter only when its box is ticked, so one, both or neither may be set; an
// unticked one keeps the default of MemoFilter.
HistoryQueries::MemoFilter TFSearchRemark::filterFromBoxes() const
{
    const auto text = [this](const char* name) { return m_boxes.value(QLatin1String(name))->text(); };
    HistoryQueries::MemoFilter f;
    f.remark = text("edtRemark");
    f.company = text("edtCompany");
    f.name = text("edtName");
    f.subject = text("edtSubject");
    f.province = text("edtProvince");
    f.address = text("edtAddress");
    f.city = text("edtCity");
    f.phone = text("edtPhone");
    if (DTPicker_Begin->isChecked())
        f.first = DTPicker_Begin->date();
    if (DTPicker_End->isChecked())
        f.last = DTPicker_End->date();
    return f;
}

void TFSearchRemark::BB_findClick()
{
    m_filter = filterFromBoxes();
    runQuery();
}

// Runs m_filter and then tries to make a note current again: the one with historyId if it is
// listed, otherwise the nearest remaining row to the given one. Returns false after showing the
// model's error.
bool TFSearchRemark::runQuery(int historyId, int row)
{
    // Kept here and put back at the end, so that column work done by the query itself does not
    // make canClose ask about saving.
    const bool layoutChanged = DBGE_Remark->isLayoutChanged();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const HistoryQueries::Statement s = HistoryQueries::memoSearch(m_filter);
    const bool ok = m_model->setQuery(DM_ADOConn->ADOConn(), s.sql, s.values, QStringLiteral("CHistoryID"));
    // Done once, after the first query that succeeds, because the columns are looked up by field
    // name. A failed first query leaves this for the next one. The saved layout is applied last,
    // and later queries leave the user's columns alone.
    if (ok && !m_columnsReady) {
        m_columnsReady = true;
        QHeaderView* header = DBGE_Remark->view()->horizontalHeader();
        for (const QString field : {"CHistoryID", "CustomId"})
            header->setSectionHidden(m_model->columnOfField(field), true);
        DBGE_Remark->view()->setItemDelegateForColumn(m_model->columnOfField(QStringLiteral("recTime")),
            new FollowupLists::DateColumnDelegate(DBGE_Remark, this));
        DBGE_Remark->restoreLayout(AppInfo::appFile(kLayoutFile), kLayoutSection);
    }
    lblCount->setText(QString::number(m_model->rowCount()));
    DBGE_Remark->view()->clearSelection();
    // Clamps to the last row: row 7 with 5 rows left gives 4. An empty list or a negative row
    // gives a negative index, and then no row is made current, whatever historyId is. The search
    // by key runs only when the clamped row holds another note, for example after an edit moved it
    // in the order.
    int at = qMin(row, m_model->rowCount() - 1);
    if (historyId > 0 && at >= 0 && m_model->value(at, QStringLiteral("CHistoryID")).toInt() != historyId) {
        const int found = m_model->findRow(QStringLiteral("CHistoryID"), historyId);
        if (found >= 0)
            at = found;
    }
    if (at >= 0) {
        // NoUpdate moves the current cell without selecting anything, so the selection cleared
        // above stays empty.
        DBGE_Remark->view()->selectionModel()->setCurrentIndex(
            m_model->index(at, DBGE_Remark->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
    }
    // Must match the override set at the top, and comes before the error box so that the message
    // does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    DBGE_Remark->setLayoutChanged(layoutChanged);
    if (!ok)
        Msg::error(m_model->lastError());
    return ok;
}

// An unknown preset changes nothing. Otherwise the search goes through the find button, which is
// what carries the new dates into m_filter.
void TFSearchRemark::presetClick(const QString& preset)
{
    const auto r = DatePresets::range(preset, Clock::today());
    if (!r)
        return;
    DTPicker_Begin->setDate(r->first);
    DTPicker_Begin->setChecked(true);
    DTPicker_End->setDate(r->second);
    DTPicker_End->setChecked(true);
    BB_find->click();
}

// The text in edtRemark is kept on purpose of the condition below, and no query runs: the list and
// m_filter stay as they were until the next search.
void TFSearchRemark::clearClick()
{
    for (CheckedDateEdit* box : {DTPicker_Begin, DTPicker_End}) {
        box->setDate(Clock::today());
        box->setChecked(false);
    }
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.key() != QLatin1String("edtRemark"))
            it.value()->clear();
    }
}

// Does nothing without a valid current row or a memo editor. The key is read before the editor
// opens, and the list is reloaded at that note only when openMemo returns true.
void TFSearchRemark::openClick()
{
    const int row = DBGE_Remark->currentRow();
    if (row < 0 || row >= m_model->rowCount() || !FollowupLinks::hasMemoEditor())
        return;
    const int id = m_model->value(row, QStringLiteral("CHistoryID")).toInt();
    if (FollowupLinks::openMemo(this, id))
        runQuery(id, row);
}

void TFSearchRemark::exportClick()
{
    FollowupLists::exportGrid(this, DBGE_Remark);
}

// Drops changes flagged while the window was being built or laid out earlier, so only those made
// after showing count.
void TFSearchRemark::showEvent(QShowEvent* event)
{
    DBGE_Remark->setLayoutChanged(false);
    FormBase::showEvent(event);
}

// Declining the question discards the new layout but still closes. Saving uses the same file and
// section that runQuery restores from.
bool TFSearchRemark::canClose()
{
    if (DBGE_Remark->isLayoutChanged() && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？")))
        DBGE_Remark->saveLayout(AppInfo::appFile(kLayoutFile), kLayoutSection);
    return true;
}

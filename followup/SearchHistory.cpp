/*
 * Searches contact records by ten text boxes and a date span and shows them in one of two grids,
 * by record date or by reminder date, that share a single paged model. runQuery copies the boxes
 * into m_filter, count has the rows counted in the background, and fill then gives the model its
 * query together with that number. Reloading, deleting the whole list and the print heading work
 * from m_filter, so they fit the last search and not what the boxes hold now. After an edit or a
 * deletion reloadAt repeats the count and returns to about the same row. The grids' layouts are
 * restored after the first successful query and saved at closing if the user agrees.
 */
#include "followup/SearchHistory.h"

#include "core/logic/UnitDM.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/FollowupLists.h"
#include "followup/MySch.h"
#include "followup/SearchRemark.h"
#include "followup/logic/CalendarUpload.h"
#include "followup/logic/ContactRecords.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/NotProvided.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DatePresets.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFSearchHistory> FSearchHistory;

namespace {

// uploadClick compares the configured phone type with this exact text.
const QString kWifiPhones = QStringLiteral("安卓(Wifi)");

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

struct Box
{
    // Serves as the widget's object name and as its key in m_boxes, by which filterFromBoxes finds
    // it again; a name changed here has to change there too.
    const char* name;
    const char* caption;
};
// The boxes in the order their conditions are built.
const Box kBoxes[] = {{"edtNextContent", "提醒内容"}, {"edtCompany", "公司名称"}, {"edtName", "客户姓名"},
    {"edtSubject", "记录摘要"}, {"edtProvince", "省份"}, {"edtAddress", "单位地址"}, {"edtCity", "城市"},
    {"edtWhoDo", "经手人"}, {"edtHowDo", "处理意见"}, {"edtPhone", "手机或电话"}};

// Titles for the fields of both lists, since both use the same model. They are assigned by field
// name, so the order here does not matter.
const QList<QPair<const char*, const char*>> kTitles
    = {{"recTime", "记录日期"}, {"CustomName", "客户姓名"}, {"CustomCompany", "公司名称"}, {"mobileNo", "手机号码"},
        {"ContactTel", "联系电话"}, {"recSubject", "记录摘要"}, {"whoDo", "经手人"}, {"howDo", "处理意见"},
        {"isDone", "已处理"}, {"recContent", "记录内容"}, {"nextTime", "下次联系时间"}, {"NextContent", "下次联系内容"},
        {"CustomNo", "客户编号"}, {"CompanyAddress", "单位地址"}, {"CustomProvince", "省份"}, {"CustomCity", "城市"},
        {"THEDT", "提醒日期"}, {"THETM", "提醒时间"}, {"lastSubject", "上次记录摘要"}, {"lastHowDo", "上次处理意见"},
        {"remindContent", "提醒内容"}};

// The order is that of the columns from left to right. Fields of the query that are not named stay
// hidden until a restored layout says otherwise.
const QStringList kRecordColumns
    = {"recTime", "CustomName", "CustomCompany", "mobileNo", "ContactTel", "recSubject", "whoDo", "howDo", "isDone",
        "recContent", "nextTime", "NextContent", "CustomNo", "CompanyAddress", "CustomProvince", "CustomCity"};
const QStringList kReminderColumns
    = {"THEDT", "THETM", "remindContent", "CustomName", "CustomCompany", "mobileNo", "ContactTel", "lastSubject",
        "lastHowDo", "whoDo", "isDone", "recTime", "CustomNo", "CompanyAddress", "CustomProvince", "CustomCity"};

// These texts are the captions and also the keys handed to DatePresets::range, so a changed
// wording has to be known there too.
const QStringList kRecordPresets = {"今天", "本周", "上周", "本月", "上月", "今年"};
const QStringList kReminderPresets = {"明天", "下周", "下月", "明天及以后"};

// Accepts the forms a flag may be stored in: "true" in either case, 是, or a non-zero number. So 1
// and -1 are done, while 0, an empty or null value and other words are not.
bool isDone(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("是")
        || text.toInt() != 0;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Keeps a focused button from becoming the default one in place of BB_find.
    b->setAutoDefault(false);
    return b;
}

// Shows the columns of one list in its order; the others stay hidden.
void arrangeColumns(DataGrid* grid, const PagedQueryModel* model, const QStringList& fields)
{
    QHeaderView* header = grid->view()->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c)
        header->setSectionHidden(c, true);
    // Counts only the fields found, so a missing one leaves no gap: of A, B and C without B, A
    // goes to place 0 and C to place 1.
    int visual = 0;
    for (const QString& field : fields) {
        const int column = model->columnOfField(field);
        if (column < 0)
            continue;
        // moveSection wants visual positions, and these shift with each move, so the column's
        // present one is asked for anew.
        header->moveSection(header->visualIndex(column), visual++);
        header->setSectionHidden(column, false);
    }
}
} // namespace

TFSearchHistory::TFSearchHistory(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchHistory"));
    setWindowTitle(QStringLiteral("客户交流记录查询"));
    buildUi();

    // Opening: today in both date boxes, not ticked; the record-date list.
    clearClick();
    // clearClick spares edtNextContent, so this loop is what empties it at the opening.
    for (QLineEdit* box : std::as_const(m_boxes))
        box->clear();
    // The user denied "L4" may search, change and delete, but not export or print.
    const bool denied = DM_ADOConn->getRightByL(QStringLiteral("L4"));
    BB_Export->setEnabled(!denied);
    BB_Print->setEnabled(!denied);
    NotProvided::mark(BB_Sms, FollowupLinks::hasSendMessage());
    // The start state matches rbRecordDate being checked: the record grid shows and the reminder
    // presets are off. setReminderView keeps the three in step later.
    DBGE_Remind->hide();
    for (QPushButton* preset : std::as_const(m_reminderPresets))
        preset->setEnabled(false);
    // No search runs at the opening; the model is still empty, so the menu commands start
    // disabled.
    updateCommands();
}

TFSearchHistory::~TFSearchHistory() = default;

void TFSearchHistory::buildUi()
{
    auto* filters = new QGridLayout;
    int i = 0;
    for (const Box& b : kBoxes) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(b.name));
        m_boxes.insert(edit->objectName(), edit);
        // Five boxes to a row, two grid columns each: box 7, edtWhoDo, gets its label in row 1,
        // column 4 and its field in column 5.
        filters->addWidget(new QLabel(QString::fromUtf8(b.caption), this), i / 5, (i % 5) * 2);
        filters->addWidget(edit, i / 5, (i % 5) * 2 + 1);
        ++i;
    }

    rbRecordDate = new QRadioButton(QStringLiteral("按记录日期显示"), this);
    rbRecordDate->setObjectName(QStringLiteral("rbRecordDate"));
    rbRecordDate->setChecked(true);
    rbReminderDate = new QRadioButton(QStringLiteral("按提醒日期显示"), this);
    rbReminderDate->setObjectName(QStringLiteral("rbReminderDate"));
    auto* views = new QButtonGroup(this);
    views->addButton(rbRecordDate);
    views->addButton(rbReminderDate);
    // Listening to one button is enough, as each switch between the two toggles it. Before the
    // window is visible a toggle starts no query.
    connect(rbReminderDate, &QRadioButton::toggled, this, [this](bool on) {
        if (isVisible())
            setReminderView(on);
    });
    lblDate = new QLabel(QStringLiteral("记录日期自"), this);
    DTPicker_Begin = new CheckedDateEdit(this);
    DTPicker_Begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    DTPicker_End = new CheckedDateEdit(this);
    DTPicker_End->setObjectName(QStringLiteral("DTPicker_End"));
    BB_find = new QPushButton(QStringLiteral("查询"), this);
    BB_find->setObjectName(QStringLiteral("BB_find"));
    BB_find->setDefault(true);
    connect(BB_find, &QPushButton::clicked, this, &TFSearchHistory::BB_findClick);

    auto* dates = new QHBoxLayout;
    dates->addWidget(rbRecordDate);
    dates->addWidget(rbReminderDate);
    dates->addSpacing(12);
    dates->addWidget(lblDate);
    dates->addWidget(DTPicker_Begin);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(DTPicker_End);
    dates->addStretch();
    dates->addWidget(BB_find);
    // The date buttons on a row of their own, so that the window fits a small screen.
    auto* presets = new QHBoxLayout;
    for (const QString& preset : kRecordPresets + kReminderPresets) {
        QPushButton* b = button(this, QStringLiteral("btn") + preset, preset);
        connect(b, &QPushButton::clicked, this, [this, preset] { presetClick(preset); });
        presets->addWidget(b);
        // Collected so that setReminderView can switch them on and off together.
        if (kReminderPresets.contains(preset))
            m_reminderPresets << b;
    }
    QPushButton* clear = button(this, QStringLiteral("btnClear"), QStringLiteral("清空"));
    connect(clear, &QPushButton::clicked, this, &TFSearchHistory::clearClick);
    presets->addWidget(clear);
    presets->addStretch();

    // Both grids show this one model, so a single query fills them and row numbers mean the same
    // record in both.
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_His"));
    for (const auto& [field, title] : kTitles)
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    // A missing or unreadable date shows as an empty cell.
    const auto day = [](const QVariant& v) {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.date().toString(ShortDateFormat::get()) : QString();
    };
    m_model->setFormatter(QStringLiteral("recTime"), day);
    m_model->setFormatter(QStringLiteral("THEDT"), day);
    m_model->setFormatter(QStringLiteral("THETM"), [](const QVariant& v) {
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.time().toString(QStringLiteral("H:mm:ss")) : QString();
    });
    m_model->setFormat(QStringLiteral("nextTime"), PagedQueryModel::Format::DateTime);
    m_model->setCheckColumn(QStringLiteral("isDone"), &isDone);
    m_model->setFormatter(QStringLiteral("isDone"),
        [](const QVariant& v) { return isDone(v) ? QStringLiteral("是") : QStringLiteral("否"); });
    // Fits the record-date list the window opens with; runQuery sets the order anew for the list
    // being searched.
    m_model->setDefaultOrder(HistoryQueries::contactOrder(HistoryQueries::DateField::RecordDate));

    m_menu = new QMenu(this);
    N_Edit = m_menu->addAction(QStringLiteral("修改(&E)"), this, &TFSearchHistory::editClick);
    N_Edit->setObjectName(QStringLiteral("N_Edit"));
    N_Delete = m_menu->addAction(QStringLiteral("删除(&D)"), this, &TFSearchHistory::deleteClick);
    N_Delete->setObjectName(QStringLiteral("N_Delete"));
    N_Clear = m_menu->addAction(QStringLiteral("清空(&C)"), this, &TFSearchHistory::clearAllClick);
    N_Clear->setObjectName(QStringLiteral("N_Clear"));

    DBGE_Record = new DataGrid(this);
    DBGE_Record->setObjectName(QStringLiteral("DBGE_Record"));
    DBGE_Remind = new DataGrid(this);
    DBGE_Remind->setObjectName(QStringLiteral("DBGE_Remind"));
    // The rows are counted on a worker; both lists say so meanwhile.
    m_report = new GridReport(DBGE_Record, QStringLiteral("正在查询，请稍候……"));
    m_report->addGrid(DBGE_Remind);
    for (DataGrid* grid : {DBGE_Record, DBGE_Remind}) {
        grid->setModel(m_model);
        // Records not yet handled stand out in red.
        grid->setCellLook([this](int row, int, bool) {
            DataGrid::CellLook look;
            // A record whose flag is empty counts as not handled and is red too.
            if (!isDone(m_model->value(row, QStringLiteral("isDone"))))
                look.foreground = Qt::red;
            return look;
        });
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
            // Brings the entries in line with the present row count just before they are seen.
            updateCommands();
            m_menu->popup(grid->view()->viewport()->mapToGlobal(at));
        });
        connect(grid, &DataGrid::rowDoubleClicked, this, &TFSearchHistory::editClick);
    }

    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* note = new QLabel(QStringLiteral("红色标示为未处理的记录"), this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    BB_Edit = button(this, QStringLiteral("BB_Edit"), QStringLiteral("修改(&E)"));
    BB_Delete = button(this, QStringLiteral("BB_Delete"), QStringLiteral("删除(&D)"));
    BB_Sms = button(this, QStringLiteral("BB_Sms"), QStringLiteral("发短信(&S)"));
    BB_Upload = button(this, QStringLiteral("BB_Upload"), QStringLiteral("上传到手机(Wifi)"));
    BB_Export = button(this, QStringLiteral("BB_Export"), QStringLiteral("导出(&E)"));
    BB_Print = button(this, QStringLiteral("BB_Print"), QStringLiteral("打印(&P)"));
    QPushButton* remark = button(this, QStringLiteral("BB_Remark"), QStringLiteral("查询备忘记事"));
    QPushButton* close = button(this, QStringLiteral("BB_Close"), QStringLiteral("关闭(&X)"));
    connect(BB_Edit, &QPushButton::clicked, this, &TFSearchHistory::editClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFSearchHistory::deleteClick);
    connect(BB_Sms, &QPushButton::clicked, this, &TFSearchHistory::smsClick);
    connect(BB_Upload, &QPushButton::clicked, this, &TFSearchHistory::uploadClick);
    connect(BB_Export, &QPushButton::clicked, this, &TFSearchHistory::exportClick);
    connect(BB_Print, &QPushButton::clicked, this, &TFSearchHistory::printClick);
    connect(remark, &QPushButton::clicked, this, &TFSearchHistory::remarkClick);
    // The this-> is needed: the local button named close hides the method of that name.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("总共记录数："), this));
    bottom->addWidget(lblCount);
    bottom->addWidget(note);
    bottom->addStretch();
    for (QPushButton* b : {BB_Edit, BB_Delete, BB_Sms, BB_Upload, BB_Export, BB_Print, remark, close})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(dates);
    layout->addLayout(presets);
    layout->addWidget(DBGE_Record, 1);
    layout->addWidget(DBGE_Remind, 1);
    layout->addLayout(bottom);
    resize(1100, 640);
}

DataGrid* TFSearchHistory::shownGrid() const
{
    return isReminderView() ? DBGE_Remind : DBGE_Record;
}

bool TFSearchHistory::isReminderView() const
{
    return rbReminderDate->isChecked();
}

// Turns the boxes into a filter without touching m_filter. A date box that is not ticked leaves
// its end of the span unset, whatever day it displays.
HistoryQueries::ContactFilter TFSearchHistory::filterFromBoxes() const
{
    // The name has to be one from kBoxes: value() gives a null pointer for an unknown key, and it
    // is dereferenced here.
    const auto text = [this](const char* name) { return m_boxes.value(QLatin1String(name))->text(); };
    HistoryQueries::ContactFilter f;
    f.nextContent = text("edtNextContent");
    f.company = text("edtCompany");
    f.name = text("edtName");
    f.subject = text("edtSubject");
    f.province = text("edtProvince");
    f.address = text("edtAddress");
    f.city = text("edtCity");
    f.whoDo = text("edtWhoDo");
    f.howDo = text("edtHowDo");
    f.phone = text("edtPhone");
    f.dateField = isReminderView() ? HistoryQueries::DateField::ReminderDate : HistoryQueries::DateField::RecordDate;
    if (DTPicker_Begin->isChecked())
        f.first = DTPicker_Begin->date();
    if (DTPicker_End->isChecked())
        f.last = DTPicker_End->date();
    return f;
}

void TFSearchHistory::BB_findClick()
{
    runQuery();
}

// Starts a fresh search and drops the user's sorting. The rows arrive later, through count and
// fill, so the result says nothing about whether the query succeeded.
bool TFSearchHistory::runQuery()
{
    m_filter = filterFromBoxes();
    // Section -1 removes the sort arrow from both headers, to match the sorting that is dropped in
    // the model next.
    for (DataGrid* grid : {DBGE_Record, DBGE_Remind})
        grid->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->sortByField(QString(), Qt::AscendingOrder);
    m_model->setDefaultOrder(HistoryQueries::contactOrder(m_filter.dateField));
    count();
    return true;
}

void TFSearchHistory::count(int historyId, int row)
{
    // A copy, because the counting runs away from the window's thread while m_filter may be
    // replaced by a new search.
    const HistoryQueries::ContactFilter filter = m_filter;
    // The first function does the counting on the connection it is handed and touches neither the
    // window nor its members; the second gets the result and may use them.
    m_report->run(
        db(),
        [filter](const QSqlDatabase& own) {
            QString error;
            const int rows = HistoryQueries::countContacts(own, filter, &error);
            return std::pair {rows, error};
        },
        [this, historyId, row](const std::pair<int, QString>& counted) {
            fill(counted.first, counted.second, historyId, row);
        });
}

// Takes the counted rows, or -1 or less with an error, and fills the list. With a row of 0 or more
// it also puts the cursor back: on the record historyId if that can be found, otherwise at that
// position.
void TFSearchHistory::fill(int rows, const QString& error, int historyId, int row)
{
    // Widths the query changes are no layout change of the user's.
    const bool recordChanged = DBGE_Record->isLayoutChanged();
    const bool reminderChanged = DBGE_Remind->isLayoutChanged();
    m_querying = true;
    // Built from the filter, not read back from the model. If the count failed, the next statement
    // does not reach setQuery and the model keeps what it had.
    const HistoryQueries::Statement s = HistoryQueries::contactSearch(m_filter);
    // The order of the list stays (a sorted column included).
    const bool ok = rows >= 0 && m_model->setQuery(db(), s.sql, s.values, QStringLiteral("CHistoryID"), rows);
    // The columns can be looked up by field only once a query has succeeded, so arranging them
    // waits until then.
    if (ok && !m_columnsReady)
        prepareColumns();
    afterQuery();
    if (row >= 0) {
        // Keeps the position inside the list: after the last of 10 rows, row 9, is deleted, 9 rows
        // remain and it becomes 8. An empty list gives -1.
        int at = qMin(row, m_model->rowCount() - 1);
        // The list is searched for the key only if the old position now holds another record, for
        // instance because an edit changed its place in the order. If the record no longer matches
        // the filter, the position stands.
        if (historyId > 0 && at >= 0 && m_model->value(at, QStringLiteral("CHistoryID")).toInt() != historyId) {
            const int found = m_model->findRow(QStringLiteral("CHistoryID"), historyId);
            if (found >= 0)
                at = found;
        }
        for (DataGrid* grid : {DBGE_Record, DBGE_Remind})
            grid->setCurrentRow(at);
    }
    m_querying = false;
    // Puts back the flags saved at the top, so canClose asks about the user's own changes alone.
    DBGE_Record->setLayoutChanged(recordChanged);
    DBGE_Remind->setLayoutChanged(reminderChanged);
    // A negative count carries its own error text; otherwise the query itself failed and the model
    // knows why.
    if (!ok)
        Msg::error(rows < 0 ? error : m_model->lastError());
}

void TFSearchHistory::prepareColumns()
{
    // Set at once, so this runs a single time per window and later searches keep the columns as
    // the user has arranged them.
    m_columnsReady = true;
    arrangeColumns(DBGE_Record, m_model, kRecordColumns);
    arrangeColumns(DBGE_Remind, m_model, kReminderColumns);
    DBGE_Record->view()->setItemDelegateForColumn(
        m_model->columnOfField(QStringLiteral("recTime")), new FollowupLists::DateColumnDelegate(DBGE_Record, this));
    DBGE_Remind->view()->setItemDelegateForColumn(
        m_model->columnOfField(QStringLiteral("THEDT")), new FollowupLists::DateColumnDelegate(DBGE_Remind, this));
    // Comes after the default arrangement, so that a saved layout overrides it. The two grids use
    // separate files and the same section name.
    DBGE_Record->restoreLayout(AppInfo::appFile(kRecordLayout), kLayoutSection);
    DBGE_Remind->restoreLayout(AppInfo::appFile(kReminderLayout), kLayoutSection);
}

void TFSearchHistory::afterQuery()
{
    lblCount->setText(QString::number(m_model->rowCount()));
    // Both grids are set, the hidden one included, so that it has a current row when it is shown.
    for (DataGrid* grid : {DBGE_Record, DBGE_Remind}) {
        grid->view()->clearSelection();
        if (m_model->rowCount() > 0) {
            // NoUpdate makes the first row current without selecting it. The cell lies in the
            // first visible column, or in column 0 if there is none.
            grid->view()->selectionModel()->setCurrentIndex(
                m_model->index(0, grid->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
        }
    }
    updateCommands();
}

// Switches the menu entries only. The buttons stay enabled, so editClick and deleteClick check for
// a row themselves.
void TFSearchHistory::updateCommands()
{
    const bool rows = m_model->rowCount() > 0;
    N_Edit->setEnabled(rows);
    N_Delete->setEnabled(rows);
    N_Clear->setEnabled(rows);
}

// The key of the current row in the grid being shown, or 0 without one; callers take 0 or less as
// nothing to do.
int TFSearchHistory::currentKey() const
{
    const int row = shownGrid()->currentRow();
    return row < 0 || row >= m_model->rowCount() ? 0 : m_model->value(row, QStringLiteral("CHistoryID")).toInt();
}

// Works from both sides: from the radio button, which is already switched by then, and from code,
// where the button has to follow without its signal starting a second query.
void TFSearchHistory::setReminderView(bool reminderView)
{
    if (rbReminderDate->isChecked() != reminderView) {
        // The radio button calls back here while visible.
        const QSignalBlocker block(rbReminderDate);
        (reminderView ? rbReminderDate : rbRecordDate)->setChecked(true);
    }
    lblDate->setText(reminderView ? QStringLiteral("提醒日期自") : QStringLiteral("记录日期自"));
    DBGE_Remind->setVisible(reminderView);
    DBGE_Record->setVisible(!reminderView);
    for (QPushButton* preset : std::as_const(m_reminderPresets))
        preset->setEnabled(reminderView);
    // The lists differ in the date the filter applies to as well as in their columns, so a switch
    // needs a new search.
    runQuery();
}

void TFSearchHistory::presetClick(const QString& preset)
{
    // A text without a range changes nothing and starts no search.
    const auto r = DatePresets::range(preset, Clock::today());
    if (!r)
        return;
    DTPicker_Begin->setDate(r->first);
    DTPicker_Begin->setChecked(true);
    // A range without an end shows the start day in the second box but leaves it unticked, so
    // filterFromBoxes sets no last day and the search stays open-ended.
    DTPicker_End->setDate(r->second.isValid() ? r->second : r->first);
    DTPicker_End->setChecked(r->second.isValid());
    BB_find->click();
}

// Resets the boxes only: the rows on show and m_filter stay until the next search.
void TFSearchHistory::clearClick()
{
    for (CheckedDateEdit* box : {DTPicker_Begin, DTPicker_End}) {
        box->setDate(Clock::today());
        box->setChecked(false);
    }
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        // The reminder text survives this command; the constructor empties it separately.
        if (it.key() != QLatin1String("edtNextContent"))
            it.value()->clear();
    }
}

void TFSearchHistory::reloadAt(int historyId, int row)
{
    // A negative row is raised to 0, because fill takes a negative one as having no place to
    // return to. The search is that of m_filter, and the user's sorting is kept.
    count(historyId, std::max(row, 0));
}

void TFSearchHistory::editClick()
{
    DataGrid* grid = shownGrid();
    // Row and key are taken before the editor opens, so that the reload aims at the record that
    // was edited.
    const int row = grid->currentRow();
    const int id = currentKey();
    if (id <= 0)
        return;
    auto* editor = new TFEditHis(this);
    editor->setWindowTitle(QStringLiteral("客户交流记录编辑"));
    // The record could not be loaded into the editor, which is therefore not shown and has to be
    // deleted here; as a child it would otherwise stay until the window goes.
    if (!editor->EditState(id)) {
        delete editor;
        return;
    }
    if (editor->ShowModal() == mrOk)
        reloadAt(id, row);
}

void TFSearchHistory::deleteClick()
{
    DataGrid* grid = shownGrid();
    grid->view()->setFocus();
    if (grid->currentRow() < 0 || m_model->rowCount() == 0)
        return;
    QList<int> rows = FollowupLists::selectedRows(grid);
    if (rows.isEmpty())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    deleteRows(rows);
}

void TFSearchHistory::clearAllClick()
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    // Selects the rows before the question, so the user sees what it is about; they stay selected
    // if the answer is no.
    shownGrid()->selectAllRows();
    if (!Msg::questionDefaultNo(QStringLiteral("确定要删除列表中全部%1条交流记录吗？\r\n删除后无法恢复。").arg(count)))
        return;
    QList<int> all;
    all.reserve(count);
    // Lists rows 0 to count - 1, which makes deleteRows recognise the whole list and delete by
    // query.
    for (int row = 0; row < count; ++row)
        all << row;
    deleteRows(all);
}

// Deletes the records of these rows and reloads the list. There has to be at least one row, since
// the first is read at the end; both callers return early without one.
bool TFSearchHistory::deleteRows(const QList<int>& rows)
{
    CalendarAccess calendar;
    QString error;
    int removed = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    // With 500 rows found, a list of 500 is deleted through the query, while 499 are deleted by
    // their keys. The comparison relies on no row being listed twice.
    if (rows.size() == m_model->rowCount()) {
        // The whole list: its query names the keys, so none is read into the window.
        const HistoryQueries::Statement s = HistoryQueries::contactSearch(m_filter);
        ok = ContactRecords::removeFound(db(), calendar.store(),
            QStringLiteral("select CHistoryID from (") + s.sql + ')', s.values, &removed, &error);
    } else {
        const QList<int> keys = FollowupLists::keysOf(m_model, rows, QStringLiteral("CHistoryID"));
        ok = ContactRecords::removeMany(db(), calendar.store(), keys, &removed, &error);
    }
    // Restored before the outcome is looked at, so the wait cursor does not hang over the error
    // message.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return false;
    }
    FollowupLinks::contactsChanged();
    // Key 0 means going by position alone, as the record is gone: if the deleted rows began at 3,
    // the cursor returns to row 3, which now holds a following record, or to the last row.
    reloadAt(0, rows.first());
    return true;
}

void TFSearchHistory::smsClick()
{
    const int row = shownGrid()->currentRow();
    // Without a current row the number is empty, and the message window is still asked for.
    const QString number = row >= 0 && row < m_model->rowCount()
        ? m_model->value(row, QStringLiteral("mobileNo")).toString()
        : QString();
    FollowupLinks::sendMessage(this, QString(), number, QString());
}

// Goes through its conditions in turn, each with its own message: a current record, the phone
// type, a phone connected, a phone chosen, and a next contact with time and text. Only then is the
// entry built and sent; the result arrives in the callback.
void TFSearchHistory::uploadClick()
{
    // One upload at a time: the flag is cleared by the callback of the running one.
    if (m_uploading)
        return;
    shownGrid()->view()->setFocus();
    const int id = currentKey();
    if (id <= 0)
        return;
    if (DM_ADOConn->getMobileType() != kWifiPhones) {
        Msg::warning(QStringLiteral("安卓Wifi连接才可以直接拨号。"));
        return;
    }
    CalendarUpload* link = CalendarUpload::instance();
    if (link && !link->handshakeOk()) {
        // The phones get 800 ms to answer a new handshake; their answers come in meanwhile.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        link->startHandshake();
        // The loop below handles other events too, and one of them may destroy the window; the
        // pointer then turns null and no member is touched any more.
        const QPointer<TFSearchHistory> self(this);
        // Eight waits of 100 ms make up the 800 ms. The state is tested between them, so an answer
        // after 250 ms ends the loop at about 300.
        for (int i = 0; i < 8 && !link->handshakeOk(); ++i) {
            QEventLoop wait;
            QTimer::singleShot(100, &wait, &QEventLoop::quit);
            wait.exec();
        }
        // Done before the check for the window, because the override cursor belongs to the
        // application and has to be taken back either way.
        QApplication::restoreOverrideCursor();
        if (!self)
            return;
    }
    if (!link || !link->handshakeOk()) {
        Msg::warning(QStringLiteral("没有手机通过wifi连接到PC。"));
        return;
    }
    QString error;
    const QStringList phones = link->onlinePhones(&error);
    if (!error.isEmpty()) {
        Msg::error(QStringLiteral("Error Code 10059:") + error);
        return;
    }
    // A single phone is taken without asking and several are offered for choice. None gives an
    // empty text, which is refused further down.
    const QString phone = phones.size() == 1 ? phones.first()
        : phones.isEmpty()                   ? QString()
                                             : FollowupLinks::choosePhone(this, phones);
    ContactRecords::Record record;
    // Read from the database and not from the list, whose row may be out of date. A failure
    // without an error text means that the record is no longer there.
    if (!ContactRecords::loadRecord(db(), id, &record, &error)) {
        Msg::error(error.isEmpty() ? QStringLiteral("这条交流记录已被删除。") : error);
        return;
    }
    if (phone.isEmpty()) {
        Msg::warning(QStringLiteral("请选择上传的手机。"));
        return;
    }
    if (!record.nextTime.isValid()) {
        Msg::warning(QStringLiteral("您没有填写下次联系日期，无法上传。"));
        return;
    }
    if (record.nextContent.isEmpty()) {
        Msg::warning(QStringLiteral("您没有填写下次联系内容，无法上传。"));
        return;
    }
    CalendarUpload::CalendarEntry entry;
    entry.phone = phone;
    entry.title = record.nextContent;
    entry.description = link->contactSummary(record, record.customId);
    entry.start = record.nextTime;
    // The entry lasts 1800 seconds, half an hour: a contact at 14:00 ends at 14:30.
    entry.end = record.nextTime.addSecs(1800);
    // A time of exactly 0:00 is taken as a date without a time and makes an all-day entry.
    entry.allDay = record.nextTime.time() == QTime(0, 0);
    // Flag, button and cursor are set before the call and undone together in the callback.
    // Meanwhile canClose refuses to close the window.
    m_uploading = true;
    BB_Upload->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    link->uploadReminder(entry, this, [this](bool ok, const QString& failure) {
        QApplication::restoreOverrideCursor();
        m_uploading = false;
        BB_Upload->setEnabled(true);
        if (ok)
            Msg::info(QStringLiteral("上传到手机完成。"));
        else
            Msg::warning(QStringLiteral("上传到手机出错：") + failure);
    });
}

void TFSearchHistory::exportClick()
{
    // Exports from the record-date grid whichever list is shown; as both use one model, the rows
    // are those of the current list.
    FollowupLists::exportGrid(this, DBGE_Record);
}

void TFSearchHistory::printClick()
{
    // The dates in the heading come from m_filter, so they match the rows printed even if the date
    // boxes have been changed since the search.
    DBGE_Record->printPreview(
        FollowupLists::printHeading(QStringLiteral("客户交流记录"), m_filter.first, m_filter.last));
}

void TFSearchHistory::remarkClick()
{
    auto* remarks = new TFSearchRemark(this);
    remarks->ShowModal();
}

void TFSearchHistory::showEvent(QShowEvent* event)
{
    // Whatever happened to the columns before the window is shown does not count as a change by
    // the user, so canClose will not ask about it.
    DBGE_Record->setLayoutChanged(false);
    DBGE_Remind->setLayoutChanged(false);
    FormBase::showEvent(event);
}

bool TFSearchHistory::canClose()
{
    // The upload's answer is awaited.
    if (m_uploading)
        return false;
    // One question covers both grids: on yes both layouts are saved even if just one changed, on
    // no the window closes without saving.
    if ((DBGE_Record->isLayoutChanged() || DBGE_Remind->isLayoutChanged())
        && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？"))) {
        DBGE_Record->saveLayout(AppInfo::appFile(kRecordLayout), kLayoutSection);
        DBGE_Remind->saveLayout(AppInfo::appFile(kReminderLayout), kLayoutSection);
    }
    return true;
}

/*
 * Shows the call records in a filtered grid and runs the commands that act on them. The filter
 * boxes become a CallLogQueries filter, openList turns it into a statement and has the rows
 * counted on a worker, and fillList then gives the statement and the count to the paged model.
 * m_filter keeps the filter last opened, so a delete can list the same calls again and a customer
 * restriction outlives a new query. Menu commands read the current row through currentValue,
 * hidden columns included. Downloads from a phone are turned into PhoneImports calls, written by
 * storeCalls and followed by a fresh list.
 */
#include "messaging/SearchTel.h"

#include "core/logic/PhoneNumbers.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "messaging/PhoneTransferSteps.h"
#include "messaging/PlayOgg.h"
#include "messaging/SelectDownDate.h"
#include "messaging/SmsState.h"
#include "messaging/logic/ModemStore.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/PhoneRecords.h"
#include "messaging/logic/TelRecords.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"
#include "platform/logic/WorkerJob.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// Set by the constructor. Being a QPointer, it turns null by itself when the window is destroyed,
// so users must test it before each use.
QPointer<TFSearchTel> FSearchTel;

namespace {

// Joined to the application path: fillList restores the grid's layout from this file and section,
// and canClose saves it there. Both sides must keep using the same pair.
const QString kLayoutFile = QStringLiteral("GLTelList.ini");
const QString kLayoutSection = QStringLiteral("Sec_tel");
const QString kMissed = QStringLiteral("未接手机来电");
// These texts are data as well as labels: filter() passes the chosen one on as the kind to query.
// The last entry has the same wording as kMissed, which the cell colours compare with the CallKind
// column.
const QStringList kKinds = {QStringLiteral("所有"), QStringLiteral("来电"), QStringLiteral("去电"),
    QStringLiteral("座机来电"), QStringLiteral("手机来电"), QStringLiteral("座机去电"), QStringLiteral("手机去电"),
    QStringLiteral("未接手机来电")};

/** The call records with the downloaded calls that have no recording in bold. */
class CallLogModel : public PagedQueryModel
{
public:
    using PagedQueryModel::PagedQueryModel;

    // Replaces the font role alone; the other roles, and the font of other rows, still come from
    // the paged model.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::FontRole && fromPhoneWithoutRecording(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return PagedQueryModel::data(index, role);
    }

    // Both the bold font here and the red text set in buildWindow depend on this test. FromPhone
    // is compared as text, so a value other than "1", an empty one included, counts as not
    // downloaded.
    bool fromPhoneWithoutRecording(int row) const
    {
        return value(row, QStringLiteral("FileName")).toString().isEmpty()
            && value(row, QStringLiteral("FromPhone")).toString() == QLatin1String("1");
    }
};

// Qt numbers the days from Monday 1 to Sunday 7. A Wednesday gives 1 - 3 = -2 days, a Sunday 1 - 7
// = -6, and a Monday stays where it is.
QDate mondayOf(const QDate& day)
{
    return day.addDays(1 - day.dayOfWeek());
}

// Builds the set from city.xml in the application path on each call; nothing is cached here, so
// storeCalls builds it anew for every download.
PhoneNumbers::AreaCodeSet areaCodes()
{
    return PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
}

} // namespace

// The order matters: buildWindow creates the grid that GridReport is given, and openList needs
// both m_counting and the widgets. The empty filter makes the window start with the unrestricted
// list.
TFSearchTel::TFSearchTel(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchTel"));
    setWindowTitle(QStringLiteral("来去电查询"));
    FSearchTel = this;
    buildWindow();
    m_counting = new GridReport(DBGE_List, QStringLiteral("正在查询，请稍候……"));
    openList({});
}

TFSearchTel::~TFSearchTel() = default;

// Creates the widgets, the model and the menu and wires their signals, but runs no query. The
// model is not attached to the grid here; fillList does that on its first run.
void TFSearchTel::buildWindow()
{
    resize(980, 600);
    pnlFilter = new QWidget(this);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    auto* filters = new QGridLayout(pnlFilter);
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::returnPressed, this, &TFSearchTel::queryClick);
        return e;
    };
    dtpBegin = new CheckedDateEdit(this);
    dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    dtpEnd = new CheckedDateEdit(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    // Both dates start at today but unchecked, and filter() ignores an unchecked date, so the
    // first queries have no time limit.
    for (CheckedDateEdit* d : {dtpBegin, dtpEnd}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    cbbFromTo = new QComboBox(this);
    cbbFromTo->setObjectName(QStringLiteral("cbbFromTo"));
    cbbFromTo->addItems(kKinds);
    // Index -1 means no choice: filter() then sends an empty kind. The recording box below works
    // alike, its empty text matching neither "是" nor "否", so both flags stay false.
    cbbFromTo->setCurrentIndex(-1);
    cbbIsRecord = new QComboBox(this);
    cbbIsRecord->setObjectName(QStringLiteral("cbbIsRecord"));
    cbbIsRecord->addItems({QStringLiteral("是"), QStringLiteral("否")});
    cbbIsRecord->setCurrentIndex(-1);
    edtTel = edit("edtTel");
    edtName = edit("edtName");
    edtCompany = edit("edtCompany");
    edtSummary = edit("edtSummary");
    edtCity = edit("edtCity");
    edtProvince = edit("edtProvince");

    const std::pair<const char*, QWidget*> boxes[] = {
        {"通话时间：", dtpBegin},
        {"至", dtpEnd},
        {"通话方向：", cbbFromTo},
        {"是否录音：", cbbIsRecord},
        {"电话号码：", edtTel},
        {"客户姓名：", edtName},
        {"公司名称：", edtCompany},
        {"通话摘要：", edtSummary},
        {"城市：", edtCity},
        {"省份：", edtProvince},
    };
    int i = 0;
    for (const auto& [label, box] : boxes) {
        // Four label and box pairs fit in a grid row, each pair taking two columns. The sixth box,
        // i = 5, lands in row 1 with its label in column 2 and the box in column 3. Ten boxes fill
        // rows 0 to 2, which leaves row 3 for the buttons.
        filters->addWidget(new QLabel(QString::fromUtf8(label), pnlFilter), i / 4, (i % 4) * 2);
        filters->addWidget(box, i / 4, (i % 4) * 2 + 1);
        ++i;
    }

    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        // Enter in a text box already runs the query through returnPressed. An auto-default button
        // in a dialog could react to the same key.
        b->setAutoDefault(false);
        return b;
    };
    BB_Query = button("BB_Query", "查询(&F)");
    BB_Clear = button("BB_Clear", "清除(&C)");
    SB_Today = button("SB_Today", "今天");
    SB_Week = button("SB_Week", "本周");
    SB_LastWeek = button("SB_LastWeek", "上周");
    SB_Month = button("SB_Month", "本月");
    SB_LastMonth = button("SB_LastMonth", "上月");
    BB_Print = button("BB_Print", "打印(&P)");
    auto* commands = new QHBoxLayout;
    for (QPushButton* b : {BB_Query, BB_Clear, SB_Today, SB_Week, SB_LastWeek, SB_Month, SB_LastMonth, BB_Print})
        commands->addWidget(b);
    commands->addStretch();
    filters->addLayout(commands, 3, 0, 1, 8);

    connect(BB_Query, &QPushButton::clicked, this, &TFSearchTel::queryClick);
    connect(BB_Clear, &QPushButton::clicked, this, &TFSearchTel::clearClick);
    connect(SB_Today, &QPushButton::clicked, this, [this] { setPeriod(Period::Today); });
    connect(SB_Week, &QPushButton::clicked, this, [this] { setPeriod(Period::ThisWeek); });
    connect(SB_LastWeek, &QPushButton::clicked, this, [this] { setPeriod(Period::LastWeek); });
    connect(SB_Month, &QPushButton::clicked, this, [this] { setPeriod(Period::ThisMonth); });
    connect(SB_LastMonth, &QPushButton::clicked, this, [this] { setPeriod(Period::LastMonth); });
    connect(BB_Print, &QPushButton::clicked, this, &TFSearchTel::printList);
    // Closing the kind list or a date box runs the query.
    connect(cbbFromTo, &QComboBox::activated, this, &TFSearchTel::queryClick);
    for (CheckedDateEdit* d : {dtpBegin, dtpEnd})
        connect(d, &CheckedDateEdit::edited, this, &TFSearchTel::queryClick);

    m_model = new CallLogModel(this);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Takes a pointer to a member function without arguments, so a command added to this menu
    // needs a slot of that form.
    const auto action = [this](const char* name, const char* text, void (TFSearchTel::*slot)()) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N_View = action("N_View", "查看客户资料(&V)", &TFSearchTel::viewCustomer);
    N_Add = action("N_Add", "新增客户资料(&A)", &TFSearchTel::addCustomer);
    N_Play = action("N_Play", "播放录音(&P)", &TFSearchTel::playRecording);
    m_deleteSeparator = PopupMenu1->addSeparator();
    N_Delete = action("N_Delete", "删除(&D)", &TFSearchTel::deleteRecords);
    PopupMenu1->addSeparator();
    N_Summary = action("N_Summary", "修改通话摘要", &TFSearchTel::editSummary);
    PopupMenu1->addSeparator();
    N_DownWifi = action("N_DownWifi", "下载手机通话记录(WIFI)", &TFSearchTel::downloadWifi);
    N_DownCom = action("N_DownCom", "下载手机通话记录(&D)", &TFSearchTel::downloadSerial);
    N_DownCom->setVisible(false);
    // A true answer for "L1" takes the delete command away. Its separator is hidden with it, so
    // that two separators don't end up side by side.
    const bool mayDelete = !(DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L1")));
    N_Delete->setVisible(mayDelete);
    m_deleteSeparator->setVisible(mayDelete);
    // The enabled states are worked out each time the menu opens, because the current row may have
    // changed since.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TFSearchTel::applyMenuState);
    QTableView* view = DBGE_List->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        view->setFocus();
        // A table view reports the position in viewport coordinates. Mapping it from the view
        // itself would shift the menu by the size of the headers.
        PopupMenu1->popup(view->viewport()->mapToGlobal(at));
    });

    // A selected row keeps the default look so that its text stays readable on the selection
    // colour. Otherwise a recording gives dark red, a missed call downloaded from the phone gives
    // bright red, and the rest is black. The cast to CallLogModel holds because buildWindow
    // creates m_model as one; replacing the model class means changing this too.
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (selected)
            return look;
        look.foreground = Qt::black;
        if (!m_model->value(row, QStringLiteral("FileName")).toString().isEmpty())
            look.foreground = QColor(0x80, 0, 0);
        else if (static_cast<CallLogModel*>(m_model)->fromPhoneWithoutRecording(row)
            && m_model->value(row, QStringLiteral("CallKind")).toString() == kMissed)
            look.foreground = Qt::red;
        return look;
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlFilter);
    layout->addWidget(DBGE_List, 1);
    layout->addWidget(lblCount);
}

// Everything that changes the list comes through here, apart from the refresh after a summary
// edit. The filter is stored before the count starts, so deleteRecords and filter() already see
// the new one while the worker runs.
void TFSearchTel::openList(const CallLogQueries::Filter& filter)
{
    m_filter = filter;
    const CallLogQueries::Statement s = CallLogQueries::select(filter);
    // Counted on a worker while the list says so; nothing acts on the rows of the query before meanwhile.
    if (DBGE_List->model() == m_model)
        m_model->clear();
    lblCount->setText(QStringLiteral("记录数："));
    // The lambdas hold their own copy of the statement, since openList returns before the count is
    // done. The worker is handed a connection of its own because Qt allows a database connection
    // to be used only in the thread that created it.
    m_counting->run(
        DM_ADOConn->ADOConn(),
        [s](const QSqlDatabase& own) { return ReportResult::countAndSum(own, s.sql, s.values, {}); },
        [this, s](const ReportResult::Counted& counted) { fillList(s, counted.rows, counted.error); });
}

// Receives the count for the statement openList built. A negative count means that counting
// failed: the query is then not run and the text to show is the worker's error. With a count of 0
// or more the query runs, and a failure there is reported from the model's lastError.
void TFSearchTel::fillList(const CallLogQueries::Statement& s, int rows, const QString& error)
{
    m_model->setDefaultOrder(CallLogQueries::kOrder);
    const bool ok
        = rows >= 0 && m_model->setQuery(DM_ADOConn->ADOConn(), s.sql, s.values, QStringLiteral("TelRecordID"), rows);
    // True only on the first fill. Titles, hidden columns and the saved layout are set up once, so
    // later queries keep the widths and order the user has arranged since.
    if (DBGE_List->model() != m_model) {
        const std::pair<const char*, const char*> titles[] = {
            {"CallKind", "通话方向"},
            {"CallNumber", "电话号码"},
            {"CallTime", "通话开始时间"},
            {"CustomName", "客户姓名"},
            {"CustomPosition", "职务"},
            {"CustomCompany", "公司名称"},
            {"CompanyAddress", "单位地址"},
            {"CustomProvince", "省份"},
            {"CustomCity", "城市"},
            {"Summary", "通话摘要"},
            {"RecordTime", "录音时长"},
            {"FileName", "录音文件"},
        };
        for (const auto& [field, title] : titles)
            m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
        m_model->setFormat(QStringLiteral("CallTime"), PagedQueryModel::Format::DateTime);
        DBGE_List->setModel(m_model);
        // Hidden but still queried: the commands and the cell colours read these fields by name.
        // Dropping one from the select would break deleting, adding a customer or the marking of
        // downloaded calls.
        for (const char* hidden : {"TelRecordID", "TelCustomId", "FromPhone", "AreaCode", "Landline", "Mobile"})
            DBGE_List->setColumnHidden(QLatin1String(hidden), true);
        const QString layout = DM_ADOConn->getApplicationPath() + kLayoutFile;
        if (QFile::exists(layout))
            DBGE_List->restoreLayout(layout, kLayoutSection);
        // Setting up the columns is not a change by the user. Without this reset canClose could
        // ask to save a layout nobody touched.
        DBGE_List->setLayoutChanged(false);
    }
    if (!ok)
        Msg::error(rows < 0 ? error : m_model->lastError());
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

// Reads the boxes as they stand now, which may differ from the filter the list was opened with.
// The customer id has no box and is carried over from m_filter, so a window opened by showSomeone
// stays with that customer when a query is run.
CallLogQueries::Filter TFSearchTel::filter() const
{
    CallLogQueries::Filter f;
    if (dtpBegin->isChecked())
        f.from = dtpBegin->date();
    if (dtpEnd->isChecked())
        f.to = dtpEnd->date();
    f.kind = cbbFromTo->currentIndex() >= 0 ? cbbFromTo->currentText() : QString();
    f.recordedOnly = cbbIsRecord->currentText() == QStringLiteral("是");
    f.unrecordedOnly = cbbIsRecord->currentText() == QStringLiteral("否");
    f.number = edtTel->text();
    f.name = edtName->text();
    f.company = edtCompany->text();
    f.summary = edtSummary->text();
    f.city = edtCity->text();
    f.province = edtProvince->text();
    f.customId = m_filter.customId;
    return f;
}

// toInt gives 0 for text that is not a number, so -1 is put in its place. The panel is squeezed to
// a height of 1 rather than hidden, and its boxes keep their values.
void TFSearchTel::showSomeone(const QString& sCustomId)
{
    CallLogQueries::Filter f;
    bool ok = false;
    f.customId = sCustomId.toInt(&ok);
    if (!ok)
        f.customId = -1;
    pnlFilter->setMaximumHeight(1);
    openList(f);
}

void TFSearchTel::queryClick()
{
    openList(filter());
}

void TFSearchTel::clearClick()
{
    dtpBegin->setChecked(false);
    dtpEnd->setChecked(false);
    cbbFromTo->setCurrentIndex(-1);
    cbbIsRecord->setCurrentIndex(-1);
    for (QLineEdit* e : {edtTel, edtName, edtCompany, edtCity, edtProvince})
        e->clear();
}

// Works out the first and last day, both inclusive, ticks both dates so that filter() takes them,
// and runs the query. The other boxes keep their values and narrow the period further.
void TFSearchTel::setPeriod(Period period)
{
    const QDate today = Clock::today();
    QDate first;
    QDate last;
    switch (period) {
    case Period::Today:
        first = last = today;
        break;
    case Period::ThisWeek:
        first = mondayOf(today);
        last = first.addDays(6);
        break;
    case Period::LastWeek:
        // Goes back seven days first, then to that week's Monday. On Wednesday the 15th this gives
        // the 8th, then Monday the 6th, and the period ends on Sunday the 12th.
        first = mondayOf(today.addDays(-7));
        last = first.addDays(6);
        break;
    case Period::ThisMonth:
        first = QDate(today.year(), today.month(), 1);
        // First of the next month less one day, which gives the right end for months of 28 to 31
        // days.
        last = first.addMonths(1).addDays(-1);
        break;
    case Period::LastMonth:
        // Starting from the first avoids clipped days, and addMonths crosses the year: in January
        // this is 1 December of the year before.
        first = QDate(today.year(), today.month(), 1).addMonths(-1);
        last = first.addMonths(1).addDays(-1);
        break;
    }
    dtpBegin->setDate(first);
    dtpEnd->setDate(last);
    dtpBegin->setChecked(true);
    dtpEnd->setChecked(true);
    queryClick();
}

int TFSearchTel::currentRow() const
{
    return DBGE_List->currentRow();
}

// Gives an empty string when there is no current row, so callers can't tell that from an empty
// field. Those for which it matters test currentRow as well.
QString TFSearchTel::currentValue(const QString& field) const
{
    const int row = currentRow();
    return row < 0 ? QString() : m_model->value(row, field).toString();
}

// A TelCustomId of "-1" marks a call without a customer. View and add therefore exclude each
// other, and with no current row all five commands set here are disabled.
void TFSearchTel::applyMenuState()
{
    const bool there = currentRow() >= 0;
    const bool nobody = currentValue(QStringLiteral("TelCustomId")) == QLatin1String("-1");
    N_Delete->setEnabled(there);
    N_View->setEnabled(there && !nobody);
    N_Add->setEnabled(there && nobody);
    N_Play->setEnabled(there && !currentValue(QStringLiteral("FileName")).isEmpty());
    N_Summary->setEnabled(there);
}

// Tests the id again because the method is public and can be called without the menu. When
// EditState fails, the card is deleted without ever being shown.
void TFSearchTel::viewCustomer()
{
    const QString id = currentValue(QStringLiteral("TelCustomId"));
    if (id.isEmpty() || id == QLatin1String("-1"))
        return;
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    if (!card->EditState(id)) {
        delete card;
        return;
    }
    card->ShowModal();
}

// Opens a new customer card with the call's numbers filled in. It acts only on a call without a
// customer, and runs the query again when the card ends with mrOk, so the new name can appear in
// the list.
void TFSearchTel::addCustomer()
{
    if (currentRow() < 0 || currentValue(QStringLiteral("TelCustomId")) != QLatin1String("-1"))
        return;
    const QString area = currentValue(QStringLiteral("AreaCode")).trimmed();
    const QString landline = currentValue(QStringLiteral("Landline")).trimmed();
    const QString mobile = currentValue(QStringLiteral("Mobile")).trimmed();
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑人员信息"));
    card->setNewCustomerDirectory(-1, TFEditPerson::kNoDirectory);
    card->BB_appendClick();
    if (!landline.isEmpty())
        card->setFieldValue(QStringLiteral("ContactTel"), landline);
    if (!area.isEmpty()) {
        card->setFieldValue(QStringLiteral("userDefField3"), area);
        card->setArea(area);
    }
    if (!mobile.isEmpty()) {
        card->setFieldValue(QStringLiteral("mobileNo"), mobile);
        // A carrier reported as "未知" is not written, which leaves the card's own MobileType value
        // in place.
        const QString carrier = GetMobileCarrier(mobile);
        if (carrier != QStringLiteral("未知"))
            card->setFieldValue(QStringLiteral("MobileType"), carrier);
    }
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    // Showing the card clears its change marks: they are set once it is up, so that its save attaches this
    // number's calls to the new customer.
    QPointer<TFEditPerson> shown(card);
    // The zero timer fires once ShowModal below runs its event loop. The strings are captured by
    // value, and only the number that was filled in is marked as changed.
    QTimer::singleShot(0, card, [shown, landline, mobile] {
        if (!shown)
            return;
        if (!landline.isEmpty())
            shown->setTelChanged();
        if (!mobile.isEmpty())
            shown->setMobileChanged();
    });
    if (card->ShowModal() == mrOk)
        queryClick();
}

void TFSearchTel::playRecording()
{
    const QString file = currentValue(QStringLiteral("FileName"));
    if (file.isEmpty())
        return;
    auto* player = new TFPlayOgg(this);
    // The file name is set through the class, not the player object, and has to be there before
    // the click that starts playing. The click comes before ShowModal because that call returns
    // only when the player is closed.
    TFPlayOgg::setFileName(file);
    player->BB_Play->click();
    player->ShowModal();
}

void TFSearchTel::deleteRecords()
{
    if (currentRow() < 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？"), Msg::alarm()))
        return;
    // The ids are collected before anything is deleted, since openList clears the model and row
    // numbers mean nothing afterwards.
    QList<qint64> ids;
    for (const int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("TelRecordID")).toLongLong();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = CallLogQueries::deleteRecords(DM_ADOConn->ADOConn(), ids, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Msg::error(error);
        return;
    }
    // Uses the stored filter and not the boxes, so text typed but not yet queried doesn't change
    // what is listed after a delete.
    openList(m_filter);
    emit callsChanged();
}

void TFSearchTel::editSummary()
{
    const int row = currentRow();
    if (row < 0)
        return;
    bool accepted = false;
    const QString old = m_model->value(row, QStringLiteral("Summary")).toString();
    const QString text = QInputDialog::getText(this, QStringLiteral("修改通话摘要"),
        QStringLiteral("请输入通话摘要：      "), QLineEdit::Normal, old, &accepted);
    // Cancelling, or accepting the text unchanged, writes nothing and shows no message.
    if (!accepted || text == old)
        return;
    QString error;
    if (!TelRecords::setSummary(
            DM_ADOConn->ADOConn(), m_model->value(row, QStringLiteral("TelRecordID")).toLongLong(), text, &error)) {
        Msg::error(error);
        return;
    }
    m_model->refresh();
    // The refresh reads the rows again, so the current row is set back by its number.
    DBGE_List->setCurrentRow(row);
    Msg::info(QStringLiteral("保存完成。"));
}

// Writes the calls and announces them through callsChanged, but leaves the list alone: both
// downloads open it themselves afterwards. On failure the error has already been shown when false
// is returned.
bool TFSearchTel::storeCalls(const QList<PhoneImports::Call>& calls)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PhoneImports::CallsWritten written = PhoneImports::writeCalls(DM_ADOConn->ADOConn(), calls, areaCodes());
    QApplication::restoreOverrideCursor();
    if (!written.ok) {
        Msg::error(written.error);
        return false;
    }
    emit callsChanged();
    return true;
}

// Steps in order: greet the phone if it hasn't answered yet, choose the dates, ask the phone for
// the transfer, download, parse, store, and list again. Each step needs the one before, and a
// refused request or failed download returns before anything is written.
void TFSearchTel::downloadWifi()
{
    if (!DM_ADOConn || DM_ADOConn->getMobileType() != QStringLiteral("安卓(Wifi)")) {
        Msg::warning(QStringLiteral("安卓Wifi连接才可以直接拨号。"));
        return;
    }
    if (FSmsState && !FSmsState->GetMobileHandOk()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FSmsState->HandToMobile();
        // Eight waits of 100 ms, about 0.8 s before Clock scales them. Each runs a local event
        // loop instead of sleeping, so that network events are still handled while waiting.
        for (int i = 0; i < 8; ++i) {
            QEventLoop wait;
            QTimer::singleShot(Clock::scaled(100), &wait, &QEventLoop::quit);
            wait.exec();
        }
        QApplication::restoreOverrideCursor();
    }
    QString where;
    // A QPointer because the form may be destroyed while its modal loop runs; it is tested again
    // before the dates are read.
    QPointer<TFSelectDownDate> picker = new TFSelectDownDate(this);
    if (picker->ShowModal() == mrOk && picker)
        where = PhoneProtocol::callLogDownloadWhere(picker->beginDate(), picker->endDate());
    PhoneTransferSteps::Request request;
    request.kind = PhoneLink::TransferKind::Calls;
    request.command = PhoneProtocol::ServerCommand::PrepareCalls;
    request.foundTitle = QStringLiteral("查找到手机，正在请求下载通话记录，请稍候......");
    request.refusedText = QStringLiteral("手机端拒绝了下载通话记录。");
    const QString ip = PhoneTransferSteps::requestTransfer(this, request);
    if (ip.isEmpty())
        return;
    const PhoneTransferSteps::Downloaded got = PhoneTransferSteps::download(this, ip,
        PhoneProtocol::Transfer::CallLogDownload, where, QStringLiteral("正在检查手机通话记录，请稍候......"));
    if (got.result.failed()) {
        Msg::warning(got.result.reply.isNull() ? got.result.message : QStringLiteral("返回码错误：") + got.result.reply);
        return;
    }
    // Starts from the lines the download itself counted as bad and goes on into parseEach, so the
    // closing warning gives one figure.
    int bad = got.badLines;
    QList<PhoneImports::Call> calls;
    for (const PhoneRecords::CallRecord& call :
        PhoneTransferSteps::parseEach(got.records, &PhoneRecords::parseCallLine, bad))
        calls.append({call.number, call.time, PhoneImports::callKindOf(call.type, call.duration), call.duration});
    const bool stored = storeCalls(calls);
    // The boxes are emptied so that no old filter hides the calls just downloaded. clearClick
    // leaves the summary alone, hence the extra line.
    clearClick();
    edtSummary->clear();
    queryClick();
    if (stored && bad > 0)
        Msg::warning(QStringLiteral("处理数据出错：有%1条通话记录格式有误，没有导入。").arg(bad));
}

// Does nothing unless the serial session exists, is open and the phone is linked.
void TFSearchTel::downloadSerial()
{
    SerialSession* session = FSmsState ? FSmsState->phoneSession() : nullptr;
    if (!session || !session->isOpen() || !FSmsState->getMobileLinked())
        return;
    ModemStore::CallLists lists;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The job fills lists through a reference to a local variable. That works because runAndWait
    // holds this method until the job is over, and lists is read only after it.
    WorkerJob job([session, &lists](const WorkerJob::Progress&) {
        std::atomic<bool> abandon {false};
        ModemLink link(session, &abandon);
        lists = ModemStore::readCallLists(link);
        return true;
    });
    job.runAndWait();
    QApplication::restoreOverrideCursor();
    if (!lists.answered) {
        Msg::warning(QStringLiteral("读取手机信息错误！Code=001"));
        return;
    }
    QList<PhoneImports::Call> calls;
    // Joins the phone's separate lists so that they are written by a single storeCalls.
    for (const ModemStore::CallList& list : std::as_const(lists.lists))
        calls += list.calls;
    Msg::info(ModemStore::callListReport(lists));
    storeCalls(calls);
    // An empty filter replaces m_filter as well, so a restriction to one customer ends here.
    openList({});
}

// An unchecked date leaves its side of "至" empty in the heading; with both unchecked the heading
// starts with "至".
void TFSearchTel::printList()
{
    const QString format = ShortDateFormat::get();
    const QString begin = dtpBegin->isChecked() ? dtpBegin->date().toString(format) : QString();
    const QString end = dtpEnd->isChecked() ? dtpEnd->date().toString(format) : QString();
    DBGE_List->printPreview(begin + QStringLiteral("至") + end + QStringLiteral("来去电列表"));
}

// Never prevents closing. The changed mark is cleared whatever the answer, so the question is not
// repeated for the same change.
bool TFSearchTel::canClose()
{
    if (DBGE_List->isLayoutChanged() && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？"))) {
        DBGE_List->saveLayout(DM_ADOConn->getApplicationPath() + kLayoutFile, kLayoutSection);
    }
    DBGE_List->setLayoutChanged(false);
    return true;
}

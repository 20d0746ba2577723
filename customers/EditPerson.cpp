/*
 * Runs the customer card, which loads, edits, adds and saves one customer together with the lists
 * that belong to him. Fields are bound to columns: input goes into m_record, and showField brings
 * the record back to the screen. EditState or BB_appendClick has to open a record first;
 * SaveCustomer then commits typed fields, checks them and hands the record and the change marks to
 * CustomerSave. The flags m_loading, m_areaUpdating and m_exitStopped keep filling by code, area
 * lookups and refused input apart. Windows of other modules are reached through registered
 * callbacks.
 */
#include "customers/EditPerson.h"

#include "core/MainUnit.h"
#include "core/logic/CustomerCalendar.h"
#include "core/logic/Money.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "customers/DefaultArea.h"
#include "customers/ManPerson.h"
#include "customers/ManType.h"
#include "customers/MyDefSetup.h"
#include "customers/RepeatList.h"
#include "customers/SearchCompany.h"
#include "customers/SearchPerson.h"
#include "customers/SelectBelongTree.h"
#include "customers/logic/CustomerBook.h"
#include "customers/logic/Directories.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/HowSendList.h"
#include "platform/NotProvided.h"
#include "platform/OpenAddress.h"
#include "platform/PickListEditor.h"
#include "platform/SaleList.h"
#include "platform/SingleLine.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/PickList.h"
#include "platform/logic/Registry.h"
#include "platform/logic/WorkerJob.h"
#include "ui_EditPerson.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWidgetAction>

// Points to the card opened last, as far as the openers set it. The QPointer turns null when that
// card is destroyed, and done() clears it when the card that closes is still the one named here.
QPointer<TFEditPerson> FEditPerson;

// This text is also a state: SaveCustomer and addSameCompanyContact compare E_className with it to
// find out that no directory has been chosen. Whatever shows "no directory" therefore has to use
// this constant and not a text of its own.
const QString TFEditPerson::kNoDirectory = QStringLiteral("请选择目录");

namespace {
const QString kModeEdit = QStringLiteral("EDIT");
const QString kModeAdd = QStringLiteral("ADD");
const QString kPositionFile = QStringLiteral("CustomPosition.ini");
const QString kPartFile = QStringLiteral("CustomPart.ini");
const QString kTradeFile = QStringLiteral("TradeType.ini");
// What setCompany fills in, in the order of its parameters.
const QStringList kCompanyColumns = {QStringLiteral("userDefField3"), QStringLiteral("CustomProvince"),
    QStringLiteral("CustomCity"), QStringLiteral("postCode"), QStringLiteral("CustomCompany"),
    QStringLiteral("CompanyAddress"), QStringLiteral("customweb")};
// The lunar year box starts with this year, so its index is the year minus 1901: 1985 sits at
// index 84. birthChanged and lunarClosed both convert with this constant, and the constructor
// fills the box from it.
constexpr int kFirstLunarYear = 1901;
constexpr int kLastLunarYear = 2099;
constexpr int kPhotoHeight = 102;

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Dates are shown and read with the same format, so a text written by dateText can be read back by
// parseDate. Without a configured short format the card falls back to year-month-day without
// leading zeros, as in 2024-3-5.
QString dateFormat()
{
    const QString format = ShortDateFormat::get();
    return format.isEmpty() ? QStringLiteral("yyyy-M-d") : format;
}

QString dateText(const QDateTime& d)
{
    return d.isValid() ? d.date().toString(dateFormat()) : QString();
}

/// A typed date in the short date format or any form the database layer reads; invalid when none.
QDateTime parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // The display format is tried first, so an ambiguous text is read the way the card shows
    // dates: with d/M/yyyy, 3/4/2024 is the third of April. A text that does not fit goes on to
    // the database layer's parser.
    const QDate d = QDate::fromString(t, dateFormat());
    if (d.isValid())
        return DbDates::local(d, QTime(0, 0));
    return DbDates::parse(t);
}

/// A list's query with nothing to match (no customer yet, no company): its columns, no rows. The false condition
/// outside stops SQLite before it reads a row: a null compared in the query itself still walks a table without an
/// index on that column.
BoundQuery withoutRows(BoundQuery q)
{
    // The inner statement still holds its placeholders, so the number of values has to stay the
    // same. Just their contents are dropped.
    for (QVariant& value : q.values)
        value = QVariant();
    q.sql = QStringLiteral("select * from (") + q.sql + QStringLiteral(") where 0");
    return q;
}

/// The title a card that added a customer takes once he is saved; empty for other titles.
QString savedTitle(const QString& addingTitle)
{
    // The window title itself is the key, so a card opened for adding under a title missing here
    // keeps that title after the save. SaveCustomer remembers the replaced title, and
    // BB_appendClick puts it back for the next new customer.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("添加客户"), QStringLiteral("编辑客户资料")},
        {QStringLiteral("新增客户资料"), QStringLiteral("编辑客户资料")},
        {QStringLiteral("新增同单位其他联系人资料"), QStringLiteral("编辑客户资料")},
        {QStringLiteral("新来电添加客户"), QStringLiteral("来电显示客户信息")},
    };
    return titles.value(addingTitle);
}

QString moneyText(const QVariant& v)
{
    // A null shows as an empty field and not as a zero amount, so no fee can be told from a fee of
    // 0. readMoney makes the same distinction on the way back and turns an empty text into null.
    if (v.isNull() || !v.isValid())
        return {};
    return FormatMoney(v.toDouble(), QStringLiteral("￥"));
}

/// Points and the balance as "0.00".
QString amountText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    return QString::number(v.toDouble(), 'f', 2);
}

/// What the user calls a typed date or amount of the card, in its refusals.
QString captionOf(const QString& column)
{
    // The keys are in lower case because the lookup lowers the column name first. A column without
    // an entry is called by its column name in the message.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("custombirth"), QStringLiteral("公历生日")},
        {QStringLiteral("curdate"), QStringLiteral("客户登记日期")},
        {QStringLiteral("begindate"), QStringLiteral("服务开始日期")},
        {QStringLiteral("enddate"), QStringLiteral("服务到期日期")},
        {QStringLiteral("fee"), QStringLiteral("服务费")},
    };
    return captions.value(column.toLower(), column);
}

/// A typed date: empty clears it; otherwise why it is refused.
QString readDate(const QString& column, const QString& typed, QVariant* value)
{
    // The value is written just when the text is accepted. On a refusal it stays as the caller
    // passed it and the returned message is not empty, which is how commitField tells the two
    // cases apart.
    const QString text = typed.trimmed();
    const QDateTime date = text.isEmpty() ? QDateTime() : parseDate(text);
    if (!text.isEmpty() && !date.isValid())
        return captionOf(column) + QStringLiteral("不是一个日期：") + text;
    *value = date.isValid() ? QVariant(date) : QVariant();
    return {};
}

/// A typed amount, shown with "￥" and thousands separators, which it may keep: empty clears it; otherwise why it
/// is refused (letters, an exponent, more decimals than the cents shown).
QString readMoney(const QString& column, const QString& typed, QVariant* value)
{
    // The text is stripped of what moneyText adds before it is checked: " ￥1,234.50 " becomes
    // "1234.50" and is stored as 1234.5. Commas are removed wherever they stand, so their
    // positions are not checked.
    QString text = typed.trimmed();
    text.remove(QStringLiteral("￥"));
    text.remove(QLatin1Char(','));
    text = text.trimmed();
    if (text.isEmpty()) {
        *value = QVariant();
        return {};
    }
    // Group 3 holds the decimals after a whole number and group 4 those of a number that begins
    // with the point. So "12." and ".5" are accepted, while a lone "." and "1e3" do not match.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.(\\d*))?|\\.(\\d+))$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return captionOf(column) + QStringLiteral("必须是数字：") + typed.trimmed();
    // A third decimal is refused and not rounded: "1.234" puts three digits into group 3 and
    // ".125" three into group 4. Otherwise the stored amount would differ from the one the card
    // shows.
    if (m.captured(3).size() > 2 || m.captured(4).size() > 2)
        return captionOf(column) + QStringLiteral("最多只能有两位小数：") + typed.trimmed();
    *value = text.toDouble();
    return {};
}

QString userName()
{
    if (FMainFrm)
        return FMainFrm->getUserName();
    return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
}

void setItems(QComboBox* combo, const QStringList& items)
{
    // Refilling the list would otherwise reach widgetEdited and count as an edit of the customer.
    // The text shown before is put back afterwards: an editable box keeps any text, a fixed one
    // ends with nothing selected when the new list lacks it.
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}

/** Takes a stay-on-top window out of the top-most band while a child window is open, and back afterwards. */
class TopBandPause
{
public:
    // Qt hides a window when its flags change, hence the show() here and in the destructor. The
    // guard has to be a named local of the method that opens the child window, so that it lasts
    // until that method ends. The QPointer covers a card destroyed while the child window was
    // open.
    explicit TopBandPause(QWidget* window)
        : m_window(window)
        , m_onTop(window->windowFlags() & Qt::WindowStaysOnTopHint)
    {
        if (m_onTop) {
            window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            window->show();
        }
    }
    ~TopBandPause()
    {
        if (m_onTop && m_window) {
            m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            m_window->show();
        }
    }
    // A copy would put the flag back a second time when it is destroyed.
    TopBandPause(const TopBandPause&) = delete;
    TopBandPause& operator=(const TopBandPause&) = delete;

private:
    QPointer<QWidget> m_window;
    bool m_onTop;
};

void setupGrid(DataGrid* grid, PagedQueryModel* model)
{
    grid->setModel(model);
    // The grids are for reading. Changing a row goes through a window opened by the buttons or,
    // where one is connected, by a double click.
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
}
} // namespace

TFEditPerson::TFEditPerson(QWidget* owner)
    : FormBase(owner)
    , ui(std::make_unique<Ui::TFEditPerson>())
{
    // The order of the steps below matters. The widgets come first, then the models that the grids
    // need, then the bindings, and then the lists and captions read from the database and from
    // files. The lower lists come last, because they run queries through the models and set the
    // state of the buttons.
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFEditPerson"));
    setWindowTitle(QStringLiteral("编辑客户资料"));
    // Both page controls show their selected tab in blue bold. The style goes on the tab bars alone: on a page
    // control it would restyle every field of the card, which costs the opening of every card.
    const QString tabStyle = QStringLiteral("QTabBar::tab:selected { color: blue; font-weight: bold; }");
    ui->PC_editPerson->tabBar()->setStyleSheet(tabStyle);
    ui->pgcOther->tabBar()->setStyleSheet(tabStyle);

    for (int y = kFirstLunarYear; y <= kLastLunarYear; ++y)
        ui->cbbCnYear->addItem(QString::number(y));
    for (int m = 1; m <= 12; ++m)
        ui->cbbCnMonth->addItem(QString::number(m));
    // A lunar month has 29 or 30 days, so 30 is offered for any month. A day that the chosen month
    // lacks is refused later, when lunarClosed asks the calendar for the solar date.
    for (int d = 1; d <= 30; ++d)
        ui->cbbCnDay->addItem(QString::number(d));
    for (QComboBox* c : {ui->cbbCnYear, ui->cbbCnMonth, ui->cbbCnDay}) {
        // An item added to an empty box becomes the selected one, so the boxes are set back to
        // nothing, which here means that no birthday is known.
        c->setCurrentIndex(-1);
        c->installEventFilter(this);
        // The drop-down list lives in a window of its own. Its Hide event is what tells
        // eventFilter that the user has finished with the list, so that window is watched besides
        // the box.
        c->view()->window()->installEventFilter(this);
        m_lunarPopups << c->view()->window();
        // birthChanged also moves these boxes, but under m_loading. What remains is a choice made
        // by the user on a visible card, and that is what lunarClosed acts on.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_loading && isVisible())
                m_lunarChanged = true;
        });
        // A pick in the drop-down (mouse or Enter) is set after the list hid: it is taken when it is made.
        connect(c, &QComboBox::activated, this, [this] {
            // A closing list can be noticed twice: here after a pick, and in the queued call that
            // eventFilter posts when the list hides. Whichever runs first takes the flag, so
            // lunarClosed runs once and an impossible date is reported once.
            if (std::exchange(m_lunarPopupClosing, false))
                lunarClosed();
        });
    }

    m_hisModel = new PagedQueryModel(this);
    m_noticeModel = new PagedQueryModel(this);
    m_remarkModel = new PagedQueryModel(this);
    m_saleModel = new PagedQueryModel(this);
    m_companyModel = new PagedQueryModel(this);
    setupGrid(ui->DBGE_His, m_hisModel);
    setupGrid(ui->DBGE_Notice, m_noticeModel);
    setupGrid(ui->DBGE_Remark, m_remarkModel);
    setupGrid(ui->DBGE_Sale, m_saleModel);
    setupGrid(ui->DBGE_Company, m_companyModel);
    // Sale lines not yet paid (no paid date) are red.
    ui->DBGE_Sale->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && m_saleModel->value(row, QStringLiteral("SendDate")).toString().isEmpty())
            look.foreground = Qt::red;
        return look;
    });
    // The number of sale lines can arrive after the query was set. Until this signal comes the tab
    // shows "…" in place of the number.
    connect(m_saleModel, &PagedQueryModel::counted, this, &TFEditPerson::updateLowerCaptions);
    // Set once: every sales query then counts its lines and sums both columns in one statement.
    ui->DBGE_Sale->setFooterRowCount(1);
    ui->DBGE_Sale->setFooter(QStringLiteral("GoodsName"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    ui->DBGE_Sale->setFooter(QStringLiteral("SaleSlaveAmount"), DataGrid::FooterKind::Sum);
    ui->DBGE_Sale->setFooter(QStringLiteral("SaleSlaveMoney"), DataGrid::FooterKind::Sum);

    bindFields();
    // A click on "联系电话" or "手机" dials through a phone on the network.
    if (telephone().networkDial)
        m_networkDial = telephone().networkDial(this, ui->lblContactTel, ui->lblMobile);
    loadTypes();
    readDirectories();
    fillPickLists();
    loadFieldCaptions();
    // done() returns this result whatever it is called with. SaveCustomer raises it to mrOk and
    // nothing lowers it again, so a card that saved once tells its opener to refresh even when it
    // is closed later without another save.
    m_closeResult = mrCancel;

    if (DM_ADOConn) {
        // The lower tab used last is stored by askClose. The number is checked against the tabs at
        // hand, so a stored value outside the range leaves the first choice of the form in place.
        const int face = DM_ADOConn->getFacenum();
        if (face >= 0 && face < ui->pgcOther->count() && face != ui->pgcOther->currentIndex())
            ui->pgcOther->setCurrentIndex(face);
    }

    connect(ui->BB_append, &QPushButton::clicked, this, &TFEditPerson::BB_appendClick);
    connect(ui->BB_Save, &QPushButton::clicked, this, &TFEditPerson::saveClicked);
    connect(ui->BB_SaveClose, &QPushButton::clicked, this, &TFEditPerson::saveAndCloseClicked);
    connect(ui->BB_Close, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });
    connect(ui->btnClass, &QToolButton::clicked, this, &TFEditPerson::chooseDirectory);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TFEditPerson::browsePhoto);
    connect(ui->btnSaleName, &QPushButton::clicked, this, [this] {
        makeNormalWindow();
        TFSaleList::editComboList(this, ui->DB_CustomWork);
    });
    SingleLine::guard(ui->cbbGoodsName);
    SingleLine::guard(ui->edtGoodsNo);
    // "快速查找(&F)" takes Enter in the two search fields.
    for (QWidget* w : {static_cast<QWidget*>(ui->edtGoodsNo), static_cast<QWidget*>(ui->cbbGoodsName),
             static_cast<QWidget*>(ui->cbbGoodsName->lineEdit())}) {
        if (w)
            w->installEventFilter(this);
    }
    ui->edtGoodsNo->setMaxLength(SingleLine::kSearchLength);
    if (ui->cbbGoodsName->lineEdit())
        ui->cbbGoodsName->lineEdit()->setMaxLength(SingleLine::kSearchLength);
    connect(ui->btnSaleFind, &QPushButton::clicked, this,
        [this] { loadSales(ui->cbbGoodsName->currentText().trimmed(), ui->edtGoodsNo->text().trimmed()); });
    // Picking a product name searches at once, together with whatever article number is typed
    // beside it, while typing a name waits for Enter or the button.
    connect(ui->cbbGoodsName, &QComboBox::activated, this,
        [this] { loadSales(ui->cbbGoodsName->currentText().trimmed(), ui->edtGoodsNo->text().trimmed()); });
    connect(ui->BB_appendComm, &QPushButton::clicked, this, &TFEditPerson::appendContactClick);
    connect(ui->BB_editComm, &QPushButton::clicked, this, &TFEditPerson::editContactClick);
    connect(ui->DBGE_His, &DataGrid::rowDoubleClicked, this, &TFEditPerson::editContactClick);
    connect(ui->BB_deleteComm, &QPushButton::clicked, this, &TFEditPerson::deleteContactClick);
    connect(ui->btnCompanyAdd, &QPushButton::clicked, this, &TFEditPerson::addSameCompanyContact);
    connect(ui->btnCompanyEdit, &QPushButton::clicked, this, &TFEditPerson::editSameCompanyContact);
    connect(ui->DBGE_Company, &DataGrid::rowDoubleClicked, this, &TFEditPerson::editSameCompanyContact);
    connect(ui->btnCompanyDel, &QPushButton::clicked, this, &TFEditPerson::deleteSameCompanyContacts);
    connect(ui->BB_Sms, &QPushButton::clicked, this, &TFEditPerson::smsClick);
    connect(ui->btnSentSms, &QPushButton::clicked, this, &TFEditPerson::sentSmsClick);
    connect(ui->BB_SaleAppend, &QPushButton::clicked, this, &TFEditPerson::saleAppendClick);
    connect(ui->btnSaleList, &QPushButton::clicked, this, &TFEditPerson::saleListClick);
    connect(ui->btnRecvSms, &QPushButton::clicked, this, &TFEditPerson::receivedSmsClick);

    m_cityMenuTimer = new QTimer(this);
    m_cityMenuTimer->setSingleShot(true);
    connect(m_cityMenuTimer, &QTimer::timeout, this, &TFEditPerson::cityLabelMenu);
    // These labels work as links, so they get the hand cursor. What a click does is decided in
    // eventFilter by comparing the label, which means a label added here also needs a branch
    // there.
    for (QLabel* label : {ui->lblCity, ui->lblCustomPosition, ui->lblCustomPart, ui->lblTrade, ui->imgPhoto, ui->lblQQ,
             ui->lblWeb, ui->lblWangwang, ui->lblCustomType}) {
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }

    // Commands whose windows are not part of the program yet stay visible and disabled, and say so.
    connect(ui->btnDial, &QPushButton::clicked, this, [this] {
        // The callback is looked up at the click and not stored in the connection, so the click
        // follows what is registered at that moment.
        if (telephone().dial && m_recordOpen)
            telephone().dial(this);
    });
    connect(ui->btnTelCount, &QPushButton::clicked, this, [this] {
        if (telephone().callLog && m_recordOpen)
            telephone().callLog(this, m_customId);
    });
    NotProvided::mark(ui->btnExpress, bool(shop().waybill));
    connect(ui->btnExpress, &QPushButton::clicked, this, &TFEditPerson::waybillClick);
    connect(ui->btnBelong, &QAbstractButton::clicked, this, &TFEditPerson::belongClick);
    connect(ui->btnMyDefSetup, &QAbstractButton::clicked, this, &TFEditPerson::myDefSetupClick);
    connect(ui->btnCompanyList, &QPushButton::clicked, this, &TFEditPerson::companyListClick);
    NotProvided::mark(ui->btnCnCal, bool(followup().pickDate));
    connect(ui->btnCnCal, &QPushButton::clicked, this, &TFEditPerson::cnCalClick);
    connect(ui->btnNoticeAdd, &QPushButton::clicked, this, &TFEditPerson::noticeAddClick);
    connect(ui->btnNoticeEdit, &QPushButton::clicked, this, &TFEditPerson::noticeEditClick);
    connect(ui->DBGE_Notice, &DataGrid::rowDoubleClicked, this, &TFEditPerson::noticeEditClick);
    connect(ui->btnNoticeDel, &QPushButton::clicked, this, &TFEditPerson::noticeDeleteClick);
    connect(ui->btnRemarkAdd, &QPushButton::clicked, this, &TFEditPerson::remarkAddClick);
    connect(ui->btnRemarkEdit, &QPushButton::clicked, this, &TFEditPerson::remarkEditClick);
    connect(ui->DBGE_Remark, &DataGrid::rowDoubleClicked, this, &TFEditPerson::remarkEditClick);
    connect(ui->btnRemarkDel, &QPushButton::clicked, this, &TFEditPerson::remarkDeleteClick);
    NotProvided::mark(ui->btnChangeMoney, bool(shop().changeMoney));
    NotProvided::mark(ui->btnCardLog, bool(shop().cardLog));
    connect(ui->btnChangeMoney, &QPushButton::clicked, this, &TFEditPerson::changeMoneyClick);
    connect(ui->btnCardLog, &QPushButton::clicked, this, &TFEditPerson::cardLogClick);
    setOutwardCommandsEnabled(false);
    closeLowerLists();
}

// Defined here because destroying the unique_ptr needs the complete Ui class, which
// ui_EditPerson.h brings in.
TFEditPerson::~TFEditPerson() = default;

// ---------------------------------------------------------------------------------------------------------------
// Fields bound to the record

void TFEditPerson::bindFields()
{
    using F = FieldType;
    // Keep the spelling of these column names. bindingOf ignores case, but bind and widgetEdited
    // compare some names exactly, among them "ContactTel", "CustomCompany" and "userDefField5".
    // With another spelling the value would still be stored, yet the matching change mark would no
    // longer be set.
    const auto line = [this](const QString& column, QLineEdit* w) { bind(column, w, F::Line); };
    line(QStringLiteral("CustomName"), ui->DB_CustomName);
    line(QStringLiteral("MyField10"), ui->DB_MyField10);
    line(QStringLiteral("CustomAge"), ui->DB_CustomAge);
    line(QStringLiteral("postCode"), ui->DB_postCode);
    line(QStringLiteral("CustomCity"), ui->DB_CustomCity);
    line(QStringLiteral("userDefField3"), ui->DB_userDefField3);
    line(QStringLiteral("CUSTOMREGION"), ui->DB_CUSTOMREGION);
    line(QStringLiteral("CustomProvince"), ui->DB_CustomProvince);
    line(QStringLiteral("mobileNo"), ui->DB_mobileNo);
    line(QStringLiteral("ContactTel"), ui->DB_ContactTel);
    line(QStringLiteral("CustomCompany"), ui->DB_CustomCompany);
    line(QStringLiteral("CompanyAddress"), ui->DB_CompanyAddress);
    line(QStringLiteral("customweb"), ui->DB_customweb);
    line(QStringLiteral("userDefField1"), ui->DB_userDefField1);
    line(QStringLiteral("MyField11"), ui->DB_MyField11);
    line(QStringLiteral("StrDef3"), ui->DB_StrDef3);
    line(QStringLiteral("ContactEmail"), ui->DB_ContactEmail);
    line(QStringLiteral("contactFax"), ui->DB_contactFax);
    line(QStringLiteral("PersonId"), ui->DB_PersonId);
    line(QStringLiteral("StrDef1"), ui->DB_StrDef1);
    line(QStringLiteral("StrDef2"), ui->DB_StrDef2);
    line(QStringLiteral("CustomNo"), ui->DB_CustomNo);
    line(QStringLiteral("cardPass"), ui->DB_cardPass);
    const QList<QLineEdit*> myFields = {ui->DB_MyField1, ui->DB_MyField2, ui->DB_MyField3, ui->DB_MyField4,
        ui->DB_MyField5, ui->DB_MyField6, ui->DB_MyField7, ui->DB_MyField8, ui->DB_MyField9};
    // Index 0 is MyField1 and index 8 is MyField9. The edits also go into m_myFields, which lets a
    // double click open a web address held in one of them. MyField10 and MyField11 are bound above
    // as plain lines and do not take part in that.
    for (int i = 0; i < myFields.size(); ++i) {
        line(QStringLiteral("MyField%1").arg(i + 1), myFields[i]);
        m_myFields << myFields[i];
    }

    // The Display types are one-way: bind connects nothing for them, so the record fills them and
    // their text does not flow back.
    bind(QStringLiteral("nodeId"), ui->DB_nodeId, F::Display);
    bind(QStringLiteral("MyDbField3"), ui->DB_MyDbField3, F::Display);
    bind(QStringLiteral("CustomPart"), ui->DB_CustomPart, F::Combo);
    bind(QStringLiteral("CustomPosition"), ui->DB_CustomPosition, F::Combo);
    bind(QStringLiteral("CUSTOMNATION"), ui->DB_CUSTOMNATION, F::Combo);
    bind(QStringLiteral("CustomWork"), ui->DB_CustomWork, F::Combo);
    bind(QStringLiteral("CustomSex"), ui->DB_CustomSex, F::FixedCombo);
    bind(QStringLiteral("customType"), ui->DB_customType, F::FixedCombo);
    bind(QStringLiteral("userDefField5"), ui->DB_userDefField5, F::FixedCombo);
    bind(QStringLiteral("AlarmContent"), ui->DB_AlarmContent, F::FixedCombo);
    bind(QStringLiteral("MobileType"), ui->DB_MobileType, F::FixedCombo);
    bind(QStringLiteral("MyInt1"), ui->DB_MyInt1, F::IndexCombo);
    bind(QStringLiteral("CustomMemo"), ui->DB_CustomMemo, F::Memo);
    bind(QStringLiteral("CustomBirth"), ui->DB_CustomBirth, F::Date);
    bind(QStringLiteral("curDate"), ui->DB_curDate, F::Date);
    bind(QStringLiteral("beginDate"), ui->DB_beginDate, F::Date);
    bind(QStringLiteral("endDate"), ui->DB_endDate, F::Date);
    bind(QStringLiteral("userDefField4"), ui->DB_userDefField4, F::Spin);
    bind(QStringLiteral("fee"), ui->DB_fee, F::Money);
    bind(QStringLiteral("AlarmDate"), ui->DB_AlarmDate, F::DisplayDate);
    bind(QStringLiteral("LastSaleDate"), ui->DB_LastSaleDate, F::DisplayDate);
    bind(QStringLiteral("LastSmsDate"), ui->DB_LastSmsDate, F::DisplayDate);
    bind(QStringLiteral("LastTraceDate"), ui->DB_LastTraceDate, F::DisplayDate);
    bind(QStringLiteral("NowPoint"), ui->DB_NowPoint, F::DisplayMoney);
    bind(QStringLiteral("totalPoint"), ui->DB_totalPoint, F::DisplayMoney);
    bind(QStringLiteral("RemainMoney"), ui->DB_RemainMoney, F::DisplayMoney);

    // The advance days are chosen with the arrows, not typed.
    if (auto* days = ui->DB_userDefField4->findChild<QLineEdit*>())
        days->setReadOnly(true);
    // bind installs no event filter for a memo, so it is added here. eventFilter then sees its
    // keys and its loss of focus like those of the other fields, and leaves Enter to it as a line
    // break.
    ui->DB_CustomMemo->installEventFilter(this);
    ui->E_className->setText(kNoDirectory);
}

void TFEditPerson::bind(const QString& column, QWidget* widget, FieldType type)
{
    m_bindings.append({column, widget, type});
    // The handlers below capture a copy of the binding. A reference into m_bindings could dangle,
    // because the list still grows while the remaining fields are being bound.
    const Binding b = m_bindings.last();
    switch (type) {
    case FieldType::Line: {
        auto* line = static_cast<QLineEdit*>(widget);
        SingleLine::guard(line);
        line->installEventFilter(this);
        // textEdited is sent for typing and not for setText, so showField can fill the edit
        // without writing back to the record. Each keystroke goes straight into the record, which
        // means a line's value is there even before the field is left.
        connect(line, &QLineEdit::textEdited, this, [this, b](const QString& text) {
            m_record.setValue(b.column, text);
            if (b.column == QLatin1String("ContactTel"))
                m_marks.telChanged = true;
            else if (b.column == QLatin1String("CustomCompany"))
                m_companyTyped = true;
        });
        break;
    }
    case FieldType::Date:
    // A half-typed date or amount is no value yet, so no signal is connected. The text waits in
    // the edit until commitField reads it, when the field is left or the card is saved or closed.
    case FieldType::Money:
        widget->installEventFilter(this);
        break;
    case FieldType::Combo: {
        auto* combo = static_cast<QComboBox*>(widget);
        SingleLine::guard(combo);
        combo->installEventFilter(this);
        connect(combo, &QComboBox::currentTextChanged, this, [this, b] { widgetEdited(b); });
        break;
    }
    case FieldType::FixedCombo:
    case FieldType::IndexCombo: {
        auto* combo = static_cast<QComboBox*>(widget);
        combo->installEventFilter(this);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, b] { widgetEdited(b); });
        break;
    }
    case FieldType::Memo:
        connect(
            static_cast<QPlainTextEdit*>(widget), &QPlainTextEdit::textChanged, this, [this, b] { widgetEdited(b); });
        break;
    case FieldType::Spin:
        widget->installEventFilter(this);
        connect(static_cast<QSpinBox*>(widget), &QSpinBox::valueChanged, this, [this, b] { widgetEdited(b); });
        break;
    case FieldType::Display:
    case FieldType::DisplayDate:
    case FieldType::DisplayMoney:
        break;
    }
}

const TFEditPerson::Binding* TFEditPerson::bindingOf(const QString& column) const
{
    // The pointer leads into m_bindings and stays good because the constructor adds the bindings
    // and nothing changes them later. The result is null for a column that has no field on the
    // card, and callers have to test for it.
    for (const Binding& b : m_bindings) {
        if (b.column.compare(column, Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

const TFEditPerson::Binding* TFEditPerson::bindingOf(const QWidget* widget) const
{
    for (const Binding& b : m_bindings) {
        if (b.widget == widget)
            return &b;
    }
    return nullptr;
}

void TFEditPerson::widgetEdited(const Binding& b)
{
    // While a record is being shown the widgets change too, and those changes must not be written
    // back as edits.
    if (m_loading)
        return;
    switch (b.type) {
    case FieldType::Combo:
        m_record.setValue(b.column, static_cast<QComboBox*>(b.widget)->currentText());
        break;
    case FieldType::FixedCombo: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        // An index of -1 means that nothing is selected and not that the user chose an empty
        // value, so the record keeps what it has.
        if (combo->currentIndex() >= 0)
            m_record.setValue(b.column, combo->currentText());
        if (b.column == QLatin1String("userDefField5") && isVisible())
            m_marks.birthdayChanged = true;
        break;
    }
    case FieldType::IndexCombo: {
        const int index = static_cast<QComboBox*>(b.widget)->currentIndex();
        // The stored value is the position in the list and not its text: the third entry is stored
        // as 2. The entries of such a box therefore must not be reordered without converting the
        // records already stored.
        if (index >= 0)
            m_record.setValue(b.column, index);
        break;
    }
    case FieldType::Memo:
        m_record.setValue(b.column, static_cast<QPlainTextEdit*>(b.widget)->toPlainText());
        break;
    case FieldType::Spin: {
        const int days = static_cast<QSpinBox*>(b.widget)->value();
        // Untouched, an empty advance stays empty.
        const bool savedEmpty = m_record.savedValue(b.column).toString().isEmpty();
        // Worked through: with nothing saved, going to 3 stores "3" and going back to 0 stores an
        // empty text again, so the record matches what was loaded. With "3" saved, going to 0
        // stores "0", which is a real change.
        m_record.setValue(b.column, days == 0 && savedEmpty ? QString() : QString::number(days));
        if (isVisible())
            m_marks.birthdayChanged = true;
        break;
    }
    default:
        break;
    }
}

void TFEditPerson::showField(const Binding& b)
{
    // The earlier state is put back and not simply false, because showAllFields runs with
    // m_loading already set by its caller. Resetting it after the first field would let the later
    // ones count as edits.
    const bool wasLoading = m_loading;
    m_loading = true;
    const QSignalBlocker block(b.widget);
    const QVariant v = m_record.value(b.column);
    switch (b.type) {
    case FieldType::Line:
    case FieldType::Display:
        static_cast<QLineEdit*>(b.widget)->setText(m_record.text(b.column));
        break;
    case FieldType::Date:
    case FieldType::DisplayDate:
        static_cast<QLineEdit*>(b.widget)->setText(dateText(m_record.dateTime(b.column)));
        break;
    case FieldType::Money:
        static_cast<QLineEdit*>(b.widget)->setText(moneyText(v));
        break;
    case FieldType::DisplayMoney:
        static_cast<QLineEdit*>(b.widget)->setText(amountText(v));
        break;
    case FieldType::Combo:
        static_cast<QComboBox*>(b.widget)->setEditText(m_record.text(b.column));
        break;
    case FieldType::FixedCombo: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        const QString text = m_record.text(b.column);
        int index = combo->findText(text);
        // A stored value that the list no longer offers is added to the list, so it stays visible
        // and can be chosen again. Otherwise the card would look as if the customer had no value
        // there.
        if (index < 0 && !text.isEmpty()) {
            combo->addItem(text);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
        break;
    }
    case FieldType::IndexCombo: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        const int index = v.isNull() ? -1 : v.toInt();
        // A stored position outside the list, or a null, shows as nothing selected. The record
        // keeps its value until the user picks an entry.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        break;
    }
    case FieldType::Memo:
        static_cast<QPlainTextEdit*>(b.widget)->setPlainText(m_record.text(b.column));
        break;
    case FieldType::Spin:
        // An empty or non-numeric text becomes 0 in the spin box. As signals are blocked here,
        // that 0 is not written back to the record.
        static_cast<QSpinBox*>(b.widget)->setValue(m_record.text(b.column).trimmed().toInt());
        break;
    }
    m_loading = wasLoading;
}

void TFEditPerson::showAllFields()
{
    for (const Binding& b : m_bindings)
        showField(b);
}

void TFEditPerson::setFieldValue(const QString& column, const QVariant& value)
{
    // Changes a field from code: record first, then the widget, then whatever is derived from the
    // column. It does not run fieldCommitted, so no duplicate search or area lookup starts. A
    // caller that fills in a telephone or mobile number has to set the change mark itself, as
    // AppendTaobaoData does.
    m_record.setValue(column, value);
    if (const Binding* b = bindingOf(column))
        showField(*b);
    if (column.compare(QLatin1String("CustomBirth"), Qt::CaseInsensitive) == 0)
        birthChanged();
    else if (column.compare(QLatin1String("MyDbField3"), Qt::CaseInsensitive) == 0)
        showBelongNames();
    else if (column.compare(QLatin1String("StrDef2"), Qt::CaseInsensitive) == 0)
        showPhoto();
    else if (column.compare(QLatin1String("endDate"), Qt::CaseInsensitive) == 0)
        setServiceEndLine();
}

void TFEditPerson::commitField(QWidget* widget)
{
    auto* line = qobject_cast<QLineEdit*>(widget);
    // Typing sets the modified state of a line edit and setText clears it, so a second call for
    // the same text does nothing. Widgets other than line edits are skipped, because they write to
    // the record as soon as they change.
    if (!line || !line->isModified())
        return;
    const Binding* b = bindingOf(widget);
    const bool read = b && (b->type == FieldType::Date || b->type == FieldType::Money);
    QVariant value;
    if (read) {
        const QString refusal = b->type == FieldType::Date ? readDate(b->column, line->text(), &value)
                                                           : readMoney(b->column, line->text(), &value);
        if (!refusal.isEmpty()) {
            // The typed text stays, still to be taken, and the field keeps the cursor to mend it.
            Msg::warning(refusal);
            // The modified state is still set at this point, so the next attempt to leave, save or
            // close reads the text again. m_exitStopped tells the caller to give up what it was
            // about to do.
            focusField(b->column);
            m_exitStopped = true;
            return;
        }
    }
    line->setModified(false);
    if (!b)
        return;
    if (read) {
        // A date typed again in another form but meaning the same value just gets its usual look
        // back. Returning here also skips fieldCommitted, so an unchanged service end date does
        // not count as changed.
        if (b->type == FieldType::Date && CustomerRecord::sameValue(b->column, m_record.value(b->column), value)) {
            showField(*b);
            return;
        }
        m_record.setValue(b->column, value);
        showField(*b);
    }
    fieldCommitted(b->column);
}

void TFEditPerson::commitFocusedField()
{
    // One refusal at a time: a field the user is asked to mend is not asked about again at once.
    for (const Binding& b : m_bindings) {
        // Despite the method's name, the loop visits the bound fields in turn; those without
        // pending typing fall out at the top of commitField. Saving and closing call it because
        // the field under the cursor may not have lost the focus yet.
        if (m_exitStopped)
            return;
        commitField(b.widget);
    }
}

void TFEditPerson::fieldCommitted(const QString& column)
{
    const auto is
        = [&column](const char* name) { return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // The duplicate searches below are meant for a new customer typed in by hand. The visibility
    // test keeps them quiet while code fills in a card that has not been shown.
    const bool adding = m_mode == kModeAdd && isVisible();
    if (is("CustomName")) {
        const QString name = ui->DB_CustomName->text();
        if (adding && AreaAids::nameWantsDuplicateCheck(name))
            ShowRepeatList(AreaAids::duplicatesByName(name));
    } else if (is("mobileNo")) {
        // carrierChanged returns false when the user wants to look at the number again. The number
        // is then not marked as changed, and the cursor is already back in the field.
        if (isVisible() && !carrierChanged())
            return;
        m_marks.mobileChanged = true;
    } else if (is("ContactTel")) {
        m_marks.telChanged = true;
        const QString tel = ui->DB_ContactTel->text();
        // Short entries would match too many customers: a telephone number is searched from six
        // characters on, and the e-mail address below from three.
        if (adding && tel.size() > 5)
            ShowRepeatList(AreaAids::duplicatesByTelephone(tel));
    } else if (is("ContactEmail")) {
        const QString email = ui->DB_ContactEmail->text();
        if (adding && email.size() > 2)
            ShowRepeatList(AreaAids::duplicatesByEmail(email));
    } else if (is("CustomCity")) {
        // City and area code can each look up the other. The m_areaUpdating test keeps a field
        // that a running lookup fills in from starting a lookup of its own.
        const QString city = AreaAids::cityKey(ui->DB_CustomCity->text());
        if (!city.isEmpty() && isVisible() && !m_areaUpdating)
            cityToArea(city);
    } else if (is("userDefField3")) {
        const QString code = ui->DB_userDefField3->text().trimmed();
        if (!code.isEmpty() && isVisible() && !m_areaUpdating)
            telToArea(code);
    } else if (is("PersonId")) {
        if (isVisible())
            idCardCommitted();
    } else if (is("CustomBirth")) {
        birthChanged();
    } else if (is("endDate")) {
        setServiceEndLine();
        if (isVisible())
            m_marks.serviceEndChanged = true;
    } else if (is("StrDef2")) {
        showPhoto();
    }
}

void TFEditPerson::fieldLeft(QWidget* widget)
{
    // Both ways of leaving a field, Enter and loss of focus, come through here. The stop flag is
    // cleared first, so a refusal found afterwards belongs to this field, and then the follow-up
    // steps below are skipped.
    m_exitStopped = false;
    commitField(widget);
    if (m_exitStopped)
        return;
    if (widget == ui->DB_mobileNo && isVisible())
        Mobile2City(ui->DB_mobileNo->text());
    if (widget == ui->DB_CustomCompany && m_companyTyped && isVisible()) {
        // The flag goes down before any window opens. Opening one moves the focus, and a second
        // pass through here would otherwise ask about the same company name again.
        m_companyTyped = false;
        checkSimilarCompanies();
        loadSameCompany();
    }
}

bool TFEditPerson::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == ui->edtGoodsNo || watched == ui->cbbGoodsName
            || (ui->cbbGoodsName->lineEdit() && watched == ui->cbbGoodsName->lineEdit()))) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed even when the button is disabled, so Enter in a search field
            // cannot reach the dialog and press something else.
            if (ui->btnSaleFind->isEnabled())
                ui->btnSaleFind->click();
            return true;
        }
    }
    if (m_lunarPopups.contains(watched)) {
        // A list closed without a pick (Esc, a click elsewhere) is taken once the event that closed it is done.
        if (event->type() == QEvent::Hide) {
            m_lunarPopupClosing = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (std::exchange(m_lunarPopupClosing, false))
                        lunarClosed();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    if (auto* label = qobject_cast<QLabel*>(watched)) {
        if (event->type() == QEvent::MouseButtonDblClick && label == ui->lblCity) {
            // The second click of a double click: no menu, neither now nor when the button comes up.
            m_cityMenuTimer->stop();
            m_cityDoubleClicked = true;
            FillDefaultArea();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // A first click waits to see whether it is a double click before its menu comes up.
            if (label == ui->lblCity) {
                // A double click arrives as press, release, double click, release. The first
                // release starts the timer, the double click stops it and sets the flag, and the
                // second release uses up the flag in place of starting the timer again.
                if (!std::exchange(m_cityDoubleClicked, false))
                    m_cityMenuTimer->start(QApplication::doubleClickInterval());
            } else if (label == ui->lblCustomPosition) {
                editPickList(ui->DB_CustomPosition, kPositionFile, QStringLiteral("编辑职务列表"));
            } else if (label == ui->lblCustomPart) {
                editPickList(ui->DB_CustomPart, kPartFile, QStringLiteral("编辑部门列表"));
            } else if (label == ui->lblCustomType) {
                customTypeClick();
            } else if (label == ui->lblTrade) {
                editPickList(ui->DB_CUSTOMNATION, kTradeFile, QStringLiteral("行业类型列表"));
            } else if (label == ui->imgPhoto && !m_record.text(QStringLiteral("StrDef2")).isEmpty()) {
                FileDialogs::instance()->openDocument(m_record.text(QStringLiteral("StrDef2")));
            } else if (label == ui->lblQQ || label == ui->lblWeb || label == ui->lblWangwang) {
                openLink(label);
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick && m_myFields.contains(watched)) {
        // A user-named field holding a web address opens it.
        // Only a web page written with its scheme opens, never a program, a file or a script.
        const QString text = static_cast<QLineEdit*>(watched)->text().trimmed();
        const bool web = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        const QUrl page(text);
        if (web && page.isValid() && !page.host().isEmpty()) {
            makeNormalWindow();
            OpenAddress::open(page);
        }
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The three lunar boxes have no binding, as they are another view of CustomBirth. They still
    // need the same handling of Enter and focus, so they are recognised separately.
    const bool lunarList = widget == ui->cbbCnYear || widget == ui->cbbCnMonth || widget == ui->cbbCnDay;
    if (!widget || (!lunarList && !bindingOf(widget)))
        return FormBase::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // In the memo Enter is a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget != ui->DB_CustomMemo) {
            // Enter ends the field and moves to the next one, whose focus-out then runs nothing twice; a field
            // the user chose to check again keeps the cursor.
            if (lunarList) {
                lunarClosed();
            } else {
                fieldLeft(widget);
                if (m_exitStopped)
                    return true;
            }
            // Moving the focus sends the focus-out event to this same widget before focusNextChild
            // returns. The marker lets that event pass without ending the field twice.
            m_leftByEnter = widget;
            focusNextChild();
            m_leftByEnter = nullptr;
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && widget != m_leftByEnter) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box or a popup over the card does not end the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (lunarList)
                lunarClosed();
            else
                fieldLeft(widget);
        }
    }
    return FormBase::eventFilter(watched, event);
}

void TFEditPerson::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Ctrl and a double click on the card's background open the customer list.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const TopBandPause pause(this);
        auto* list = new TFSearchPerson(this);
        list->ShowModal();
        return;
    }
    FormBase::mouseDoubleClickEvent(event);
}

void TFEditPerson::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F9) {
        // The button is clicked in place of calling the sale directly, so F9 obeys the state of
        // the button: without a saved customer or a registered sales window nothing happens.
        if (ui->BB_SaleAppend->isEnabled())
            ui->BB_SaleAppend->click();
        return;
    }
    FormBase::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------
// Creating, loading and adding

void TFEditPerson::loadTypes()
{
    const QStringList types = CardQueries::customTypes(db());
    setItems(ui->DB_customType, types);
}

void TFEditPerson::customTypeClick()
{
    if (!m_recordOpen)
        return;
    auto* window = new TFManType(this);
    FManType = window;
    // The window must outlive its own closing, because this method deletes it. The other pickers
    // opened by the card follow the same pattern: switch off free-on-close, show, read the result,
    // then delete.
    window->setFreeOnClose(false);
    const TopBandPause pause(this);
    const bool changed = window->ShowModal() == mrOk;
    delete window;
    if (!changed)
        return;
    loadTypes();
    // The customer keeps its type's name, even when that type is gone from the list.
    if (const Binding* b = bindingOf(QStringLiteral("customType")))
        showField(*b);
}

void TFEditPerson::readDirectories()
{
    QString error;
    // When the query fails the earlier names stay as they were. EditState then shows the "no
    // directory" text for a number it cannot find, and showBelongNames works from the same map.
    if (!CardQueries::directories(db(), &m_directories, &error)) {
        Msg::error(error);
        return;
    }
    m_directoryNames.clear();
    for (const DirectoryRow& d : m_directories)
        m_directoryNames.insert(d.id, d.name);
}

void TFEditPerson::fillPickLists()
{
    const auto fill = [](QComboBox* combo, const QString& fileName) {
        const QString path = PickList::resolve(AppInfo::appFile(fileName));
        // A pick list without a file keeps the entries the form gave it. Otherwise the box is
        // refilled and its current text stays.
        if (QFileInfo::exists(path))
            setItems(combo, PickList::read(path));
    };
    fill(ui->DB_CustomWork, TFSaleList::kFileName);
    fill(ui->DB_CustomPosition, kPositionFile);
    fill(ui->DB_CustomPart, kPartFile);
    fill(ui->DB_CUSTOMNATION, kTradeFile);
}

void TFEditPerson::loadFieldCaptions()
{
    const QList<QLabel*> labels = {ui->lblMyField1, ui->lblMyField2, ui->lblMyField3, ui->lblMyField4, ui->lblMyField5,
        ui->lblMyField6, ui->lblMyField7, ui->lblMyField8, ui->lblMyField9};
    const QList<QLineEdit*> edits = {ui->DB_MyField1, ui->DB_MyField2, ui->DB_MyField3, ui->DB_MyField4,
        ui->DB_MyField5, ui->DB_MyField6, ui->DB_MyField7, ui->DB_MyField8, ui->DB_MyField9};
    for (const FieldCaption& f : CardQueries::fieldCaptions(db())) {
        // The caption's number has to lie between 1 and 9, as it is used directly as an index:
        // number 1 goes to lblMyField1 at position 0. A field switched off is just hidden, and its
        // value stays in the record.
        QLabel* label = labels[f.number - 1];
        QLineEdit* edit = edits[f.number - 1];
        if (f.shown)
            label->setText(f.caption);
        label->setVisible(f.shown);
        edit->setVisible(f.shown);
    }
}

bool TFEditPerson::EditState(const QString& customid)
{
    // Loads the customer whose number is given as text and makes this an editing card. The result
    // is false, after a message, when the text is no number, the query fails or the customer is
    // gone. The shop commands also call it to reload the customer; they ask for a save first,
    // because loading replaces what the record holds.
    bool ok = false;
    const int id = customid.trimmed().toInt(&ok);
    QString error;
    m_loading = true;
    const bool found = ok && m_record.load(db(), id, &error);
    m_loading = false;
    if (!found) {
        if (!error.isEmpty())
            Msg::error(error);
        else
            Msg::warning(QStringLiteral("该客户资料已经不存在。"));
        return false;
    }
    m_recordOpen = true;
    // A record can have its birthday alarm switched on without saying which kind of reminder it
    // is. Such a record counts as having the solar one, and this is set before the fields are
    // shown so that the box displays it.
    if (m_record.value(QStringLiteral("BirthAlarm")).toBool()
        && m_record.text(QStringLiteral("userDefField5")).isEmpty())
        m_record.setValue(QStringLiteral("userDefField5"), CustomerSave::kSolarReminder);
    m_customId = m_record.customId();
    m_customName = m_record.text(QStringLiteral("CustomName"));

    // A null directory would turn into number 0 through toInt, so it is tested separately and not
    // looked up as directory 0.
    const QVariant node = m_record.value(QStringLiteral("nodeId"));
    ui->E_nodeId->setText(node.isNull() ? QString() : QString::number(node.toInt()));
    const auto dir = m_directoryNames.constFind(node.toInt());
    ui->E_className->setText(!node.isNull() && dir != m_directoryNames.constEnd() ? *dir : kNoDirectory);
    // saveClicked also reads this state: with the button hidden it does not offer to go on with
    // another new customer.
    ui->BB_append->hide();

    m_loading = true;
    showAllFields();
    m_loading = false;
    birthChanged();
    showBelongNames();
    showPhoto();
    loadLowerLists();
    setOutwardCommandsEnabled(true);
    setServiceEndLine();
    showCounts();
    // Comes after the commands were enabled, so that the user's restrictions have the last word on
    // the buttons.
    applyRights();
    m_mode = kModeEdit;
    // Filling the card can itself set a mark, as birthChanged does on a visible card. The marks
    // are cleared after that, so from here on they stand for what the user does.
    m_marks.birthdayChanged = false;
    m_marks.serviceEndChanged = false;
    openSales();
    loadSameCompany();
    return true;
}

void TFEditPerson::openSales()
{
    ui->cbbGoodsName->setEnabled(true);
    ui->edtGoodsNo->setEnabled(true);
    ui->btnSaleFind->setEnabled(true);
    loadSales();
    fillGoodsNames();
}

void TFEditPerson::fillGoodsNames()
{
    // The names are read on a worker while the card stays usable, and the card may be reloaded
    // meanwhile. Example: request 1 is still running when request 2 starts, so the counter is 2.
    // When 1 finishes, its own number no longer matches and its names are dropped.
    const int asked = ++m_goodsNamesAsked;
    auto names = std::make_shared<QStringList>();
    auto* job = new WorkerJob(
        [file = Db::fileOf(db()), id = m_customId, names](const WorkerJob::Progress&) {
            return Db::readApart(file, [&](const QSqlDatabase& own, QString*) {
                *names = CardQueries::goodsNames(own, id);
                return true;
            });
        },
        this);
    connect(job, &WorkerJob::finished, this, [this, job, names, asked] {
        job->deleteLater();
        if (asked == m_goodsNamesAsked)
            setItems(ui->cbbGoodsName, *names);
    });
    job->start();
}

void TFEditPerson::applyRights()
{
    if (!DM_ADOConn)
        return;
    // These rights are restrictions: a true answer takes something away. L14 masks both telephone
    // numbers and stops dialling, L2 blocks both save buttons, L18 locks the member page. With
    // BB_Save disabled, askClose also stops offering to save.
    if (DM_ADOConn->getRightByL(QStringLiteral("L14"))) {
        ui->DB_ContactTel->setEchoMode(QLineEdit::Password);
        ui->DB_mobileNo->setEchoMode(QLineEdit::Password);
        ui->btnDial->setEnabled(false);
    }
    if (DM_ADOConn->getRightByL(QStringLiteral("L2"))) {
        ui->BB_Save->setEnabled(false);
        ui->BB_SaveClose->setEnabled(false);
    }
    if (DM_ADOConn->getRightByL(QStringLiteral("L18")))
        ui->tsMember->setEnabled(false);
}

void TFEditPerson::showCounts()
{
    CustomerCounts c;
    QString error;
    // On a failed query the captions keep their old numbers. The sales button is changed just for
    // a customer who has sales, so otherwise it keeps its present text and tip.
    if (!CardQueries::counts(db(), m_customId, m_record.text(QStringLiteral("mobileNo")), &c, &error)) {
        Msg::error(error);
        return;
    }
    ui->btnSentSms->setText(QStringLiteral("已发短信(%1条)").arg(c.sentSms));
    ui->btnRecvSms->setText(QStringLiteral("已收短信(%1条)").arg(c.receivedSms));
    ui->btnTelCount->setText(QStringLiteral("来去电次数(%1次)").arg(c.calls));
    if (c.hasSales) {
        ui->btnSaleList->setText(CardQueries::saleButtonText(c));
        NotProvided::setOwnTip(ui->btnSaleList, CardQueries::saleButtonHint(c));
    }
}

void TFEditPerson::setOutwardCommandsEnabled(bool loaded)
{
    // The message buttons stay disabled until the message windows are registered.
    NotProvided::mark(ui->BB_Sms, bool(messages().send));
    NotProvided::mark(ui->btnSentSms, bool(messages().sentLog));
    ui->btnSentSms->setEnabled(bool(messages().sentLog) && loaded);
    NotProvided::mark(ui->btnRecvSms, bool(messages().receivedLog));
    ui->btnRecvSms->setEnabled(bool(messages().receivedLog) && loaded);
    // The shop's buttons stay disabled until their windows are registered.
    NotProvided::mark(ui->BB_SaleAppend, bool(shop().saleAppend));
    ui->BB_SaleAppend->setEnabled(bool(shop().saleAppend) && loaded);
    NotProvided::mark(ui->btnSaleList, bool(shop().salesList));
    ui->btnSaleList->setEnabled(
        bool(shop().salesList) && loaded && !(DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L15"))));
    NotProvided::mark(ui->btnTelCount, bool(telephone().callLog));
    if (telephone().callLog)
        ui->btnTelCount->setEnabled(loaded);
    NotProvided::mark(ui->btnDial, bool(telephone().dial));
    if (telephone().dial)
        ui->btnDial->setEnabled(loaded && !(DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L14"))));
}

namespace {
// The callbacks are shared by all cards and live in a static inside a function, so they are
// created on first use. Registering them therefore works before any card exists and does not
// depend on the order in which other statics are set up. The other three sets are kept in the same
// way.
TFEditPerson::Telephone& telephoneWindows()
{
    static TFEditPerson::Telephone t;
    return t;
}

TFEditPerson::Shop& shopWindows()
{
    static TFEditPerson::Shop s;
    return s;
}
} // namespace

void TFEditPerson::setShop(Shop shop)
{
    // The whole set is replaced, so a callback left empty in the new set counts as not registered.
    // Anyone registering has to pass the complete set in one call.
    shopWindows() = std::move(shop);
}

const TFEditPerson::Shop& TFEditPerson::shop()
{
    return shopWindows();
}

namespace {
TFEditPerson::Followup& followupWindows()
{
    static TFEditPerson::Followup f;
    return f;
}
} // namespace

void TFEditPerson::setFollowup(Followup followup)
{
    followupWindows() = std::move(followup);
}

const TFEditPerson::Followup& TFEditPerson::followup()
{
    return followupWindows();
}

void TFEditPerson::cnCalClick()
{
    if (!followup().pickDate)
        return;
    makeNormalWindow();
    const QDate picked = followup().pickDate(this, m_record.date(QStringLiteral("CustomBirth")));
    // An invalid date means that none was picked, and the birthday stays as it is.
    if (picked.isValid())
        setBirthDate(DbDates::local(picked, QTime(0, 0)));
}

void TFEditPerson::noticeAddClick()
{
    if (m_customId < 0 || !followup().specialReminder)
        return;
    const TopBandPause pause(this);
    // The last argument is the number of the reminder to open, with 0 standing for a new one. The
    // list is read again just when the window reports a change.
    if (followup().specialReminder(this, m_customId, 0))
        loadNotices();
}

void TFEditPerson::noticeEditClick()
{
    const int row = ui->DBGE_Notice->currentRow();
    if (m_customId < 0 || row < 0 || m_noticeModel->rowCount() == 0 || !followup().specialReminder)
        return;
    // The number is read before the window opens, because reloading may move the row. Afterwards
    // the row is found by that number, and the selection is left alone when the reminder is no
    // longer in the list.
    const int id = m_noticeModel->value(row, QStringLiteral("CHistoryID")).toInt();
    const TopBandPause pause(this);
    if (!followup().specialReminder(this, m_customId, id))
        return;
    loadNotices();
    const int back = m_noticeModel->findRow(QStringLiteral("CHistoryID"), id);
    if (back >= 0)
        ui->DBGE_Notice->setCurrentRow(back);
}

void TFEditPerson::noticeDeleteClick()
{
    const int row = ui->DBGE_Notice->currentRow();
    if (m_customId < 0 || row < 0 || m_noticeModel->rowCount() == 0 || !followup().specialReminder)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const int id = m_noticeModel->value(row, QStringLiteral("CHistoryID")).toInt();
    QString error;
    if (!followup().removeNotice || !followup().removeNotice(id, &error))
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
    // The list is read again even after a failed deletion, so it shows what is really stored. The
    // cursor stays at the same place or moves to the new last row: after deleting index 4 of five
    // rows it goes to 3, and an emptied list gives -1.
    loadNotices();
    ui->DBGE_Notice->setCurrentRow(qMin(row, m_noticeModel->rowCount() - 1));
}

void TFEditPerson::remarkAddClick()
{
    if (m_customId < 0 || !followup().memo)
        return;
    const TopBandPause pause(this);
    if (followup().memo(this, m_customId, 0))
        loadRemarks();
}

void TFEditPerson::remarkEditClick()
{
    const int row = ui->DBGE_Remark->currentRow();
    if (m_customId < 0 || row < 0 || m_remarkModel->rowCount() == 0 || !followup().memo)
        return;
    // As with the reminders, the number of the note is kept so that its row can be found again
    // once the list has been reloaded.
    const int id = m_remarkModel->value(row, QStringLiteral("CHistoryID")).toInt();
    const TopBandPause pause(this);
    if (!followup().memo(this, m_customId, id))
        return;
    loadRemarks();
    const int back = m_remarkModel->findRow(QStringLiteral("CHistoryID"), id);
    if (back >= 0)
        ui->DBGE_Remark->setCurrentRow(back);
}

void TFEditPerson::remarkDeleteClick()
{
    const int row = ui->DBGE_Remark->currentRow();
    if (m_customId < 0 || row < 0 || m_remarkModel->rowCount() == 0 || !followup().memo)
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const int id = m_remarkModel->value(row, QStringLiteral("CHistoryID")).toInt();
    QString error;
    if (!followup().removeRemark || !followup().removeRemark(id, &error))
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
    loadRemarks();
    ui->DBGE_Remark->setCurrentRow(qMin(row, m_remarkModel->rowCount() - 1));
}

void TFEditPerson::changeMoneyClick()
{
    if (!shop().changeMoney)
        return;
    // The tests run from the card type to the saved state. Nothing may be unsaved, because a
    // successful change ends in a reload that replaces the record, and a customer without a number
    // has no balance to change.
    if (m_record.text(QStringLiteral("AlarmContent")) != QStringLiteral("充值扣款")) {
        Msg::warning(QStringLiteral("会员卡类型为充值扣款才可以进行充值操作！"));
        return;
    }
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("请先保存！"));
        return;
    }
    if (m_customId < 0) {
        Msg::warning(QStringLiteral("请保存后再操作。"));
        return;
    }
    const TopBandPause pause(this);
    if (shop().changeMoney(this, m_customId, m_record.value(QStringLiteral("RemainMoney")).toDouble()))
        EditState(QString::number(m_customId));
}

void TFEditPerson::cardLogClick()
{
    if (!shop().cardLog)
        return;
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("请先保存！"));
        return;
    }
    if (m_customId < 0) {
        Msg::warning(QStringLiteral("请保存后再操作。"));
        return;
    }
    const TopBandPause pause(this);
    shop().cardLog(this, m_customId);
}

void TFEditPerson::waybillClick()
{
    if (!shop().waybill)
        return;
    const auto text = [this](const char* column) { return m_record.text(QString::fromLatin1(column)); };
    // The values come from the record, so the waybill also gets names and addresses that were
    // typed but not saved yet. The list is positional and has to follow the members of the type
    // the callback takes.
    shop().waybill(this,
        {text("CustomName"), text("CustomCity"), text("CustomProvince"), text("CustomCity"), text("CompanyAddress"),
            text("CustomCompany"), text("ContactTel"), text("mobileNo")});
}

void TFEditPerson::saleAppendClick()
{
    if (!shop().saleAppend || m_customId <= 0)
        return;
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("请先保存！"));
        return;
    }
    // This callback gives no answer about whether a sale was made, so the customer is loaded again
    // in any case. The test for unsaved changes above is what makes this possible without losing
    // typed text.
    shop().saleAppend(this, m_customId);
    // Points, last sale date and the sales page as the sale left them.
    EditState(QString::number(m_customId));
}

void TFEditPerson::saleListClick()
{
    if (!shop().salesList || m_customId <= 0)
        return;
    // The button is already disabled under this restriction. The test is repeated because the
    // method can be reached by another path than the button.
    if (DM_ADOConn && DM_ADOConn->getRightByL(QStringLiteral("L15"))) {
        Msg::warning(QStringLiteral("您没有此权限！"));
        return;
    }
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("请先保存！"));
        return;
    }
    if (shop().salesList(this, m_customId, m_record.text(QStringLiteral("CustomName"))))
        EditState(QString::number(m_customId));
}

namespace {
TFEditPerson::Messages& messageWindows()
{
    static TFEditPerson::Messages m;
    return m;
}
} // namespace

void TFEditPerson::setMessages(Messages messages)
{
    messageWindows() = std::move(messages);
}

const TFEditPerson::Messages& TFEditPerson::messages()
{
    return messageWindows();
}

void TFEditPerson::setTelephone(Telephone telephone)
{
    telephoneWindows() = std::move(telephone);
}

const TFEditPerson::Telephone& TFEditPerson::telephone()
{
    return telephoneWindows();
}

void TFEditPerson::dockRecorder(QWidget* recorder)
{
    // There is room for one recorder. A new one replaces the earlier one, which is deleted at
    // once, so whoever made it must not keep using a plain pointer to it.
    if (QWidget* earlier = dockedRecorder()) {
        ui->pnlRecorderLayout->removeWidget(earlier);
        delete earlier;
    }
    // From here on the card owns the recorder and destroys it together with its other child
    // widgets. The lower tabs get a fixed height so that the panel finds its place.
    recorder->setParent(ui->pnlRecorder);
    ui->pnlRecorderLayout->addWidget(recorder);
    recorder->show();
    ui->pgcOther->setFixedHeight(254);
    ui->pnlRecorder->setVisible(true);
}

QWidget* TFEditPerson::dockedRecorder() const
{
    QLayoutItem* item = ui->pnlRecorderLayout->count() > 0 ? ui->pnlRecorderLayout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

void TFEditPerson::WMHandsetOff()
{
    if (QWidget* recorder = dockedRecorder()) {
        // The recorder is driven through its own button, found by object name, so that name is
        // part of the agreement between the two. A missing or disabled button means that nothing
        // is started; WMHandsetOn ends the recording in the same way through "BB_RecStop".
        auto* start = recorder->findChild<QPushButton*>(QStringLiteral("BB_RecStart"));
        if (start && start->isEnabled())
            start->click();
    }
}

void TFEditPerson::WMHandsetOn()
{
    if (QWidget* recorder = dockedRecorder()) {
        auto* stop = recorder->findChild<QPushButton*>(QStringLiteral("BB_RecStop"));
        if (stop && stop->isEnabled())
            stop->click();
    }
}

void TFEditPerson::emphasiseCaller(bool mobile)
{
    QLabel* label = mobile ? ui->lblMobile : ui->lblContactTel;
    QWidget* field = mobile ? static_cast<QWidget*>(ui->DB_mobileNo) : static_cast<QWidget*>(ui->DB_ContactTel);
    for (QWidget* w : {static_cast<QWidget*>(label), field}) {
        QFont font = w->font();
        font.setPointSize(11);
        font.setBold(true);
        w->setFont(font);
    }
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TFEditPerson::emphasiseName()
{
    for (QWidget* w : {static_cast<QWidget*>(ui->lblCustomName), static_cast<QWidget*>(ui->DB_CustomName)}) {
        QFont font = w->font();
        font.setPointSize(11);
        font.setBold(true);
        w->setFont(font);
    }
}

void TFEditPerson::focusCallerNumber(const QString& key)
{
    // The mobile number is looked at first. If it does not contain the key, the cursor goes to the
    // telephone field and the matching part is selected there. A key found in neither field still
    // leaves the cursor in the telephone field, without a selection.
    if (!ui->DB_mobileNo->text().contains(key)) {
        ui->DB_ContactTel->setFocus();
        const qsizetype at = ui->DB_ContactTel->text().indexOf(key);
        if (at >= 0)
            ui->DB_ContactTel->setSelection(int(at), int(key.size()));
        return;
    }
    ui->DB_mobileNo->setFocus();
}

void TFEditPerson::smsClick()
{
    if (!messages().send)
        return;
    makeNormalWindow();
    messages().send(this, ui->DB_mobileNo->text(), ui->DB_CustomName->text() + QStringLiteral("您好，"));
}

void TFEditPerson::sentSmsClick()
{
    if (!messages().sentLog)
        return;
    const QString number = ui->DB_mobileNo->text().trimmed();
    // The message log is looked up by number and not by customer, so without a mobile number there
    // is nothing to ask for. The number is taken from the field as it is typed now, not as it was
    // saved.
    if (number.isEmpty()) {
        Msg::warning(QStringLiteral("没有手机号码。"));
        return;
    }
    const TopBandPause pause(this);
    messages().sentLog(this, ui->DB_CustomName->text() + QStringLiteral("已发短信列表"), number);
}

void TFEditPerson::receivedSmsClick()
{
    if (!messages().receivedLog)
        return;
    const QString number = ui->DB_mobileNo->text().trimmed();
    if (number.isEmpty()) {
        Msg::warning(QStringLiteral("没有手机号码。"));
        return;
    }
    const TopBandPause pause(this);
    messages().receivedLog(this, ui->DB_CustomName->text() + QStringLiteral("已收短信列表"), number);
}

void TFEditPerson::setServiceEndLine()
{
    const QDateTime end = m_record.dateTime(QStringLiteral("endDate"));
    ui->lblEndAlarm->setText(
        end.isValid() ? QStringLiteral("系统将于") + dateText(end) + QStringLiteral("到期提醒") : QString());
}

void TFEditPerson::showBelongNames()
{
    // The record keeps the stored text of MyDbField3. The names are worked out for display from
    // the map filled by readDirectories and are not saved.
    ui->E_belongNames->setText(CardQueries::belongNames(m_record.text(QStringLiteral("MyDbField3")), m_directoryNames));
}

void TFEditPerson::belongClick()
{
    if (!m_recordOpen)
        return;
    auto* picker = new TFSelectBelongTree(this);
    FSelectBelongTree = picker;
    picker->setFreeOnClose(false);
    const QString belong = m_record.text(QStringLiteral("MyDbField3"));
    if (!belong.isEmpty())
        picker->SetBelongStr(belong);
    const TopBandPause pause(this);
    const bool chosen = picker->ShowModal() == mrOk;
    const QString chosenText = picker->GetBelongStr();
    delete picker;
    // An unchanged choice is not written, so opening and confirming the picker does not by itself
    // leave the card with unsaved changes.
    if (chosen && chosenText != belong)
        setFieldValue(QStringLiteral("MyDbField3"), chosenText);
}

void TFEditPerson::myDefSetupClick()
{
    auto* setup = new TFMyDefSetup(this);
    FMyDefSetup = setup;
    setup->setFreeOnClose(false);
    const TopBandPause pause(this);
    const bool saved = setup->ShowModal() == mrOk;
    delete setup;
    if (saved)
        loadFieldCaptions();
}

void TFEditPerson::setNewCustomerDirectory(int classId, const QString& name)
{
    // This fills in just the two directory fields on the card. The record gets its nodeId when
    // BB_appendClick reads E_nodeId, so for a new customer this has to be called before it.
    ui->E_nodeId->setText(QString::number(classId));
    ui->E_className->setText(name);
}

void TFEditPerson::BB_appendClick()
{
    // Going on to a new customer empties the record, so changes are saved first. If the user
    // cancels or the save is refused, the card stays with the present customer.
    if (hasUnsavedChanges()) {
        if (Msg::box(QStringLiteral("客户资料已经被修改，保存后继续？"), MsgIcon::Warning, MsgButtons::OkCancel)
            != mrOk)
            return;
        if (!SaveCustomer())
            return;
    }
    m_record.clear();
    m_recordOpen = true;
    setOutwardCommandsEnabled(false);
    bool ok = false;
    const int node = ui->E_nodeId->text().trimmed().toInt(&ok);
    // Without a readable directory number the new record gets a null, and SaveCustomer will not
    // accept it until a directory is chosen.
    m_record.setValue(QStringLiteral("nodeId"), ok ? QVariant(node) : QVariant());
    m_record.setValue(QStringLiteral("curDate"), QDateTime(Clock::today(), QTime(0, 0)));
    m_record.setValue(QStringLiteral("CustomWork"), userName());
    const QStringList types = CardQueries::customTypes(db());
    if (!types.isEmpty())
        m_record.setValue(QStringLiteral("customType"), types.first());
    // A card that adds colleagues of one company gives each of them the company's details.
    if (m_companyKept) {
        for (int i = 0; i < kCompanyColumns.size(); ++i)
            m_record.setValue(kCompanyColumns[i], m_companyFill.value(i));
    }
    m_loading = true;
    showAllFields();
    m_loading = false;
    birthChanged();
    showBelongNames();
    showPhoto();

    // The number is reset before the lists are closed, since the loading methods use a negative
    // number as the sign to show empty lists.
    m_customId = -1;
    closeLowerLists();
    m_customName.clear();
    ui->lblEndAlarm->clear();
    // After a save the card carries the title of an editing card. Here it takes back the title for
    // adding, and the stored copy is emptied, so the swap happens once for each save.
    if (!m_addingTitle.isEmpty())
        setWindowTitle(std::exchange(m_addingTitle, {}));
    m_marks.birthdayChanged = false;
    m_marks.serviceEndChanged = false;
    m_mode = kModeAdd;
    // Records what the card filled in by itself, and so has to come after the last default.
    // hasUnsavedChanges compares with it: a new card that holds just today's date, the user's
    // name, a type and a directory can be closed without a question.
    m_newDefaults.clear();
    for (const QString& column : m_record.modifiedColumns())
        m_newDefaults.insert(column.toLower(), m_record.value(column));
}

bool TFEditPerson::hasUnsavedChanges() const
{
    if (!m_recordOpen)
        return false;
    for (const QString& column : m_record.modifiedColumns()) {
        // For a customer on file any modified column counts as a change. For a new one a column
        // counts when its value differs from the default stored by BB_appendClick or setCompany,
        // whose keys are in lower case.
        if (!m_record.isNew()
            || !CustomerRecord::sameValue(column, m_record.value(column), m_newDefaults.value(column.toLower())))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// The lower tabs

void TFEditPerson::loadLowerLists()
{
    loadContacts();
    loadNotices();
    loadRemarks();
    for (DataGrid* grid : {ui->DBGE_His, ui->DBGE_Notice, ui->DBGE_Remark}) {
        grid->setColumnHidden(QStringLiteral("CHistoryID"), true);
        grid->setEnabled(true);
    }
    // closeLowerLists runs this method too and switches the commands off again afterwards, so
    // there the loading has to stay ahead of the disabling.
    setContactCommandsEnabled(true);
    setFollowupCommandsEnabled(true);
    updateLowerCaptions();
}

void TFEditPerson::loadNotices()
{
    m_noticeModel->setTitle(QStringLiteral("whoDo"), QStringLiteral("提醒类型"));
    m_noticeModel->setTitle(QStringLiteral("nextTime"), QStringLiteral("公历日期"));
    m_noticeModel->setTitle(QStringLiteral("howDo"), QStringLiteral("提前几天提醒"));
    m_noticeModel->setTitle(QStringLiteral("recSubject"), QStringLiteral("提醒摘要"));
    m_noticeModel->setTitle(QStringLiteral("recContent"), QStringLiteral("提醒内容"));
    // An empty order leaves the sorting to the statement itself, while contacts and notes ask for
    // the newest first.
    m_noticeModel->setDefaultOrder(QString());
    const BoundQuery all = CardQueries::specialReminders(m_customId);
    // A card without a saved customer still runs the statement, in its empty form. The grid gets
    // its columns that way and looks the same before and after the first save.
    const BoundQuery q = m_customId < 0 ? withoutRows(all) : all;
    if (!m_noticeModel->setQuery(db(), q.sql, q.values, QStringLiteral("CHistoryID")))
        Msg::error(m_noticeModel->lastError());
    // CHistoryID is the row key with which a reminder is found again after editing. It has to stay
    // in the query and is merely hidden from the user.
    ui->DBGE_Notice->setColumnHidden(QStringLiteral("CHistoryID"), true);
    ColumnFit::fitOnce(ui->DBGE_Notice);
    updateLowerCaptions();
}

void TFEditPerson::loadRemarks()
{
    m_remarkModel->setTitle(QStringLiteral("recTime"), QStringLiteral("日期"));
    m_remarkModel->setTitle(QStringLiteral("recSubject"), QStringLiteral("摘要"));
    m_remarkModel->setTitle(QStringLiteral("recContent"), QStringLiteral("备注"));
    m_remarkModel->setTitle(QStringLiteral("NextContent"), QStringLiteral("文件"));
    m_remarkModel->setDefaultOrder(QStringLiteral("recTime DESC"));
    const BoundQuery all = CardQueries::memos(m_customId);
    const BoundQuery q = m_customId < 0 ? withoutRows(all) : all;
    if (!m_remarkModel->setQuery(db(), q.sql, q.values, QStringLiteral("CHistoryID")))
        Msg::error(m_remarkModel->lastError());
    ui->DBGE_Remark->setColumnHidden(QStringLiteral("CHistoryID"), true);
    updateLowerCaptions();
}

void TFEditPerson::setFollowupCommandsEnabled(bool loaded)
{
    // The buttons of a tab stay disabled until its editor is registered.
    const bool notices = bool(followup().specialReminder);
    for (QWidget* w : std::initializer_list<QWidget*> {ui->btnNoticeAdd, ui->btnNoticeEdit, ui->btnNoticeDel}) {
        NotProvided::mark(w, notices);
        w->setEnabled(notices && loaded);
    }
    const bool remarks = bool(followup().memo);
    for (QWidget* w : std::initializer_list<QWidget*> {ui->btnRemarkAdd, ui->btnRemarkEdit, ui->btnRemarkDel}) {
        NotProvided::mark(w, remarks);
        w->setEnabled(remarks && loaded);
    }
}

void TFEditPerson::loadContacts()
{
    m_hisModel->setTitle(QStringLiteral("recTime"), QStringLiteral("记录时间"));
    m_hisModel->setTitle(QStringLiteral("whoDo"), QStringLiteral("经办人"));
    m_hisModel->setTitle(QStringLiteral("recSubject"), QStringLiteral("记录摘要"));
    m_hisModel->setTitle(QStringLiteral("howDo"), QStringLiteral("处理意见"));
    m_hisModel->setTitle(QStringLiteral("isDone"), QStringLiteral("已处理"));
    m_hisModel->setFormat(QStringLiteral("isDone"), PagedQueryModel::Format::YesNo);
    m_hisModel->setTitle(QStringLiteral("nextTime"), QStringLiteral("下次联系时间"));
    m_hisModel->setTitle(QStringLiteral("NextContent"), QStringLiteral("下次联系内容"));
    m_hisModel->setTitle(QStringLiteral("recNo"), QStringLiteral("记录编号"));
    m_hisModel->setDefaultOrder(QStringLiteral("recTime DESC"));
    const BoundQuery all = CardQueries::contactRecords(m_customId);
    const BoundQuery q = m_customId < 0 ? withoutRows(all) : all;
    if (!m_hisModel->setQuery(db(), q.sql, q.values, QStringLiteral("CHistoryID")))
        Msg::error(m_hisModel->lastError());
    ui->DBGE_His->setColumnHidden(QStringLiteral("CHistoryID"), true);
    ColumnFit::fitOnce(ui->DBGE_His);
    updateLowerCaptions();
}

void TFEditPerson::setContactCommandsEnabled(bool loaded)
{
    // The tab's commands stay disabled until the contact record editor is registered.
    const bool there = bool(followup().contactRecord);
    for (QWidget* w : std::initializer_list<QWidget*> {ui->BB_appendComm, ui->BB_editComm, ui->BB_deleteComm}) {
        NotProvided::mark(w, there);
        // m_recordCommandsOff outlasts a reload. Once disableRecordCommands has set it, loading a
        // customer or saving does not bring these buttons back.
        w->setEnabled(there && loaded && !m_recordCommandsOff);
    }
}

void TFEditPerson::disableRecordCommands()
{
    m_recordCommandsOff = true;
    ui->BB_append->setEnabled(false);
    setContactCommandsEnabled(false);
}

void TFEditPerson::showLowerPage(int index)
{
    if (index >= 0 && index < ui->pgcOther->count())
        ui->pgcOther->setCurrentIndex(index);
}

void TFEditPerson::appendContactClick()
{
    if (m_customId < 0 || !followup().contactRecord)
        return;
    const TopBandPause pause(this);
    if (followup().contactRecord(this, m_customId, 0))
        loadContacts();
}

void TFEditPerson::editContactClick()
{
    const int row = ui->DBGE_His->currentRow();
    if (m_customId < 0 || row < 0 || m_hisModel->rowCount() == 0)
        return;
    const int id = m_hisModel->value(row, QStringLiteral("CHistoryID")).toInt();
    if (!followup().contactRecord)
        return;
    const TopBandPause pause(this);
    if (!followup().contactRecord(this, m_customId, id))
        return;
    loadContacts();
    const int back = m_hisModel->findRow(QStringLiteral("CHistoryID"), id);
    if (back >= 0)
        ui->DBGE_His->setCurrentRow(back);
}

void TFEditPerson::deleteContactClick()
{
    const int row = ui->DBGE_His->currentRow();
    if (m_customId < 0 || row < 0 || m_hisModel->rowCount() == 0 || !followup().contactRecord)
        return;
    if (Msg::question(QStringLiteral("确定要删除所选记录吗？"))) {
        const int id = m_hisModel->value(row, QStringLiteral("CHistoryID")).toInt();
        QString error;
        if (!followup().removeContactRecord || !followup().removeContactRecord(id, &error))
            Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        loadContacts();
        ui->DBGE_His->setCurrentRow(qMin(row, m_hisModel->rowCount() - 1));
    }
    if (FMainFrm) {
        FMainFrm->statHis();
        FMainFrm->StatTotal();
    }
}

void TFEditPerson::closeLowerLists()
{
    // A customer not yet saved has none of these: the lists show their columns and no rows, and their commands
    // wait for the save.
    loadLowerLists();
    loadSales();
    loadSameCompany();
    // The loads above enable buttons as they go, so the disabling has to follow them.
    setContactCommandsEnabled(false);
    setFollowupCommandsEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*> {ui->btnCompanyAdd, ui->btnCompanyEdit, ui->btnCompanyDel,
             ui->cbbGoodsName, ui->edtGoodsNo, ui->btnSaleFind})
        w->setEnabled(false);
    updateLowerCaptions();
}

void TFEditPerson::loadSales(const QString& goodsName, const QString& goodsNo)
{
    const BoundQuery all = CardQueries::saleLines(m_customId, goodsName, goodsNo);
    // Called without arguments this lists the customer's sale lines unfiltered; the search fields
    // pass a product name, an article number or both.
    const BoundQuery q = m_customId < 0 ? withoutRows(all) : all;
    m_saleModel->setDefaultOrder(QStringLiteral("SaleDate DESC"));
    const QList<QPair<const char*, const char*>> titles
        = {{"SaleDate", "销售日期"}, {"GoodsNo", "货号"}, {"GoodsName", "产品名称"}, {"StrDef1", "规格型号"},
            {"SaleSlaveAmount", "销售数量"}, {"SaleSlavePrice", "销售价格"}, {"SaleSlaveDisCount", "折扣"},
            {"SaleSlaveMoney", "销售金额"}, {"SendDate", "付款日期"}};
    // The titles are plain char literals holding Chinese text, so they need fromUtf8. The field
    // names are ASCII, for which QLatin1String is enough.
    for (const auto& [field, title] : titles)
        m_saleModel->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_saleModel->setFormat(QStringLiteral("SaleDate"), PagedQueryModel::Format::Date);
    m_saleModel->setFormat(QStringLiteral("SendDate"), PagedQueryModel::Format::Date);
    m_saleModel->setFormat(QStringLiteral("SaleSlaveAmount"), PagedQueryModel::Format::Number, 2);
    m_saleModel->setFormat(QStringLiteral("SaleSlavePrice"), PagedQueryModel::Format::Money);
    m_saleModel->setFormat(QStringLiteral("SaleSlaveMoney"), PagedQueryModel::Format::Money);
    // A customer's lines are counted and summed apart: the walk-in customer of a busy shop has tens of thousands.
    const bool set = m_customId < 0
        ? m_saleModel->setQuery(db(), q.sql, q.values, QStringLiteral("SaleSlaveId"))
        : m_saleModel->setQueryCountedApart(db(), q.sql, q.values, QStringLiteral("SaleSlaveId"));
    if (!set)
        Msg::error(m_saleModel->lastError());
    ui->DBGE_Sale->setColumnHidden(QStringLiteral("SaleSlaveId"), true);
    ui->DBGE_Sale->setEnabled(true);
    updateLowerCaptions();
}

void TFEditPerson::companyListClick()
{
    if (!m_recordOpen)
        return;
    auto* search = new TFSearchCompany(this);
    FSearchCompany = search;
    search->setFreeOnClose(false);
    search->edtCompany->setText(ui->DB_CustomCompany->text().trimmed());
    // The search runs before the window is shown, so it opens with the companies matching the name
    // now on the card. The chosen name has to be read before the window is deleted.
    search->queryClick();
    const TopBandPause pause(this);
    const bool chosen = search->ShowModal() == mrOk;
    const QString company = search->companyName();
    delete search;
    if (chosen && company != m_record.text(QStringLiteral("CustomCompany"))) {
        setFieldValue(QStringLiteral("CustomCompany"), company);
        loadSameCompany();
    }
}

void TFEditPerson::checkSimilarCompanies()
{
    const QString company = m_record.text(QStringLiteral("CustomCompany"));
    if (company.isEmpty())
        return;
    const BoundQuery similar = CardQueries::similarCompanies(company);
    QString error;
    // The matches are counted first, so a name without similar ones passes without a window. The
    // same statement and values are then given to the list.
    const QVariant found = Db::scalar(
        db(), QStringLiteral("select count(*) from (") + similar.sql + QLatin1Char(')'), similar.values, &error);
    if (!error.isEmpty()) {
        Msg::error(QStringLiteral("无法查询单位名称。\n\r\n\r") + error);
        return;
    }
    if (found.toInt() == 0)
        return;
    makeNormalWindow();
    auto* search = new TFSearchCompany(this);
    FSearchCompany = search;
    search->setFreeOnClose(false);
    const bool listed = search->ListSameCompany(similar);
    // The window is shown just when the list could be filled. Otherwise it is deleted unseen and
    // the typed name stays.
    const bool chosen = listed && search->ShowModal() == mrOk;
    const QString choice = search->companyName();
    delete search;
    if (chosen && choice != company)
        setFieldValue(QStringLiteral("CustomCompany"), choice);
}

void TFEditPerson::loadSameCompany()
{
    const QString company = m_record.text(QStringLiteral("CustomCompany"));
    // Colleagues are listed for a saved customer with a company name. The name comes from the
    // record, so a name just typed is used before it is saved. The buttons below depend on the
    // saved customer alone, and addSameCompanyContact checks the company name itself.
    const bool listed = !company.isEmpty() && m_customId >= 0;
    const BoundQuery all = CardQueries::sameCompany(company, m_customId);
    const BoundQuery q = listed ? all : withoutRows(all);
    const QList<QPair<const char*, const char*>> titles = {{"CustomName", "姓名"}, {"CustomSex", "性别"},
        {"CustomAge", "年龄"}, {"CustomPosition", "职务"}, {"CustomPart", "部门"}, {"customType", "客户类型"},
        {"mobileNo", "手机号码"}, {"ContactTel", "联系电话"}, {"ContactEmail", "电子邮件"}};
    for (const auto& [field, title] : titles)
        m_companyModel->setTitle(QLatin1String(field), QString::fromUtf8(title));
    if (!m_companyModel->setQuery(db(), q.sql, q.values, QStringLiteral("CustomId")))
        Msg::error(m_companyModel->lastError());
    ui->DBGE_Company->setColumnHidden(QStringLiteral("CustomId"), true);
    const bool loaded = m_customId >= 0;
    ui->btnCompanyAdd->setEnabled(loaded);
    ui->btnCompanyEdit->setEnabled(loaded);
    ui->btnCompanyDel->setEnabled(loaded);
    updateLowerCaptions();
}

void TFEditPerson::updateLowerCaptions()
{
    // The captions are set by position, so the tabs have to stay in this order on the form. The
    // sales number is left out while the model is still counting.
    ui->pgcOther->setTabText(0, QStringLiteral("客户跟踪(%1)").arg(m_hisModel->rowCount()));
    ui->pgcOther->setTabText(1, QStringLiteral("特别提醒(%1)").arg(m_noticeModel->rowCount()));
    ui->pgcOther->setTabText(2, QStringLiteral("备忘记事(%1)").arg(m_remarkModel->rowCount()));
    ui->pgcOther->setTabText(3,
        m_saleModel->isCounting() ? QStringLiteral("销售明细(…)")
                                  : QStringLiteral("销售明细(%1)").arg(m_saleModel->rowCount()));
    ui->pgcOther->setTabText(4, QStringLiteral("同单位联系人(%1)").arg(m_companyModel->rowCount()));
}

void TFEditPerson::addSameCompanyContact()
{
    if (m_record.text(QStringLiteral("CustomCompany")).isEmpty()) {
        Msg::warning(QStringLiteral("请先填写单位名称！"));
        ui->PC_editPerson->setCurrentWidget(ui->tsBase);
        ui->DB_CustomCompany->setFocus();
        return;
    }
    if (ui->E_className->text() == kNoDirectory) {
        Msg::warning(QStringLiteral("请选择目录！"));
        ui->PC_editPerson->setCurrentWidget(ui->tsBase);
        ui->E_className->setFocus();
        return;
    }
    auto* card = new TFEditPerson(this);
    card->move(pos() + QPoint(60, 40));
    card->setWindowTitle(QStringLiteral("新增同单位其他联系人资料"));
    // The directory has to be filled in before BB_appendClick, which copies it into the new
    // record, while the company comes after it, since BB_appendClick empties the record first.
    card->ui->E_nodeId->setText(ui->E_nodeId->text());
    card->ui->E_className->setText(ui->E_className->text());
    card->BB_appendClick();
    card->setCompany(m_record.text(QStringLiteral("userDefField3")), m_record.text(QStringLiteral("CustomProvince")),
        m_record.text(QStringLiteral("CustomCity")), m_record.text(QStringLiteral("postCode")),
        m_record.text(QStringLiteral("CustomCompany")), m_record.text(QStringLiteral("CompanyAddress")),
        m_record.text(QStringLiteral("customweb")));
    card->ui->DB_CustomCompany->setEnabled(false);
    card->ui->btnCompanyList->setEnabled(false);
    // From now on BB_appendClick repeats the company details, so several colleagues can be entered
    // one after another. The company field stays locked, which keeps them in the same company.
    card->m_companyKept = true;
    FEditPerson = card;
    const TopBandPause pause(this);
    if (card->ShowModal() == mrOk)
        loadSameCompany();
}

void TFEditPerson::editSameCompanyContact()
{
    const int row = ui->DBGE_Company->currentRow();
    if (row < 0 || m_companyModel->rowCount() == 0)
        return;
    const int id = m_companyModel->value(row, QStringLiteral("CustomId")).toInt();
    auto* card = new TFEditPerson(this);
    card->move(pos() + QPoint(60, 40));
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    // EditState has already told the user why the colleague cannot be loaded, so the unused card
    // is just deleted.
    if (!card->EditState(QString::number(id))) {
        delete card;
        return;
    }
    // Without the company tab the colleague's card offers no way to open a further colleague from
    // it.
    card->ui->pgcOther->removeTab(card->ui->pgcOther->indexOf(card->ui->tsCompany));
    card->ui->DB_CustomCompany->setEnabled(false);
    card->ui->btnCompanyList->setEnabled(false);
    FEditPerson = card;
    const TopBandPause pause(this);
    if (card->ShowModal() == mrOk) {
        loadSameCompany();
        const int back = m_companyModel->findRow(QStringLiteral("CustomId"), id);
        if (back >= 0)
            ui->DBGE_Company->setCurrentRow(back);
    }
}

void TFEditPerson::deleteSameCompanyContacts()
{
    if (m_companyModel->rowCount() == 0)
        return;
    if (Msg::box(QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), MsgIcon::Question,
            MsgButtons::YesNo, Msg::alarm())
        != mrYes)
        return;
    // Numbers and names are collected before the first deletion, because messages appear in
    // between and the grid's rows should not be consulted halfway through.
    QList<QPair<int, QString>> contacts;
    for (int row : ui->DBGE_Company->rowsToActOn()) {
        contacts.append({m_companyModel->value(row, QStringLiteral("CustomId")).toInt(),
            m_companyModel->value(row, QStringLiteral("CustomName")).toString()});
    }
    // A colleague goes with his contact records, call records and reminders, as from the customer list.
    bool deleted = false;
    for (const auto& [id, name] : contacts) {
        QString error;
        const CustomerBook::DeleteOutcome outcome = CustomerBook::deleteCustomer(db(), id, nullptr, &error);
        // A customer with sales is kept and the loop goes on with the next one, as it does after a
        // failure. One refusal therefore does not stop the rest of the selection.
        if (outcome == CustomerBook::DeleteOutcome::HasSales) {
            Msg::warning(QStringLiteral("客户：") + name + QStringLiteral(" 有销售记录，不能删除！"));
            continue;
        }
        if (outcome == CustomerBook::DeleteOutcome::Failed) {
            Msg::error(QStringLiteral("无法删除客户：") + name + QStringLiteral("\n\r\n\r") + error);
            continue;
        }
        deleted = true;
    }
    loadSameCompany();
    // The data module is told once, after the loop, and not when nothing was deleted.
    if (deleted)
        notifyMainWindow();
}

// ---------------------------------------------------------------------------------------------------------------
// Area, number and birthday aids

bool TFEditPerson::askArea(const QString& question, const QString& column, const QString& tableValue)
{
    // There are three cases. An empty field takes the table's value without a question; an equal
    // one is left alone; a different one is put to the user. With 010 typed and 021 in the table,
    // 021 is stored just after a yes. The result is true when the field was changed.
    const QString typed = m_record.text(column).trimmed();
    if (typed.isEmpty()) {
        setFieldValue(column, tableValue);
        return true;
    }
    if (typed == tableValue)
        return false;
    if (Msg::question(question + tableValue + QStringLiteral("\n\r您填写的是：") + typed
            + QStringLiteral("\n\r使用系统读取的吗？"))) {
        setFieldValue(column, tableValue);
        return true;
    }
    return false;
}

bool TFEditPerson::areaFound(AreaAids::Lookup found, const QString& error)
{
    // A city or code missing from the table is no error and passes silently. A message appears
    // just when the lookup itself failed.
    if (found == AreaAids::Lookup::Error)
        Msg::error(error);
    return found == AreaAids::Lookup::Found;
}

void TFEditPerson::cityToArea(const QString& sCityName)
{
    AreaEntry area;
    QString error;
    if (!areaFound(AreaAids::findCity(AppInfo::appFile(QStringLiteral("city.xml")), sCityName, &area, &error), error))
        return;
    m_areaUpdating = true;
    // The guard lowers the flag however the method is left. The flag has to stay up through the
    // questions below, since each of them opens a message box and moves the focus.
    const auto done = qScopeGuard([this] { m_areaUpdating = false; });
    askArea(sCityName + QStringLiteral("的区号从系统中读取的是："), QStringLiteral("userDefField3"), area.areaCode);
    askArea(
        sCityName + QStringLiteral("所属的省份从系统中读取的是："), QStringLiteral("CustomProvince"), area.province);
    askArea(sCityName + QStringLiteral("的邮政编码从系统中读取的是："), QStringLiteral("postCode"), area.postCode);
}

void TFEditPerson::telToArea(const QString& sTelCode)
{
    AreaEntry area;
    QString error;
    if (!areaFound(
            AreaAids::findAreaCode(AppInfo::appFile(QStringLiteral("city.xml")), sTelCode, &area, &error), error))
        return;
    m_areaUpdating = true;
    const auto done = qScopeGuard([this] { m_areaUpdating = false; });
    const QString head = QStringLiteral("区号") + sTelCode;
    // This is the mirror image of cityToArea: the code is what the user typed, so the city is
    // offered here, followed by the same province and postal code.
    askArea(head + QStringLiteral("所属的城市从系统中读取的是："), QStringLiteral("CustomCity"), area.city);
    askArea(head + QStringLiteral("所属的省份从系统中读取的是："), QStringLiteral("CustomProvince"), area.province);
    askArea(head + QStringLiteral("所属的城市邮政编码从系统中读取的是："), QStringLiteral("postCode"), area.postCode);
}

void TFEditPerson::setArea(const QString& sTelCode)
{
    if (sTelCode.isEmpty() || m_areaUpdating)
        return;
    telToArea(sTelCode);
}

void TFEditPerson::Mobile2City(const QString& AMobileNo)
{
    // Runs for a number of eleven characters while the area code is shorter than three, so a
    // customer whose area is known is not asked again each time the field is left. The lookup
    // below uses the first seven digits.
    if (AMobileNo.size() != 11 || m_record.text(QStringLiteral("userDefField3")).size() >= 3 || !DM_ADOConn)
        return;
    QString province;
    QString city;
    QString postCode;
    QString areaCode;
    if (!DM_ADOConn->GetMobileWhere(AMobileNo.left(7), province, city, postCode, areaCode))
        return;
    // The question is put just on a visible card. On a hidden one the four values are filled in
    // without asking. They replace what the fields held, including a city or province typed
    // earlier.
    if (isVisible()
        && Msg::box(QStringLiteral("手机号码归属地：\r\n\r\n区号：") + areaCode + QStringLiteral("\r\n")
                   + QStringLiteral("城市：") + city + QStringLiteral("\r\n") + QStringLiteral("省份：") + province
                   + QStringLiteral("\r\n") + QStringLiteral("邮编：") + postCode + QStringLiteral("\r\n")
                   + QStringLiteral("\r\n") + QStringLiteral("现在填充该客户的以上四项信息吗？"),
               MsgIcon::Question, MsgButtons::YesNo)
            != mrYes)
        return;
    m_areaUpdating = true;
    setFieldValue(QStringLiteral("userDefField3"), areaCode);
    setFieldValue(QStringLiteral("CustomCity"), city);
    setFieldValue(QStringLiteral("CustomProvince"), province);
    setFieldValue(QStringLiteral("postCode"), postCode);
    m_areaUpdating = false;
}

bool TFEditPerson::carrierChanged()
{
    const QString text = ui->DB_mobileNo->text();
    const QString carrier = GetMobileCarrier(text);
    // An unchanged carrier ends the check at once, without the question about the length and
    // without the duplicate search. Otherwise the new carrier is stored before the user is asked
    // anything.
    if (carrier == m_record.text(QStringLiteral("MobileType")))
        return true;
    setFieldValue(QStringLiteral("MobileType"), carrier);
    if (!text.isEmpty() && !AreaAids::isElevenDigits(text)
        && Msg::question(QStringLiteral("手机号码通常为11位数字，是否需要再检查一下？"))) {
        ui->DB_mobileNo->setFocus();
        // The flag makes Enter keep the cursor here and makes a save stop, so the number can be
        // mended first. The false result keeps fieldCommitted from marking the number as changed.
        m_exitStopped = true;
        return false;
    }
    if (m_mode == kModeAdd && text.size() >= 6)
        ShowRepeatList(AreaAids::duplicatesByMobile(text));
    return true;
}

void TFEditPerson::idCardCommitted()
{
    const QString number = ui->DB_PersonId->text().trimmed();
    // A cleared number is no number to check, and leaves the birthday as it is.
    if (number.isEmpty())
        return;
    // Answering no to the question goes on with the number as typed. birthFromIdCard then decides
    // whether a birthday can be read from it, and the warning below follows if not.
    if (!AreaAids::idCardLengthOk(number)
        && Msg::question(QStringLiteral("身份证号码必须是15位或者18位数字，是否需要再检查一下？"))) {
        ui->DB_PersonId->setFocus();
        m_exitStopped = true;
        return;
    }
    const QDate birth = AreaAids::birthFromIdCard(number, Clock::today());
    if (!birth.isValid()) {
        Msg::warning(QStringLiteral("身份证号码输入有误！"));
        return;
    }
    const QDate old = m_record.date(QStringLiteral("CustomBirth"));
    // A birthday that already agrees needs neither a message nor a write. Otherwise the date from
    // the number wins: an existing birthday is shown beside it for information and then replaced.
    if (old == birth)
        return;
    if (old.isValid()) {
        Msg::info(QStringLiteral("根据身份证号码自动计算的生日是：") + birth.toString(dateFormat())
            + QStringLiteral("\n\r您已经录入的生日是：") + old.toString(dateFormat())
            + QStringLiteral("\n\r系统将以身份证生日为准。"));
    }
    setFieldValue(QStringLiteral("CustomBirth"), DbDates::local(birth, QTime(0, 0)));
}

void TFEditPerson::birthChanged()
{
    // Shows the birthday in the three lunar boxes. They are emptied first, so a missing birthday,
    // a missing calendar or a year outside 1901 to 2099 leaves them blank. m_loading keeps these
    // changes from looking like a choice of the user.
    const bool wasLoading = m_loading;
    m_loading = true;
    for (QComboBox* c : {ui->cbbCnYear, ui->cbbCnMonth, ui->cbbCnDay})
        c->setCurrentIndex(-1);
    const QDateTime birth = m_record.dateTime(QStringLiteral("CustomBirth"));
    if (birth.isValid() && CustomerCalendar::instance()) {
        const LunarDay lunar = CustomerCalendar::instance()->lunarOf(birth.date());
        if (lunar.year >= kFirstLunarYear && lunar.year <= kLastLunarYear) {
            ui->cbbCnYear->setCurrentIndex(lunar.year - kFirstLunarYear);
            // The boxes count from 0, so month 8 is index 7 and day 15 is index 14, just as
            // lunarClosed adds 1 again on the way back.
            ui->cbbCnMonth->setCurrentIndex(lunar.month - 1);
            ui->cbbCnDay->setCurrentIndex(lunar.day - 1);
        }
    }
    m_loading = wasLoading;
    // The mark tells the save that the birthday changed. It is not set while a record is being
    // loaded or before the card is visible.
    if (isVisible() && !m_loading)
        m_marks.birthdayChanged = true;
}

bool TFEditPerson::lunarClosed()
{
    // Turns a complete lunar choice into the solar birthday. The result is false just for a date
    // the calendar refuses; nothing changed, or a box still empty, counts as fine. In the second
    // case m_lunarChanged stays set, so the date is taken when the last of the three boxes is
    // chosen.
    if (!m_lunarChanged || !isVisible())
        return true;
    if (ui->cbbCnYear->currentIndex() < 0 || ui->cbbCnMonth->currentIndex() < 0 || ui->cbbCnDay->currentIndex() < 0)
        return true;
    const int year = ui->cbbCnYear->currentIndex() + kFirstLunarYear;
    const int month = ui->cbbCnMonth->currentIndex() + 1;
    const int day = ui->cbbCnDay->currentIndex() + 1;
    // Cleared before the warning can appear, so the focus changes caused by the message box do not
    // bring up the same warning again.
    m_lunarChanged = false;
    const CustomerCalendar* calendar = CustomerCalendar::instance();
    const QDate solar = calendar ? calendar->solarOf(year, month, day) : QDate();
    if (!solar.isValid()) {
        Msg::warning(
            QStringLiteral("该日期不是个合法的农历日期：") + QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day));
        return false;
    }
    if (solar != m_record.date(QStringLiteral("CustomBirth")))
        setFieldValue(QStringLiteral("CustomBirth"), DbDates::local(solar, QTime(0, 0)));
    return true;
}

void TFEditPerson::setBirthDate(const QDateTime& birthDate)
{
    m_chosenDate = birthDate;
    // The time of day is dropped and the birthday stored at midnight. An invalid date is
    // remembered in m_chosenDate but leaves the customer's birthday alone.
    if (birthDate.date().isValid())
        setFieldValue(QStringLiteral("CustomBirth"), DbDates::local(birthDate.date(), QTime(0, 0)));
}

void TFEditPerson::FillDefaultArea()
{
    DefaultArea area;
    if (!AreaAids::readDefaultArea(AppInfo::appFile(QStringLiteral("DefaultArea.xml")), &area))
        return;
    m_areaUpdating = true;
    // Default values replace what the card holds without a question, as this runs on an explicit
    // command. An empty default leaves its field alone, and an equal one is not written again. The
    // address is treated more gently below: it is filled in just when the field is empty.
    const auto replace = [this](const QString& column, const QString& value) {
        if (!value.isEmpty() && value != m_record.text(column))
            setFieldValue(column, value);
    };
    replace(QStringLiteral("CustomCity"), area.city);
    replace(QStringLiteral("CustomProvince"), area.province);
    replace(QStringLiteral("userDefField3"), area.areaCode);
    replace(QStringLiteral("postCode"), area.postCode);
    replace(QStringLiteral("CUSTOMREGION"), area.county);
    if (!area.address.isEmpty() && m_record.text(QStringLiteral("CompanyAddress")).isEmpty())
        setFieldValue(QStringLiteral("CompanyAddress"), area.address);
    m_areaUpdating = false;
}

void TFEditPerson::openLink(QLabel* label)
{
    QString address;
    if (label == ui->lblQQ) {
        const QString number = m_record.text(QStringLiteral("userDefField1")).trimmed();
        // The number is percent-encoded, so characters such as & or ? in the field stay part of
        // the number and cannot add parameters to the address. The same is done for the identifier
        // further down.
        if (!number.isEmpty())
            address = QStringLiteral("tencent://message/?uin=") + QString::fromLatin1(QUrl::toPercentEncoding(number))
                + QStringLiteral("&Site=客户关系管理系统&Menu=yes");
    } else if (label == ui->lblWeb) {
        // The field may come from a phone's contacts: only a web page opens, never a program, file or script.
        const QString text = m_record.text(QStringLiteral("customweb")).trimmed();
        if (text.isEmpty())
            return;
        // fromUserInput adds http to a bare host name, so an address typed without a scheme works
        // here, unlike in the user-named fields. Because it also accepts other kinds of input, the
        // scheme is tested on its result and not on the typed text.
        const QUrl page = QUrl::fromUserInput(text);
        const QString scheme = page.scheme().toLower();
        if (!page.isValid() || page.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            Msg::warning(QStringLiteral("主页不是网页地址（http或https），没有打开：") + text);
            return;
        }
        makeNormalWindow();
        OpenAddress::open(page);
        return;
    } else if (label == ui->lblWangwang) {
        const QString id = m_record.text(QStringLiteral("StrDef3")).trimmed();
        if (!id.isEmpty()) {
            address = QStringLiteral("https://amos.alicdn.com/msg.aw?v=2&uid=")
                + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("&site=cntaobao&s=1");
        }
    }
    if (address.isEmpty())
        return;
    makeNormalWindow();
    OpenAddress::open(QUrl(address));
}

void TFEditPerson::cityLabelMenu()
{
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu cannot be a local object; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("pmCity"));
    menu->addAction(QStringLiteral("设置默认地区"), this, [this] {
        auto* window = new TFDefaultArea(this);
        FDefaultArea = window;
        const TopBandPause pause(this);
        window->ShowModal();
    });
    menu->addAction(QStringLiteral("填充默认地区"), this, &TFEditPerson::FillDefaultArea);
    menu->popup(ui->lblCity->mapToGlobal(QPoint(0, ui->lblCity->height())));
}

void TFEditPerson::setCompany(const QString& sAreaCode, const QString& sProvince, const QString& sCity,
    const QString& sPostCode, const QString& sCompanyName, const QString& sAddress, const QString& sWeb)
{
    // The list has the order of kCompanyColumns, and the loop pairs the two by position, so a new
    // column has to be added at the same place in both. The values are kept for BB_appendClick,
    // which uses them again for the next colleague.
    m_companyFill = {sAreaCode, sProvince, sCity, sPostCode, sCompanyName, sAddress, sWeb};
    for (int i = 0; i < kCompanyColumns.size(); ++i)
        setFieldValue(kCompanyColumns[i], m_companyFill.value(i));
    // What the opener fills in for a new customer is no change of the user's.
    if (m_mode == kModeAdd && m_record.isNew()) {
        for (const QString& column : kCompanyColumns)
            m_newDefaults.insert(column.toLower(), m_record.value(column));
    }
}

void TFEditPerson::AppendTaobaoData(const QString& sName, const QString& sMobile, const QString& sTel,
    const QString& sCity, const QString& sProvince, const QString& sRegion, const QString& sPostCode,
    const QString& sAddress, const QString& sEmail, const QString& sWangwang)
{
    int classId = -1;
    QString nodeName;
    // A known default directory is set before BB_appendClick so that it reaches the record.
    // Without one, the text that means "no directory" is set afterwards, and SaveCustomer then
    // asks the user to choose.
    const bool known = FMainFrm && FMainFrm->getDefaultClass(classId, nodeName);
    if (known)
        setNewCustomerDirectory(classId, nodeName);
    BB_appendClick();
    if (!known)
        setNewCustomerDirectory(-1, kNoDirectory);
    const auto put = [this](const char* column, const QString& value) {
        // Values missing from the data are skipped, so they do not wipe out defaults or what the
        // area lookup found.
        if (!value.isEmpty())
            setFieldValue(QString::fromLatin1(column), value);
    };
    put("CustomName", sName);
    if (!sMobile.isEmpty()) {
        // setFieldValue does not run the steps of a typed number, so the change mark and the
        // carrier are set by hand here. The first three digits are passed on to find the carrier.
        setFieldValue(QStringLiteral("mobileNo"), sMobile);
        m_marks.mobileChanged = true;
        setFieldValue(QStringLiteral("MobileType"), GetMobileCarrier(sMobile.left(3)));
    }
    if (!sTel.isEmpty()) {
        setFieldValue(QStringLiteral("ContactTel"), sTel);
        m_marks.telChanged = true;
    }
    if (!sCity.isEmpty()) {
        setFieldValue(QStringLiteral("CustomCity"), sCity);
        const QString key = AreaAids::cityKey(sCity);
        if (!key.isEmpty()) {
            m_areaUpdating = true;
            const auto done = qScopeGuard([this] { m_areaUpdating = false; });
            cityToArea(key);
        }
    }
    // These follow the city lookup on purpose of order: a province or postal code that came with
    // the data replaces the one from the table, while an empty one leaves the table's value in
    // place.
    put("CustomProvince", sProvince);
    put("CUSTOMREGION", sRegion);
    put("postCode", sPostCode);
    put("CompanyAddress", sAddress);
    put("ContactEmail", sEmail);
    put("StrDef3", sWangwang);
}

void TFEditPerson::setCustomCompany(const QString& company)
{
    m_chosenCompany = company;
    setFieldValue(QStringLiteral("CustomCompany"), company);
}

// ---------------------------------------------------------------------------------------------------------------
// Directory, pick lists, photo

void TFEditPerson::chooseDirectory()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu owns the tree, so deleting the menu, on an error here or when it closes, removes
    // both.
    auto* tree = new DbTreeView(menu);
    tree->setObjectName(QStringLiteral("treeClass"));
    tree->setHeaderHidden(true);
    tree->bind(db(), Directories::treeLayout());
    QString error;
    if (!tree->reload(Directories::sortByName(AppInfo::applicationPath()), &error)) {
        delete menu;
        Msg::error(error);
        return;
    }
    tree->expandAll();
    const int count = int(tree->table().ids().size());
    // The number of visible rows depends on the number of directories: 5 give 8 rows, 10 give 14,
    // 50 give 30. A row is reckoned as one and a half times the font height.
    const int rows = count > 30 ? 30 : (count >= 8 ? count + 4 : 8);
    tree->setMinimumSize(ui->E_className->width(), rows * tree->fontMetrics().height() * 3 / 2);
    bool ok = false;
    const int current = ui->E_nodeId->text().toInt(&ok);
    if (ok)
        tree->setCurrentId(current);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(tree);
    menu->addAction(action);
    connect(tree, &DbTreeView::nodeClicked, this, [this, menu, tree](int id) {
        ui->E_nodeId->setText(QString::number(id));
        ui->E_className->setText(tree->table().text(id));
        // Picking the directory the customer already has does not touch the record. The two fields
        // on the card are set in any case, because BB_appendClick reads the number from there even
        // when no record is open yet.
        if (m_recordOpen && m_record.value(QStringLiteral("nodeId")).toInt() != id)
            setFieldValue(QStringLiteral("nodeId"), id);
        menu->close();
    });
    menu->popup(ui->E_className->mapToGlobal(QPoint(0, ui->E_className->height())));
}

void TFEditPerson::savePickList(QComboBox* combo, const QString& fileName)
{
    QString error;
    // A list file that cannot be written is reported, but it does not stop the save that called
    // this.
    if (!PickListEditor::keepTypedEntry(combo, AppInfo::appFile(fileName), false, &error))
        Msg::error(error);
}

void TFEditPerson::editPickList(QComboBox* combo, const QString& fileName, const QString& caption)
{
    makeNormalWindow();
    // Editing the list refills the box, so the text shown before is put back. Signals are blocked
    // for that step because the record still holds the same text.
    const QString text = combo->currentText();
    TFHowSendList::editComboList(this, combo, fileName, caption);
    const QSignalBlocker block(combo);
    combo->setEditText(text);
}

void TFEditPerson::showPhoto()
{
    const QString path = m_record.text(QStringLiteral("StrDef2"));
    ui->imgPhoto->clear();
    // The record holds the path of the picture and not the picture. Without a path both widgets
    // are hidden; with one, the note says whether the file is missing, cannot be read as an image,
    // or can be clicked.
    if (path.isEmpty()) {
        ui->imgPhoto->hide();
        ui->lblPhotoNote->hide();
        return;
    }
    ui->imgPhoto->show();
    ui->lblPhotoNote->show();
    if (!QFileInfo::exists(path)) {
        ui->lblPhotoNote->setText(QStringLiteral("图片文件不存在"));
        return;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        ui->lblPhotoNote->setText(QStringLiteral("不支持的图片格式"));
        return;
    }
    QPixmap picture = QPixmap::fromImage(image);
    // Tall pictures are reduced to a height of 102 with their proportions kept: 400 by 204 becomes
    // 200 by 102. Lower ones keep their size, so nothing is enlarged.
    if (picture.height() >= kPhotoHeight)
        picture = picture.scaled(picture.width() * kPhotoHeight / picture.height(), kPhotoHeight);
    ui->imgPhoto->setPixmap(picture);
    ui->lblPhotoNote->setText(QStringLiteral("点击图片可查看实际大小"));
}

void TFEditPerson::browsePhoto()
{
    const TopBandPause pause(this);
    const QString file = FileDialogs::instance()->getOpenFileName(this, QString(), QString(),
        FileDialogs::qtFilter(QStringLiteral(
            "ALL (*.jpg;*.jpeg;*.png;*.bmp;*apf;*.emf;*.wmf;*.ico)|*.jpg;*.jpeg;*.png;*.bmp;*apf;*.emf;*.wmf;*.ico|"
            "JPEG Image File (*.jpeg)|*.jpeg|JPEG Image File (*.jpg)|*.jpg|PNG Image File (*.png)|*.png|"
            "Bitmaps (*.bmp)|*.bmp|APRO APF Format "
            "(*.apf)|*.apf|Enhanced "
            "Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|Icons (*.ico)|*.ico")),
        nullptr);
    // Just the path is stored and the file stays where it is, so the photo disappears from the
    // card when the file is moved. setFieldValue also refreshes the picture.
    if (!file.isEmpty() && m_recordOpen)
        setFieldValue(QStringLiteral("StrDef2"), file);
}

void TFEditPerson::makeNormalWindow()
{
    // Unlike TopBandPause this does not put the card back on top later. It serves the calls whose
    // window may stay open after the method has returned, and changing the flag hides the card,
    // hence the show().
    if (windowFlags() & Qt::WindowStaysOnTopHint) {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
    }
}

void TFEditPerson::focusField(const QString& column)
{
    const Binding* b = bindingOf(column);
    if (!b)
        return;
    // A widget on a page that is not showing cannot take the focus usefully, so its page is
    // brought to the front first. A column without a field on the card is ignored.
    for (QWidget* page : {ui->tsBase, ui->tsOther, ui->tsMemo, ui->tsMyField, ui->tsMember}) {
        if (page->isAncestorOf(b->widget)) {
            ui->PC_editPerson->setCurrentWidget(page);
            break;
        }
    }
    b->widget->setFocus();
}

void TFEditPerson::ShowRepeatList(const BoundQuery& query)
{
    QString error;
    // Counting comes first, so the usual case, no duplicate, passes without a window. The query is
    // wrapped unchanged, which is why its own values can be bound again here and in the list.
    QSqlQuery q = Db::query(
        db(), QStringLiteral("select count(*) from (") + query.sql + QLatin1Char(')'), query.values, &error);
    if (!error.isEmpty()) {
        Msg::error(error);
        return;
    }
    if (!q.next() || q.value(0).toInt() == 0)
        return;
    makeNormalWindow();
    auto* list = new TFRepeatList(this);
    // A customer saved from within the list reports back to this card through this connection.
    connect(list, &TFRepeatList::customerSaved, this, &TFEditPerson::setChildSaved);
    list->setSql(query);
    list->ShowModal();
}

// ---------------------------------------------------------------------------------------------------------------
// Saving and closing

bool TFEditPerson::writeReminder(const ReminderRequest& r, QString* error)
{
    // CustomerSave calls this through the request while it saves. A missing calendar counts as a
    // failure with a reason, so a reminder that could not be written is not passed over in
    // silence.
    if (CustomerCalendar* calendar = CustomerCalendar::instance())
        return calendar->write(db(), r, error);
    if (error)
        *error = CustomerCalendar::missing();
    return false;
}

void TFEditPerson::remindersRolledBack()
{
    if (CustomerCalendar* calendar = CustomerCalendar::instance())
        calendar->rolledBack();
}

bool TFEditPerson::SaveCustomer()
{
    // A number the user chose to check again is not saved.
    m_exitStopped = false;
    commitFocusedField();
    if (m_exitStopped)
        return false;
    // A lunar date still being chosen (Alt+S in a list) is the birthday saved.
    if (!lunarClosed())
        return false;
    if (!m_recordOpen || !m_record.isModified()) {
        Msg::info(QStringLiteral("保存完成！"));
        return true;
    }
    // Both the text on the card and the number in the record are tested, since code can set one
    // without the other, as setNewCustomerDirectory does.
    if (ui->E_className->text() == kNoDirectory || m_record.value(QStringLiteral("nodeId")).isNull()) {
        Msg::warning(QStringLiteral("请选择目录！"));
        ui->PC_editPerson->setCurrentWidget(ui->tsBase);
        ui->E_className->setFocus();
        return false;
    }
    savePickList(ui->DB_CustomPosition, kPositionFile);
    savePickList(ui->DB_CustomPart, kPartFile);
    const QString email = m_record.text(QStringLiteral("ContactEmail"));
    // A doubtful address is not refused. Answering no to the question saves it as typed; yes leads
    // to the field.
    if (!email.isEmpty() && !CustomerSave::emailLooksValid(email)
        && Msg::question(QStringLiteral("您输入的Email地址可能有误，现在核对吗？"))) {
        ui->PC_editPerson->setCurrentWidget(ui->tsOther);
        ui->DB_ContactEmail->setFocus();
        return false;
    }
    // Checked before anything is written, so the user learns which field is too long and finds the
    // cursor in it, in place of a message from the database.
    if (const LengthFault fault = CustomerSave::firstTooLong(m_record); !fault.isEmpty()) {
        Msg::warning(fault.message());
        focusField(fault.column);
        return false;
    }

    CustomerSave::Request request;
    request.marks = m_marks;
    request.directoryName = ui->E_className->text();
    // Both callbacks capture the card, which is fine because the card outlives the save call
    // below.
    request.reminders = [this](const ReminderRequest& r, QString* error) { return writeReminder(r, error); };
    request.rolledBack = [this] { remindersRolledBack(); };
    request.today = Clock::today();
    request.dateFormat = dateFormat();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CustomerSave::Result result = CustomerSave::save(db(), m_record, request);
    // Restored before any message can appear, so the user does not face a box with a busy cursor.
    QApplication::restoreOverrideCursor();
    if (!result.saved) {
        Msg::error(QStringLiteral("无法保存人员信息。\n\r\n\r") + result.error);
        return false;
    }

    // Read now, because m_mode turns to editing further down and the later steps still need to
    // know that this customer was new.
    const bool added = m_mode == kModeAdd;
    m_customId = m_record.customId();
    m_customName = m_record.text(QStringLiteral("CustomName"));
    // Cleared just after success. A failed save returns above with the marks intact, so the next
    // attempt still treats the same fields as changed.
    m_marks = {};
    m_loading = true;
    // The record may hold other values after saving than were typed, so the fields are shown anew,
    // under m_loading so that this does not count as an edit.
    showAllFields();
    m_loading = false;
    loadLowerLists();
    // From here on m_customId is the number of the saved customer, and the opener, the main window
    // and finally the signal's receivers can rely on it.
    notifyOpener(m_customId);
    if (!result.notice.isEmpty())
        Msg::warning(result.notice);
    Msg::info(QStringLiteral("保存完成！"));
    m_closeResult = mrOk;
    m_mode = kModeEdit;
    notifyMainWindow();
    if (added) {
        // The new customer is on file: the card offers what it offers for a customer it loaded.
        setOutwardCommandsEnabled(true);
        showCounts();
        openSales();
        const QString title = savedTitle(windowTitle());
        if (!title.isEmpty()) {
            // The old title is kept so that BB_appendClick can use it again when the user goes on
            // with another new customer.
            m_addingTitle = windowTitle();
            setWindowTitle(title);
        }
    }
    loadSameCompany();
    emit customerSaved(m_customId);
    return true;
}

void TFEditPerson::notifyOpener(int customId)
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // The opener is recognised by its class name, compared in upper case. Renaming one of these
    // classes would compile, but the list would no longer learn which customer was saved. Any
    // other parent is ignored.
    const QByteArray ownerClass = QByteArray(owner->metaObject()->className()).toUpper();
    if (ownerClass == "TFSEARCHPERSON")
        TFSearchPerson::setAddCustomId(customId);
    else if (ownerClass == "TFMANPERSON")
        TFManPerson::setAddCustomId(customId);
}

void TFEditPerson::notifyMainWindow()
{
    if (DM_ADOConn)
        DM_ADOConn->CustomersWritten();
}

void TFEditPerson::saveClicked()
{
    // isHidden tells a button hidden on purpose, as EditState does for a loaded customer, from one
    // that is merely out of sight. So the question comes on a card meant for adding.
    if (SaveCustomer() && !ui->BB_append->isHidden() && Msg::question(QStringLiteral("继续录入新记录吗？")))
        BB_appendClick();
}

void TFEditPerson::saveAndCloseClicked()
{
    if (SaveCustomer())
        setModalResult(m_closeResult);
}

bool TFEditPerson::canClose()
{
    // One close runs through the close box, reject and done: ask once.
    if (m_closeApproved)
        return true;
    m_closeApproved = askClose();
    return m_closeApproved;
}

bool TFEditPerson::askClose()
{
    m_exitStopped = false;
    // Moving the focus to the button ends the field being edited, with its follow-up steps. The
    // next call then catches typing that is still pending, and returns at once when the field has
    // already been refused.
    ui->BB_Close->setFocus();
    commitFocusedField();
    if (m_exitStopped)
        return false;
    // A user who may not save is not asked, since the card could not act on a yes.
    if (ui->BB_Save->isEnabled() && hasUnsavedChanges()) {
        const int answer
            = Msg::box(QStringLiteral("客户资料已经被修改，是否保存？"), MsgIcon::Warning, MsgButtons::YesNoCancel);
        if (answer == mrCancel)
            return false;
        // Yes closes just when the save succeeds, no drops the changes, and cancel keeps the card
        // open. A refused save has already shown its reason.
        if (answer == mrYes && !SaveCustomer())
            return false;
    }
    if (DM_ADOConn && ui->pgcOther->currentIndex() != DM_ADOConn->getFacenum()) {
        // The chosen tab is kept in the data module for the next card and in the database for
        // later. A failure to store it is reported but does not keep the card open.
        DM_ADOConn->setFacenum(ui->pgcOther->currentIndex());
        QString error;
        if (!CardQueries::saveFaceNum(db(), ui->pgcOther->currentIndex(), &error))
            Msg::error(error);
    }
    return true;
}

void TFEditPerson::done(int)
{
    // The card always closes with its close result, which a save while closing may have changed.
    if (!canClose())
        return;
    FormBase::done(m_closeResult);
    // The approval holds for a single close. When the card is shown again and edited, the next
    // close has to ask anew.
    m_closeApproved = false;
    if (isHidden()) {
        m_incallNum.clear();
        // Another card may have taken over the global pointer in the meantime, for example a
        // colleague's card opened from this one, so it is cleared just when it still names this
        // card.
        if (FEditPerson == this)
            FEditPerson = nullptr;
    }
}

void TFEditPerson::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    // Shown again (on top for a call, after a child window) the card keeps what the user changed: the marks
    // are cleared only when it is first shown, and by a save.
    if (event->spontaneous() || m_shownOnce)
        return;
    m_shownOnce = true;
    // The offset is applied at the first showing alone, so a card that is hidden and shown again,
    // as happens when its window flags change, does not wander across the screen.
    if (!m_shift.isNull())
        move(pos() + m_shift);
    // Typing right after the card opens goes into the name.
    if (ui->PC_editPerson->currentWidget() == ui->tsBase)
        ui->DB_CustomName->setFocus();
    m_marks.birthdayChanged = false;
    m_marks.serviceEndChanged = false;
    m_marks.telChanged = false;
    m_marks.mobileChanged = false;
    m_lunarChanged = false;
    m_companyTyped = false;
}

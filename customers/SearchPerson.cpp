#include "customers/SearchPerson.h"

#include "core/DefaultCol.h"
#include "core/ExpExcelType.h"
#include "core/MainUnit.h"
#include "core/ShowHideCol.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/SaveAsNode.h"
#include "customers/logic/CustomerBook.h"
#include "customers/logic/Directories.h"
#include "customers/logic/PhoneBookUpload.h"
#include "customers/logic/SalesContactMemo.h"
#include "platform/AfterFirstPaint.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/NotProvided.h"
#include "platform/ShowProgress.h"
#include "platform/SingleLine.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/ReportRunner.h"
#include "platform/logic/TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

QPointer<TFSearchPerson> FSearchPerson;

namespace {

const QString kLayoutFile = QStringLiteral("GLCustomInfo.ini");
const QString kLayoutSection = QStringLiteral("Sec_CustomInfo");
const QString kNoRows = QStringLiteral("没有客户记录。");
const QString kCustomerSheet = QStringLiteral("客户资料");
// Deletes of this many customers or more show the progress window.
constexpr int kDeleteProgressFrom = 100;

/** State of the list shared by every instance and kept after it closes. */
struct ListState
{
    int selectedId = -1;
    QString selectedName;
    SqlCondition lastQuery;
    int days = 0;
    bool layoutChanged = false;
    bool reloading = false;
    SqlCondition customField;
    bool customFieldSet = false; // setWhereField was called since the search window opened
    bool bookFlag = false;
    bool printCoverFlag = false;
    QString recIncall;
    QString recFromto;
    QString recAutoLoad;
    int addedCustomId = -1;
    int moveTarget = -1;
    int result = mrCancel;
    QHash<QString, std::function<void(const PickedCustomer&)>> pickers;
    QHash<TFSearchPerson::ListWindow, std::function<void(TFSearchPerson*)>> windows;
};

ListState& state()
{
    static ListState s;
    return s;
}

// The grid's columns in design order: field, title, format.
struct ColumnRule
{
    const char* field;
    const char* title;
    PagedQueryModel::Format format;
};
using F = PagedQueryModel::Format;
const ColumnRule kColumns[] = {
    {"NodeName", "所属目录", F::Text},
    {"CustomProvince", "省份", F::Text},
    {"CustomCity", "城市", F::Text},
    {"CUSTOMREGION", "区县", F::Text},
    {"CustomName", "姓名", F::Text},
    {"CustomSex", "性别", F::Text},
    {"CustomAge", "年龄", F::Text},
    {"MyField10", "昵称", F::Text},
    {"CustomNo", "客户编号", F::Text},
    {"CustomCompany", "公司名称", F::Text},
    {"CustomPart", "所在部门", F::Text},
    {"CustomPosition", "职务", F::Text},
    {"customType", "客户类型", F::Text},
    {"mobileNo", "手机号码", F::Text},
    {"ContactTel", "联系电话", F::Text},
    {"curDate", "登记日期", F::Date},
    {"NowPoint", "当前积分", F::Number},
    {"totalPoint", "历史总积分", F::Number},
    {"ContactEmail", "E-mail", F::Text},
    {"CompanyAddress", "公司地址", F::Text},
    {"CustomMemo", "备注", F::Text},
    {"AlarmDate", "最近交流日期", F::Date},
    {"beginDate", "入会开始日期", F::Date},
    {"endDate", "入会结束日期", F::Date},
    {"fee", "费用", F::Number},
    {"CustomBirth", "客户生日", F::Date},
    {"PersonId", "身份证号码", F::Text},
    {"userDefField1", "OICQ", F::Text},
    {"userDefField2", "MSN", F::Text},
    {"userDefField3", "电话区号", F::Text},
    {"customweb", "网址", F::Text},
    {"contactFax", "公司传真", F::Text},
    {"CustomWork", "归属业务员", F::Text},
    {"postCode", "邮政编码", F::Text},
    {"MobileType", "号码类型", F::Text},
    {"MyField1", "自定义字段1", F::Text},
    {"MyField2", "自定义字段2", F::Text},
    {"MyField3", "自定义字段3", F::Text},
    {"MyField4", "自定义字段4", F::Text},
    {"MyField5", "自定义字段5", F::Text},
    {"MyField6", "自定义字段6", F::Text},
    {"MyField7", "自定义字段7", F::Text},
    {"MyField8", "自定义字段8", F::Text},
    {"MyField9", "自定义字段9", F::Text},
    {"StrDef1", "家庭地址", F::Text},
    {"MyField11", "客户关注", F::Text},
    {"AlarmContent", "会员卡类型", F::Text},
    {"RemainMoney", "剩余金额", F::Number},
    {"LastTraceDate", "最后跟踪日期", F::Date},
    {"LastSaleDate", "最后销售日期", F::Date},
    {"LastEmailDate", "最后邮件日期", F::Date},
    {"LastSmsDate", "最后短信日期", F::Date},
    {"StrDef3", "淘宝旺旺", F::Text},
    {"MyDbField3", "其它目录", F::Text},
};

// Search inputs: object name, label.
const std::pair<const char*, const char*> kInputs[] = {
    {"E_num", "手机或电话"},
    {"E_name", "姓名"},
    {"E_customCompany", "单位名称"},
    {"E_companyAddress", "单位地址"},
    {"E_customCity", "城市"},
    {"E_customProvince", "省份"},
    {"E_CustomType", "客户类型"},
    {"E_ContactEmail", "电子邮件"},
    {"E_customPosition", "职务"},
    {"E_whoSale", "归属业务员"},
    {"E_nodeName", "所属目录"},
    {"E_CustomNo", "客户编号"},
    {"E_Remark", "备注"},
    {"E_QQ", "QQ"},
    {"E_MSN", "MSN"},
    {"edtCustomNotice", "客户关注"},
    {"edtWangwang", "淘宝旺旺"},
};

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

bool denied(const char* flag)
{
    return DM_ADOConn && DM_ADOConn->getRightByL(QString::fromLatin1(flag));
}

// The upper-cased class name of the window that opened the list, empty without one.
QString ownerClassOf(const QWidget* list)
{
    return list->parentWidget() ? QString::fromLatin1(list->parentWidget()->metaObject()->className()).toUpper()
                                : QString();
}

} // namespace

void TFSearchPerson::setBookFlag(bool aBookFlag)
{
    state().bookFlag = aBookFlag;
}

void TFSearchPerson::setPrintCover(bool isPrintCover)
{
    state().printCoverFlag = isPrintCover;
}

void TFSearchPerson::setRecValue(const QString& sRecIncall, const QString& sRecFromto, const QString& sAutoLoad)
{
    state().recIncall = sRecIncall;
    state().recFromto = sRecFromto;
    state().recAutoLoad = sAutoLoad;
}

void TFSearchPerson::setAddCustomId(int iId)
{
    state().addedCustomId = iId;
}

void TFSearchPerson::setGMoveNodeID(int aNodeId)
{
    state().moveTarget = aNodeId;
}

void TFSearchPerson::setWhereField(const QString& sWhereSql, const QVariantList& values)
{
    state().customField = {sWhereSql, values};
    state().customFieldSet = true;
}

void TFSearchPerson::registerPicker(const QString& ownerClass, std::function<void(const PickedCustomer&)> handover)
{
    state().pickers.insert(ownerClass.toUpper(), std::move(handover));
}

int TFSearchPerson::selectedDirectoryId()
{
    return state().selectedId;
}

QList<TFSearchPerson::GridColumn> TFSearchPerson::gridColumns()
{
    QList<GridColumn> columns;
    for (const ColumnRule& c : kColumns)
        columns.append({QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.format});
    return columns;
}

void TFSearchPerson::setWindow(ListWindow window, std::function<void(TFSearchPerson*)> open)
{
    state().windows.insert(window, std::move(open));
    if (FSearchPerson)
        FSearchPerson->applyWindows();
}

void TFSearchPerson::clearWindows()
{
    state().windows.clear();
    if (FSearchPerson)
        FSearchPerson->applyWindows();
}

bool TFSearchPerson::openWindow(ListWindow window)
{
    const auto open = state().windows.constFind(window);
    if (open == state().windows.constEnd())
        return false;
    // A copy: the window may change the registrations while it is open.
    const std::function<void(TFSearchPerson*)> run = *open;
    run(this);
    return true;
}

void TFSearchPerson::applyWindows()
{
    const auto there = [](ListWindow w) { return state().windows.contains(w); };
    const QString owner = ownerClassOf(this);
    // A picker of the envelope or waybill window hands its rows to that window.
    NotProvided::mark(
        m_printCover, owner == QLatin1String("TFPRINTCOVER") || TFMainFrm::hasCommand(MainCommand::Envelopes));
    NotProvided::mark(m_actions.value(QStringLiteral("N_PrintExpress")),
        owner == QLatin1String("TFPRINTEXPRESS") || there(ListWindow::Waybill));
    NotProvided::mark(m_actions.value(QStringLiteral("N_UploadWifi")), there(ListWindow::PhoneUpload));
    NotProvided::mark(m_actions.value(QStringLiteral("N_Dial")), there(ListWindow::Dial));
    m_dialKey->setEnabled(there(ListWindow::Dial));
    NotProvided::mark(m_searchField, there(ListWindow::FieldSearch));
    // The number picker of the single-message window sends no group message.
    NotProvided::mark(m_actions.value(QStringLiteral("N_GroupSms")), there(ListWindow::GroupSend));
    NotProvided::mark(m_groupSms, there(ListWindow::GroupSend));
    if (state().bookFlag) {
        m_actions.value(QStringLiteral("N_GroupSms"))->setEnabled(false);
        m_groupSms->setEnabled(false);
    }
}

TFSearchPerson::TFSearchPerson(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("查询客户信息"));
    static int lists = 0;
    m_foundTable = QStringLiteral("SearchPersonFound%1").arg(++lists);
    FSearchPerson = this;
    // Each opening reports Cancel to its opener unless its envelope command runs.
    state().result = mrCancel;
    TFSaveAsNode::registerOwner(QStringLiteral("TFSEARCHPERSON"), &TFSearchPerson::setGMoveNodeID);
    buildUi();
    setupModel();
    m_treeCounts = new ReportRunner(this);
    m_labelCounts = new ReportRunner(this);

    // Opening: the counts of the tree and of the coloured customers come from workers once the window has painted.
    ListState& s = state();
    refreshTreeCounts(true, false);
    showSelectedDirectory();
    s.days = CustomerBook::daysWithoutContact(db());
    {
        const QSignalBlocker block(m_days);
        m_days->setText(QString::number(s.days));
    }
    AfterFirstPaint::run(this, [this] { countOnce(); });
    reload({});
    clearClick();
    for (CheckedDateEdit* d : {m_begin, m_end}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    m_actions.value(QStringLiteral("N_Delete"))->setVisible(!denied("L1"));
    m_actions.value(QStringLiteral("N_Clear"))->setVisible(!denied("L1"));
    m_export->setEnabled(!denied("L3"));
    m_print->setEnabled(!denied("L3"));
    s.recFromto.clear();
    s.recAutoLoad.clear();
    restoreColumns();
    applySort();
    s.layoutChanged = false;
    s.lastQuery = {};
    m_tree->expandTopLevelOnly();
    if (m_tree->currentItem())
        m_tree->scrollToItem(m_tree->currentItem());
    applyWindows();
}

TFSearchPerson::~TFSearchPerson()
{
    if (FSearchPerson == this)
        FSearchPerson = nullptr;
    if (DM_ADOConn && DM_ADOConn->isConnected())
        CustomerQueries::dropFound(db(), m_foundTable);
}

void TFSearchPerson::buildUi()
{
    // Search panel.
    auto* search = new QGridLayout;
    int i = 0;
    for (const auto& [name, label] : kInputs) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        SingleLine::guard(edit);
        edit->setMaxLength(SingleLine::kSearchLength);
        m_inputs.insert(edit->objectName(), edit);
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setToolTip(QStringLiteral("模糊查找"));
        if (edit->objectName() == QLatin1String("E_MSN")) {
            edit->setVisible(false);
            caption->setVisible(false);
            continue;
        }
        search->addWidget(caption, i / 5, (i % 5) * 2);
        search->addWidget(edit, i / 5, (i % 5) * 2 + 1);
        // Enter in an input presses the default button "查找".
        ++i;
    }
    m_sex = new QComboBox(this);
    m_sex->setObjectName(QStringLiteral("E_Sex"));
    m_sex->setEditable(true);
    m_sex->addItems({QString(), QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    SingleLine::guard(m_sex);
    m_sex->lineEdit()->setMaxLength(SingleLine::kSearchLength);
    search->addWidget(new QLabel(QStringLiteral("性别"), this), i / 5, (i % 5) * 2);
    search->addWidget(m_sex, i / 5, (i % 5) * 2 + 1);
    ++i;
    m_begin = new CheckedDateEdit(this);
    m_begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    m_end = new CheckedDateEdit(this);
    m_end->setObjectName(QStringLiteral("DTPicker_End"));
    search->addWidget(new QLabel(QStringLiteral("登记日期"), this), i / 5, (i % 5) * 2);
    search->addWidget(m_begin, i / 5, (i % 5) * 2 + 1);
    ++i;
    search->addWidget(new QLabel(QStringLiteral("至"), this), i / 5, (i % 5) * 2);
    search->addWidget(m_end, i / 5, (i % 5) * 2 + 1);
    auto* find = new QPushButton(QStringLiteral("查找"), this);
    find->setObjectName(QStringLiteral("BB_find"));
    find->setDefault(true);
    auto* clear = new QPushButton(QStringLiteral("清除"), this);
    clear->setObjectName(QStringLiteral("BB_clear"));
    auto* searchField = new QPushButton(QStringLiteral("自定义字段"), this);
    m_searchField = searchField;
    searchField->setObjectName(QStringLiteral("SB_SearchField"));
    auto* searchButtons = new QVBoxLayout;
    searchButtons->addWidget(find);
    searchButtons->addWidget(clear);
    searchButtons->addWidget(searchField);
    auto* top = new QHBoxLayout;
    top->addLayout(search, 1);
    top->addLayout(searchButtons);
    connect(find, &QPushButton::clicked, this, &TFSearchPerson::findClick);
    connect(clear, &QPushButton::clicked, this, &TFSearchPerson::clearClick);
    connect(searchField, &QPushButton::clicked, this, &TFSearchPerson::searchFieldClick);

    // Tree and grid.
    m_tree = new DbTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvClass"));
    m_tree->bind(db(), Directories::treeLayout());
    connect(m_tree, &DbTreeView::nodeClicked, this, &TFSearchPerson::nodeClick);
    // Moving through the tree with the keys chooses the directory as a click does.
    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_treeKeyDown && current)
            nodeClick(m_tree->idOf(current));
    });
    m_treeMenu = new QMenu(this);
    m_treeMenu->addAction(QStringLiteral("统计全目录"), this, &TFSearchPerson::countAllClick)
        ->setObjectName(QStringLiteral("N_CountAll"));
    m_treeMenu->addAction(QStringLiteral("管理目录"), this, &TFSearchPerson::manageDirectoriesClick)
        ->setObjectName(QStringLiteral("N_ManageDir"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos)); });

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_grid->setToolTip(QStringLiteral("按住CTRL键点击鼠标左键可以非连续批量选中记录"));
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 820});

    // Pop-up menu of the grid.
    m_menu = new QMenu(this);
    const auto add = [this](const char* name, const QString& text, void (TFSearchPerson::*slot)()) {
        QAction* a = m_menu->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        m_actions.insert(a->objectName(), a);
        return a;
    };
    add("N_Add", QStringLiteral("新增(&A)"), &TFSearchPerson::addClick);
    add("N_Edit", QStringLiteral("修改(&E)"), &TFSearchPerson::editClick);
    add("N_Delete", QStringLiteral("删除(&D)"), &TFSearchPerson::deleteClick);
    add("N_Clear", QStringLiteral("清空(&C)"), &TFSearchPerson::clearAllClick);
    m_menu->addSeparator();
    add("N_GroupSms", QStringLiteral("群发短信(&S)"), &TFSearchPerson::groupSmsMenuClick);
    m_menu->addSeparator();
    add("N_Move", QStringLiteral("移入其它目录(&M)"), &TFSearchPerson::moveClick);
    add("N_HideCol", QStringLiteral("显示/隐藏列(&H)"), &TFSearchPerson::hideColumnsClick);
    m_menu->addSeparator();
    add("N_OnlyGreen", QStringLiteral("只显示绿色标识客户"), &TFSearchPerson::onlyGreenClick);
    add("N_OnlyMobile", QStringLiteral("只显示有手机号码客户"), &TFSearchPerson::onlyMobileClick);
    add("N_OnlyEmail", QStringLiteral("只显示有电子邮件客户"), &TFSearchPerson::onlyEmailClick);
    add("N_ExportMobile", QStringLiteral("导出手机号码"), &TFSearchPerson::exportMobileClick);
    m_menu->addSeparator();
    add("N_PrintExpress", QStringLiteral("打印快递单(&P)"), &TFSearchPerson::printExpressClick);
    add("N_DefaultSort", QStringLiteral("设置默认排序列"), &TFSearchPerson::defaultSortClick);
    m_menu->addSeparator();
    QMenu* upload = m_menu->addMenu(QStringLiteral("将客户资料上传至手机"));
    QAction* wifi = upload->addAction(QStringLiteral("安卓手机(Wifi连接)"), this, &TFSearchPerson::uploadClick);
    wifi->setObjectName(QStringLiteral("N_UploadWifi"));
    m_actions.insert(wifi->objectName(), wifi);
    m_menu->addSeparator();
    add("N_Dial", QStringLiteral("拨打客户电话(F1)"), &TFSearchPerson::dialClick);
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &TFSearchPerson::updateMenu);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(m_grid->view()->viewport()->mapToGlobal(pos)); });
    connect(m_grid, &DataGrid::rowDoubleClicked, this, &TFSearchPerson::rowDoubleClick);
    connect(m_grid, &DataGrid::layoutEdited, this, [] {
        if (!state().reloading)
            state().layoutChanged = true;
    });
    m_dialKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(m_dialKey, &QShortcut::activated, this, &TFSearchPerson::dialClick);

    // Bottom bar.
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    auto* selectAll = new QPushButton(QStringLiteral("全选"), this);
    selectAll->setObjectName(QStringLiteral("btnSelectAll"));
    connect(selectAll, &QPushButton::clicked, this, &TFSearchPerson::selectAllClick);
    m_blue = new QLabel(QStringLiteral("蓝色标示为已经过期的客户"), this);
    m_blue->setObjectName(QStringLiteral("lblExpired"));
    m_blue->setStyleSheet(QStringLiteral("color: blue"));
    m_green1 = new QLabel(QStringLiteral("绿色标识为超过"), this);
    m_green1->setObjectName(QStringLiteral("lblGreen"));
    m_green2 = new QLabel(QStringLiteral("天没联系的客户"), this);
    m_green2->setObjectName(QStringLiteral("lblDays"));
    for (QLabel* l : {m_green1, m_green2})
        l->setStyleSheet(QStringLiteral("color: green"));
    for (QLabel* l : {m_blue, m_green1, m_green2}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    for (QLabel* l : {m_blue, m_green2})
        reserveForCount(l);
    m_days = new QLineEdit(this);
    m_days->setObjectName(QStringLiteral("edtDays"));
    m_days->setMaxLength(3);
    m_days->setFixedWidth(36);
    m_days->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), m_days));
    connect(m_days, &QLineEdit::textChanged, this, &TFSearchPerson::daysChanged);

    struct Button
    {
        const char* name;
        QString text;
        void (TFSearchPerson::*slot)();
    };
    const Button buttons[] = {
        {"BB_PrintCover", QStringLiteral("打印信封"), &TFSearchPerson::printCoverClick},
        {"BB_GroupSms", QStringLiteral("群发短信(&S)"), &TFSearchPerson::groupSmsButtonClick},
        {"BB_Export", QStringLiteral("导出(&E)"), &TFSearchPerson::exportClick},
        {"BB_Print", QStringLiteral("打印(&P)"), &TFSearchPerson::printClick},
    };
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("人数："), this));
    bottom->addWidget(m_count);
    bottom->addWidget(selectAll);
    bottom->addWidget(m_blue);
    bottom->addWidget(m_green1);
    bottom->addWidget(m_days);
    bottom->addWidget(m_green2);
    bottom->addStretch();
    for (const Button& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.slot);
        bottom->addWidget(button);
        if (button->objectName() == QLatin1String("BB_Export"))
            m_export = button;
        else if (button->objectName() == QLatin1String("BB_Print"))
            m_print = button;
        else if (button->objectName() == QLatin1String("BB_GroupSms"))
            m_groupSms = button;
        else if (button->objectName() == QLatin1String("BB_PrintCover"))
            m_printCover = button;
    }
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(1000, 640);
}

void TFSearchPerson::setupModel()
{
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_person"));
    m_model->setPageSize(CustomerQueries::kPageRows, CustomerQueries::kPagesKept);
    m_model->setRowNumberColumn(QStringLiteral("序号"));
    for (const ColumnRule& c : kColumns) {
        const QString field = QString::fromLatin1(c.field);
        m_designFields << field;
        m_model->setTitle(field, QString::fromUtf8(c.title));
        if (c.format != F::Text)
            m_model->setFormat(field, c.format, 2);
    }
    m_model->setFormatter(QStringLiteral("MyDbField3"), [this](const QVariant& v) { return otherDirectories(v); });
    m_grid->setModel(m_model);
    connect(m_grid->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TFSearchPerson::selectionChanged);
    m_grid->setCellLook([this](int row, int column, bool selected) {
        DataGrid::CellLook look;
        const QPalette& pal = m_grid->view()->palette();
        const QDateTime now = Clock::now();
        const int days = state().days;
        if (days > 0 && m_colAlarm >= 0) {
            const QDateTime alarm = DbDates::fromValue(m_model->value(row, m_colAlarm));
            if (alarm.isValid() && QDateTime(now.date(), QTime(0, 0)) > alarm.addDays(days))
                look.foreground = selected ? pal.color(QPalette::Window) : QColor(Qt::darkGreen);
        }
        if (m_colEnd >= 0) {
            const QDateTime end = DbDates::fromValue(m_model->value(row, m_colEnd));
            if (end.isValid() && now > end)
                look.foreground = QColor(Qt::blue);
        }
        if (m_colTrace >= 0) {
            const QDateTime trace = DbDates::fromValue(m_model->value(row, m_colTrace));
            if (trace.isValid() && trace.date() == now.date())
                look.foreground = selected ? pal.color(QPalette::Window) : QColor(0x80, 0, 0);
        }
        if (column == 0) {
            look.foreground = pal.color(QPalette::WindowText);
            look.background = pal.color(QPalette::Button);
        }
        return look;
    });
}

QString TFSearchPerson::otherDirectories(const QVariant& tokens) const
{
    const QString text = tokens.toString();
    if (text.isEmpty())
        return {};
    static const QRegularExpression token(QStringLiteral("\"(\\d+)\","));
    QStringList names;
    for (auto it = token.globalMatch(text); it.hasNext();)
        names << m_belongNames.value(it.next().captured(1).toInt());
    return names.join(QLatin1Char('/'));
}

bool TFSearchPerson::isDesignField(const QString& field) const
{
    return m_designFields.contains(field, Qt::CaseInsensitive);
}

void TFSearchPerson::refreshTreeCounts(bool reloadTree, bool count)
{
    const int current = m_tree->currentId();
    if (reloadTree) {
        m_tree->setUpdatesEnabled(false);
        m_tree->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()));
        m_belong.clear();
        m_belongNames.clear();
        for (int id : m_tree->table().ids()) {
            m_belong.append({id, m_tree->table().text(id)});
            m_belongNames.insert(id, m_tree->table().text(id));
        }
        m_tree->setCurrentId(current);
        m_tree->setUpdatesEnabled(true);
    }
    if (!count)
        return;
    // One pass over the customers, grouped by directory; a directory counts those of the directories below it.
    m_treeCounts->run(
        db(), [](const QSqlDatabase& own) { return CustomerQueries::directoryCounts(own); },
        [this](const QHash<int, int>& own) {
            for (int id : m_tree->table().ids()) {
                int total = 0;
                for (int member : m_tree->table().subtree(id))
                    total += own.value(member, 0);
                m_tree->setSuffix(id, QStringLiteral("(%1)").arg(total));
            }
        });
}

void TFSearchPerson::refreshLabels()
{
    const QDate today = Clock::today();
    const int days = state().days;
    m_labelCounts->run(
        db(),
        [today, days](const QSqlDatabase& own) {
            return std::pair {
                CustomerQueries::countNotContacted(own, days, today), CustomerQueries::countExpired(own, today)};
        },
        [this](const std::pair<int, int>& counts) {
            m_green2->setText(QStringLiteral("天没联系的客户(%1)").arg(counts.first));
            m_blue->setText(QStringLiteral("蓝色标示为已经过期的客户(%1)").arg(counts.second));
        });
}

bool TFSearchPerson::isCountingMarks() const
{
    return m_countsAwaited || m_treeCounts->isRunning() || m_labelCounts->isRunning();
}

void TFSearchPerson::countOnce()
{
    m_countsAwaited = false;
    refreshTreeCounts(false);
    refreshLabels();
}

void TFSearchPerson::reserveForCount(QLabel* label)
{
    const QString text = label->text();
    label->setText(text + QStringLiteral("(999999)"));
    label->setMinimumWidth(label->minimumSizeHint().width());
    label->setText(text);
}

void TFSearchPerson::reload(const SqlCondition& condition)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_grid->view()->setUpdatesEnabled(false);
    m_current = condition;
    // Searched once: the count and every page read the customers found by their keys.
    int found = -1;
    const SqlCondition kept = CustomerQueries::keepFound(db(), condition, m_foundTable, &found);
    m_model->setWorkerSetUp(CustomerQueries::keepFoundApart(condition, m_foundTable));
    const bool ok
        = m_model->setQuery(db(), CustomerQueries::select(kept), kept.values, QStringLiteral("CustomId"), found);
    m_colAlarm = m_model->columnOfField(QStringLiteral("AlarmDate"));
    m_colEnd = m_model->columnOfField(QStringLiteral("endDate"));
    m_colTrace = m_model->columnOfField(QStringLiteral("LastTraceDate"));
    afterReload();
    m_grid->view()->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
}

void TFSearchPerson::afterReload()
{
    m_count->setText(QString::number(m_model->rowCount()));
    m_grid->view()->clearSelection();
    // Like a dataset's cursor, the list stands on its first row; standing on a row selects nothing.
    if (m_model->rowCount() > 0) {
        m_grid->view()->selectionModel()->setCurrentIndex(
            m_model->index(0, m_grid->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
    }
}

void TFSearchPerson::applySort()
{
    const QString order = CustomerQueries::sortOrder(DM_ADOConn->getSortFieldName1(), DM_ADOConn->getSortType1(),
        DM_ADOConn->getSortFieldName2(), DM_ADOConn->getSortType2(), m_designFields);
    // No sort columns: the rows go back to the database order.
    m_model->setDefaultOrder(order);
    m_grid->view()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->sortByField(QString(), Qt::AscendingOrder);
    afterReload();
}

void TFSearchPerson::restoreColumns()
{
    QTableView* view = m_grid->view();
    QHeaderView* header = view->horizontalHeader();
    // Design order first; columns of the table that the grid does not show stay hidden.
    int visual = 1;
    for (const QString& field : std::as_const(m_designFields)) {
        const int column = m_model->columnOfField(field);
        if (column >= 0)
            header->moveSection(header->visualIndex(column), visual++);
    }
    const QString file = DM_ADOConn->getApplicationPath() + kLayoutFile;
    if (QFileInfo::exists(file)) {
        for (int c = 0; c < m_model->columnCount(); ++c)
            view->setColumnHidden(c, false);
        m_grid->restoreLayout(file, kLayoutSection);
    }
    for (int c = 1; c < m_model->columnCount(); ++c) {
        if (!isDesignField(m_model->fieldName(c)))
            view->setColumnHidden(c, true);
    }
    QSqlQuery q = Db::query(db(), QStringLiteral("select MyFieldName, MyFieldShow, IsShow from S_MyField"));
    while (q.next()) {
        const int column = m_model->columnOfField(q.value(0).toString());
        if (column < 0 || !isDesignField(q.value(0).toString()))
            continue;
        if (!q.value(1).toString().isEmpty())
            m_model->setTitle(q.value(0).toString(), q.value(1).toString());
        if (!q.value(2).toBool())
            view->setColumnHidden(column, true);
    }
    if (denied("L14")) {
        m_grid->setColumnHidden(QStringLiteral("ContactTel"), true);
        m_grid->setColumnHidden(QStringLiteral("mobileNo"), true);
        m_actions.value(QStringLiteral("N_HideCol"))->setEnabled(false);
        // The numbers file would show the numbers the grid hides.
        m_actions.value(QStringLiteral("N_ExportMobile"))->setEnabled(false);
    }
}

void TFSearchPerson::showEvent(QShowEvent* event)
{
    // The flags an opener set after creating the list hold from here.
    applyWindows();
    state().layoutChanged = false;
    FormBase::showEvent(event);
    m_shown = true;
    m_inputs.value(QStringLiteral("E_name"))->setFocus();
}

bool TFSearchPerson::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        m_treeKeyDown = true;
        QTimer::singleShot(0, this, [this] { m_treeKeyDown = false; });
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_blue)
            blueLabelClick();
        else if (watched == m_green1 || watched == m_green2)
            greenLabelClick();
    }
    return FormBase::eventFilter(watched, event);
}

int TFSearchPerson::closeResult() const
{
    return state().result;
}

bool TFSearchPerson::canClose()
{
    if (state().layoutChanged && Msg::question(QStringLiteral("客户列表布局已经改变，保存当前布局吗？"))) {
        m_grid->saveLayout(DM_ADOConn->getApplicationPath() + kLayoutFile, kLayoutSection);
    }
    state().layoutChanged = false;
    return true;
}

QString TFSearchPerson::getColNamebyCap(const QString& sCap) const
{
    const QHeaderView* header = m_grid->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const QString field = column == 0 ? QStringLiteral("TEST") : m_model->fieldName(column);
        if ((column == 0 || isDesignField(field)) && m_model->title(column) == sCap)
            return field;
    }
    return {};
}

QStringList TFSearchPerson::gridTitles() const
{
    QStringList titles;
    const QHeaderView* header = m_grid->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column == 0 || isDesignField(m_model->fieldName(column)))
            titles << m_model->title(column);
    }
    return titles;
}

void TFSearchPerson::MyLocateRec(const QString& sKeyID)
{
    bool ok = false;
    const int id = sKeyID.trimmed().toInt(&ok);
    const int row = ok ? m_model->findRow(QStringLiteral("CustomId"), id) : -1;
    if (row < 0)
        return;
    m_grid->setCurrentRow(row);
    m_grid->view()->selectionModel()->select(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

CustomerSearch TFSearchPerson::searchInputs() const
{
    const auto text = [this](const char* name) { return m_inputs.value(QString::fromLatin1(name))->text(); };
    CustomerSearch in;
    in.num = text("E_num");
    in.company = text("E_customCompany");
    in.companyAddress = text("E_companyAddress");
    in.city = text("E_customCity");
    in.customType = text("E_CustomType");
    in.email = text("E_ContactEmail");
    in.position = text("E_customPosition");
    in.whoSale = text("E_whoSale");
    in.province = text("E_customProvince");
    in.nodeName = text("E_nodeName");
    in.name = text("E_name");
    in.customNo = text("E_CustomNo");
    in.remark = text("E_Remark");
    in.begin = m_begin->isChecked() ? m_begin->date() : QDate();
    in.end = m_end->isChecked() ? m_end->date() : QDate();
    in.qq = text("E_QQ");
    in.msn = text("E_MSN");
    in.sex = m_sex->currentText();
    in.customNotice = text("edtCustomNotice");
    in.wangwang = text("edtWangwang");
    return in;
}

void TFSearchPerson::findClick()
{
    state().reloading = true;
    const SqlCondition condition = CustomerQueries::search(searchInputs(), m_belong);
    reload(condition);
    applySort();
    state().reloading = false;
    state().lastQuery = condition;
}

void TFSearchPerson::clearClick()
{
    for (QLineEdit* edit : std::as_const(m_inputs)) {
        const QString name = edit->objectName();
        if (name != QLatin1String("E_companyAddress") && name != QLatin1String("edtWangwang"))
            edit->clear();
    }
    m_sex->setCurrentText(QString());
    for (CheckedDateEdit* d : {m_begin, m_end}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
}

void TFSearchPerson::searchFieldClick()
{
    ListState& s = state();
    s.customField = {};
    s.customFieldSet = false;
    m_fieldSearchBase = CustomerQueries::search(searchInputs(), m_belong, CustomerQueries::SearchMode::CustomField);
    if (!openWindow(ListWindow::FieldSearch) || !state().customFieldSet)
        return;
    // The window handed back the whole condition; the sort and the last query stay as they are.
    state().reloading = true;
    reload(state().customField);
    state().reloading = false;
}

void TFSearchPerson::nodeClick(int classId)
{
    ListState& s = state();
    s.reloading = true;
    s.selectedId = classId;
    s.selectedName = m_tree->currentText();
    const SqlCondition condition = CustomerQueries::directory(m_tree->table().subtree(classId), classId);
    if (!(condition == m_current)) {
        reload(condition);
        s.lastQuery = condition;
    }
    applySort();
    s.reloading = false;
}

void TFSearchPerson::countAllClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const DirectoryName& dir : std::as_const(m_belong)) {
        const int count = CustomerQueries::countWithOthers(db(), m_tree->table().subtree(dir.id), dir.id);
        m_tree->setSuffix(dir.id, QStringLiteral("(%1)").arg(count));
    }
    QApplication::restoreOverrideCursor();
}

void TFSearchPerson::manageDirectoriesClick()
{
    auto* window = new TFManContact(nullptr);
    window->setWindowTitle(QStringLiteral("目录管理"));
    if (window->ShowModal() == mrOk) {
        refreshTreeCounts(true);
        // The selected directory may be gone or renamed: the list selects what its tree shows.
        showSelectedDirectory();
    }
}

void TFSearchPerson::showSelectedDirectory()
{
    ListState& s = state();
    if (s.selectedId >= 0 && m_tree->itemOf(s.selectedId)) {
        m_tree->setCurrentId(s.selectedId);
        m_tree->scrollToItem(m_tree->currentItem());
    } else {
        m_tree->selectFirst();
    }
    // What the tree shows highlighted is the directory a new customer goes into.
    s.selectedId = m_tree->currentId();
    s.selectedName = s.selectedId >= 0 ? m_tree->currentText() : QString();
}

QList<int> TFSearchPerson::customIdsOf(const QList<int>& rows) const
{
    QList<int> ids;
    const int idColumn = m_model->columnOfField(QStringLiteral("CustomId"));
    if (rows.size() == m_model->rowCount() && rows.size() > 1000) {
        // Every row: one pass over the query instead of paging through it.
        const int index = idColumn - 1;
        m_model->forEachRow([&](int, const QSqlRecord& rec) {
            ids << rec.value(index).toInt();
            return true;
        });
        return ids;
    }
    for (int row : rows)
        ids << m_model->value(row, idColumn).toInt();
    return ids;
}

QList<int> TFSearchPerson::rowsForCommand()
{
    m_grid->view()->setFocus();
    QList<int> rows = m_grid->selectedRows();
    if (rows.isEmpty() && m_grid->currentRow() >= 0) {
        m_grid->view()->selectionModel()->select(
            m_model->index(m_grid->currentRow(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        rows << m_grid->currentRow();
    }
    return rows;
}

PickedCustomer TFSearchPerson::pickedAt(int row) const
{
    const auto text = [&](const char* field) { return m_model->value(row, QString::fromLatin1(field)).toString(); };
    PickedCustomer p;
    p.customId = m_model->value(row, QStringLiteral("CustomId")).toInt();
    p.customName = text("CustomName");
    p.mobileNo = text("mobileNo");
    p.contactTel = text("ContactTel");
    p.customCompany = text("CustomCompany");
    p.companyAddress = text("CompanyAddress");
    p.customCity = text("CustomCity");
    p.customProvince = text("CustomProvince");
    return p;
}

void TFSearchPerson::rowDoubleClick()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const QString ownerClass = ownerClassOf(this);
    if (ownerClass == QLatin1String("TFPRINTCOVER")) {
        printCoverClick();
        return;
    }
    if (ownerClass == QLatin1String("TFPRINTEXPRESS")) {
        printExpressClick();
        return;
    }
    const auto picker = state().pickers.constFind(ownerClass);
    if (!ownerClass.isEmpty() && picker != state().pickers.constEnd()) {
        (*picker)(pickedAt(row));
        close();
        return;
    }
    editClick();
}

void TFSearchPerson::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (const char* name : {"N_Delete", "N_Clear", "N_Edit", "N_Move"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(rows);
    applyWindows();
    if (!rows) {
        for (const char* name : {"N_GroupSms", "N_PrintExpress"})
            m_actions.value(QString::fromLatin1(name))->setEnabled(false);
    }
}

void TFSearchPerson::selectionChanged()
{
    if (m_hintOff)
        return;
    const int count = int(m_grid->view()->selectionModel()->selectedRows().size());
    if (count < 2) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(
        QCursor::pos() + QPoint(20, 20), QStringLiteral("已经选中%1条记录。").arg(count), m_grid->view(), {}, 1000);
}

void TFSearchPerson::selectAllClick()
{
    if (m_model->rowCount() == 0)
        return;
    m_hintOff = true;
    m_grid->selectAllRows();
    m_hintOff = false;
}

void TFSearchPerson::addClick()
{
    ListState& s = state();
    if (s.selectedId == -1 && s.selectedName.isEmpty()) {
        Msg::warning(QStringLiteral("请选择目录。"));
        return;
    }
    const QString name = Directories::nameOf(db(), s.selectedId);
    if (!name.isEmpty())
        s.selectedName = name;
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("新增客户资料"));
    card->setNewCustomerDirectory(s.selectedId, s.selectedName);
    card->BB_appendClick();
    if (card->ShowModal() != mrOk)
        return;
    reload(m_current);
    refreshTreeCounts(false);
    MyLocateRec(QString::number(state().addedCustomId));
}

void TFSearchPerson::editClick()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const QString id = m_model->value(row, QStringLiteral("CustomId")).toString();
    auto* card = new TFEditPerson;
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    if (!card->EditState(id)) {
        delete card;
        return;
    }
    const ListState& s = state();
    if (!s.recFromto.isEmpty() || !s.recAutoLoad.isEmpty()) {
        // Opened for an incoming call: the card stays on top while the user goes on with the call.
        card->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        card->show();
        // With auto-recording the call recorder writes the call record.
        const auto& dock = TFEditPerson::telephone().dockRecorder;
        if (s.recAutoLoad == QStringLiteral("是") && dock
            && dock(card, id.toInt(), {}, {}, {}, s.recIncall, s.recFromto))
            return;
        QString error;
        if (CustomerBook::appendIncomingCall(db(), id.toInt(), s.recIncall, s.recFromto, Clock::now(), &error) < 0) {
            Msg::plain(error);
            return;
        }
        if (FMainFrm)
            FMainFrm->statTodayTel();
        return;
    }
    if (card->ShowModal() != mrOk)
        return;
    reload(m_current);
    // The card may have moved the customer to another directory.
    refreshTreeCounts(false);
    MyLocateRec(id);
}

void TFSearchPerson::deleteClick()
{
    if (m_grid->currentRow() < 0)
        return;
    const QList<int> rows = rowsForCommand();
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), Msg::alarm()))
        return;
    const QList<int> ids = customIdsOf(rows);
    // One transaction for the whole selection: a stop or a failure leaves every customer in place.
    QPointer<TfrmShowProgress> progress;
    if (ids.size() >= kDeleteProgressFrom) {
        progress = new TfrmShowProgress(this);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在删除客户资料，请稍候..."));
        progress->PB_status->setRange(0, int(ids.size()));
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    const auto step = [&progress](int done, int total) {
        if (!progress)
            return true;
        progress->PB_status->setValue(done);
        progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        QCoreApplication::processEvents();
        return !progress->getIsCancel();
    };
    const CustomerBook::DeleteResult result = CustomerBook::deleteCustomers(db(), ids, step);
    if (progress)
        progress->close();
    if (result.cancelled)
        Msg::info(QStringLiteral("删除已取消，没有删除任何客户。"));
    else if (!result.ok)
        Msg::error(QStringLiteral("无法删除客户资料，没有删除任何客户。\n\r\n\r") + result.error);
    else if (result.withSales > 0)
        Msg::warning(keptWithSalesText(ids, result));
    m_model->refresh();
    afterReload();
    if (result.ok && result.deleted > 0) {
        refreshTreeCounts(false);
        refreshLabels();
        DM_ADOConn->CustomersWritten();
    }
}

QString TFSearchPerson::keptWithSalesText(const QList<int>& ids, const CustomerBook::DeleteResult& result) const
{
    // The customers still on file are those kept for their sales; a few are named.
    constexpr int kNamed = 10;
    QStringList names;
    for (qsizetype from = 0; from < ids.size() && names.size() < kNamed; from += 500) {
        const QList<int> part = ids.mid(from, 500);
        QVariantList values;
        for (int id : part)
            values << id;
        QSqlQuery q = Db::query(db(),
            QStringLiteral("select CustomName from S_CustomInfo where CustomId in (%1) order by CustomId limit %2")
                .arg(QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(',')))
                .arg(kNamed - names.size()),
            values);
        while (q.next())
            names << q.value(0).toString();
    }
    if (result.deleted == 0 && result.withSales == 1 && names.size() == 1)
        return QStringLiteral("客户：") + names.first() + QStringLiteral(" 有销售记录，不能删除！");
    QString text = QStringLiteral("已删除 %1 个客户。\n\r\n\r%2 个客户有销售记录，不能删除，已保留：")
                       .arg(result.deleted)
                       .arg(result.withSales)
        + names.join(QStringLiteral("、"));
    if (result.withSales > names.size())
        text += QStringLiteral(" 等");
    return text;
}

void TFSearchPerson::clearAllClick()
{
    m_hintOff = true;
    m_grid->selectAllRows();
    m_hintOff = false;
    deleteClick();
}

void TFSearchPerson::groupSmsMenuClick()
{
    if (m_grid->currentRow() < 0)
        return;
    const QList<int> rows = rowsForCommand();
    if (rows.isEmpty())
        return;
    const CustomerBook::Staged staged = CustomerBook::stageGroupMessage(db(), customIdsOf(rows));
    if (!staged.ok) {
        Msg::plain(staged.error);
        return;
    }
    if (staged.skipped > 0)
        Msg::info(QStringLiteral("所选记录中有%1条手机号码为空的记录没有添加。").arg(staged.skipped));
    openWindow(ListWindow::GroupSend);
}

void TFSearchPerson::groupSmsButtonClick()
{
    if (m_model->rowCount() == 0) {
        Msg::warning(kNoRows);
        return;
    }
    groupSmsMenuClick();
}

void TFSearchPerson::printCoverClick()
{
    if (m_model->rowCount() == 0) {
        Msg::warning(kNoRows);
        return;
    }
    QString error;
    if (!CustomerBook::queueEnvelopes(db(), customIdsOf(rowsForCommand()), &error)) {
        Msg::plain(error);
        return;
    }
    state().result = mrOk;
    // The main window opens the envelope window once the list is closed, unless the envelope window opened it.
    if (!state().printCoverFlag && FMainFrm)
        FMainFrm->setIsPrintCover(true);
    close();
}

void TFSearchPerson::moveClick()
{
    if (m_grid->currentRow() < 0)
        return;
    const QList<int> rows = rowsForCommand();
    auto* dialog = new TFSaveAsNode(this);
    if (dialog->ShowModal() != mrOk)
        return;
    QString error;
    const int target = state().moveTarget;
    if (CustomerBook::moveCustomers(db(), customIdsOf(rows), target, &error) < 0) {
        Msg::plain(error);
        return;
    }
    m_model->refresh();
    afterReload();
    refreshTreeCounts(false);
    Msg::info(QStringLiteral("操作完成。\n\r\n\r共移动了%1条记录。").arg(rows.size()));
}

void TFSearchPerson::hideColumnsClick()
{
    auto* dialog = new TFShowHideCol(this);
    QStringList titles;
    QStringList hidden;
    const QHeaderView* header = m_grid->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column == 0 || !isDesignField(m_model->fieldName(column)))
            continue;
        titles << m_model->title(column);
        if (header->isSectionHidden(column))
            hidden << m_model->title(column);
    }
    dialog->setTitles(titles, hidden);
    if (dialog->ShowModal() != mrOk)
        return;
    const QStringList stored = TFShowHideCol::readHiddenTitles(DM_ADOConn->getApplicationPath());
    // Showing and hiding columns moves and resizes none: no layout to save.
    const QScopedValueRollback quiet(state().reloading, true);
    for (int column = 1; column < m_model->columnCount(); ++column) {
        if (!isDesignField(m_model->fieldName(column)))
            continue;
        m_grid->view()->setColumnHidden(column, stored.contains(m_model->title(column)));
    }
}

void TFSearchPerson::defaultSortClick()
{
    auto* dialog = new TFDefaultCol(nullptr);
    dialog->setTitles(gridTitles());
    dialog->setFieldLookup([this](const QString& title) { return getColNamebyCap(title); });
    dialog->DOGetIni();
    if (dialog->ShowModal() == mrOk)
        applySort();
}

void TFSearchPerson::onlyGreenClick()
{
    if (state().days <= 0)
        return;
    state().reloading = true;
    SqlCondition c = state().lastQuery;
    c += CustomerQueries::notContactedFor(state().days, Clock::today());
    reload(c);
    state().reloading = false;
}

void TFSearchPerson::onlyMobileClick()
{
    state().reloading = true;
    SqlCondition c = state().lastQuery;
    c += CustomerQueries::withMobile();
    reload(c);
    state().reloading = false;
}

void TFSearchPerson::onlyEmailClick()
{
    state().reloading = true;
    SqlCondition c = state().lastQuery;
    c += CustomerQueries::withEmail();
    reload(c);
    state().reloading = false;
}

void TFSearchPerson::greenLabelClick()
{
    if (state().days <= 0)
        return;
    state().reloading = true;
    reload(CustomerQueries::notContactedFor(state().days, Clock::today()));
    state().reloading = false;
}

void TFSearchPerson::blueLabelClick()
{
    state().reloading = true;
    reload(CustomerQueries::expired(Clock::today()));
    state().reloading = false;
}

void TFSearchPerson::showRegistered(const QDate& first, const QDate& last)
{
    // Like the filters: the menu filters keep extending the last search, not this list.
    state().reloading = true;
    reload(CustomerQueries::registeredBetween(first, last));
    state().reloading = false;
}

void TFSearchPerson::showCustomers(const QList<int>& ids)
{
    QStringList marks;
    QVariantList values;
    for (const int id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    state().reloading = true;
    reload({QStringLiteral(" and S_CustomInfo.CustomId in (%1)")
                .arg(marks.isEmpty() ? QStringLiteral("-1") : marks.join(QLatin1Char(','))),
        values});
    state().reloading = false;
}

void TFSearchPerson::daysChanged(const QString& text)
{
    if (!m_shown || !isVisible())
        return;
    bool ok = false;
    const int days = text.toInt(&ok);
    if (!ok) {
        state().days = 0;
        Msg::warning(QStringLiteral("请填写数值。"));
        m_days->setFocus();
        return;
    }
    state().days = days;
    QString error;
    if (!CustomerBook::setDaysWithoutContact(db(), text, &error))
        Msg::plain(error);
    m_grid->view()->viewport()->update();
    refreshLabels();
}

void TFSearchPerson::exportMobileClick()
{
    if (denied("L14"))
        return;
    const QString file = FileDialogs::chooseSaveFile(
        this, QStringLiteral("导出文件"), QString(), QStringLiteral("文本文件(*.txt)|*.txt"));
    if (file.isEmpty())
        return;
    const int column = m_model->columnOfField(QStringLiteral("mobileNo")) - 1;
    QString text;
    m_model->forEachRow([&](int, const QSqlRecord& rec) {
        const QString mobile = rec.value(column).toString();
        if (!mobile.isEmpty())
            text += mobile + QStringLiteral("\r\n");
        return true;
    });
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(TextCodec::toGb18030(text)) < 0 || !out.commit()) {
        Msg::plain(FileErrors::writeFailure(file, 0, out.errorString()));
        return;
    }
    Msg::info(QStringLiteral("保存完成"));
    m_grid->setCurrentRow(0);
}

void TFSearchPerson::printExpressClick()
{
    if (m_model->rowCount() == 0) {
        Msg::warning(kNoRows);
        return;
    }
    if (m_grid->currentRow() < 0) {
        Msg::warning(QStringLiteral("请先选择客户。"));
        return;
    }
    const QString ownerClass = ownerClassOf(this);
    if (ownerClass == QLatin1String("TFPRINTEXPRESS")) {
        // Opened by the waybill window: the recipient goes back to it and the list closes.
        const auto waybill = state().pickers.constFind(ownerClass);
        if (waybill != state().pickers.constEnd())
            (*waybill)(pickedAt(m_grid->currentRow()));
        close();
        return;
    }
    openWindow(ListWindow::Waybill);
}

void TFSearchPerson::dialClick()
{
    if (m_model->rowCount() == 0) {
        Msg::warning(kNoRows);
        return;
    }
    const int row = m_grid->currentRow();
    if (row < 0) {
        Msg::warning(QStringLiteral("请先选择客户。"));
        return;
    }
    const QDateTime trace = DbDates::fromValue(m_model->value(row, QStringLiteral("LastTraceDate")));
    if (trace.isValid() && trace.date() == Clock::today())
        Msg::info(QStringLiteral("该客户今天已经拨打过。"));
    openWindow(ListWindow::Dial);
}

void TFSearchPerson::uploadClick()
{
    if (m_model->rowCount() == 0) {
        Msg::warning(kNoRows);
        return;
    }
    const QList<int> ids = customIdsOf(rowsForCommand());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PhoneBookUpload::Written written
        = PhoneBookUpload::write(db(), ids, DM_ADOConn->getApplicationPath() + PhoneBookUpload::kFileName);
    QApplication::restoreOverrideCursor();
    if (!written.ok) {
        Msg::plain(written.error);
        return;
    }
    if (written.skipped > 0)
        Msg::plain(QStringLiteral("有%1条姓名为空或者电话、手机为空的记录，已被忽略。").arg(written.skipped));
    openWindow(ListWindow::PhoneUpload);
}

void TFSearchPerson::exportClick()
{
    const QString filter
        = QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|文本文件(*.txt)|*.txt");
    QString extension;
    const QString file = FileDialogs::chooseSaveFile(this, QStringLiteral("导出文件"), QString(), filter, &extension);
    if (file.isEmpty())
        return;
    const DataGrid::ExportFormat format = DataGrid::formatForExtension(extension);
    if (format == DataGrid::ExportFormat::Xlsx) {
        auto* type = new TFExpExcelType(this);
        type->chkMemo()->setEnabled(true);
        if (type->ShowModal() != mrOk)
            return;
        if (type->rbSlow()->isChecked()) {
            slowExport(file, type->chkMemo()->isChecked());
            return;
        }
    }
    QString error;
    DataGrid::ExportOptions options;
    options.sheetName = kCustomerSheet;
    if (!m_grid->exportTo(file, format, options, &error)) {
        Msg::warning(error);
        return;
    }
    Msg::info(m_grid->exportDoneText());
}

DataGrid::ExportOptions TFSearchPerson::slowExportOptions(
    const DataGrid* grid, const std::function<bool(int column)>& designColumn)
{
    DataGrid::ExportOptions options;
    const QHeaderView* header = grid->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (designColumn(column))
            options.columns << column;
    }
    options.textColumns = {
        QStringLiteral("身份证号码"), QStringLiteral("手机号码"), QStringLiteral("联系电话"), QStringLiteral("OICQ")};
    options.progressText = QStringLiteral("正在导出Excel，请稍候......");
    options.sheetName = kCustomerSheet;
    return options;
}

bool TFSearchPerson::slowExportDone(DataGrid* grid, const QString& file, bool written, const QString& error)
{
    if (!written) {
        Msg::warning(error);
        return false;
    }
    Msg::info(grid->exportDoneText());
    FileDialogs::instance()->openDocument(file);
    return true;
}

bool TFSearchPerson::writeSlowExport(const QString& file, bool withSales, QString* error)
{
    // Every column of the list's design, hidden ones too, in the order shown.
    DataGrid::ExportOptions options = slowExportOptions(
        m_grid, [this](int column) { return column == 0 || isDesignField(m_model->fieldName(column)); });
    int memoColumn = -1;
    for (int i = 0; i < options.columns.size(); ++i) {
        if (m_model->title(options.columns[i]) == QStringLiteral("备注"))
            memoColumn = i;
    }
    std::unique_ptr<SalesContactMemo> memo;
    if (withSales && memoColumn >= 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QVector<int> ids = SalesContactMemo::idsOf(db(), m_model->orderedSelectText(), m_model->boundValues(), error);
        QApplication::restoreOverrideCursor();
        if (!error->isEmpty())
            return false;
        memo = std::make_unique<SalesContactMemo>(db(), std::move(ids));
        options.adjustRow = [&](int, const QSqlRecord& record, QStringList& cells, QString* problem) {
            bool ok = true;
            const QString text = memo->textOf(record.value(QStringLiteral("CustomId")).toInt(), &ok);
            if (!ok) {
                *problem = memo->lastError();
                return false;
            }
            cells[memoColumn] = SalesContactMemo::remarkCell(text, cells[memoColumn]);
            return true;
        };
    }
    // One forward pass over the query: the list stays on its row and selection.
    return m_grid->exportTo(file, DataGrid::ExportFormat::Xlsx, options, error);
}

bool TFSearchPerson::slowExport(const QString& file, bool withSales)
{
    QString error;
    const bool written = writeSlowExport(file, withSales, &error);
    return slowExportDone(m_grid, file, written, error);
}

void TFSearchPerson::printClick()
{
    m_grid->printPreview(windowTitle());
}

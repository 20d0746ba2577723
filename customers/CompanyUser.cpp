/*
 * Shows companies in one grid and the customers of the chosen company in the other.
 * reloadCompanies empties both and has the companies grouped on a worker; fillCompanies attaches
 * the answer as a table, pages over it and picks a row. companyChosen then keeps that row's keys
 * and reloadCustomers lists its people. Adding, editing and deleting end in reloadCompanies,
 * because the counts may differ afterwards. m_reloading is up while the code itself rearranges the
 * grids, so that only the user's own column changes lead to the question about saving the layout.
 */
#include "customers/CompanyUser.h"

#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerGroups.h"
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/ShowProgress.h"
#include "platform/SingleLine.h"
#include "platform/logic/Database.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

QPointer<TFCompanyUser> FCompanyUser;

namespace {

const QString kLayoutFile = QStringLiteral("GLCustomHis.ini");
const QString kLayoutSection = QStringLiteral("Sec_his");
// Deletions of this many customers or more show the progress window: 99 run without it, 100 with
// it.
constexpr int kProgressFrom = 100;

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

QString layoutFile()
{
    return DM_ADOConn->getApplicationPath() + kLayoutFile;
}

} // namespace

TFCompanyUser::TFCompanyUser(QWidget* owner)
    : FormBase(owner)
    , m_companyRows(QStringLiteral("companies"))
{
    setObjectName(QStringLiteral("TFCompanyUser"));
    setWindowTitle(QStringLiteral("按企业管理客户"));
    FCompanyUser = this;
    resize(1000, 620);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("公司名称"), this));
    E_company = new QLineEdit(this);
    E_company->setObjectName(QStringLiteral("E_company"));
    SingleLine::guard(E_company);
    top->addWidget(E_company);
    BB_Query = new QPushButton(QStringLiteral("查询"), this);
    BB_Query->setObjectName(QStringLiteral("BB_Query"));
    // Enter in the name field runs the query. The other buttons have autoDefault off, so they do
    // not take over that role when focused.
    BB_Query->setDefault(true);
    BB_Clear = new QPushButton(QStringLiteral("清除"), this);
    BB_Clear->setObjectName(QStringLiteral("BB_Clear"));
    BB_Clear->setAutoDefault(false);
    top->addWidget(BB_Query);
    top->addWidget(BB_Clear);
    L_CompanyNum = new QLabel(QStringLiteral("公司总数："), this);
    L_CompanyNum->setObjectName(QStringLiteral("L_CompanyNum"));
    top->addWidget(L_CompanyNum);
    top->addStretch(1);
    layout->addLayout(top);

    m_companies = new PagedQueryModel(this);
    m_companies->setTitle(QStringLiteral("nodePath"), QStringLiteral("所属目录"));
    m_companies->setTitle(QStringLiteral("customCompany"), QStringLiteral("公司名称"));
    m_companies->setTitle(QStringLiteral("contactNum"), QStringLiteral("客户数"));
    m_companies->setFormat(QStringLiteral("contactNum"), PagedQueryModel::Format::Number, 0);
    // The worker hands the rows over in the order of directory path and name.
    m_companies->setDefaultOrder(QStringLiteral("companyRow"));
    DBGE_company = new DataGrid(this);
    DBGE_company->setObjectName(QStringLiteral("DBGE_company"));
    DBGE_company->setModel(m_companies);
    m_grouping = new GridReport(DBGE_company, QStringLiteral("正在统计，请稍候……"));

    m_customers = new PagedQueryModel(this);
    const QList<QPair<const char*, const char*>> titles {{"CustomProvince", "省份"}, {"CustomCity", "城市"},
        {"CustomName", "姓名"}, {"CustomSex", "性别"}, {"CustomAge", "年龄"}, {"CustomNo", "客户编号"},
        {"CustomCompany", "公司名称"}, {"CustomPart", "所在部门"}, {"CustomPosition", "职务"},
        {"customType", "客户类型"}, {"mobileNo", "手机号码"}, {"ContactTel", "联系电话"}, {"curDate", "登记日期"},
        {"ContactEmail", "E-mail"}, {"CompanyAddress", "公司地址"}, {"CustomMemo", "备注"},
        {"AlarmDate", "最后交流日期"}, {"MobileType", "号码类型"}, {"beginDate", "入会开始日期"},
        {"endDate", "入会结束日期"}, {"fee", "费用"}, {"CustomWork", "职业"}, {"CustomBirth", "客户生日"},
        {"PersonId", "身份证号码"}, {"userDefField1", "OICQ"}, {"userDefField2", "MSN"}, {"userDefField3", "电话区号"},
        {"postCode", "邮政编码"}};
    // The titles are UTF-8 literals and would be garbled by the Latin-1 conversion that is enough
    // for the field names.
    for (const auto& [field, title] : titles)
        m_customers->setTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    m_customers->setFormat(QStringLiteral("fee"), PagedQueryModel::Format::Money);
    for (const char* date : {"curDate", "AlarmDate", "beginDate", "endDate", "CustomBirth"})
        m_customers->setFormat(QString::fromLatin1(date), PagedQueryModel::Format::Date);
    m_customers->setDefaultOrder(QStringLiteral("CustomId"));
    DBGE_list = new DataGrid(this);
    DBGE_list->setObjectName(QStringLiteral("DBGE_list"));
    DBGE_list->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGE_list->setModel(m_customers);

    m_split = new QSplitter(this);
    m_split->addWidget(DBGE_company);
    m_split->addWidget(DBGE_list);
    m_split->setStretchFactor(1, 2);
    // Provisional widths; placeCompanies sets the real ones once the columns have been measured
    // and the window is visible.
    m_split->setSizes({380, 620});
    layout->addWidget(m_split, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BB_Add = button("BB_Add", QStringLiteral("新增(&A)"));
    BB_Edit = button("BB_Edit", QStringLiteral("修改(&E)"));
    BB_Delete = button("BB_Delete", QStringLiteral("删除(&D)"));
    BB_Close = button("BB_Close", QStringLiteral("关闭(&X)"));
    layout->addLayout(buttons);

    connect(BB_Query, &QPushButton::clicked, this, &TFCompanyUser::queryClick);
    connect(BB_Clear, &QPushButton::clicked, this, &TFCompanyUser::clearClick);
    connect(BB_Add, &QPushButton::clicked, this, &TFCompanyUser::addClick);
    connect(BB_Edit, &QPushButton::clicked, this, &TFCompanyUser::editClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFCompanyUser::deleteClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { close(); });
    connect(DBGE_company, &DataGrid::currentRowChanged, this, &TFCompanyUser::companyChosen);
    connect(DBGE_list, &DataGrid::rowDoubleClicked, this, &TFCompanyUser::editClick);
    // Counts only changes made in a visible window while the code is not rearranging the grid
    // itself. canClose asks about saving when one was noted.
    connect(DBGE_list, &DataGrid::layoutEdited, this, [this] {
        if (!m_reloading && isVisible())
            m_layoutChanged = true;
    });

    m_reloading = true;
    reloadCompanies(0);
    // reloadCompanies has already queried the customers by way of companyChosen(-1), so this grid
    // has its columns here even if the companies are still being grouped. The saved layout is
    // restored after the hiding.
    for (const char* hidden : {"CustomId", "NodeId", "customweb"})
        DBGE_list->setColumnHidden(QString::fromLatin1(hidden), true);
    if (QFile::exists(layoutFile()))
        DBGE_list->restoreLayout(layoutFile(), kLayoutSection);
    m_reloading = false;
}

TFCompanyUser::~TFCompanyUser() = default;

void TFCompanyUser::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and needs no placing.
    if (!event->spontaneous())
        placeCompanies();
    m_layoutChanged = false;
}

// Called from both showEvent and fillCompanies; the call that finds all conditions met does the
// work, and later ones return at once.
void TFCompanyUser::placeCompanies()
{
    // Once, when the window is shown and the companies' columns are fitted, whichever comes last.
    if (m_shownOnce || !m_companyColumnsSet || !isVisible())
        return;
    m_shownOnce = true;
    const int room = m_split->width() - m_split->handleWidth();
    // The companies get their full width, but at most half of the room beside the splitter handle.
    const int companies = std::min(m_companiesWidth, room / 2);
    // Long paths give up what the half of the window lacks: the counts stay in sight.
    QTableView* view = DBGE_company->view();
    const int path = DBGE_company->columnOf(QStringLiteral("nodePath"));
    // With a room of 980 and companies 600 wide, the list gets 490 and the path column gives up
    // the missing 110: from 250 it shrinks to 140. From 150 it would come to 40, so the lower
    // limit of 80 applies.
    view->setColumnWidth(path, std::max(80, view->columnWidth(path) - (m_companiesWidth - companies)));
    m_split->setSizes({companies, room - companies});
}

bool TFCompanyUser::canClose()
{
    // Answering no leaves the layout file as it is; the window closes either way.
    if (m_layoutChanged && Msg::question(QStringLiteral("列表布局已经改变，保存当前布局吗？")))
        DBGE_list->saveLayout(layoutFile(), kLayoutSection);
    m_layoutChanged = false;
    return true;
}

void TFCompanyUser::reloadCompanies(int row, int customId)
{
    // Built here and copied into the worker's function, so that typing in the name field during
    // the grouping does not affect the running query, and the worker never touches the widget.
    const SqlCondition select = CustomerGroups::companySelect(E_company->text());
    // Nothing acts on the companies of the query before while these are grouped.
    m_companies->clear();
    // The model was cleared first because it reads from this table; only then is the table
    // detached.
    m_companyRows.detach();
    // Resets the chosen company to none, which also makes addClick return until a row is chosen
    // again.
    companyChosen(-1);
    // The first function queries over the connection it is handed, because a Qt SQL connection may
    // be used only in the thread that created it. The second one touches widgets and carries the
    // wanted row and customer along by value.
    m_grouping->run(
        db(),
        [select](const QSqlDatabase& own) {
            return ReportResult::make(
                own, select.sql + QStringLiteral(" order by nodePath, ClassId, customCompany"), select.values, {});
        },
        [this, row, customId](const ReportResult::Answer& answer) { fillCompanies(answer, row, customId); });
}

void TFCompanyUser::fillCompanies(const ReportResult::Answer& answer, int row, int customId)
{
    QString error = answer.counted.error;
    bool ok = error.isEmpty() && m_companyRows.attach(db(), answer.image, &error);
    // The keys of the companies in the order shown are read on a worker, from the same rows.
    m_companies->setWorkerSetUp(m_companyRows.workerSetUp());
    // rowid follows the order in which the rows were stored, so as companyRow it serves both as
    // the key of the paging and as the default order.
    ok = ok
        && m_companies->setQuery(db(), QStringLiteral("select *, rowid as companyRow from ") + m_companyRows.table(),
            {}, QStringLiteral("companyRow"), answer.counted.rows);
    // Text in error comes from the grouping or the attaching; if there is none, the model's own
    // error is shown.
    if (!ok) {
        Msg::error(error.isEmpty() ? m_companies->lastError() : error);
        return;
    }
    // The old value is put back at the end instead of false, because the answer can arrive while
    // the caller's flag is still up or after it was lowered.
    const bool reloading = m_reloading;
    m_reloading = true;
    // Runs for the first successful answer only, so later queries leave the column widths as the
    // user has set them.
    if (!m_companyColumnsSet) {
        m_companyColumnsSet = true;
        for (const char* hidden : {"ClassId", "nodeName", "company", "companyRow"})
            DBGE_company->setColumnHidden(QString::fromLatin1(hidden), true);
        // Every column of the companies whole, the count last beside the scroll bar: the columns as wide as what
        // they show on the list's first screen (not a thousand companies read for it), the list as wide as its
        // columns when the window is shown (the customers take the rest).
        QTableView* companyView = DBGE_company->view();
        companyView->horizontalHeader()->setResizeContentsPrecision(40);
        ColumnFit::fitToContents(DBGE_company);
        // Frame on both sides, scroll bar and, if used, row header. isHidden is asked instead of
        // isVisible because the latter is also false for a header whose window is not shown yet.
        m_companiesWidth = 2 * companyView->frameWidth() + companyView->verticalScrollBar()->sizeHint().width()
            + (companyView->verticalHeader()->isHidden() ? 0 : companyView->verticalHeader()->sizeHint().width());
        // The hidden key columns add nothing. With a frame of 1, a scroll bar of 17, no row header
        // and columns of 200, 250 and 60, the sum is 2 + 17 + 510 = 529.
        for (int column : DBGE_company->visibleColumns())
            m_companiesWidth += companyView->columnWidth(column);
        // The companies of the whole book, as the window opened; a query leaves the number.
        L_CompanyNum->setText(QStringLiteral("公司总数：%1").arg(m_companies->rowCount()));
        placeCompanies();
    }
    // If the last of 8 companies (row 7) has gone, 7 is clamped to 6. The test for rows is needed
    // because clamp requires a lower limit not above the upper one, and an empty list would give 0
    // and -1.
    if (m_companies->rowCount() > 0)
        DBGE_company->setCurrentRow(std::clamp(row, 0, m_companies->rowCount() - 1));
    // The row may be the one it was: its customers are listed again all the same.
    companyChosen(DBGE_company->currentRow());
    // 0 stands for no wanted customer. One who is no longer in this company's list is not found,
    // and the first row stays current.
    if (customId > 0) {
        const int back = m_customers->findRow(QStringLiteral("CustomId"), customId);
        if (back >= 0)
            DBGE_list->setCurrentRow(back);
    }
    m_reloading = reloading;
}

void TFCompanyUser::queryClick()
{
    m_reloading = true;
    reloadCompanies(0);
    m_reloading = false;
}

void TFCompanyUser::clearClick()
{
    E_company->clear();
    queryClick();
}

void TFCompanyUser::companyChosen(int row)
{
    // Takes -1 and rows past the end as "no company"; a class id of -1 is what addClick tests for.
    if (row < 0 || row >= m_companies->rowCount()) {
        m_classId = -1;
        m_company.clear();
        m_nodeName.clear();
    } else {
        m_classId = m_companies->value(row, QStringLiteral("ClassId")).toInt();
        // The key for the customers' query comes from the hidden company column, not from the
        // displayed customCompany.
        m_company = m_companies->value(row, QStringLiteral("company")).toString();
        m_nodeName = m_companies->value(row, QStringLiteral("nodeName")).toString();
    }
    reloadCustomers();
}

void TFCompanyUser::reloadCustomers()
{
    const bool reloading = m_reloading;
    m_reloading = true;
    const SqlCondition c = CustomerGroups::companyCustomers(m_classId, m_company);
    if (!m_customers->setQuery(db(), CustomerGroups::customerSelect() + c.sql, c.values, QStringLiteral("CustomId")))
        Msg::error(m_customers->lastError());
    // Deleting works on the selection, so none may be carried over from the customers listed
    // before.
    DBGE_list->view()->clearSelection();
    if (m_customers->rowCount() > 0)
        DBGE_list->setCurrentRow(0);
    m_reloading = reloading;
}

void TFCompanyUser::addClick()
{
    if (m_classId < 0)
        return;
    // The new customer takes the company's details from the customer standing in the list.
    const int row = DBGE_list->currentRow();
    const auto value = [&](const char* field) {
        // Without a current customer every detail is empty, and the company name is then taken
        // from the chosen company row.
        return row < 0 ? QString() : m_customers->value(row, QString::fromLatin1(field)).toString();
    };
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("新增客户资料"));
    // The directory is set before BB_appendClick and the company details after it; keep this
    // order.
    card->setNewCustomerDirectory(m_classId, m_nodeName);
    card->BB_appendClick();
    card->setCompany(value("userDefField3"), value("CustomProvince"), value("CustomCity"), value("postCode"),
        row < 0 ? m_company : value("CustomCompany"), value("CompanyAddress"), value("customweb"));
    if (card->ShowModal() != mrOk)
        return;
    m_reloading = true;
    // The row number is read before reloadCompanies clears the list, so the window returns to the
    // same position.
    reloadCompanies(DBGE_company->currentRow());
    m_reloading = false;
}

void TFCompanyUser::editClick()
{
    const int row = DBGE_list->currentRow();
    if (row < 0)
        return;
    const QString id = m_customers->value(row, QStringLiteral("CustomId")).toString();
    auto* card = new TFEditPerson(this);
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    if (!card->EditState(id)) {
        // A customer that could not be loaded leaves the card unshown, so it is deleted here and
        // both lists stay untouched.
        delete card;
        return;
    }
    if (card->ShowModal() != mrOk)
        return;
    m_reloading = true;
    // The card may have changed the company or the directory: the counts are taken again.
    reloadCompanies(DBGE_company->currentRow(), id.toInt());
    m_reloading = false;
}

void TFCompanyUser::deleteClick()
{
    QList<int> rows;
    // selectedRows names each row once, however many columns it has.
    for (const QModelIndex& index : DBGE_list->view()->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) {
        Msg::warning(QStringLiteral("请先选中要删除的记录。"));
        return;
    }
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), Msg::alarm()))
        return;
    // Row numbers hold only until the list is loaded again, so the deletion is given customer ids.
    QList<int> ids;
    for (int row : std::as_const(rows))
        ids << m_customers->value(row, QStringLiteral("CustomId")).toInt();
    QPointer<TfrmShowProgress> progress;
    if (ids.size() >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        // The callback below runs the event loop; being modal, this window blocks a second
        // deletion or a new query meanwhile.
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在删除客户资料，请稍候..."));
        progress->PB_status->setRange(0, int(ids.size()));
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    const CustomerBook::DeleteResult result = CustomerBook::deleteCustomers(db(), ids, [&](int done, int total) {
        // Returning true means go on. Small deletions have no progress window and so cannot be
        // cancelled.
        if (!progress)
            return true;
        progress->PB_status->setValue(done);
        progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        // Repaints the bar and delivers a click on Bcancel before it is asked for.
        QCoreApplication::processEvents();
        return !progress->getIsCancel();
    });
    if (progress)
        progress->close();
    if (result.deleted > 0)
        DM_ADOConn->CustomersWritten();
    // The lists are loaded again after a cancelled or failed deletion too, before the outcome is
    // reported.
    m_reloading = true;
    reloadCompanies(DBGE_company->currentRow());
    m_reloading = false;
    // A cancelled deletion was the user's own choice and shows no error.
    if (!result.ok && !result.cancelled) {
        Msg::error(QStringLiteral("删除客户资料失败，没有删除任何记录：\n") + result.error);
        return;
    }
    if (result.withSales > 0)
        Msg::warning(QStringLiteral("有%1个客户有销售记录，不能删除，已保留。").arg(result.withSales));
}

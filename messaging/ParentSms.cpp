/*
 * Lists received messages and acts on the chosen ones: mark as read, delete, look up the sender,
 * add the sender to the contacts. queryClick() copies the filter fields into m_filter and reread()
 * lists the rows from that copy, so later rereads repeat the last query and not what has been
 * typed since. A click writes the read mark to the database first and then to the model, which
 * keeps the ids read here and so needs no new query to drop the bold.
 */
#include "messaging/ParentSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/CustomerLinks.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>

/** The received messages, unread ones in bold; a message read in this window turns plain at once. */
class ReceivedSmsModel : public PagedQueryModel
{
public:
    using PagedQueryModel::PagedQueryModel;

    // Unread takes both: isRead is 0 in the loaded row, and the id was not clicked in this window.
    // The loaded row keeps its old 0 after a click, so the second test is what turns it plain. A
    // null isRead converts to 0 and counts as unread.
    bool isUnread(int row) const
    {
        return value(row, QStringLiteral("isRead")).toInt() == 0
            && !m_readNow.contains(value(row, QStringLiteral("sms_id")).toLongLong());
    }
    void setRead(int row)
    {
        m_readNow.insert(value(row, QStringLiteral("sms_id")).toLongLong());
        // Announces only a font change, over all columns of the row, so the view repaints it
        // without losing selection or position.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the font of unread rows is answered here; every other role and row goes to the base
        // model.
        if (role == Qt::FontRole && index.isValid() && isUnread(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return PagedQueryModel::data(index, role);
    }

private:
    // Ids of sms_id, not row numbers, so the marks still fit after the list is sorted or read
    // again.
    QSet<qint64> m_readNow;
};

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// The list takes the customers as bound values; a number shared by more is shown with its first ones.
constexpr int kMostCustomersListed = 10000;

} // namespace

TFRecieveSms::TFRecieveSms(QWidget* owner)
    : SmsLogWindow(owner, QStringLiteral("已收短信"), new ReceivedSmsModel, QStringLiteral("sms_content"))
{
    setObjectName(QStringLiteral("TFRecieveSms"));
    // The cast holds because the model handed to the base class above is a ReceivedSmsModel.
    m_model = static_cast<ReceivedSmsModel*>(DBGE_List->model());
    for (const auto& [field, title] : {std::pair {"nodeName", "所属目录"}, {"CustomName", "姓名"},
             {"CustomCompany", "公司名称"}, {"sms_time", "短信日期"}, {"MobileNo", "手机号码"},
             {"sms_content", "短信内容"}, {"MobileType", "号码类型"}})
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("sms_time"), PagedQueryModel::Format::DateTime);
    m_model->setDefaultOrder(QStringLiteral("sms_time DESC"));
    connect(DBGE_List->view(), &QTableView::clicked, this,
        [this](const QModelIndex& index) { cellClick(index.row()); });
    connect(BB_query, &QPushButton::clicked, this, &TFRecieveSms::queryClick);
    E_name = addFilterEdit("E_name");
    E_node = addFilterEdit("E_node");
    E_company = addFilterEdit("E_company");
    E_content = addFilterEdit("E_content");

    addMenuItem("N_Reply", QStringLiteral("回复短信(&R)"), [this] { replyClick(); });
    addMenuItem("N_Forward", QStringLiteral("转发短信(&F)"), [this] { forwardClick(); });
    addMenuItem("N_Delete", QStringLiteral("删除短信(&D)"), [this] { deleteClick(); });
    QAction* exportItem = addMenuItem("N_Export", QStringLiteral("导出文件(&E)"), [this] { exportClick(); });
    addMenuItem("N_ViewCustom", QStringLiteral("查看客户资料(&V)"), [this] { viewCustomerClick(); });
    addMenuItem("N_CopyToBook", QStringLiteral("复制到通讯录(&C)"), [this] { copyToContactsClick(); });
    addButton("BB_Reply", QStringLiteral("回复(&R)"), [this] { replyClick(); });
    addButton("BB_Forward", QStringLiteral("转发(&F)"), [this] { forwardClick(); });
    addButton("BB_Delete", QStringLiteral("删除(&D)"), [this] { deleteClick(); });
    finishCommands(exportItem);

    m_filters->addWidget(new QLabel(QStringLiteral("开始日期"), this), 0, 0);
    m_filters->addWidget(DTPicker_Begin, 0, 1);
    m_filters->addWidget(new QLabel(QStringLiteral("结束日期"), this), 0, 2);
    m_filters->addWidget(DTPicker_end, 0, 3);
    m_filters->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 4);
    m_filters->addWidget(E_name, 0, 5);
    m_filters->addWidget(new QLabel(QStringLiteral("所属目录"), this), 1, 0);
    m_filters->addWidget(E_node, 1, 1);
    m_filters->addWidget(new QLabel(QStringLiteral("手机号码"), this), 1, 2);
    m_filters->addWidget(E_num, 1, 3);
    m_filters->addWidget(new QLabel(QStringLiteral("公司名称"), this), 1, 4);
    m_filters->addWidget(E_company, 1, 5);
    m_filters->addWidget(new QLabel(QStringLiteral("短信内容包含"), this), 2, 0);
    m_filters->addWidget(E_content, 2, 1, 1, 3);
    m_filters->addWidget(BB_query, 2, 5);
    // The first query comes last, since queryClick() reads all the filter fields and they must
    // exist by then.
    queryClick();
}

TFRecieveSms::~TFRecieveSms() = default;

void TFRecieveSms::queryClick()
{
    // Starting from an empty filter drops the dates of the query before; a date whose box is not
    // checked then stays unset and does not limit the list.
    m_filter = {};
    if (DTPicker_Begin->isChecked())
        m_filter.begin = DTPicker_Begin->date();
    if (DTPicker_end->isChecked())
        m_filter.end = DTPicker_end->date();
    m_filter.name = E_name->text();
    m_filter.nodeName = E_node->text();
    m_filter.number = E_num->text();
    m_filter.company = E_company->text();
    m_filter.content = E_content->text();
    reread();
}

void TFRecieveSms::reread()
{
    listRows(SmsLogQueries::receivedSelect(m_filter), QStringLiteral("sms_id"));
    // The column has to stay in the query because isUnread() reads it; it is only hidden from
    // view, again after each listing.
    DBGE_List->setColumnHidden(QStringLiteral("isRead"), true);
}

void TFRecieveSms::cellClick(int row)
{
    // Leaves early for a row outside the list and for a message already read, so a repeated click
    // does not write to the database again.
    if (row < 0 || row >= m_model->rowCount() || !m_model->isUnread(row))
        return;
    QString error;
    SmsLogQueries::markRead(db(), m_model->value(row, QStringLiteral("sms_id")).toLongLong(), &error);
    // On a failed write the row stays bold, in step with the database.
    if (!error.isEmpty()) {
        Msg::plain(error);
        return;
    }
    m_model->setRead(row);
}

void TFRecieveSms::deleteClick()
{
    // The question is asked only when there is a current row, as the first test ends the condition
    // otherwise.
    if (DBGE_List->currentRow() < 0 || !Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    // The ids are collected before anything is deleted, while the row numbers still fit the list.
    QList<qint64> ids;
    for (int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("sms_id")).toLongLong();
    QString error;
    // A negative answer means failure. The list is then left as it was and m_result is not
    // touched.
    if (SmsLogQueries::deleteReceived(db(), ids, &error) < 0) {
        Msg::plain(error);
        return;
    }
    m_result = mrOk;
    reread();
}

void TFRecieveSms::viewCustomerClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    const QString number = currentValue(QStringLiteral("MobileNo"));
    QString error;
    // An empty number is nobody's: it would match every customer without a mobile.
    const QList<int> ids = number.trimmed().isEmpty()
        ? QList<int>()
        : SmsLogQueries::customersWithMobile(db(), number, kMostCustomersListed, &error);
    // With an empty number no query ran, so the error is empty too and the code goes on to the
    // message that there is no such customer.
    if (!error.isEmpty()) {
        Msg::plain(error);
        return;
    }
    // The number of matches decides: none gives the warning, ids {7} open the card of customer 7,
    // and ids {7, 9} open a list of both. If the window needed was not registered, nothing opens.
    const CustomerLinks::Windows& links = CustomerLinks::windows();
    if (ids.isEmpty())
        Msg::warning(QStringLiteral("不存在该客户资料。"));
    else if (ids.size() == 1 && links.editCustomer)
        links.editCustomer(this, ids.first(), QStringLiteral("客户资料"));
    else if (ids.size() > 1 && links.listCustomers)
        links.listCustomers(this, ids);
}

void TFRecieveSms::copyToContactsClick()
{
    const auto& add = CustomerLinks::windows().addContact;
    if (DBGE_List->currentRow() < 0 || !add)
        return;
    const CustomerLinks::NewContact contact {currentValue(QStringLiteral("CustomName")),
        currentValue(QStringLiteral("MobileNo")), currentValue(QStringLiteral("MobileType"))};
    // Only an accepted contact causes a reread; after a cancel the list stays as it is.
    if (add(this, contact) == mrOk)
        reread();
}

#include "messaging/ParentSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/CustomerLinks.h"
#include "messaging/SendOneSMS.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"

#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

/** The received messages, unread ones in bold; a message read in this window turns plain at once. */
class ReceivedSmsModel : public PagedQueryModel
{
public:
    using PagedQueryModel::PagedQueryModel;

    bool isUnread(int row) const
    {
        return value(row, QStringLiteral("isRead")).toInt() == 0
            && !m_readNow.contains(value(row, QStringLiteral("sms_id")).toLongLong());
    }
    void setRead(int row)
    {
        m_readNow.insert(value(row, QStringLiteral("sms_id")).toLongLong());
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::FontRole && index.isValid() && isUnread(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return PagedQueryModel::data(index, role);
    }

private:
    QSet<qint64> m_readNow;
};

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

} // namespace

TFRecieveSms::TFRecieveSms(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFRecieveSms"));
    setWindowTitle(QStringLiteral("已收短信"));
    resize(900, 560);
    buildWindow();
    queryClick();
}

TFRecieveSms::~TFRecieveSms() = default;

void TFRecieveSms::buildWindow()
{
    DTPicker_Begin = new CheckedDateEdit(this);
    DTPicker_Begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    DTPicker_end = new CheckedDateEdit(this);
    DTPicker_end->setObjectName(QStringLiteral("DTPicker_end"));
    for (CheckedDateEdit* d : {DTPicker_Begin, DTPicker_end}) {
        d->setDate(Clock::today());
        d->setChecked(false);
    }
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    E_name = edit("E_name");
    E_node = edit("E_node");
    E_num = edit("E_num");
    E_company = edit("E_company");
    E_content = edit("E_content");
    BB_query = new QPushButton(QStringLiteral("查询(&F)"), this);
    BB_query->setObjectName(QStringLiteral("BB_query"));
    BB_query->setDefault(true);
    connect(BB_query, &QPushButton::clicked, this, &TFRecieveSms::queryClick);

    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new ReceivedSmsModel(this);
    for (const auto& [field, title] : {std::pair {"nodeName", "所属目录"}, {"CustomName", "姓名"},
             {"CustomCompany", "公司名称"}, {"sms_time", "短信日期"}, {"MobileNo", "手机号码"},
             {"sms_content", "短信内容"}, {"MobileType", "号码类型"}})
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("sms_time"), PagedQueryModel::Format::DateTime);
    m_model->setDefaultOrder(QStringLiteral("sms_time DESC"));
    DBGE_List->setModel(m_model);
    connect(DBGE_List->view(), &QTableView::clicked, this,
        [this](const QModelIndex& index) { cellClick(index.row()); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFRecieveSms::viewClick);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    m_menu = new QMenu(this);
    const auto item = [this](const char* name, const QString& text, void (TFRecieveSms::*run)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    item("N_Reply", QStringLiteral("回复短信(&R)"), &TFRecieveSms::replyClick);
    item("N_Forward", QStringLiteral("转发短信(&F)"), &TFRecieveSms::forwardClick);
    item("N_Delete", QStringLiteral("删除短信(&D)"), &TFRecieveSms::deleteClick);
    N_Export = item("N_Export", QStringLiteral("导出文件(&E)"), &TFRecieveSms::exportClick);
    item("N_ViewCustom", QStringLiteral("查看客户资料(&V)"), &TFRecieveSms::viewCustomerClick);
    item("N_CopyToBook", QStringLiteral("复制到通讯录(&C)"), &TFRecieveSms::copyToContactsClick);
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_List->view(), &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateMenu();
        m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& text, void (TFRecieveSms::*run)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b);
        return b;
    };
    button("BB_Reply", QStringLiteral("回复(&R)"), &TFRecieveSms::replyClick);
    button("BB_Forward", QStringLiteral("转发(&F)"), &TFRecieveSms::forwardClick);
    button("BB_Delete", QStringLiteral("删除(&D)"), &TFRecieveSms::deleteClick);
    BB_Export = button("BB_Export", QStringLiteral("导出(&E)"), &TFRecieveSms::exportClick);
    BB_Print = button("BB_Print", QStringLiteral("打印(&P)"), &TFRecieveSms::printClick);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });
    buttons->addWidget(close);

    // Exports and printing are managing messages, which the deny flag L5 takes away.
    if (DM_ADOConn->getRightByL(QStringLiteral("L5"))) {
        BB_Export->setEnabled(false);
        BB_Print->setEnabled(false);
        N_Export->setVisible(false);
    }

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("开始日期"), this), 0, 0);
    filters->addWidget(DTPicker_Begin, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("结束日期"), this), 0, 2);
    filters->addWidget(DTPicker_end, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 4);
    filters->addWidget(E_name, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("所属目录"), this), 1, 0);
    filters->addWidget(E_node, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("手机号码"), this), 1, 2);
    filters->addWidget(E_num, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("公司名称"), this), 1, 4);
    filters->addWidget(E_company, 1, 5);
    filters->addWidget(new QLabel(QStringLiteral("短信内容包含"), this), 2, 0);
    filters->addWidget(E_content, 2, 1, 1, 3);
    filters->addWidget(BB_query, 2, 5);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(buttons);
}

void TFRecieveSms::queryClick()
{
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
    const SmsSql q = SmsLogQueries::receivedSelect(m_filter);
    if (!m_model->setQuery(db(), q.sql, q.values, QStringLiteral("sms_id")))
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("sms_id"), true);
    DBGE_List->setColumnHidden(QStringLiteral("isRead"), true);
    lblCount->setText(QStringLiteral("总共记录数：%1").arg(m_model->rowCount()));
    updateMenu();
}

void TFRecieveSms::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (QAction* a : m_menu->actions())
        a->setEnabled(rows);
}

QString TFRecieveSms::currentValue(const QString& field) const
{
    const int row = DBGE_List->currentRow();
    return row < 0 ? QString() : m_model->value(row, field).toString();
}

void TFRecieveSms::cellClick(int row)
{
    if (row < 0 || row >= m_model->rowCount() || !m_model->isUnread(row))
        return;
    QString error;
    SmsLogQueries::markRead(db(), m_model->value(row, QStringLiteral("sms_id")).toLongLong(), &error);
    if (!error.isEmpty()) {
        Msg::plain(error);
        return;
    }
    m_model->setRead(row);
}

void TFRecieveSms::replyClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    QStringList numbers;
    for (int row : DBGE_List->rowsToActOn())
        numbers << m_model->value(row, QStringLiteral("MobileNo")).toString();
    TFSendOneSms::compose(this, {}, numbers.join(QLatin1Char(';')), {});
}

void TFRecieveSms::forwardClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    TFSendOneSms::compose(this, QStringLiteral("转发短信"), {}, currentValue(QStringLiteral("sms_content")));
}

void TFRecieveSms::viewClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    TFSendOneSms::compose(this, QStringLiteral("查看短信"), currentValue(QStringLiteral("MobileNo")),
        currentValue(QStringLiteral("sms_content")), true);
}

void TFRecieveSms::deleteClick()
{
    if (DBGE_List->currentRow() < 0 || !Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QList<qint64> ids;
    for (int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("sms_id")).toLongLong();
    QString error;
    if (SmsLogQueries::deleteReceived(db(), ids, &error) < 0) {
        Msg::plain(error);
        return;
    }
    m_result = mrOk;
    reread();
}

void TFRecieveSms::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("文本文件(*.txt)|*.txt|Excel文件(*.xlsx)|*.xlsx"));
}

void TFRecieveSms::printClick()
{
    DBGE_List->printPreview(windowTitle());
}

void TFRecieveSms::viewCustomerClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    const QString number = currentValue(QStringLiteral("MobileNo"));
    QString error;
    const QList<int> ids = SmsLogQueries::customersWithMobile(db(), number, 2, &error);
    if (!error.isEmpty()) {
        Msg::plain(error);
        return;
    }
    const CustomerLinks::Windows& links = CustomerLinks::windows();
    if (ids.isEmpty())
        Msg::warning(QStringLiteral("不存在该客户资料。"));
    else if (ids.size() == 1 && links.editCustomer)
        links.editCustomer(this, ids.first(), QStringLiteral("客户资料"));
    else if (ids.size() > 1 && links.listByMobile)
        links.listByMobile(this, number);
}

void TFRecieveSms::copyToContactsClick()
{
    const auto& add = CustomerLinks::windows().addContact;
    if (DBGE_List->currentRow() < 0 || !add)
        return;
    const CustomerLinks::NewContact contact {currentValue(QStringLiteral("CustomName")),
        currentValue(QStringLiteral("MobileNo")), currentValue(QStringLiteral("MobileType"))};
    if (add(this, contact) == mrOk)
        reread();
}

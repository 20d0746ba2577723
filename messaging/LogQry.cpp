#include "messaging/LogQry.h"

#include "core/logic/UnitDM.h"
#include "messaging/OutboxLink.h"
#include "messaging/SendOneSMS.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

} // namespace

TFLogQry::TFLogQry(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFLogQry"));
    setWindowTitle(QStringLiteral("已发短信"));
    resize(900, 560);
    buildWindow();
    queryClick();
}

TFLogQry::~TFLogQry() = default;

void TFLogQry::buildWindow()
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
    E_num = edit("E_num");
    E_name = edit("E_name");
    E_node = edit("E_node");
    E_content = edit("E_content");
    cbbOk = new QComboBox(this);
    cbbOk->setObjectName(QStringLiteral("cbbOk"));
    cbbOk->addItems({QStringLiteral("所有"), QStringLiteral("是"), QStringLiteral("否")});
    BB_query = new QPushButton(QStringLiteral("查询(&F)"), this);
    BB_query->setObjectName(QStringLiteral("BB_query"));
    BB_query->setDefault(true);
    connect(BB_query, &QPushButton::clicked, this, &TFLogQry::queryClick);

    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new PagedQueryModel(this);
    for (const auto& [field, title] : {std::pair {"isOk", "发送成功"}, {"CustomName", "姓名"},
             {"nodeName", "所属目录"}, {"MobileNo", "手机号码"}, {"CurTime", "发送时间"}, {"SmsInfo", "短信内容"},
             {"OperateTime", "所用时间(S)"}, {"mobileSend", "发送短信所用号码"}, {"MobileType", "号码类型"}})
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("CurTime"), PagedQueryModel::Format::DateTime);
    m_model->setDefaultOrder(QStringLiteral("CurTime DESC"));
    DBGE_List->setModel(m_model);
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && m_model->value(row, QStringLiteral("isOk")).toString() == QStringLiteral("否"))
            look.foreground = Qt::red;
        return look;
    });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFLogQry::viewClick);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    m_menu = new QMenu(this);
    const auto item = [this](const char* name, const QString& text, void (TFLogQry::*run)()) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    m_rowActions << item("N_Delete", QStringLiteral("删除所选(&D)"), &TFLogQry::deleteClick)
                 << item("N_Clear", QStringLiteral("清除全部(&A)"), &TFLogQry::clearAllClick)
                 << item("N_Reply", QStringLiteral("回复短信(&S)"), &TFLogQry::replyClick);
    item("N_Forward", QStringLiteral("转发短信(&F)"), &TFLogQry::forwardClick);
    m_rowActions << item("N_Retry", QStringLiteral("重发短信(&R)"), &TFLogQry::retryClick);
    N_Export = item("N_Export", QStringLiteral("导出文件(&E)"), &TFLogQry::exportClick);
    m_rowActions << N_Export;
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_List->view(), &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateMenu();
        m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& text, void (TFLogQry::*run)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b);
        return b;
    };
    button("BB_Delete", QStringLiteral("删除(&D)"), &TFLogQry::deleteClick);
    button("BB_Clear", QStringLiteral("清除全部(&A)"), &TFLogQry::clearAllClick);
    button("BB_Reply", QStringLiteral("回复短信(&S)"), &TFLogQry::replyClick);
    button("BB_Retry", QStringLiteral("重发短信(&R)"), &TFLogQry::retryClick);
    BB_Export = button("BB_Export", QStringLiteral("导出(&E)"), &TFLogQry::exportClick);
    BB_Print = button("BB_Print", QStringLiteral("打印(&P)"), &TFLogQry::printClick);
    // Escape closes the window (the dialog's own reject); it clears nothing.
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });
    buttons->addWidget(close);

    if (DM_ADOConn->getRightByL(QStringLiteral("L5"))) {
        BB_Export->setEnabled(false);
        BB_Print->setEnabled(false);
        N_Export->setVisible(false);
    }

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("手机号码"), this), 0, 0);
    filters->addWidget(E_num, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("是否发送成功"), this), 0, 2);
    filters->addWidget(cbbOk, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("开始日期"), this), 1, 0);
    filters->addWidget(DTPicker_Begin, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("结束日期"), this), 1, 2);
    filters->addWidget(DTPicker_end, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 4);
    filters->addWidget(E_name, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("所属类别"), this), 1, 4);
    filters->addWidget(E_node, 1, 5);
    filters->addWidget(new QLabel(QStringLiteral("短信内容包含"), this), 2, 0);
    filters->addWidget(E_content, 2, 1, 1, 3);
    filters->addWidget(BB_query, 2, 5);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(buttons);
}

void TFLogQry::queryClick()
{
    m_filter = {};
    m_filter.number = E_num->text();
    m_filter.success = cbbOk->currentText();
    if (DTPicker_Begin->isChecked())
        m_filter.begin = DTPicker_Begin->date();
    if (DTPicker_end->isChecked())
        m_filter.end = DTPicker_end->date();
    m_filter.name = E_name->text();
    m_filter.nodeName = E_node->text();
    m_filter.content = E_content->text();
    reread();
}

void TFLogQry::reread()
{
    const SmsSql q = SmsLogQueries::sentSelect(m_filter);
    if (!m_model->setQuery(db(), q.sql, q.values, QStringLiteral("LogId")))
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("LogId"), true);
    lblCount->setText(QStringLiteral("总共记录数：%1").arg(m_model->rowCount()));
    updateMenu();
}

void TFLogQry::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (QAction* a : std::as_const(m_rowActions))
        a->setEnabled(rows);
}

QList<qint64> TFLogQry::idsToActOn() const
{
    QList<qint64> ids;
    for (int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("LogId")).toLongLong();
    return ids;
}

void TFLogQry::deleteClick()
{
    if (m_model->rowCount() == 0 || DBGE_List->currentRow() < 0)
        return;
    QString error;
    if (SmsLogQueries::deleteSent(db(), idsToActOn(), &error) < 0) {
        Msg::plain(error);
        return;
    }
    m_result = mrOk;
    reread();
}

void TFLogQry::clearAllClick()
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    if (!Msg::questionDefaultNo(QStringLiteral("确定要清空所有的日志吗？\r\n\r\n共%1条记录将被删除。").arg(rows)))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const int deleted = SmsLogQueries::clearSent(db(), m_filter, &error);
    QApplication::restoreOverrideCursor();
    if (deleted < 0) {
        Msg::plain(error);
        return;
    }
    m_result = mrOk;
    reread();
}

void TFLogQry::replyClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    QStringList numbers;
    for (int row : DBGE_List->rowsToActOn())
        numbers << m_model->value(row, QStringLiteral("MobileNo")).toString();
    TFSendOneSms::compose(this, {}, numbers.join(QLatin1Char(';')), {});
}

void TFLogQry::forwardClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    TFSendOneSms::compose(this, QStringLiteral("转发短信"), {}, m_model->value(row, QStringLiteral("SmsInfo")).toString());
}

void TFLogQry::viewClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    TFSendOneSms::compose(this, QStringLiteral("查看短信"), m_model->value(row, QStringLiteral("MobileNo")).toString(),
        m_model->value(row, QStringLiteral("SmsInfo")).toString(), true);
}

void TFLogQry::retryClick()
{
    if (DBGE_List->currentRow() < 0
        || !Msg::question(QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？")))
        return;
    const SmsLogQueries::RetryResult r = SmsLogQueries::retryFailed(db(), idsToActOn());
    if (!r.ok) {
        Msg::plain(r.error);
        return;
    }
    QString done = QStringLiteral("操作完成。\r\n共%1条发送失败的短信移动到待发短信列表中。").arg(r.moved);
    if (!r.badNumbers.isEmpty())
        done += QStringLiteral("\r\n\r\n有%1条短信的手机号码有错误（%2），没有移动。")
                    .arg(r.badNumbers.size())
                    .arg(r.badNumbers.first());
    Msg::info(done);
    if (r.moved > 0) {
        OutboxLink::queued();
        m_result = mrOk;
        reread();
    }
}

void TFLogQry::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("文本文件(*.txt)|*.txt|Excel文件(*.xlsx)|*.xlsx"));
}

void TFLogQry::printClick()
{
    DBGE_List->printPreview(windowTitle());
}

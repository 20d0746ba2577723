/*
 * Lists sent messages and lets the user delete, clear or requeue them. The base window supplies
 * the grid, the date pickers, the number field and the query button; the constructor adds its own
 * filter fields, commands and layout. A query copies the fields into m_filter, and reread lists
 * from that copy, so the commands work on the last query and not on text typed since. Deleting,
 * clearing or moving rows sets m_result to mrOk and lists again, while a failure shows its message
 * and leaves both alone.
 */
#include "messaging/LogQry.h"

#include "core/logic/UnitDM.h"
#include "messaging/OutboxLink.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Asks the data module on each call, so this window keeps no connection of its own.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

} // namespace

TFLogQry::TFLogQry(QWidget* owner)
    : SmsLogWindow(owner, QStringLiteral("已发短信"), new PagedQueryModel, QStringLiteral("SmsInfo"))
{
    setObjectName(QStringLiteral("TFLogQry"));
    // The model was created in the call to the base constructor; it is fetched back from the grid
    // to be set up before the first query at the end.
    m_model = DBGE_List->pagedModel();
    // Only the first entry names std::pair: the element type is deduced from it and the bare
    // braces after it convert to that type. Titles are UTF-8 and field names plain Latin-1, hence
    // the two conversions.
    for (const auto& [field, title] : {std::pair {"isOk", "发送成功"}, {"CustomName", "姓名"},
             {"nodeName", "所属目录"}, {"MobileNo", "手机号码"}, {"CurTime", "发送时间"}, {"SmsInfo", "短信内容"},
             {"OperateTime", "所用时间(S)"}, {"mobileSend", "发送短信所用号码"}, {"MobileType", "号码类型"}})
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("CurTime"), PagedQueryModel::Format::DateTime);
    m_model->setDefaultOrder(QStringLiteral("CurTime DESC"));
    // The column is ignored, so a failed send colours its whole row. A selected row keeps the
    // default look, and a value other than the exact "否", an empty one included, is not coloured.
    DBGE_List->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && m_model->value(row, QStringLiteral("isOk")).toString() == QStringLiteral("否"))
            look.foreground = Qt::red;
        return look;
    });
    connect(BB_query, &QPushButton::clicked, this, &TFLogQry::queryClick);
    cbbOk = new QComboBox(this);
    cbbOk->setObjectName(QStringLiteral("cbbOk"));
    // queryClick passes the shown text on as the success filter, so rewording an item also changes
    // the value that the query receives. The first item is current at the start.
    cbbOk->addItems({QStringLiteral("所有"), QStringLiteral("是"), QStringLiteral("否")});
    E_name = addFilterEdit("E_name");
    E_node = addFilterEdit("E_node");
    E_content = addFilterEdit("E_content");

    // Menu items and buttons run the same methods. Reply, forward and export are inherited;
    // delete, clear and retry belong to this class.
    addMenuItem("N_Delete", QStringLiteral("删除所选(&D)"), [this] { deleteClick(); });
    addMenuItem("N_Clear", QStringLiteral("清除全部(&A)"), [this] { clearAllClick(); });
    addMenuItem("N_Reply", QStringLiteral("回复短信(&S)"), [this] { replyClick(); });
    addMenuItem("N_Forward", QStringLiteral("转发短信(&F)"), [this] { forwardClick(); })->setProperty("always", true);
    addMenuItem("N_Retry", QStringLiteral("重发短信(&R)"), [this] { retryClick(); });
    QAction* exportItem = addMenuItem("N_Export", QStringLiteral("导出文件(&E)"), [this] { exportClick(); });
    addButton("BB_Delete", QStringLiteral("删除(&D)"), [this] { deleteClick(); });
    addButton("BB_Clear", QStringLiteral("清除全部(&A)"), [this] { clearAllClick(); });
    addButton("BB_Reply", QStringLiteral("回复短信(&S)"), [this] { replyClick(); });
    addButton("BB_Retry", QStringLiteral("重发短信(&R)"), [this] { retryClick(); });
    finishCommands(exportItem);

    m_filters->addWidget(new QLabel(QStringLiteral("手机号码"), this), 0, 0);
    m_filters->addWidget(E_num, 0, 1);
    m_filters->addWidget(new QLabel(QStringLiteral("是否发送成功"), this), 0, 2);
    m_filters->addWidget(cbbOk, 0, 3);
    m_filters->addWidget(new QLabel(QStringLiteral("开始日期"), this), 1, 0);
    m_filters->addWidget(DTPicker_Begin, 1, 1);
    m_filters->addWidget(new QLabel(QStringLiteral("结束日期"), this), 1, 2);
    m_filters->addWidget(DTPicker_end, 1, 3);
    m_filters->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 4);
    m_filters->addWidget(E_name, 0, 5);
    m_filters->addWidget(new QLabel(QStringLiteral("所属类别"), this), 1, 4);
    m_filters->addWidget(E_node, 1, 5);
    m_filters->addWidget(new QLabel(QStringLiteral("短信内容包含"), this), 2, 0);
    // Spans one row and three columns (1 to 3), which leaves column 5 of that row for the query
    // button.
    m_filters->addWidget(E_content, 2, 1, 1, 3);
    m_filters->addWidget(BB_query, 2, 5);
    // Lists once with the untouched fields. A caller that presets a filter on the finished window
    // has to run the query again.
    queryClick();
}

TFLogQry::~TFLogQry() = default;

void TFLogQry::queryClick()
{
    // Starts from an empty filter because an unticked date picker writes nothing below; without
    // the reset the date of the previous query would stay in force.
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

// Uses the stored filter and not the edits, so the list after a delete or retry still answers the
// query the user last ran.
void TFLogQry::reread()
{
    listRows(SmsLogQueries::sentSelect(m_filter), QStringLiteral("LogId"));
}

// Maps the grid's row numbers to LogId values. Row numbers hold only for the present listing, so
// the ids are taken before a command changes the table.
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
    // A negative result means failure; zero deleted rows still counts as done and lists again.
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
    // Deletes by filter and not by the ids of the rows: with a number in m_filter, the same number
    // limits both the list and the clearing.
    const int deleted = SmsLogQueries::clearSent(db(), m_filter, &error);
    // Restored before the result is looked at, so the error message does not appear under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (deleted < 0) {
        Msg::plain(error);
        return;
    }
    m_result = mrOk;
    reread();
}

// Hands the chosen ids to retryFailed and reports three outcomes: messages moved, bad numbers and
// cut texts. With 3 moved and 2 bad numbers the message gives both counts and the first bad number
// as a sample.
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
    // The count is filled in before the text, so a percent sign followed by a digit inside the
    // message is not taken for a place marker.
    if (!r.cutTexts.isEmpty())
        done += QStringLiteral("\r\n\r\n有%1条短信在发送日志中只保存了前200个字（%2），无法完整重发，没有移动，"
                               "请重新编辑后发送。")
                    .arg(r.cutTexts.size())
                    .arg(r.cutTexts.first());
    Msg::info(done);
    // With nothing moved the outbox is not notified, the list stays and m_result keeps its value.
    if (r.moved > 0) {
        OutboxLink::queued();
        m_result = mrOk;
        reread();
    }
}


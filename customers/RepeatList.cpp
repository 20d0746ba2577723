#include "customers/RepeatList.h"

#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Columns of the list over the customer table, in the order shown.
const QList<QPair<const char*, const char*>> kColumns
    = {{"CustomProvince", "省份"}, {"CustomCity", "城市"}, {"CustomName", "姓名"}, {"CustomSex", "性别"},
        {"CustomCompany", "公司名称"}, {"mobileNo", "手机号码"}, {"ContactTel", "联系电话"}, {"CustomAge", "年龄"},
        {"CustomNo", "客户编号"}, {"CustomPart", "所在部门"}, {"CustomPosition", "职务"}, {"customType", "客户类型"},
        {"curDate", "登记日期"}, {"ContactEmail", "E-mail"}, {"CompanyAddress", "公司地址"}, {"CustomMemo", "备注"},
        {"AlarmDate", "最后交流日期"}, {"beginDate", "入会开始日期"}, {"endDate", "入会结束日期"}, {"fee", "费用"},
        {"CustomBirth", "客户生日"}, {"PersonId", "身份证号码"}, {"userDefField1", "OICQ"}, {"userDefField2", "MSN"},
        {"userDefField3", "电话区号"}, {"customweb", "网址"}, {"contactFax", "公司传真"}, {"CUSTOMNATION", "职业"},
        {"postCode", "邮政编码"}, {"MobileType", "号码类型"}};
} // namespace

TFRepeatList::TFRepeatList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFRepeatList"));
    setWindowTitle(QStringLiteral("重复客户列表"));
    resize(760, 360);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new PagedQueryModel(this);
    DBGE_List->setModel(m_model);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFRepeatList::openRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List);
    layout->addLayout(buttons);
}

TFRepeatList::~TFRepeatList() = default;

void TFRepeatList::setSql(const BoundQuery& sSql)
{
    m_query = sSql;
    QStringList fields;
    for (const auto& [field, title] : kColumns)
        fields << QLatin1String(field);
    const QString select
        = QStringLiteral("select CustomId, %1 from (%2)").arg(fields.join(QStringLiteral(", ")), sSql.sql);
    for (const auto& [field, title] : kColumns)
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    for (const char* date : {"curDate", "AlarmDate", "beginDate", "endDate", "CustomBirth"})
        m_model->setFormat(QLatin1String(date), PagedQueryModel::Format::Date);
    if (!m_model->setQuery(DM_ADOConn->ADOConn(), select, sSql.values, QStringLiteral("CustomId")))
        Msg::error(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("CustomId"), true);
}

void TFRepeatList::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    if (!event->spontaneous())
        Msg::warning(QStringLiteral("该记录已经存在。"));
}

void TFRepeatList::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = m_model->value(row, QStringLiteral("CustomId")).toInt();
    auto* card = new TFEditPerson(this);
    card->setWindowTitle(QStringLiteral("查看客户资料"));
    if (!card->EditState(QString::number(id))) {
        delete card;
        return;
    }
    FEditPerson = card;
    if (card->ShowModal() != mrOk)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->refresh();
    QApplication::restoreOverrideCursor();
    const int back = m_model->findRow(QStringLiteral("CustomId"), id);
    DBGE_List->setCurrentRow(back >= 0 ? back : 0);
    emit customerSaved();
}

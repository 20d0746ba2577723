/*
 * Lists customers who share a value with another customer, one kind of repetition at a time, and
 * lets the user delete or open them. Checking a radio button leads through showKind() to load(),
 * which builds the query for that kind and refills the grid. Deleting customers and saving a card
 * both end in load() too, since either can change who still counts as repeated. Both also set
 * m_result to mrOk, which closeResult() reports to the opener; until then it stays mrCancel.
 */
#include "customers/ViewRepeat.h"

#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/CustomerBook.h"
#include "platform/DataGrid.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using Kind = ManagerQueries::RepeatKind;
// Smaller deletions run without a progress window: 99 customers show none, 100 show one.
constexpr int kProgressFrom = 100;

// The grid's columns in order: field, title.
const std::pair<const char*, const char*> kColumns[] = {
    {"CustomProvince", "省份"},
    {"CustomCity", "城市"},
    {"CustomName", "姓名"},
    {"CustomSex", "性别"},
    {"CustomAge", "年龄"},
    {"CustomNo", "客户编号"},
    {"CustomCompany", "公司名称"},
    {"CustomPart", "所在部门"},
    {"CustomPosition", "职务"},
    {"customType", "客户类型"},
    {"mobileNo", "手机号码"},
    {"ContactTel", "联系电话"},
    {"curDate", "登记日期"},
    {"ContactEmail", "E-mail"},
    {"CompanyAddress", "公司地址"},
    {"customMemo", "备注"},
    {"AlarmDate", "最后交流日期"},
    {"beginDate", "入会开始日期"},
    {"endDate", "入会结束日期"},
    {"fee", "费用"},
    {"CustomBirth", "客户生日"},
    {"PersonId", "身份证号码"},
    {"userDefField1", "OICQ"},
    {"userDefField2", "MSN"},
    {"userDefField3", "电话区号"},
    {"customweb", "网址"},
    {"contactFax", "公司传真"},
    {"CustomWork", "归属业务员"},
    {"postCode", "邮政编码"},
    {"MobileType", "号码类型"},
};

// The order here is the order of the radio buttons and also numbers their object names, from
// rbKind0 for the mobile number to rbKind4 for the e-mail address.
const std::pair<Kind, const char*> kKinds[] = {
    {Kind::Mobile, "手机号码重复"},
    {Kind::NameAndTel, "姓名和联系电话同时重复"},
    {Kind::Name, "姓名重复"},
    {Kind::Tel, "联系电话重复"},
    {Kind::Email, "电子邮件重复"},
};

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

} // namespace

TFViewRepeat::TFViewRepeat(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFViewRepeat"));
    setWindowTitle(QStringLiteral("重复记录列表"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_Repeat"));
    for (const auto& [field, title] : kColumns)
        m_model->setTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* date : {"curDate", "AlarmDate", "beginDate", "endDate", "CustomBirth"})
        m_model->setFormat(QString::fromLatin1(date), PagedQueryModel::Format::Date);
    m_model->setFormat(QStringLiteral("fee"), PagedQueryModel::Format::Money);
    m_grid->setModel(m_model);
    // No sorting by the titles: the list keeps each key's customers together.
    m_grid->view()->setSortingEnabled(false);
    connect(m_grid, &DataGrid::rowDoubleClicked, this, &TFViewRepeat::viewClick);

    m_menu = new QMenu(this);
    QAction* del = m_menu->addAction(QStringLiteral("删除(&D)"), this, &TFViewRepeat::deleteClick);
    del->setObjectName(QStringLiteral("N_Delete"));
    QAction* view = m_menu->addAction(QStringLiteral("查看(&V)"), this, &TFViewRepeat::viewClick);
    view->setObjectName(QStringLiteral("N_View"));
    m_actions.insert(del->objectName(), del);
    m_actions.insert(view->objectName(), view);
    // The entries are enabled or disabled as the menu opens, so they follow the list as it is at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &TFViewRepeat::updateMenu);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(m_grid->view()->viewport()->mapToGlobal(pos)); });

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    auto* note = new QLabel(
        QStringLiteral("特别说明：上图列表为所有的重复的记录，包括原记录，请检查后删除多余的，不要全部删除。"), this);
    note->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    auto* tip = new QLabel(
        QStringLiteral("小技巧：按住CTRL键然后鼠标点客户，可以非连续选中客户。鼠标拖动标题可以排列标题顺序。"), this);
    tip->setStyleSheet(QStringLiteral("color: maroon"));
    auto* kinds = new QHBoxLayout;
    int index = 0;
    for (const auto& [kind, text] : kKinds) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), this);
        radio->setObjectName(QStringLiteral("rbKind%1").arg(index++));
        m_kinds.insert(kind, radio);
        kinds->addWidget(radio);
        // A change of choice emits toggled twice, once for the button going off and once for the
        // one going on; only the latter may load, or the old kind would be listed as well.
        connect(radio, &QRadioButton::toggled, this, [this, k = kind](bool on) {
            if (on)
                showKind(k);
        });
    }
    auto* deleteButton = new QPushButton(QStringLiteral("删除(&D)"), this);
    deleteButton->setObjectName(QStringLiteral("BB_Delete"));
    // Enter never deletes.
    deleteButton->setAutoDefault(false);
    connect(deleteButton, &QPushButton::clicked, this, &TFViewRepeat::deleteClick);
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });

    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("记录数："), this));
    counts->addWidget(m_count);
    counts->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(kinds);
    buttons->addStretch();
    buttons->addWidget(deleteButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(counts);
    layout->addWidget(note);
    layout->addWidget(tip);
    layout->addLayout(buttons);
    resize(900, 560);

    // Checking the button runs showKind() and load() at once, so this must stay after the grid,
    // the model, the count label and the button connections are set up.
    m_kinds.value(Kind::Mobile)->setChecked(true);
}

TFViewRepeat::~TFViewRepeat() = default;

// Called with the button still unchecked, it only checks the button; the toggled signal then calls
// this method again, and that inner call does the loading. The early return keeps the query from
// running twice. Called for the kind already checked, it simply loads again.
void TFViewRepeat::showKind(ManagerQueries::RepeatKind kind)
{
    m_kind = kind;
    if (!m_kinds.value(kind)->isChecked()) {
        // Checking the button lists the kind.
        m_kinds.value(kind)->setChecked(true);
        return;
    }
    load();
}

// Wraps the select of the current kind in an outer one that names CustomId and then the grid's
// columns. The current row goes back to the first, so a caller that wants another row must choose
// it afterwards.
void TFViewRepeat::load()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList fields;
    for (const auto& [field, title] : kColumns)
        fields << QString::fromLatin1(field);
    const QString select = QStringLiteral("select CustomId, %1 from (%2)")
                               .arg(fields.join(QStringLiteral(", ")), ManagerQueries::repeatSelect(m_kind));
    m_model->setDefaultOrder(ManagerQueries::repeatOrder(m_kind));
    const bool ok = m_model->setQuery(db(), select, {}, QStringLiteral("CustomId"));
    // The id is needed by deleteClick() and viewClick() to identify a customer but is not meant
    // for the user, so it is hidden after each query.
    m_grid->setColumnHidden(QStringLiteral("CustomId"), true);
    m_count->setText(QString::number(m_model->rowCount()));
    if (m_model->rowCount() > 0)
        m_grid->setCurrentRow(0);
    // The wait cursor ends before a failure is reported, so that the message box is not shown
    // under it.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
}

// Both commands need a customer to work on, so an empty list disables them together.
void TFViewRepeat::updateMenu()
{
    const bool rows = m_model->rowCount() > 0;
    for (QAction* a : std::as_const(m_actions))
        a->setEnabled(rows);
}

void TFViewRepeat::deleteClick()
{
    if (m_grid->currentRow() < 0)
        return;
    // Without a selection the current row stands for it.
    QList<int> rows = m_grid->selectedRows();
    if (rows.isEmpty())
        rows << m_grid->currentRow();
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), Msg::alarm()))
        return;
    // Ids and names are taken from the grid before anything is deleted: from here on the work goes
    // by id, and the names are still needed for the refusals reported afterwards.
    QList<int> ids;
    QHash<int, QString> names;
    for (int row : rows) {
        const int id = m_model->value(row, QStringLiteral("CustomId")).toInt();
        ids << id;
        names.insert(id, m_model->value(row, QStringLiteral("CustomName")).toString());
    }
    // A guarded pointer, because the window can be destroyed while events are processed; step()
    // then finds it null and answers false, just as for a press on cancel.
    QPointer<TfrmShowProgress> progress;
    // Answers true to go on and false to stop. The window is created on the first call of a large
    // enough deletion, and later calls only move its bar.
    const auto step = [&](int done, int total) {
        if (total < kProgressFrom)
            return true;
        if (!progress) {
            progress = new TfrmShowProgress(this);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->STtitle->setText(QStringLiteral("正在删除客户资料，请稍候..."));
            progress->PB_status->setRange(0, total);
            progress->Bcancel->setEnabled(true);
            progress->show();
        }
        progress->PB_status->setValue(done);
        // Lets the bar repaint and a click on cancel arrive during the deletion. The window is
        // application modal, so the user cannot work in the other windows meanwhile.
        QCoreApplication::processEvents();
        return progress && !progress->getIsCancel();
    };
    const CustomerBook::DeleteResult result = CustomerBook::deleteCustomers(db(), ids, step);
    if (progress)
        progress->close();
    if (!result.ok) {
        Msg::plain(QStringLiteral("删除失败，没有删除任何客户。\n\r\n\r") + result.error);
        return;
    }
    if (result.cancelled) {
        Msg::info(QStringLiteral("已取消删除，没有删除任何客户。"));
        return;
    }
    if (result.withSales > 0) {
        // Those still there are the customers with sales: each refusal is told once.
        for (int id : std::as_const(ids)) {
            if (Db::scalar(db(), QStringLiteral("select CustomId from S_CustomInfo where CustomId = ?"), {id})
                    .isValid())
                Msg::warning(QStringLiteral("客户：") + names.value(id) + QStringLiteral(" 有销售记录，不能删除！"));
        }
    }
    // When every chosen customer was refused, the result stays as it was and no change is
    // announced.
    if (result.deleted > 0) {
        m_result = mrOk;
        DM_ADOConn->CustomersWritten();
    }
    load();
}

void TFViewRepeat::viewClick()
{
    // The id, not the row, is remembered across the edit, because load() may put the customer in
    // another place.
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const int id = m_model->value(row, QStringLiteral("CustomId")).toInt();
    auto* card = new TFEditPerson;
    FEditPerson = card;
    card->setWindowTitle(QStringLiteral("编辑客户资料"));
    if (!card->EditState(QString::number(id))) {
        delete card;
        return;
    }
    // A card closed without OK leaves the list, its position and the result untouched.
    if (card->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    load();
    // The edit may have ended the repetition, for instance by correcting the shared number; the
    // customer is then no longer listed and the first row is chosen instead.
    const int back = m_model->findRow(QStringLiteral("CustomId"), id);
    m_grid->setCurrentRow(back >= 0 ? back : 0);
}

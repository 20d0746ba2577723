/*
 * Lists one customer's contact records in a grid and opens the chosen one in the contact editor. A
 * caller first hands over the customer through setCusomInf, which keeps the id and runs the query
 * in openList. The query also brings CHistoryID, which stays hidden in the grid and is the key
 * BB_viewClick passes to TFEditHis. When the editor closes with mrOk the model is read again; on
 * any other result the rows stay as they were.
 */
#include "followup/CommList.h"

#include "core/logic/UnitDM.h"
#include "followup/EditHis.h"
#include "followup/logic/ContactRecords.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// CHistoryID is selected too but gets no title here, because openList hides its column.
const QList<QPair<const char*, const char*>> kColumns
    = {{"recNo", "记录编号"}, {"recTime", "记录时间"}, {"whoDo", "经办人"}, {"howDo", "处理意见"}, {"isDone", "已处理"},
        {"recSubject", "记录摘要"}, {"nextTime", "下次联系时间"}, {"NextContent", "下次联系内容"}};
} // namespace

TFCommList::TFCommList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFCommList"));
    setWindowTitle(QStringLiteral("联系记录"));
    resize(760, 420);

    lblHeading = new QLabel(this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    DBGE_Comm = new DataGrid(this);
    DBGE_Comm->setObjectName(QStringLiteral("DBGE_Comm"));
    DBGE_Comm->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGE_Comm->setFindBoxVisible(true);
    m_model = new PagedQueryModel(this);
    for (const auto& [field, title] : kColumns)
        m_model->setTitle(QLatin1String(field), QString::fromUtf8(title));
    m_model->setFormat(QStringLiteral("recTime"), PagedQueryModel::Format::Date);
    m_model->setFormat(QStringLiteral("nextTime"), PagedQueryModel::Format::DateTime);
    m_model->setFormat(QStringLiteral("isDone"), PagedQueryModel::Format::YesNo);
    m_model->setDefaultOrder(QStringLiteral("recNo DESC"));
    DBGE_Comm->setModel(m_model);
    // Records not yet handled stand out in red.
    DBGE_Comm->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        // An isDone of 0 paints the row red, and a null value also converts to 0; a selected row
        // keeps the look of the selection.
        if (!selected && m_model->value(row, QStringLiteral("isDone")).toInt() == 0)
            look.foreground = Qt::red;
        return look;
    });
    auto* note = new QLabel(QStringLiteral("注：双击联系记录，可查看该联系记录的详细内容"), this);
    auto* view = new QPushButton(QStringLiteral("查看联系记录"), this);
    view->setObjectName(QStringLiteral("BB_View"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    connect(view, &QPushButton::clicked, this, &TFCommList::BB_viewClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(DBGE_Comm, &DataGrid::rowDoubleClicked, this, &TFCommList::BB_viewClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note);
    buttons->addStretch();
    buttons->addWidget(view);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeading);
    layout->addWidget(DBGE_Comm, 1);
    layout->addLayout(buttons);
}

TFCommList::~TFCommList() = default;

void TFCommList::setCusomInf(int iCustomId, const QString& sCustomName)
{
    m_customId = iCustomId;
    m_customName = sCustomName;
    lblHeading->setText(sCustomName + QStringLiteral("历史联系记录："));
    openList();
}

bool TFCommList::openList()
{
    const QString select = QStringLiteral("select CHistoryID, recNo, recTime, whoDo, howDo, isDone, recSubject, "
                                          "nextTime, NextContent from S_CustomHistory where ")
        + ContactRecords::kOnlyContacts + QStringLiteral(" and CustomId = ?");
    // The customer id is bound to the placeholder from m_customId, so setCusomInf must store it
    // before it calls openList.
    if (!m_model->setQuery(DM_ADOConn->ADOConn(), select, {m_customId}, QStringLiteral("CHistoryID"))) {
        Msg::error(m_model->lastError());
        return false;
    }
    DBGE_Comm->setColumnHidden(QStringLiteral("CHistoryID"), true);
    return true;
}

void TFCommList::BB_viewClick()
{
    DBGE_Comm->view()->setFocus();
    const int row = DBGE_Comm->currentRow();
    // An empty list or no current row leaves nothing to open, and no editor is created.
    if (row < 0 || m_model->rowCount() == 0)
        return;
    const int id = m_model->value(row, QStringLiteral("CHistoryID")).toInt();
    auto* editor = new TFEditHis(this);
    editor->setWindowTitle(QStringLiteral("客户交流记录编辑"));
    if (!editor->EditState(id)) {
        // EditState has failed, having reported any database error, so the editor is never shown
        // and is deleted by hand.
        delete editor;
        return;
    }
    editor->showNameHint(true);
    if (editor->ShowModal() != mrOk)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->refresh();
    QApplication::restoreOverrideCursor();
    // The row comes back by position, held within the refreshed list: with row 4 current and 4
    // rows left, qMin(4, 3) selects row 3.
    DBGE_Comm->setCurrentRow(qMin(row, m_model->rowCount() - 1));
}

/*
 * Shows the message categories in a grid and adds, edits or deletes them through a modal editor
 * and the SmsLibrary functions. m_result starts as mrCancel and turns to mrOk with the first
 * change that succeeds; it is not set back. Both the close button and closeResult answer with it,
 * so the opener knows whether its own category list is out of date.
 */
#include "messaging/ManSMSType.h"

#include "core/logic/UnitDM.h"
#include "messaging/EditSMSType.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TFManSMSType::TFManSMSType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManSMSType"));
    setWindowTitle(QStringLiteral("短信类别管理"));
    resize(360, 400);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("ClassName"), QStringLiteral("短信类别"));
    // Title and order are set before listCategories at the end runs the first query.
    m_model->setDefaultOrder(QStringLiteral("ClassName ASC"));
    DBGE_List->setModel(m_model);
    DBGE_List->view()->horizontalHeader()->setStretchLastSection(true);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManSMSType::editClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Table of object name, UTF-8 caption and member function, from which the loop builds the
    // buttons. A new command needs one more entry here.
    const struct
    {
        const char* name;
        const char* text;
        void (TFManSMSType::*run)();
    } commands[] = {
        {"BB_Append", "新增(&A)", &TFManSMSType::appendClick},
        {"BB_Edit", "修改(&E)", &TFManSMSType::editClick},
        {"BB_Delete", "删除(&D)", &TFManSMSType::deleteClick},
    };
    for (const auto& c : commands) {
        auto* b = new QPushButton(QString::fromUtf8(c.text), this);
        b->setObjectName(QString::fromLatin1(c.name));
        connect(b, &QPushButton::clicked, this, c.run);
        buttons->addWidget(b);
    }
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    // Answers with m_result and not a fixed code, so changes made earlier are still reported on
    // closing.
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List);
    layout->addLayout(buttons);
    listCategories();
}

TFManSMSType::~TFManSMSType() = default;

// ClassId is selected because edit and delete read it from the row, and is then hidden from the
// user. A failed query shows its error and leaves the method running.
void TFManSMSType::listCategories()
{
    if (!m_model->setQuery(DM_ADOConn->ADOConn(), QStringLiteral("select ClassId, ClassName from S_SmsClass"), {},
            QStringLiteral("ClassId")))
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("ClassId"), true);
}

void TFManSMSType::appendClick()
{
    auto* editor = new TFEditSMSType(nullptr);
    editor->appendClick();
    if (editor->ShowModal() != mrOk)
        return;
    // The sort field is emptied before the list is read again, which edit and delete do not do:
    // they only refresh the model.
    m_model->sortByField({}, Qt::AscendingOrder);
    listCategories();
    m_result = mrOk;
}

// Serves the button and the double click alike. A current row below 0 means there is none, and
// nothing opens. The editor receives the ClassId as text, and a cancelled editor leaves the list
// and m_result as they were.
void TFManSMSType::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    auto* editor = new TFEditSMSType(nullptr);
    editor->EditState(m_model->value(row, QStringLiteral("ClassId")).toString());
    if (editor->ShowModal() != mrOk)
        return;
    m_model->refresh();
    m_result = mrOk;
}

void TFManSMSType::deleteClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || !Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    const int id = m_model->value(row, QStringLiteral("ClassId")).toInt();
    // Checked before the delete, so a category that still holds templates does not reach
    // deleteCategory from here.
    if (SmsLibrary::hasTemplates(DM_ADOConn->ADOConn(), id)) {
        Msg::warning(QStringLiteral("该短信类别下已经录入短信，不能删除！"));
        return;
    }
    QString error;
    if (!SmsLibrary::deleteCategory(DM_ADOConn->ADOConn(), id, &error)) {
        Msg::plain(error);
        return;
    }
    m_model->refresh();
    m_result = mrOk;
}

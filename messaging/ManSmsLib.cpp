/*
 * Manages message templates by category, with a tree on the left and the templates of the chosen
 * node on the right. m_categoryId links the two: it is -1 for the root and otherwise the id stored
 * in the node, and listTemplates builds its query from it. buildTree fills the tree with signals
 * blocked and leaves m_categoryId alone, so it has to be followed by selectCategory, which sets
 * the id, lists the templates and updates the menus. Commands open modal editors and list again
 * when these answer mrOk.
 */
#include "messaging/ManSmsLib.h"

#include "core/logic/UnitDM.h"
#include "messaging/EditSMSType.h"
#include "messaging/EditSmsLib.h"
#include "messaging/ManSMSType.h"
#include "messaging/SmsImport.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Holds the window constructed last and turns null by itself when that window is destroyed.
QPointer<TFManSmsLib> FManSmsLib;

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Caption only: the code recognises the root by its id of -1 and not by this text.
const QString kRootText = QStringLiteral("所有短信类别");

} // namespace

// Grid, label and menu actions have to exist before selectCategory at the end, because
// listTemplates and updateMenus use them without a null check.
TFManSmsLib::TFManSmsLib(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManSmsLib"));
    setWindowTitle(QStringLiteral("短信库管理"));
    resize(760, 480);
    FManSmsLib = this;

    TV_ClassLevel = new QTreeWidget(this);
    TV_ClassLevel->setObjectName(QStringLiteral("TV_ClassLevel"));
    TV_ClassLevel->setHeaderHidden(true);
    TV_ClassLevel->setToolTip(QStringLiteral("右键可添加、修改、删除分类"));
    TV_ClassLevel->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* manage = new QPushButton(QStringLiteral("管理短信类别"), this);
    manage->setObjectName(QStringLiteral("BB_ManClass"));
    connect(manage, &QPushButton::clicked, this, &TFManSmsLib::manageCategoriesClick);

    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(QStringLiteral("PM_Tree"));
    auto addItem = [](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(addItem(m_treeMenu, "N_AddClass", QStringLiteral("添加短信类别")), &QAction::triggered, this,
        &TFManSmsLib::addCategoryClick);
    N_DelClass = addItem(m_treeMenu, "N_DelClass", QStringLiteral("删除短信类别"));
    connect(N_DelClass, &QAction::triggered, this, &TFManSmsLib::deleteCategoryClick);
    N_EditClass = addItem(m_treeMenu, "N_EditClass", QStringLiteral("修改短信类别"));
    connect(N_EditClass, &QAction::triggered, this, &TFManSmsLib::editCategoryClick);
    // The menu state is brought up to date just before the menu opens.
    connect(TV_ClassLevel, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateMenus();
        m_treeMenu->popup(TV_ClassLevel->viewport()->mapToGlobal(pos));
    });
    connect(TV_ClassLevel, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The tree can report that no item is current; this is treated like the root, so
        // m_categoryId falls back to -1.
        m_categoryId = item ? item->data(0, Qt::UserRole).toInt() : -1;
        listTemplates();
    });

    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("smsContent"), QStringLiteral("短信内容"));
    DBGE_List->setModel(m_model);
    DBGE_List->view()->horizontalHeader()->setStretchLastSection(true);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManSmsLib::rowDoubleClick);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("PM_List"));
    connect(addItem(m_listMenu, "N_Append", QStringLiteral("新增")), &QAction::triggered, this,
        &TFManSmsLib::appendClick);
    N_Edit = addItem(m_listMenu, "N_Edit", QStringLiteral("修改"));
    connect(N_Edit, &QAction::triggered, this, &TFManSmsLib::editClick);
    N_Delete = addItem(m_listMenu, "N_Delete", QStringLiteral("删除"));
    connect(N_Delete, &QAction::triggered, this, &TFManSmsLib::deleteClick);
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport. Mapping through the view itself would shift the menu by the size of the headers.
    connect(DBGE_List->view(), &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateMenus();
        m_listMenu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    // Captions are UTF-8 and object names plain Latin-1. These buttons are not kept in members, so
    // updateMenus does not disable them and the commands check for a row or category themselves.
    const struct
    {
        const char* name;
        const char* text;
        void (TFManSmsLib::*run)();
    } commands[] = {
        {"BB_Edit", "修改(&E)", &TFManSmsLib::editClick},
        {"BB_Append", "新增(&A)", &TFManSmsLib::appendClick},
        {"BB_Delete", "删除(&D)", &TFManSmsLib::deleteClick},
        {"BB_Import", "导入(&I)", &TFManSmsLib::importClick},
        {"BB_Export", "导出(&E)", &TFManSmsLib::exportClick},
    };
    buttons->addWidget(lblCount);
    buttons->addStretch();
    for (const auto& c : commands) {
        auto* b = new QPushButton(QString::fromUtf8(c.text), this);
        b->setObjectName(QString::fromLatin1(c.name));
        connect(b, &QPushButton::clicked, this, c.run);
        buttons->addWidget(b);
    }
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    // Closing here answers mrCancel even after edits; in this class only the double click of a
    // picker answers mrOk.
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    buttons->addWidget(close);

    auto* left = new QVBoxLayout;
    left->addWidget(TV_ClassLevel);
    left->addWidget(manage);
    auto* right = new QVBoxLayout;
    right->addWidget(DBGE_List);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    // Stretch 1 to 3: the tree gets about a quarter of the width and the list the rest.
    layout->addLayout(left, 1);
    layout->addLayout(right, 3);

    buildTree();
    // buildTree raised no selection signal, so this call makes the first listing.
    selectCategory(-1);
}

TFManSmsLib::~TFManSmsLib() = default;

QString TFManSmsLib::GetSmsContent() const
{
    const int row = DBGE_List->currentRow();
    return row < 0 ? QString() : m_model->value(row, QStringLiteral("smsContent")).toString();
}

// Rebuilds the root and one child for each category. Clearing deletes the old items, so item
// pointers taken before the call are no longer valid. If reading the categories fails, the root is
// still there and the error is shown.
void TFManSmsLib::buildTree()
{
    // Without the block, clearing the tree could raise currentItemChanged and start a listing in
    // the middle of the rebuild.
    const QSignalBlocker quiet(TV_ClassLevel);
    TV_ClassLevel->clear();
    auto* root = new QTreeWidgetItem(TV_ClassLevel, {kRootText});
    // The id travels in the user data of column 0; -1 marks the root and matches the start value
    // of m_categoryId.
    root->setData(0, Qt::UserRole, -1);
    QString error;
    for (const SmsLibrary::Category& c : SmsLibrary::categories(db(), &error)) {
        auto* node = new QTreeWidgetItem(root, {c.name});
        node->setData(0, Qt::UserRole, c.id);
    }
    if (!error.isEmpty())
        Msg::plain(error);
    TV_ClassLevel->expandAll();
}

// Starts with the root as the answer and replaces it when a child has the id. With categories 3
// and 7, asking for 7 selects that node, while 5 or -1 selects the root and m_categoryId becomes
// -1.
void TFManSmsLib::selectCategory(int categoryId)
{
    QTreeWidgetItem* root = TV_ClassLevel->topLevelItem(0);
    QTreeWidgetItem* found = root;
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toInt() == categoryId)
            found = root->child(i);
    }
    {
        // Blocked so that the change handler does not list the templates as well; the call below
        // does it once, also when the node was already current.
        const QSignalBlocker quiet(TV_ClassLevel);
        TV_ClassLevel->setCurrentItem(found);
    }
    m_categoryId = found ? found->data(0, Qt::UserRole).toInt() : -1;
    listTemplates();
}

// templatesSelect returns the SQL and fills the values to bind, so the two must be passed on
// together. The count and the menus come last because both read the row count of the new query.
// They are updated after a failed query too.
void TFManSmsLib::listTemplates()
{
    QVariantList values;
    const QString select = SmsLibrary::templatesSelect(m_categoryId, &values);
    if (!m_model->setQuery(db(), select, values, QStringLiteral("SmsId")))
        Msg::plain(m_model->lastError());
    DBGE_List->setColumnHidden(QStringLiteral("SmsId"), true);
    DBGE_List->setColumnHidden(QStringLiteral("ClassId"), true);
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
    updateMenus();
}

// Edit and delete need rows in the list, and the category items need a node other than the root.
// The items for adding stay enabled.
void TFManSmsLib::updateMenus()
{
    const bool rows = m_model->rowCount() > 0;
    N_Edit->setEnabled(rows);
    N_Delete->setEnabled(rows);
    N_DelClass->setEnabled(m_categoryId >= 0);
    N_EditClass->setEnabled(m_categoryId >= 0);
}

void TFManSmsLib::appendClick()
{
    // The root stands for no single category, so a new template would have none to belong to. The
    // focus moves to the tree, where the choice is made.
    if (m_categoryId < 0) {
        Msg::warning(QStringLiteral("请先选择短信类别！"));
        TV_ClassLevel->setFocus();
        return;
    }
    auto* editor = new TFEditSmsLib(this);
    editor->setWindowTitle(QStringLiteral("编辑短信库"));
    // The category is handed over before the editor starts its new record.
    editor->setTypeid(m_categoryId);
    editor->appendClick();
    if (editor->ShowModal() == mrOk)
        listTemplates();
}

// Reads SmsId from the current row before the editor opens; the button, the menu and the double
// click all arrive here.
void TFManSmsLib::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0)
        return;
    auto* editor = new TFEditSmsLib(this);
    editor->setWindowTitle(QStringLiteral("编辑短信库"));
    editor->EditState(m_model->value(row, QStringLiteral("SmsId")).toString());
    if (editor->ShowModal() == mrOk)
        listTemplates();
}

void TFManSmsLib::deleteClick()
{
    if (DBGE_List->currentRow() < 0 || !Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QList<qint64> ids;
    for (int row : DBGE_List->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("SmsId")).toLongLong();
    QString error;
    if (SmsLibrary::deleteTemplates(db(), ids, &error) < 0)
        Msg::plain(error);
    // Lists again after a failure as well, so the grid shows what the table really holds.
    listTemplates();
}

void TFManSmsLib::importClick()
{
    auto* import = new TFSmsImport(this);
    if (import->ShowModal() == mrOk)
        listTemplates();
}

void TFManSmsLib::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
}

void TFManSmsLib::addCategoryClick()
{
    auto* editor = new TFEditSMSType(this);
    editor->setWindowTitle(QStringLiteral("编辑短信类别"));
    editor->appendClick();
    if (editor->ShowModal() != mrOk)
        return;
    buildTree();
    // The editor's new id is not read here, so the view goes back to the root.
    selectCategory(-1);
}

// Asks first, then refuses a category that still holds templates, and only then deletes. The
// node's caption is read for the question before buildTree destroys the node.
void TFManSmsLib::deleteCategoryClick()
{
    QTreeWidgetItem* node = TV_ClassLevel->currentItem();
    if (!node || m_categoryId < 0)
        return;
    const int id = m_categoryId;
    if (!Msg::question(QStringLiteral("确定要删除类别：%1　吗？").arg(node->text(0))))
        return;
    if (SmsLibrary::hasTemplates(db(), id)) {
        Msg::warning(QStringLiteral("该短信类别下已经录入短信，不能删除！"));
        return;
    }
    QString error;
    if (!SmsLibrary::deleteCategory(db(), id, &error)) {
        Msg::error(QStringLiteral("删除失败。\n\r\n\r") + error);
        return;
    }
    buildTree();
    // The deleted id no longer has a node, so the root is selected before the success message
    // appears.
    selectCategory(-1);
    Msg::info(QStringLiteral("删除完成。"));
}

void TFManSmsLib::editCategoryClick()
{
    if (m_categoryId < 0)
        return;
    const int id = m_categoryId;
    auto* editor = new TFEditSMSType(this);
    editor->setWindowTitle(QStringLiteral("编辑短信类别"));
    editor->EditState(QString::number(id));
    if (editor->ShowModal() != mrOk)
        return;
    buildTree();
    // The tree has been rebuilt, so the node is looked up again by id, which finds it under a
    // changed name too.
    selectCategory(id);
}

void TFManSmsLib::manageCategoriesClick()
{
    const int id = m_categoryId;
    auto* list = new TFManSMSType(nullptr);
    if (list->ShowModal() != mrOk)
        return;
    buildTree();
    // The category shown before may have been deleted in the dialog; selectCategory then falls
    // back to the root.
    selectCategory(id);
}

// Having a parent widget decides the outcome. A picker closes and leaves the current row in place
// for GetSmsContent; without a parent the template opens for editing.
void TFManSmsLib::rowDoubleClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    if (isPicker())
        setModalResult(mrOk);
    else
        editClick();
}

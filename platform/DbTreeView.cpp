/*
 * Shows a parent-child table as a tree and writes the user's edits back to it. Items are found by
 * node id, and the loaded copy of the table supplies their names and nesting. Adding, removing and
 * moving write to the database first, then reload and rebuild the tree, while an in-place rename
 * patches the existing item. Binding has to come before the first reload, and item pointers do not
 * outlive a rebuild, so ids are what callers should keep.
 */
#include "platform/DbTreeView.h"

#include "platform/ActivationLook.h"
#include "platform/logic/MessageService.h"

#include <QDropEvent>
#include <QHeaderView>

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
// The node's name without any suffix; the displayed text may differ from it.
constexpr int kTextRole = Qt::UserRole + 2;
} // namespace

DbTreeView::DbTreeView(QWidget* parent)
    : QTreeWidget(parent)
    , m_table(TreeTable::Layout {})
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Follows mouse clicks only: making a node current from code does not emit nodeClicked.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            emit nodeClicked(idOf(item));
    });
    connect(this, &QTreeWidget::itemChanged, this, &DbTreeView::onItemChanged);
}

void DbTreeView::bind(const QSqlDatabase& db, const TreeTable::Layout& layout)
{
    m_db = db;
    m_table = TreeTable(layout);
}

void DbTreeView::setRootNode(int id, const QString& text)
{
    m_rootId = id;
    m_rootText = text;
}

// The tree is rebuilt even when the load fails, so earlier item pointers are gone either way.
bool DbTreeView::reload(bool sortByText, QString* error)
{
    m_sortByText = sortByText;
    const bool ok = m_table.load(m_db, sortByText, error);
    build();
    return ok;
}

void DbTreeView::build()
{
    // Items already belong to the tree when their text is set, so itemChanged fires for them; the
    // flag keeps onItemChanged from taking that for a rename.
    m_building = true;
    clear();
    m_items.clear();
    const std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* parentItem, int id) {
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setText(0, m_table.text(id));
        item->setData(0, kIdRole, id);
        item->setData(0, kTextRole, m_table.text(id));
        item->setToolTip(0, m_table.text(id));
        if (m_editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        m_items.insert(id, item);
        for (int child : m_table.children(id))
            add(item, child);
    };
    QTreeWidgetItem* root = nullptr;
    // Null, not empty, means no root: an empty but non-null text still makes one. The root never
    // gets the editable flag, so it cannot be renamed in place.
    if (!m_rootText.isNull()) {
        root = new QTreeWidgetItem(this);
        root->setText(0, m_rootText);
        root->setData(0, kIdRole, m_rootId);
        root->setData(0, kTextRole, m_rootText);
        m_items.insert(m_rootId, root);
    }
    for (int top : m_table.topLevel())
        add(root, top);
    m_building = false;
}

QTreeWidgetItem* DbTreeView::itemOf(int id) const
{
    return m_items.value(id, nullptr);
}

int DbTreeView::idOf(const QTreeWidgetItem* item) const
{
    return item ? item->data(0, kIdRole).toInt() : -1;
}

int DbTreeView::currentId() const
{
    return currentItem() ? idOf(currentItem()) : -1;
}

QString DbTreeView::currentText() const
{
    return currentItem() ? currentItem()->text(0) : QString();
}

void DbTreeView::setCurrentId(int id)
{
    if (QTreeWidgetItem* item = itemOf(id))
        setCurrentItem(item);
}

void DbTreeView::setSuffix(int id, const QString& suffix)
{
    if (QTreeWidgetItem* item = itemOf(id)) {
        // The suffix is added to the stored name, so it replaces an earlier one: "Sales (3)" given
        // " (5)" becomes "Sales (5)". Without the flag an editable tree would write that text to
        // the table as a new name.
        m_building = true;
        item->setText(0, item->data(0, kTextRole).toString() + suffix);
        m_building = false;
    }
}

void DbTreeView::selectFirst()
{
    if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
        scrollToTop();
    }
}

void DbTreeView::expandTopLevelOnly()
{
    collapseAll();
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setExpanded(true);
}

void DbTreeView::setEditable(bool editable)
{
    m_editable = editable;
    setDragEnabled(editable);
    setAcceptDrops(editable);
    setDropIndicatorShown(editable);
    setDragDropMode(editable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    // Item flags are given only in build(), so the nodes are made anew from the loaded table,
    // without a query; suffixes go.
    build();
}

int DbTreeView::addSibling(const QString& text)
{
    const TreeTable::Node* current = m_table.node(currentId());
    const int parent = current ? current->parent : -1;
    const int id = TreeTable::insert(m_db, m_table.layout(), text, parent);
    if (id < 0)
        return -1;
    reload(m_sortByText);
    setCurrentId(id);
    emit treeEdited();
    return id;
}

int DbTreeView::addChild(const QString& text)
{
    const int parent = currentId();
    if (parent < 0)
        return -1;
    const int id = TreeTable::insert(m_db, m_table.layout(), text, parent);
    if (id < 0)
        return -1;
    // The reload deletes the parent's item, so it is looked up again by id before it is expanded.
    reload(m_sortByText);
    if (QTreeWidgetItem* item = itemOf(parent))
        item->setExpanded(true);
    setCurrentId(id);
    emit treeEdited();
    return id;
}

void DbTreeView::renameCurrent()
{
    if (QTreeWidgetItem* item = currentItem()) {
        m_building = true;
        // The suffix is taken off first, or the editor would open with it and save it as part of
        // the name. It stays off even if the edit is cancelled.
        item->setText(0, item->data(0, kTextRole).toString());
        m_building = false;
        editItem(item, 0);
    }
}

void DbTreeView::onItemChanged(QTreeWidgetItem* item, int)
{
    if (m_building || !m_editable || !item)
        return;
    const QString text = item->text(0);
    const QString old = item->data(0, kTextRole).toString();
    if (text == old)
        return;
    const int id = idOf(item);
    const QString refusal = m_renameCheck ? m_renameCheck(id, text) : QString();
    if (!refusal.isEmpty()) {
        m_building = true;
        item->setText(0, old);
        m_building = false;
        Msg::warning(refusal);
        return;
    }
    QString error;
    if (!TreeTable::rename(m_db, m_table.layout(), id, text, &error)) {
        // The node keeps the name the table holds.
        m_building = true;
        item->setText(0, old);
        m_building = false;
        Msg::plain(error);
        return;
    }
    // The stored name must change before the tooltip: both calls emit itemChanged again, and the
    // nested call stops only because text and stored name now match.
    item->setData(0, kTextRole, text);
    item->setToolTip(0, text);
    // Keeps the loaded copy in step, so a rebuild without a reload shows the new name.
    m_table.setText(id, text);
    emit treeEdited();
}

bool DbTreeView::removeCurrent(QString* error)
{
    const int id = currentId();
    if (id < 0)
        return false;
    if (!TreeTable::remove(m_db, m_table.layout(), id, error))
        return false;
    reload(m_sortByText);
    emit treeEdited();
    return true;
}

bool DbTreeView::moveNode(int id, int parent, QString* error)
{
    // Both ids must be in the loaded table, so dropping on a root whose id is not there moves
    // nothing.
    if (!m_table.contains(id) || !m_table.contains(parent) || m_table.isInSubtree(id, parent))
        return false;
    if (!TreeTable::setParent(m_db, m_table.layout(), id, parent, error))
        return false;
    reload(m_sortByText);
    setCurrentId(id);
    emit treeEdited();
    return true;
}

bool DbTreeView::viewportEvent(QEvent* event)
{
    return !ActivationLook::changesNothing(this, event) && QTreeWidget::viewportEvent(event);
}

void DbTreeView::dropEvent(QDropEvent* event)
{
    // The drop only says where; the table is written and the tree rebuilt from it.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const int dragged = currentId();
    // With a move action Qt's drag code would delete the dragged item itself once the drop
    // returns.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!target || !m_editable || dragged < 0)
        return;
    moveNode(dragged, idOf(target));
}

#pragma once

#include "platform/logic/TreeTable.h"

#include <QSqlDatabase>
#include <QTreeWidget>

#include <functional>

/**
 * A tree view bound to a parent-child table (TreeTable). Read-only by default; made editable it writes every
 * added, renamed, moved or deleted node to the table at once. Nodes can carry a suffix after their text (counts).
 */
class DbTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit DbTreeView(QWidget* parent = nullptr);

    void bind(const QSqlDatabase& db, const TreeTable::Layout& layout);
    /// Shows one root node above the table's top-level nodes, with an id of its own (set before reload).
    void setRootNode(int id, const QString& text);
    /// The root node's id, or -1 without one.
    int rootId() const { return m_rootText.isNull() ? -1 : m_rootId; }
    /// Reads the table again and rebuilds the nodes (suffixes are dropped).
    bool reload(bool sortByText, QString* error = nullptr);
    const TreeTable& table() const { return m_table; }

    QTreeWidgetItem* itemOf(int id) const;
    int idOf(const QTreeWidgetItem* item) const;
    int currentId() const;
    /// The text shown for the current node (with its suffix), empty when none.
    QString currentText() const;
    void setCurrentId(int id);
    /// Shows `suffix` after the node's own text.
    void setSuffix(int id, const QString& suffix);

    void selectFirst();
    /// Collapses everything, then opens the top level.
    void expandTopLevelOnly();

    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    /// Adds a node beside the current one (top level when none is current); answers its id or -1.
    int addSibling(const QString& text);
    /// Adds a child of the current node; -1 when none is current.
    int addChild(const QString& text);
    /// Starts renaming the current node in place.
    void renameCurrent();
    /// Checks a name typed in place before it is written: answers the refusal to show, empty to accept it.
    void setRenameCheck(std::function<QString(int id, const QString& text)> check) { m_renameCheck = std::move(check); }
    /// Deletes the current node's row (the caller checks first).
    bool removeCurrent(QString* error = nullptr);
    /// Makes `id` a child of `parent` unless that would put it under itself.
    bool moveNode(int id, int parent, QString* error = nullptr);

signals:
    void nodeClicked(int id);
    /// The table was written.
    void treeEdited();

protected:
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void build();
    void onItemChanged(QTreeWidgetItem* item, int column);

    QSqlDatabase m_db;
    TreeTable m_table;
    QHash<int, QTreeWidgetItem*> m_items;
    bool m_editable = false;
    bool m_building = false;
    bool m_sortByText = false;
    int m_rootId = -1;
    QString m_rootText;
    std::function<QString(int id, const QString& text)> m_renameCheck;
};

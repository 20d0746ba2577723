#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

/**
 * A tree kept in a table of rows that name their parent (key, text, parent). A row whose parent is empty, 0,
 * itself or missing is a top-level node (unless the layout hides orphans). Loaded whole: such tables hold a few
 * hundred rows.
 */
class TreeTable
{
public:
    struct Layout
    {
        QString table;
        QString keyField;
        QString textField;
        QString parentField;
        /// Rows are read in the order of this column; empty keeps the table order.
        QString orderField {};
        /// Levels shown under the top level (0: any depth); rows deeper down are left out.
        int maxDepth = 0;
        /// Rows that name a parent that is not there are left out instead of becoming top-level nodes.
        bool orphansHidden = false;
    };
    struct Node
    {
        int id = 0;
        QString text;
        int parent = -1; // -1 for a top-level node
        QList<int> children;
    };

    explicit TreeTable(Layout layout);

    const Layout& layout() const { return m_layout; }

    /// Reads every row in table order; `sortByText` orders siblings by their text (locale comparison).
    bool load(const QSqlDatabase& db, bool sortByText = false, QString* error = nullptr);
    void clear();

    bool contains(int id) const { return m_index.contains(id); }
    const Node* node(int id) const;
    QString text(int id) const;
    /// The text of a node as renamed in the table.
    void setText(int id, const QString& text);
    /// Every id in table order.
    const QList<int>& ids() const { return m_order; }
    QList<int> topLevel() const { return m_top; }
    QList<int> children(int id) const;
    /// The node itself, then its descendants depth first in child order.
    QList<int> subtree(int id) const;
    /// The first node shown: the first top-level node, or -1.
    int first() const { return m_top.value(0, -1); }
    /// Every id in display order, depth first.
    QList<int> displayOrder() const;
    /// True when `ancestor` is `id` or lies above it.
    bool isInSubtree(int ancestor, int id) const;

    // Writes go to the table at once; reload afterwards.
    /// A new row; `parent` -1 makes a top-level row (parent left empty). Answers the new key, or -1.
    static int insert(
        const QSqlDatabase& db, const Layout& layout, const QString& text, int parent, QString* error = nullptr);
    static bool rename(
        const QSqlDatabase& db, const Layout& layout, int id, const QString& text, QString* error = nullptr);
    static bool setParent(const QSqlDatabase& db, const Layout& layout, int id, int parent, QString* error = nullptr);
    static bool remove(const QSqlDatabase& db, const Layout& layout, int id, QString* error = nullptr);

private:
    Layout m_layout;
    QVector<Node> m_nodes;
    QHash<int, int> m_index; // id -> index into m_nodes
    QList<int> m_order;
    QList<int> m_top;
};

/*
 * Loads a parent-linked table into memory as a tree and answers questions about it by id. load
 * reads the rows, mends or hides those with unusable parents, and only then links children, so
 * that later walks meet no missing parent and no loop. m_index finds a node's place in m_nodes,
 * while m_order and m_top hold ids. The static writers touch only the database, not a loaded tree.
 */
#include "platform/logic/TreeTable.h"

#include "platform/logic/Database.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

TreeTable::TreeTable(Layout layout)
    : m_layout(std::move(layout))
{ }

void TreeTable::clear()
{
    m_nodes.clear();
    m_index.clear();
    m_order.clear();
    m_top.clear();
}

bool TreeTable::load(const QSqlDatabase& db, bool sortByText, QString* error)
{
    // Cleared before the query, so a failed load leaves an empty tree rather than the old one.
    clear();
    QString problem;
    QString sql = QStringLiteral("select %1, %2, %3 from %4")
                      .arg(Db::quotedName(m_layout.keyField), Db::quotedName(m_layout.textField),
                          Db::quotedName(m_layout.parentField), Db::quotedName(m_layout.table));
    if (!m_layout.orderField.isEmpty())
        sql += QStringLiteral(" order by ") + Db::quotedName(m_layout.orderField);
    QSqlQuery q = Db::query(db, sql, {}, &problem);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    while (q.next()) {
        Node n;
        n.id = q.value(0).toInt();
        n.text = q.value(1).toString();
        bool ok = false;
        const int parent = q.value(2).toString().trimmed().toInt(&ok);
        // NULL reads as an empty string, which fails toInt like any other text that is no number,
        // and gives -1.
        n.parent = ok && parent != n.id && parent != 0 ? parent : -1;
        m_index.insert(n.id, int(m_nodes.size()));
        m_order << n.id;
        m_nodes.append(n);
    }
    // A parent that is gone makes a top-level node (or hides the row), and so does a row whose parents lead back
    // to itself.
    QSet<int> hidden;
    for (Node& n : m_nodes) {
        if (n.parent >= 0 && !m_index.contains(n.parent)) {
            if (m_layout.orphansHidden)
                hidden.insert(n.id);
            n.parent = -1;
        }
    }
    for (Node& n : m_nodes) {
        int up = n.parent;
        // The step count ends walks that run into a loop the row itself is not part of. Only the
        // first row of a loop in table order is cut free: with 1 under 2 and 2 under 1, row 1
        // becomes top-level and row 2 stays under it.
        for (int steps = 0; up >= 0 && steps <= m_nodes.size(); ++steps) {
            if (up == n.id) {
                n.parent = -1;
                break;
            }
            up = m_nodes[m_index.value(up)].parent;
        }
    }
    // Rows under a hidden one, or deeper than the layout shows, are hidden too.
    QSet<int> deep;
    for (const Node& n : std::as_const(m_nodes)) {
        int depth = 0;
        bool underHidden = false;
        // depth counts the ancestors, 0 for a top-level node, so maxDepth 1 keeps top-level nodes
        // and their children.
        for (int up = n.parent; up >= 0 && depth <= m_nodes.size(); up = m_nodes[m_index.value(up)].parent) {
            underHidden = underHidden || hidden.contains(up);
            ++depth;
        }
        if (underHidden || (m_layout.maxDepth > 0 && depth > m_layout.maxDepth))
            deep.insert(n.id);
    }
    hidden.unite(deep);
    if (!hidden.isEmpty()) {
        QVector<Node> kept;
        // Dropping rows shifts positions, so the index is rebuilt. A kept row's parent is kept
        // too, since whatever lies under a dropped row is dropped; otherwise the lookup below
        // would answer 0 and link the row to the first node.
        m_index.clear();
        m_order.clear();
        for (const Node& n : std::as_const(m_nodes)) {
            if (hidden.contains(n.id))
                continue;
            m_index.insert(n.id, int(kept.size()));
            m_order << n.id;
            kept.append(n);
        }
        m_nodes = kept;
    }
    for (const Node& n : std::as_const(m_nodes)) {
        if (n.parent >= 0)
            m_nodes[m_index.value(n.parent)].children << n.id;
        else
            m_top << n.id;
    }
    if (sortByText) {
        const auto byText = [this](int a, int b) { return QString::localeAwareCompare(text(a), text(b)) < 0; };
        // Stable, so siblings with equal text stay in table order; m_order is left unsorted.
        std::stable_sort(m_top.begin(), m_top.end(), byText);
        for (Node& n : m_nodes)
            std::stable_sort(n.children.begin(), n.children.end(), byText);
    }
    return true;
}

// The pointer leads into m_nodes and lasts only until the next load or clear; null for an unknown
// id.
const TreeTable::Node* TreeTable::node(int id) const
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_nodes[*it];
}

QString TreeTable::text(int id) const
{
    const Node* n = node(id);
    return n ? n->text : QString();
}

void TreeTable::setText(int id, const QString& text)
{
    const auto it = m_index.find(id);
    if (it != m_index.end())
        m_nodes[*it].text = text;
}

QList<int> TreeTable::children(int id) const
{
    const Node* n = node(id);
    return n ? n->children : QList<int>();
}

QList<int> TreeTable::subtree(int id) const
{
    QList<int> out;
    if (!contains(id))
        return out;
    QList<int> stack {id};
    while (!stack.isEmpty()) {
        const int current = stack.takeLast();
        out << current;
        const QList<int> kids = children(current);
        // Pushed last to first because the stack gives back its end: children 2 and 3 go in as 3,
        // 2, and 2 comes out next.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack << *it;
    }
    return out;
}

QList<int> TreeTable::displayOrder() const
{
    QList<int> out;
    for (int top : m_top)
        out << subtree(top);
    return out;
}

// Equality is tested before the lookup, so an id that is not loaded still counts as inside itself.
bool TreeTable::isInSubtree(int ancestor, int id) const
{
    for (int current = id; current >= 0;) {
        if (current == ancestor)
            return true;
        const Node* n = node(current);
        current = n ? n->parent : -1;
    }
    return false;
}

int TreeTable::insert(const QSqlDatabase& db, const Layout& layout, const QString& text, int parent, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
            .arg(Db::quotedName(layout.table), Db::quotedName(layout.textField), Db::quotedName(layout.parentField)),
        {text, parent >= 0 ? QVariant(parent) : QVariant()}, error);
    if (!q.isActive())
        return -1;
    // A driver that reports no key gives -1 here although the row was written.
    const QVariant id = q.lastInsertId();
    return id.isValid() ? id.toInt() : -1;
}

bool TreeTable::rename(const QSqlDatabase& db, const Layout& layout, int id, const QString& text, QString* error)
{
    return Db::exec(db,
        QStringLiteral("update %1 set %2 = ? where %3 = ?")
            .arg(Db::quotedName(layout.table), Db::quotedName(layout.textField), Db::quotedName(layout.keyField)),
        {text, id}, error);
}

// Takes the parent as given; on a loaded tree, isInSubtree(id, parent) tells beforehand whether
// the move would close a loop.
bool TreeTable::setParent(const QSqlDatabase& db, const Layout& layout, int id, int parent, QString* error)
{
    return Db::exec(db,
        QStringLiteral("update %1 set %2 = ? where %3 = ?")
            .arg(Db::quotedName(layout.table), Db::quotedName(layout.parentField), Db::quotedName(layout.keyField)),
        {parent >= 0 ? QVariant(parent) : QVariant(), id}, error);
}

// The statement names this row alone. Rows still naming it as parent become top-level at the next
// load, or are left out with orphansHidden.
bool TreeTable::remove(const QSqlDatabase& db, const Layout& layout, int id, QString* error)
{
    return Db::exec(db,
        QStringLiteral("delete from %1 where %2 = ?")
            .arg(Db::quotedName(layout.table), Db::quotedName(layout.keyField)),
        {id}, error);
}

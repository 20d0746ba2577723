#pragma once

#include "platform/logic/TreeTable.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/**
 * Goods types (S_GoodsType): two levels under the root "所有商品类别", ordered by their type number as text. A
 * type whose parent is 0 or empty is top-level; one under a top-level type is second-level; any other is shown
 * nowhere. Names and numbers are bound and limited to their columns.
 */
namespace GoodsTypes {

inline constexpr int kRootId = 0;
inline const QString kRootName = QStringLiteral("所有商品类别");
inline constexpr int kNameLength = 20;
inline constexpr int kNumberLength = 20;

/// The tree's table layout: key, name, parent, ordered by type number, one level under the top, orphans hidden.
TreeTable::Layout treeLayout();

/** What the tree shows in its captions: the goods of each node (own, and for a top-level type its children's). */
struct Counts
{
    int root = 0;
    QHash<int, int> nodes;
};
/// One grouped query over the goods whose type exists.
Counts count(const QSqlDatabase& db, const TreeTable& tree);

/// The types a click on a node lists: a top-level type with its children as shown, a second-level type alone;
/// empty for the root (all goods).
QList<int> listedTypes(const TreeTable& tree, int nodeId);

/** A type as the type dialog edits it. */
struct TypeRow
{
    int id = -1;
    QString typeNo;
    QString name;
    int parentId = 0; // 0: top level
};
TypeRow read(const QSqlDatabase& db, int id);

/// Why a type may not get a parent: itself, or moving while it has children, or a parent that is not top-level.
enum class ParentRefusal { None, Self, HasChildren, NotTopLevel };
ParentRefusal checkParent(const TreeTable& tree, int id, int parentId, int currentParent);
QString refusalText(ParentRefusal refusal);

/// Appends a type; its new id, or -1 with the error text.
int add(const QSqlDatabase& db, const TypeRow& row, QString* error = nullptr);
bool update(const QSqlDatabase& db, const TypeRow& row, QString* error = nullptr);

enum class DeleteRefusal { None, HasChildren, HasGoods };
DeleteRefusal checkDelete(const QSqlDatabase& db, const TreeTable& tree, int id);
bool remove(const QSqlDatabase& db, int id, QString* error = nullptr);

/// Files the goods under a type, in one transaction.
bool moveGoods(const QSqlDatabase& db, const QList<int>& goodsLibIds, int typeId, QString* error = nullptr);

} // namespace GoodsTypes

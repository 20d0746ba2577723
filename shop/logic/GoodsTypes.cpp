/*
 * Reads the two-level tree of goods types, counts the goods filed under each node, and writes
 * changes to types and to the goods' filing. The checks work on a TreeTable the caller has loaded,
 * while the writes go straight to the database. add, update and remove run no check themselves, so
 * checkParent or checkDelete has to come first, with a tree that matches the table.
 */
#include "shop/logic/GoodsTypes.h"

#include "platform/logic/Database.h"

namespace GoodsTypes {

TreeTable::Layout treeLayout()
{
    TreeTable::Layout layout {QStringLiteral("S_GoodsType"), QStringLiteral("GoodsTypeId"), QStringLiteral("TypeName"),
        QStringLiteral("PARENTID")};
    layout.orderField = QStringLiteral("TypeNo");
    layout.maxDepth = 1;
    layout.orphansHidden = true;
    return layout;
}

Counts count(const QSqlDatabase& db, const TreeTable& tree)
{
    Counts counts;
    QHash<int, int> own;
    QHash<int, int> byParent;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select S_GoodsLib.GoodsTypeId, S_GoodsType.PARENTID, count(*) from S_GoodsLib, S_GoodsType "
                       "where S_GoodsLib.GoodsTypeId = S_GoodsType.GoodsTypeId "
                       "group by S_GoodsLib.GoodsTypeId, S_GoodsType.PARENTID"));
    while (q.next()) {
        const int n = q.value(2).toInt();
        // The root takes the goods of every type the query returns, including types the tree
        // hides, so it can be larger than the sum of the top-level captions.
        counts.root += n;
        own[q.value(0).toInt()] += n;
        // A null parent would read as 0, so it is kept out of the sums per parent.
        if (!q.value(1).isNull())
            byParent[q.value(1).toInt()] += n;
    }
    for (int id : tree.ids()) {
        const TreeTable::Node* node = tree.node(id);
        // With 3 goods of its own and children holding 4 and 5, a top-level type shows 12, while
        // the children show 4 and 5.
        counts.nodes.insert(id, node->parent < 0 ? own.value(id) + byParent.value(id) : own.value(id));
    }
    return counts;
}

QList<int> listedTypes(const TreeTable& tree, int nodeId)
{
    // An id the tree does not hold gives the same empty list as the root.
    if (!tree.contains(nodeId))
        return {};
    QList<int> ids {nodeId};
    if (tree.node(nodeId)->parent < 0)
        ids += tree.children(nodeId);
    return ids;
}

TypeRow read(const QSqlDatabase& db, int id)
{
    TypeRow row;
    QSqlQuery q = Db::query(
        db, QStringLiteral("select GoodsTypeId, TypeNo, TypeName, PARENTID from S_GoodsType where GoodsTypeId = ?"), {id});
    // When no row is found the id stays -1. A null PARENTID reads as 0, which is the top level.
    if (q.next())
        row = {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()};
    return row;
}

// The order decides the message: a top-level type chosen as its own parent is reported as Self.
// With type 5 at the top and 8 under it, moving 5 under 3 gives HasChildren, while keeping 5 at
// the root passes, so its name and number stay editable.
ParentRefusal checkParent(const TreeTable& tree, int id, int parentId, int currentParent)
{
    if (parentId == id)
        return ParentRefusal::Self;
    // contains has to be asked before node is dereferenced.
    if (parentId != kRootId && (!tree.contains(parentId) || tree.node(parentId)->parent >= 0))
        return ParentRefusal::NotTopLevel;
    // Under another type a type with children would take them a third level down, where nothing is shown.
    if (parentId != currentParent && parentId != kRootId && !tree.children(id).isEmpty())
        return ParentRefusal::HasChildren;
    return ParentRefusal::None;
}

QString refusalText(ParentRefusal refusal)
{
    switch (refusal) {
    case ParentRefusal::Self:
        return QStringLiteral("上级类别不能是该类别自己！");
    case ParentRefusal::HasChildren:
        return QStringLiteral("该商品类别下有子类别，不能移到其它类别下！");
    case ParentRefusal::NotTopLevel:
        return QStringLiteral("上级类别只能是根目录或一级类别！");
    case ParentRefusal::None:
        break;
    }
    return {};
}

int add(const QSqlDatabase& db, const TypeRow& row, QString* error)
{
    QSqlQuery q = Db::query(db, QStringLiteral("insert into S_GoodsType (TypeNo, TypeName, PARENTID) values (?, ?, ?)"),
        {row.typeNo.left(kNumberLength), row.name.left(kNameLength), row.parentId}, error);
    // A failed insert leaves the query inactive, and there is no new id to read then.
    if (!q.isActive())
        return -1;
    return q.lastInsertId().toInt();
}

bool update(const QSqlDatabase& db, const TypeRow& row, QString* error)
{
    return Db::exec(db,
        QStringLiteral("update S_GoodsType set TypeName = ?, TypeNo = ?, PARENTID = ? where GoodsTypeId = ?"),
        {row.name.left(kNameLength), row.typeNo.left(kNumberLength), row.parentId, row.id}, error);
}

DeleteRefusal checkDelete(const QSqlDatabase& db, const TreeTable& tree, int id)
{
    // Children come from the tree passed in, but goods are looked up in the database, so only the
    // second test sees changes made since the tree was loaded.
    if (!tree.children(id).isEmpty())
        return DeleteRefusal::HasChildren;
    if (Db::scalar(db, QStringLiteral("select exists (select 1 from S_GoodsLib where GoodsTypeId = ?)"), {id}).toInt())
        return DeleteRefusal::HasGoods;
    return DeleteRefusal::None;
}

bool remove(const QSqlDatabase& db, int id, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_GoodsType where GoodsTypeId = ?"), {id}, error);
}

bool moveGoods(const QSqlDatabase& db, const QList<int>& goodsLibIds, int typeId, QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    for (int id : goodsLibIds) {
        // A failed update returns before the commit, so no part of the list is committed.
        if (!Db::exec(db, QStringLiteral("update S_GoodsLib set GoodsTypeId = ? where GoodsLibId = ?"), {typeId, id},
                error))
            return false;
    }
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace GoodsTypes

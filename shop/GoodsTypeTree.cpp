/*
 * Builds and refreshes the tree of goods types. make binds it to the database and gives it a root,
 * rebuild loads the nodes, and showCounts adds the counts as suffixes. Call showCounts after
 * rebuild, as it goes by the ids in the loaded table.
 */
#include "shop/GoodsTypeTree.h"

#include "platform/DbTreeView.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsTypes.h"

#include <QStyle>

namespace GoodsTypeTree {

namespace {
// Sets the icons of all nodes anew, so the node left behind closes again. The root keeps the
// closed folder even when it is current.
void setFolderPictures(DbTreeView* tree)
{
    const QIcon closed = tree->style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = tree->style()->standardIcon(QStyle::SP_DirOpenIcon);
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it) {
        const bool chosen = *it == tree->currentItem() && tree->idOf(*it) != GoodsTypes::kRootId;
        (*it)->setIcon(0, chosen ? open : closed);
    }
}
} // namespace

DbTreeView* make(QWidget* parent)
{
    auto* tree = new DbTreeView(parent);
    tree->setObjectName(QStringLiteral("tvGoodsType"));
    tree->bind(ShopContext::db(), GoodsTypes::treeLayout());
    tree->setRootNode(GoodsTypes::kRootId, GoodsTypes::kRootName);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree] { setFolderPictures(tree); });
    return tree;
}

void rebuild(DbTreeView* tree)
{
    const int current = tree->currentId();
    tree->reload(false);
    tree->expandAll();
    // If the type chosen before no longer exists, the root becomes current.
    tree->setCurrentId(tree->itemOf(current) ? current : GoodsTypes::kRootId);
    setFolderPictures(tree);
}

void showCounts(DbTreeView* tree)
{
    const GoodsTypes::Counts counts = GoodsTypes::count(ShopContext::db(), tree->table());
    tree->setSuffix(GoodsTypes::kRootId, QStringLiteral("(%1)").arg(counts.root));
    for (int id : tree->table().ids())
        tree->setSuffix(id, QStringLiteral("(%1)").arg(counts.nodes.value(id)));
}

} // namespace GoodsTypeTree

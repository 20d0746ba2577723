#pragma once

class DbTreeView;
class QWidget;

/** The goods type tree as the library and the type choice show it: the root "所有商品类别" over two levels. */
namespace GoodsTypeTree {

/// A tree bound to the goods types, with its root and folder pictures (the root closed, a type open while chosen).
DbTreeView* make(QWidget* parent);
/// Reads the types again, expands everything and keeps the chosen node when it is still there.
void rebuild(DbTreeView* tree);
/// Shows each node's count of goods after its name.
void showCounts(DbTreeView* tree);

} // namespace GoodsTypeTree

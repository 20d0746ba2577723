#pragma once

#include <QString>

class QWidget;

/** What the line editors of a saved purchase and a saved sale share in choosing goods and keeping prices. */
namespace DetailGoods {

/// The goods library as a picker of one item, opened as a child of `owner`, which takes the choice through its
/// SetGoodsLibId into `pickedId`: listing the goods of `goodsNo` (a number several goods share), or at the
/// library's search when it is empty. False when the library was closed without a choice.
bool chooseInLibrary(QWidget* owner, const QString& goodsNo, int& pickedId);

/// The price format a saved line keeps: the price's decimals, at least two.
QString priceFormat(int decimals);

} // namespace DetailGoods

#pragma once

#include <QList>
#include <QString>

/**
 * A window that uses the goods library as its goods picker.
 *
 * The picker is the library window itself, created with the picking window as its owner:
 *
 *     class TFEditGoodsSale : public FormBase, public GoodsPickTarget { ... };
 *
 *     auto* library = new TFManGoodsLib(this);      // this: the picking window, a GoodsPickTarget
 *     library->DisMultRows();                       // optional: one row at a time
 *     library->DoGoodsQuery(GoodsQueries::byGoodsNo(no)); // or fill a search box and library->findClick()
 *     if (library->ShowModal() == mrOk)             // OK only after a pick
 *         loadGoods(m_pickedId);                    // what SetGoodsLibId stored
 *
 * A pick is a double click on the list, Enter in the list, or a scanner burst that finds exactly one goods item.
 * The library hands it to its owner through SetGoodsLibId and closes with OK. An owner that is no
 * GoodsPickTarget (the main window, or none) gets no pick: the goods editor opens on the row instead.
 *
 * For several goods at once ("多选", shown after ShowMultRowsMenu), the owner answers acceptsMultiPick() with
 * true and receives the selected rows (or the current row when none is selected) through addMultiPick; then the
 * library closes with OK. Owners that do not take several goods leave both as they are and "多选" does nothing.
 */
class GoodsPickTarget
{
public:
    virtual ~GoodsPickTarget() = default;

    /// One goods item was picked: its GoodsLibId, as text.
    virtual void SetGoodsLibId(const QString& goodsLibId) = 0;

    /// Whether this owner takes several goods at once through "多选".
    virtual bool acceptsMultiPick() const { return false; }
    /// The goods picked through "多选", in the list's order.
    virtual void addMultiPick(const QList<int>& goodsLibIds) { (void)goodsLibIds; }
};

/*
 * Opens the goods library to pick one item and builds price formats.
 */
#include "shop/DetailGoods.h"

#include "shop/ManGoodsLib.h"
#include "shop/logic/GoodsQueries.h"

namespace DetailGoods {

bool chooseInLibrary(QWidget* owner, const QString& goodsNo, int& pickedId)
{
    auto* library = new TFManGoodsLib(owner);
    library->DisMultRows();
    if (goodsNo.isEmpty())
        library->findClick();
    else
        library->DoGoodsQuery(GoodsQueries::byGoodsNo(goodsNo));
    // Cleared before the modal run, so an earlier choice cannot remain.
    pickedId = 0;
    return library->ShowModal() == mrOk;
}

// Four decimals give 0.0000; two or fewer give 0.00.
QString priceFormat(int decimals)
{
    return decimals > 2 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0.00");
}

} // namespace DetailGoods

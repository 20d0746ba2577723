#pragma once

#include "platform/FormBase.h"
#include "shop/GoodsPickTarget.h"
#include "shop/logic/SaleGoods.h"

#include <QPointer>

class NumberEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TFEditGoodsSale;

/**
 * "修改销售明细": adds one line to a saved sale or changes one of its lines. The save writes the line, moves the
 * stock by the difference to the stored line, gives the customer the points difference and recomputes the sale,
 * in one transaction.
 */
class TFModiSaleDetail : public FormBase, public GoodsPickTarget
{
    Q_OBJECT
public:
    explicit TFModiSaleDetail(QWidget* owner = nullptr);
    ~TFModiSaleDetail() override;

    /// The sale entry's price type: 0 retail, 1 wholesale, 2 key customer (new goods take that type's price).
    void SetWholeRetailFlag(int iFlag);
    /// A new line for the saved sale with this number.
    void AppendSalve(const QString& sSaleNo);
    /// The stored line with this id; false when it is gone.
    bool EditState(const QString& sId);
    /// The goods library's pick.
    void SetGoodsLibId(const QString& sId) override;

    /// Looks the typed goods number up (Enter or leaving the box).
    void goodsNoEntered();
    void pickGoodsClick();
    /// "保存(&S)".
    bool saveClick();

    /// The saved line's id (valid after OK).
    int slaveId() const { return m_slaveId; }

protected:
    int closeResult() const override { return m_result; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillFrom(const SaleGoodsItem& goods);
    void setPriceDecimals(const QVariant& decimals);
    void quantityChanged();
    /// A typed discount, when the box is left: one outside 0 … 1 is refused (put back to 1). False when refused.
    bool discountChanged();
    /// A typed amount, when the box is left: its implied discount, or a refusal. False when refused.
    bool amountTyped();
    void recalc();
    void disableInputs();

    QLineEdit* edtGoodsNo = nullptr;
    QPushButton* BB_Pick = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtSize = nullptr;
    QLineEdit* edtUnit = nullptr;
    NumberEdit* edtAmount = nullptr;
    NumberEdit* edtPrice = nullptr;
    QLineEdit* edtDiscount = nullptr;
    NumberEdit* edtMoney = nullptr;
    NumberEdit* edtPoint = nullptr;
    QLineEdit* edtRemark = nullptr;
    QLabel* lblPriceType = nullptr;
    QPushButton* BB_Save = nullptr;

    QString m_mode = QStringLiteral("ADD");
    QString m_saleNo;
    int m_priceType = 0;
    int m_slaveId = 0;
    int m_pickedId = 0;
    bool m_found = false;
    bool m_loading = false;
    double m_pointsPerUnit = 0;
    QVariant m_cost;
    int m_goodsLibId = 0;
    int m_result = mrCancel;
};

extern QPointer<TFModiSaleDetail> FModiSaleDetail;

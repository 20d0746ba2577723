#pragma once

#include "platform/FormBase.h"
#include "shop/GoodsPickTarget.h"

#include <QPointer>
#include <QVariant>

class NumberEdit;
class QLineEdit;
class QPushButton;
struct BuyGoodsItem;

/**
 * "修改入库明细": adds one line to a saved purchase or changes one of its lines. The save writes the line, moves the
 * stock by the difference to the stored line, works the goods' cost out again (the cost shown follows the cost rule
 * until the user types another) and recomputes the purchase, in one transaction. A failed save keeps the fields for
 * another try.
 */
class TFModiBuyDetail : public FormBase, public GoodsPickTarget
{
    Q_OBJECT
public:
    explicit TFModiBuyDetail(QWidget* owner = nullptr);
    ~TFModiBuyDetail() override;

    /// A new line for the saved purchase with this number.
    void AppendSalve(const QString& sBuyNo);
    /// The stored line with this BuySlaveID; false when it is gone.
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
    void fillFrom(const BuyGoodsItem& goods);
    void setPriceDecimals(const QVariant& decimals);
    void recalc();
    void refreshCost();

    QLineEdit* edtGoodsNo = nullptr;
    QPushButton* BB_Pick = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtSize = nullptr;
    QLineEdit* edtUnit = nullptr;
    NumberEdit* edtAmount = nullptr;
    NumberEdit* edtPrice = nullptr;
    NumberEdit* edtCost = nullptr;
    NumberEdit* edtMoney = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* BB_Save = nullptr;

    QString m_mode = QStringLiteral("ADD");
    QString m_buyNo;
    int m_slaveId = 0;
    int m_pickedId = 0;
    int m_goodsLibId = 0;
    int m_quantityDecimals = 2;
    bool m_found = false;
    bool m_loading = false;
    bool m_costTyped = false; // the cost was typed: it becomes the line's own
    QVariant m_shownCost; // the cost the rule gives, as shown
    int m_result = mrCancel;
};

extern QPointer<TFModiBuyDetail> FModiBuyDetail;

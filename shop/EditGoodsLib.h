#pragma once

#include "platform/FormBase.h"
#include "shop/logic/GoodsRecord.h"

#include <QPointer>

class CheckedDateEdit;
class NumberEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

/**
 * "编辑商品资料": adds one goods item or edits one, with the goods rules' checks, the pinyin short name, the
 * price decimals of the item, its picture and the pick lists of units and display places. After a change of an
 * existing item it gives its cost to the earlier sale lines that had none. Closes with OK once a save succeeded.
 */
class TFEditGoodsLib : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditGoodsLib(QWidget* owner = nullptr);
    ~TFEditGoodsLib() override;

    /// Opens goods item `userTableId` for editing; `aDisCheck` switches the missing-cost question of the save off.
    bool EditState(const QString& userTableId, bool aDisCheck);
    /// Prepares a new goods item of a type; the opener then presses "新增(&A)".
    void setGoodsTypeId(int iTypeId, bool aDisCheck);

    /// "新增(&A)": a new goods item (after saving or keeping unsaved changes, as the user answers).
    void appendClick();
    /// "进货明细": the purchase lines of the goods item on show.
    void purchasesClick();
    /// The save with every check; true when the row was written.
    bool saveGoods();
    /// "保存(&S)".
    void saveClick();

    /// "ADD" for a goods item not yet saved, else "EDIT".
    QString mode() const { return m_record.isNew() ? QStringLiteral("ADD") : QStringLiteral("EDIT"); }
    const GoodsRecord& record() const { return m_record; }
    /// Whether the boxes hold anything not saved.
    bool hasUnsavedChanges();
    /// The text the picture label shows ("无图片", "不支持的图片格式", "图片文件不存在").
    QString pictureText() const;

protected:
    bool canClose() override;
    int closeResult() const override { return m_result; }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void loadPickLists();
    void applyRights();
    void applyPriceDecimals(int decimals);
    void showRecord();
    void readBoxes();
    void nameChanged();
    void goodsNoLeft();
    void stockValueChanged();
    void lastPriceEntered();
    void pictureChanged();
    void browseClick();
    /// The link "销售明细": the sales line query of this goods item.
    void saleDetailClick();
    void chooseType();
    void showTypeName();
    void savePickList(QComboBox* combo, const QString& fileName);
    void focusColumn(const QString& column);

    GoodsRecord m_record;
    GoodsRecord m_shown; // the boxes as last filled from the record
    bool m_profitChk = false;
    int m_currentType = -1;
    int m_result = mrCancel;
    bool m_openedForEdit = false;
    bool m_filling = false;
    bool m_visible = false;
    bool m_swallowEnter = false;

    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtGoodsPY = nullptr;
    QLineEdit* edtSize = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QPushButton* cbbGoodsType = nullptr;
    QComboBox* cbbUnit = nullptr;
    QLineEdit* edtGoodsBar = nullptr;
    NumberEdit* edtPoint = nullptr;
    NumberEdit* edtPrice = nullptr;
    QComboBox* cbbPlace = nullptr;
    NumberEdit* edtWholesale = nullptr;
    NumberEdit* edtBigCustomer = nullptr;
    NumberEdit* edtStock = nullptr;
    NumberEdit* edtSaleAmount = nullptr;
    NumberEdit* edtRisky = nullptr;
    CheckedDateEdit* dtpBeginDate = nullptr;
    NumberEdit* edtLastPrice = nullptr;
    QLineEdit* edtStockMoney = nullptr;
    QLineEdit* edtRemark = nullptr;
    QLineEdit* edtSaleRemark = nullptr;
    NumberEdit* edtCost = nullptr;
    QSpinBox* spnDecimals = nullptr;
    QLineEdit* edtPic = nullptr;
    QLabel* imgPic = nullptr;
    QLabel* lblNoPic = nullptr;
    QLabel* lblClickPic = nullptr;
    QLabel* lblSaleDetail = nullptr;
    QLabel* lblBuyDetail = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
};

extern QPointer<TFEditGoodsLib> FEditGoodsLib;

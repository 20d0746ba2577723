#pragma once

#include "platform/FormBase.h"
#include "shop/EntryKeys.h"
#include "shop/GoodsPickTarget.h"
#include "shop/ProviderPickTarget.h"

#include <QPointer>

#include <functional>
#include <memory>

class BuyLinesModel;
class DataGrid;
class EntryRefusal;
class DateTimeBox;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QGroupBox;
struct BuyDraft;

/**
 * "商品入库登记": one purchase from one provider. A new purchase gets its number when it starts, takes its provider,
 * its lines (by goods number, name, pinyin, picker or a scanner that types like a keyboard), the cost rule and the
 * paid date, and is saved in one transaction through the ledger. A saved purchase ("查看入库登记单") is read-only and
 * changes only through its doors: master fields ("修改"), lines (the line editor, delete), payments; each recomputes
 * the totals in the database. Prints the purchase bill.
 */
class TFEditGoodsBuy : public FormBase, public GoodsPickTarget, public ProviderPickTarget, public EntryKeys::Host
{
    Q_OBJECT
public:
    explicit TFEditGoodsBuy(QWidget* owner = nullptr);
    ~TFEditGoodsBuy() override;

    // Openers.
    /// Prepares a new purchase: its number, now as its date, the paid state of "DefaultBuy.ini", the cost rule.
    void BuyAppend();
    /// Opens the saved purchase with this number, read-only; false when there is none.
    bool EditState(const QString& userTableId);
    /// The provider pickers' result; also a provider list's limit handing its provider to a new purchase.
    void SetProviderId(const QString& sId) override;
    /// The goods picker's result.
    void SetGoodsLibId(const QString& sId) override;
    /// The line editor's new line, to put the cursor on it.
    void setSlaveId(int iSlaveId) { m_slaveId = iSlaveId; }

    /// The clock of the scanner's key gaps in milliseconds (a monotonic timer unless set).
    static void setKeyClock(std::function<qint64()> clock);

    // Commands.
    void providerClick();
    void quickProviderClick();
    void pickGoodsClick();
    void appendLineClick();
    void deleteLineClick();
    void costRuleClicked(int rule);
    void paidSetupClick();
    /// "保存(&S)"; true only when the purchase was written.
    bool saveClick();
    void editMasterClick();
    bool saveMasterClick();
    void appendSavedLineClick();
    void changeSavedLineClick();
    void deleteSavedLineClick();
    void paymentsClick();
    void previewClick();
    void printClick();
    void printSetupClick();
    /// What a complete scanner burst does with its code (the queued `WM_BUYBARCODE`).
    void WMBuyBarcode(const QString& code);

    // What the tests read.
    bool isSaved() const { return m_saved; }
    QString buyNo() const { return m_buyNo; }
    int providerId() const;
    BuyLinesModel* lines() const { return m_lines; }
    DataGrid* grid() const { return m_grid; }
    /// The purchase as the window would save it.
    BuyDraft draft() const;
    /// The bill's layout file in the application folder.
    static QString billFile();

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildMaster();
    void buildGrid();
    QWidget* buildBottom();
    void loadProviders(int select);

    // Lines.
    void goodsTextEntered(int row, int column, const QString& text);
    void lookupGoodsNo(int row, const QString& text);
    void lookupName(int row, const QString& text);
    bool lookupByField(int row, int field, const QString& text, bool nameFilter);
    bool fillLine(int row, int goodsLibId);
    bool runPicker(const std::function<void(class TFManGoodsLib*)>& prepare);
    int lineForNewGoods();
    void goToCell(int row, int column) override;
    void currentCellChanged(int row, int column);
    void showGridMenu(const QPoint& pos);
    void commitEditor();

    // Totals and states.
    void totalsChanged();
    void paidDateChanged();
    void showAmounts(double total, double paid, double open);
    void setNewState();
    void setSavedState();
    void setMasterEditable(bool editable);
    QString entryState() const;
    bool reloadSaved();
    void lineDoor(bool append);

    bool entrySaved() const override { return m_saved; }
    bool isRemarkTarget(QWidget* receiver) const override;
    void scanEnded(const QString& code) override { WMBuyBarcode(code); }
    void focusNext() override { focusNextChild(); }

    BuyLinesModel* m_lines = nullptr;
    DataGrid* m_grid = nullptr;
    QMenu* m_gridMenu = nullptr;
    QString m_buyNo;
    QString m_freshState;
    QString m_priceFormat;
    int m_result = mrCancel;
    int m_slaveId = -1;
    int m_lastPickedId = -1;
    int m_pickedProvider = -1;
    bool m_saved = false;
    bool m_editingMaster = false;
    bool m_visible = false;
    bool m_loading = false;
    bool m_picking = false;
    bool m_isUpdateGoodsNo = false; // GIsUpdateGoodsNo
    std::unique_ptr<EntryKeys> m_keys;
    std::unique_ptr<EntryRefusal> m_refusal;

    QLineEdit* E_BuyNo = nullptr;
    DateTimeBox* dtpBuyDate = nullptr;
    QLineEdit* edtSubject = nullptr;
    QPushButton* BB_Provider = nullptr;
    QComboBox* cbbProvider = nullptr;
    QPushButton* BB_QuickProvider = nullptr;
    QLineEdit* edtRemark = nullptr;
    QLineEdit* E_Operator = nullptr;
    QLineEdit* E_BuyMoney = nullptr;
    QLabel* lblNotPay = nullptr;
    QLineEdit* E_NotPay = nullptr;
    QLineEdit* E_PayMoney = nullptr;
    QPushButton* BB_PaidDate = nullptr;
    DateTimeBox* dtpPaidDate = nullptr;
    QLabel* lblPaidState = nullptr;
    QPushButton* BB_EditMaster = nullptr;
    QPushButton* BB_SaveMaster = nullptr;
    QPushButton* BB_Payments = nullptr;
    QGroupBox* pnlCost = nullptr;
    QButtonGroup* rgCost = nullptr;
    QPushButton* BB_PrintSetup = nullptr;
    QPushButton* BB_Preview = nullptr;
    QPushButton* BB_Print = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
};

extern QPointer<TFEditGoodsBuy> FEditGoodsBuy;

#pragma once

#include "platform/FormBase.h"
#include "shop/EntryKeys.h"
#include "shop/GoodsPickTarget.h"
#include "shop/logic/SaleCustomer.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class EntryRefusal;
class DateTimeBox;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class NumberEdit;
class QRadioButton;
class SaleLinesModel;
struct SaleDraft;
struct SaleGoodsItem;

/**
 * "商品销售登记": one sale for one customer. A new sale takes its customer, its lines (by goods number, name,
 * pinyin, picker, multiple choice or a scanner that types like a keyboard), prices by price type, discounts and
 * the paid date, and is saved in one transaction through the ledger. A saved sale is shown read-only and changes
 * only through its doors (master fields, line delete here; appended and changed lines, receipts, fees and the
 * member-card deduction through the windows registered with setDoor), each recomputing the totals in the database.
 */
class TFEditGoodsSale : public FormBase, public GoodsPickTarget, public EntryKeys::Host
{
    Q_OBJECT
public:
    explicit TFEditGoodsSale(QWidget* owner = nullptr);
    ~TFEditGoodsSale() override;

    // Openers.
    /// Prepares a new sale; an empty id leaves the customer to be chosen.
    void SaleAppend(const QString& sCustomId);
    /// Opens the saved sale with this number, read-only; false when there is none.
    bool EditState(const QString& userTableId);
    /// The customer pickers' result: makes the customer the sale's (the lines keep their prices).
    void SetCustomId(const QString& sId);

    // The goods picker's results.
    void SetGoodsLibId(const QString& sId) override;
    bool acceptsMultiPick() const override { return true; }
    void addMultiPick(const QList<int>& goodsLibIds) override;

    // The line editor's calls, inside its transaction.
    /// A line of the saved sale changed by `rPoint` points; the totals are recomputed from the rows (`rMoney` and
    /// `DProfitMoney` are the editor's differences, which the recompute makes again). False with the error shown.
    bool DoMaster(double rPoint, double rMoney, double DProfitMoney, const QString& sDisplayDec);
    void setSlaveId(int iSlaveId) { m_slaveId = iSlaveId; }
    /// The discount calculator's result.
    void setNewMoney(double dMoney) { m_newMoney = dMoney; }

    /// The save with every check; `silent` leaves out "保存完成！". True only when the sale was written.
    bool SaveSale(bool silent);

    /** The doors of a saved sale whose windows live elsewhere; each answers true when it changed the sale. */
    enum class Door { AppendLine, ChangeLine, Receipts, Fees, Deduction };
    /// Sets the window a door opens: the one line that enables it. Until then the door is shown "尚未提供".
    static void setDoor(Door door, std::function<bool(TFEditGoodsSale& sale)> open);
    static void clearDoors();
    /** The windows of "小工具" that live in other rooms; a tool not given stays disabled with "尚未提供". */
    struct Tools
    {
        /// The contact editor for a new record of a customer, modal.
        std::function<void(QWidget* owner, int customId)> followUp;
        /// The single-message window over a number, with a caption and a text, modal.
        std::function<void(QWidget* owner, const QString& caption, const QString& number, const QString& text)> message;
    };
    static void setTools(Tools tools);
    /// The clock of the scanner's key gaps in milliseconds (a monotonic timer unless set).
    static void setKeyClock(std::function<qint64()> clock);

    // Commands.
    void customerClick();
    void quickPickClick();
    void newCustomerClick();
    void batchDiscountClick();
    void multiSelectClick();
    void pickGoodsClick();
    void appendLineClick();
    void deleteLineClick();
    void deleteSavedLineClick();
    void editMasterClick();
    bool saveMasterClick();
    void deductClick();
    void doorClick(Door door);
    void paidSetupClick();
    void retailSetupClick();
    void billStyleClick();
    void priceTypeClicked(int priceType);
    void customerSalesClick();
    // The bill of the sale (EditGoodsSalePrint.cpp).
    void previewClick();
    void printClick();
    /// "保存并打印F9": saves silently when not saved yet, then prints without the printer dialog.
    void savePrintClick();
    void printSetupClick();
    /// Ctrl+1: the saved lines as JSON on the clipboard.
    void copyLinesClick();
    void quickHelpClick();
    // "小工具" (EditGoodsSaleTools.cpp).
    /// "打印快递单": the waybill window for the sale's customer.
    void waybillClick();
    /// "跟踪提醒": a contact record of the sale's customer.
    void followUpClick();
    /// "发短信": the thank-you message to the sale's customer.
    void messageClick();
    /// The message "发短信" offers: the template of "smstemplate.txt" filled in, or empty when it is not used.
    QString thankYouMessage() const;
    /// The layout file of the style chosen in the style box.
    QString billFile() const;
    /// What a complete scanner burst does with its code (the queued `WM_SALEBARCODE`).
    void WMSaleBarcode(const QString& code);

    // What the doors and the tests read.
    bool isSaved() const { return m_saved; }
    QString saleNo() const { return m_saleNo; }
    int customId() const { return m_customer.customId; }
    const SaleCustomer& customer() const { return m_customer; }
    int priceType() const { return m_priceType; }
    int slaveId() const { return m_slaveId; }
    SaleLinesModel* lines() const { return m_lines; }
    DataGrid* grid() const { return m_grid; }
    /// The sale as the window would save it.
    SaleDraft draft() const;

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void connectPrinting();
    void connectTools();
    void showChangeCalculator(double total);

    void buildUi();
    void buildGrid();
    QWidget* buildMaster();
    QWidget* buildBottom();
    void connectCommands();
    void loadPickLists();
    void loadStyles();

    // Customer and price type.
    void showCustomer();
    void applyPriceTypeDefaults(int priceType);
    void applyDisplaySettings(int priceType);
    void setPriceTypeChoice(int priceType);

    // Lines.
    void goodsTextEntered(int row, int column, const QString& text);
    void lookupGoodsNo(int row, const QString& text);
    void lookupName(int row, const QString& text);
    bool lookupByField(int row, int field, const QString& text, bool nameFilter);
    bool fillLine(int row, int goodsLibId);
    void fillLineItem(int row, const SaleGoodsItem& item);
    /// Opens the goods picker; `prepare` sets it up. True when a goods item was picked.
    bool runPicker(const std::function<void(class TFManGoodsLib*)>& prepare, bool multiple = false);
    int lineForNewGoods();
    void goToCell(int row, int column) override;
    void currentCellChanged(int row, int column);
    void showGridMenu(const QPoint& pos);
    void commitEditor();

    // Totals and states.
    void totalsChanged();
    void paidDateChanged();
    void showAmounts(double total, double received, double open);
    void setNewSaleState();
    void setSavedState();
    void setMasterEditable(bool editable);
    /// What the user can change on a new sale, as one text: closing asks only when it differs from the fresh one.
    QString entryState() const;
    /// Reads the saved sale again from the database: master, customer, lines, fee caption.
    bool reloadSaved();
    void refreshMainWindow();

    // Keys.
    bool entrySaved() const override { return m_saved; }
    bool isRemarkTarget(QWidget* receiver) const override;
    void scanEnded(const QString& code) override { WMSaleBarcode(code); }
    void focusNext() override { focusNextChild(); }

    SaleLinesModel* m_lines = nullptr;
    DataGrid* m_grid = nullptr;
    QMenu* m_gridMenu = nullptr;
    SaleCustomer m_customer;
    QString m_saleNo;
    QString m_freshState; // entryState() of the new sale as it was opened
    int m_priceType = 0;
    int m_result = mrCancel;
    int m_slaveId = -1;
    double m_newMoney = 0;
    double m_shownReceived = 0;
    double m_decMoney = 0;
    bool m_saved = false;
    bool m_editingMaster = false;
    bool m_profitChk = false;
    bool m_rcvChanged = false;
    bool m_visible = false;
    bool m_loading = false;
    // Line entry marks.
    bool m_picking = false;
    bool m_isUpdateGoodsNo = false; // GIsUpdateGoodsNo
    bool m_isUseBar = false; // GIsUseBar
    bool m_returnToGoodsNo = false;
    int m_lastPickedId = -1;
    QList<int> m_multiPicked;
    // Keys.
    std::unique_ptr<EntryKeys> m_keys;
    std::unique_ptr<EntryRefusal> m_refusal;

    // Master.
    QLineEdit* E_SaleNo = nullptr;
    DateTimeBox* dtpSaleDate = nullptr;
    QLineEdit* E_Operator = nullptr;
    QPushButton* BB_Custom = nullptr;
    QLineEdit* E_Custom = nullptr;
    QPushButton* BB_SelectCustom = nullptr;
    QPushButton* BB_QuickSelect = nullptr;
    QPushButton* BB_AppendUser = nullptr;
    QLineEdit* E_NowPoint = nullptr;
    QLineEdit* E_NodeName = nullptr;
    QButtonGroup* rgPriceType = nullptr;
    QPushButton* BB_RetailSetup = nullptr;
    QPushButton* BB_HowSend = nullptr;
    QComboBox* cbbHowSend = nullptr;
    QPushButton* BB_HowPay = nullptr;
    QComboBox* cbbHowPay = nullptr;
    QPushButton* BB_SaleName = nullptr;
    QComboBox* cbbSaleName = nullptr;
    QLabel* lblInvoiceDate = nullptr;
    DateTimeBox* dtpInvoiceDate = nullptr;
    QLabel* lblContractNo = nullptr;
    QLineEdit* edtContractNo = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* BB_SendDate = nullptr;
    DateTimeBox* dtpSendDate = nullptr;
    QLabel* lblPaidState = nullptr;
    QLineEdit* E_SaleMoney = nullptr;
    QLineEdit* E_Recieve = nullptr;
    QLabel* lblNotRecieve = nullptr;
    QLineEdit* E_NotRecieve = nullptr;
    QPushButton* BB_EditMaster = nullptr;
    QPushButton* BB_SaveMaster = nullptr;
    QPushButton* BB_Receipts = nullptr;
    QPushButton* BB_Fee = nullptr;
    QWidget* pnlCard = nullptr;
    QLineEdit* E_CardKind = nullptr;
    QLineEdit* E_RemainMoney = nullptr;
    QLineEdit* E_DecMoney = nullptr;
    QPushButton* BB_Deduct = nullptr;
    // Bottom.
    QComboBox* cbbStyle = nullptr;
    QPushButton* BB_Discount = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_SavePrint = nullptr;
    QPushButton* BB_Preview = nullptr;
    QPushButton* BB_Print = nullptr;
    QPushButton* BB_PrintSetup = nullptr;
    QPushButton* BB_Tools = nullptr;
    QPushButton* BB_QuickHelp = nullptr;
    QPushButton* BB_Close = nullptr;
    QWidget* pnlCalc = nullptr;
    NumberEdit* edtCalcDue = nullptr;
    NumberEdit* edtCalcPaid = nullptr;
    NumberEdit* edtCalcChange = nullptr;
};

extern QPointer<TFEditGoodsSale> FEditGoodsSale;

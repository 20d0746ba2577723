#pragma once

#include "platform/FormBase.h"
#include "shop/logic/GoodsQueries.h"

#include <QHash>
#include <QPointer>

class DataGrid;
class DbTreeView;
class GoodsPickTarget;
class PagedQueryModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * "商品库管理": the goods library with its type tree, searches, stock filters and row colours, the commands on
 * goods and types, the stock sums, and the goods picker of other windows (see GoodsPickTarget), also by a
 * bar-code scanner that types like a keyboard.
 */
class TFManGoodsLib : public FormBase
{
    Q_OBJECT
public:
    explicit TFManGoodsLib(QWidget* owner = nullptr);
    ~TFManGoodsLib() override;

    // Operations of the openers, before the window is shown.
    /// Lists the goods of a condition and sorts them.
    void DoGoodsQuery(const GoodsQueries::Condition& condition);
    /// Moves to the first row whose goods number is `sKeyID`; stays where it is when none is.
    void MyLocateRec(const QString& sKeyID);
    /// Shows the stock sums under the list.
    void ShowStockGroup();
    /// One row at a time.
    void DisMultRows();
    /// Offers "多选" and turns multi-pick mode on.
    void ShowMultRowsMenu();
    /// Puts texts into the search boxes (name, goods number, pinyin, bar code) and runs the search.
    void presetSearch(const GoodsQueries::Search& search);

    // Commands.
    /// "快速查找(&F)".
    void findClick();
    /// "重新查找(&R)".
    void reFindClick();
    void nodeClick(int id);
    void addClick();
    void editClick();
    /// "查看销售明细": the sales line query of the current goods item.
    void saleDetailClick();
    void deleteClick();
    void importClick();
    void exportClick();
    void batchClick();
    void fillPinyinClick();
    void onlyGreenClick();
    void defaultLayoutClick();
    void moveClick();
    void splitClick();
    /// "查看进货明细": the purchase lines of the current goods item.
    void purchasesClick();
    void multiPickClick();
    void addTypeClick();
    void editTypeClick();
    void deleteTypeClick();
    /// A double click, Enter in the list, or a scanner hit: hands the row to the owner or opens the editor.
    void pick();
    /// What a complete scanner burst does (the queued `WM_GOODSBARCODE`).
    void WMGoodsBarcode();

    /// The type chosen in the tree, -1 for the root or none.
    int currentType() const { return m_currentType; }
    bool profitChk() const { return m_profitChk; }
    DataGrid* grid() const { return m_grid; }
    PagedQueryModel* model() const { return m_model; }
    DbTreeView* tree() const { return m_tree; }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void setupModel();
    void restoreColumns();
    void reload(const GoodsQueries::Condition& condition);
    void refreshCounts();
    void updateMenu();
    QList<int> rowsToActOn() const;
    QList<int> goodsIdsOf(const QList<int>& rows) const;
    int goodsIdAt(int row) const;
    GoodsPickTarget* pickTarget() const;
    bool handleKey(QWidget* receiver, QEvent* event);
    void askAboutMissingCosts();
    void setSearchDefault(bool on);

    DbTreeView* m_tree = nullptr;
    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_treeMenu = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_No = nullptr;
    QLineEdit* edtSize = nullptr;
    QLineEdit* edtGoodsBar = nullptr;
    QComboBox* E_GoodsPY = nullptr;
    QCheckBox* chkRisky = nullptr;
    QCheckBox* chkHasStock = nullptr;
    QPushButton* btnSearch = nullptr;
    QLabel* lblCount = nullptr;
    QHash<QString, QAction*> m_actions;

    GoodsQueries::Condition m_current;
    int m_currentType = -1;
    int m_result = mrCancel;
    bool m_profitChk = false;
    bool m_multSelect = false;
    bool m_layoutChanged = false;
    bool m_reloading = false;
    bool m_shown = false;
    bool m_pinyinLoaded = false;
};

extern QPointer<TFManGoodsLib> FManGoodsLib;

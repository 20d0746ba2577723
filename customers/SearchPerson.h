#pragma once

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/DataGrid.h"
#include "platform/FormBase.h"
#include "platform/logic/PagedQueryModel.h"

#include <QHash>
#include <QPointer>

#include <functional>

class CheckedDateEdit;
class DbTreeView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class ReportRunner;

/** The row a picker hands to its opener. */
struct PickedCustomer
{
    int customId = -1;
    QString customName;
    QString mobileNo;
    QString contactTel;
    QString customCompany;
    QString companyAddress;
    QString customCity;
    QString customProvince;
};

/**
 * "查询客户信息": the customer list of the whole book or of a directory, its search inputs, filters, row colours
 * and directory counts, the commands on the selected rows, and the customer picker of other windows.
 */
class TFSearchPerson : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchPerson(QWidget* owner = nullptr);
    ~TFSearchPerson() override;

    /// Windows of other subsystems that commands of the list open, owned by the list.
    enum class ListWindow {
        GroupSend, // TFGroupSend, after the rows are staged
        Dial, // TFDialUp for the current row
        Waybill, // TFPrintExpress for the current row
        PhoneUpload, // TFuploadNokiaPB, after "upnookpbxml.xml" is written
        FieldSearch, // the user-named field search
    };
    /// Sets the window a command opens: the one line that enables the command once the window is there.
    /// Until then the command is shown disabled with the tip "尚未提供".
    static void setWindow(ListWindow window, std::function<void(TFSearchPerson* list)> open);
    static void clearWindows();

    // Operations other windows call (state shared by every instance, kept after the list closes).
    static void setBookFlag(bool aBookFlag);
    static void setPrintCover(bool isPrintCover);
    static void setRecValue(const QString& sRecIncall, const QString& sRecFromto, const QString& sAutoLoad);
    static void setAddCustomId(int iId);
    static void setGMoveNodeID(int aNodeId);
    static void setWhereField(const QString& sWhereSql, const QVariantList& values = {});
    /// How a picker's chosen row reaches an opener class (upper-cased class name, as "TFRETAILSETUP").
    static void registerPicker(const QString& ownerClass, std::function<void(const PickedCustomer&)> handover);
    /// The directory last clicked in any list (-1 when none).
    static int selectedDirectoryId();
    /// Keeps room in a label for its text and a count of up to six digits told later, so that the count's arrival
    /// does not widen the window after it came on screen.
    static void reserveForCount(QLabel* label);

    /// A design column of the customer grid: the customer manager shows the same ones.
    struct GridColumn
    {
        QString field;
        QString title;
        PagedQueryModel::Format format;
    };
    static QList<GridColumn> gridColumns();

    /// Moves to the row of that customer and selects it; nothing when absent.
    void MyLocateRec(const QString& sKeyID);
    /// The field of the first grid column titled sCap, or empty.
    QString getColNamebyCap(const QString& sCap) const;
    /// Lists the customers registered from `first` to `last`, both whole days, in place of the rows listed.
    void showRegistered(const QDate& first, const QDate& last);
    /// Lists these customers in place of the rows listed (the callers of one number).
    void showCustomers(const QList<int>& ids);

    PagedQueryModel* ADOQry_person() const { return m_model; }
    DataGrid* grid() const { return m_grid; }
    DbTreeView* tree() const { return m_tree; }
    /// While the directories' counts or the coloured customers' counts are being taken on a worker, or wait for the
    /// window's first paint to start.
    bool isCountingMarks() const;
    /// The condition of the rows listed (appended to the base query).
    const SqlCondition& currentCondition() const { return m_current; }
    /// The condition of the list's own inputs that "自定义字段" hands to the user-named field search.
    const SqlCondition& fieldSearchBase() const { return m_fieldSearchBase; }

    // Commands.
    void findClick();
    void clearClick();
    void nodeClick(int classId);
    void countAllClick();
    void manageDirectoriesClick();
    void addClick();
    void editClick();
    void deleteClick();
    void clearAllClick();
    void groupSmsMenuClick();
    void groupSmsButtonClick();
    void printCoverClick();
    void moveClick();
    void hideColumnsClick();
    void defaultSortClick();
    void onlyGreenClick();
    void onlyMobileClick();
    void onlyEmailClick();
    void greenLabelClick();
    void blueLabelClick();
    void exportMobileClick();
    void printExpressClick();
    void dialClick();
    void uploadClick();
    void exportClick();
    /// The slow export: every design column, the four number columns as text, and with `withSales` each
    /// customer's sales and contact records in the remark column. Opens the workbook when written.
    bool slowExport(const QString& file, bool withSales);
    /// The workbook of the slow export alone, without messages.
    bool writeSlowExport(const QString& file, bool withSales, QString* error);
    /// What the slow export of a customer list (this one or the manager's) writes: the columns `designColumn` keeps,
    /// hidden ones too, in the order shown; the four number columns as text; the sheet "客户资料".
    static DataGrid::ExportOptions slowExportOptions(
        const DataGrid* grid, const std::function<bool(int column)>& designColumn);
    /// After a slow export: says what went wrong, or that it is done and opens the workbook.
    static bool slowExportDone(DataGrid* grid, const QString& file, bool written, const QString& error);
    void printClick();
    void searchFieldClick();
    void selectAllClick();
    /// The double click of a row: hands the row to the opener, or opens the customer.
    void rowDoubleClick();

protected:
    int closeResult() const override;
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The count of customers deleted and those kept for their sales, with some of their names.
    QString keptWithSalesText(const QList<int>& ids, const CustomerBook::DeleteResult& result) const;
    void buildUi();
    /// Enables the commands whose windows are there.
    void applyWindows();
    /// Opens a window of another subsystem; false when it is not there.
    bool openWindow(ListWindow window);
    void setupModel();
    /// The directories with their customers counted, on a worker (the tree shows the counts when they come).
    void refreshTreeCounts(bool reloadTree, bool count = true);
    /// The opening's counts, once the window has painted.
    void countOnce();
    /// Shows the selected directory in the tree (the first one when none is selected or it is gone) and
    /// makes the highlighted node the selected directory.
    void showSelectedDirectory();
    /// The counts of the customers not contacted and expired, on a worker.
    void refreshLabels();
    void reload(const SqlCondition& condition);
    void afterReload();
    void applySort();
    void restoreColumns();
    void daysChanged(const QString& text);
    CustomerSearch searchInputs() const;
    QList<int> customIdsOf(const QList<int>& rows) const;
    QList<int> rowsForCommand();
    PickedCustomer pickedAt(int row) const;
    void updateMenu();
    void selectionChanged();
    QString otherDirectories(const QVariant& tokens) const;
    bool isDesignField(const QString& field) const;
    QStringList gridTitles() const;

    DbTreeView* m_tree = nullptr;
    ReportRunner* m_treeCounts = nullptr;
    ReportRunner* m_labelCounts = nullptr;
    bool m_countsAwaited = true; // the opening's counts wait for the first paint
    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QString m_foundTable; // the customers of the last search, by key (a temporary table of the connection)
    QMenu* m_menu = nullptr;
    QMenu* m_treeMenu = nullptr;
    QHash<QString, QLineEdit*> m_inputs;
    QComboBox* m_sex = nullptr;
    CheckedDateEdit* m_begin = nullptr;
    CheckedDateEdit* m_end = nullptr;
    QLineEdit* m_days = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_green1 = nullptr;
    QLabel* m_green2 = nullptr;
    QLabel* m_blue = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_groupSms = nullptr;
    QPushButton* m_printCover = nullptr;
    QPushButton* m_searchField = nullptr;
    QShortcut* m_dialKey = nullptr;
    QHash<QString, QAction*> m_actions;

    SqlCondition m_current;
    SqlCondition m_fieldSearchBase;
    QVector<DirectoryName> m_belong; // FBelongID / FBelongStr
    QHash<int, QString> m_belongNames;
    QStringList m_designFields;
    int m_colAlarm = -1, m_colEnd = -1, m_colTrace = -1;
    bool m_hintOff = false;
    bool m_shown = false;
    bool m_treeKeyDown = false;
};

extern QPointer<TFSearchPerson> FSearchPerson;

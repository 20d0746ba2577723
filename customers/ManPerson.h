#pragma once

#include "customers/logic/CustomerQueries.h"
#include "platform/FormBase.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

class DataGrid;
class DbTreeView;
class PagedQueryModel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class ReportRunner;

/**
 * "客户资料维护": the maintenance twin of the customer list: the customers of a directory in the same grid, the
 * directory tree edited in place, the customers sharing a mobile number in red, the fills of the number type and
 * origin, the customers not contacted for long, and the commands that move, delete, export and write to them.
 */
class TFManPerson : public FormBase
{
    Q_OBJECT
public:
    explicit TFManPerson(QWidget* owner = nullptr);
    ~TFManPerson() override;

    /// The windows the manager's commands open, registered at start (some live in other rooms).
    enum class ManagerWindow {
        Send, // the single-message window for the selected customers' mobile numbers (selectedMobiles)
        Import, // the spreadsheet import
        BatchEdit, // the batch edit over directoryCondition()
        BatchBirth, // the batch birthdays over directoryCondition() and birthdayCondition()
    };
    /// Sets the window a command opens; it answers true when the rows should be read again (the window's OK).
    /// Until a window is set its command is shown disabled with the tip "尚未提供".
    static void setWindow(ManagerWindow window, std::function<bool(TFManPerson* manager)> open);
    static void clearWindows();

    // Operations other windows call (state shared by every instance, kept after the manager closes).
    static void setAddCustomId(int iId);
    static void setGMoveNodeID(int aNodeId);

    PagedQueryModel* ADOQry_person() const { return m_model; }
    DataGrid* grid() const { return m_grid; }
    DbTreeView* tree() const { return m_tree; }
    /// The condition of the rows listed (appended to the customer list's base query).
    const SqlCondition& currentCondition() const { return m_current; }
    /// The last clicked directory's customers (the whole book before a click); the green filter leaves it.
    static SqlCondition directoryCondition();
    /// The customers without a birthday reminder setting, or set to "不提醒".
    static SqlCondition birthdayCondition();
    /// Customers whose mobile number another customer has too.
    const QSet<int>& duplicateIds() const { return m_duplicates; }
    /// While the repeated numbers or the customers not contacted are being counted on a worker.
    bool isCountingMarks() const;
    /// The filled mobile numbers of the selected rows, in row order.
    QStringList selectedMobiles();

    // Commands.
    void nodeClick(int classId);
    void addClick();
    void editClick();
    void deleteClick();
    void clearAllClick();
    void sendClick();
    void repeatClick();
    void fillTypeClick();
    void fillWhereClick();
    void moveClick();
    void hideColumnsClick();
    void greenClick();
    void exportClick();
    /// "慢速导出": every design column, hidden ones too, with each field's text as stored; opens the workbook.
    bool slowExport(const QString& file);
    void importClick();
    void batchEditClick();
    void batchBirthClick();
    void manageDirectoriesClick();
    void addSiblingDirClick();
    void addChildDirClick();
    void renameDirClick();
    void deleteDirClick();

protected:
    bool canClose() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void setupModel();
    void applyWindows();
    bool openWindow(ManagerWindow window);
    void reloadTree();
    void reload(const SqlCondition& condition);
    void afterReload();
    /// Reads the rows again, keeping the condition.
    void refreshRows();
    /// The customers whose mobile number another has too (red in the list), found on a worker.
    void computeDuplicates();
    void countMarksOnce();
    void repaintMarkChanges(const QSet<int>& before);
    /// The customers not contacted for the days set, counted on a worker.
    void refreshGreenCount();
    void restoreColumns();
    void applySort();
    void daysChanged(const QString& text);
    void updateMenu();
    QList<int> rowsForCommand();
    QList<int> customIdsOf(const QList<int>& rows) const;
    void locate(int customId);
    QString otherDirectories(const QVariant& tokens) const;
    bool isDesignField(const QString& field) const;
    /// Runs a fill with the progress window from about a hundred rows on.
    template<class Fill> auto withProgress(const QString& title, Fill fill);

    DbTreeView* m_tree = nullptr;
    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_treeMenu = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_repeat = nullptr;
    QLabel* m_green1 = nullptr;
    QLabel* m_green2 = nullptr;
    QLineEdit* m_days = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    QHash<QString, QAction*> m_actions;
    SqlCondition m_current;
    QSet<int> m_duplicates;
    ReportRunner* m_duplicateRun = nullptr;
    ReportRunner* m_greenRun = nullptr;
    // The marks are counted once the window is on screen: their worker's big grouping would slow its first paint.
    bool m_marksAwaited = true;
    QHash<int, QString> m_belongNames;
    QStringList m_designFields;
    QString m_foundTable;
    int m_colAlarm = -1;
    int m_colId = -1;
    bool m_shown = false;
};

extern QPointer<TFManPerson> FManPerson;

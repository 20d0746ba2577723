#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * "短信库管理": the message library with its category tree and templates. Opened with an owner it is the
 * template picker of a compose window: a double click closes it with OK and GetSmsContent hands the text over.
 */
class TFManSmsLib : public FormBase
{
    Q_OBJECT
public:
    explicit TFManSmsLib(QWidget* owner = nullptr);
    ~TFManSmsLib() override;

    /// The text of the template under the cursor, empty when the list has none.
    QString GetSmsContent() const;

    /// The category shown (-1: the root, every category).
    int categoryId() const { return m_categoryId; }
    /// Selects a category node (-1: the root) and lists its templates.
    void selectCategory(int categoryId);
    DataGrid* grid() const { return DBGE_List; }
    QTreeWidget* tree() const { return TV_ClassLevel; }

    // Commands.
    void appendClick();
    void editClick();
    void deleteClick();
    void importClick();
    void exportClick();
    void addCategoryClick();
    void deleteCategoryClick();
    void editCategoryClick();
    void manageCategoriesClick();
    /// The double click of a template: picks it (picker) or edits it.
    void rowDoubleClick();

private:
    void buildTree();
    void listTemplates();
    void updateMenus();
    bool isPicker() const { return parentWidget() != nullptr; }

    QTreeWidget* TV_ClassLevel = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_treeMenu = nullptr;
    QMenu* m_listMenu = nullptr;
    QAction* N_DelClass = nullptr;
    QAction* N_EditClass = nullptr;
    QAction* N_Edit = nullptr;
    QAction* N_Delete = nullptr;
    int m_categoryId = -1;
};

extern QPointer<TFManSmsLib> FManSmsLib;

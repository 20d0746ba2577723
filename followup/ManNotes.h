#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * "记事本": the user's notes in folders under "我的记事本", a query over every note, and the note and folder
 * editors. Folders are told apart by their keys, whatever their names.
 */
class TFManNotes : public FormBase
{
    Q_OBJECT
public:
    explicit TFManNotes(QWidget* owner = nullptr);
    ~TFManNotes() override;

    /// The folder chosen in the tree; -1 for the root or none.
    int currentFolder() const { return m_folderId; }
    /// Chooses a folder's node (-1: the root) and lists its notes, as a click on it does.
    void selectFolder(int folderId);

    // Commands.
    void findClick();
    void appendClick();
    void editClick();
    void deleteClick();
    void exportClick();
    void addFolderClick();
    void deleteFolderClick();
    void editFolderClick();

    QTreeWidget* tree() const { return tvNotes; }
    DataGrid* grid() const { return DBGE_Notes; }
    PagedQueryModel* model() const { return m_model; }

private:
    void buildTree();
    void treeClicked();
    void listNotes(const QString& sql, const QVariantList& values, int keepNote = 0);
    void updateCommands();

    QTreeWidget* tvNotes = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_End = nullptr;
    QLineEdit* edtText = nullptr;
    DataGrid* DBGE_Notes = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_listMenu = nullptr;
    QMenu* m_treeMenu = nullptr;
    QAction* N_Edit = nullptr;
    QAction* N_Delete = nullptr;
    QAction* N_Export = nullptr;
    QAction* N_DeleteFolder = nullptr;
    QAction* N_EditFolder = nullptr;
    int m_folderId = -1;
};

extern QPointer<TFManNotes> FManNotes;

/*
 * Runs the notebook window: a tree of folders on the left, a grid of notes with a date and text
 * query on the right, and the commands for both. Choosing a folder or pressing the query button
 * yields an SQL statement with its values, and listNotes() runs it in the paged model behind the
 * grid. After an edit the same statement is read back from the model and run again, so the user
 * stays in the list shown before. The chosen folder lives in m_folderId, which treeClicked() sets
 * from the tree; a rebuilt tree therefore has to be followed by selectFolder().
 */
#include "followup/ManNotes.h"

#include "core/logic/UnitDM.h"
#include "followup/EditNotesDes.h"
#include "followup/EditNotesType.h"
#include "followup/FollowupLists.h"
#include "followup/logic/Notebook.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

QPointer<TFManNotes> FManNotes;

namespace {
QSqlDatabase db()
{
    // The connection is asked for at each use and not stored, so no copy of it is kept in this
    // window.
    return DM_ADOConn->ADOConn();
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // In a dialog an auto-default button takes over the Enter key once it has the focus. With this
    // off, Enter stays with the query button, which the constructor makes the default.
    b->setAutoDefault(false);
    return b;
}

int folderOf(const QTreeWidgetItem* item)
{
    // No item gives -1, the same value the root carries in its data, so callers need not tell
    // "nothing chosen" from "root chosen".
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}
} // namespace

TFManNotes::TFManNotes(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManNotes"));
    setWindowTitle(QStringLiteral("记事本"));

    tvNotes = new QTreeWidget(this);
    tvNotes->setObjectName(QStringLiteral("tvNotes"));
    tvNotes->setHeaderHidden(true);
    tvNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvNotes, &QTreeWidget::itemClicked, this, [this] { treeClicked(); });
    connect(tvNotes, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // A folder shows the open folder while chosen; the root keeps its own image.
        if (before && before != m_root)
            before->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        if (now && now != m_root)
            now->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    });
    m_treeMenu = new QMenu(this);
    m_treeMenu->addAction(QStringLiteral("添加文件夹"), this, &TFManNotes::addFolderClick)
        ->setObjectName(QStringLiteral("N_AddFolder"));
    N_DeleteFolder = m_treeMenu->addAction(QStringLiteral("删除文件夹"), this, &TFManNotes::deleteFolderClick);
    N_DeleteFolder->setObjectName(QStringLiteral("N_DeleteFolder"));
    N_EditFolder = m_treeMenu->addAction(QStringLiteral("修改文件夹"), this, &TFManNotes::editFolderClick);
    N_EditFolder->setObjectName(QStringLiteral("N_EditFolder"));
    connect(tvNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The enabled states are worked out just before the menu opens, from the tree and grid as
        // they are at that moment.
        updateCommands();
        m_treeMenu->popup(tvNotes->viewport()->mapToGlobal(at));
    });
    auto* treeSide = new QWidget(this);
    auto* treeLayout = new QVBoxLayout(treeSide);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(tvNotes, 1);
    treeLayout->addWidget(new QLabel(QStringLiteral("提示：右键可以管理记事本文件夹"), treeSide));

    DTPicker_Begin = new CheckedDateEdit(this);
    DTPicker_Begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    DTPicker_End = new CheckedDateEdit(this);
    DTPicker_End->setObjectName(QStringLiteral("DTPicker_End"));
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));
    QPushButton* find = button(this, QStringLiteral("BB_Find"), QStringLiteral("查询(&F)"));
    find->setDefault(true);
    connect(find, &QPushButton::clicked, this, &TFManNotes::findClick);
    auto* query = new QHBoxLayout;
    query->addWidget(new QLabel(QStringLiteral("记事日期"), this));
    query->addWidget(DTPicker_Begin);
    query->addWidget(new QLabel(QStringLiteral("至"), this));
    query->addWidget(DTPicker_End);
    query->addWidget(new QLabel(QStringLiteral("标题或正文"), this));
    query->addWidget(edtText, 1);
    query->addWidget(find);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQry_Notes"));
    m_model->setTitle(QStringLiteral("NotesDate"), QStringLiteral("记事日期"));
    m_model->setTitle(QStringLiteral("NotesSubject"), QStringLiteral("摘要描述"));
    m_model->setTitle(QStringLiteral("NotesDes"), QStringLiteral("记事内容"));
    m_model->setFormatter(QStringLiteral("NotesDate"), [](const QVariant& v) {
        // A date that is empty or cannot be read gives an empty cell, since an invalid QDateTime
        // has no text worth showing.
        const QDateTime t = DbDates::fromValue(v);
        return t.isValid() ? t.date().toString(ShortDateFormat::get()) : QString();
    });
    m_model->setDefaultOrder(Notebook::order());
    DBGE_Notes = new DataGrid(this);
    DBGE_Notes->setObjectName(QStringLiteral("DBGE_Notes"));
    DBGE_Notes->setModel(m_model);
    connect(DBGE_Notes, &DataGrid::rowDoubleClicked, this, &TFManNotes::editClick);
    m_listMenu = new QMenu(this);
    m_listMenu->addAction(QStringLiteral("新增(&A)"), this, &TFManNotes::appendClick)
        ->setObjectName(QStringLiteral("N_Append"));
    N_Edit = m_listMenu->addAction(QStringLiteral("修改(&E)"), this, &TFManNotes::editClick);
    N_Edit->setObjectName(QStringLiteral("N_Edit"));
    N_Delete = m_listMenu->addAction(QStringLiteral("删除(&D)"), this, &TFManNotes::deleteClick);
    N_Delete->setObjectName(QStringLiteral("N_Delete"));
    N_Export = m_listMenu->addAction(QStringLiteral("导出(&E)"), this, &TFManNotes::exportClick);
    N_Export->setObjectName(QStringLiteral("N_Export"));
    DBGE_Notes->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGE_Notes->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updateCommands();
        m_listMenu->popup(DBGE_Notes->view()->viewport()->mapToGlobal(at));
    });

    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("记录数："), this));
    bottom->addWidget(lblCount);
    bottom->addStretch();
    // The buttons run the same methods as the context menu. updateCommands() enables and disables
    // the menu actions but not these buttons, so editClick() and deleteClick() must check for a
    // current row themselves.
    const struct
    {
        const char* name;
        const char* text;
        void (TFManNotes::*slot)();
    } commands[]
        = {{"BB_Append", "新增(&A)", &TFManNotes::appendClick}, {"BB_Edit", "修改(&E)", &TFManNotes::editClick},
            {"BB_Delete", "删除(&D)", &TFManNotes::deleteClick}, {"BB_Export", "导出(&E)", &TFManNotes::exportClick}};
    for (const auto& c : commands) {
        QPushButton* b = button(this, QString::fromLatin1(c.name), QString::fromUtf8(c.text));
        connect(b, &QPushButton::clicked, this, c.slot);
        bottom->addWidget(b);
    }
    QPushButton* close = button(this, QStringLiteral("BB_Close"), QStringLiteral("关闭(&X)"));
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    bottom->addWidget(close);

    auto* listSide = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(query);
    listLayout->addWidget(DBGE_Notes, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(treeSide);
    splitter->addWidget(listSide);
    // Extra width goes to the list side when the window grows; the tree keeps its own.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(900, 560);

    // Opening: the folders, the dates of today without ticks, and every note.
    buildTree();
    for (CheckedDateEdit* box : {DTPicker_Begin, DTPicker_End}) {
        box->setDate(Clock::today());
        box->setChecked(false);
    }
    selectFolder(-1);
}

TFManNotes::~TFManNotes() = default;

// Reads the folders again and makes all tree items anew. clear() destroys the old items, m_root
// among them, so no item pointer may be kept across this call. m_folderId is not touched here:
// callers follow up with selectFolder() to bring it in line with the new tree.
void TFManNotes::buildTree()
{
    tvNotes->clear();
    m_root = new QTreeWidgetItem(tvNotes, {QStringLiteral("我的记事本")});
    // Marks the root with the value that selectFolder() and folderOf() use for "no folder".
    m_root->setData(0, Qt::UserRole, -1);
    m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    QString error;
    for (const Notebook::Folder& f : Notebook::folders(db(), &error)) {
        auto* item = new QTreeWidgetItem(m_root, {f.name});
        item->setData(0, Qt::UserRole, f.id);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
    tvNotes->expandAll();
    // The message comes last, when the tree already has its root, so the window can be used behind
    // it even if the folders could not be read.
    if (!error.isEmpty())
        Msg::error(error);
}

// Starts from the root and replaces it when a child has the wanted key. With folders 3 and 7,
// selectFolder(7) chooses the second one, while -1, or the key of a folder deleted meanwhile, ends
// on the root.
void TFManNotes::selectFolder(int folderId)
{
    QTreeWidgetItem* item = m_root;
    for (int i = 0; i < m_root->childCount(); ++i) {
        if (folderOf(m_root->child(i)) == folderId)
            item = m_root->child(i);
    }
    tvNotes->setCurrentItem(item);
    // Setting the current item does not raise itemClicked, so the notes are listed by a direct
    // call. This also reloads the list when the item was current already.
    treeClicked();
}

void TFManNotes::treeClicked()
{
    QTreeWidgetItem* item = tvNotes->currentItem();
    // The list below depends on this value, and so does appendClick(), which puts a new note into
    // this folder.
    m_folderId = item && item != m_root ? folderOf(item) : -1;
    const Notebook::Statement s = Notebook::notesOf(m_folderId);
    listNotes(s.sql, s.values);
}

// Runs a statement in the grid, then sets the count, the current row and the commands. With
// keepNote above 0 the row of that note becomes current: if note 42 is now in row 5, row 5 is
// chosen, and if it is no longer in the list, row 0. An empty list has no current row (-1).
void TFManNotes::listNotes(const QString& sql, const QVariantList& values, int keepNote)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->setQuery(db(), sql, values, QStringLiteral("NotesDesId"));
    // The key columns are hidden from the user but remain in the model, where editClick() and
    // deleteClick() read NotesDesId.
    for (const QString field : {"NotesDesId", "NotesTypeId"})
        DBGE_Notes->setColumnHidden(field, true);
    lblCount->setText(QString::number(m_model->rowCount()));
    int row = m_model->rowCount() > 0 ? 0 : -1;
    if (keepNote > 0) {
        const int found = m_model->findRow(QStringLiteral("NotesDesId"), keepNote);
        if (found >= 0)
            row = found;
    }
    // The row becomes current without being selected: NoUpdate leaves the selection just cleared
    // as it is. The index is put in the first visible column, as the key columns are hidden.
    DBGE_Notes->view()->clearSelection();
    if (row >= 0) {
        DBGE_Notes->view()->selectionModel()->setCurrentIndex(
            m_model->index(row, DBGE_Notes->visibleColumns().value(0, 0)), QItemSelectionModel::NoUpdate);
    }
    // The wait cursor is taken off before the error box below opens, or it would stay over the box
    // while the user has to answer it.
    QApplication::restoreOverrideCursor();
    updateCommands();
    if (!ok)
        Msg::error(m_model->lastError());
}

// Note commands need at least one row, folder commands a real folder, so the root and an empty
// choice disable them. Both menus and listNotes() call this, which requires that buildTree() has
// set m_root.
void TFManNotes::updateCommands()
{
    const bool rows = m_model->rowCount() > 0;
    N_Edit->setEnabled(rows);
    N_Delete->setEnabled(rows);
    N_Export->setEnabled(rows);
    QTreeWidgetItem* item = tvNotes->currentItem();
    const bool folder = m_root->childCount() > 0 && item && item != m_root;
    N_DeleteFolder->setEnabled(folder);
    N_EditFolder->setEnabled(folder);
}

void TFManNotes::findClick()
{
    // An unticked date is passed as a null QDate, meaning no limit on that side. The folder is not
    // part of the search and m_folderId stays unchanged, so a note added from the results still
    // goes into the folder chosen in the tree.
    const Notebook::Statement s = Notebook::search(DTPicker_Begin->isChecked() ? DTPicker_Begin->date() : QDate(),
        DTPicker_End->isChecked() ? DTPicker_End->date() : QDate(), edtText->text());
    listNotes(s.sql, s.values);
}

void TFManNotes::appendClick()
{
    // A note must belong to a folder. Having no folders at all and having none chosen get
    // different messages, because the user has to do different things about them.
    if (m_root->childCount() == 0) {
        Msg::warning(QStringLiteral("请先建立记事文件夹！"));
        tvNotes->setFocus();
        return;
    }
    if (m_folderId < 0) {
        Msg::warning(QStringLiteral("请选择记事文件夹！"));
        tvNotes->setFocus();
        return;
    }
    auto* editor = new TFEditNotesDes(this);
    FEditNotesDes = editor;
    editor->setWindowTitle(QStringLiteral("编辑记事内容"));
    editor->setNotesType(m_folderId);
    editor->BB_appendClick();
    // Runs the statement now in the model with its bound values, so the folder or search on show
    // is refreshed and not replaced by another list.
    if (editor->ShowModal() == mrOk)
        listNotes(m_model->selectText(), m_model->boundValues());
}

void TFManNotes::editClick()
{
    const int row = DBGE_Notes->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The key is taken before the editor opens: the row number is worth nothing once the list is
    // reloaded, while the key finds the note again.
    const int id = m_model->value(row, QStringLiteral("NotesDesId")).toInt();
    auto* editor = new TFEditNotesDes(this);
    FEditNotesDes = editor;
    editor->setWindowTitle(QStringLiteral("编辑记事内容"));
    if (!editor->EditState(QString::number(id))) {
        // The editor was not shown, so it is deleted here by hand; after ShowModal() this method
        // leaves it alone.
        delete editor;
        return;
    }
    if (editor->ShowModal() == mrOk)
        listNotes(m_model->selectText(), m_model->boundValues(), id);
}

void TFManNotes::deleteClick()
{
    DBGE_Notes->view()->setFocus();
    const int row = DBGE_Notes->currentRow();
    // The row is checked against the model as well, since the button can be pressed with an empty
    // list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    QString error;
    if (!Notebook::deleteNote(db(), m_model->value(row, QStringLiteral("NotesDesId")).toInt(), &error)) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    }
    listNotes(m_model->selectText(), m_model->boundValues());
    // The reload made row 0 current; this returns to the old position. If row 4 of five was
    // deleted, qMin(4, 3) chooses the new last row 3; if the only row was deleted, the result is
    // -1.
    DBGE_Notes->setCurrentRow(qMin(row, m_model->rowCount() - 1));
}

void TFManNotes::exportClick()
{
    FollowupLists::exportGrid(
        this, DBGE_Notes, QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"), false);
}

void TFManNotes::addFolderClick()
{
    auto* editor = new TFEditNotesType(this);
    FEditNotesType = editor;
    editor->BB_appendClick();
    if (editor->ShowModal() != mrOk)
        return;
    // The tree is made anew to show the new folder, and the root becomes the chosen node, which
    // lists all notes again.
    buildTree();
    tvNotes->setFocus();
    selectFolder(-1);
}

void TFManNotes::deleteFolderClick()
{
    QTreeWidgetItem* item = tvNotes->currentItem();
    if (!item || item == m_root)
        return;
    // Key and name are read from the item while it still exists; it is destroyed further down once
    // the database has let the folder go.
    const int folderId = folderOf(item);
    if (!Msg::question(QStringLiteral("确定要删除类别：") + item->text(0) + QStringLiteral("　吗？")))
        return;
    QString error;
    // A folder that still has notes is refused, and the tree stays as it is. In the failed case,
    // too, the item remains, so the tree does not drop a folder that the database still has.
    switch (Notebook::deleteFolder(db(), folderId, &error)) {
    case Notebook::FolderDelete::HasNotes:
        Msg::warning(QStringLiteral("该文件夹下已经有内容，不能删除！"));
        return;
    case Notebook::FolderDelete::Failed:
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + error);
        return;
    case Notebook::FolderDelete::Deleted:
        break;
    }
    // Deleting the item takes it out of the tree without reading the folders again. It was the
    // current item, so a new one has to be chosen right after, which also resets m_folderId.
    delete item;
    tvNotes->setFocus();
    selectFolder(-1);
    Msg::info(QStringLiteral("删除完成。"));
}

void TFManNotes::editFolderClick()
{
    QTreeWidgetItem* item = tvNotes->currentItem();
    if (!item || item == m_root)
        return;
    // buildTree() below destroys the item, so from here on the folder is known by its key alone.
    const int folderId = folderOf(item);
    auto* editor = new TFEditNotesType(this);
    FEditNotesType = editor;
    if (!editor->EditState(QString::number(folderId))) {
        // The editor could not load the folder, which is taken to mean that it is gone. The tree
        // is read again so that the dead node disappears.
        delete editor;
        Msg::warning(QStringLiteral("这个文件夹已被删除。"));
        buildTree();
        selectFolder(-1);
        return;
    }
    if (editor->ShowModal() != mrOk)
        return;
    // The same folder stays chosen, under its new name.
    buildTree();
    tvNotes->setFocus();
    selectFolder(folderId);
}

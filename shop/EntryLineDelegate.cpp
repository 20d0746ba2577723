/*
 * Edits each cell in a frameless line edit and remembers the newest one from createEditor to
 * destroyEditor, so that callers can settle it through the delegate's own commit and close
 * signals.
 */
#include "shop/EntryLineDelegate.h"

#include <QLineEdit>

void EntryLineDelegate::dropEmptyEditor()
{
    auto* editor = qobject_cast<QLineEdit*>(openEditor());
    if (editor && editor->isVisible() && editor->text().isEmpty())
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool EntryLineDelegate::commitOpenEditor()
{
    QWidget* editor = openEditor();
    // An editor that is still remembered but already hidden counts as closed.
    if (!editor || !editor->isVisible())
        return false;
    // The text must be written first, as closing lets the view release the editor.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

QWidget* EntryLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    m_open = editor;
    return editor;
}

void EntryLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void EntryLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void EntryLineDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // A newer editor may already be remembered when an older one is destroyed.
    if (m_open == editor)
        m_open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

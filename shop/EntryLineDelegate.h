#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

/**
 * The cell editors of an entry window's lines grid (sale, purchase): every cell edits as text, as the model reads
 * numbers by its own rules (keeping every decimal typed), and the editor open now is known, so that a scan or a
 * command can settle it first.
 */
class EntryLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* openEditor() const { return m_open; }

    /// Before a scan: the burst's first key may have opened a cell editor, and the backspace emptied it again; such
    /// an editor closes without writing.
    void dropEmptyEditor();
    /// An open cell editor writes its text and closes, as when the user leaves the cell; false when none was open.
    bool commitOpenEditor();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

private:
    mutable QPointer<QWidget> m_open;
};

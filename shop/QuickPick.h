#pragma once

#include "platform/FormBase.h"

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QTableView;

/**
 * The common part of the quick pick windows: a box for part of a number or of pinyin initials, the list of the
 * matches and their count. Enter or Down in the box moves to the list; Enter or a double click there takes the
 * current row. A subclass holds the model of what is picked.
 */
class QuickPickForm : public FormBase
{
    Q_OBJECT
public:
    ~QuickPickForm() override;

    /// The id of the current match, -1 when there is none.
    int GetSelectID() const;
    /// The box's text changed: the matches are those containing it.
    void filterChanged(const QString& text);

    QTableView* grid() const { return m_grid; }

protected:
    QuickPickForm(QWidget* owner, const QString& objectName, const QString& title, const QString& hint, QSize size);

    /// Shows the subclass's loaded model in the list, on its first match.
    void showModel(QAbstractItemModel* model);
    /// Keeps the matches of `text`.
    virtual void applyFilter(const QString& text) = 0;
    /// The id of a row of the matches, -1 when there is none.
    virtual int idAt(int row) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();
    void choose();

    QLineEdit* edtPY = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* lblCount = nullptr;
};

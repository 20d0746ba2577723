#pragma once

#include "core/logic/QuickSearch.h"

#include <QObject>
#include <QPointer>

class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;

/**
 * The main window's quick search: the box `edtPY` searches the customers as the user types and drops down the
 * hits under it (`PQuickAll`: the grid `DBGridEh1` and the count `lblCount`); Enter or a double click opens the
 * customer's card. Six seconds without typing or grid activity empty the box.
 */
class QuickSearchBox : public QObject
{
    Q_OBJECT
public:
    /// `window` holds the drop-down; `edit` is the box, `clear` its clear button.
    QuickSearchBox(QWidget* window, QLineEdit* edit, QToolButton* clear);

    static constexpr int kHideMs = 6000;

    QFrame* panel() const { return PQuickAll; }
    QTableView* grid() const { return DBGridEh1; }
    QLabel* countLabel() const { return lblCount; }
    QTimer* hideTimer() const { return TmrHide; }
    const QuickSearchModel* hits() const { return m_model; }
    /// Reads the customers again (the box's "Reload").
    void reload();
    /// Opens the card of the current hit.
    void openCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void showPanel(bool shown);
    void placePanel();
    void restartTimer();
    void hideTimeout();

    QWidget* m_window;
    QLineEdit* edtPY;
    QToolButton* imclear;
    QFrame* PQuickAll;
    QTableView* DBGridEh1;
    QLabel* lblCount;
    QTimer* TmrHide;
    QuickSearchCache m_cache;
    QuickSearchModel* m_model;
};

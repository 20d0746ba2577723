#pragma once

#include "core/logic/QuickSearch.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class WorkerJob;

/**
 * The main window's quick search: the box `edtPY` searches the customers as the user types and drops down the
 * hits under it (`PQuickAll`: the grid `DBGridEh1` and the count `lblCount`); Enter or a double click opens the
 * customer's card. Six seconds without typing or grid activity empty the box.
 *
 * The copy it searches is read on a worker with its own connection (once the main window is up, and again when
 * other connections wrote): no key waits for it. Meanwhile a key searches the copy there is, and the hits follow
 * when the new copy arrives.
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
    /// Reads the customers again, on a worker (the box's "Reload"; the main window's start).
    void reload();
    /// True while a copy of the customers is being read.
    bool isReading() const { return m_reading != nullptr; }
    /// Opens the card of the current hit.
    void openCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// A copy of the customers was read (or could not be), and the hits follow it.
    void copyRead(bool ok);

private:
    /// Brings the copy up to the table: the rows written on the window's connection at once, a new copy on a worker.
    void followTable();
    void copyArrived(int generation, bool ok, const QString& error);
    void search(const QString& text);
    void showPanel(bool shown);
    void placePanel();
    void fitColumns();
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
    WorkerJob* m_reading = nullptr;
    std::shared_ptr<QuickSearchCache::Rows> m_read;
    int m_generation = 0; // a copy read for an earlier database is dropped
    int m_panelWidth;
};

#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class PendingReminderModel;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

/**
 * The pending-reminder window: the reminders that came due and are not yet handled, a row each (number,
 * subject, due text, kind, key, start), and the commands that handle, open, clear, postpone them or send
 * birthday texts. A window of its own (its own taskbar button); the rows are the calendar's pending list.
 *
 * It is never modal, so it blocks no window. Made while modal windows are open, it is owned by the newest of them
 * and so stays usable over them; a modal window opened later blocks it until the calendar makes it anew.
 */
class TFNoticeWin : public QWidget
{
    Q_OBJECT
public:
    explicit TFNoticeWin(PendingReminderModel* pending, QWidget* owner = nullptr);
    ~TFNoticeWin() override;
    TFNoticeWin(const TFNoticeWin&) = delete;
    TFNoticeWin& operator=(const TFNoticeWin&) = delete;

    /// Number of rows holding a reminder.
    int reminderCount() const;
    /// True once the grid holds the rows: the window is made and shown first, its rows come in a later event.
    bool rowsShown() const;
    /// Cell of grid row `row` (1 the first reminder).
    QString cell(int row, int column) const;
    /// Selects a row and shows its subject and start in the labels, as a click on it does.
    void selectAdvGridRow(int iRow);
    /// Grid rows (1 the first) selected, in grid order.
    QList<int> selectedRows() const;
    /// Clears the reminder of one grid row; false (the row stays, the reason shown) when it could not be cleared.
    bool clearEvent(int selectedRow);

    // Commands, as their buttons and menu run them.
    void BB_dealClick();
    void BB_OpenItemClick();
    void BB_clearClick();
    void BB_clearAllClick();
    void BB_pauseClick();
    void SnoozeComboChange();
    void AdvSG_noticeDblClick();
    void N_SendSmsClick();
    /// The chosen snooze time, in seconds.
    qint64 snoozeSeconds() const { return m_snoozeSeconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Gives the grid the pending rows, at once, and selects the row chosen meanwhile.
    void showRows();
    /// Takes the newest modal window open now as its owner (none: no owner).
    void followModalWindow();
    QString kindOf(int row) const;
    QString keyOf(int row) const;
    int currentRow() const;
    void rowSelected(int row);
    void updateCaption();
    /// Clears the reminders of these rows; the rows that could not be cleared stay, and the user is told why.
    void clearRows(const QList<int>& rows);
    void pendingEmptied();

    PendingReminderModel* m_pending = nullptr;
    QLabel* ST_subject = nullptr;
    QLabel* ST_beginTime = nullptr;
    QTableView* AdvSG_notice = nullptr;
    QPushButton* BB_clearAll = nullptr;
    QPushButton* BB_deal = nullptr;
    QPushButton* BB_OpenItem = nullptr;
    QPushButton* BB_clear = nullptr;
    QComboBox* SnoozeCombo = nullptr;
    QPushButton* BB_pause = nullptr;
    QAction* N_SendSms = nullptr;
    qint64 m_snoozeSeconds = 15 * 60;
    int m_rowToSelect = 0; // chosen before the grid holds the rows
    QPointer<QWidget> m_over; // the modal window it was made over
};

extern QPointer<TFNoticeWin> FNoticeWin;

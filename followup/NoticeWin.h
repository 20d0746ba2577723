#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTableWidget;

/**
 * The pending-reminder window: the reminders that came due and are not yet handled. Row 1 is the
 * first reminder; cells 0 to 5 are the event number, subject, due text, kind, key and start.
 */
class TFNoticeWin : public QWidget
{
    Q_OBJECT
public:
    explicit TFNoticeWin(QWidget* owner = nullptr);
    ~TFNoticeWin() override;
    TFNoticeWin(const TFNoticeWin&) = delete;
    TFNoticeWin& operator=(const TFNoticeWin&) = delete;

    /// Fills rows 1 to n and drops the rows after n; the grid keeps one empty row when there is none.
    void setReminderRows(const QList<QStringList>& rows);
    /// Number of rows holding a reminder.
    int reminderCount() const;
    /// Cell of grid row `row` (1 the first reminder).
    QString cell(int row, int column) const;
    /// Selects a row and shows its subject and start in the labels.
    void selectAdvGridRow(int iRow);

private:
    QLabel* ST_subject = nullptr;
    QLabel* ST_beginTime = nullptr;
    QTableWidget* AdvSG_notice = nullptr;
};

extern QPointer<TFNoticeWin> FNoticeWin;

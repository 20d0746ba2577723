#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

/** A date edit with a check box in front: the date counts only while the box is ticked. */
class CheckedDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit CheckedDateEdit(QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QDate date() const;
    /// Shows a date; no edited signal.
    void setDate(const QDate& date);

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

signals:
    /// The user settled on another date: a day picked from the calendar drop-down, or a date typed and finished
    /// (Enter, or the focus left the box). Opening the drop-down is no end of editing: the old date is not told.
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hookCalendar();
    bool calendarOpen() const;
    void settle();

    QCheckBox* m_check;
    QDateEdit* m_edit;
    QDate m_settled; // the date as last set or told
    bool m_calendarHooked = false;
};

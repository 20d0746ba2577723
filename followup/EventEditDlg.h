#pragma once

#include "followup/logic/CalendarStore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

/** The calendar's event dialog: subject, times, alarm and category of one event, in 24-hour times. */
class TDlgEventEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgEventEdit(QWidget* parent = nullptr);
    ~TDlgEventEdit() override;
    TDlgEventEdit(const TDlgEventEdit&) = delete;
    TDlgEventEdit& operator=(const TDlgEventEdit&) = delete;

    /// Shows the event; on OK the event takes the edited values and the result is true.
    bool Execute(CalendarEvent& event);

    void load(const CalendarEvent& event);
    /// The edited values written into an event; false (and nothing written) when the end is not after the start.
    bool store(CalendarEvent& event) const;
    /// Only the alarm may change (a reminder that belongs to a record keeps its subject and times).
    void setOnlyAlarm(bool onlyAlarm);

private:
    QLineEdit* edtDescription = nullptr;
    QDateTimeEdit* dtStart = nullptr;
    QDateTimeEdit* dtEnd = nullptr;
    QCheckBox* chkAllDay = nullptr;
    QCheckBox* chkAlarmSet = nullptr;
    QSpinBox* spnAlarmAdv = nullptr;
    QComboBox* cbbAlarmAdvType = nullptr;
    QComboBox* cbbCategory = nullptr;
    QPlainTextEdit* memNote = nullptr;
};

#pragma once

#include "platform/FormBase.h"

#include <QDate>

class CheckedDateEdit;
class QPushButton;

/** "请选择日期": the period of a download from a phone; either day may stay empty. */
class TFSelectDownDate : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectDownDate(QWidget* owner = nullptr);
    ~TFSelectDownDate() override;

    /// The chosen days; invalid for a box left empty.
    QDate beginDate() const;
    QDate endDate() const;
    void setPeriod(const QDate& begin, const QDate& end);

    /// "今年", "本月", "本周", "今天": both days set and the window closed with OK.
    void thisYearClick();
    void thisMonthClick();
    void thisWeekClick();
    void todayClick();

    CheckedDateEdit* dtpBegin = nullptr;
    CheckedDateEdit* dtpEnd = nullptr;
    QPushButton* BB_Ok = nullptr;
    QPushButton* BB_Cancel = nullptr;

private:
    void choose(const QDate& begin, const QDate& end);
};

#pragma once

#include "followup/logic/LunarCalendar.h"
#include "platform/FormBase.h"

#include <QDate>
#include <QPointer>

#include <functional>

class DateTimeBox;
class DropDownList;
class LunarLists;
class QLabel;
class QPushButton;
class TYueCalendar;

/**
 * The perpetual calendar "万年历": a large lunar month calendar, quick entry of a solar or a lunar date, and the
 * lunar date, stem-branch names, star sign and festivals of the chosen day. As a date picker it hands the date
 * back to the window that opened it.
 */
class TFCnCal : public FormBase
{
    Q_OBJECT
public:
    explicit TFCnCal(QWidget* owner = nullptr);
    ~TFCnCal() override;

    /// Puts a date into the date box; the calendar and the panel follow.
    void setNowDate(const QDate& nowDate);
    /// Makes the window a date picker: "返回日期" is shown and hands the date to `handBack`.
    void setReturnTo(std::function<void(const QDate&)> handBack);
    /// "返回日期": the date goes back and the window closes with OK; an empty date box is refused.
    void btnReturnClick();

    QDate shownDate() const;
    TYueCalendar* calendar() const { return CnBirth; }

    /// The earliest and latest days the calendar knows.
    static QDate firstDay() { return QDate(1900, 1, 1); }
    static QDate lastDay() { return QDate(2100, 12, 31); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dateEdited();
    void calendarChanged();
    void fillPanel(const QDate& date);
    void lunarChosen(const THzDate& date);

    TYueCalendar* CnBirth = nullptr;
    DateTimeBox* cxDE_Birth = nullptr;
    DropDownList* cbbHzYear = nullptr;
    DropDownList* cbbHzMonth = nullptr;
    DropDownList* cbbHZDay = nullptr;
    LunarLists* m_lunarLists = nullptr;
    QLabel* lblNZ = nullptr;
    QLabel* lblGZ = nullptr;
    QLabel* lblStar = nullptr;
    QLabel* lblFest = nullptr;
    QPushButton* btnReturn = nullptr;
    QPushButton* btnClose = nullptr;
    std::function<void(const QDate&)> m_handBack;
    bool m_doing = false;
};

extern QPointer<TFCnCal> FCnCal;

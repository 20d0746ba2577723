#pragma once

#include "followup/logic/LunarCalendar.h"

#include <QComboBox>
#include <QObject>

/**
 * A drop-down list that says when its list closed: after the item picked there (by mouse or Enter) is its current
 * item, since the list hides before the pick is set.
 */
class DropDownList : public QComboBox
{
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);
    void hidePopup() override;

signals:
    void listClosed();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_closing = false;
};

/**
 * The three lists of a lunar date (year 1901 to 2099, month 1 to 12, day 1 to 30) of a window. A value the user
 * changes while the window is visible counts once one of the lists closes (or loses the focus), or before the
 * window uses the date: a valid lunar date is handed on as `chosen`, one that does not exist as `invalid`, after
 * which the lists show again the date last shown.
 */
class LunarLists : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstYear = 1901;
    static constexpr int kLastYear = 2099;

    LunarLists(QWidget* window, DropDownList* year, DropDownList* month, DropDownList* day);

    /// Shows a lunar date (none: the lists empty) without counting as a change, dropping one not yet handed on.
    void show(const THzDate& date);
    /// Forgets a change not yet handed on (the window is shown anew).
    void clearChanged() { m_changed = false; }
    /// The date the lists hold (not a leap month); empty when one of them holds none.
    THzDate value() const;
    /// Hands on a change not yet handed on (a save while a list still has the focus); false when the lists hold a
    /// date that does not exist (said through `invalid`).
    bool applyChange();

signals:
    void chosen(const THzDate& date);
    void invalid(const THzDate& date);

private:
    void closed();

    QWidget* m_window;
    DropDownList* m_year;
    DropDownList* m_month;
    DropDownList* m_day;
    THzDate m_shown; // the date last shown, which a refused change goes back to
    bool m_changed = false;
    bool m_showing = false;
};

#include "followup/LunarLists.h"

#include <QAbstractItemView>

#include <utility>

DropDownList::DropDownList(QWidget* parent)
    : QComboBox(parent)
{
    // A pick in the list is set after the list hid: it is told with the pick.
    connect(this, &QComboBox::activated, this, [this] {
        if (std::exchange(m_closing, false))
            emit listClosed();
    });
}

void DropDownList::hidePopup()
{
    QComboBox::hidePopup();
    // A list closed without a pick (Esc, a click elsewhere) is told once the event that closed it is done.
    m_closing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(m_closing, false))
                emit listClosed();
        },
        Qt::QueuedConnection);
}

void DropDownList::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // The list's own drop-down takes the focus while it is open: that is no leaving.
    if (!view()->isVisible())
        emit listClosed();
}

LunarLists::LunarLists(QWidget* window, DropDownList* year, DropDownList* month, DropDownList* day)
    : QObject(window)
    , m_window(window)
    , m_year(year)
    , m_month(month)
    , m_day(day)
{
    for (int y = kFirstYear; y <= kLastYear; ++y)
        year->addItem(QString::number(y));
    for (int m = 1; m <= 12; ++m)
        month->addItem(QString::number(m));
    for (int d = 1; d <= 30; ++d)
        day->addItem(QString::number(d));
    for (DropDownList* list : {year, month, day}) {
        list->setCurrentIndex(-1);
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_showing && m_window->isVisible())
                m_changed = true;
        });
        connect(list, &DropDownList::listClosed, this, &LunarLists::closed);
    }
}

void LunarLists::show(const THzDate& date)
{
    m_shown = date;
    m_showing = true;
    const bool inLists = !date.isEmpty() && date.Year >= kFirstYear && date.Year <= kLastYear;
    m_year->setCurrentIndex(inLists ? date.Year - kFirstYear : -1);
    m_month->setCurrentIndex(inLists ? date.Month - 1 : -1);
    m_day->setCurrentIndex(inLists ? date.Day - 1 : -1);
    m_showing = false;
    // The lists show this date now: a change the user had not finished is gone with it.
    m_changed = false;
}

THzDate LunarLists::value() const
{
    if (m_year->currentIndex() < 0 || m_month->currentIndex() < 0 || m_day->currentIndex() < 0)
        return {};
    return THzDate {m_year->currentIndex() + kFirstYear, m_month->currentIndex() + 1, m_day->currentIndex() + 1, false};
}

void LunarLists::closed()
{
    applyChange();
}

bool LunarLists::applyChange()
{
    if (!m_changed)
        return true;
    const THzDate date = value();
    if (date.isEmpty())
        return true;
    m_changed = false;
    if (!LunarCalendar::ChkHzDate(date)) {
        emit invalid(date);
        show(m_shown);
        return false;
    }
    emit chosen(date);
    return true;
}

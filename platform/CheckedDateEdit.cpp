#include "platform/CheckedDateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>

CheckedDateEdit::CheckedDateEdit(QWidget* parent)
    : QWidget(parent)
    , m_check(new QCheckBox(this))
    , m_edit(new QDateEdit(this))
{
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_edit->setEnabled(false);
    m_settled = m_edit->date();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    connect(m_check, &QCheckBox::toggled, m_edit, &QWidget::setEnabled);
    // The edit's focus leaves when its drop-down opens: that end of editing carries the old date and is passed
    // over; the pick itself is told when the calendar reports it.
    connect(m_edit, &QDateTimeEdit::editingFinished, this, &CheckedDateEdit::settle);
    // The drop-down's calendar is made when a click or a key may open it, not with the window (it costs more
    // than the rest of the box).
    m_edit->installEventFilter(this);
}

bool CheckedDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && !m_calendarHooked
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::KeyPress))
        hookCalendar();
    return QWidget::eventFilter(watched, event);
}

void CheckedDateEdit::hookCalendar()
{
    m_calendarHooked = true;
    // Asking for the calendar makes the drop-down, whose own connections come first: by the time these run the
    // edit holds the picked day and the drop-down is closed.
    QCalendarWidget* calendar = m_edit->calendarWidget();
    connect(calendar, &QCalendarWidget::clicked, this, &CheckedDateEdit::settle);
    connect(calendar, &QCalendarWidget::activated, this, &CheckedDateEdit::settle);
}

bool CheckedDateEdit::isChecked() const
{
    return m_check->isChecked();
}

void CheckedDateEdit::setChecked(bool checked)
{
    m_check->setChecked(checked);
}

QDate CheckedDateEdit::date() const
{
    return m_edit->date();
}

void CheckedDateEdit::setDate(const QDate& date)
{
    m_edit->setDate(date);
    m_settled = m_edit->date();
}

bool CheckedDateEdit::calendarOpen() const
{
    for (QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget()) {
        if (w == m_edit)
            return true;
    }
    return false;
}

void CheckedDateEdit::settle()
{
    if (calendarOpen() || m_edit->date() == m_settled)
        return;
    m_settled = m_edit->date();
    emit edited();
}

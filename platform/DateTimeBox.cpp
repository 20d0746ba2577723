#include "platform/DateTimeBox.h"

#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

DateTimeBox::DateTimeBox(QWidget* parent, Mode mode)
    : QWidget(parent)
    , m_mode(mode)
    , m_edit(new QLineEdit(this))
    , m_pick(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("edit"));
    m_pick->setObjectName(QStringLiteral("pick"));
    m_pick->setText(QStringLiteral("…"));
    m_pick->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_pick);
    setFocusProxy(m_edit);
    // A value counts once it is typed in full: half-typed text is no date to act on.
    connect(m_edit, &QLineEdit::editingFinished, this, &DateTimeBox::textFinished);
    connect(m_pick, &QToolButton::clicked, this, &DateTimeBox::pickDay);
}

DateTimeBox::~DateTimeBox()
{
    // The edit loses the focus while the box is being destroyed: its editing is over, and nothing of the box is
    // left to hear of it.
    m_edit->disconnect(this);
}

void DateTimeBox::setMode(Mode mode)
{
    const QDateTime value = dateTime();
    m_mode = mode;
    setDateTime(value);
}

QDateTime DateTimeBox::dateTime() const
{
    const QDateTime value = DbDates::parse(m_edit->text());
    if (!value.isValid() || m_mode == Mode::DateTime)
        return value;
    return QDateTime(value.date(), QTime(0, 0));
}

void DateTimeBox::setDateTime(const QDateTime& value)
{
    m_edit->setText(format(value));
    m_committed = m_edit->text();
}

void DateTimeBox::textFinished()
{
    if (m_edit->text() == m_committed)
        return;
    m_committed = m_edit->text();
    emit edited();
}

QString DateTimeBox::text() const
{
    return m_edit->text();
}

QString DateTimeBox::format(const QDateTime& value) const
{
    if (!value.isValid())
        return {};
    const QString day = value.date().toString(ShortDateFormat::get());
    return m_mode == Mode::Date ? day : day + value.time().toString(QStringLiteral(" HH:mm:ss"));
}

void DateTimeBox::pickDay()
{
    QMenu menu(this);
    auto* calendar = new QCalendarWidget(&menu);
    const QDateTime current = dateTime();
    if (current.isValid())
        calendar->setSelectedDate(current.date());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    connect(calendar, &QCalendarWidget::clicked, &menu, [&](const QDate& day) {
        // A picked day keeps the time already there.
        setDateTime(QDateTime(day, current.isValid() ? current.time() : QTime(0, 0)));
        menu.close();
        emit edited();
    });
    menu.exec(m_pick->mapToGlobal(QPoint(0, m_pick->height())));
}

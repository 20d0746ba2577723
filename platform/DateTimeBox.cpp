#include "platform/DateTimeBox.h"

#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>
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
    fitWidth();
}

void DateTimeBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitWidth();
}

void DateTimeBox::fitWidth()
{
    // The widest value of the mode, in the user's date format, shows whole: no year cut off at the left.
    QString widest = format(QDateTime(QDate(2000, 12, 28), QTime(20, 0)));
    const QFontMetrics metrics = m_edit->fontMetrics();
    QChar digit = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(digit))
            digit = QLatin1Char(c);
    }
    for (QChar& c : widest) {
        if (c.isDigit())
            c = digit;
    }
    // The line edit keeps 2 pixels on either side of its text, and room for the cursor.
    const QMargins margins = m_edit->textMargins();
    const int text = metrics.horizontalAdvance(widest) + 4 + 1 + margins.left() + margins.right();
    QStyleOptionFrame option;
    option.initFrom(m_edit);
    option.lineWidth
        = m_edit->hasFrame() ? m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_edit) : 0;
    m_edit->setMinimumWidth(
        m_edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), m_edit).width());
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
    fitWidth();
}

QDateTime DateTimeBox::dateTime() const
{
    const QDateTime value = DbDates::parse(m_edit->text());
    if (!value.isValid() || m_mode == Mode::DateTime)
        return value;
    return DbDates::local(value.date(), QTime(0, 0));
}

void DateTimeBox::setDateTime(const QDateTime& value)
{
    m_edit->setText(format(value));
    m_committed = m_edit->text();
}

void DateTimeBox::textFinished()
{
    // The text loses the focus to the drop-down when it opens: what the user then picks is the value, not the
    // text left behind.
    for (QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget()) {
        if (w == this)
            return;
    }
    // A date typed in another form ("2024-09-17") is written as the program writes dates, as a picked one is.
    const QDateTime typed = dateTime();
    if (typed.isValid() && DbDates::parse(format(typed)) == typed)
        m_edit->setText(format(typed));
    if (m_edit->text() == m_committed)
        return;
    m_committed = m_edit->text();
    emit edited();
}

void DateTimeBox::setDateRange(const QDate& minimum, const QDate& maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

bool DateTimeBox::isInRange(const QDate& date) const
{
    return date.isValid() && (!m_minimum.isValid() || date >= m_minimum) && (!m_maximum.isValid() || date <= m_maximum);
}

QString DateTimeBox::text() const
{
    return m_edit->text();
}

QString DateTimeBox::format(const QDateTime& value) const
{
    // A day whose midnight the clocks skipped is shown all the same.
    const QDateTime shown = DbDates::reading(value);
    if (!shown.isValid())
        return {};
    const QString day = shown.date().toString(ShortDateFormat::get());
    return m_mode == Mode::Date ? day : day + shown.time().toString(QStringLiteral(" HH:mm:ss"));
}

void DateTimeBox::pickDay()
{
    QMenu menu(this);
    auto* calendar = new QCalendarWidget(&menu);
    const QDateTime current = dateTime();
    if (m_minimum.isValid() && m_maximum.isValid())
        calendar->setDateRange(m_minimum, m_maximum);
    if (current.isValid())
        calendar->setSelectedDate(current.date());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    const auto picked = [&](const QDate& day) {
        // A picked day keeps the time already there.
        const QString before = m_committed;
        setDateTime(DbDates::local(day, current.isValid() ? current.time() : QTime(0, 0)));
        menu.close();
        if (m_committed != before)
            emit edited();
    };
    connect(calendar, &QCalendarWidget::clicked, &menu, picked);
    connect(calendar, &QCalendarWidget::activated, &menu, picked);
    menu.exec(m_pick->mapToGlobal(QPoint(0, m_pick->height())));
}

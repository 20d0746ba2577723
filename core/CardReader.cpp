#include "core/CardReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

CardReader::CardReader(QWidget* window, std::function<void(const QString&)> found)
    : QObject(window)
    , m_window(window)
    , m_found(std::move(found))
    , m_clock(&monotonicMs)
{
    qApp->installEventFilter(this);
}

CardReader::~CardReader()
{
    qApp->removeEventFilter(this);
}

bool CardReader::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::InputMethod) || !m_window || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return false;
    // A key travels from the focused control up to the window: it is read once, where it starts.
    QWidget* first = QApplication::focusWidget();
    if (first ? widget != first : widget != m_window)
        return false;
    if (type == QEvent::InputMethod) {
        // Text from an input method (Chinese) never forms a burst.
        if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
            m_burst.clear();
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    QString text = key->text();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        text = QStringLiteral("\r");
    if (text.size() != 1)
        return false;
    const qint64 now = key->timestamp() ? qint64(key->timestamp()) : m_clock();
    if (m_burst.feed(text.at(0), now) != KeyBurst::Step::Ended)
        return false;
    const QString number = m_burst.take();
    if (number.size() > 1) {
        // After the key handling has returned, as the key's own handler would be done by then.
        QMetaObject::invokeMethod(
            this, [this, number] { m_found(number); }, Qt::QueuedConnection);
    }
    return true;
}

/*
 * Delays a task until a window has painted, using a helper object that filters the window's events
 * and deletes itself after running the task.
 */
#include "platform/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace AfterFirstPaint {

namespace {

class Waiter final : public QObject
{
public:
    Waiter(QWidget* window, std::function<void()> task, int afterPaintMs)
        : QObject(window)
        , m_task(std::move(task))
        , m_afterPaintMs(afterPaintMs)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each paint starts another timer; the first to fire wins, and fire() ignores the rest
        // because m_task is empty.
        if (event->type() == QEvent::Paint && watched == parent())
            QTimer::singleShot(m_afterPaintMs, this, &Waiter::fire);
        else if (event->type() == QEvent::Show && watched == parent())
            QTimer::singleShot(400, this, &Waiter::fire);
        return QObject::eventFilter(watched, event);
    }

private:
    void fire()
    {
        if (!m_task)
            return;
        parent()->removeEventFilter(this);
        // Moved to a local and run last, so the task may destroy the window, and this child with
        // it.
        const std::function<void()> task = std::exchange(m_task, nullptr);
        deleteLater();
        task();
    }

    std::function<void()> m_task;
    int m_afterPaintMs;
};

} // namespace

void run(QWidget* window, std::function<void()> task, int afterPaintMs)
{
    new Waiter(window, std::move(task), afterPaintMs);
}

} // namespace AfterFirstPaint

#include "platform/ModalPlacement.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins frameOf(const QWidget* w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

// A window manager's frame has a title bar.
bool framed(const QMargins& frame)
{
    return frame.top() > 0 && frame.left() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

} // namespace

namespace ModalPlacement {

bool keepAbove(QWidget* modal)
{
    if (modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const bool onTop = std::any_of(windows.cbegin(), windows.cend(), [modal](const QWidget* w) {
        return w != modal && w->isVisible() && !w->isMinimized() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    if (onTop)
        modal->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return onTop;
}

void keepOnScreen(QWidget* window)
{
    const QScreen* shownOn = window->screen();
    if (!shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    // The window manager's frame is known once it framed the window. Before that, the frame of a window of the program
    // already on the screen (one window manager frames them alike), else a title bar's worth.
    QMargins frame = frameOf(window);
    const bool known = framed(frame);
    if (!known) {
        frame = QMargins(4, 30, 4, 4);
        QList<const QWidget*> others {window->parentWidget() ? window->parentWidget()->window() : nullptr};
        for (const QWidget* w : QApplication::topLevelWidgets())
            others << w;
        for (const QWidget* w : std::as_const(others)) {
            if (w && w != window && w->isVisible() && framed(frameOf(w))) {
                frame = frameOf(w);
                break;
            }
        }
    }
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // A window too low for the lines its wrapped texts take at its width grows to them, as far as the screen allows.
    if (const QLayout* layout = window->layout(); layout && layout->hasHeightForWidth()) {
        const int needed = layout->totalMinimumHeightForWidth(window->width());
        if (needed > window->height())
            window->resize(window->width(), needed);
    }
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QRect outer = window->geometry().marginsAdded(frame);
    QPoint at = outer.topLeft();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    if (at == outer.topLeft())
        return;
    // Until the window manager has framed the window, a position is taken for its inside's: the frame goes above and
    // left of it.
    window->move(known ? at : at + QPoint(frame.left(), frame.top()));
}

} // namespace ModalPlacement

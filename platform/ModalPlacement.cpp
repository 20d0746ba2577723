#include "platform/ModalPlacement.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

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

} // namespace ModalPlacement

/*
 * Tells whether a window's activation or deactivation leaves a view's colours the same; other
 * events always give false.
 */
#include "platform/ActivationLook.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace ActivationLook {

bool changesNothing(const QWidget* view, const QEvent* event)
{
    return (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && view->palette().isEqual(QPalette::Active, QPalette::Inactive);
}

} // namespace ActivationLook

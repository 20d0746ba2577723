#pragma once

class QEvent;
class QWidget;

namespace ActivationLook {

/// A window's activation or deactivation that would repaint an item view for nothing: its palette draws an inactive
/// window as an active one. A view's viewportEvent passes such an event by, so a window coming up paints its grids
/// once, not again when the window manager hands it the focus.
bool changesNothing(const QWidget* view, const QEvent* event);

} // namespace ActivationLook

#pragma once

class QWidget;

namespace BackingStoreWarmup {

/// Makes the backing store of a window about to come on screen and has the system hand out its pages on a thread of
/// its own while the window manager maps the window. A new window's first paint otherwise spends most of its time
/// in page faults of that memory. The window thread waits for the thread before the first paint and before the window
/// is hidden or goes, so the memory is never read while it is painted or freed.
void start(QWidget* window);

} // namespace BackingStoreWarmup

#pragma once

#include <functional>

class QWidget;

namespace AfterFirstPaint {

/// Runs `task` once, a moment (`afterPaintMs`) after the window's first paint and what follows it (the window
/// manager's focus, a second expose), or 400 ms after the window is shown should that paint be late: work whose
/// answers would otherwise land while the window comes up. Nothing runs if the window goes first.
void run(QWidget* window, std::function<void()> task, int afterPaintMs = 150);

} // namespace AfterFirstPaint

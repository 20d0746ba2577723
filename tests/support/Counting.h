#pragma once

#include <QTest>

class QWidget;

/// Waits until no grid of a window counts any more (the reports its workers run have answered and filled the grids);
/// false when they still count after `timeoutMs`.
bool waitCounted(QWidget* window, int timeoutMs = 30000);

/// The window once its grids are filled; a test fails when they never are.
template<class Window> Window* counted(Window* window)
{
    if (!waitCounted(window))
        QTest::qFail("the window's lists were never filled", __FILE__, __LINE__);
    return window;
}

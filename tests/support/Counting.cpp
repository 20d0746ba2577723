/*
 * Polls a window's DataGrids until none is counting, finding them afresh each time; a window
 * without grids passes at once.
 */
#include "tests/support/Counting.h"

#include "platform/DataGrid.h"

#include <QTest>
#include <QWidget>

bool waitCounted(QWidget* window, int timeoutMs)
{
    const auto counting = [window] {
        const QList<DataGrid*> grids = window->findChildren<DataGrid*>();
        return std::any_of(grids.cbegin(), grids.cend(), [](const DataGrid* grid) { return grid->isCounting(); });
    };
    return QTest::qWaitFor([&] { return !counting(); }, timeoutMs);
}

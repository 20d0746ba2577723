#include "platform/GridReport.h"

#include "platform/DataGrid.h"
#include "platform/logic/MessageService.h"

#include <algorithm>

namespace {

// The reports of a window that count now: its cursor is busy while any does.
void countOn(QWidget* window, int change)
{
    const char* const kCounting = "countingReports";
    const int counting = std::max(0, window->property(kCounting).toInt() + change);
    window->setProperty(kCounting, counting);
    if (counting > 0)
        window->setCursor(Qt::BusyCursor);
    else
        window->unsetCursor();
}

} // namespace

GridReport::GridReport(DataGrid* grid, const QString& countingText)
    : QObject(grid)
    , m_grids {grid}
    , m_text(countingText)
{
    connect(&m_runner, &ReportRunner::failed, this, [](const QString& error) { Msg::error(error); });
    connect(&m_runner, &ReportRunner::done, this, [this] {
        end();
        emit filled();
    });
}

GridReport::~GridReport()
{
    // Gone with its grid (and window): nothing of them is touched here, the run only stops.
    m_runner.stop();
}

void GridReport::begin()
{
    for (DataGrid* grid : std::as_const(m_grids))
        grid->setCounting(true, m_text);
    if (!m_busy) {
        m_busy = true;
        countOn(m_grids.first()->window(), 1);
    }
}

void GridReport::end()
{
    for (DataGrid* grid : std::as_const(m_grids))
        grid->setCounting(false);
    if (m_busy) {
        m_busy = false;
        countOn(m_grids.first()->window(), -1);
    }
}

void GridReport::stop()
{
    m_runner.stop();
    end();
}

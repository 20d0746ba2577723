#pragma once

#include "platform/logic/ReportRunner.h"

#include <QList>
#include <QObject>
#include <QString>

class DataGrid;

/**
 * Fills a grid from a report run on a worker (ReportRunner): until the answer comes the grid says that it is counting
 * and its window shows the busy cursor (its commands still work); a new run drops the answer of the one before, and the
 * end of the grid stops the run. A worker that cannot open the database is told as a database error.
 */
class GridReport : public QObject
{
    Q_OBJECT
public:
    /// Made a child of the grid; `countingText` is the line shown over its rows meanwhile.
    explicit GridReport(DataGrid* grid, const QString& countingText = {});
    /// Another grid over the same rows (a second view of one model) that says so too.
    void addGrid(DataGrid* grid) { m_grids << grid; }
    ~GridReport() override;
    GridReport(const GridReport&) = delete;
    GridReport& operator=(const GridReport&) = delete;

    /// `count(db)` runs on the worker's connection to the file of `like`; `fill(answer)` on the window thread.
    template <typename Count, typename Fill>
    void run(const QSqlDatabase& like, Count count, Fill fill)
    {
        begin();
        m_runner.run(like, std::move(count), std::move(fill));
    }
    void stop();
    bool isCounting() const { return m_runner.isRunning(); }

signals:
    /// A run ended and its answer is in the grid (or its failure was told).
    void filled();

private:
    void begin();
    void end();

    QList<DataGrid*> m_grids;
    QString m_text;
    ReportRunner m_runner;
    bool m_busy = false;
};

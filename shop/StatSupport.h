#pragma once

#include "platform/logic/ReportRunner.h"
#include "shop/ChartModule.h"
#include "shop/logic/SalesStats.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class DataGrid;
class GridReport;
class PagedQueryModel;
class QGraphicsSimpleTextItem;
class QPainter;
class QPdfWriter;
class QPrinter;

/** The grid of a statistics window over its result: counted on a worker while the window answers, then paged, sorted
 * and summed on the window's connection from the rows the worker handed over, without running the statistics again. */
class StatList
{
public:
    StatList(QWidget* parent, const QString& prefix, const char* gridName);
    ~StatList();
    StatList(const StatList&) = delete;
    StatList& operator=(const StatList&) = delete;

    DataGrid* grid() const { return m_grid; }
    PagedQueryModel* model() const { return m_model; }

    /// Counts the statistics on a worker into the grid, in `order` (an ORDER BY of the result's columns). The rows of
    /// the run before go at once; `filled` runs once the new ones are in (false after the database's error was told).
    /// A run started before this one is dropped.
    void run(const SalesStats::Statement& statement, const QString& order, std::function<void(bool ok)> filled = {});
    bool isCounting() const;
    /// Columns of the result that every run keeps out of sight (keys the windows read but do not show).
    void setHiddenColumns(const QStringList& fields) { m_hidden = fields; }
    /// No rows (and zero footers); a run in hand is dropped.
    void clear();
    /// The first row of the result in another order, as its record's values by field; empty when there are no rows.
    QVariantMap first(const QString& order) const;
    /// Walks every row in the grid's order.
    bool forEach(const std::function<bool(const QVariantMap& row)>& visitor) const;
    QString tableName() const { return m_rows.table(); }
    bool isFilled() const { return m_rows.isAttached(); }

private:
    void fill(const ReportResult::Answer& answer, const QString& order, const std::function<void(bool)>& filled);

    ReportResult::Attached m_rows;
    QStringList m_hidden;
    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    GridReport* m_report = nullptr;
};

/** A bar or pie chart of labelled values: each bar in its own colour and marked with its value (two decimals), each
 * slice marked with its label and percentage; no legend, no value axis. Labels that do not fit beside each other
 * stand upright, so that every one reads whole. */
class StatChart : public QWidget
{
    Q_OBJECT
public:
    explicit StatChart(QWidget* parent = nullptr);
    ~StatChart() override;

    /// Replaces the chart's values (a null value draws no bar and counts 0 in the pie).
    void setData(const QStringList& labels, const QList<QVariant>& values);
    /// The chart over a list's rows: a label and a value field of each.
    void setData(const StatList& list, const QString& labelField, const QString& valueField);
    void setTitle(const QString& title);
    QString title() const;
    /// The pie in place of the bars.
    void setPie(bool pie);
    bool isPie() const { return m_pie; }
    QStringList labels() const { return m_labels; }
    QList<QVariant> values() const { return m_values; }
    /// What the pie says under it about the items it leaves out (a negative slice has no size); empty when none.
    QString note() const;

    /// The chart as a picture on the clipboard.
    void copyToClipboard();
    /// The chart on a printer's page, through the print preview.
    void printChart(const QString& title);
    /// Draws the chart into a rectangle of a painter (a printer's or a PDF's page).
    void paintOn(QPainter* painter, const QRectF& target);
    /// The value marks over the bars, as drawn (empty for the pie).
    QList<QGraphicsSimpleTextItem*> valueLabels() const;
    /// The chart itself; null when the charts cannot be drawn here.
    QChartView* view() const;

private:
    QStringList m_labels;
    QList<QVariant> m_values;
    bool m_pie = false;
    QString m_title;
    ChartModule::StatView* m_view = nullptr; // a child of this widget
};

/** A PDF of charts, one page each under its title, written page by page (nothing kept in memory but the page at hand).
 */
class ChartDocument
{
public:
    explicit ChartDocument(const QString& fileName);
    ~ChartDocument();
    ChartDocument(const ChartDocument&) = delete;
    ChartDocument& operator=(const ChartDocument&) = delete;

    /// False when the file cannot be written.
    bool isOpen() const;
    void addChart(StatChart* chart);
    /// Ends the document; false when writing failed.
    bool finish();
    int pages() const { return m_pages; }

private:
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
};

/** A printed report of our own: a title, heading lines, then groups of rows under their heading, each group with its
 * sums and the total of all groups at the end. Rows are fetched while the pages are laid out. */
struct StatReport
{
    struct Column
    {
        QString title;
        QString field;
        int decimals = -1; // -1: text; otherwise a number with that many decimals
        bool sum = false;
        qreal width = 1; // share of the page's width
    };
    QString title;
    QStringList headings;
    QList<Column> columns;
    /// Walks the groups: `group(name)` starts one (skipped for an empty name when there is only one group), `row`
    /// adds its rows.
    std::function<bool(
        const std::function<void(const QString&)>& group, const std::function<void(const QVariantMap&)>& row)>
        walk;

    /// Lays the report out on a printer's pages; false when its rows could not be read.
    bool print(QPrinter* printer) const;
    /// The print preview of the report under its title; false (after a message) when its rows could not be read.
    bool preview(QWidget* parent) const;
};

namespace StatText {
/// A number as the grids show money ("0.00"), empty for null.
QString money(const QVariant& value);
} // namespace StatText

#pragma once

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QPainter;
class QWidget;

/**
 * The statistics' charts. Qt Charts (and the OpenGL libraries it brings) lives in a module beside the program, loaded
 * when the first chart is made rather than at start; only these interfaces cross to it.
 */
namespace ChartModule {

/** What the charts take from the program: their fonts and how an amount reads. */
struct Look
{
    QFont title;
    QFont text;
    /// An amount as its mark over a bar reads.
    std::function<QString(double)> mark;
    /// An amount rounded as the bars stand.
    std::function<double(double)> rounded;
};

/** A bar or pie chart of labelled values, a child of the widget it was made for. */
class StatView
{
public:
    virtual ~StatView() = default;
    virtual QChartView* chartView() = 0;
    virtual QWidget* widget() = 0;
    /// Draws the values (a null value has no bar and counts 0 in the pie) as bars or as a pie.
    virtual void show(const QStringList& labels, const QList<QVariant>& values, bool pie) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;
    /// What the pie says under it about the items it leaves out; empty when none.
    virtual QString note() const = 0;
    /// The value marks over the bars, as drawn (empty for the pie).
    virtual QList<QGraphicsSimpleTextItem*> valueLabels() const = 0;
    /// Draws the chart into a rectangle of a painter, laid out for it.
    virtual void paintOn(QPainter* painter, const QRectF& target) = 0;
};

/** A line chart of amounts over time, a child of the widget it was made for. */
class TimeLineView
{
public:
    virtual ~TimeLineView() = default;
    virtual QWidget* widget() = 0;
    virtual QLineSeries* series() = 0;
    /// Replaces the points (x: milliseconds since the epoch) and spans the axes over the given ranges.
    virtual void setPoints(
        const QList<QPointF>& points, const QDateTime& from, const QDateTime& to, double low, double high)
        = 0;
};

/** What the module offers. */
class Charts
{
public:
    virtual ~Charts() = default;
    virtual StatView* makeStatView(QWidget* parent, const Look& look) = 0;
    /// A line chart under `title`, its value axis titled `valueTitle`.
    virtual TimeLineView* makeTimeLineView(QWidget* parent, const QString& title, const QString& valueTitle) = 0;
};

/// The module's charts, loaded at the first call; null with the reason when the module cannot be loaded.
Charts* charts(QString* error = nullptr);

} // namespace ChartModule

/// The module's one entry point.
extern "C" ChartModule::Charts* orvaneCharts();

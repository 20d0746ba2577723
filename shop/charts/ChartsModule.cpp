// The statistics' charts through Qt Charts: the module that the program loads when it makes its first chart.
#include "shop/ChartModule.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

/** Bars in a colour each, marked with their amounts, or a pie of shares; no legend, no value axis. Labels that do not
 * fit beside each other stand upright, so that every one reads whole. */
class StatChartView : public QChartView, public ChartModule::StatView
{
public:
    StatChartView(QWidget* parent, const ChartModule::Look& look)
        : QChartView(parent)
        , m_look(look)
    {
        setRenderHint(QPainter::Antialiasing);
        chart()->legend()->hide();
        chart()->setTitleFont(m_look.title);
        // Under the pie, inside the chart: it goes wherever the chart is drawn (screen, printer, PDF).
        m_bottomMargin = chart()->margins().bottom();
        m_note = new QGraphicsSimpleTextItem(chart());
        m_note->setFont(m_look.text);
        connect(chart(), &QChart::geometryChanged, this, [this] { placeNote(); });
        connect(chart(), &QChart::plotAreaChanged, this, [this] { placeLabels(); });
        rebuild();
    }

    QChartView* chartView() override { return this; }
    QWidget* widget() override { return this; }

    void show(const QStringList& labels, const QList<QVariant>& values, bool pie) override
    {
        m_labels = labels;
        m_values = values;
        m_pie = pie;
        rebuild();
    }
    void setTitle(const QString& title) override { chart()->setTitle(title); }
    QString title() const override { return chart()->title(); }
    QString note() const override { return m_note->text(); }
    QList<QGraphicsSimpleTextItem*> valueLabels() const override { return m_valueLabels; }

    void paintOn(QPainter* painter, const QRectF& target) override
    {
        // Laid out at a size of its own for the page, whatever the window shows (or whether it shows at all).
        QChart* c = chart();
        const QRectF shown = c->geometry();
        const QSizeF page(1000, 1000 * target.height() / std::max(1.0, target.width()));
        c->setGeometry(QRectF(QPointF(0, 0), page));
        if (c->layout())
            c->layout()->activate();
        placeLabels();
        scene()->render(painter, target, QRectF(QPointF(0, 0), page), Qt::KeepAspectRatio);
        c->setGeometry(shown);
        if (c->layout())
            c->layout()->activate();
        placeLabels();
    }

private:
    void rebuild();
    void placeNote();
    /// Places the value marks over their bars and turns the labels upright where they would run together.
    void placeLabels();

    ChartModule::Look m_look;
    QStringList m_labels;
    QList<QVariant> m_values;
    bool m_pie = false;
    QGraphicsSimpleTextItem* m_note = nullptr;
    int m_bottomMargin = 0;
    QList<QGraphicsSimpleTextItem*> m_valueLabels;
    QList<int> m_labelled; // the bar (label index) of each value mark
    bool m_placing = false;
};

void StatChartView::rebuild()
{
    QChart* c = chart();
    qDeleteAll(m_valueLabels);
    m_valueLabels.clear();
    m_labelled.clear();
    c->removeAllSeries();
    // The chart gives a removed axis back to us.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    static const QList<QColor> kColours = {QColor(0xff, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0xff, 0xff, 0x00),
        QColor(0x00, 0x00, 0xff), QColor(0xc0, 0xc0, 0xc0), QColor(0xff, 0x00, 0xff), QColor(0x80, 0x00, 0x00),
        QColor(0x00, 0xff, 0xff), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x80, 0x00), QColor(0x00, 0xff, 0x00),
        QColor(0x80, 0x00, 0x80), QColor(0x00, 0x80, 0x80), QColor(0xff, 0x80, 0x40), QColor(0x40, 0x80, 0xff)};
    QStringList leftOut;
    if (m_pie) {
        // A negative amount (a refund) has no slice: its size would count against the others' shares.
        auto* pie = new QPieSeries;
        double total = 0;
        for (const QVariant& v : m_values)
            total += std::max(0.0, v.toDouble());
        for (int i = 0; i < m_labels.size(); ++i) {
            const double value = m_values.value(i).toDouble();
            if (value < 0) {
                leftOut << m_labels[i];
                continue;
            }
            const double percent = total > 0 ? value * 100 / total : 0;
            QPieSlice* slice
                = pie->append(QStringLiteral("%1 %2%").arg(m_labels[i], QString::number(percent, 'f', 0)), value);
            slice->setColor(kColours[i % kColours.size()]);
            slice->setLabelFont(m_look.text);
            slice->setLabelVisible(true);
        }
        c->addSeries(pie);
    }
    m_note->setText(leftOut.isEmpty()
            ? QString()
            : QStringLiteral("注：饼形图未包含金额为负数的项目（%1）。").arg(leftOut.join(QStringLiteral("、"))));
    m_note->setVisible(!leftOut.isEmpty());
    placeNote();
    if (m_pie)
        return;
    // One set per bar, each with its own colour and its value alone: bars of one colour each.
    auto* bars = new QStackedBarSeries;
    double low = 0;
    double high = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (m_values.value(i).isNull())
            continue;
        const double value = m_look.rounded(m_values[i].toDouble());
        auto* set = new QBarSet(m_labels[i]);
        for (int j = 0; j < m_labels.size(); ++j)
            *set << (j == i ? value : 0.0);
        set->setColor(kColours[i % kColours.size()]);
        bars->append(set);
        low = std::min(low, value);
        high = std::max(high, value);
        // Its amount to the cent, beside the bar's end (placed once the chart is laid out).
        auto* mark = new QGraphicsSimpleTextItem(m_look.mark(m_values[i].toDouble()), c);
        mark->setFont(m_look.text);
        mark->setZValue(10);
        m_valueLabels << mark;
        m_labelled << i;
    }
    c->addSeries(bars);
    auto* x = new QBarCategoryAxis;
    x->append(m_labels);
    x->setLabelsFont(m_look.text);
    // Names too long for their place stand upright (below) rather than being cut short.
    x->setTruncateLabels(false);
    auto* y = new QValueAxis;
    y->setRange(low, high > low ? high * 1.1 : low + 1);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    // The months or items under the bars; no value axis, no grid.
    y->setVisible(false);
    x->setGridLineVisible(false);
    placeLabels();
}

void StatChartView::placeLabels()
{
    QChart* c = chart();
    const auto series = c->series();
    if (m_pie || m_placing || series.isEmpty() || c->axes(Qt::Horizontal).isEmpty())
        return;
    m_placing = true;
    auto* x = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal).first());
    auto* y = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical).first());
    const QRectF plot = c->plotArea();
    const qreal slot = plot.width() / std::max<qsizetype>(1, m_labels.size());
    // The names under the bars stand upright once they would run into each other.
    QFont nameFont = m_look.text;
    const QFontMetricsF names(nameFont);
    QString longestName;
    for (const QString& label : std::as_const(m_labels))
        if (names.horizontalAdvance(label) > names.horizontalAdvance(longestName))
            longestName = label;
    const qreal widest = names.horizontalAdvance(longestName);
    const int angle = widest + names.averageCharWidth() > slot ? -90 : 0;
    // The chart gives its axis at most 0.4 of its height: upright names too long for that take smaller letters
    // rather than running off the chart's edge.
    const qreal axisRoom = c->size().height() * 0.4 - 12;
    while (angle != 0 && nameFont.pointSizeF() > 6 && QFontMetricsF(nameFont).horizontalAdvance(longestName) > axisRoom)
        nameFont.setPointSizeF(nameFont.pointSizeF() - 0.5);
    if (x->labelsFont() != nameFont)
        x->setLabelsFont(nameFont);
    if (x->labelsAngle() != angle)
        x->setLabelsAngle(angle);
    // The amounts likewise, over (under, for a negative one) their bars; the value range leaves them room.
    const QFontMetricsF marks(m_valueLabels.isEmpty() ? QFont() : m_valueLabels.first()->font());
    qreal longest = 0;
    for (const QGraphicsSimpleTextItem* mark : std::as_const(m_valueLabels))
        longest = std::max(longest, marks.horizontalAdvance(mark->text()));
    const bool uprightMarks = longest + marks.averageCharWidth() > slot;
    const qreal room = (uprightMarks ? longest : marks.height()) + 6;
    double low = 0;
    double high = 0;
    for (const QVariant& v : std::as_const(m_values)) {
        if (!v.isNull()) {
            low = std::min(low, m_look.rounded(v.toDouble()));
            high = std::max(high, m_look.rounded(v.toDouble()));
        }
    }
    if (plot.height() > 2 * room && y) {
        const double span = std::max(high - low, 0.01);
        const double perPixel = span / (plot.height() - (high > 0 ? room : 0) - (low < 0 ? room : 0));
        double top = high > 0 ? high + room * perPixel : 0;
        const double bottom = low < 0 ? low - room * perPixel : 0;
        if (top - bottom < 1e-6)
            top = bottom + 1;
        if (std::abs(y->max() - top) > perPixel || std::abs(y->min() - bottom) > perPixel)
            y->setRange(bottom, top);
    }
    for (qsizetype k = 0; k < m_valueLabels.size(); ++k) {
        QGraphicsSimpleTextItem* mark = m_valueLabels[k];
        const int i = m_labelled[k];
        const double value = m_look.rounded(m_values.value(i).toDouble());
        const QPointF end = c->mapToPosition(QPointF(i, value), series.first());
        const qreal centre = plot.left() + slot * (i + 0.5);
        const QRectF text = mark->boundingRect();
        if (uprightMarks) {
            mark->setRotation(-90);
            // Turned about its top left corner: it reads upwards from its anchor.
            const qreal anchor = value >= 0 ? end.y() - 3 : end.y() + 3 + text.width();
            mark->setPos(centre - text.height() / 2, anchor);
        } else {
            mark->setRotation(0);
            const qreal top = value >= 0 ? end.y() - text.height() - 2 : end.y() + 2;
            mark->setPos(centre - text.width() / 2, top);
        }
    }
    m_placing = false;
}

void StatChartView::placeNote()
{
    QChart* c = chart();
    const int height = m_note->isVisible() ? int(m_note->boundingRect().height()) + 4 : 0;
    QMargins margins = c->margins();
    if (margins.bottom() != m_bottomMargin + height) {
        margins.setBottom(m_bottomMargin + height);
        c->setMargins(margins);
    }
    const QRectF area = c->rect();
    m_note->setPos(area.left() + 12, area.bottom() - height - 4);
}

/** Amounts over time as a red line, its axes spanning the ranges given. */
class TimeLine : public QChartView, public ChartModule::TimeLineView
{
public:
    TimeLine(QWidget* parent, const QString& title, const QString& valueTitle)
        : QChartView(parent)
    {
        m_series = new QLineSeries;
        m_series->setColor(Qt::red);
        QChart* c = chart();
        c->addSeries(m_series);
        c->setTitle(title);
        c->legend()->hide();
        m_x = new QDateTimeAxis;
        m_x->setFormat(QStringLiteral("yyyy-MM-dd"));
        m_y = new QValueAxis;
        m_y->setTitleText(valueTitle);
        c->addAxis(m_x, Qt::AlignBottom);
        c->addAxis(m_y, Qt::AlignLeft);
        m_series->attachAxis(m_x);
        m_series->attachAxis(m_y);
        setRenderHint(QPainter::Antialiasing);
    }

    QWidget* widget() override { return this; }
    QLineSeries* series() override { return m_series; }

    void setPoints(
        const QList<QPointF>& points, const QDateTime& from, const QDateTime& to, double low, double high) override
    {
        m_series->replace(points);
        m_x->setRange(from, to);
        m_y->setRange(low, high);
    }

private:
    QLineSeries* m_series = nullptr;
    QDateTimeAxis* m_x = nullptr;
    QValueAxis* m_y = nullptr;
};

class StatisticsCharts : public ChartModule::Charts
{
public:
    ChartModule::StatView* makeStatView(QWidget* parent, const ChartModule::Look& look) override
    {
        return new StatChartView(parent, look);
    }
    ChartModule::TimeLineView* makeTimeLineView(
        QWidget* parent, const QString& title, const QString& valueTitle) override
    {
        return new TimeLine(parent, title, valueTitle);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) ChartModule::Charts* orvaneCharts()
{
    static StatisticsCharts charts;
    return &charts;
}

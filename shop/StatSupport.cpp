#include "shop/StatSupport.h"

#include "core/logic/Money.h"
#include "platform/DataGrid.h"
#include "platform/FileDialogs.h"
#include "platform/FontNames.h"
#include "platform/GridReport.h"
#include "platform/logic/Database.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/MoneyRule.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ShopContext.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QClipboard>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QSqlRecord>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace StatText {
QString money(const QVariant& value)
{
    return MoneyRule::text(value);
}
} // namespace StatText

StatList::StatList(QWidget* parent, const QString& prefix, const char* gridName)
    : m_rows(prefix)
{
    m_model = new PagedQueryModel(parent);
    m_grid = new DataGrid(parent);
    m_grid->setObjectName(QString::fromLatin1(gridName));
    m_grid->setModel(m_model);
    m_report = new GridReport(m_grid);
}

StatList::~StatList() = default;

void StatList::run(const SalesStats::Statement& statement, const QString& order, std::function<void(bool)> filled)
{
    // Nothing acts on the rows of other days while these are counted.
    m_model->clear();
    m_rows.detach();
    const QStringList sums = m_model->sumFields();
    m_report->run(
        ShopContext::db(),
        [statement, sums](
            const QSqlDatabase& db) { return ReportResult::make(db, statement.sql, statement.values, sums); },
        [this, order, filled = std::move(filled)](const ReportResult::Answer& answer) { fill(answer, order, filled); });
}

void StatList::fill(const ReportResult::Answer& answer, const QString& order, const std::function<void(bool)>& filled)
{
    QString error = answer.counted.error;
    bool ok = error.isEmpty() && m_rows.attach(ShopContext::db(), answer.image, &error);
    if (ok) {
        m_model->setDefaultOrder(order);
        m_model->sortByField({}, Qt::AscendingOrder);
        // The keys of the rows in the order shown are read on a worker, from the same rows.
        m_model->setWorkerSetUp(m_rows.workerSetUp());
        ok = m_model->setQuery(ShopContext::db(), QStringLiteral("select *, rowid as statRow from ") + m_rows.table(),
            {}, QStringLiteral("statRow"), answer.counted.rows);
        if (!ok)
            error = m_model->lastError();
    }
    for (const QString& field : QStringList {QStringLiteral("statRow")} + m_hidden)
        if (m_grid->columnOf(field) >= 0)
            m_grid->setColumnHidden(field, true);
    // The worker's exact totals of every row; sorting keeps them.
    if (ok) {
        m_model->setKnownTotals(answer.counted.totals);
        m_grid->refreshFooter();
    }
    if (!ok)
        Msg::error(error);
    if (filled)
        filled(ok);
}

bool StatList::isCounting() const
{
    return m_report->isCounting();
}

void StatList::clear()
{
    m_report->stop();
    m_model->clear();
    m_rows.detach();
}

QVariantMap StatList::first(const QString& order) const
{
    QVariantMap row;
    if (!m_rows.isAttached())
        return row;
    QSqlQuery q = Db::query(ShopContext::db(),
        QStringLiteral("select *, rowid as statRow from %1 order by %2, statRow limit 1").arg(m_rows.table(), order));
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
    }
    return row;
}

bool StatList::forEach(const std::function<bool(const QVariantMap& row)>& visitor) const
{
    return m_model->forEachRow([&visitor](int, const QSqlRecord& r) {
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
        return visitor(row);
    });
}

StatChart::StatChart(QWidget* parent)
    : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->hide();
    // The document font on screen as on paper: Chinese and digits alike, and its PDF text reads back as written.
    QFont title = FontNames::documentFont(11);
    title.setBold(true);
    chart()->setTitleFont(title);
    setMinimumHeight(220);
    // Under the pie, inside the chart: it goes wherever the chart is drawn (screen, printer, PDF).
    m_bottomMargin = chart()->margins().bottom();
    m_note = new QGraphicsSimpleTextItem(chart());
    m_note->setFont(FontNames::documentFont(9));
    connect(chart(), &QChart::geometryChanged, this, &StatChart::placeNote);
    connect(chart(), &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    rebuild();
}

StatChart::~StatChart() = default;

void StatChart::setData(const StatList& list, const QString& labelField, const QString& valueField)
{
    QStringList labels;
    QList<QVariant> values;
    list.forEach([&](const QVariantMap& row) {
        labels << row.value(labelField).toString();
        values << row.value(valueField);
        return true;
    });
    setData(labels, values);
}

void StatChart::setData(const QStringList& labels, const QList<QVariant>& values)
{
    m_labels = labels;
    m_values = values;
    rebuild();
}

void StatChart::setTitle(const QString& title)
{
    chart()->setTitle(title);
}

QString StatChart::title() const
{
    return chart()->title();
}

void StatChart::setPie(bool pie)
{
    if (m_pie == pie)
        return;
    m_pie = pie;
    rebuild();
}

void StatChart::rebuild()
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
            slice->setLabelFont(FontNames::documentFont(9));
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
        const double value = SSWR(m_values[i].toDouble());
        auto* set = new QBarSet(m_labels[i]);
        for (int j = 0; j < m_labels.size(); ++j)
            *set << (j == i ? value : 0.0);
        set->setColor(kColours[i % kColours.size()]);
        bars->append(set);
        low = std::min(low, value);
        high = std::max(high, value);
        // Its amount to the cent, beside the bar's end (placed once the chart is laid out).
        auto* mark = new QGraphicsSimpleTextItem(MoneyRule::text(m_values[i].toDouble()), c);
        mark->setFont(FontNames::documentFont(9));
        mark->setZValue(10);
        m_valueLabels << mark;
        m_labelled << i;
    }
    c->addSeries(bars);
    auto* x = new QBarCategoryAxis;
    x->append(m_labels);
    x->setLabelsFont(FontNames::documentFont(9));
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

void StatChart::placeLabels()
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
    QFont nameFont = FontNames::documentFont(9);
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
            low = std::min(low, SSWR(v.toDouble()));
            high = std::max(high, SSWR(v.toDouble()));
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
        const double value = SSWR(m_values.value(i).toDouble());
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

QString StatChart::note() const
{
    return m_note->text();
}

void StatChart::placeNote()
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

void StatChart::copyToClipboard()
{
    QApplication::clipboard()->setPixmap(grab());
}

void StatChart::paintOn(QPainter* painter, const QRectF& target)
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

void StatChart::printChart(const QString& title)
{
    FileDialogs::instance()->printPreview(
        this, title,
        [this](QPrinter* printer) {
            QPainter painter(printer);
            paintOn(&painter,
                printer->pageRect(QPrinter::DevicePixel)
                    .translated(-printer->pageRect(QPrinter::DevicePixel).topLeft()));
        },
        QPageLayout::Landscape);
}

ChartDocument::ChartDocument(const QString& fileName)
    : m_writer(std::make_unique<QPdfWriter>(fileName))
{
    m_writer->setPageSize(QPageSize(QPageSize::A4));
    m_writer->setPageOrientation(QPageLayout::Landscape);
    m_writer->setResolution(150);
    m_writer->setTitle(QStringLiteral("统计图"));
}

ChartDocument::~ChartDocument()
{
    finish();
}

bool ChartDocument::isOpen() const
{
    return m_painter ? m_painter->isActive() : true;
}

void ChartDocument::addChart(StatChart* chart)
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get()))
            return;
    } else {
        m_writer->newPage();
    }
    const QRect page(0, 0, m_writer->width(), m_writer->height());
    // The chart at the size it is shown, scaled onto the page: its texts keep their proportions.
    chart->paintOn(m_painter.get(), page);
    ++m_pages;
}

bool ChartDocument::finish()
{
    if (!m_painter)
        return true;
    const bool ok = m_painter->isActive() && m_painter->end();
    m_painter.reset();
    return ok;
}

bool StatReport::print(QPrinter* printer) const
{
    QPainter p(printer);
    const QRectF page
        = printer->pageRect(QPrinter::DevicePixel).translated(-printer->pageRect(QPrinter::DevicePixel).topLeft());
    QFont titleFont = FontNames::documentFont(16);
    titleFont.setBold(true);
    QFont plain = FontNames::documentFont(9);
    QFont bold = plain;
    bold.setBold(true);
    const qreal line = QFontMetricsF(plain, printer).height() * 1.5;
    qreal shares = 0;
    for (const Column& c : columns)
        shares += c.width;
    QList<qreal> lefts;
    qreal x = page.left();
    for (const Column& c : columns) {
        lefts << x;
        x += page.width() * c.width / shares;
    }
    const auto cellRect = [&](int i, qreal y) {
        const qreal right = i + 1 < lefts.size() ? lefts[i + 1] : page.right();
        return QRectF(lefts[i] + line * 0.1, y, right - lefts[i] - line * 0.2, line);
    };
    qreal y = page.top();
    const auto header = [&] {
        p.setFont(bold);
        for (int i = 0; i < columns.size(); ++i)
            p.drawText(cellRect(i, y), Qt::AlignVCenter | (columns[i].decimals >= 0 ? Qt::AlignRight : Qt::AlignLeft),
                columns[i].title);
        p.drawLine(QPointF(page.left(), y + line), QPointF(page.right(), y + line));
        y += line;
        p.setFont(plain);
    };
    const auto room = [&](int lines) {
        if (y + line * lines <= page.bottom())
            return;
        printer->newPage();
        y = page.top();
        header();
    };
    p.setFont(titleFont);
    const qreal titleHeight = QFontMetricsF(titleFont, printer).height() * 1.6;
    p.drawText(QRectF(page.left(), y, page.width(), titleHeight), Qt::AlignCenter, title);
    y += titleHeight;
    p.setFont(plain);
    for (const QString& h : headings) {
        p.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignVCenter | Qt::AlignLeft, h);
        y += line;
    }
    header();

    // Summed exactly, so that the total is the grid footer's figure whatever the order of the rows.
    QList<ExactSum> groupSums(columns.size());
    QList<ExactSum> totals(columns.size());
    bool inGroup = false;
    bool anySum = false;
    for (const Column& c : columns)
        anySum = anySum || c.sum;
    const auto sumsLine = [&](const QString& caption, const QList<ExactSum>& sums) {
        if (!anySum)
            return;
        room(1);
        p.setFont(bold);
        p.drawText(cellRect(0, y), Qt::AlignVCenter | Qt::AlignLeft, caption);
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].sum)
                p.drawText(cellRect(i, y), Qt::AlignVCenter | Qt::AlignRight,
                    sums[i].text(columns[i].decimals < 0 ? 2 : columns[i].decimals));
        }
        p.setFont(plain);
        y += line;
    };
    const auto group = [&](const QString& name) {
        if (inGroup)
            sumsLine(QStringLiteral("小计"), groupSums);
        groupSums.fill(ExactSum());
        inGroup = true;
        room(2);
        p.setFont(bold);
        p.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignVCenter | Qt::AlignLeft, name);
        p.setFont(plain);
        y += line;
    };
    const auto row = [&](const QVariantMap& values) {
        room(1);
        for (int i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            const QVariant v = values.value(c.field);
            QString text = v.toString();
            if (c.decimals == 2 && !v.isNull())
                text = MoneyRule::text(v.toDouble());
            else if (c.decimals >= 0 && !v.isNull())
                text = QString::number(SSWR(v.toDouble()), 'f', c.decimals);
            if (c.decimals == 3 && !v.isNull())
                text = QString::number(v.toDouble(), 'f', 3);
            p.drawText(cellRect(i, y), Qt::AlignVCenter | (c.decimals >= 0 ? Qt::AlignRight : Qt::AlignLeft), text);
            if (c.sum) {
                groupSums[i].add(v.toDouble());
                totals[i].add(v.toDouble());
            }
        }
        y += line;
    };
    if (walk && !walk(group, row))
        return false;
    if (inGroup)
        sumsLine(QStringLiteral("小计"), groupSums);
    sumsLine(QStringLiteral("合计"), totals);
    return true;
}

bool StatReport::preview(QWidget* parent) const
{
    bool read = true;
    FileDialogs::instance()->printPreview(parent, title, [this, &read](QPrinter* printer) {
        if (!print(printer)) {
            read = false;
            FileDialogs::abandonPreview();
        }
    });
    if (!read)
        Msg::error(QStringLiteral("无法读取统计结果：") + ShopContext::db().lastError().text());
    return read;
}

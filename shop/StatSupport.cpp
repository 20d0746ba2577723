/*
 * Runs statistics queries in the background and shows their rows as a grid, a chart, PDF pages or
 * a printed report. StatList hands a statement to its report, attaches the answer as a table and
 * points the grid's model at it; first() and forEach() then read those same rows. StatChart draws
 * labels and values through a view that may be absent, and ChartDocument paints such charts one to
 * a page. StatReport lays out its columns itself and pulls its rows from a walk function, adding
 * up group and grand totals as they pass.
 */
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

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSqlRecord>
#include <QVBoxLayout>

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

// The statement and the sum fields are captured by value because the counting function runs after
// this call has returned. The outcome reaches the caller only through filled, which fill() calls
// on success and on failure alike.
void StatList::run(const SalesStats::Statement& statement, const QString& order, std::function<void(bool)> filled)
{
    // Nothing acts on the rows of other days while these are counted.
    m_model->clear();
    // Detached only after the model has been cleared, since the model's query reads from the table
    // that goes away here. clear() keeps the same order.
    m_rows.detach();
    const QStringList sums = m_model->sumFields();
    m_report->run(
        ShopContext::db(),
        [statement, sums](
            const QSqlDatabase& db) { return ReportResult::make(db, statement.sql, statement.values, sums); },
        [this, order, filled = std::move(filled)](const ReportResult::Answer& answer) { fill(answer, order, filled); });
}

// Each step runs only if the one before it succeeded, and error keeps the text of the step that
// failed. The message is shown before filled is called, so a callback that gets false need not
// report the failure again.
void StatList::fill(const ReportResult::Answer& answer, const QString& order, const std::function<void(bool)>& filled)
{
    QString error = answer.counted.error;
    bool ok = error.isEmpty() && m_rows.attach(ShopContext::db(), answer.image, &error);
    if (ok) {
        m_model->setDefaultOrder(order);
        m_model->sortByField({}, Qt::AscendingOrder);
        // The keys of the rows in the order shown are read on a worker, from the same rows.
        m_model->setWorkerSetUp(m_rows.workerSetUp());
        // The rowid, selected as statRow, gives the model a unique key even where two result rows
        // are equal in every field. The row count is already known from the answer and is passed
        // along.
        ok = m_model->setQuery(ShopContext::db(), QStringLiteral("select *, rowid as statRow from ") + m_rows.table(),
            {}, QStringLiteral("statRow"), answer.counted.rows);
        if (!ok)
            error = m_model->lastError();
    }
    // Hiding is repeated after each query. A field without a column in the current result is
    // passed over, which also covers a failed fill.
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

// Gives the row that comes first under the given order, keyed by field name, or an empty map when
// no rows are attached or the table is empty. The order becomes part of the SQL text, so it must
// be a non-empty order-by list: "total desc" yields "order by total desc, statRow limit 1". Among
// equal rows the lowest rowid wins.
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
    : QWidget(parent)
{
    setMinimumHeight(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString error;
    ChartModule::Charts* charts = ChartModule::charts(&error);
    // Without the chart module the widget shows the reason in place of a chart and m_view stays
    // unset. That is why the other methods test m_view before using it.
    if (!charts) {
        auto* missing = new QLabel(error, this);
        missing->setAlignment(Qt::AlignCenter);
        missing->setWordWrap(true);
        layout->addWidget(missing);
        return;
    }
    // The document font on screen as on paper: Chinese and digits alike, and its PDF text reads back as written.
    ChartModule::Look look;
    look.title = FontNames::documentFont(11);
    look.title.setBold(true);
    look.text = FontNames::documentFont(9);
    look.mark = [](double value) { return MoneyRule::text(value); };
    look.rounded = [](double value) { return SSWR(value); };
    m_view = charts->makeStatView(this, look);
    layout->addWidget(m_view->widget());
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

// Labels and values are paired by position. They are kept here as well as passed on, so that
// setPie() can redraw the same data in the other form without a new count.
void StatChart::setData(const QStringList& labels, const QList<QVariant>& values)
{
    m_labels = labels;
    m_values = values;
    if (m_view)
        m_view->show(m_labels, m_values, m_pie);
}

void StatChart::setTitle(const QString& title)
{
    m_title = title;
    if (m_view)
        m_view->setTitle(title);
}

QString StatChart::title() const
{
    return m_title;
}

void StatChart::setPie(bool pie)
{
    if (m_pie == pie)
        return;
    m_pie = pie;
    if (m_view)
        m_view->show(m_labels, m_values, m_pie);
}

QString StatChart::note() const
{
    return m_view ? m_view->note() : QString();
}

QList<QGraphicsSimpleTextItem*> StatChart::valueLabels() const
{
    return m_view ? m_view->valueLabels() : QList<QGraphicsSimpleTextItem*>();
}

QChartView* StatChart::view() const
{
    return m_view ? m_view->chartView() : nullptr;
}

void StatChart::copyToClipboard()
{
    QApplication::clipboard()->setPixmap(grab());
}

void StatChart::paintOn(QPainter* painter, const QRectF& target)
{
    if (m_view)
        m_view->paintOn(painter, target);
}

void StatChart::printChart(const QString& title)
{
    FileDialogs::instance()->printPreview(
        this, title,
        [this](QPrinter* printer) {
            // The painter's origin is the corner of the printable area, so the page rectangle is
            // moved to zero: one at (50, 50) measuring 1000 by 700 becomes (0, 0, 1000, 700). Left
            // unmoved, the margin would be applied twice.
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

// Ends the painter while the writer it paints on still exists. The result is lost here, so a
// caller that needs to know whether the file was written calls finish() first.
ChartDocument::~ChartDocument()
{
    finish();
}

// True before the first chart, because painting has not been tried yet. A file that cannot be
// opened shows only after addChart().
bool ChartDocument::isOpen() const
{
    return m_painter ? m_painter->isActive() : true;
}

void ChartDocument::addChart(StatChart* chart)
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        // On failure the inactive painter is kept on purpose: it makes isOpen() and finish()
        // return false. The page is not counted.
        if (!m_painter->begin(m_writer.get()))
            return;
    } else {
        // Needed from the second chart on; begin() has already opened the first page.
        m_writer->newPage();
    }
    const QRect page(0, 0, m_writer->width(), m_writer->height());
    // The chart at the size it is shown, scaled onto the page: its texts keep their proportions.
    chart->paintOn(m_painter.get(), page);
    ++m_pages;
}

// Returns true when there is no painter, so a document without charts counts as finished, and so
// does a second call whatever the first one returned.
bool ChartDocument::finish()
{
    if (!m_painter)
        return true;
    const bool ok = m_painter->isActive() && m_painter->end();
    m_painter.reset();
    return ok;
}

// Returns false when the walk stops early; the grand total is then not printed.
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
        // Column widths are shares, not lengths: widths 2, 1 and 1 on a page 1000 wide start at 0,
        // 500 and 750.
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
    // Starts a new page, with the column header repeated, unless the given number of lines still
    // fits. With a line height of 20 and the bottom at 700, y = 670 has room for one line (690)
    // but not for two (710).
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
        // Set after room(), because a page break draws the header, which leaves the plain font
        // selected.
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
        // The previous group's subtotal is printed before the sums are reset. The last group has
        // no successor, so its subtotal follows after the walk.
        if (inGroup)
            sumsLine(QStringLiteral("小计"), groupSums);
        groupSums.fill(ExactSum());
        inGroup = true;
        // Two lines are asked for so that a group's name is not left alone at the foot of a page
        // without its first row.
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
            // Two decimals use the money format, other counts go through SSWR first, and three
            // decimals then replace that text with the value formatted directly. Negative decimals
            // mark a text column, left-aligned and printed as it is; null values also keep their
            // plain text.
            if (c.decimals == 2 && !v.isNull())
                text = MoneyRule::text(v.toDouble());
            else if (c.decimals >= 0 && !v.isNull())
                text = QString::number(SSWR(v.toDouble()), 'f', c.decimals);
            if (c.decimals == 3 && !v.isNull())
                text = QString::number(v.toDouble(), 'f', 3);
            p.drawText(cellRect(i, y), Qt::AlignVCenter | (c.decimals >= 0 ? Qt::AlignRight : Qt::AlignLeft), text);
            if (c.sum) {
                // Every row feeds both sums, so the grand total does not depend on groups being
                // used. A null adds zero.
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
    // The callback has no return value, so a failed read is carried out through read, and the
    // message waits until printPreview() has returned.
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

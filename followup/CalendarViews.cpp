#include "followup/CalendarViews.h"

#include "followup/logic/CalendarStore.h"
#include "platform/logic/DbDates.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
// Ranges read are kept this long (a month and its neighbours in each view).
constexpr int kKeptRanges = 8;

QLocale chinese()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

// The day an occurrence ends on: an end at midnight belongs to the day before.
QDate lastDayOf(const Occurrence& o)
{
    if (o.end <= o.start)
        return o.start.date();
    const QDateTime end = o.end.time() == QTime(0, 0) ? o.end.addSecs(-1) : o.end;
    return end.date();
}

bool shownAllDay(const Occurrence& o)
{
    return o.allDay || DbDates::clockSecsTo(o.start, o.end) >= 24 * 3600;
}

QString timed(const Occurrence& o, const QString& format)
{
    return shownAllDay(o) ? o.text : o.start.toString(format) + QLatin1Char(' ') + o.text;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

CalendarSource::CalendarSource(CalendarStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&store, &CalendarStore::eventsChanged, this, &CalendarSource::invalidate);
    connect(&store, &CalendarStore::eventsRemoved, this, &CalendarSource::invalidate);
    connect(&store, &CalendarStore::reloaded, this, &CalendarSource::invalidate);
}

const QList<Occurrence>& CalendarSource::occurrences(const QDate& first, const QDate& last)
{
    for (qsizetype i = 0; i < m_ranges.size(); ++i) {
        if (m_ranges[i].first == first && m_ranges[i].last == last) {
            if (i > 0)
                m_ranges.move(i, 0);
            return m_ranges.first().occurrences;
        }
    }
    const QSqlDatabase db = m_store.database();
    m_error.clear();
    if (m_longestDays < 0)
        m_longestDays = CalendarOccurrences::longestOneOff(db, m_store.resourceId(), &m_error);
    Range range {first, last, {}};
    if (!CalendarOccurrences::read(db, m_store.resourceId(), DbDates::local(first, QTime(0, 0)),
            DbDates::local(last.addDays(1), QTime(0, 0)), std::max(0, m_longestDays), &range.occurrences, &m_error))
        qWarning("The calendar views could not read their events: %s", qPrintable(m_error));
    ++m_reads;
    m_ranges.prepend(std::move(range));
    while (m_ranges.size() > kKeptRanges)
        m_ranges.removeLast();
    return m_ranges.first().occurrences;
}

void CalendarSource::invalidate()
{
    m_ranges.clear();
    m_longestDays = -1;
    emit changed();
}

// ---------------------------------------------------------------------------------------------------------------

CalendarView::CalendarView(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void CalendarView::setSource(CalendarSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &CalendarSource::changed, this, &CalendarView::refresh);
    refresh();
}

void CalendarView::setDate(const QDate& date)
{
    if (!date.isValid() || date == m_date)
        return;
    m_date = date;
    refresh();
}

void CalendarView::refresh()
{
    m_dirty = true;
    // Only a view on screen reads: the hidden ones read when they are shown or asked.
    if (isVisible()) {
        layoutItems();
        m_dirty = false;
    }
    update();
    if (canvas() != this)
        canvas()->update();
}

const QList<Occurrence>& CalendarView::data() const
{
    if (!m_source || !m_date.isValid())
        return m_none;
    return m_source->occurrences(firstDay(), lastDay());
}

QList<Occurrence> CalendarView::occurrences() const
{
    return data();
}

QList<ShownItem> CalendarView::shownItems() const
{
    if (m_dirty) {
        auto* self = const_cast<CalendarView*>(this);
        self->layoutItems();
        self->m_dirty = false;
    }
    return m_items;
}

const ShownItem* CalendarView::itemAt(const QPoint& pos) const
{
    shownItems();
    for (const ShownItem& item : m_items) {
        if (item.rect.contains(pos))
            return &item;
    }
    return nullptr;
}

QColor CalendarView::categoryColor(int category)
{
    static const QColor colors[10]
        = {QColor(0, 0, 128), QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0), QColor(128, 0, 128),
            QColor(0, 128, 128), QColor(255, 0, 255), QColor(128, 128, 0), QColor(0, 255, 255), QColor(128, 0, 0)};
    return colors[qBound(0, category, 9)];
}

void CalendarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (const ShownItem* item = itemAt(pos)) {
        emit eventDoubleClicked(item->occurrence.RecordID);
        return;
    }
    bool allDay = false;
    const QDateTime moment = momentAt(pos, &allDay);
    if (moment.isValid())
        emit emptyDoubleClicked(moment, allDay);
}

void CalendarView::contextMenuEvent(QContextMenuEvent* event)
{
    if (const ShownItem* item = itemAt(event->pos()))
        emit eventMenuRequested(item->occurrence.RecordID, event->globalPos());
}

void CalendarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_dirty = true;
    if (isVisible()) {
        layoutItems();
        m_dirty = false;
    }
}

void CalendarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_dirty) {
        layoutItems();
        m_dirty = false;
    }
}

void CalendarView::paintItem(QPainter& p, const ShownItem& item, const QString& text) const
{
    const QRect r = item.rect;
    QColor back = categoryColor(item.occurrence.category);
    back.setAlpha(40);
    p.fillRect(r, back);
    p.fillRect(QRect(r.left(), r.top(), 3, r.height()), categoryColor(item.occurrence.category));
    p.setPen(QColor(160, 160, 160));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    int right = r.right() - 2;
    if (item.occurrence.alarmSet) {
        // The armed alarm's mark.
        const int d = std::min(7, r.height() - 4);
        if (d > 2) {
            p.setBrush(QColor(200, 0, 0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(right - d, r.top() + (r.height() - d) / 2, d, d));
            p.setBrush(Qt::NoBrush);
            right -= d + 2;
        }
    }
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(r.left() + 5, r.top(), std::max(0, right - r.left() - 5), r.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, right - r.left() - 5)));
}

// ---------------------------------------------------------------------------------------------------------------
// The day view

namespace {
/** Paints one part of a view by calling back into it. */
class PaintedPart : public QWidget
{
public:
    PaintedPart(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

constexpr int kHeaderRow = 20;
constexpr int kBandRow = 18;
constexpr int kMostBandRows = 4;
} // namespace

TVpDayView::TVpDayView(QWidget* parent)
    : CalendarView(parent)
{
    setObjectName(QStringLiteral("VpDV_main"));
    m_header = new PaintedPart(this, [this](QPainter& p) { paintHeader(p); });
    m_header->setObjectName(QStringLiteral("dayHeader"));
    m_header->installEventFilter(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new PaintedPart(nullptr, [this](QPainter& p) { paintGrid(p); });
    m_grid->setObjectName(QStringLiteral("dayGrid"));
    m_grid->setMinimumHeight(48 * kSlotHeight);
    m_grid->setMaximumHeight(48 * kSlotHeight);
    m_grid->installEventFilter(this);
    m_scroll->setWidget(m_grid);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    // The working day comes first into sight.
    m_scroll->verticalScrollBar()->setRange(0, 48 * kSlotHeight);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_scroll->verticalScrollBar()->value() == 0 && max > 0)
            m_scroll->verticalScrollBar()->setValue(std::min(max, 7 * 2 * kSlotHeight));
    });
}

void TVpDayView::setNumDays(int days)
{
    m_numDays = qBound(1, days, 7);
    refresh();
}

void TVpDayView::setIncludeWeekends(bool include)
{
    m_includeWeekends = include;
    refresh();
}

void TVpDayView::setDateLabelFormat(const QString& format)
{
    m_format = format;
    m_header->update();
}

QList<QDate> TVpDayView::days() const
{
    QList<QDate> out;
    QDate d = m_date;
    // At most two weekends to step over for seven weekdays.
    for (int guard = 0; d.isValid() && out.size() < m_numDays && guard < 14; ++guard, d = d.addDays(1)) {
        if (!m_includeWeekends && d.dayOfWeek() >= Qt::Saturday)
            continue;
        out << d;
    }
    return out;
}

QDate TVpDayView::firstDay() const
{
    const QList<QDate> d = days();
    return d.isEmpty() ? m_date : d.first();
}

QDate TVpDayView::lastDay() const
{
    const QList<QDate> d = days();
    return d.isEmpty() ? m_date : d.last();
}

QString TVpDayView::dayCaption(int column) const
{
    const QList<QDate> d = days();
    return column >= 0 && column < d.size() ? chinese().toString(d[column], m_format) : QString();
}

int TVpDayView::topHour() const
{
    return m_scroll->verticalScrollBar()->value() / (2 * kSlotHeight);
}

int TVpDayView::columnWidth() const
{
    const int n = std::max<int>(1, int(days().size()));
    return std::max(1, (m_grid->width() - kTimeWidth) / n);
}

void TVpDayView::layoutItems()
{
    m_items.clear();
    m_band.clear();
    m_bandHidden.clear();
    m_moreMarks.clear();
    const QList<QDate> shown = days();
    if (m_grid->width() <= 0)
        m_grid->resize(
            std::max(width() - m_scroll->verticalScrollBar()->sizeHint().width(), kTimeWidth + 70), 48 * kSlotHeight);
    const int colW = columnWidth();
    const QList<Occurrence>& all = data();

    // All-day events in the band: across the columns they cover, each in the first free row.
    QList<QList<QPair<int, int>>> rows; // per row: taken column spans
    struct Placed
    {
        Occurrence occurrence;
        int row;
        int firstCol;
        int lastCol;
    };
    QList<Placed> placed;
    for (const Occurrence& o : all) {
        if (!shownAllDay(o))
            continue;
        int firstCol = -1;
        int lastCol = -1;
        for (int c = 0; c < shown.size(); ++c) {
            if (shown[c] >= o.start.date() && shown[c] <= lastDayOf(o)) {
                if (firstCol < 0)
                    firstCol = c;
                lastCol = c;
            }
        }
        if (firstCol < 0)
            continue;
        int row = 0;
        for (; row < rows.size(); ++row) {
            bool free = true;
            for (const auto& [a, b] : rows[row])
                free = free && (lastCol < a || firstCol > b);
            if (free)
                break;
        }
        if (row == rows.size())
            rows.append(QList<QPair<int, int>>());
        rows[row].append(qMakePair(firstCol, lastCol));
        placed.append({o, row, firstCol, lastCol});
    }
    // More rows than the band holds: its last row says, per day, how many more there are.
    const int shownRows = rows.size() > kMostBandRows ? kMostBandRows - 1 : int(rows.size());
    for (const Placed& p : std::as_const(placed)) {
        if (p.row < shownRows) {
            m_band.append(ShownItem {p.occurrence,
                QRect(kTimeWidth + p.firstCol * colW + 1, 2 * kHeaderRow + p.row * kBandRow + 1,
                    (p.lastCol - p.firstCol + 1) * colW - 2, kBandRow - 2)});
            continue;
        }
        for (int c = p.firstCol; c <= p.lastCol; ++c)
            m_bandHidden[c].append(p.occurrence);
    }
    for (auto it = m_bandHidden.cbegin(); it != m_bandHidden.cend(); ++it)
        m_moreMarks.insert(it.key(),
            QRect(kTimeWidth + it.key() * colW + 1, 2 * kHeaderRow + shownRows * kBandRow + 1, colW - 2, kBandRow - 2));
    m_bandRows = std::min<int>(int(rows.size()), kMostBandRows);
    m_header->setFixedHeight(2 * kHeaderRow + std::max(1, m_bandRows) * kBandRow + 2);

    // Timed events over their slots; overlapping ones side by side.
    for (int c = 0; c < shown.size(); ++c) {
        const QDateTime dayStart = DbDates::local(shown[c], QTime(0, 0));
        const QDateTime dayEnd = DbDates::local(shown[c].addDays(1), QTime(0, 0));
        QList<Occurrence> today;
        for (const Occurrence& o : all) {
            if (!shownAllDay(o) && o.start < dayEnd && (o.end > dayStart || (o.end == o.start && o.start >= dayStart)))
                today << o;
        }
        // Clusters of events that overlap one another share the column in lanes.
        qsizetype i = 0;
        while (i < today.size()) {
            QDateTime clusterEnd = std::max(today[i].end, today[i].start.addSecs(60));
            qsizetype j = i + 1;
            while (j < today.size() && today[j].start < clusterEnd) {
                clusterEnd = std::max(clusterEnd, std::max(today[j].end, today[j].start.addSecs(60)));
                ++j;
            }
            QList<QDateTime> laneEnds;
            QList<int> lanes;
            for (qsizetype k = i; k < j; ++k) {
                int lane = 0;
                while (lane < laneEnds.size() && laneEnds[lane] > today[k].start)
                    ++lane;
                const QDateTime end = std::max(today[k].end, today[k].start.addSecs(60));
                if (lane == laneEnds.size())
                    laneEnds << end;
                else
                    laneEnds[lane] = end;
                lanes << lane;
            }
            const int laneW = std::max(1, (colW - 4) / int(laneEnds.size()));
            for (qsizetype k = i; k < j; ++k) {
                const Occurrence& o = today[k];
                // Placed by the clock, on the days the clocks jumped too.
                const qint64 top = std::max<qint64>(0, DbDates::clockSecsTo(dayStart, o.start));
                const qint64 bottom = std::min<qint64>(24 * 3600, DbDates::clockSecsTo(dayStart, o.end));
                const int y = int(top * kSlotHeight / 1800);
                const int h = std::max(kSlotHeight / 2, int((bottom - top) * kSlotHeight / 1800));
                m_items.append(ShownItem {o,
                    QRect(kTimeWidth + c * colW + 2 + lanes[k - i] * laneW, y, laneW - 1,
                        std::min(h, 48 * kSlotHeight - y))});
            }
            i = j;
        }
    }
    m_header->update();
    m_grid->update();
}

QDateTime TVpDayView::momentAt(const QPoint& pos, bool* allDay) const
{
    const QList<QDate> shown = days();
    const int c = (pos.x() - kTimeWidth) / columnWidth();
    if (pos.x() < kTimeWidth || c < 0 || c >= shown.size())
        return {};
    *allDay = false;
    const int slot = qBound(0, pos.y() / kSlotHeight, 47);
    return DbDates::local(shown[c], QTime(0, 0).addSecs(slot * 1800));
}

bool TVpDayView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_grid || watched == m_header)) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QList<ShownItem>& items = watched == m_grid ? m_items : m_band;
        for (const ShownItem& item : items) {
            if (item.rect.contains(pos)) {
                emit eventDoubleClicked(item.occurrence.RecordID);
                return true;
            }
        }
        if (watched == m_grid) {
            bool allDay = false;
            const QDateTime moment = momentAt(pos, &allDay);
            if (moment.isValid())
                emit emptyDoubleClicked(moment, false);
        } else if (pos.y() >= 2 * kHeaderRow && pos.x() >= kTimeWidth) {
            const QList<QDate> shown = days();
            const int c = (pos.x() - kTimeWidth) / columnWidth();
            if (c >= 0 && c < shown.size())
                emit emptyDoubleClicked(DbDates::local(shown[c], QTime(0, 0)), true);
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == m_header) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        for (auto it = m_moreMarks.cbegin(); it != m_moreMarks.cend(); ++it) {
            if (mouse->button() == Qt::LeftButton && it.value().contains(mouse->position().toPoint())) {
                showHiddenAllDay(it.key(), mouse->globalPosition().toPoint());
                return true;
            }
        }
    }
    if (event->type() == QEvent::ContextMenu && (watched == m_grid || watched == m_header)) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const QList<ShownItem>& items = watched == m_grid ? m_items : m_band;
        for (const ShownItem& item : items) {
            if (item.rect.contains(menu->pos())) {
                emit eventMenuRequested(item.occurrence.RecordID, menu->globalPos());
                return true;
            }
        }
    }
    return CalendarView::eventFilter(watched, event);
}

void TVpDayView::paintHeader(QPainter& p)
{
    const QRect r = m_header->rect();
    p.fillRect(r, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::ButtonText));
    // The resource over all the days, then each day's caption.
    p.drawText(QRect(kTimeWidth, 0, r.width() - kTimeWidth, kHeaderRow), Qt::AlignCenter, resourceCaption());
    const int colW = columnWidth();
    const QList<QDate> shown = days();
    for (int c = 0; c < shown.size(); ++c) {
        const QRect cell(kTimeWidth + c * colW, kHeaderRow, colW, kHeaderRow);
        p.drawText(cell, Qt::AlignCenter, dayCaption(c));
        p.drawLine(cell.left(), 0, cell.left(), r.height());
    }
    p.drawLine(0, kHeaderRow, r.width(), kHeaderRow);
    p.drawLine(0, 2 * kHeaderRow, r.width(), 2 * kHeaderRow);
    p.fillRect(QRect(kTimeWidth, 2 * kHeaderRow, r.width() - kTimeWidth, r.height() - 2 * kHeaderRow),
        palette().color(QPalette::Base));
    for (const ShownItem& item : m_band)
        paintItem(p, item, item.occurrence.text);
    p.setPen(QColor(0, 0, 160));
    for (auto it = m_moreMarks.cbegin(); it != m_moreMarks.cend(); ++it)
        p.drawText(it.value(), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("还有 %1 项…").arg(m_bandHidden.value(it.key()).size()));
}

QMenu* TVpDayView::showHiddenAllDay(int column, const QPoint& globalPos)
{
    const QList<Occurrence> hidden = m_bandHidden.value(column);
    if (hidden.isEmpty())
        return nullptr;
    delete m_moreMenu.data();
    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName(QStringLiteral("moreAllDay"));
    m_moreMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Occurrence& o : hidden) {
        const int recordId = o.RecordID;
        m_moreMenu->addAction(o.text, this, [this, recordId] { emit eventDoubleClicked(recordId); });
    }
    // A long list scrolls inside the menu.
    m_moreMenu->popup(globalPos);
    return m_moreMenu;
}

void TVpDayView::paintGrid(QPainter& p)
{
    const QRect r = m_grid->rect();
    const int colW = columnWidth();
    const QList<QDate> shown = days();
    for (int slot = 0; slot < 48; ++slot) {
        const int y = slot * kSlotHeight;
        // The working hours 7:00 to 17:00 stand out.
        const bool working = slot >= 14 && slot < 34;
        p.fillRect(QRect(kTimeWidth, y, r.width() - kTimeWidth, kSlotHeight),
            working ? QColor(255, 255, 213) : QColor(236, 236, 236));
        p.setPen(QColor(200, 200, 200));
        p.drawLine(kTimeWidth, y, r.width(), y);
        if (slot % 2 == 0) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRect(0, y, kTimeWidth - 4, kSlotHeight), Qt::AlignRight | Qt::AlignTop,
                QStringLiteral("%1:00").arg(slot / 2));
            p.drawLine(0, y, kTimeWidth, y);
        }
    }
    p.setPen(QColor(160, 160, 160));
    for (int c = 0; c <= shown.size(); ++c)
        p.drawLine(kTimeWidth + c * colW, 0, kTimeWidth + c * colW, r.height());
    for (const ShownItem& item : m_items)
        paintItem(p, item, item.occurrence.text);
}

// ---------------------------------------------------------------------------------------------------------------
// The week view

namespace {
constexpr int kLine = 18;
// Room kept on either side of a day's caption.
constexpr int kCaptionMargin = 2;
} // namespace

TVpWeekView::TVpWeekView(QWidget* parent)
    : CalendarView(parent)
{
    setObjectName(QStringLiteral("VpWV_main"));
}

QDate TVpWeekView::firstDay() const
{
    return m_date.addDays(1 - m_date.dayOfWeek());
}

QDate TVpWeekView::lastDay() const
{
    return firstDay().addDays(6);
}

QRect TVpWeekView::dayRect(int index) const
{
    const int w = width() / 7;
    return QRect(index * w, 0, w, height());
}

QString TVpWeekView::dayCaption(const QDate& day) const
{
    return chinese().toString(day, QStringLiteral("M月d日 dddd"));
}

int TVpWeekView::headerLineHeight() const
{
    return std::max(kLine, fontMetrics().height() + 2);
}

bool TVpWeekView::captionsFitOneLine() const
{
    const int room = width() / 7 - 2 * kCaptionMargin;
    for (int d = 0; d < 7; ++d) {
        if (fontMetrics().horizontalAdvance(dayCaption(firstDay().addDays(d))) > room)
            return false;
    }
    return true;
}

QRect TVpWeekView::headerRect(int index) const
{
    const QRect box = dayRect(index);
    return QRect(box.left(), box.top(), box.width(), (captionsFitOneLine() ? 1 : 2) * headerLineHeight());
}

QStringList TVpWeekView::headerLines(const QDate& day) const
{
    if (captionsFitOneLine())
        return {dayCaption(day)};
    const int room = std::max(0, width() / 7 - 2 * kCaptionMargin);
    return {fontMetrics().elidedText(chinese().toString(day, QStringLiteral("M月d日")), Qt::ElideRight, room),
        fontMetrics().elidedText(chinese().toString(day, QStringLiteral("dddd")), Qt::ElideRight, room)};
}

void TVpWeekView::layoutItems()
{
    m_items.clear();
    m_hidden.clear();
    const QList<Occurrence>& all = data();
    const QDate first = firstDay();
    const int header = headerRect(0).height();
    for (int d = 0; d < 7; ++d) {
        const QDate day = first.addDays(d);
        const QRect box = dayRect(d);
        const int room = std::max(0, (box.height() - header - 2) / kLine);
        QList<const Occurrence*> today;
        for (const Occurrence& o : all) {
            if (o.start.date() <= day && lastDayOf(o) >= day)
                today << &o;
        }
        const int shown = today.size() > room ? std::max(0, room - 1) : int(today.size());
        for (int i = 0; i < shown; ++i)
            m_items.append(ShownItem {
                *today[i], QRect(box.left() + 2, box.top() + header + 2 + i * kLine, box.width() - 4, kLine - 1)});
        if (today.size() > shown)
            m_hidden.insert(day, int(today.size()) - shown);
    }
}

QDateTime TVpWeekView::momentAt(const QPoint& pos, bool* allDay) const
{
    const int d = pos.x() / std::max(1, width() / 7);
    if (d < 0 || d > 6)
        return {};
    *allDay = false;
    return QDateTime(firstDay().addDays(d), QTime(9, 0));
}

void TVpWeekView::paintEvent(QPaintEvent*)
{
    if (m_dirty) {
        layoutItems();
        m_dirty = false;
    }
    QPainter p(this);
    const QDate first = firstDay();
    for (int d = 0; d < 7; ++d) {
        const QRect box = dayRect(d);
        const QDate day = first.addDays(d);
        const QRect header = headerRect(d);
        p.fillRect(header, palette().color(QPalette::Button));
        p.setPen(day.dayOfWeek() >= Qt::Saturday ? QColor(Qt::red) : palette().color(QPalette::ButtonText));
        const QStringList lines = headerLines(day);
        const int lineHeight = header.height() / int(lines.size());
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(header.left(), header.top() + i * lineHeight, header.width(), lineHeight),
                Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (const int hidden = m_hidden.value(day)) {
            p.setPen(QColor(0, 0, 160));
            p.drawText(QRect(box.left() + 4, box.bottom() - kLine, box.width() - 8, kLine),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("还有 %1 项…").arg(hidden));
        }
    }
    for (const ShownItem& item : m_items)
        paintItem(p, item, timed(item.occurrence, QStringLiteral("HH:mm")));
}

// ---------------------------------------------------------------------------------------------------------------
// The month view

namespace {
constexpr int kMonthHeader = 20;
constexpr int kMonthLine = 16;
} // namespace

TVpMonthView::TVpMonthView(QWidget* parent)
    : CalendarView(parent)
{
    setObjectName(QStringLiteral("VpMV_main"));
}

QDate TVpMonthView::firstDay() const
{
    const QDate first(m_date.year(), m_date.month(), 1);
    return first.addDays(1 - first.dayOfWeek());
}

QDate TVpMonthView::lastDay() const
{
    return firstDay().addDays(41);
}

QRect TVpMonthView::dayRect(int cell) const
{
    const int w = width() / 7;
    const int h = std::max(1, (height() - kMonthHeader) / 6);
    return QRect((cell % 7) * w, kMonthHeader + (cell / 7) * h, w, h);
}

void TVpMonthView::layoutItems()
{
    m_items.clear();
    m_hidden.clear();
    m_busy.clear();
    const QDate first = firstDay();
    const QList<Occurrence>& all = data();
    // The occurrences of each day, in order of their start.
    QList<QList<const Occurrence*>> byDay(42);
    for (const Occurrence& o : all) {
        const QDate from = std::max(o.start.date(), first);
        const QDate to = std::min(lastDayOf(o), first.addDays(41));
        for (QDate d = from; d <= to; d = d.addDays(1))
            byDay[int(first.daysTo(d))] << &o;
    }
    for (int cell = 0; cell < 42; ++cell) {
        const QList<const Occurrence*>& today = byDay[cell];
        const QDate day = first.addDays(cell);
        if (!today.isEmpty())
            m_busy.insert(day);
        const QRect box = dayRect(cell);
        const int room = std::max(0, (box.height() - kMonthLine - 2) / kMonthLine);
        // The last line says how many more there are when not all fit.
        const int shown = today.size() > room ? std::max(0, room - 1) : int(today.size());
        for (int i = 0; i < shown; ++i) {
            m_items.append(ShownItem {*today[i],
                QRect(box.left() + 2, box.top() + kMonthLine + 1 + i * kMonthLine, box.width() - 4, kMonthLine - 1)});
        }
        if (today.size() > shown)
            m_hidden.insert(day, int(today.size()) - shown);
    }
}

QDateTime TVpMonthView::momentAt(const QPoint& pos, bool* allDay) const
{
    for (int cell = 0; cell < 42; ++cell) {
        if (dayRect(cell).contains(pos)) {
            *allDay = true;
            return DbDates::local(firstDay().addDays(cell), QTime(0, 0));
        }
    }
    return {};
}

void TVpMonthView::paintEvent(QPaintEvent*)
{
    if (m_dirty) {
        layoutItems();
        m_dirty = false;
    }
    QPainter p(this);
    const int w = width() / 7;
    p.fillRect(QRect(0, 0, width(), kMonthHeader), palette().color(QPalette::Button));
    for (int c = 0; c < 7; ++c) {
        p.setPen(c >= 5 ? QColor(Qt::red) : palette().color(QPalette::ButtonText));
        p.drawText(QRect(c * w, 0, w, kMonthHeader), Qt::AlignCenter, chinese().dayName(c + 1, QLocale::LongFormat));
    }
    const QDate first = firstDay();
    const QFont normal = font();
    QFont marked = normal;
    marked.setBold(true);
    marked.setUnderline(true);
    for (int cell = 0; cell < 42; ++cell) {
        const QRect box = dayRect(cell);
        const QDate day = first.addDays(cell);
        const bool inMonth = day.month() == m_date.month();
        if (!inMonth)
            p.fillRect(box, QColor(244, 244, 244));
        if (day == m_date)
            p.fillRect(QRect(box.left(), box.top(), box.width(), kMonthLine), QColor(210, 225, 250));
        p.setPen(QColor(180, 180, 180));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setFont(m_busy.contains(day) ? marked : normal);
        p.setPen(!inMonth                         ? QColor(150, 150, 150)
                : day.dayOfWeek() >= Qt::Saturday ? QColor(Qt::red)
                                                  : palette().color(QPalette::Text));
        p.drawText(QRect(box.left() + 3, box.top(), box.width() - 6, kMonthLine), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(day.day()));
        p.setFont(normal);
        if (const int hidden = m_hidden.value(day)) {
            p.setPen(QColor(0, 0, 160));
            p.drawText(QRect(box.left() + 3, box.bottom() - kMonthLine, box.width() - 6, kMonthLine),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+%1").arg(hidden));
        }
    }
    for (const ShownItem& item : m_items)
        paintItem(p, item, timed(item.occurrence, QStringLiteral("HH:mm")));
}

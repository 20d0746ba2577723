#pragma once

#include "followup/logic/CalendarOccurrences.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>

class CalendarStore;
class QMenu;
class QScrollArea;

/**
 * The events the calendar views show, read for each range they ask for and kept for a few ranges; read again
 * whenever the calendar's events change. It never moves the reminder store's own range.
 */
class CalendarSource : public QObject
{
    Q_OBJECT
public:
    explicit CalendarSource(CalendarStore& store, QObject* parent = nullptr);

    /// The occurrences of the days [first, last], ordered by start.
    const QList<Occurrence>& occurrences(const QDate& first, const QDate& last);
    /// Forgets what was read (the events changed).
    void invalidate();
    /// Number of reads from the table so far.
    int reads() const { return m_reads; }
    QString lastError() const { return m_error; }

signals:
    /// What was read is out of date: the views ask again.
    void changed();

private:
    struct Range
    {
        QDate first;
        QDate last;
        QList<Occurrence> occurrences;
    };
    CalendarStore& m_store;
    QList<Range> m_ranges; // the most recent first
    int m_longestDays = -1; // unknown
    int m_reads = 0;
    QString m_error;
};

/** What a view draws of one occurrence, and where. */
struct ShownItem
{
    Occurrence occurrence;
    QRect rect;
};

/** The common part of the day, week and month views: their dates, their occurrences and what they hit. */
class CalendarView : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarView(QWidget* parent = nullptr);

    void setSource(CalendarSource* source);
    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    /// The first and last day the view shows.
    virtual QDate firstDay() const = 0;
    virtual QDate lastDay() const = 0;
    /// The occurrences of the view's days, as read (for the window and tests).
    QList<Occurrence> occurrences() const;
    /// What the view draws, where, in its own coordinates (or those of its scrolled part).
    QList<ShownItem> shownItems() const;
    /// The occurrence drawn at a point of the view, or null.
    const ShownItem* itemAt(const QPoint& pos) const;

    /// The colour of an event category 0 to 9.
    static QColor categoryColor(int category);

signals:
    /// A double click on an occurrence.
    void eventDoubleClicked(int recordId);
    /// A double click where there is no occurrence: a new event at that moment (all day in a day of the month).
    void emptyDoubleClicked(const QDateTime& start, bool allDay);
    /// The context menu of an occurrence.
    void eventMenuRequested(int recordId, const QPoint& globalPos);

protected:
    /// Lays out the items for the data and size at hand.
    virtual void layoutItems() = 0;
    /// The moment of a point, for a new event; invalid where there is none.
    virtual QDateTime momentAt(const QPoint& pos, bool* allDay) const = 0;
    /// The widget the items are drawn on (the view, or its scrolled part).
    virtual QWidget* canvas() { return this; }

    void refresh();
    const QList<Occurrence>& data() const;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintItem(QPainter& p, const ShownItem& item, const QString& text) const;

    CalendarSource* m_source = nullptr;
    QDate m_date;
    QList<ShownItem> m_items;
    bool m_dirty = true;

private:
    mutable QList<Occurrence> m_none;
};

/** The day view: one to seven day columns of 48 half-hour slots, all-day events in a band above them. */
class TVpDayView : public CalendarView
{
    Q_OBJECT
public:
    static constexpr int kSlotHeight = 20;
    static constexpr int kTimeWidth = 52;

    explicit TVpDayView(QWidget* parent = nullptr);

    void setNumDays(int days);
    int numDays() const { return m_numDays; }
    void setIncludeWeekends(bool include);
    bool includeWeekends() const { return m_includeWeekends; }
    /// The caption of each day column ("yyyy年M月d日 dddd", "d日(dddd)").
    void setDateLabelFormat(const QString& format);
    /// The days shown, in order.
    QList<QDate> days() const;
    QDate firstDay() const override;
    QDate lastDay() const override;
    QString dayCaption(int column) const;
    QString resourceCaption() const { return QStringLiteral("Admin"); }
    /// The first hour on screen.
    int topHour() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* grid() const { return m_grid; }
    QWidget* header() const { return m_header; }
    /// The all-day occurrences drawn in the band.
    QList<ShownItem> bandItems() const { return m_band; }
    /// The all-day occurrences of a day column that the band has no row for, behind its mark "还有 N 项…".
    QList<Occurrence> hiddenAllDay(int column) const { return m_bandHidden.value(column); }
    /// Where the mark of a day column's hidden all-day occurrences is drawn in the header (empty without any).
    QRect moreMark(int column) const { return m_moreMarks.value(column); }
    /// Lists a day column's hidden all-day occurrences in a menu at a screen point (a click on its mark); choosing
    /// one opens it as a double click does.
    QMenu* showHiddenAllDay(int column, const QPoint& globalPos);

protected:
    void layoutItems() override;
    QDateTime momentAt(const QPoint& pos, bool* allDay) const override;
    QWidget* canvas() override { return m_grid; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintGrid(QPainter& p);
    void paintHeader(QPainter& p);
    int columnWidth() const;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_header = nullptr;
    int m_numDays = 1;
    bool m_includeWeekends = true;
    QString m_format = QStringLiteral("yyyy年M月d日 dddd");
    QList<ShownItem> m_band;
    QHash<int, QList<Occurrence>> m_bandHidden; // by day column
    QHash<int, QRect> m_moreMarks;
    QPointer<QMenu> m_moreMenu;
    int m_bandRows = 0;
};

/** The week view: Monday to Sunday, each day's events with their times. */
class TVpWeekView : public CalendarView
{
    Q_OBJECT
public:
    explicit TVpWeekView(QWidget* parent = nullptr);
    QDate firstDay() const override;
    QDate lastDay() const override;
    /// How many occurrences of a day did not fit.
    int hiddenCount(const QDate& day) const { return m_hidden.value(day); }
    /// The caption of a day ("M月d日 dddd").
    QString dayCaption(const QDate& day) const;
    /// The lines a day's caption is drawn in: one where every caption of the week fits its column, else the date
    /// over the weekday (each cut with "…" only where even that has no room).
    QStringList headerLines(const QDate& day) const;
    /// The band of the day of index 0 (Monday) to 6 that holds its caption.
    QRect headerRect(int index) const;
    QRect dayRect(int index) const;

protected:
    void layoutItems() override;
    QDateTime momentAt(const QPoint& pos, bool* allDay) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool captionsFitOneLine() const;
    int headerLineHeight() const;
    QHash<QDate, int> m_hidden;
};

/** The month view: six weeks from Monday, each day's events with their 24-hour times and a mark for the rest. */
class TVpMonthView : public CalendarView
{
    Q_OBJECT
public:
    explicit TVpMonthView(QWidget* parent = nullptr);
    QDate firstDay() const override;
    QDate lastDay() const override;
    QRect dayRect(int cell) const;
    /// How many occurrences of a day did not fit (shown as "+n").
    int hiddenCount(const QDate& day) const { return m_hidden.value(day); }
    /// Whether the day's number is drawn bold and underlined (it has events).
    bool markedDay(const QDate& day) const { return m_busy.contains(day); }

protected:
    void layoutItems() override;
    QDateTime momentAt(const QPoint& pos, bool* allDay) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QHash<QDate, int> m_hidden;
    QSet<QDate> m_busy;
};

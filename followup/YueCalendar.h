#pragma once

#include "followup/logic/LunarCalendar.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>

/** Where a text of a day cell goes: a strip under the number, a column right of it, or nowhere. */
enum class TYueCalStyle { csBottom, csRight, csNone };

/** The colours and fonts of a lunar month calendar. */
struct TYueCalColors
{
    TYueCalColors();

    QColor TitleBackColor;
    QColor WeekBackColor;
    QColor DayBackColor;
    QColor TrailingTextColor; // days of other months
    QColor LunarTermColor; // solar terms
    QColor SundayColor;
    QColor SaturdayColor;
    QColor HightlightBackColor; // the selected day
    QColor HightlightTextColor;
    QColor BorderColor;
    QColor GridColor;
    QColor ArrowColor;

    QFont TitleTextFont;
    QColor TitleTextColor;
    QFont WeekTextFont;
    QColor WeekTextColor;
    QFont DayTextFont;
    QColor DayTextColor;
    QFont LunarTextFont;
    QColor LunarTextColor;
    QFont FtvTextFont;
    QColor FtvTextColor;
    QFont BackMonthTextFont;
    QColor BackMonthTextColor;
};

/** The hover hint of the lunar calendar: lines "name=value", names in red in a column of their own. */
class TCalendarHint : public QWidget
{
    Q_OBJECT
public:
    explicit TCalendarHint(QWidget* parent = nullptr);

    /// Shows the text with its top left 16 pixels right of and below `cursor`, kept on the screen; empty hides.
    void showText(const QString& text, const QPoint& cursor);
    QString text() const { return m_text; }
    /// 0 to 255; below 255 the hint is translucent where the window system can do it.
    void setAlpha(int alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize sizeForText() const;

    QString m_text;
    QStringList m_lines;
};

/**
 * A month calendar of six weeks that shows every day's number with its lunar date, solar term or stem-branch
 * name and its festivals, a title with arrows, and a hint with the whole of a day under the mouse. Dates are
 * kept within 1900 to 2100; days outside the lunar table show no lunar text and cannot be chosen.
 */
class TYueCalendar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCells = 42;

    explicit TYueCalendar(QWidget* parent = nullptr);
    ~TYueCalendar() override;
    TYueCalendar(const TYueCalendar&) = delete;
    TYueCalendar& operator=(const TYueCalendar&) = delete;

    // The view date.
    QDate Date() const { return m_date; }
    /// Moves to a date of 1900 to 2100 (others are ignored); OnChange follows a real change only.
    void setDate(const QDate& date);
    int Year() const { return m_date.year(); }
    int Month() const { return m_date.month(); }
    int Day() const { return m_date.day(); }
    /// The year kept within 1900 to 2100, the month within 1 to 12, the day cut to the month.
    void setYear(int year);
    void setMonth(int month);
    void setDay(int day);

    // Display settings.
    TYueCalStyle LunarCalStyle() const { return m_lunarStyle; }
    void setLunarCalStyle(TYueCalStyle style);
    TYueCalStyle FtvCalStyle() const { return m_ftvStyle; }
    void setFtvCalStyle(TYueCalStyle style);
    double VerticalScale() const { return m_verticalScale; }
    void setVerticalScale(double scale);
    double HorizonScale() const { return m_horizonScale; }
    void setHorizonScale(double scale);
    bool AutoFontSize() const { return m_autoFontSize; }
    void setAutoFontSize(bool on);
    bool UseISO8601() const { return m_lunar.UseISO8601; }
    void setUseISO8601(bool on);
    bool ShowVertical() const { return m_showVertical; }
    void setShowVertical(bool on);
    bool ChineseEar() const { return m_chineseEar; }
    void setChineseEar(bool on);
    bool ShowBackMonth() const { return m_showBackMonth; }
    void setShowBackMonth(bool on);
    bool ShowArrow() const { return m_showArrow; }
    void setShowArrow(bool on);
    bool ShowBorder() const { return m_showBorder; }
    void setShowBorder(bool on);
    bool ShowGrid() const { return m_showGrid; }
    void setShowGrid(bool on);
    bool EnWeekName() const { return m_enWeekName; }
    void setEnWeekName(bool on);
    bool ShowHint() const { return m_showHint; }
    void setShowHint(bool on);

    /// Colours and fonts; call refresh() after changing them.
    TYueCalColors& CalColors() { return m_colors; }
    void refresh();
    /// The festival and mark lists; call refresh() after changing them.
    TFestivalList& FtvList() { return m_lunar.FtvList; }
    /// Makes every festival row black (rows given as plain text).
    void setFestivalsPlain();
    /// The conversions and festival texts of the calendar (its festival list and week rule).
    const LunarCalendar& lunar() const { return m_lunar; }

    // What the calendar shows, for its windows and tests.
    /// The date of the first cell: the week start before the first of the month (a whole week when the month
    /// begins on it).
    QDate gridStart() const { return m_gridStart; }
    QDate cellDate(int cell) const { return m_gridStart.addDays(cell); }
    QRect cellRect(int cell) const;
    /// The cell under a point, or -1.
    int cellAt(const QPoint& pos) const;
    /// The small text under or beside the day number: solar term, stem-branch day or lunar date; empty outside
    /// the lunar table.
    QString lunarText(const QDate& date) const;
    /// The festival text as a cell shows it, cut to the room there is.
    QString festivalText(const QDate& date) const;
    /// What a cell shows in its lunar and festival places (they share one place when both styles are alike).
    QString cellLunarText(int cell) const;
    QString cellFestivalText(int cell) const;
    QString titleText() const;
    /// The hint of a day; empty for a date without a lunar date.
    QString hintText(const QDate& date) const;
    TCalendarHint* hintWindow() const { return m_hint; }
    int MaxFtvLen() const
    {
        followSize();
        return m_maxFtvLen;
    }
    /// The arrow boxes: previous year, previous month, next month, next year.
    QRect arrowRect(int index) const
    {
        followSize();
        return m_arrows[std::size_t(index)];
    }
    QRect titleRect() const
    {
        followSize();
        return m_titleRect;
    }
    QRect daysRect() const
    {
        followSize();
        return m_daysRect;
    }

    QSize sizeHint() const override { return {300, 210}; }

    /// The largest size from 5 up (at most 1000) at which `sample` fits the box.
    static int fitFontSize(QFont font, const QString& sample, const QSizeF& box);

signals:
    /// The view date changed.
    void OnChange();
    /// Enter was pressed.
    void OnClick();
    void OnDblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct CellParts
    {
        QRect number;
        QRect lunar;
        QRect festival;
    };

    void layout();
    /// Lays out again when the size changed since (a hidden widget gets no resize event).
    void followSize() const;
    void autoFonts();
    void computeMaxFtvLen();
    void moveTo(const QDate& date);
    QDate startOfGrid(const QDate& date) const;
    CellParts partsOf(const QRect& cell) const;
    int arrowAt(const QPoint& pos) const;
    void hover(const QPoint& pos, const QPoint& global);
    void hideHint();
    void paintTitle(QPainter& p);
    void paintWeekHeader(QPainter& p);
    void paintDays(QPainter& p);
    void paintCell(QPainter& p, int cell);
    void paintText(QPainter& p, const QRect& box, const QString& text, TYueCalStyle style);

    LunarCalendar m_lunar;
    TYueCalColors m_colors;
    QDate m_date;
    QDate m_gridStart;
    TYueCalStyle m_lunarStyle = TYueCalStyle::csRight;
    TYueCalStyle m_ftvStyle = TYueCalStyle::csBottom;
    double m_verticalScale = 4.0;
    double m_horizonScale = 2.5;
    bool m_autoFontSize = true;
    bool m_showVertical = false;
    bool m_chineseEar = false;
    bool m_showBackMonth = true;
    bool m_showArrow = true;
    bool m_showBorder = false;
    bool m_showGrid = false;
    bool m_enWeekName = false;
    bool m_showHint = true;

    QSize m_laidOut;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    QRect m_titleRect;
    QRect m_weekRect;
    QRect m_daysRect;
    CellParts m_parts; // of a cell at the origin
    std::array<QRect, 4> m_arrows;
    int m_maxFtvLen = 6;
    int m_hintCell = -2; // the cell (or -10 - arrow) last shown in the hint
    // A window of its own (no parent), so that it can stand over other windows; owned by the control.
    QPointer<TCalendarHint> m_hint;
};

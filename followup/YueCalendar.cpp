/*
 * Draws a month calendar with lunar and festival texts, and lets the user pick a day by keys,
 * mouse or title arrows. Input ends in setDate(), which filters the date and hands it to moveTo();
 * that shifts the grid, repaints and emits OnChange. layout() turns the widget size into the
 * title, header and cell geometry, fonts and arrow boxes that painting and hit testing share, and
 * followSize() reruns it when the size has changed since. Hovering fills a separate tooltip
 * window, with m_hintCell remembering what it currently describes.
 */
#include "followup/YueCalendar.h"

#include "platform/logic/Clock.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
// The festival text grows one character at a time while it fits: never past this many (fonts that measure
// nothing fit any length).
constexpr int kLongestFestival = 40;
const QString kMeasureChar = QStringLiteral("九");
const QString kCutMark = QStringLiteral("…");

// Takes a colour with red in the lowest byte, the reverse of the usual RGB order: 0x0000FF gives
// pure red and 0x800000 gives (0, 0, 128), a dark blue.
QColor windowColor(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QFont makeFont(const QString& family, int pointSize, bool bold, bool italic = false)
{
    QFont f(family);
    f.setPointSize(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Both end years count as inside. An invalid date is refused first, so callers may pass the result
// of date arithmetic unchecked.
bool inCalendarYears(const QDate& date)
{
    return date.isValid() && date.year() >= kFirstYear && date.year() <= kLastYear;
}

QLocale chinese()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}
} // namespace

TYueCalColors::TYueCalColors()
{
    // The palette is read once, here. A later change of the application's palette does not reach
    // colours already built.
    const QPalette pal = QApplication::palette();
    const QColor activeCaption = pal.color(QPalette::Active, QPalette::Highlight);
    TitleBackColor = activeCaption;
    WeekBackColor = pal.color(QPalette::Base);
    DayBackColor = pal.color(QPalette::Base);
    TrailingTextColor = QColor(128, 128, 128);
    LunarTermColor = QColor(0, 0, 128);
    SundayColor = Qt::red;
    SaturdayColor = QColor(128, 0, 0);
    HightlightBackColor = activeCaption;
    HightlightTextColor = Qt::white;
    BorderColor = QColor(128, 128, 128);
    GridColor = QColor(192, 192, 192);
    ArrowColor = Qt::white;
    TitleTextFont = makeFont(QStringLiteral("Arial Black"), 14, true);
    TitleTextColor = Qt::white;
    WeekTextFont = makeFont(QStringLiteral("宋体"), 12, false);
    WeekTextColor = activeCaption;
    DayTextFont = makeFont(QStringLiteral("Arial Black"), 10, true);
    DayTextColor = pal.color(QPalette::Text);
    LunarTextFont = makeFont(QStringLiteral("宋体"), 8, false);
    LunarTextColor = pal.color(QPalette::Text);
    FtvTextFont = makeFont(QStringLiteral("宋体"), 8, false);
    FtvTextColor = Qt::red;
    BackMonthTextFont = makeFont(QStringLiteral("Times New Roman"), 240, true, true);
    BackMonthTextColor = QColor(192, 192, 192);
}

// ---------------------------------------------------------------------------------------------------------------
// The hint

TCalendarHint::TCalendarHint(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus)
{
    // With the window flags, these attributes keep the hint passive: it takes neither focus nor
    // mouse input, so the calendar below goes on receiving the moves that drive it.
    setObjectName(QStringLiteral("TCalendarHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
}

// Accepts 0 (invisible) to 255 (opaque) and clamps the rest; 128 becomes an opacity of about 0.5.
void TCalendarHint::setAlpha(int alpha)
{
    setWindowOpacity(qBound(0, alpha, 255) / 255.0);
}

QSize TCalendarHint::sizeForText() const
{
    // One '=' anywhere in the text switches to two columns. The width is then the widest name plus
    // the widest value, even from different lines: names of 30 and 40 with values of 100 and 80
    // give 140. A line without '=' counts whole as a value. The 10 added at the end is a margin of
    // 5 on each side.
    const QFontMetrics fm(font());
    int width = 0;
    if (m_text.contains(QLatin1Char('='))) {
        int names = 0;
        int values = 0;
        for (const QString& line : m_lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString name = (eq < 0 ? QString() : line.left(eq).trimmed() + QLatin1Char(':'));
            names = std::max(names, fm.horizontalAdvance(name));
            values = std::max(values, fm.horizontalAdvance(eq < 0 ? line : line.mid(eq + 1)));
        }
        width = names + values;
    } else {
        for (const QString& line : m_lines)
            width = std::max(width, fm.horizontalAdvance(line));
    }
    return {width + 10, int(fm.height() * m_lines.size()) + 10};
}

// An empty text hides the window. Otherwise the text is split into lines first, because both
// sizeForText() and paintEvent() work from m_lines.
void TCalendarHint::showText(const QString& text, const QPoint& cursor)
{
    m_text = text;
    if (text.isEmpty()) {
        hide();
        return;
    }
    m_lines = text.split(QLatin1Char('\n'));
    const QSize size = sizeForText();
    resize(size);
    QPoint at = cursor + QPoint(16, 16);
    // Keeps the hint on the cursor's screen by pushing it back from the right and bottom edges,
    // but not past the left or top. With the right edge at 1919, a hint 200 wide wanted at 1800
    // moves to 1719.
    if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
        const QRect area = screen->availableGeometry();
        if (at.x() + size.width() > area.right())
            at.setX(std::max(area.left(), area.right() - size.width()));
        if (at.y() + size.height() > area.bottom())
            at.setY(std::max(area.top(), area.bottom() - size.height()));
    }
    move(at);
    show();
    // A hint that is already visible and keeps its size would not otherwise be repainted with the
    // new text.
    update();
}

void TCalendarHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    const bool named = m_text.contains(QLatin1Char('='));
    int nameWidth = 0;
    // The name column is measured just as in sizeForText(), trimmed and with the colon added. If
    // the two differed, values would overlap the names or run out of the window.
    if (named) {
        for (const QString& line : m_lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0)
                nameWidth = std::max(nameWidth, fm.horizontalAdvance(line.left(eq).trimmed() + QLatin1Char(':')));
        }
    }
    // drawText() with a point takes the baseline, so the ascent is added to the top margin of 5.
    int y = 5 + fm.ascent();
    for (const QString& line : m_lines) {
        const qsizetype eq = named ? line.indexOf(QLatin1Char('=')) : -1;
        if (eq >= 0) {
            p.setPen(Qt::red);
            p.drawText(5, y, line.left(eq).trimmed() + QLatin1Char(':'));
            p.setPen(palette().color(QPalette::ToolTipText));
            // The value is not trimmed: a blank after '=' is what separates it from the colon.
            p.drawText(5 + nameWidth, y, line.mid(eq + 1));
        } else {
            p.setPen(palette().color(QPalette::ToolTipText));
            p.drawText(5, y, line);
        }
        y += fm.height();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The calendar

TYueCalendar::TYueCalendar(QWidget* parent)
    : QWidget(parent)
    , m_date(Clock::today())
{
    setObjectName(QStringLiteral("TYueCalendar"));
    setFont(makeFont(QStringLiteral("宋体"), 9, false));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and hovering would show no hint.
    setMouseTracking(true);
    // Promises Qt that each pixel is painted here, so no background is erased beforehand.
    // paintEvent() keeps that promise by filling the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_gridStart = startOfGrid(m_date);
    // Created without a parent, so the calendar owns it and its destructor must delete it.
    m_hint = new TCalendarHint;
    resize(300, 210);
    // A widget not yet shown gets no resize event from resize(), so the geometry is worked out
    // directly. At 300 by 210 a cell is 42 by 26, with 6 pixels left over at the right and 2 at
    // the bottom.
    layout();
}

TYueCalendar::~TYueCalendar()
{
    delete m_hint.data();
}

// ---- the date

QDate TYueCalendar::startOfGrid(const QDate& date) const
{
    const QDate first(date.year(), date.month(), 1);
    // Days back to the week's first day: Monday with ISO weeks, else Sunday; a whole week when it is the first.
    const int weekStart = m_lunar.UseISO8601 ? Qt::Monday : Qt::Sunday;
    // If the 1st is a Wednesday (3), ISO weeks go back (3 - 1 + 7) % 7 = 2 days and Sunday weeks
    // (3 - 7 + 7) % 7 = 3. As the result is 1 to 7, the 1st lands in cells 1 to 7 and a 31st in
    // cell 37 at the latest, within six rows.
    int back = (first.dayOfWeek() - weekStart + 7) % 7;
    if (back == 0)
        back = 7;
    return first.addDays(-back);
}

// The gate for date changes: an invalid date, one outside the calendar years or the current one is
// dropped silently, without OnChange. Callers rely on this instead of checking ranges themselves.
void TYueCalendar::setDate(const QDate& date)
{
    if (!inCalendarYears(date) || date == m_date)
        return;
    moveTo(date);
}

// Does no checks of its own, so the date must already have passed setDate(). Listeners of OnChange
// see the new date and grid, since the signal comes last.
void TYueCalendar::moveTo(const QDate& date)
{
    m_date = date;
    m_gridStart = startOfGrid(date);
    m_hintCell = -2; // the cells show other days now
    if (m_autoFontSize)
        autoFonts(); // the title's sample is the date
    update();
    emit OnChange();
}

// Clamps the year, then the day to the length of the target month, as QDate would otherwise be
// invalid: from 29 February 2024, year 2023 gives 28 February.
void TYueCalendar::setYear(int year)
{
    const int y = qBound(kFirstYear, year, kLastYear);
    setDate(QDate(y, m_date.month(), std::min(m_date.day(), QDate(y, m_date.month(), 1).daysInMonth())));
}

// Out-of-range months clamp to 1 or 12, and the day shrinks if needed: 31 March with month 4
// becomes 30 April.
void TYueCalendar::setMonth(int month)
{
    const int m = qBound(1, month, 12);
    setDate(QDate(m_date.year(), m, std::min(m_date.day(), QDate(m_date.year(), m, 1).daysInMonth())));
}

// Counts from the 1st, so 0 gives the first day and 40 the last day of the month.
void TYueCalendar::setDay(int day)
{
    const QDate first(m_date.year(), m_date.month(), 1);
    setDate(first.addDays(qBound(1, day, first.daysInMonth()) - 1));
}

// ---- settings

void TYueCalendar::setLunarCalStyle(TYueCalStyle style)
{
    // Each style decides how a cell is divided for both texts, so the parts, the fitted fonts and
    // the festival length have to be recomputed before painting.
    m_lunarStyle = style;
    layout();
    update();
}

void TYueCalendar::setFtvCalStyle(TYueCalStyle style)
{
    m_ftvStyle = style;
    layout();
    update();
}

void TYueCalendar::setVerticalScale(double scale)
{
    // partsOf() divides by the scale, so zero, negative and tiny values are refused and the former
    // scale stays.
    if (scale < 0.001)
        return;
    m_verticalScale = scale;
    layout();
    update();
}

void TYueCalendar::setHorizonScale(double scale)
{
    // Same guard as for the vertical scale, here for the width of the right-hand part.
    if (scale < 0.001)
        return;
    m_horizonScale = scale;
    layout();
    update();
}

void TYueCalendar::setAutoFontSize(bool on)
{
    m_autoFontSize = on;
    layout();
    update();
}

void TYueCalendar::setUseISO8601(bool on)
{
    // The first weekday moves, so the grid start must be found again. Cell sizes do not depend on
    // it and no layout is needed.
    m_lunar.UseISO8601 = on;
    m_gridStart = startOfGrid(m_date);
    update();
}

void TYueCalendar::setShowVertical(bool on)
{
    // Vertical text is fitted to a third of the height and has its own length limit, hence the new
    // layout.
    m_showVertical = on;
    layout();
    update();
}

// For switches that change what is painted but no geometry or font: they repaint without a layout.
// A setting that layout() reads must not use this macro.
#define YUE_SETTER(name, member)                                                                                       \
    void TYueCalendar::name(bool on)                                                                                   \
    {                                                                                                                  \
        member = on;                                                                                                   \
        update();                                                                                                      \
    }
YUE_SETTER(setChineseEar, m_chineseEar)
YUE_SETTER(setShowBackMonth, m_showBackMonth)
YUE_SETTER(setShowBorder, m_showBorder)
YUE_SETTER(setShowGrid, m_showGrid)
YUE_SETTER(setEnWeekName, m_enWeekName)
#undef YUE_SETTER

void TYueCalendar::setShowArrow(bool on)
{
    // layout() fills or empties the arrow boxes that arrowAt() tests.
    m_showArrow = on;
    layout();
    update();
}

void TYueCalendar::setShowHint(bool on)
{
    m_showHint = on;
    if (!on)
        hideHint();
}

// Recomputes what was derived from the size and the fonts, then repaints; a plain update() would
// keep the old festival length and arrow boxes.
void TYueCalendar::refresh()
{
    layout();
    update();
}

void TYueCalendar::setFestivalsPlain()
{
    TFestivalList& list = m_lunar.FtvList;
    // The rows are taken by value, so the lists are recoloured as copies and take effect when set
    // back. Colour 0 is black in windowColor().
    const auto black = [](FestivalRows rows) {
        for (FestivalRow& row : rows)
            row.color = 0;
        return rows;
    };
    list.setSolarFestivals(black(list.SolarFestivals()));
    list.setLunarFestivals(black(list.LunarFestivals()));
    list.setWeekFestivals(black(list.WeekFestivals()));
    update();
}

// ---- layout

int TYueCalendar::fitFontSize(QFont font, const QString& sample, const QSizeF& box)
{
    // The lambda changes the font parameter, which is this function's own copy; the caller's font
    // is untouched.
    const auto fits = [&](int size) {
        font.setPointSize(size);
        const QFontMetricsF fm(font);
        return fm.horizontalAdvance(sample) <= box.width() && fm.height() <= box.height();
    };
    // Sizes that fit form a run from 5 up. Each size measured loads a font of its own, which is what costs: the text
    // grows about in proportion to the size, so one measure at a large size tells where the largest lies, and only
    // the sizes next to it are tried.
    constexpr int kSmallest = 5;
    constexpr int kLargest = 1000;
    constexpr int kMeasured = 100;
    // 5 is the floor even when it does not fit: the text may then overrun its box, but stays at a
    // size that can be drawn.
    if (!fits(kSmallest))
        return kSmallest;
    font.setPointSize(kMeasured);
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(sample);
    // The tighter direction wins. If the sample at size 100 is 300 wide and 130 high and the box
    // is 60 by 39, the ratios are 0.2 and 0.3, so the search starts at 20. A sample of zero width
    // leaves the height to decide.
    const double scale = std::min(width > 0 ? box.width() / width : double(kLargest), box.height() / fm.height());
    int size = std::clamp(int(scale * kMeasured), kSmallest, kLargest);
    // Hinting and rounding make the estimate miss slightly. The first loop steps down to a size
    // that fits, the second up while the next one fits too, so the result is right from either
    // side.
    while (size > kSmallest && !fits(size))
        --size;
    while (size < kLargest && fits(size + 1))
        ++size;
    return size;
}

// Splits a cell among number, lunar text and festival according to the two styles. A part left as
// a null rectangle is not shown, and the text and painting methods test for that.
TYueCalendar::CellParts TYueCalendar::partsOf(const QRect& cell) const
{
    CellParts parts;
    const int cw = cell.width();
    const int ch = cell.height();
    // The right strip is the width divided by the horizontal scale and the bottom strip the height
    // divided by the vertical one: a cell of 42 by 26 with both scales at 2 gives strips of 21 and
    // 13.
    const int aw = int(std::lround(cw / m_horizonScale));
    const int ah = int(std::lround(ch / m_verticalScale));
    const QRect top(0, 0, cw, ch - ah);
    const QRect topLeft(0, 0, cw - aw, ch - ah);
    const QRect bottom(0, ch - ah, cw, ah);
    const QRect rightAbove(cw - aw, 0, aw, ch - ah);
    const QRect left(0, 0, cw - aw, ch);
    const QRect right(cw - aw, 0, aw, ch);
    using S = TYueCalStyle;
    const S l = m_lunarStyle;
    const S f = m_ftvStyle;
    // With equal styles both texts receive the same rectangle. They never overprint, because
    // cellLunarText() gives way to a festival.
    if (l == S::csBottom) {
        parts.lunar = bottom;
        parts.number = f == S::csRight ? topLeft : top;
        parts.festival = f == S::csBottom ? bottom : f == S::csRight ? rightAbove : QRect();
    } else if (l == S::csRight) {
        if (f == S::csBottom) {
            parts.number = topLeft;
            parts.lunar = rightAbove;
            parts.festival = bottom;
        } else {
            parts.number = left;
            parts.lunar = right;
            parts.festival = f == S::csRight ? right : QRect();
        }
    } else {
        // No lunar part here: its rectangle stays null, and the number takes all the room the
        // festival leaves.
        parts.number = f == S::csBottom ? top : f == S::csRight ? left : QRect(0, 0, cw, ch);
        parts.festival = f == S::csBottom ? bottom : f == S::csRight ? right : QRect();
    }
    return parts;
}

void TYueCalendar::followSize() const
{
    // Qt holds back resize events for a hidden widget, so a caller asking for a cell or text could
    // meet old geometry. The cast is acceptable because layout() refreshes values derived from the
    // size.
    if (m_laidOut != size())
        const_cast<TYueCalendar*>(this)->layout();
}

void TYueCalendar::layout()
{
    // The order below matters: cell size, then parts, then fonts fitted to the parts, then the
    // festival length measured with the fitted font, and the arrows last, from the title font.
    m_laidOut = size();
    const int w = width();
    const int h = height();
    m_cellWidth = w / 7;
    // Eight equal rows: title, weekday names and six weeks. The division drops the remainder,
    // which goes to the days area.
    m_cellHeight = h / 8;
    m_titleRect = QRect(0, 0, w, m_cellHeight);
    m_weekRect = QRect(0, m_cellHeight, w, m_cellHeight);
    m_daysRect = QRect(0, 2 * m_cellHeight, w, std::max(0, h - 2 * m_cellHeight));
    m_parts = partsOf(QRect(0, 0, m_cellWidth, m_cellHeight));
    if (m_autoFontSize)
        autoFonts();
    computeMaxFtvLen();

    // Emptied first, so boxes from an earlier layout do not linger when the arrows are switched
    // off.
    m_arrows = {};
    if (m_showArrow) {
        QFont small = m_colors.TitleTextFont;
        // Three fifths of the title size: 14 gives 8.4. paintTitle() repeats this calculation, and
        // the two must agree or the marks would not fit their boxes.
        small.setPointSizeF(std::max(1.0, small.pointSizeF() * 3 / 5));
        const QFontMetrics fm(small);
        const QSize box(std::max(1, fm.horizontalAdvance(QStringLiteral("《"))), std::max(1, fm.height()));
        const int y = m_titleRect.top() + (m_titleRect.height() - box.height()) / 2;
        m_arrows[0] = QRect(QPoint(5, y), box);
        m_arrows[1] = QRect(QPoint(m_arrows[0].right() + 2, y), box);
        // Index order is year back, month back, month on, year on. The last box is placed first
        // because the third is measured from it. With a width of 300 and boxes 10 wide, they start
        // at 5, 16, 274 and 285, leaving one pixel between neighbours.
        m_arrows[3] = QRect(QPoint(m_titleRect.right() - 5 - box.width() + 1, y), box);
        m_arrows[2] = QRect(QPoint(m_arrows[3].left() - 1 - box.width(), y), box);
    }
}

void TYueCalendar::autoFonts()
{
    // Nothing can be fitted to cells without area, so the fonts keep their sizes until there is
    // room.
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return;
    const auto fit = [](QFont& font, const QString& sample, const QSizeF& box) {
        // A part that is not shown has an empty box; its font is left alone rather than shrunk to
        // the minimum.
        if (box.width() > 0 && box.height() > 0)
            font.setPointSize(fitFontSize(font, sample, box));
    };
    TYueCalColors& c = m_colors;
    fit(c.BackMonthTextFont, QStringLiteral("9"), QSizeF(m_daysRect.width(), m_daysRect.height() * 0.9));
    // The sample pads year and month with zeros while titleText() does not, so May is fitted as
    // "05" and the size does not jump between one-digit and two-digit months.
    fit(c.TitleTextFont,
        QStringLiteral("%1年%2月")
            .arg(m_date.year(), 4, 10, QLatin1Char('0'))
            .arg(m_date.month(), 2, 10, QLatin1Char('0')),
        QSizeF(m_titleRect.width(), m_titleRect.height() * 0.8));
    fit(c.WeekTextFont, chinese().dayName(m_date.dayOfWeek(), QLocale::ShortFormat),
        QSizeF(m_cellWidth * 0.9, m_cellHeight * 0.9));
    fit(c.DayTextFont, QStringLiteral("%1").arg(m_date.day(), 2, 10, QLatin1Char('0')), m_parts.number.size());
    using S = TYueCalStyle;
    // Lunar text running downwards gets a third of the part's height for each line; otherwise
    // three characters must fit side by side.
    const bool lunarDown = m_lunarStyle == S::csRight && m_showVertical;
    fit(c.LunarTextFont, lunarDown ? kMeasureChar : kMeasureChar.repeated(3),
        lunarDown ? QSizeF(m_parts.lunar.width(), m_parts.lunar.height() / 3.0) : QSizeF(m_parts.lunar.size()));
    if (m_ftvStyle != S::csRight)
        fit(c.FtvTextFont, kMeasureChar.repeated(6), m_parts.festival.size());
    else if (m_showVertical)
        fit(c.FtvTextFont, kMeasureChar, QSizeF(m_parts.festival.width(), m_parts.festival.height() / 3.0));
    else
        fit(c.FtvTextFont, kMeasureChar.repeated(3), m_parts.festival.size());
}

void TYueCalendar::computeMaxFtvLen()
{
    // Six is the limit for vertical text, matching the three lines of two characters that
    // paintText() draws.
    m_maxFtvLen = 6;
    const bool down = m_ftvStyle == TYueCalStyle::csRight && m_showVertical;
    if (m_parts.festival.isNull() || down)
        return;
    const QFontMetricsF fm(m_colors.FtvTextFont);
    const QSizeF box = m_parts.festival.size();
    // Counts up to the first length that does not fit and keeps two less. If six characters fit
    // and seven do not, the limit is 5; if not even three fit, it is 1. The cap at 40 ends the
    // search at 38.
    int length = 3;
    while (length < kLongestFestival) {
        const QString sample = kMeasureChar.repeated(length);
        if (fm.horizontalAdvance(sample) > box.width() || fm.height() > box.height())
            break;
        ++length;
    }
    m_maxFtvLen = length - 2;
}

void TYueCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout();
}

QRect TYueCalendar::cellRect(int cell) const
{
    followSize();
    // Cells run row by row from the top left: with cells of 42 by 26, cell 10 is column 3 of row
    // 1, at x 126 and y 78.
    if (cell < 0 || cell >= kCells)
        return {};
    return QRect((cell % 7) * m_cellWidth, m_daysRect.top() + (cell / 7) * m_cellHeight, m_cellWidth, m_cellHeight);
}

int TYueCalendar::cellAt(const QPoint& pos) const
{
    followSize();
    // Besides avoiding a division by zero, this catches points left of or above the days: integer
    // division rounds towards zero, so x = -5 would otherwise count as column 0.
    if (m_cellWidth <= 0 || m_cellHeight <= 0 || pos.y() < m_daysRect.top() || pos.x() < 0)
        return -1;
    const int col = pos.x() / m_cellWidth;
    const int row = (pos.y() - m_daysRect.top()) / m_cellHeight;
    // The leftover strips from the rounding in layout() belong to no cell: at a width of 300, x =
    // 296 gives column 7 and so -1.
    if (col > 6 || row > 5)
        return -1;
    return row * 7 + col;
}

int TYueCalendar::arrowAt(const QPoint& pos) const
{
    followSize();
    if (!m_showArrow)
        return -1;
    for (int i = 0; i < 4; ++i) {
        if (m_arrows[std::size_t(i)].contains(pos))
            return i;
    }
    return -1;
}

// ---- texts

QString TYueCalendar::lunarText(const QDate& date) const
{
    // The first text that applies wins: a term, then the cyclical day name if that display is on,
    // then the lunar day. The first day of a lunar month shows the month's name instead. Dates the
    // lunar table does not cover give an empty text.
    const QString term = LunarCalendar::GetJQ(date);
    if (!term.isEmpty())
        return term;
    if (m_chineseEar) {
        TGzDate gz;
        return LunarCalendar::GetGZ(date, gz) ? LunarCalendar::cyclical(gz.Day) : QString();
    }
    const THzDate lunar = LunarCalendar::ToLunar(date);
    if (lunar.isEmpty())
        return {};
    return lunar.Day == 1 ? LunarCalendar::FormatLunarMonth(lunar.Month, lunar.isLeap)
                          : LunarCalendar::FormatLunarDay(lunar.Day);
}

QString TYueCalendar::festivalText(const QDate& date) const
{
    followSize();
    const QString text = m_lunar.GetFtv(date);
    // With a limit of 5, a text of five characters stays whole, while one of eight is cut to three
    // plus the mark.
    if (text.size() <= m_maxFtvLen)
        return text;
    // Small cells leave no room at all: the mark alone says there is more.
    return text.left(std::max(0, m_maxFtvLen - 2)) + kCutMark;
}

QString TYueCalendar::cellLunarText(int cell) const
{
    followSize();
    if (cell < 0 || cell >= kCells || m_parts.lunar.isNull())
        return {};
    const QDate date = cellDate(cell);
    // Equal styles mean one shared rectangle, so the lunar text yields on days with a festival.
    const bool shared = m_lunarStyle == m_ftvStyle;
    if (shared && !m_lunar.GetFtv(date).isEmpty())
        return {};
    return lunarText(date);
}

QString TYueCalendar::cellFestivalText(int cell) const
{
    followSize();
    if (cell < 0 || cell >= kCells || m_parts.festival.isNull())
        return {};
    return festivalText(cellDate(cell));
}

QString TYueCalendar::titleText() const
{
    // The cyclical title comes before the English one when both are switched on. If no cyclical
    // date can be found, the method falls through to the other forms.
    if (m_chineseEar) {
        TGzDate gz;
        if (LunarCalendar::GetGZ(m_date, gz)) {
            return LunarCalendar::cyclical(gz.Year) + QLatin1Char('(') + LunarCalendar::GetAnimal(gz.Year)
                + QStringLiteral(")年") + LunarCalendar::cyclical(gz.Month) + QStringLiteral("月");
        }
    }
    if (m_enWeekName)
        return LunarCalendar::MonthEnName(m_date.month(), 1) + QLatin1Char(' ') + QString::number(m_date.year());
    return QStringLiteral("%1年%2月").arg(m_date.year()).arg(m_date.month());
}

QString TYueCalendar::hintText(const QDate& date) const
{
    const THzDate lunar = LunarCalendar::ToLunar(date);
    // An empty result makes showText() hide the hint, so days without lunar data show none.
    if (!date.isValid() || lunar.isEmpty())
        return {};
    QStringList lines;
    // Each line has the form "name= value": TCalendarHint splits it at the '=' and draws the names
    // as a red column.
    lines << QStringLiteral("公元= ") + chinese().toString(date, QStringLiteral("yyyy年M月d日 dddd"))
            + QStringLiteral("  第") + QString::number(m_lunar.WeekOfYear(date)) + QStringLiteral("周");
    lines << QStringLiteral("农历= ") + LunarCalendar::FormatLunarYear(lunar.Year)
            + LunarCalendar::FormatLunarMonth(lunar.Month, lunar.isLeap) + LunarCalendar::FormatLunarDay(lunar.Day);
    TGzDate gz;
    if (LunarCalendar::GetGZ(date, gz)) {
        lines << QStringLiteral("干支= ") + LunarCalendar::cyclical(gz.Year) + QLatin1Char('(')
                + LunarCalendar::GetAnimal(gz.Year) + QStringLiteral(")年") + LunarCalendar::cyclical(gz.Month)
                + QStringLiteral("月") + LunarCalendar::cyclical(gz.Day) + QStringLiteral("日");
    }
    // Festivals are listed in full here, whereas festivalText() may have cut them in the cell.
    const QString festivals = m_lunar.GetFtv(date);
    if (!festivals.isEmpty())
        lines << QStringLiteral("节日= ") + festivals;
    return lines.join(QLatin1Char('\n'));
}

// ---- painting

void TYueCalendar::paintEvent(QPaintEvent*)
{
    // paintCell() reads m_parts directly, so the geometry must match the size before anything is
    // drawn. The cells come last, over the big month number and the grid lines.
    followSize();
    QPainter p(this);
    p.fillRect(rect(), m_colors.DayBackColor);
    paintTitle(p);
    paintWeekHeader(p);
    paintDays(p);
    for (int cell = 0; cell < kCells; ++cell)
        paintCell(p, cell);
}

void TYueCalendar::paintTitle(QPainter& p)
{
    p.fillRect(m_titleRect, m_colors.TitleBackColor);
    p.setFont(m_colors.TitleTextFont);
    p.setPen(m_colors.TitleTextColor);
    p.drawText(m_titleRect, Qt::AlignCenter, titleText());
    if (!m_showArrow)
        return;
    QFont small = m_colors.TitleTextFont;
    small.setPointSizeF(std::max(1.0, small.pointSizeF() * 3 / 5));
    p.setFont(small);
    p.setPen(m_colors.ArrowColor);
    // Same order as m_arrows, as mousePressEvent() and hover() also expect of their tables.
    static const char16_t* const marks[4] = {u"《", u"〈", u"〉", u"》"};
    for (int i = 0; i < 4; ++i)
        p.drawText(m_arrows[std::size_t(i)], Qt::AlignCenter, QString::fromUtf16(marks[i]));
}

void TYueCalendar::paintWeekHeader(QPainter& p)
{
    p.fillRect(m_weekRect, m_colors.WeekBackColor);
    p.setFont(m_colors.WeekTextFont);
    const int first = m_lunar.UseISO8601 ? 1 : 0;
    for (int col = 0; col < 7; ++col) {
        // ISO weeks give 1 to 6 and then 0, the others 0 to 6, so the weekend colours follow the
        // day and not the column.
        const int weekday = (first + col) % 7; // 0 Sunday
        const QString name
            = m_enWeekName ? LunarCalendar::WeekEnName(weekday, 0) : LunarCalendar::FormatWeekDay(weekday);
        p.setPen(weekday == 0 ? m_colors.SundayColor : weekday == 6 ? m_colors.SaturdayColor : m_colors.WeekTextColor);
        p.drawText(QRect(col * m_cellWidth, m_weekRect.top(), m_cellWidth, m_weekRect.height()), Qt::AlignCenter, name);
    }
    // With the grid on, its first horizontal line already separates the header from the days.
    if (!m_showGrid) {
        p.setPen(m_colors.WeekTextColor);
        const int y = m_weekRect.bottom() - 2;
        p.drawLine(2, y, width() - 3, y);
    }
}

void TYueCalendar::paintDays(QPainter& p)
{
    p.fillRect(m_daysRect, m_colors.DayBackColor);
    // The large month number shows through because paintCell() fills a background only for marked
    // and selected days.
    if (m_showBackMonth) {
        p.setFont(m_colors.BackMonthTextFont);
        p.setPen(m_colors.BackMonthTextColor);
        p.drawText(m_daysRect, Qt::AlignCenter, QString::number(m_date.month()));
    }
    if (m_showBorder) {
        p.setPen(m_colors.BorderColor);
        // A one-pixel outline reaches one pixel beyond the given rectangle at the right and
        // bottom, so it is shrunk to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_showGrid) {
        p.setPen(m_colors.GridColor);
        // Vertical lines start in the weekday header, so the names stand in the same columns as
        // the days.
        for (int col = 1; col < 7; ++col)
            p.drawLine(col * m_cellWidth, m_weekRect.top(), col * m_cellWidth, height());
        for (int row = 0; row < 6; ++row) {
            const int y = m_daysRect.top() + row * m_cellHeight;
            p.drawLine(0, y, width(), y);
        }
    }
}

void TYueCalendar::paintText(QPainter& p, const QRect& box, const QString& text, TYueCalStyle style)
{
    if (text.isEmpty() || box.isNull())
        return;
    // Text in the bottom part is centred; text at the right starts at the left edge of its part,
    // or runs downwards.
    if (style != TYueCalStyle::csRight) {
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text);
        return;
    }
    if (!m_showVertical) {
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, text);
        return;
    }
    // Downwards, two characters a line, at most three lines.
    const QFontMetrics fm(p.font());
    // Puts the first line's bottom at a third of the box. With a box 45 high and a font of height
    // 12 and ascent 10, the baseline is 15 - 12 + 10 = 13 below the top.
    int y = box.top() + box.height() / 3 - fm.height() + fm.ascent();
    // Five characters become lines of 2, 2 and 1; anything after the sixth is not drawn.
    for (int piece = 0; piece < 3 && piece * 2 < text.size(); ++piece) {
        p.drawText(box.left() + 2, y, text.mid(piece * 2, 2));
        y += fm.height();
    }
}

void TYueCalendar::paintCell(QPainter& p, int cell)
{
    const QRect r = cellRect(cell);
    const QDate date = cellDate(cell);
    const bool otherMonth = date.month() != m_date.month() || date.year() != m_date.year();
    const bool selected = date == m_date;
    const int mark = m_lunar.GetMark(date);
    // Layers from the bottom up: mark colour, selection, today's frame, texts. The selection
    // therefore covers a mark, and the frame must follow both fills or it would vanish under them.
    if (mark != TFestivalList::kNoColor)
        p.fillRect(r, windowColor(mark));
    QColor numberColor = m_colors.DayTextColor;
    // Days of neighbouring months turn grey even on weekends. Selection overrides the number's
    // colour below, but not those of the lunar and festival texts.
    if (otherMonth)
        numberColor = m_colors.TrailingTextColor;
    else if (date.dayOfWeek() == Qt::Sunday)
        numberColor = m_colors.SundayColor;
    else if (date.dayOfWeek() == Qt::Saturday)
        numberColor = m_colors.SaturdayColor;
    if (selected) {
        p.fillRect(r, m_colors.HightlightBackColor);
        numberColor = m_colors.HightlightTextColor;
        p.save();
        p.setPen(QPen(m_colors.HightlightTextColor, 1, Qt::DotLine));
        p.drawRect(r.adjusted(2, 2, -3, -3));
        p.restore();
    }
    if (date == Clock::today()) {
        p.setPen(Qt::red);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setFont(m_colors.DayTextFont);
    p.setPen(numberColor);
    // The parts are relative to a cell's corner, so one set serves all cells once shifted to this
    // one's position.
    p.drawText(m_parts.number.translated(r.topLeft()), Qt::AlignCenter, QString::number(date.day()));

    const QString lunar = cellLunarText(cell);
    if (!lunar.isEmpty()) {
        p.setFont(m_colors.LunarTextFont);
        // The text alone does not tell whether it is a term, so the date is asked again to choose
        // the colour.
        const bool term = !LunarCalendar::GetJQ(date).isEmpty();
        p.setPen(otherMonth ? m_colors.TrailingTextColor : term ? m_colors.LunarTermColor : m_colors.LunarTextColor);
        paintText(p, m_parts.lunar.translated(r.topLeft()), lunar, m_lunarStyle);
    }
    const QString festival = cellFestivalText(cell);
    if (!festival.isEmpty()) {
        // Stays at kNoColor unless GetFtv() supplies a colour; the general festival colour is then
        // used. Grey for another month comes before both.
        int color = TFestivalList::kNoColor;
        m_lunar.GetFtv(date, &color);
        p.setFont(m_colors.FtvTextFont);
        p.setPen(otherMonth                        ? m_colors.TrailingTextColor
                : color != TFestivalList::kNoColor ? windowColor(color)
                                                   : m_colors.FtvTextColor);
        paintText(p, m_parts.festival.translated(r.topLeft()), festival, m_ftvStyle);
    }
}

// ---- keys and mouse

bool TYueCalendar::event(QEvent* event)
{
    // The arrow keys move the date, not the focus of the window.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Accepting the override tells Qt not to treat the key as a shortcut, so it comes back
            // as an ordinary key press. That one passes through the base class to keyPressEvent().
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void TYueCalendar::keyPressEvent(QKeyEvent* event)
{
    // Tested before the modifiers, so Enter confirms the day even with Shift or Ctrl held.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit OnClick();
        return;
    }
    // Combinations go to the base class, leaving them free for the surrounding window.
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    QDate to;
    switch (event->key()) {
    case Qt::Key_PageUp:
        // addMonths() shortens the day where needed: a month back from 31 March 2024 is 29
        // February.
        to = m_date.addMonths(-1);
        break;
    case Qt::Key_PageDown:
        to = m_date.addMonths(1);
        break;
    case Qt::Key_Home:
        to = QDate(m_date.year(), m_date.month(), 1);
        break;
    case Qt::Key_End:
        to = QDate(m_date.year(), m_date.month(), m_date.daysInMonth());
        break;
    case Qt::Key_Left:
        to = m_date.addDays(-1);
        break;
    case Qt::Key_Right:
        to = m_date.addDays(1);
        break;
    case Qt::Key_Up:
        to = m_date.addDays(-7);
        break;
    case Qt::Key_Down:
        to = m_date.addDays(7);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Steps beyond the calendar's years are dropped by setDate(): Left on 1 January 1900 does
    // nothing.
    setDate(to);
}

void TYueCalendar::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // Months to move for each arrow, by its index in m_arrows; a year is 12 months, so 29 February
    // falls back to the 28th.
    static const int shifts[4] = {-12, -1, 1, 12};
    const int arrow = arrowAt(pos);
    if (arrow >= 0) {
        setDate(m_date.addMonths(shifts[arrow]));
        return;
    }
    const int cell = cellAt(pos);
    // Days outside the lunar table cannot be chosen.
    if (cell >= 0 && !LunarCalendar::ToLunar(cellDate(cell)).isEmpty())
        setDate(cellDate(cell));
}

void TYueCalendar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Dragging with the left button chooses the days passed over. While the pointer is on the day
    // already chosen, setDate() returns early and no OnChange is sent.
    if (event->buttons() & Qt::LeftButton) {
        const int cell = cellAt(pos);
        if (cell >= 0 && !LunarCalendar::ToLunar(cellDate(cell)).isEmpty())
            setDate(cellDate(cell));
    }
    // Runs after a possible date change: moveTo() has then reset m_hintCell, so the hint is
    // rebuilt for the day now under the pointer.
    hover(pos, event->globalPosition().toPoint());
}

void TYueCalendar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int cell = cellAt(event->position().toPoint());
    // The second press of a double click is this event: the day under it is the one chosen.
    if (cell < 0 || LunarCalendar::ToLunar(cellDate(cell)).isEmpty())
        return;
    // If this changes the date, OnChange is emitted before OnDblClick, so a listener to the double
    // click finds the new day in place.
    setDate(cellDate(cell));
    emit OnDblClick();
}

void TYueCalendar::hover(const QPoint& pos, const QPoint& global)
{
    if (!m_showHint)
        return;
    static const char16_t* const arrowHints[4] = {u"上一年", u"上一月", u"下一月", u"下一年"};
    const int arrow = arrowAt(pos);
    if (arrow >= 0) {
        // m_hintCell uses separate ranges: cells from 0, -2 for none, and -10 to -13 for the
        // arrows. Comparing it first means the hint is placed once per target and does not follow
        // each pixel of movement.
        if (m_hintCell != -10 - arrow) {
            m_hintCell = -10 - arrow;
            if (m_hint)
                m_hint->showText(QString::fromUtf16(arrowHints[arrow]), global);
        }
        return;
    }
    const int cell = cellAt(pos);
    if (cell < 0) {
        hideHint();
        return;
    }
    if (cell != m_hintCell) {
        m_hintCell = cell;
        if (m_hint)
            m_hint->showText(hintText(cellDate(cell)), global);
    }
}

void TYueCalendar::hideHint()
{
    // Forgetting the cell lets the same day show its hint again when the pointer returns.
    m_hintCell = -2;
    if (m_hint)
        m_hint->showText(QString(), QPoint());
}

void TYueCalendar::leaveEvent(QEvent* event)
{
    // The hint is a window of its own and would stay on the screen after the pointer has left.
    hideHint();
    QWidget::leaveEvent(event);
}

void TYueCalendar::hideEvent(QHideEvent* event)
{
    // A calendar hidden under the pointer, for instance with its form, must take its hint along
    // for the same reason.
    hideHint();
    QWidget::hideEvent(event);
}

/*
 * Builds and runs a perpetual calendar window that keeps three ways of naming one day in step: a
 * date box, a large month calendar and three lunar drop-down lists. A day typed in the box goes to
 * the calendar, a day picked in the calendar goes back to the box, and a lunar choice is converted
 * to a solar date and then takes the box's path. Each accepted change ends in fillPanel, which
 * rewrites the labels and the lists from the calendar's day. The flag m_doing keeps box and
 * calendar from answering each other's updates. A caller that wants a date back registers a
 * callback with setReturnTo, and btnReturnClick calls it.
 */
#include "followup/CnCal.h"

#include "followup/LunarLists.h"
#include "followup/YueCalendar.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// A QPointer turns null by itself when the window is destroyed, so test it before use.
QPointer<TFCnCal> FCnCal;

namespace {
QLabel* caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}
} // namespace

// Signals are connected only after the widgets exist and are laid out, because the slots read the
// box, the calendar, the lists and the labels together. The closing fillPanel gives the labels and
// lists their first content from the calendar's starting day.
TFCnCal::TFCnCal(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFCnCal"));
    setWindowTitle(QStringLiteral("万年历"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    resize(944, 657);

    CnBirth = new TYueCalendar(this);
    CnBirth->setObjectName(QStringLiteral("CnBirth"));
    CnBirth->setLunarCalStyle(TYueCalStyle::csBottom);
    CnBirth->setFtvCalStyle(TYueCalStyle::csBottom);
    CnBirth->setVerticalScale(4.0);
    CnBirth->setHorizonScale(2.5);
    CnBirth->setAutoFontSize(true);
    CnBirth->setUseISO8601(false);
    CnBirth->setFestivalsPlain();
    // Enabled once the window is up.
    CnBirth->setEnabled(false);

    auto* panel = new QWidget(this);
    panel->setFixedWidth(296);
    cxDE_Birth = new DateTimeBox(panel, DateTimeBox::Mode::Date);
    cxDE_Birth->setObjectName(QStringLiteral("cxDE_Birth"));
    // The same limits serve isInRange later, in dateEdited and btnReturnClick.
    cxDE_Birth->setDateRange(firstDay(), lastDay());
    cbbHzYear = new DropDownList(panel);
    cbbHzYear->setObjectName(QStringLiteral("cbbHzYear"));
    cbbHzMonth = new DropDownList(panel);
    cbbHzMonth->setObjectName(QStringLiteral("cbbHzMonth"));
    cbbHZDay = new DropDownList(panel);
    cbbHZDay->setObjectName(QStringLiteral("cbbHZDay"));
    // Takes the three drop-downs as its parts, so they have to be created first.
    m_lunarLists = new LunarLists(this, cbbHzYear, cbbHzMonth, cbbHZDay);

    auto* box = new QFrame(panel);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Raised);
    lblNZ = new QLabel(box);
    lblNZ->setObjectName(QStringLiteral("lblNZ"));
    lblGZ = new QLabel(box);
    lblGZ->setObjectName(QStringLiteral("lblGZ"));
    lblStar = new QLabel(box);
    lblStar->setObjectName(QStringLiteral("lblStar"));
    lblFest = new QLabel(box);
    lblFest->setObjectName(QStringLiteral("lblFest"));
    lblFest->setWordWrap(true);
    auto* boxLayout = new QGridLayout(box);
    boxLayout->addWidget(caption(QStringLiteral("农历："), box), 0, 0);
    boxLayout->addWidget(lblNZ, 0, 1);
    boxLayout->addWidget(caption(QStringLiteral("干支："), box), 1, 0);
    boxLayout->addWidget(lblGZ, 1, 1);
    boxLayout->addWidget(caption(QStringLiteral("星座："), box), 2, 0);
    boxLayout->addWidget(lblStar, 2, 1);
    boxLayout->addWidget(lblFest, 3, 0, 1, 2);
    boxLayout->setColumnStretch(1, 1);

    btnReturn = new QPushButton(QStringLiteral("返回日期"), panel);
    btnReturn->setObjectName(QStringLiteral("btnReturn"));
    // Stays hidden until setReturnTo supplies a callback.
    btnReturn->hide();
    btnClose = new QPushButton(QStringLiteral("关闭(&X)"), panel);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* lunarRow = new QHBoxLayout;
    lunarRow->addWidget(cbbHzYear);
    lunarRow->addWidget(caption(QStringLiteral("年"), panel));
    lunarRow->addWidget(cbbHzMonth);
    lunarRow->addWidget(caption(QStringLiteral("月"), panel));
    lunarRow->addWidget(cbbHZDay);
    lunarRow->addWidget(caption(QStringLiteral("日"), panel));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnReturn);
    buttons->addWidget(btnClose);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(caption(QStringLiteral("快速输入公历："), panel));
    panelLayout->addWidget(cxDE_Birth);
    panelLayout->addWidget(caption(QStringLiteral("快速输入农历："), panel));
    panelLayout->addLayout(lunarRow);
    panelLayout->addWidget(box);
    panelLayout->addStretch();
    panelLayout->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CnBirth, 1);
    layout->addWidget(panel);

    connect(cxDE_Birth, &DateTimeBox::edited, this, &TFCnCal::dateEdited);
    connect(CnBirth, &TYueCalendar::OnChange, this, &TFCnCal::calendarChanged);
    // A double click counts as pressing the return button, but only with a callback set; otherwise
    // it does nothing here.
    connect(CnBirth, &TYueCalendar::OnDblClick, this, [this] {
        if (m_handBack)
            btnReturnClick();
    });
    connect(m_lunarLists, &LunarLists::chosen, this, &TFCnCal::lunarChosen);
    // The numbers are joined without padding, so year 2023, month 2, day 30 reads "2023-2-30".
    connect(m_lunarLists, &LunarLists::invalid, this, [](const THzDate& d) {
        Msg::warning(QStringLiteral("该日期不是个合法的农历日期：")
            + QStringLiteral("%1-%2-%3").arg(d.Year).arg(d.Month).arg(d.Day));
    });
    connect(btnReturn, &QPushButton::clicked, this, &TFCnCal::btnReturnClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    fillPanel(CnBirth->Date());
    // Enter ends the typing in a box; it presses no button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

TFCnCal::~TFCnCal() = default;

void TFCnCal::showEvent(QShowEvent* event)
{
    // Runs on each showing, before the user can touch the lists, so the applyChange in
    // btnReturnClick starts from a cleared state.
    m_lunarLists->clearChanged();
    FormBase::showEvent(event);
    // The large calendar lays itself out once the window has its size.
    QTimer::singleShot(0, this, [this] { CnBirth->setEnabled(true); });
}

// Calls dateEdited itself, so the calendar and panel follow whether or not the box reports a date
// set from code. An invalid or out-of-range date is handled there, as if typed.
void TFCnCal::setNowDate(const QDate& nowDate)
{
    cxDE_Birth->setDateTime(QDateTime(nowDate, QTime(0, 0)));
    dateEdited();
}

// An empty function withdraws the offer: the button is hidden and a double click in the calendar
// no longer returns a date.
void TFCnCal::setReturnTo(std::function<void(const QDate&)> handBack)
{
    m_handBack = std::move(handBack);
    btnReturn->setVisible(bool(m_handBack));
}

QDate TFCnCal::shownDate() const
{
    return cxDE_Birth->dateTime().date();
}

// Returns at once when the box is being written by calendarChanged, which fills the panel itself.
// An invalid date, such as that of an empty box, leaves calendar and panel as they were.
void TFCnCal::dateEdited()
{
    if (m_doing)
        return;
    const QDate date = cxDE_Birth->dateTime().date();
    if (!date.isValid())
        return;
    // If the calendar shows 2024-05-01 and 2101-01-01 is entered, the box is set back to
    // 2024-05-01. Should that write trigger this slot again, the date is then in range and the
    // second pass ends normally.
    if (!cxDE_Birth->isInRange(date)) {
        // The calendar knows the years 1900 to 2100 only: the box goes back to the day it shows.
        Msg::warning(QStringLiteral("日期超出范围：万年历只有1900年至2100年的日期。"));
        cxDE_Birth->setDateTime(QDateTime(CnBirth->Date(), QTime(0, 0)));
        return;
    }
    // While the flag is set, a change signal from setDate makes calendarChanged skip writing the
    // box, so the user's typing isn't overwritten.
    m_doing = true;
    CnBirth->setDate(date);
    m_doing = false;
    // Needed even though calendarChanged also fills the panel: setting the day already shown may
    // bring no change signal. The day is read back from the calendar, so the panel describes what
    // it really shows.
    fillPanel(CnBirth->Date());
}

// With m_doing clear, the change began in the calendar, so the box is updated under the flag and
// dateEdited ignores the echo. With it set, the box already holds the day and only the panel is
// refreshed.
void TFCnCal::calendarChanged()
{
    if (!m_doing) {
        m_doing = true;
        cxDE_Birth->setDateTime(QDateTime(CnBirth->Date(), QTime(0, 0)));
        m_doing = false;
    }
    fillPanel(CnBirth->Date());
}

// Changes only labels and lists, never the box or the calendar, so both directions of the
// synchronisation can end here. Calling it twice for one day does no harm.
void TFCnCal::fillPanel(const QDate& date)
{
    lblStar->setText(LunarCalendar::Constellation(date) + QStringLiteral("   "));
    const THzDate lunar = LunarCalendar::ToLunar(date);
    // A day without a lunar equivalent leaves the label blank; the lists still receive the empty
    // date, so they are told of it too.
    lblNZ->setText(lunar.isEmpty()
            ? QString()
            : LunarCalendar::FormatLunarYear(lunar.Year) + LunarCalendar::FormatLunarMonth(lunar.Month, lunar.isLeap)
                + LunarCalendar::FormatLunarDay(lunar.Day));
    m_lunarLists->show(lunar);
    TGzDate gz;
    // The parts read year name, animal in brackets, month name, day name. When GetGZ fails, gz is
    // not used and the label is emptied.
    lblGZ->setText(LunarCalendar::GetGZ(date, gz) ? LunarCalendar::cyclical(gz.Year) + QLatin1Char('(')
                + LunarCalendar::GetAnimal(gz.Year) + QStringLiteral(")年") + LunarCalendar::cyclical(gz.Month)
                + QStringLiteral("月") + LunarCalendar::cyclical(gz.Day) + QStringLiteral("日")
                                                  : QString());
    // Asks the calendar widget's own lunar object, not a static function as above, so the widget
    // must exist before the panel is filled.
    const QString festivals = CnBirth->lunar().GetFtv(date);
    lblFest->setText(festivals.isEmpty() ? QString() : QStringLiteral("节日或者纪念日：") + festivals);
}

void TFCnCal::lunarChosen(const THzDate& date)
{
    const QDate solar = LunarCalendar::ToGreg(date);
    // Choosing the lunar form of the day already shown changes nothing. This also stops a loop,
    // since setNowDate leads to fillPanel, which writes the lists again.
    if (solar != shownDate())
        setNowDate(solar);
}

// Hands the chosen day to the callback and closes with mrOk. Each failed check leaves the window
// open, so the user can correct the entry.
void TFCnCal::btnReturnClick()
{
    // A lunar date still being chosen is the date returned.
    if (!m_lunarLists->applyChange())
        return;
    // Must follow applyChange, which can move the box to another day through lunarChosen; reading
    // the box earlier could return the previous date.
    if (cxDE_Birth->text().trimmed().isEmpty()) {
        Msg::plain(QStringLiteral("请选择日期！"));
        return;
    }
    const QDate date = shownDate();
    if (!date.isValid() || !cxDE_Birth->isInRange(date)) {
        Msg::plain(QStringLiteral("请选择日期！"));
        return;
    }
    // The callback runs before the modal result is set, and a window opened without one still
    // closes with mrOk.
    if (m_handBack)
        m_handBack(date);
    setModalResult(mrOk);
}

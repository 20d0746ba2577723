/*
 * Collects a begin and an end day for a period, each of which can be switched off by its tick box.
 * The two date boxes hold the whole state: setPeriod() writes them, and beginDate() and endDate()
 * read them back. The quick buttons compute a period from Clock::today() and pass through
 * choose(), which fills the boxes and closes with OK. The OK button closes with whatever the boxes
 * show.
 */
#include "messaging/SelectDownDate.h"

#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFSelectDownDate::TFSelectDownDate(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectDownDate"));
    setWindowTitle(QStringLiteral("请选择日期"));
    dtpBegin = new CheckedDateEdit(this);
    dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    dtpEnd = new CheckedDateEdit(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    const QDate today = Clock::today();
    dtpBegin->setDate(today);
    dtpEnd->setDate(today);
    dtpBegin->setChecked(true);
    dtpEnd->setChecked(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("开始日期："), this), 0, 0);
    layout->addWidget(dtpBegin, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("结束日期："), this), 1, 0);
    layout->addWidget(dtpEnd, 1, 1);
    auto* quick = new QHBoxLayout;
    // Each label is paired with its handler here, while the object names sit in a parallel array
    // read by index. Both lists must keep the same order and length.
    const std::pair<const char*, void (TFSelectDownDate::*)()> buttons[] = {
        {"今年", &TFSelectDownDate::thisYearClick},
        {"本月", &TFSelectDownDate::thisMonthClick},
        {"本周", &TFSelectDownDate::thisWeekClick},
        {"今天", &TFSelectDownDate::todayClick},
    };
    const char* names[] = {"SB_Year", "SB_Month", "SB_Week", "SB_Today"};
    int i = 0;
    for (const auto& [text, slot] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QLatin1String(names[i++]));
        // Keeps Enter in a date box from pressing a quick button, which would replace the period
        // and close the window.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        quick->addWidget(button);
    }
    layout->addLayout(quick, 2, 0, 1, 2);
    BB_Ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_Ok->setObjectName(QStringLiteral("BB_Ok"));
    BB_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    buttonsRow->addWidget(BB_Ok);
    buttonsRow->addWidget(BB_Cancel);
    layout->addLayout(buttonsRow, 3, 0, 1, 2);
    connect(BB_Ok, &QPushButton::clicked, this, [this] { setModalResult(mrOk); });
    connect(BB_Cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFSelectDownDate::~TFSelectDownDate() = default;

// An unticked box still holds a date, so the tick decides: without it the caller gets an invalid
// QDate, meaning no limit on this side.
QDate TFSelectDownDate::beginDate() const
{
    return dtpBegin->isChecked() ? dtpBegin->date() : QDate();
}

QDate TFSelectDownDate::endDate() const
{
    return dtpEnd->isChecked() ? dtpEnd->date() : QDate();
}

// An invalid day only unticks its box. The date shown there stays, ready for use if the user ticks
// the box again.
void TFSelectDownDate::setPeriod(const QDate& begin, const QDate& end)
{
    dtpBegin->setChecked(begin.isValid());
    if (begin.isValid())
        dtpBegin->setDate(begin);
    dtpEnd->setChecked(end.isValid());
    if (end.isValid())
        dtpEnd->setDate(end);
}

void TFSelectDownDate::choose(const QDate& begin, const QDate& end)
{
    setPeriod(begin, end);
    setModalResult(mrOk);
}

void TFSelectDownDate::thisYearClick()
{
    const QDate today = Clock::today();
    choose(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
}

void TFSelectDownDate::thisMonthClick()
{
    const QDate today = Clock::today();
    const QDate first(today.year(), today.month(), 1);
    // Going to the next month and back one day finds the last day for any month length: 1 February
    // 2024 becomes 1 March, then 29 February.
    choose(first, first.addMonths(1).addDays(-1));
}

void TFSelectDownDate::thisWeekClick()
{
    const QDate today = Clock::today();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday moves back 2 days and a
    // Sunday moves back 6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    choose(monday, monday.addDays(6));
}

void TFSelectDownDate::todayClick()
{
    const QDate today = Clock::today();
    choose(today, today);
}

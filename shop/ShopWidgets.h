#pragma once

#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DatePresets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

/** Small pieces the shop's windows build their controls with. */
namespace ShopWidgets {

/// A push button with an object name that does not take Enter as its default.
inline QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

/// Makes a box read-only and look it: the window's colour instead of an editable box's white.
inline void readOnlyLook(QLineEdit* box)
{
    box->setReadOnly(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Base,
        box->parentWidget() ? box->parentWidget()->palette().color(QPalette::Window)
                            : box->palette().color(QPalette::Window));
    box->setPalette(p);
}

/// A named read-only box.
inline QLineEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    readOnlyLook(e);
    return e;
}

/// A date box that may be left empty (unticked), named, showing today.
inline CheckedDateEdit* dateBox(QWidget* parent, const char* name)
{
    auto* d = new CheckedDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDate(Clock::today());
    d->setChecked(false);
    return d;
}

/// The day of a date box, invalid while it is empty.
inline QDate dayOf(const CheckedDateEdit* box)
{
    return box->isChecked() ? box->date() : QDate();
}

/// The text of a date box as headings show it ("yyyy-MM-dd"), empty while the box is empty.
inline QString dayText(const CheckedDateEdit* box)
{
    return box->isChecked() ? box->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

/// The days of a heading or a chart's title, "2026-01-01至2026-01-31" (a bound left open stays empty); empty when
/// neither bound is set, so that a heading over every date names none.
inline QString rangeText(const QDate& begin, const QDate& end)
{
    if (!begin.isValid() && !end.isValid())
        return {};
    const auto day = [](const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); };
    return day(begin) + QStringLiteral("至") + day(end);
}

inline QString rangeText(const CheckedDateEdit* begin, const CheckedDateEdit* end)
{
    return rangeText(dayOf(begin), dayOf(end));
}

/// Fills both boxes with the range of a date button ("本周" …); false for an unknown caption.
inline bool fillRange(CheckedDateEdit* begin, CheckedDateEdit* end, const QString& caption)
{
    const auto range = DatePresets::range(caption, Clock::today());
    if (!range)
        return false;
    begin->setDate(range->first);
    begin->setChecked(true);
    end->setDate(range->second);
    end->setChecked(true);
    return true;
}

/// A row of date buttons, each named "btn" + its caption, calling `clicked` with the caption.
inline QHBoxLayout* rangeButtons(
    QWidget* parent, const QStringList& captions, const std::function<void(const QString&)>& clicked)
{
    auto* row = new QHBoxLayout;
    for (const QString& caption : captions) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QStringLiteral("btn") + caption);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, parent, [clicked, caption] { clicked(caption); });
        row->addWidget(b);
    }
    return row;
}

} // namespace ShopWidgets

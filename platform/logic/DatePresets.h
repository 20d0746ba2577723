#pragma once

#include <QDate>
#include <QPair>
#include <QString>

#include <optional>

/** The date-range buttons of the list and statistics windows: a caption and today give the first and last day. */
namespace DatePresets {

/// "今天", "本周" (Monday to Sunday), "上周", "本月", "上月", "今年" or "本年", "去年" or "上年", "明天", "下周",
/// "下月", "明天及以后" (the last day invalid: the range stays open); none for another text.
std::optional<QPair<QDate, QDate>> range(const QString& caption, const QDate& today);

} // namespace DatePresets

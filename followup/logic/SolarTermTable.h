#pragma once

#include <QtGlobal>

/**
 * The true moments of the solar terms, in China time (UTC+8), as minutes to add to the approximation's moment
 * taken to its minute. Made by tools/MakeSolarTerms from the sun's apparent longitude; the years beside the
 * table's 1900 to 2100 are those the month grid shows around them.
 */
namespace SolarTermTable {

inline constexpr int kFirstYear = 1899;
inline constexpr int kLastYear = 2101;
inline constexpr int kYears = kLastYear - kFirstYear + 1;

/// One row per year, terms 0 小寒 to 23 冬至.
extern const qint16 kCorrections[kYears][24];

} // namespace SolarTermTable

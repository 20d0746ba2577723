#pragma once

#include <span>

/** Word lists of the large-data generator: Chinese names, places, numbers, goods and texts of a busy shop. */
namespace LargeDbData {

struct Weighted
{
    const char* text;
    int weight;
};

/// A text that belongs to a month (0: any month).
struct Seasonal
{
    const char* text;
    int month;
};

struct City
{
    const char* province;
    const char* name;
    const char* areaCode;
    const char* postCode;
    int idRegion; // first six digits of an identity card number
    int localDigits; // digits of a landline number after the area code
    const char* districts; // separated by blanks
};

struct GoodsKind
{
    const char* type; // second-level goods type
    const char* products; // separated by blanks
    const char* units; // separated by blanks
    const char* sizes; // separated by blanks
    double lowPrice;
    double highPrice;
};

struct GoodsGroup
{
    const char* type; // top-level goods type
    std::span<const GoodsKind> kinds;
};

/// A directory and its sub-directories; "*city" in a child list expands to city names.
struct Directory
{
    const char* name;
    int weight; // share of customers in this branch
    const char* children; // separated by blanks, may be empty
    const char* grandChildren; // separated by blanks, added under every child, may be empty
};

extern const std::span<const Weighted> kSurnames;
extern const std::span<const char* const> kMaleGiven;
extern const std::span<const char* const> kFemaleGiven;
extern const std::span<const City> kCities;
extern const std::span<const Weighted> kMobilePrefixes;
extern const std::span<const char* const> kCompanyBrands;
extern const std::span<const char* const> kCompanyTrades;
extern const std::span<const Weighted> kCompanySuffixes;
extern const std::span<const char* const> kRoads;
extern const std::span<const char* const> kBuildings;
extern const std::span<const char* const> kPositions;
extern const std::span<const char* const> kDepartments;
extern const std::span<const char* const> kTrades;
extern const std::span<const char* const> kCustomTypes;
extern const std::span<const char* const> kStaff;
extern const std::span<const Directory> kDirectories;
extern const std::span<const GoodsGroup> kGoodsGroups;
extern const std::span<const char* const> kGoodsBrands;
extern const std::span<const char* const> kPayWays;
extern const std::span<const char* const> kSendWays;
extern const std::span<const char* const> kExpenseItems; // everyday expenses (rent, wages and power come monthly)
extern const std::span<const char* const> kFeeItems; // fees of a sale
extern const std::span<const char* const> kIncomeItems;

extern const std::span<const char* const> kHisSubjects;
extern const std::span<const char* const> kHisHowDo;
extern const std::span<const char* const> kHisContents; // {product}, {money}
extern const std::span<const char* const> kHisNext;
extern const std::span<const char* const> kNoticeSubjects;
extern const std::span<const char* const> kRemarkSubjects;
extern const std::span<const char* const> kRemarkContents;

extern const std::span<const Seasonal> kCampaignTexts; // {salute}, {shop}, {product}, {tel}
extern const std::span<const char* const> kSingleTexts; // {salute}, {shop}, {product}, {money}, {staff}
extern const std::span<const char* const> kCallSummaries;
extern const std::span<const char* const> kPhoneNames;

} // namespace LargeDbData

#pragma once

#include <cstdint>
#include <string>
#include <vector>

/**
 * The merged cells of a legacy .xls sheet, which freexl does not report: the workbook stream is taken from the
 * compound file and the sheet's MERGEDCELLS records are read. Plain C++; every offset is checked against the file.
 */
namespace XlsMerges {

struct Range
{
    std::uint16_t firstRow; // 0 for the sheet's first row
    std::uint16_t lastRow;
    std::uint16_t firstColumn;
    std::uint16_t lastColumn;
};

/// The merged ranges of the sheet at this position of the workbook's sheet list; false when the file cannot be read
/// as a compound file with a BIFF8 workbook stream.
bool read(const std::string& path, unsigned sheet, std::vector<Range>* ranges);

} // namespace XlsMerges

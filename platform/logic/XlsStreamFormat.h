#pragma once

#include <cstdint>

/**
 * What the .xls reader program (OrvaneXlsReader) writes on its standard output, and the bounds both sides keep.
 * Plain C++: the reader program links no Qt.
 *
 *     stream   = magic record* end
 *     magic    = "OXR1"
 *     record   = 'N' text                       a sheet name, in workbook order
 *              | 'R' u32 row u16 count cell*    one row holding a value (row 0 is the sheet's first)
 *              | 'F' u8 fault                   the reader gave up (XlsFault)
 *              | 'M' u16 row u16 row u16 column u16 column
 *                                               merged cells: first and last row, first and last column
 *                                               (only when asked for with "merges" after the sheet index)
 *     cell     = u16 column u8 kind value
 *     value    = f64 (Number) | text (Text, Date "yyyy-mm-dd", DateTime "yyyy-mm-dd hh:mm:ss", Time "hh:mm:ss")
 *     text     = u32 length, UTF-8 bytes
 *     end      = 'Z'
 * Numbers are little-endian; cells of a row come in ascending columns, rows in ascending order.
 */
namespace XlsStream {

inline constexpr char kMagic[4] = {'O', 'X', 'R', '1'};

enum Record : char {
    kSheetName = 'N',
    kRow = 'R',
    kFault = 'F',
    kMerged = 'M',
    kEnd = 'Z',
};

enum class CellKind : std::uint8_t { Number = 1, Text = 2, Date = 3, DateTime = 4, Time = 5 };

/// Why the reader gave up.
enum class XlsFault : std::uint8_t {
    NotWorkbook = 1, // freexl does not take it for a workbook
    Password = 2, // encrypted
    NoSuchSheet = 3, // the sheet asked for is not there
    OutOfMemory = 4, // beyond the reader's memory
    Unreadable = 5, // the file cannot be opened
    TooLong = 6, // a text longer than the format allows
};

/// The BIFF8 grid: rows and columns beyond it are not read.
inline constexpr std::uint32_t kMaxRows = 65536;
inline constexpr std::uint32_t kMaxColumns = 256;
/// A text of the format counts its UTF-16 units in 16 bits, each at most 3 UTF-8 bytes.
inline constexpr std::uint32_t kMaxTextBytes = 65535 * 3;
/// A sheet holds at most this many merged ranges (one per cell of the grid's first 4096 rows).
inline constexpr std::uint32_t kMaxMerged = 1u << 20;
/// A workbook lists at most this many sheets (the format counts them in 16 bits).
inline constexpr std::uint32_t kMaxSheets = 65535;

} // namespace XlsStream

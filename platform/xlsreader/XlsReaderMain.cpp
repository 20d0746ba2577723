// OrvaneXlsReader: reads a legacy .xls workbook with freexl and writes its sheet names, and the rows of one
// sheet when asked, on standard output (platform/logic/XlsStreamFormat.h). It runs apart from the program, with
// a time and a memory limit, because freexl faults on damaged files.
//
// Usage: OrvaneXlsReader <file> [sheet index [merges]]
#include "platform/logic/XlsStreamFormat.h"
#include "platform/xlsreader/XlsMerges.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <freexl.h>
#include <string>
#include <vector>

namespace {

using namespace XlsStream;

// All output is collected here, so a path that ends the program must call flush first or the last
// bytes are lost.
std::vector<char> g_out;

void flush()
{
    if (!g_out.empty())
        std::fwrite(g_out.data(), 1, g_out.size(), stdout);
    g_out.clear();
}

// Hands the buffer on once it reaches 65536 bytes, which keeps memory low for large sheets.
void put(const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    g_out.insert(g_out.end(), p, p + n);
    if (g_out.size() >= 1 << 16)
        flush();
}

void putU8(std::uint8_t v)
{
    put(&v, 1);
}

// Bytes go out low first whatever the machine's own order: 0x0102 is written as 02 01. The wider
// numbers follow the same rule.
void putU16(std::uint16_t v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    put(b, 2);
}

void putU32(std::uint32_t v)
{
    unsigned char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(b, 4);
}

void putF64(double v)
{
    std::uint64_t bits = 0;
    // The bits are copied because reading a double through an integer pointer is undefined in C++.
    // The value 1.0 ends in the bytes F0 3F.
    std::memcpy(&bits, &v, sizeof bits);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(bits >> (8 * i));
    put(b, 8);
}

// The length in bytes comes first and no closing zero is sent, so the receiver has to count.
void putText(const char* text, std::size_t n)
{
    putU32(static_cast<std::uint32_t>(n));
    put(text, n);
}

// The length of a text the stream can carry; false for a longer one (no file the format allows holds one).
bool fits(const char* text, std::size_t* n)
{
    *n = text ? std::strlen(text) : 0;
    return *n <= kMaxTextBytes;
}

// Ends the stream with a fault in place of kEnd and returns the exit status to pass on. What was
// written before still goes out, and an open workbook is left for the caller to close.
int giveUp(XlsFault fault)
{
    putU8(kFault);
    putU8(static_cast<std::uint8_t>(fault));
    flush();
    std::fflush(stdout);
    return 1;
}

XlsFault faultOf(int rc)
{
    switch (rc) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return XlsFault::OutOfMemory;
    case FREEXL_FILE_NOT_FOUND:
        return XlsFault::Unreadable;
    default:
        return XlsFault::NotWorkbook;
    }
}

// A cell held back until its row is complete. The text is a borrowed pointer taken from freexl's
// value, so the row must be written before the workbook is closed; length stays 0 until fits fills
// it in.
struct PendingCell
{
    std::uint16_t column;
    CellKind kind;
    double number;
    const char* text;
    std::size_t length;
};

// Writes the rows that have content and returns 0, or the status of giveUp. A row is gathered
// before it is written, because its cell count goes ahead of its cells. The workbook stays open
// for main to close.
int readSheet(const void* book, unsigned short sheet)
{
    if (freexl_select_active_worksheet(book, sheet) != FREEXL_OK)
        return giveUp(XlsFault::NoSuchSheet);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK)
        return giveUp(XlsFault::NoSuchSheet);
    // A damaged dimension record may claim billions of rows: the grid of the format bounds the walk, and a
    // sheet without columns has nothing to walk.
    if (rows > kMaxRows)
        rows = kMaxRows;
    if (columns > kMaxColumns)
        columns = static_cast<unsigned short>(kMaxColumns);
    if (columns == 0)
        rows = 0;
    std::vector<PendingCell> cells;
    cells.reserve(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read is left out and the rest of the row still goes through.
            if (freexl_get_cell_value(book, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells.push_back({c, CellKind::Number, double(v.value.int_value), nullptr, 0});
                break;
            case FREEXL_CELL_DOUBLE:
                cells.push_back({c, CellKind::Number, v.value.double_value, nullptr, 0});
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                if (v.value.text_value && *v.value.text_value)
                    cells.push_back({c, CellKind::Text, 0, v.value.text_value, 0});
                break;
            // freexl hands over dates and times as text, so they are sent as text and the kind
            // tells the receiver how to take them.
            case FREEXL_CELL_DATE:
                cells.push_back({c, CellKind::Date, 0, v.value.text_value, 0});
                break;
            case FREEXL_CELL_DATETIME:
                cells.push_back({c, CellKind::DateTime, 0, v.value.text_value, 0});
                break;
            case FREEXL_CELL_TIME:
                cells.push_back({c, CellKind::Time, 0, v.value.text_value, 0});
                break;
            default:
                break;
            }
        }
        // Empty rows are not sent, so the row number has to be: with rows 0 and 5 filled, the
        // stream holds just these two numbers.
        if (cells.empty())
            continue;
        // Lengths are checked before the row's first byte is written. Once the row has begun, a
        // fault mark would be taken for cell data.
        for (PendingCell& cell : cells) {
            if (cell.kind != CellKind::Number && !fits(cell.text, &cell.length))
                return giveUp(XlsFault::TooLong);
        }
        putU8(kRow);
        putU32(r);
        putU16(static_cast<std::uint16_t>(cells.size()));
        for (const PendingCell& cell : cells) {
            putU16(cell.column);
            putU8(static_cast<std::uint8_t>(cell.kind));
            if (cell.kind == CellKind::Number)
                putF64(cell.number);
            else
                putText(cell.text, cell.length);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Wrong arguments end with status 2 and nothing on standard output; a fault in the workbook
    // ends with status 1.
    if (argc < 2 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "merges") != 0)) {
        std::fprintf(stderr, "usage: %s <file.xls> [sheet index [merges]]\n", argv[0]);
        return 2;
    }
    // The value -1 stands for no sheet asked for: the names are then listed and no rows follow.
    long sheet = -1;
    if (argc >= 3) {
        char* end = nullptr;
        sheet = std::strtol(argv[2], &end, 10);
        // Rejects trailing characters, as in "3x". A number too large for long comes back as its
        // largest or smallest value and fails the range check.
        if (!end || *end || sheet < 0 || sheet >= long(kMaxSheets)) {
            std::fprintf(stderr, "bad sheet index %s\n", argv[2]);
            return 2;
        }
    }
    put(kMagic, sizeof kMagic);
    // The merged cells alone, read from the file's records without freexl. A file whose records cannot be
    // followed has none to report; its cells are still read the usual way.
    if (argc == 4) {
        std::vector<XlsMerges::Range> ranges;
        if (XlsMerges::read(argv[1], static_cast<unsigned>(sheet), &ranges)) {
            for (std::size_t i = 0; i < ranges.size() && i < kMaxMerged; ++i) {
                const XlsMerges::Range& r = ranges[i];
                // A range reaching past the last column the stream allows is left out whole, yet
                // it still counts towards kMaxMerged.
                if (r.lastColumn >= kMaxColumns)
                    continue;
                putU8(kMerged);
                putU16(r.firstRow);
                putU16(r.lastRow);
                putU16(r.firstColumn);
                putU16(r.lastColumn);
            }
        }
        putU8(kEnd);
        flush();
        // A failed write shows up here at the latest flush, so the status does not report success
        // for output that was not delivered.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const void* book = nullptr;
    const int rc = freexl_open(argv[1], &book);
    if (rc != FREEXL_OK)
        return giveUp(faultOf(rc));
    unsigned int info = 0;
    // Asked before any name or cell is read, so that a protected workbook is reported as such. If
    // the query itself fails, reading goes on.
    if (freexl_get_info(book, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        freexl_close(book);
        return giveUp(XlsFault::Password);
    }
    unsigned int sheets = 0;
    // If the query fails, the count stays 0, and a request for any sheet then ends in NoSuchSheet.
    freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (sheets > kMaxSheets)
        sheets = kMaxSheets;
    for (unsigned int i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        // Names are sent without an index, so the list stops here: skipping one would shift the
        // position of those after it.
        if (freexl_get_worksheet_name(book, static_cast<unsigned short>(i), &name) != FREEXL_OK)
            break;
        std::size_t length = 0;
        if (!fits(name, &length)) {
            freexl_close(book);
            return giveUp(XlsFault::TooLong);
        }
        putU8(kSheetName);
        putText(name, length);
    }
    // The status is kept and not returned at once, so that the workbook is closed whether or not
    // the sheet could be read.
    int status = 0;
    if (sheet >= 0) {
        if (static_cast<unsigned long>(sheet) >= sheets)
            status = giveUp(XlsFault::NoSuchSheet);
        else
            status = readSheet(book, static_cast<unsigned short>(sheet));
    }
    freexl_close(book);
    if (status != 0)
        return status;
    // Written only after everything else has succeeded; a receiver can thus tell a complete stream
    // from one cut short when the process is stopped.
    putU8(kEnd);
    flush();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

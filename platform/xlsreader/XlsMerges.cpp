/*
 * Rebuilds the workbook stream of a compound file in memory and walks its records to collect the
 * merged ranges of one sheet. load has to succeed before workbook is called, because it fills the
 * sector tables and the start and size of the stream that workbook relies on. read then goes over
 * the stream twice: once through the globals to learn where each sheet begins, and once through
 * the chosen sheet.
 */
#include "platform/xlsreader/XlsMerges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace XlsMerges {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// A legacy workbook is far below this; a larger file is not read for its merges.
constexpr long kMaxFileBytes = 256L << 20;

// Low byte first: the bytes 09 08 give 0x0809. A position past the end gives 0, so a caller that
// must tell this from a stored 0 checks the bounds itself.
std::uint16_t u16(const std::vector<unsigned char>& d, std::size_t at)
{
    return at + 2 <= d.size() ? std::uint16_t(d[at] | d[at + 1] << 8) : 0;
}

std::uint32_t u32(const std::vector<unsigned char>& d, std::size_t at)
{
    if (at + 4 > d.size())
        return 0;
    // Each byte is widened before its shift; as a plain int, a high byte shifted by 24 would run
    // into the sign bit.
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16
        | std::uint32_t(d[at + 3]) << 24;
}

class CompoundFile
{
public:
    bool load(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return false;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        // The header alone takes 512 bytes. The lower bound also catches the -1 that ftell returns
        // on failure, before it is turned into a size.
        if (size < 512 || size > kMaxFileBytes) {
            std::fclose(f);
            return false;
        }
        m_file.resize(std::size_t(size));
        const bool read = std::fread(m_file.data(), 1, m_file.size(), f) == m_file.size();
        std::fclose(f);
        static const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (!read || std::memcmp(m_file.data(), magic, 8) != 0)
            return false;
        // Sizes are stored as powers of two: 9 gives sectors of 512 bytes, 12 gives 4096, and 6
        // gives mini sectors of 64.
        const unsigned shift = u16(m_file, 0x1E);
        const unsigned miniShift = u16(m_file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sector = std::size_t(1) << shift;
        m_miniSector = 64;
        m_miniCutoff = u32(m_file, 0x38);
        // The sectors of the allocation table: 109 in the header, the rest in a chain of list sectors.
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109; ++i) {
            const std::uint32_t s = u32(m_file, 0x4C + 4 * i);
            if (s != kFreeSector)
                fatSectors.push_back(s);
        }
        std::uint32_t difat = u32(m_file, 0x44);
        // Both markers lie at or above kEndOfChain, so either one ends the loop. The last four
        // bytes of a list sector link to the next one, which leaves 127 entries in a sector of 512
        // bytes.
        for (std::size_t guard = 0; difat < kEndOfChain && guard < 1u << 16; ++guard) {
            const std::size_t at = offset(difat);
            if (at + m_sector > m_file.size())
                return false;
            for (std::size_t i = 0; i + 1 < m_sector / 4; ++i) {
                const std::uint32_t s = u32(m_file, at + 4 * i);
                if (s != kFreeSector)
                    fatSectors.push_back(s);
            }
            // Checked on each pass as well as after the loop, so that a list linked in a circle
            // cannot keep growing until the guard runs out.
            if (fatSectors.size() > m_file.size() / m_sector)
                return false;
            difat = u32(m_file, at + m_sector - 4);
        }
        // A file cannot hold more allocation sectors than it has sectors.
        if (fatSectors.size() > m_file.size() / m_sector)
            return false;
        // The tables are joined in list order, so that m_fat[n] names the sector that follows
        // sector n.
        for (std::uint32_t s : fatSectors) {
            const std::size_t at = offset(s);
            if (at + m_sector > m_file.size())
                return false;
            for (std::size_t i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(m_file, at + 4 * i));
        }
        std::vector<unsigned char> directory;
        if (!chain(u32(m_file, 0x30), &directory))
            return false;
        std::vector<unsigned char> miniFat;
        // A failure here does not end the load: a large workbook does not need the mini table, and
        // workbook checks each mini sector against what was read.
        chain(u32(m_file, 0x3C), &miniFat);
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(u32(miniFat, i));
        // The root entry holds the mini stream; the workbook is "Workbook" (or "Book" in older files).
        for (std::size_t e = 0; e + 128 <= directory.size(); e += 128) {
            const unsigned type = directory[e + 66];
            const std::uint32_t start = u32(directory, e + 116);
            const std::uint32_t size = u32(directory, e + 120);
            if (type == 5) {
                chain(start, &m_miniStream);
                continue;
            }
            if (type != 2)
                continue;
            std::string name;
            // The length is in bytes and counts the closing zero: "Book" is stored as 10, and the
            // loop takes the bytes at 0, 2, 4 and 6. The low byte of each character is enough to
            // compare with plain ASCII names.
            const unsigned length = std::min<unsigned>(u16(directory, e + 64), 64);
            for (unsigned i = 0; i + 2 < length; i += 2)
                name += char(directory[e + i]);
            // "Workbook" replaces a "Book" met earlier, while "Book" is taken only if no stream
            // with a size has been found, so the order of the entries does not matter.
            if (name == "Workbook" || (name == "Book" && m_workbookSize == 0)) {
                m_workbookStart = start;
                m_workbookSize = size;
            }
        }
        return m_workbookSize > 0;
    }

    bool workbook(std::vector<unsigned char>* out)
    {
        // A stream shorter than the cutoff lies in the mini stream in pieces of 64 bytes. These
        // have a chain table of their own and no header before them, so piece 3 starts at byte
        // 192.
        if (m_workbookSize < m_miniCutoff) {
            out->clear();
            std::uint32_t s = m_workbookStart;
            for (std::size_t guard = 0; s < kEndOfChain && guard <= m_miniFat.size(); ++guard) {
                const std::size_t at = std::size_t(s) * m_miniSector;
                if (at + m_miniSector > m_miniStream.size() || s >= m_miniFat.size())
                    return false;
                out->insert(
                    out->end(), m_miniStream.begin() + long(at), m_miniStream.begin() + long(at + m_miniSector));
                s = m_miniFat[s];
            }
        } else if (!chain(m_workbookStart, out)) {
            return false;
        }
        // Chains deliver whole sectors: 5000 bytes in sectors of 512 arrive as 5120 and are cut
        // back. A chain that delivers less than the stated size is refused.
        if (out->size() < m_workbookSize)
            return false;
        out->resize(m_workbookSize);
        return true;
    }

private:
    // The header takes the place of one sector, so sector 0 starts at byte 512 when sectors have
    // 512 bytes.
    std::size_t offset(std::uint32_t sector) const { return (std::size_t(sector) + 1) * m_sector; }

    // Follows a chain of sectors; a loop or a sector outside the file ends it as unreadable.
    bool chain(std::uint32_t s, std::vector<unsigned char>* out) const
    {
        out->clear();
        for (std::size_t guard = 0; s < kEndOfChain; ++guard) {
            // A chain without a loop visits each table entry at most once, so more steps than
            // entries mean that it goes round in a circle.
            if (guard > m_fat.size() || s >= m_fat.size())
                return false;
            const std::size_t at = offset(s);
            if (at + m_sector > m_file.size())
                return false;
            out->insert(out->end(), m_file.begin() + long(at), m_file.begin() + long(at + m_sector));
            s = m_fat[s];
        }
        return true;
    }

    std::vector<unsigned char> m_file;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<unsigned char> m_miniStream;
    std::size_t m_sector = 512;
    std::size_t m_miniSector = 64;
    std::uint32_t m_miniCutoff = 4096;
    std::uint32_t m_workbookStart = kEndOfChain;
    std::uint32_t m_workbookSize = 0;
};

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMergedCells = 0x00E5;

} // namespace

bool read(const std::string& path, unsigned sheet, std::vector<Range>* ranges)
{
    ranges->clear();
    CompoundFile file;
    std::vector<unsigned char> book;
    if (!file.load(path) || !file.workbook(&book))
        return false;
    // The globals list the sheets with the offset of each one's BOF record.
    std::vector<std::uint32_t> sheets;
    std::size_t at = 0;
    while (at + 4 <= book.size()) {
        const std::uint16_t type = u16(book, at);
        const std::uint16_t length = u16(book, at + 2);
        // The first four bytes of the body are the sheet's offset in the stream. Sheets are kept
        // in the order of their records, which is what the sheet argument counts.
        if (type == kBoundSheet && length >= 6)
            sheets.push_back(u32(book, at + 4));
        at += 4 + std::size_t(length);
        if (type == kEof)
            break;
    }
    // The offset comes from the file, so the record it points to must be a BOF before the walk
    // starts there.
    if (sheet >= sheets.size() || sheets[sheet] + 4 > book.size() || u16(book, sheets[sheet]) != kBof)
        return false;
    at = sheets[sheet];
    // Embedded charts bring BOF and EOF records of their own.
    int depth = 0;
    while (at + 4 <= book.size()) {
        const std::uint16_t type = u16(book, at);
        const std::uint16_t length = u16(book, at + 2);
        const std::size_t body = at + 4;
        // Ranges found before a broken record stay in the list, so callers go by the return value.
        if (body + length > book.size())
            return false;
        // The sheet's BOF makes the depth 1, a chart's makes it 2 and its EOF brings it back to 1;
        // the sheet's own EOF reaches 0 and stops. Without the count, merges stored after a chart
        // would be lost.
        if (type == kBof)
            ++depth;
        else if (type == kEof && --depth <= 0)
            break;
        if (type == kMergedCells && length >= 2) {
            const std::uint16_t count = u16(book, body);
            // The record's length limits the stated count: a length of 18 has room for two ranges
            // of 8 bytes after the count, whatever the count says.
            for (std::size_t i = 0; i < count && body + 2 + 8 * (i + 1) <= body + length; ++i) {
                const std::size_t r = body + 2 + 8 * i;
                const Range range {u16(book, r), u16(book, r + 2), u16(book, r + 4), u16(book, r + 6)};
                if (range.firstRow <= range.lastRow && range.firstColumn <= range.lastColumn)
                    ranges->push_back(range);
            }
        }
        at = body + length;
    }
    return true;
}

} // namespace XlsMerges

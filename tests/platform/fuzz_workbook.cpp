// libFuzzer target: the workbook reader on what an import file may hold. The first byte chooses:
//   0: the rest is a file, opened as a workbook and walked (an .xls goes to the reader program, not run here);
//   1: the rest is the parts of an .xlsx, split at "\n--\n" in this order: the workbook, its relationships, the
//      first sheet, the shared strings, the styles; they are zipped unpacked into a workbook that is read, so that
//      the XML readers get the bytes as they are;
//   2: the rest is the .xls reader program's output, read as the program reads it, arriving in pieces.
// The rows read must lie in the grid, as wide as asked, ascending where the stream promises it.
#include "platform/logic/Workbook.h"
#include "platform/logic/XlsStream.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <zip.h>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

const QString& scratch()
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_workbook-%1.xlsx").arg(getpid()));
    return path;
}

void walk(const QString& path)
{
    Workbook::Failure failure = Workbook::Failure::None;
    QString error;
    auto book = Workbook::open(path, &error, &failure);
    if (!book) {
        check(failure != Workbook::Failure::None && !error.isEmpty(), "a refusal without a reason");
        return;
    }
    const QStringList names = book->sheetNames();
    for (int sheet = 0; sheet < names.size() && sheet < 4; ++sheet) {
        book->forEachRow(
            sheet,
            [](int row, const Workbook::Row& cells) {
                check(row >= 1 && row <= Workbook::kMaxRows, "a row outside the grid");
                check(cells.size() <= Workbook::kMaxColumns, "a row wider than the grid");
                bool value = false;
                for (const Workbook::Cell& c : cells)
                    value = value || !c.isEmpty();
                check(value, "a row without a value");
                return true;
            },
            &error);
        QStringList titles;
        const bool read = Workbook::forEachRecord(
            *book, sheet, &titles,
            [&titles](int, const Workbook::Row& cells) {
                check(cells.size() == titles.size(), "a record not as wide as its titles");
                return true;
            },
            &error);
        check(read || !error.isEmpty(), "a failed walk without a reason");
        check(book->rowWidth() == Workbook::kMaxColumns, "the row width left narrowed");
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The parts zipped unpacked, as a spreadsheet program would lay them out.
bool writeParts(const QString& path, const QByteArray& input)
{
    static const char* const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
        "xl/sharedStrings.xml", "xl/styles.xml"};
    static const QByteArray rootRels = "<?xml version=\"1.0\"?><Relationships "
                                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                       "officeDocument/2006/relationships/officeDocument\" "
                                       "Target=\"xl/workbook.xml\"/></Relationships>";
    QList<QByteArray> parts = input.split('\n');
    QList<QByteArray> joined {QByteArray()};
    for (const QByteArray& line : parts) {
        if (line == "--") {
            joined.append(QByteArray());
            continue;
        }
        if (!joined.last().isEmpty())
            joined.last() += '\n';
        joined.last() += line;
    }
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    const auto add = [zip](const char* name, const QByteArray& bytes) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            return;
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
        if (index < 0)
            zip_source_free(source);
        else
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    };
    add("_rels/.rels", rootRels);
    for (int i = 0; i < joined.size() && i < 5; ++i)
        add(names[i], joined[i]);
    // The buffers must live until the archive is written.
    const bool written = zip_close(zip) == 0;
    if (!written)
        zip_discard(zip);
    return written;
}

void readStream(const QByteArray& input)
{
    using Step = XlsStream::Decoder::Step;
    XlsStream::Decoder decoder;
    int lastRow = -1;
    for (qsizetype at = 0;;) {
        const Step step = decoder.next();
        if (step == Step::NeedMore) {
            if (at >= input.size())
                break;
            // Pieces of 1 to 16 bytes, as a pipe may hand them over.
            const qsizetype piece = 1 + (quint8(input[at]) & 15);
            decoder.feed(input.mid(at, piece));
            at += piece;
            continue;
        }
        if (step == Step::Row) {
            check(decoder.row() > lastRow && decoder.row() < int(XlsStream::kMaxRows), "a row out of order");
            lastRow = decoder.row();
            int lastColumn = -1;
            check(!decoder.cells().isEmpty(), "a row without cells");
            for (const auto& [column, cell] : decoder.cells()) {
                check(column > lastColumn && column < int(XlsStream::kMaxColumns), "a cell out of order");
                lastColumn = column;
            }
            continue;
        }
        if (step == Step::SheetName)
            continue;
        if (step == Step::Merged) {
            // A merged range comes among the rows; it lies in the grid, its corners in order.
            const Workbook::MergedRange r = decoder.merged();
            check(r.firstRow >= 1 && r.firstRow <= r.lastRow && r.lastRow <= int(XlsStream::kMaxRows)
                    && r.firstColumn >= 0 && r.firstColumn <= r.lastColumn
                    && r.lastColumn < int(XlsStream::kMaxColumns),
                "a merged range outside the grid");
            continue;
        }
        check(decoder.next() == step, "a final step that changed");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        if (input.startsWith("\xD0\xCF\x11\xE0"))
            break; // the reader program's side, not run per input
        writeFile(scratch(), input);
        walk(scratch());
        break;
    case 1:
        if (writeParts(scratch(), input))
            walk(scratch());
        break;
    case 2:
        readStream(input);
        break;
    }
    return 0;
}

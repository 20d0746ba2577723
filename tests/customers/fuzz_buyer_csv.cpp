// libFuzzer target: the order file of "导入淘宝买家资料", read as the window reads it (from a file, piece by piece,
// UTF-8 or GB18030) and turned into buyers. The input is the file. A table read must be rectangular, as wide as its
// titles, with its rows in the order of their lines and every value within the bound; it must be the table the
// whole decoded text gives; a refusal must name the file.
#include "customers/logic/BuyerImport.h"
#include "platform/logic/CsvTable.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_buyer_csv-%1.csv").arg(getpid()));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    QString error;
    const std::optional<CsvTable> table = CsvTable::readFile(path, &error);
    if (!table) {
        check(error.contains(QDir::toNativeSeparators(path)), "a refusal that does not name the file");
        return 0;
    }
    check(TextFiles::isText(bytes), "a binary file read as text");
    check(table->fields().size() <= CsvTable::kMaxColumns, "more titles than the bound");
    int lastLine = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QStringList row = table->row(r);
        check(row.size() == table->fields().size(), "a row not as wide as its titles");
        bool value = false;
        for (const QString& v : row) {
            check(v.size() <= CsvTable::kMaxFieldLength, "a value past the bound");
            value = value || !v.trimmed().isEmpty();
        }
        check(value, "a blank row kept");
        check(table->lineOf(r) > lastLine, "rows out of the order of their lines");
        lastLine = table->lineOf(r);
        BuyerImport::buyerOf(*table, r);
    }
    const std::optional<CsvTable> whole = CsvTable::fromBytes(bytes);
    check(whole.has_value(), "read from the file but not from its text");
    check(whole->fields() == table->fields() && whole->rowCount() == table->rowCount(), "another table from the text");
    for (int r = 0; r < table->rowCount(); ++r)
        check(whole->row(r) == table->row(r) && whole->lineOf(r) == table->lineOf(r), "another row from the text");
    return 0;
}

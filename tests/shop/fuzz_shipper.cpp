// libFuzzer target: "Shipper.xml", the sender block the waybill window reads when it opens. The input is the file.
// Whatever it holds, reading it must end (no recursion however deep its elements go) with the eight sender texts
// of bounded size, or with a reason.
#include "shop/logic/Waybill.h"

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
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_shipper-%1.xml").arg(getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QString error;
    const std::optional<QStringList> sender = Waybill::readShipper(path, &error);
    if (!sender) {
        check(!error.isEmpty(), "a file there but refused without a reason");
        return 0;
    }
    check(error.isEmpty(), "a reason given for a file read");
    check(sender->size() == Waybill::shipperElements().size(), "not the eight sender texts");
    for (const QString& text : *sender)
        check(text.size() <= qsizetype(size), "a text longer than the file");
    return 0;
}

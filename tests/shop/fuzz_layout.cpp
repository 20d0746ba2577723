// libFuzzer target: a layout file of the bills, the cheque, the waybills and the envelopes, as "修改模板" lets a user
// write it. The input is the file. A layout read must hold only numbers within their ranges (so that a page, a font
// and a cell's text stay of sane size), and a refusal must say why.
#include "platform/logic/IniFile.h"
#include "shop/logic/SaleBill.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <cmath>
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

bool within(double v, double min, double max)
{
    return std::isfinite(v) && v >= min && v <= max;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_layout-%1.rmf").arg(getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QString error;
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(path, &error);
    if (!layout) {
        check(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    check(within(layout->pageMm.width(), 1, 10000) && within(layout->pageMm.height(), 1, 10000), "a page out of range");
    const QMarginsF& m = layout->marginsMm;
    check(within(m.left(), 0, 10000) && within(m.top(), 0, 10000) && within(m.right(), 0, 10000)
            && within(m.bottom(), 0, 10000),
        "a margin out of range");
    check(m.left() + m.right() < layout->pageMm.width() && m.top() + m.bottom() < layout->pageMm.height(),
        "margins wider than the page");
    check(within(layout->pointSize, 0.5, 1000), "a font size out of range");
    for (const QList<SaleBill::TextLine>* lines : {&layout->header, &layout->footer}) {
        for (const SaleBill::TextLine& line : *lines)
            check(within(line.pointSize, 0.5, 1000), "a line's font size out of range");
    }
    const QVariantMap row {
        {QStringLiteral("saleslaveamount"), 1.0e300}, {QStringLiteral("goodsname"), QStringLiteral("x")}};
    for (const SaleBill::Column& c : layout->columns) {
        check(within(c.widthMm, 0, 10000), "a column width out of range");
        check(c.decimals >= -1 && c.decimals <= 20, "decimals out of range");
        SaleBill::Column probe = c;
        probe.field = QStringLiteral("SaleSlaveAmount");
        check(SaleBill::cell(probe, row, 1).size() < 400, "a cell's text of unbounded size");
    }
    for (const SaleBill::Field& f : layout->fields) {
        check(within(f.xMm, -10000, 10000) && within(f.yMm, -10000, 10000), "a position out of range");
        check(within(f.pointSize, 0.5, 1000), "a field's font size out of range");
        check(within(f.widthMm, 0, 10000) && within(f.heightMm, 0, 10000), "a field's box out of range");
    }
    return 0;
}

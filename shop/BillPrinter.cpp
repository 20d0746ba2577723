/*
 * Loads a bill through a layout file and paints it as flowing pages, or paints a layout's placed
 * fields at fixed spots on one page. Sales and purchases differ only in the Loader they pass, and
 * both go through loadBill and then BillPainter. A single print opens its own painter in draw,
 * while a batch keeps one painter open in printBills so that its bills form one job. The page must
 * be set with applyPage before a painter begins, because BillPainter takes its measures from the
 * printer.
 */
#include "shop/BillPrinter.h"

#include "core/logic/CompanyData.h"
#include "platform/FileDialogs.h"
#include "platform/FontNames.h"
#include "platform/logic/MessageService.h"
#include "shop/ShopContext.h"
#include "shop/logic/BuyBill.h"
#include "shop/logic/RetailConfig.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <functional>

namespace BillPrinter {

namespace {

// Empty means a real printer. While it is set, printBill skips the printer dialog and prepare
// turns the printer into a PDF writer.
QString g_outputFile;

const QString kMissing = QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。");

// Gives the horizontal flag only; callers add the vertical one. Left leaves the switch for the
// final return, which also catches a value outside the enum.
Qt::Alignment alignment(SaleBill::Align align)
{
    switch (align) {
    case SaleBill::Align::Center:
        return Qt::AlignHCenter;
    case SaleBill::Align::Right:
        return Qt::AlignRight;
    case SaleBill::Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

// The lines of a text as drawn in a box of that width (wrapped at the box when `wrap`).
QStringList laidOut(const QString& text, const QFont& font, QPaintDevice* device, qreal width, bool wrap)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // Without wrapping, each paragraph stays one line whatever its width, and drawInBox deals
        // with one that is too wide.
        if (!wrap) {
            lines << paragraph;
            continue;
        }
        // The device makes the layout measure in the printer's dots, the same unit as `width`.
        QTextLayout layout(paragraph, font, device);
        QTextOption option;
        // A word longer than the whole box is broken inside the word instead of running out of it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The space at a break belongs to the line before it. Left in, it would count in the
            // width that drawInBox measures.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// Draws a placed field inside its box, on paper as in the preview: a text too long for the box is drawn smaller
// until it fits (down to a least size), and what still does not fit is cut at the box with "…", never drawn over
// the fields beside it.
void drawInBox(QPainter& painter, QPaintDevice* device, QFont font, const QRectF& box, Qt::Alignment align, bool wrap,
    const QString& text)
{
    constexpr qreal kLeastPoints = 5;
    // A font already below the least size keeps its size, so the loop then ends on its first pass.
    const qreal least = std::min(font.pointSizeF(), kLeastPoints);
    QStringList lines;
    // The text is laid out again at every size, since a smaller font also breaks its lines
    // elsewhere.
    for (;;) {
        lines = laidOut(text, font, device, box.width(), wrap);
        const QFontMetricsF metrics(font, device);
        qreal widest = 0;
        for (const QString& line : std::as_const(lines))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Half a dot of tolerance keeps rounding from shrinking a text that fits exactly.
        const bool fits = widest <= box.width() + 0.5 && lines.size() * metrics.lineSpacing() <= box.height() + 0.5;
        if (fits || font.pointSizeF() <= least)
            break;
        // A single line that is too wide goes straight to the size that fits: 12 points at 400
        // dots in a box of 300 gives 9. Several lines shrink by 8 percent a pass (10 points, then
        // 9.2), as the new line breaks can't be foretold.
        const qreal smaller = lines.size() == 1 && widest > box.width() ? font.pointSizeF() * box.width() / widest
                                                                        : font.pointSizeF() * 0.92;
        // Dropping at least 0.1 point each pass, but not below `least`, makes sure the loop ends.
        font.setPointSizeF(std::max(least, std::min(smaller, font.pointSizeF() - 0.1)));
    }
    const QFontMetricsF metrics(font, device);
    // At least one line is drawn even in a box lower than a line; the clip then cuts it.
    const int room = std::max(1, int((box.height() + 0.5) / metrics.lineSpacing()));
    if (lines.size() > room) {
        // The lines without room are joined onto the last visible one, so that eliding can mark
        // the cut. With room for 2 of the lines A, B, C and D, the box shows A and then BCD,
        // shortened to the width.
        QStringList rest = lines.mid(room - 1);
        lines = lines.mid(0, room - 1) << rest.join(QString());
    }
    painter.save();
    painter.setFont(font);
    // Intersecting keeps a clip the caller may have set; restore below brings that one back.
    painter.setClipRect(box, Qt::IntersectClip);
    qreal y = box.top();
    for (const QString& line : std::as_const(lines)) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.lineSpacing()),
            int(align | Qt::AlignTop) | Qt::TextSingleLine, metrics.elidedText(line, Qt::ElideRight, box.width()));
        y += metrics.lineSpacing();
    }
    painter.restore();
}

// The reason follows the fixed sentence on a line of its own.
void printerWarning(const QString& reason)
{
    Msg::warning(QStringLiteral("您可能没有正确安装打印机！\r\n") + reason);
}

/** Draws one bill page by page on an open painter. */
class BillPainter
{
public:
    // Keeps references to all four arguments, so they must outlive this object. Page size and
    // resolution are read once here, hence the printer has to be set up beforehand.
    BillPainter(QPainter& painter, QPrinter& printer, const SaleBill::Layout& layout, const SaleBill::Data& data)
        : m_painter(painter)
        , m_printer(printer)
        , m_layout(layout)
        , m_data(data)
    {
        // Dots per inch over 25.4 mm: 600 dpi gives about 23.6 dots per millimetre.
        m_dotsPerMm = printer.resolution() / 25.4;
        m_page = QRectF(0, 0, printer.width(), printer.height());
        double total = 0;
        for (const SaleBill::Column& c : layout.columns)
            total += c.widthMm;
        // Columns keep their proportions and fill the width between the margins.
        m_columnScale = total > 0 ? m_page.width() / (total * m_dotsPerMm) : 1;
    }

    // Draws header, rows and footer from top to bottom with m_y as the running position. It stops
    // with false at the first page that can't be started; what was drawn until then stays on the
    // earlier pages.
    bool run(bool firstPage)
    {
        if (!firstPage && !m_printer.newPage())
            return false;
        m_y = drawHeader();
        const int count = int(m_data.lines.size());
        for (int i = 0; i < count; ++i) {
            // The row is measured before it is drawn, so it moves to the next page whole. The
            // first row is exempt from the check: it already stands right under a header, and a
            // new page would offer it no more room.
            const double height = rowHeight(m_data.lines[i], i + 1, false);
            if (m_y + height > m_page.bottom() && i > 0) {
                if (!m_printer.newPage())
                    return false;
                m_y = drawHeader();
            }
            m_y += drawRow(m_data.lines[i], i + 1, m_y);
        }
        // The footer is measured as a block, so its lines stay together. If it doesn't fit under
        // the last row it goes to a new page, which gets the header and column titles as well.
        double footer = 0;
        for (const SaleBill::TextLine& line : m_layout.footer)
            footer += textHeight(line);
        if (m_y + footer > m_page.bottom() && !m_layout.footer.isEmpty()) {
            if (!m_printer.newPage())
                return false;
            m_y = drawHeader();
        }
        for (const SaleBill::TextLine& line : m_layout.footer)
            m_y += drawText(line, m_y);
        return true;
    }

private:
    QFont font(double pointSize, bool bold) const
    {
        QFont f = FontNames::documentFont(pointSize);
        f.setBold(bold);
        return f;
    }

    // Also used to measure the footer in run, so drawing and measuring must keep sharing it. The
    // factor 1.3 leaves some space around the text, which drawText centres vertically.
    double textHeight(const SaleBill::TextLine& line) const
    {
        return QFontMetricsF(font(line.pointSize, line.bold), &m_printer).height() * 1.3;
    }

    // Tabs divide the line into cells of equal width that all take the line's alignment: three
    // cells on a page 3000 dots wide start at 0, 1000 and 2000. Variables are expanded before the
    // split. A text without tabs is one cell, so the division is never by zero. Answers the height
    // used.
    double drawText(const SaleBill::TextLine& line, double y)
    {
        m_painter.setFont(font(line.pointSize, line.bold));
        const QStringList cells = SaleBill::expand(line.text, m_data).split(QLatin1Char('\t'));
        const double height = textHeight(line);
        const double width = m_page.width() / cells.size();
        for (int i = 0; i < cells.size(); ++i)
            m_painter.drawText(QRectF(m_page.left() + i * width, y, width, height),
                alignment(line.align) | Qt::AlignVCenter, cells[i]);
        return height;
    }

    // With m_columnScale applied the widths add up to the page width: columns of 60 and 40 mm on a
    // printable width of 200 mm become 120 and 80 mm.
    double columnWidth(const SaleBill::Column& c) const { return c.widthMm * m_dotsPerMm * m_columnScale; }

    QString cellText(const SaleBill::Column& c, const QVariantMap& line, int rowNo, bool title) const
    {
        return title ? c.title : SaleBill::cell(c, line, rowNo);
    }

    // The tallest cell decides the height for the whole row. Font, flags and padding must match
    // those in drawRow, or a text could outgrow the box reserved for it.
    double rowHeight(const QVariantMap& line, int rowNo, bool title) const
    {
        const QFontMetricsF metrics(font(m_layout.pointSize, title), &m_printer);
        const double pad = metrics.height() * 0.3;
        double height = metrics.height();
        for (const SaleBill::Column& c : m_layout.columns) {
            // Long texts wrap inside their cell rather than being cut.
            const QRectF r = metrics.boundingRect(QRectF(0, 0, columnWidth(c) - pad, 1e6),
                int(alignment(c.align)) | Qt::TextWordWrap, cellText(c, line, rowNo, title));
            height = std::max(height, r.height());
        }
        return height + pad;
    }

    // Draws one bordered cell per column and answers the row's height, by which the caller moves
    // on. For the title row the line data and number are not used, since cellText takes the column
    // titles.
    double drawRow(const QVariantMap& line, int rowNo, double y, bool title = false)
    {
        const double height = rowHeight(line, rowNo, title);
        m_painter.setFont(font(m_layout.pointSize, title));
        // Half of the padding in rowHeight, as it is taken off on both sides; the two factors must
        // change together.
        const double pad = QFontMetricsF(m_painter.font(), &m_printer).height() * 0.15;
        double x = m_page.left();
        for (const SaleBill::Column& c : m_layout.columns) {
            const QRectF box(x, y, columnWidth(c), height);
            m_painter.drawRect(box);
            m_painter.drawText(box.adjusted(pad, pad, -pad, -pad),
                int(alignment(c.align)) | Qt::AlignVCenter | Qt::TextWordWrap, cellText(c, line, rowNo, title));
            x += box.width();
        }
        return height;
    }

    // Answers the position under the title row, where the next line of the bill goes.
    double drawHeader()
    {
        double y = m_page.top();
        for (const SaleBill::TextLine& line : m_layout.header)
            y += drawText(line, y);
        return y + drawRow({}, 0, y, true);
    }

    QPainter& m_painter;
    QPrinter& m_printer;
    const SaleBill::Layout& m_layout;
    const SaleBill::Data& m_data;
    QRectF m_page;
    double m_dotsPerMm = 1;
    double m_columnScale = 1;
    // The next free position on the current page; drawHeader's answer resets it after each page
    // break.
    double m_y = 0;
};

/** A layout with the sale it prints. */
struct Bill
{
    SaleBill::Layout layout;
    SaleBill::Data data;
};

using Loader = std::function<std::optional<SaleBill::Data>(const QString& number, QString* error)>;

// Database and user name are fetched when a bill is loaded, not when the loader is made.
Loader saleLoader()
{
    return [](const QString& saleNo, QString* error) {
        return SaleBill::load(ShopContext::db(), saleNo, ShopContext::userName(), companyVariables(), error);
    };
}

// Unlike a sale, a purchase also needs the number of quantity decimals, which is read from the
// configuration anew for each bill.
Loader purchaseLoader()
{
    return [](const QString& buyNo, QString* error) {
        return BuyBill::load(ShopContext::db(), buyNo, ShopContext::userName(), companyVariables(),
            RetailConfig::quantityDecimals(RetailConfig::amountDec(ShopContext::appPath())), error);
    };
}

// Reads the layout and the bill's data; a missing layout shows its message, any other failure the printer warning.
std::optional<Bill> loadBill(const QString& layoutFile, const QString& number, const Loader& load)
{
    // Checked before reading, because a missing file has its own message without the printer
    // sentence.
    if (!QFileInfo::exists(layoutFile)) {
        Msg::plain(kMissing);
        return std::nullopt;
    }
    QString error;
    std::optional<SaleBill::Layout> layout = SaleBill::readLayout(layoutFile, &error);
    // A layout of placed fields alone (a cheque's) would print a blank bill.
    if (layout && layout->columns.isEmpty()) {
        // Dropping the layout skips the load below, so this reason is the one shown.
        error = SaleBill::notABillLayout(layoutFile);
        layout.reset();
    }
    // Stays empty when the layout failed as well, so the single check below covers both failures,
    // and the layout is known to be there once data is.
    std::optional<SaleBill::Data> data;
    if (layout)
        data = load(number, &error);
    if (!data) {
        printerWarning(error);
        return std::nullopt;
    }
    return Bill {std::move(*layout), std::move(*data)};
}

// Declared ahead for the public functions below; the definitions follow in a second unnamed
// namespace, which is the same one within this source file.
bool printBill(QWidget* owner, const QString& layoutFile, const QString& number, Output output, const Loader& load);
int printBills(QPrinter* printer, const QString& layoutFile, const QStringList& numbers, const Loader& load);

} // namespace

void setOutputFile(const QString& pdfFile)
{
    g_outputFile = pdfFile;
}

// Needed before a painter begins on the printer. With no file set the printer is left as it was.
void prepare(QPrinter* printer)
{
    if (g_outputFile.isEmpty())
        return;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(g_outputFile);
}

void applyPage(QPrinter* printer, const SaleBill::Layout& layout)
{
    // Paper of 240 x 140 mm is wider than high, so it is named 140 x 240 and turned to landscape.
    // Square paper counts as portrait.
    const QSizeF size = layout.pageMm;
    const QPageLayout::Orientation orientation
        = size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // A page size is named upright; the orientation turns it.
    const QPageSize page(orientation == QPageLayout::Landscape ? size.transposed() : size, QPageSize::Millimeter,
        QString(), QPageSize::ExactMatch);
    printer->setPageLayout(QPageLayout(page, orientation, layout.marginsMm, QPageLayout::Millimeter));
}

// Opens and ends its own painter, so each call is a complete print job. `error` may be null and is
// written only on failure.
bool draw(QPrinter* printer, const SaleBill::Layout& layout, const SaleBill::Data& data, bool firstPage, QString* error)
{
    QPainter painter;
    if (!painter.begin(printer)) {
        if (error)
            *error = QStringLiteral("无法开始打印。");
        return false;
    }
    BillPainter bill(painter, *printer, layout, data);
    const bool ok = bill.run(firstPage);
    painter.end();
    if (!ok && error)
        *error = QStringLiteral("无法开始新的一页。");
    return ok;
}

bool drawFields(QPrinter* printer, const SaleBill::Layout& layout, const QVariantMap& values, QString* error)
{
    // On the full page the painter's origin is the paper's corner, so the offset worked out in
    // paintFields comes to zero.
    printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(printer)) {
        if (error)
            *error = QStringLiteral("无法开始打印。");
        return false;
    }
    // The form's picture is drawn in the preview only; a real print carries just the field values.
    paintFields(painter, printer, layout, values, isPreview(painter));
    painter.end();
    return true;
}

// A painter that isn't active has no engine and counts as no preview.
bool isPreview(const QPainter& painter)
{
    // The preview records the pages as pictures; paper and PDF files are drawn by the PDF engine.
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Picture;
}

// Stays on the current page and leaves the painter open; starting further pages is up to the
// caller.
void paintFields(QPainter& painter, QPrinter* printer, const SaleBill::Layout& layout, const QVariantMap& values,
    bool withBackground)
{
    // Millimetres from the paper's corner, whatever the printer's margins.
    const qreal dotsPerMm = printer->resolution() / 25.4;
    // With margins of 10 mm at 600 dpi the printable area starts about 236 dots inside the paper,
    // so the paper's corner lies at -236, -236 for the painter.
    const QRectF paperRect = printer->paperRect(QPrinter::DevicePixel);
    // The painter starts at the printable area unless the printer prints on the full page.
    const QPointF paper = paperRect.topLeft() - printer->pageRect(QPrinter::DevicePixel).topLeft();
    if (withBackground && !layout.background.isEmpty()) {
        // A picture that can't be read is skipped and the fields are still drawn. A readable one
        // is stretched over the whole paper.
        const QImage form(layout.background);
        if (!form.isNull())
            painter.drawImage(QRectF(paper, paperRect.size()), form);
    }
    for (const SaleBill::Field& f : layout.fields) {
        const QString text = values.value(f.name).toString();
        if (text.isEmpty())
            continue;
        QFont font = FontNames::documentFont(f.pointSize);
        if (!f.family.isEmpty())
            font.setFamily(f.family);
        font.setBold(f.bold);
        const QPointF at = paper + QPointF(f.xMm * dotsPerMm, f.yMm * dotsPerMm);
        // Without a width the box reaches to the paper's right edge: a field at 150 mm on paper
        // 200 mm wide gets 50 mm. Without a height it gets a little more than one line.
        const qreal width = f.widthMm > 0 ? f.widthMm * dotsPerMm : paperRect.width() - (at.x() - paper.x());
        const qreal height = f.heightMm > 0 ? f.heightMm * dotsPerMm : QFontMetricsF(font, printer).lineSpacing() * 1.2;
        // Only a field with a width of its own wraps; the others stay on one line per paragraph
        // and shrink instead.
        drawInBox(painter, printer, font, QRectF(at, QSizeF(width, height)), alignment(f.align), f.widthMm > 0, text);
    }
}

QVariantMap companyVariables()
{
    // Without a company record the variables are built from empty values.
    const std::optional<CompanyData::Company> c = CompanyData::read(ShopContext::db());
    if (!c)
        return SaleBill::companyVariables({}, {}, {}, {});
    return SaleBill::companyVariables(c->name, c->address, c->tel, c->fax);
}

bool printSale(QWidget* owner, const QString& layoutFile, const QString& saleNo, Output output)
{
    return printBill(owner, layoutFile, saleNo, output, saleLoader());
}

bool printPurchase(QWidget* owner, const QString& layoutFile, const QString& buyNo, Output output)
{
    return printBill(owner, layoutFile, buyNo, output, purchaseLoader());
}

int printSales(QPrinter* printer, const QString& layoutFile, const QStringList& saleNumbers)
{
    return printBills(printer, layoutFile, saleNumbers, saleLoader());
}

int printPurchases(QPrinter* printer, const QString& layoutFile, const QStringList& buyNumbers)
{
    return printBills(printer, layoutFile, buyNumbers, purchaseLoader());
}

namespace {

// Loads the bill once and uses it for either way out. In a preview the answer tells whether the
// pages were drawn, not whether the user went on to print them.
bool printBill(QWidget* owner, const QString& layoutFile, const QString& saleNo, Output output, const Loader& load)
{
    const std::optional<Bill> bill = loadBill(layoutFile, saleNo, load);
    if (!bill)
        return false;
    const SaleBill::Layout* layout = &bill->layout;
    const SaleBill::Data* data = &bill->data;
    QString error;
    if (output == Output::Preview) {
        bool drawn = true;
        // The callback works on local variables by reference, so it may only run while
        // printPreview does. `drawn` keeps the result of its latest run.
        FileDialogs::instance()->printPreview(
            owner, saleNo,
            [&](QPrinter* printer) {
                applyPage(printer, *layout);
                drawn = draw(printer, *layout, *data, true, &error);
            },
            layout->pageMm.width() > layout->pageMm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (!drawn)
            printerWarning(error);
        return drawn;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(saleNo);
    // Set before the dialog opens, so that what the user changes there isn't overwritten
    // afterwards.
    applyPage(&printer, *layout);
    if (!g_outputFile.isEmpty()) {
        prepare(&printer);
    } else if (output == Output::PrinterDialog) {
        QPrintDialog dialog(&printer, owner);
        // Cancelling is no failure, so it ends without a message.
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    if (!draw(&printer, *layout, *data, true, &error)) {
        printerWarning(error);
        return false;
    }
    return true;
}

// Expects a printer that is ready to use, since neither the dialog nor the output file is looked
// at here. Bills that can't be loaded are reported and passed over.
int printBills(QPrinter* printer, const QString& layoutFile, const QStringList& saleNumbers, const Loader& load)
{
    int printed = 0;
    QPainter painter;
    for (const QString& saleNo : saleNumbers) {
        // One bill in memory at a time: it goes when the next one loads.
        const std::optional<Bill> bill = loadBill(layoutFile, saleNo, load);
        if (!bill)
            continue;
        // The painter waits for the first bill that loads, as the page comes from its layout. If
        // none loads, no print job is started.
        if (!painter.isActive()) {
            applyPage(printer, bill->layout);
            if (!painter.begin(printer)) {
                printerWarning(QStringLiteral("无法开始打印。"));
                // Without a painter none of the remaining bills could be drawn either.
                return printed;
            }
        }
        BillPainter drawn(painter, *printer, bill->layout, bill->data);
        // The painter opens on a fresh page, so the first bill uses that one and later bills start
        // their own.
        if (!drawn.run(printed == 0)) {
            printerWarning(QStringLiteral("无法开始新的一页。"));
            continue;
        }
        ++printed;
    }
    if (painter.isActive())
        painter.end();
    return printed;
}

} // namespace

bool pageSetup(QWidget* owner, const QString& layoutFile)
{
    if (!QFileInfo::exists(layoutFile)) {
        Msg::plain(kMissing);
        return false;
    }
    QString error;
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(layoutFile, &error);
    if (!layout) {
        printerWarning(error);
        return false;
    }
    Msg::info(QStringLiteral("默认的打印纸宽度和高度分别为24厘米和14厘米（标准打印纸尺寸）。\r\n"
                             "如果您使用的打印纸张的尺寸、页边距与默认的不同，可使用该功能。\r\n"
                             "操作方法：在接着打开的页面设置中选择纸张和页边距，确定后即可生效。"));
    // Only carries the page settings into the dialog and back; nothing is drawn on it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyPage(&printer, *layout);
    QPageSetupDialog dialog(&printer, owner);
    // The dialog lists standard paper only and shows another size for the layout's own: that paper stays unless
    // the user picks one.
    auto* sizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    // Remembers the entry the dialog starts with, to tell later whether the user chose another. If
    // the box isn't found, the size from the dialog is used as it is.
    const int offered = sizes ? sizes->currentIndex() : -1;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QPageLayout page = printer.pageLayout();
    // Undoes the naming in applyPage: 140 x 240 mm in landscape goes back into the layout as 240 x
    // 140.
    QSizeF size = page.pageSize().size(QPageSize::Millimeter);
    if (page.orientation() == QPageLayout::Landscape)
        size.transpose();
    // True when the layout's paper comes close to no standard size.
    const bool ownPaper
        = QPageSize(layout->pageMm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch).id() == QPageSize::Custom;
    // Only the size is put back; the margins are taken from the dialog in either case.
    if (ownPaper && sizes && sizes->currentIndex() == offered)
        size = layout->pageMm;
    // Later prints read the layout file again, so the new page applies to them without further
    // steps.
    if (!SaleBill::writePage(layoutFile, size, page.margins(QPageLayout::Millimeter), &error)) {
        printerWarning(error);
        return false;
    }
    return true;
}

// Fails without a message and leaves the clipboard alone when the sale can't be loaded or has no
// lines.
bool copyLines(const QString& saleNo)
{
    QString error;
    // User name and company variables stay empty, since only the lines are used.
    const std::optional<SaleBill::Data> data = SaleBill::load(ShopContext::db(), saleNo, {}, {}, &error);
    if (!data || data->lines.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(SaleBill::linesJson(data->lines));
    Msg::plain(QStringLiteral("复制完成。"));
    return true;
}

} // namespace BillPrinter

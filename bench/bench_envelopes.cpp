// Envelopes: 1,000 queued customers of the large database printed to PDF in one job, time and peak memory, against
// the same pages drawn by a bare painter loop from texts in memory and the queue's query in the sqlite3 shell.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "shop/PrintCover.h"
#include "shop/ShopContext.h"
#include "shop/logic/Envelopes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Gives the largest resident size, in kB, that the kernel has noted for this process since the
// last resetPeak(), or -1 where /proc or the VmHWM line is missing.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The label is six characters long, so "VmHWM:   51200 kB" is cut to "51200 kB" after
        // trimming, and its first word becomes 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Writing 5 to clear_refs lowers the kernel's high-water mark to the present resident size.
// Without it peakKb() would still show start-up or an earlier print job. The write reaches the
// kernel at the latest when the QFile closes on return, before the caller prints.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Replaces the whole queue with the customers of lowest customId, so the same database gives the
// same envelopes. If clearing fails the insert is not tried; a database with fewer customers gives
// a shorter queue without an error.
void queueFirst(int count)
{
    QString error;
    if (!Envelopes::clear(ShopContext::db(), &error)
        || !Db::exec(ShopContext::db(),
            QStringLiteral("insert into S_PrintCoverTemp (customId) select customId from S_CustomInfo "
                           "order by customId limit ?"),
            {count}, &error))
        Bench::fail(error);
}

// Each call makes its own printer, so a timed run pays for setting up and writing the PDF too. A
// negative page count from drawCovers means failure, with the reason in error.
int printQueue(TFPrintCover& window, const QString& pdf, int limit = -1)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QString error;
    const int pages = window.drawCovers(&printer, limit, &error);
    if (pages < 0)
        Bench::fail(error);
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // it lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    // QFile::copy creates no directories, so the folder has to exist before the template is
    // copied.
    QDir().mkpath(folder.path() + QStringLiteral("信封"));
    QFile::copy(
        QStringLiteral(ORVANE_APP_DIR "/信封/信封模板.ini"), folder.path() + QStringLiteral("信封/信封模板.ini"));
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const int runs = Bench::runs(3);

    TFPrintCover window;
    // The window lives on the stack and must not be deleted by closing.
    window.setFreeOnClose(false);

    // A hundred first: the peak then is the base that a thousand must not grow far beyond.
    queueFirst(100);
    window.reload();
    // Reset only after the reload, so that the peak belongs to printing and not to filling the
    // window.
    resetPeak();
    const long before = Bench::residentKb();
    printQueue(window, folder.path() + QStringLiteral("hundred.pdf"));
    const long hundredPeak = peakKb();

    queueFirst(1000);
    window.reload();
    resetPeak();
    int pages = 0;
    const QString pdf = folder.path() + QStringLiteral("thousand.pdf");
    // The peak was reset once before all runs, so thousandPeak is the highest of them together,
    // while pages holds the count of the last run.
    const Bench::Figures ours = Bench::measure(runs, [&] { pages = printQueue(window, pdf); });
    const long thousandPeak = peakKb();

    // The same pages from texts already in memory, drawn by a bare loop at the same places.
    QList<QVariantMap> texts;
    Envelopes::forEachQueued(ShopContext::db(), -1, [&texts](const QSqlRecord& r) {
        texts << Envelopes::values(r, Envelopes::Salutation::Position);
        return true;
    });
    const Bench::Figures bare = Bench::measure(runs, [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.path() + QStringLiteral("bare.pdf"));
        // 110 x 220 mm turned to landscape gives a sheet 220 mm wide and 110 mm high; full page
        // puts the origin at the paper's edge instead of at the margins.
        printer.setPageSize(QPageSize(QSizeF(110, 220), QPageSize::Millimeter));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setFullPage(true);
        QPainter painter(&printer);
        // Dots per millimetre: at 1200 dpi, 1200 / 25.4 is about 47.2.
        const qreal mm = printer.resolution() / 25.4;
        for (int i = 0; i < texts.size(); ++i) {
            // The painter has already opened the first page, so a new one is asked for only
            // between envelopes.
            if (i > 0)
                printer.newPage();
            int n = 0;
            for (const QString& name : Envelopes::fieldNames()) {
                QFont font = painter.font();
                font.setPointSizeF(13);
                painter.setFont(font);
                // Each field gets a 14 mm band starting 12 mm down: the third, n = 2, begins at 12
                // + 14 * 2 = 40 mm.
                painter.drawText(QRectF(25 * mm, (12 + 14 * n++) * mm, 170 * mm, 14 * mm), Qt::AlignLeft | Qt::AlignTop,
                    texts[i].value(name).toString());
            }
        }
    });
    Bench::report(QStringLiteral("1,000 queued envelopes to PDF in one job (%1 pages, %2 kB)")
                      .arg(pages)
                      .arg(QFileInfo(pdf).size() / 1024),
        QStringLiteral("TFPrintCover::drawCovers, peak %1 kB (100 envelopes: peak %2 kB; resident before %3 kB)")
            .arg(thousandPeak)
            .arg(hundredPeak)
            .arg(before),
        ours, QStringLiteral("bare painter loop over texts in memory"), bare);

    const Bench::Figures query = Bench::measure(runs, [&] {
        int rows = 0;
        Envelopes::forEachQueued(ShopContext::db(), -1, [&rows](const QSqlRecord&) {
            ++rows;
            return true;
        });
    });
    // The order clause and semicolon are appended here, so queueSelect() has to end where an
    // "order by" may follow.
    const Bench::Figures shell = Bench::measureShell(
        runs, [&] { return folder.database(); },
        Envelopes::queueSelect() + QStringLiteral(" order by S_PrintCoverTemp.PrintCoverTempID;"));
    Bench::report(QStringLiteral("the queue's query, 1,000 rows"), QStringLiteral("Envelopes::forEachQueued"), query,
        QStringLiteral("sqlite3 shell (whole process)"), shell);
    QString error;
    Envelopes::clear(ShopContext::db(), &error);
    return 0;
}

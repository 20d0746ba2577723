/*
 * Runs poppler's command line tools on a PDF file and parses what they print. Each function starts
 * a process of its own through run() and keeps nothing between calls. No error is reported: a tool
 * that cannot start gives empty output, which becomes an empty text, list or word, a count of 0,
 * false, or an invalid size.
 */
#include "tests/support/PdfTools.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // After 60 seconds the output read so far is returned, and the process is killed when the
    // QProcess goes.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

namespace PdfTools {

QString text(const QString& file, int page)
{
    QStringList arguments {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // The same number as first and last page limits the output to that page. The closing "-" sends
    // the text to standard output instead of to a file.
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // Fonts may map some characters to their compatibility forms (the Kangxi radical for 目): read them as
    // the characters they stand for.
    return run(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"))
        .normalized(QString::NormalizationForm_KC);
}

QString rawText(const QString& file, int page)
{
    QStringList arguments {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"));
}

QStringList fonts(const QString& file)
{
    // pdffonts: two heading lines, then the name first on each line ("ABCDEF+AR-PL-UMing-CN", or its PostScript
    // name).
    QStringList names;
    const QStringList lines = run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        QString name = lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        // In "ABCDEF+AR-PL-UMing-CN" the plus is at 6, so the name starts at 7. Without a plus
        // indexOf gives -1, and mid(0) keeps the whole name.
        name = name.mid(name.indexOf(QLatin1Char('+')) + 1);
        // A font embedded as several subsets has a line for each but is listed once.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

int pages(const QString& file)
{
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match the captured text is empty and the result is 0.
    return count.match(run(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

bool landscape(const QString& file)
{
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch m = size.match(run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

QList<Word> words(const QString& file, int page)
{
    QStringList arguments {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    const QString html = run(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"));
    // Matches a page's opening tag or a whole word, in the order they stand, so one pass both
    // counts pages and collects words.
    static const QRegularExpression item(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                        "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> found;
    // Raised at each page tag before that page's words: for page 3 it starts at 2 and the single
    // tag makes it 3; for the whole file it starts at 0.
    int current = page > 0 ? page - 1 : 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++current;
            continue;
        }
        QString text = m.captured(5);
        // The ampersand goes last: "&amp;lt;" then becomes "&lt;", as printed in the PDF. Replaced
        // first, it would end up as "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const double x = m.captured(1).toDouble();
        const double y = m.captured(2).toDouble();
        found << Word {current, text.normalized(QString::NormalizationForm_KC),
            QRectF(x, y, m.captured(3).toDouble() - x, m.captured(4).toDouble() - y)};
    }
    return found;
}

Word find(const QString& file, const QString& text, int page)
{
    // The words are in form KC, so the wanted text must be too. An empty text matches the first
    // word.
    const QString wanted = text.normalized(QString::NormalizationForm_KC);
    for (const Word& w : words(file, page)) {
        if (w.text.contains(wanted))
            return w;
    }
    return {};
}

QSizeF pageSize(const QString& file)
{
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch m = size.match(run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int images(const QString& file)
{
    // Two heading lines, then one line per picture.
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Five lines mean three pictures; empty output would give -2, hence the lower limit of 0.
    return std::max(0, int(lines.size()) - 2);
}

} // namespace PdfTools

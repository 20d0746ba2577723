#include "tests/support/PdfTools.h"

#include <QProcess>
#include <QRegularExpression>

namespace {
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

namespace PdfTools {

QString text(const QString& file, int page)
{
    QStringList arguments {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // Fonts may map some characters to their compatibility forms (the Kangxi radical for 目): read them as
    // the characters they stand for.
    return run(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"))
        .normalized(QString::NormalizationForm_KC);
}

int pages(const QString& file)
{
    static const QRegularExpression count(QStringLiteral("Pages:\\s+(\\d+)"));
    return count.match(run(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

bool landscape(const QString& file)
{
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const QRegularExpressionMatch m = size.match(run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

} // namespace PdfTools

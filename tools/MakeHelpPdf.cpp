// Makes a help document of the application folder: a PDF laid out from its Markdown text (resources/help/*.md),
// in the program's document font. Run by the build: MakeHelpPdf <text.md> <document.pdf>.

#include "platform/FontNames.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeHelpPdf <text.md> <document.pdf>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(source.readAll());
    QTextDocument document;
    document.setDefaultFont(FontNames::documentFont(11));
    document.setMarkdown(text);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QPdfWriter pdf(output);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setCreator(QStringLiteral("OrvaneCRM"));
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.+)$"), QRegularExpression::MultilineOption);
    pdf.setTitle(heading.match(text).captured(1).trimmed());
    document.print(&pdf);
    if (!QFile::exists(output) || QFile(output).size() == 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

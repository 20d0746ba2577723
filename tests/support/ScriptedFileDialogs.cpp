/*
 * Answers the program's file dialogs from a queue and paints its print previews into PDF files,
 * recording each request for the test. It is installed while it lives, and the destructor puts the
 * previous dialogs back. Save, open and folder requests share the queue, so paths must be queued
 * in the order the program asks.
 */
#include "tests/support/ScriptedFileDialogs.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

ScriptedFileDialogs::ScriptedFileDialogs(const QString& pdfFolder)
    : m_pdfFolder(pdfFolder.isEmpty() ? QDir::tempPath() : pdfFolder)
{
    m_previous = FileDialogs::install(this);
}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    FileDialogs::install(m_previous);
}

void ScriptedFileDialogs::queueFile(const QString& path, const QString& filter)
{
    m_files.append(qMakePair(path, filter));
}

QString ScriptedFileDialogs::getSaveFileName(
    QWidget*, const QString& caption, const QString& dir, const QString& filter, QString* selectedFilter, bool)
{
    captions << caption;
    folders << dir;
    filtersOffered << filter;
    // An empty queue answers like a cancelled dialog; the request is recorded all the same.
    if (m_files.isEmpty())
        return {};
    const auto next = m_files.takeFirst();
    // Without a queued filter the first one offered is reported: "Text (*.txt);;All (*)" gives
    // "Text (*.txt)".
    if (selectedFilter)
        *selectedFilter = next.second.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : next.second;
    return next.first;
}

QString ScriptedFileDialogs::getOpenFileName(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter, QString* selectedFilter)
{
    return getSaveFileName(parent, caption, dir, filter, selectedFilter, false);
}

QString ScriptedFileDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return getSaveFileName(parent, caption, dir, QString(), nullptr, false);
}

void ScriptedFileDialogs::printPreview(
    QWidget*, const QString& title, const std::function<void(QPrinter*)>& paint, QPageLayout::Orientation orientation)
{
    previewTitles << title;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(orientation);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Numbered by the previews kept, so the one after an abandoned preview takes over its number.
    const QString file = m_pdfFolder + QStringLiteral("/preview-%1.pdf").arg(previewFiles.size() + 1);
    printer.setOutputFileName(file);
    takeAbandoned();
    paint(&printer);
    if (takeAbandoned()) {
        abandonedPreviews << title;
        QFile::remove(file);
        return;
    }
    previewFiles << file;
}

#pragma once

#include "platform/FileDialogs.h"

#include <QStringList>

/**
 * The file dialogs of the tests: answers with the paths queued (empty when none is left, as a cancel),
 * records the captions asked, and prints every preview into a PDF file of the test.
 */
class ScriptedFileDialogs : public FileDialogs
{
public:
    /// Installs itself for its lifetime; previews are printed to `pdfFolder`.
    explicit ScriptedFileDialogs(const QString& pdfFolder = {});
    ~ScriptedFileDialogs() override;

    void queueFile(const QString& path, const QString& filter = {});

    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* selectedFilter, bool confirmOverwrite) override;
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* selectedFilter) override;
    /// Answers with the next queued path, as the file dialogs do.
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    void printPreview(QWidget* parent, const QString& title, const std::function<void(QPrinter*)>& paint,
        QPageLayout::Orientation orientation) override;
    /// Records the file instead of starting another program; with `toDesktop` set, also hands it to the desktop
    /// as the program does (the offscreen platform has no program for any file).
    bool openDocument(const QString& path) override
    {
        openedDocuments << path;
        return !toDesktop || FileDialogs::openDocument(path);
    }

    bool toDesktop = false;

    QStringList captions;
    /// The starting folder each dialog was given.
    QStringList folders;
    QStringList filtersOffered;
    QStringList previewTitles;
    QStringList previewFiles;
    QStringList openedDocuments;
    /// Titles of the previews whose layout the user stopped (no file is kept for them).
    QStringList abandonedPreviews;

private:
    QList<QPair<QString, QString>> m_files;
    QString m_pdfFolder;
    FileDialogs* m_previous = nullptr;
};

#pragma once

#include <QPageLayout>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

/**
 * File choosers and print previews of the program, as one service that tests replace:
 * a test answers the file dialogs with paths and prints previews into PDF files.
 */
class FileDialogs
{
public:
    virtual ~FileDialogs();

    /// The chosen file, or empty on cancel; `selectedFilter` receives the filter chosen.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* selectedFilter, bool confirmOverwrite)
        = 0;
    virtual QString getOpenFileName(
        QWidget* parent, const QString& caption, const QString& dir, const QString& filter, QString* selectedFilter)
        = 0;
    /// The chosen folder, or empty on cancel.
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    /// Shows a print preview whose pages `paint` draws on the printer it is given, in the orientation given.
    virtual void printPreview(QWidget* parent, const QString& title, const std::function<void(QPrinter*)>& paint,
        QPageLayout::Orientation orientation = QPageLayout::Portrait)
        = 0;
    /// Opens a file with the program the desktop associates with it (an error list, a picture); false, after a
    /// warning that names the file, when the file is not there or no program took it.
    virtual bool openDocument(const QString& path);
    /// Called by a preview's `paint` when the user stopped the layout: that preview closes without being shown.
    static void abandonPreview();

    static FileDialogs* instance();
    /// Makes `dialogs` the service in use (null: the on-screen dialogs); returns the one replaced.
    static FileDialogs* install(FileDialogs* dialogs);

    /**
     * The save dialog of a file whose type its filter gives ("Excel文件(*.xlsx)|*.xlsx|..."): a name without "." gets
     * the extension of the filter chosen (else of the first); the final name, when it exists, asks
     * "该文件已经存在，覆盖吗？" and No gives an empty name, as does a cancel. `extension` receives the file's
     * extension.
     */
    static QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* extension = nullptr);

    /// Turns a Delphi-style filter "Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt" into Qt's form.
    static QString qtFilter(const QString& filter);
    /// The extension ("xlsx") of the chosen filter in either form.
    static QString extensionOf(const QString& filterEntry);

protected:
    /// Whether the paint just run abandoned its preview; clears the mark.
    static bool takeAbandoned();
};

/*
 * Asks the user for files and folders, shows print previews and opens documents through one
 * service object that can be swapped. Callers reach it through instance(), which falls back to the
 * on-screen dialogs while nothing is installed. The three choosers set up a Qt dialog and hand it
 * to a common runner, where a cancel becomes an empty string. chooseSaveFile builds on this: it
 * converts the filter, runs the chooser, completes the name and only then asks about overwriting.
 * A preview and the paint callback it runs communicate through one global flag.
 */
#include "platform/FileDialogs.h"

#include "platform/OpenAddress.h"
#include "platform/logic/MessageService.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <utility>

namespace {

// The name column takes the room a wider dialog gives; size, type and date are as wide as what they show. (A
// desktop's own dialog has no such view and is left as it is.)
void widenNames(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    // Otherwise the last column would also stretch and share the spare width with the names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would set column 0 back to fitting its
    // contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// `selectedFilter` works both ways: a non-empty value preselects that filter, and it is
// overwritten only on acceptance, so a cancel leaves the caller's value as it was.
QString runDialog(QFileDialog& dialog, QString* selectedFilter)
{
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    widenNames(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    return dialog.selectedFiles().value(0);
}

class ScreenFileDialogs : public FileDialogs
{
public:
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* selectedFilter, bool confirmOverwrite) override
    {
        QFileDialog dialog(parent, caption, dir, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative one, so the flag is inverted: confirmOverwrite false
        // switches the dialog's own question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
        return runDialog(dialog, selectedFilter);
    }

    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        QString* selectedFilter) override
    {
        QFileDialog dialog(parent, caption, dir, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return runDialog(dialog, selectedFilter);
    }

    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        QFileDialog dialog(parent, caption, dir);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        return runDialog(dialog, nullptr);
    }

    void printPreview(QWidget* parent, const QString& title, const std::function<void(QPrinter*)>& paint,
        QPageLayout::Orientation orientation) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        printer.setPageOrientation(orientation);
        QPrintPreviewDialog preview(&printer, parent);
        // A page without a heading keeps the preview's own caption, not none (the window manager would show the
        // program's name).
        if (!title.trimmed().isEmpty())
            preview.setWindowTitle(title.trimmed());
        // Drops a mark left over from an earlier paint, which would otherwise close this preview
        // after its first layout.
        takeAbandoned();
        // Capturing by reference works because exec() blocks until the dialog ends, so `paint`
        // outlives every call. The signal comes again whenever the preview lays its pages out
        // anew.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
            paint(p);
            // The first layout runs before the dialog shows: the close waits for its event loop.
            if (takeAbandoned())
                QTimer::singleShot(0, &preview, &QDialog::reject);
        });
        preview.exec();
    }
};

ScreenFileDialogs g_screen;
// Null stands for g_screen. The pointer is not owned: nothing here deletes an installed service.
FileDialogs* g_dialogs = nullptr;
bool g_abandoned = false;

} // namespace

FileDialogs::~FileDialogs() = default;

bool FileDialogs::openDocument(const QString& path)
{
    return OpenAddress::open(QUrl::fromLocalFile(path));
}

FileDialogs* FileDialogs::instance()
{
    return g_dialogs ? g_dialogs : &g_screen;
}

void FileDialogs::abandonPreview()
{
    g_abandoned = true;
}

bool FileDialogs::takeAbandoned()
{
    // Reads and clears in one step, so one abandonPreview() counts for one paint.
    return std::exchange(g_abandoned, false);
}

FileDialogs* FileDialogs::install(FileDialogs* dialogs)
{
    // The caller can pass the returned pointer back to restore the former state; null then brings
    // back the on-screen dialogs.
    FileDialogs* previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

QString FileDialogs::chooseSaveFile(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter, QString* extension)
{
    const QString offered = qtFilter(filter);
    QString chosen;
    // The dialog does not ask about an existing file: the name it gives may not be the one written.
    QString file = instance()->getSaveFileName(parent, caption, dir, offered, &chosen, false);
    if (file.isEmpty())
        return {};
    // Empty when the chosen entry has no plain extension, as with "*", or when the service
    // reported no filter; the first extension among the offered filters then serves.
    QString suffix = extensionOf(chosen);
    if (suffix.isEmpty())
        suffix = extensionOf(offered);
    // Only the last path component is searched, so a dot in a folder name does not count. With
    // "*.xlsx" chosen, "report" becomes "report.xlsx", while "report.txt" stays and its suffix
    // becomes "txt".
    if (!QFileInfo(file).fileName().contains(QLatin1Char('.')) && !suffix.isEmpty())
        file += QLatin1Char('.') + suffix;
    else
        suffix = QFileInfo(file).suffix();
    // Checked after the extension is added, so the question concerns the name really returned.
    if (QFileInfo::exists(file)
        && Msg::box(QStringLiteral("该文件已经存在，覆盖吗？"), MsgIcon::Question, MsgButtons::YesNo, Msg::alarm())
            != mrYes)
        return {};
    if (extension)
        *extension = suffix;
    return file;
}

QString FileDialogs::qtFilter(const QString& filter)
{
    // Without "|" the filter is taken to be in Qt's form already, or empty, and passes unchanged.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // "*.*" is every file on Windows; here it would be only names with a dot.
    static const QRegularExpression anyFile(QStringLiteral(R"((?<![^\s(])\*\.\*(?=[\s)]|$))"));
    // Parts come in pairs of label and patterns. The bound skips an unpaired last part, such as
    // the empty one after a trailing "|".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = QString(parts[i]).replace(anyFile, QStringLiteral("*"));
        // The semicolons must go first, since the expression accepts a space but not ";" before
        // "*.*": "*.txt;*.*" becomes "*.txt *.*", then "*.txt *".
        const QString patterns
            = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).replace(anyFile, QStringLiteral("*"));
        // Qt reads the patterns from the parentheses, so "Text|*.txt;*.csv" becomes "Text (*.txt
        // *.csv)". A label that already has a parenthesis is kept, and its separate pattern part
        // goes unused.
        if (!label.contains(QLatin1Char('(')))
            label += QStringLiteral(" (") + patterns + QLatin1Char(')');
        entries << label;
    }
    return entries.join(QStringLiteral(";;"));
}

QString FileDialogs::extensionOf(const QString& filterEntry)
{
    // The first match wins: "Excel (*.XLSX *.xls)" gives "xlsx", and a bare "*" gives an empty
    // string.
    static const QRegularExpression re(QStringLiteral(R"(\*\.([A-Za-z0-9]+))"));
    const auto m = re.match(filterEntry);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

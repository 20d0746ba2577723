#include "platform/SheetPreview.h"

#include "platform/FileDialogs.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/SafeFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <algorithm>

namespace SheetPreview {

namespace {

// The cells a preview makes at most: a wide sheet shows fewer rows.
constexpr int kMaxPreviewCells = 100000;

} // namespace

QString shortList(const QStringList& items, const QString& separator, int shown)
{
    if (items.size() <= shown)
        return items.isEmpty() ? QString() : items.join(separator) + separator;
    return items.mid(0, std::max(1, shown - 1)).join(separator) + separator + QStringLiteral("…") + separator
        + items.last() + separator + QStringLiteral("（共%1个）").arg(items.size());
}

QString refusal(const QString& path, const QString& cause)
{
    return QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path) + QLatin1Char('\n') + cause;
}

QString chooseWorkbook(QWidget* parent)
{
    return FileDialogs::instance()->getOpenFileName(parent, QStringLiteral("请选择要导入的Excel文件"), {},
        FileDialogs::qtFilter(QStringLiteral("Excel文件 (*.xls; *.xlsx)|*.xls; *.xlsx")), nullptr);
}

std::unique_ptr<Workbook::Reader> openWorkbook(
    const QString& path, QComboBox* sheetBox, const QString& notWorkbook, const QString& unnamedSheet)
{
    sheetBox->clear();
    sheetBox->setEnabled(false);
    QString error;
    Workbook::Failure failure = Workbook::Failure::None;
    std::unique_ptr<Workbook::Reader> book = Workbook::open(path, &error, &failure);
    if (!book) {
        Msg::plain(QStringLiteral("Error code:009"));
        Msg::warning(failure == Workbook::Failure::Refused ? refusal(path, error) : notWorkbook);
        return nullptr;
    }
    const QStringList sheets = book->sheetNames();
    if (sheets.isEmpty()) {
        Msg::plain(QStringLiteral("Error code:008"));
        return nullptr;
    }
    sheetBox->addItems(sheets);
    if (sheets.first().isEmpty()) {
        Msg::warning(unnamedSheet);
        return nullptr;
    }
    sheetBox->setEnabled(true);
    sheetBox->setCurrentIndex(0);
    return book;
}

bool read(Workbook::Reader& book, int index, QStandardItemModel* preview, int previewRows, Sheet* sheet)
{
    preview->clear();
    *sheet = {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    QStringList titles;
    int rows = 0;
    int shown = previewRows;
    const bool ok = Workbook::forEachRecord(
        book, index, &titles,
        [&](int, const Workbook::Row& cells) {
            if (rows == 0) {
                preview->setHorizontalHeaderLabels(titles);
                shown = std::clamp(kMaxPreviewCells / int(std::max<qsizetype>(1, titles.size())), 1, previewRows);
            }
            if (rows < shown) {
                QList<QStandardItem*> items;
                for (const Workbook::Cell& c : cells)
                    items << new QStandardItem(c.text);
                preview->appendRow(items);
            }
            ++rows;
            return true;
        },
        &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Msg::warning(book.failure() == Workbook::Failure::Refused
                ? refusal(book.path(), error)
                : QStringLiteral("打开Excel文件失败。\n\r请确定该Excel文件是否有效，并检查工作表名是否为sheet1"));
        return false;
    }
    if (rows == 0 || titles.isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    *sheet = {titles, rows};
    return true;
}

QString writeErrorInfo(const QStringList& lines, QString* where)
{
    // In the application folder, as always, with CR LF line ends; a folder the user may not write to (its owner has no
    // write permission, whoever runs the program) sends the file to the user's own data folder, which is named.
    const QString name = QStringLiteral("ErrorInfo.txt");
    QString file = AppInfo::appFile(name);
    QString error;
    const bool appWritable = QFileInfo(QFileInfo(file).absolutePath()).permission(QFileDevice::WriteOwner);
    bool written = appWritable && SafeFiles::writeLines(file, lines, &error, SafeFiles::LineEnds::CrLf);
    if (where)
        where->clear();
    if (!written) {
        const QString own = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QDir().mkpath(own);
        file = QDir(own).filePath(name);
        written = SafeFiles::writeLines(file, lines, &error, SafeFiles::LineEnds::CrLf);
        if (where)
            *where = QStringLiteral("\r\n错误信息已写入文件：") + QDir::toNativeSeparators(file);
    }
    if (!written) {
        Msg::plain(error);
        return {};
    }
    return file;
}

bool reportImport(const ImportOutcome& outcome, QLabel* countLabel)
{
    if (!outcome.errorLines.isEmpty()) {
        QString where;
        const QString file = writeErrorInfo(outcome.errorLines, &where);
        Msg::warning(QStringLiteral("EXCEL数据有错误！请检查。") + (file.isEmpty() ? QString() : where), Msg::alarm());
        if (!file.isEmpty())
            FileDialogs::instance()->openDocument(file);
        return false;
    }
    if (!outcome.ok) {
        Msg::warning(QStringLiteral("保存出错！\r\n") + outcome.error, Msg::alarm());
        return false;
    }
    QString summary = QStringLiteral("Excel文件共有记录%1条。\r\n\r\n导入的有效记录%1条。").arg(outcome.imported);
    if (outcome.emptyRows > 0) {
        summary += QStringLiteral("\r\n\r\n删除的空记录%1条。").arg(outcome.emptyRows);
        countLabel->setText(QStringLiteral("共%1条记录").arg(outcome.imported));
    }
    Msg::info(summary, QStringLiteral("保存完成"));
    return true;
}

} // namespace SheetPreview

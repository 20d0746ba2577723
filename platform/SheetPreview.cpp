#include "platform/SheetPreview.h"

#include "platform/FileDialogs.h"
#include "platform/ShowProgress.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/SafeFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>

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

struct SheetSource::Read
{
    enum class Stop { None, NotOpened, NoSheets, UnnamedSheet, BlankTitles, Unreadable, NoData, Cancelled };

    Stop stop = Stop::None;
    Workbook::Failure failure = Workbook::Failure::None;
    QString error;
    std::unique_ptr<Workbook::Reader> book; // when the read opened the workbook
    QStringList sheets;
    QStringList blanks; // numbers of the columns without a title
    int index = 0;
    QStringList titles;
    int rows = 0;
    QList<QStringList> shown;
};

namespace {

// On the worker: opens the workbook at `path` unless `book` is given, then reads the sheet.
void readSheet(const QString& path, Workbook::Reader* book, int index, const Options& options,
    const WorkerJob::Progress& progress, std::atomic<int>& rowsRead, SheetSource::Read* read);

} // namespace

SheetSource::SheetSource(QWidget* owner, QLineEdit* fileBox, QComboBox* sheetBox, QStandardItemModel* preview,
    QLabel* countLabel, Options options, std::function<void()> changed)
    : m_owner(owner)
    , m_fileBox(fileBox)
    , m_sheetBox(sheetBox)
    , m_preview(preview)
    , m_countLabel(countLabel)
    , m_options(std::move(options))
    , m_changed(std::move(changed))
{ }

SheetSource::~SheetSource() = default;

void SheetSource::clearSheet()
{
    m_sheet = -1;
    m_titles.clear();
    m_rows = 0;
    m_preview->clear();
    m_countLabel->setText(QStringLiteral("共0条记录"));
}

void SheetSource::clear()
{
    m_book.reset();
    clearSheet();
    m_sheetBox->clear();
    m_sheetBox->setEnabled(false);
}

bool SheetSource::run(const QString& path, Workbook::Reader* book, int index, Read* read)
{
    std::atomic<int> rowsRead {0};
    const Options options = m_options;
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    TfrmShowProgress::runWork(
        m_owner, QStringLiteral("正在读取Excel文件，请稍候......"),
        [&](const WorkerJob::Progress& progress) {
            readSheet(path, book, index, options, progress, rowsRead, read);
            return read->stop == Read::Stop::None;
        },
        [&rowsRead] {
            const int rows = rowsRead.load(std::memory_order_relaxed);
            return rows > 0 ? QStringLiteral("已读取%1行").arg(rows) : QString();
        });
    return read->stop == Read::Stop::None;
}

void SheetSource::showSheet(Read& read)
{
    clearSheet();
    m_sheet = read.index;
    m_titles = read.titles;
    m_rows = read.rows;
    m_preview->setHorizontalHeaderLabels(m_titles);
    for (const QStringList& cells : std::as_const(read.shown)) {
        QList<QStandardItem*> items;
        for (const QString& text : cells)
            items << new QStandardItem(text);
        m_preview->appendRow(items);
    }
    read.shown.clear();
    m_countLabel->setText(QStringLiteral("共%1条记录").arg(m_rows));
}

namespace {

// A message of the windows' own, with the file it is about.
QString naming(const QString& text, const QString& path)
{
    return text + QStringLiteral("\r\n文件：") + QDir::toNativeSeparators(path);
}

// The messages of a read that stopped before its end.
void say(const SheetSource::Read& read, const QString& path, const Options& options)
{
    using Stop = SheetSource::Read::Stop;
    switch (read.stop) {
    case Stop::NotOpened:
        Msg::plain(QStringLiteral("Error code:009"));
        if (read.failure == Workbook::Failure::Refused) {
            Msg::warning(refusal(path, read.error));
        } else {
            const bool xlsx = QFileInfo(path).suffix().toLower() == QLatin1String("xlsx");
            Msg::warning(naming(xlsx && !options.irregular.isEmpty() ? options.irregular : options.notWorkbook, path));
        }
        break;
    case Stop::NoSheets:
        // A workbook without sheets has no first sheet either: both are said.
        Msg::plain(QStringLiteral("Error code:008"));
        Msg::warning(naming(options.unnamedSheet, path));
        break;
    case Stop::UnnamedSheet:
        Msg::warning(naming(options.unnamedSheet, path));
        break;
    case Stop::BlankTitles:
        Msg::plain(QStringLiteral("存在空标题：") + shortList(read.blanks) + QStringLiteral("\r\n")
            + QStringLiteral("请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"));
        break;
    case Stop::Unreadable:
        Msg::warning(read.failure == Workbook::Failure::Refused
                ? refusal(path, read.error)
                : QStringLiteral("打开Excel文件失败。\n\r请确定该Excel文件是否有效，并检查工作表名是否为sheet1"));
        break;
    case Stop::NoData:
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        break;
    case Stop::None:
    case Stop::Cancelled:
        break;
    }
}

} // namespace

bool SheetSource::openWorkbook(const QString& path)
{
    Read read;
    if (!run(path, nullptr, 0, &read) && read.stop == Read::Stop::Cancelled)
        return false;
    // The file chosen takes the place of the one before, read or not.
    clear();
    m_fileBox->setText(QDir::toNativeSeparators(path));
    if (read.book) {
        m_sheetBox->addItems(read.sheets);
        // A workbook whose first sheet cannot be read keeps its other sheets to choose from.
        if (read.stop != Read::Stop::NoSheets && read.stop != Read::Stop::UnnamedSheet) {
            m_book = std::move(read.book);
            m_sheetBox->setCurrentIndex(0);
            m_sheetBox->setEnabled(true);
        }
    }
    return finish(read, path);
}

bool SheetSource::finish(Read& read, const QString& path)
{
    const bool shown = read.stop == Read::Stop::None;
    if (shown)
        showSheet(read);
    if (m_changed)
        m_changed();
    if (!shown)
        say(read, path, m_options);
    return shown;
}

bool SheetSource::openSheet(int index)
{
    if (!m_book)
        return false;
    Read read;
    if (!run({}, m_book.get(), index, &read) && read.stop == Read::Stop::Cancelled) {
        if (m_sheet >= 0)
            m_sheetBox->setCurrentIndex(m_sheet);
        return false;
    }
    clearSheet();
    return finish(read, m_book->path());
}

namespace {

void readSheet(const QString& path, Workbook::Reader* book, int index, const Options& options,
    const WorkerJob::Progress& progress, std::atomic<int>& rowsRead, SheetSource::Read* read)
{
    using Stop = SheetSource::Read::Stop;
    if (!book) {
        read->book = Workbook::open(path, &read->error, &read->failure);
        if (!read->book) {
            read->stop = Stop::NotOpened;
            return;
        }
        book = read->book.get();
        read->sheets = book->sheetNames();
        if (read->sheets.isEmpty()) {
            read->stop = Stop::NoSheets;
            return;
        }
        if (read->sheets.first().isEmpty()) {
            read->stop = Stop::UnnamedSheet;
            return;
        }
        index = 0;
    }
    read->index = index;
    bool stopped = false;
    book->setProgress([&](qint64 done, qint64 total) {
        stopped = stopped || !progress(done, total);
        return !stopped;
    });
    book->setSpreadMerged(options.spreadMerged);
    const auto unhook = qScopeGuard([book] { book->setProgress({}); });

    if (options.refuseBlankTitles) {
        // Every column up to the last one titled needs a title.
        book->forEachRow(index, [&](int, const Workbook::Row& cells) {
            int last = int(cells.size()) - 1;
            while (last >= 0 && cells[last].text.trimmed().isEmpty())
                --last;
            for (int c = 0; c <= last; ++c) {
                if (cells[c].text.trimmed().isEmpty())
                    read->blanks << QString::number(c + 1);
            }
            return false;
        });
        if (stopped) {
            read->stop = Stop::Cancelled;
            return;
        }
        if (!read->blanks.isEmpty()) {
            read->stop = Stop::BlankTitles;
            return;
        }
    }

    int shown = options.previewRows;
    const bool ok = Workbook::forEachRecord(
        *book, index, &read->titles,
        [&](int, const Workbook::Row& cells) {
            if (read->rows == 0)
                shown = std::clamp(
                    kMaxPreviewCells / int(std::max<qsizetype>(1, read->titles.size())), 1, options.previewRows);
            if (read->rows < shown) {
                QStringList texts;
                texts.reserve(cells.size());
                for (const Workbook::Cell& c : cells)
                    texts << c.text;
                read->shown << texts;
            }
            rowsRead.store(++read->rows, std::memory_order_relaxed);
            return true;
        },
        &read->error);
    if (stopped) {
        read->stop = Stop::Cancelled;
    } else if (!ok) {
        read->stop = Stop::Unreadable;
        read->failure = book->failure();
    } else if (read->rows == 0 || read->titles.isEmpty()) {
        read->stop = Stop::NoData;
    }
}

} // namespace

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

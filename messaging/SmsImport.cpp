/*
 * Imports one column of a workbook sheet as message templates into a chosen category. A
 * SheetSource does the reading and drives the file box, sheet list, preview and count; it calls
 * sheetChanged(), which refills the column choice from the sheet's titles. importClick() checks
 * the choices in the order of the steps on screen, asks for confirmation and hands the work to
 * SmsImporter. The window's result stays at cancel until an import succeeds.
 */
#include "messaging/SmsImport.h"

#include "core/logic/UnitDM.h"
#include "messaging/logic/SmsImporter.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/SheetPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// First entry of the column list, meaning no column. It shifts the real columns by one, which
// sheetChanged() and importClick() both allow for.
const QString kNone = QStringLiteral("空");
// The sheet is read whole for the check; the window shows its first rows.
constexpr int kPreviewRows = 200;
} // namespace

TFSmsImport::TFSmsImport(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSmsImport"));
    setWindowTitle(QStringLiteral("导入短信库"));
    resize(720, 480);
    auto* choose = new QPushButton(QStringLiteral("请选择要导入的Excel文件"), this);
    choose->setObjectName(QStringLiteral("SB_Excel"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &TFSmsImport::chooseFileClick);
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    cbbSheetName = new QComboBox(this);
    cbbSheetName->setObjectName(QStringLiteral("cbbSheetName"));
    cbbSheetName->setEnabled(false);
    // activated fires on a user's choice and not on changes made by code, so filling the sheet
    // list does not open a sheet through this connection.
    connect(cbbSheetName, &QComboBox::activated, this, &TFSmsImport::openSheet);
    DBGE_list = new QTableView(this);
    DBGE_list->setObjectName(QStringLiteral("DBGE_list"));
    m_preview = new QStandardItemModel(this);
    DBGE_list->setModel(m_preview);
    DBGE_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblCount = new QLabel(QStringLiteral("共0条记录"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    cbbContent = new QComboBox(this);
    cbbContent->setObjectName(QStringLiteral("cbbContent"));
    cbbClass = new QComboBox(this);
    cbbClass->setObjectName(QStringLiteral("cbbClass"));
    // The category id travels as item data; importClick() reads it back from the current entry.
    for (const SmsLibrary::Category& c : SmsLibrary::categories(DM_ADOConn->ADOConn()))
        cbbClass->addItem(c.name, c.id);
    // Nothing is preselected, so the user has to choose the target category deliberately.
    cbbClass->setCurrentIndex(-1);
    auto* start = new QPushButton(QStringLiteral("开始导入"), this);
    start->setObjectName(QStringLiteral("btnBeginImport"));
    start->setAutoDefault(false);
    connect(start, &QPushButton::clicked, this, &TFSmsImport::importClick);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BitBtn1"));
    close->setAutoDefault(false);
    // Closes with the stored result instead of a fixed cancel, in line with closeResult().
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });

    SheetPreview::Options options;
    options.notWorkbook = QStringLiteral("该文件不是Excel文件！");
    options.unnamedSheet = QStringLiteral("该Excel文件太简化，请打开重新保存一下。\r\n或者在系统中重新导出。");
    options.previewRows = kPreviewRows;
    // Built after the widgets and the preview model because it receives their pointers.
    m_source = std::make_unique<SheetPreview::SheetSource>(this, edtFile, cbbSheetName, m_preview, lblCount, options,
        [this] { sheetChanged(); });

    auto* first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("第一步："), this));
    first->addWidget(choose);
    first->addWidget(edtFile, 1);
    first->addWidget(new QLabel(QStringLiteral("工作表名："), this));
    first->addWidget(cbbSheetName);
    auto* mapping = new QFormLayout;
    mapping->addRow(QStringLiteral("第二步：短信内容对应的Excel文件标题"), cbbContent);
    mapping->addRow(QStringLiteral("第三步：导入目录"), cbbClass);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(first);
    layout->addWidget(DBGE_list, 1);
    layout->addLayout(mapping);
    layout->addLayout(buttons);
}

TFSmsImport::~TFSmsImport() = default;

// An empty path means no file was chosen, and the workbook already open stays in place.
void TFSmsImport::chooseFileClick()
{
    const QString file = SheetPreview::chooseWorkbook(this);
    if (!file.isEmpty())
        openWorkbook(file);
}

bool TFSmsImport::openWorkbook(const QString& path)
{
    return m_source->openWorkbook(path);
}

bool TFSmsImport::openSheet(int index)
{
    return m_source->openSheet(index);
}

// The column of the texts chosen among the titles of the sheet read.
void TFSmsImport::sheetChanged()
{
    cbbContent->clear();
    // With no sheet open the list stays empty, so its index is -1 and no column can be taken from
    // it.
    if (m_source->sheet() < 0)
        return;
    cbbContent->addItem(kNone);
    cbbContent->addItems(m_source->titles());
    // The added 1 skips the placeholder: title 2 is entry 3 in the list, and a default of -1 would
    // land on the placeholder.
    cbbContent->setCurrentIndex(SmsImporter::defaultColumn(m_source->titles()) + 1);
}

// Each failed check returns false with the window still open, so the user can correct that step
// and start again.
bool TFSmsImport::importClick()
{
    if (!m_source->book() || m_source->sheet() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的Excel文件！"));
        return false;
    }
    const QStringList& titles = m_source->titles();
    if (m_source->rows() == 0 || titles.isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    if (cbbClass->currentIndex() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的目录！"));
        cbbClass->setFocus();
        return false;
    }
    // Undoes the shift: entry 3 is sheet column 2, the placeholder gives -1 and an empty list
    // gives -2. Both negative cases are refused below.
    const int column = cbbContent->currentIndex() - 1;
    if (column < 0) {
        Msg::warning(QStringLiteral("Excel文件必须有短信内容列。"));
        return false;
    }
    // A single-column sheet leaves no doubt about the mapping. With more columns, the user
    // confirms that just one of them is imported.
    if (titles.size() > 1
        && !Msg::question(
            QStringLiteral("Excel文件共%1列，而您选择与系统对\r\n\r\n应的字段是1个，继续吗？").arg(titles.size())))
        return false;
    if (!Msg::question(QStringLiteral("确实要将Excel文件中的1列导入到目录\"%1\"中去吗？").arg(cbbClass->currentText())))
        return false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SmsImporter::Outcome outcome
        = SmsImporter::run(DM_ADOConn->ADOConn(), *m_source->book(), m_source->sheet(), column, cbbClass->currentData().toInt());
    // The normal cursor comes back before the outcome is reported, so any message appears without
    // the wait cursor.
    QApplication::restoreOverrideCursor();
    // A false answer keeps the window open and m_result unchanged, so closing it later still
    // counts as cancelled.
    if (!SheetPreview::reportImport({outcome.ok, outcome.imported, outcome.emptyRows, outcome.errorLines, outcome.error},
            lblCount))
        return false;
    // Set along with the modal result so that closeResult() gives the same answer while the window
    // closes.
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}

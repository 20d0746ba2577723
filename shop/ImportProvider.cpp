/*
 * Takes the user from choosing a workbook to appending its providers. The sheet source m_source
 * reads the file, is given the file box, sheet box, preview and count label, and has sheetChanged
 * as its callback. That callback matches the sheet's titles to the provider columns and leaves the
 * result in m_mapping and in the third column of m_map. importClick relies on both, so a sheet has
 * to be open first; it runs the importer once and, when names repeat, a second time with the
 * user's answer.
 */
#include "shop/ImportProvider.h"

#include "platform/SheetPreview.h"
#include "platform/ShowProgress.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/ProviderImporter.h"
#include "shop/logic/Providers.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFImportProvider> FImportProvider;

namespace {
// The rows shown in the window: enough to see the sheet; the import reads it all again.
constexpr int kPreviewRows = 1000;
// The names shown in the question about repeated providers.
constexpr int kShownRepeats = 20;
} // namespace

TFImportProvider::TFImportProvider(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFImportProvider"));
    setWindowTitle(QStringLiteral("导入供应商资料"));
    FImportProvider = this;
    using ShopWidgets::button;
    auto* choose = button(this, "btnOpenFile", QStringLiteral("请选择要导入的Excel文件"));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    cbbSheet = new QComboBox(this);
    cbbSheet->setObjectName(QStringLiteral("cbbSheet"));
    cbbSheet->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(choose);
    top->addWidget(edtFile, 1);
    top->addWidget(new QLabel(QStringLiteral("工作表名："), this));
    top->addWidget(cbbSheet);

    m_preview = new QStandardItemModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_preview);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_map = new QStandardItemModel(this);
    m_map->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("系统标题"), QStringLiteral("EXCEL标题")});
    int no = 0;
    // One row per provider column, in the order of Providers::columns(): sheetChanged uses the row
    // number as the index into m_mapping. The empty third item is needed because sheetChanged and
    // matchedTitles call item(r, 2) without a null check.
    for (const Providers::Column& c : Providers::columns())
        m_map->appendRow({new QStandardItem(QString::number(++no)), new QStandardItem(c.title), new QStandardItem});
    DBGrid2 = new QTableView(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setModel(m_map);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->verticalHeader()->setVisible(false);
    DBGrid2->setColumnWidth(0, 40);
    DBGrid2->setMaximumWidth(330);
    auto* grids = new QHBoxLayout;
    grids->addWidget(DBGrid1, 1);
    grids->addWidget(DBGrid2);

    lblCount = new QLabel(QStringLiteral("共0条记录"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* start = button(this, "btnImport", QStringLiteral("开始导入"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    bottom->addWidget(start);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grids, 1);
    layout->addLayout(bottom);
    resize(980, 600);

    SheetPreview::Options options;
    options.notWorkbook = QStringLiteral("该文件不是Excel文件！");
    options.unnamedSheet = QStringLiteral("该Excel文件太简化，请打开重新保存一下。\r\n或者在系统中重新导出。");
    options.previewRows = kPreviewRows;
    // Made after the widgets and the preview model because it takes their pointers. openSheet,
    // rowCount and canClose use m_source without a null check, so it has to exist before the
    // constructor ends.
    m_source = std::make_unique<SheetPreview::SheetSource>(this, edtFile, cbbSheet, m_preview, lblCount, options,
        [this] { sheetChanged(); });

    connect(choose, &QPushButton::clicked, this, &TFImportProvider::chooseFileClick);
    // activated is sent for the user's choice, not for an index set by code, so filling the box
    // does not open a sheet through this connection.
    connect(cbbSheet, &QComboBox::activated, this, [this](int index) { openSheet(index); });
    connect(start, &QPushButton::clicked, this, &TFImportProvider::importClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFImportProvider::~TFImportProvider()
{
    // A newer window may have taken over the global pointer; only the window it still points to
    // clears it.
    if (FImportProvider == this)
        FImportProvider = nullptr;
}

void TFImportProvider::chooseFileClick()
{
    const QString file = SheetPreview::chooseWorkbook(this);
    // An empty path leaves the workbook that is already open as it is.
    if (!file.isEmpty())
        openWorkbook(file);
}

bool TFImportProvider::openWorkbook(const QString& path)
{
    return m_source->openWorkbook(path);
}

bool TFImportProvider::openSheet(int index)
{
    return m_source->openSheet(index);
}

// The titles of the sheet read matched to the provider columns; none without a sheet.
void TFImportProvider::sheetChanged()
{
    for (int c = 0; c < m_preview->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, 50);
    const QStringList& titles = m_source->titles();
    // Without a sheet the mapping is emptied; value(r, -1) below then gives -1 for each row, which
    // clears the titles left from the sheet before.
    m_mapping = m_source->sheet() >= 0 ? ProviderImporter::match(titles) : QVector<int>();
    for (int r = 0; r < m_map->rowCount(); ++r) {
        const int column = m_mapping.value(r, -1);
        // Trimming and upper case are for display: a title " Tel " shows as "TEL", while m_mapping
        // keeps the column's position.
        m_map->item(r, 2)->setText(column >= 0 ? titles[column].trimmed().toUpper() : QString());
    }
}

// Read back from the grid's third column, so it answers what the last sheetChanged wrote there.
QStringList TFImportProvider::matchedTitles() const
{
    QStringList out;
    for (int r = 0; r < m_map->rowCount(); ++r)
        out << m_map->item(r, 2)->text();
    return out;
}

// The checks go from no sheet, to no rows or titles, to no matched title, so the warning names the
// first thing missing. They also protect importRows, which dereferences book().
bool TFImportProvider::importClick()
{
    if (!m_source->book() || m_source->sheet() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的Excel文件！"));
        return false;
    }
    if (m_source->rows() == 0 || m_source->titles().isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    // none_of is true for an empty mapping as well, so that is refused too. One matched column is
    // enough to go on.
    if (std::none_of(m_mapping.begin(), m_mapping.end(), [](int c) { return c >= 0; })) {
        Msg::warning(QStringLiteral("Excel文件没有标题或者标题与上图右侧的系统标题不一致。"));
        return false;
    }
    if (!Msg::question(QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？")))
        return false;
    // Kept as a lambda because it may run twice, with a progress window of its own each time.
    const auto importRows = [this](ProviderImporter::Repeats repeats) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto* progress = new TfrmShowProgress(this);
        progress->STtitle->setText(QStringLiteral("正在导入供应商资料，请稍候..."));
        progress->PB_status->setRange(0, m_source->rows());
        progress->show();
        const ProviderImporter::Outcome outcome
            = ProviderImporter::run(ShopContext::db(), *m_source->book(), m_source->sheet(), repeats, [progress, this](int done) {
                  progress->PB_status->setValue(done);
                  progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(m_source->rows()));
                  // Lets the progress window repaint during the import while clicks and keys wait,
                  // so the user can't close the window or start another import halfway.
                  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
              });
        progress->close();
        QApplication::restoreOverrideCursor();
        return outcome;
    };
    ProviderImporter::Outcome outcome = importRows(ProviderImporter::Repeats::Ask);
    // Names on file already, or twice in the sheet: importing the same sheet again would double every provider.
    if (outcome.error.isEmpty() && outcome.errorLines.isEmpty() && !outcome.repeatedNames.isEmpty()) {
        // With 25 repeated names the box lists the first 20 and then a line giving the total of
        // 25; with exactly 20 that line is left out.
        QStringList rows = outcome.repeatedNames.mid(0, kShownRepeats);
        if (outcome.repeatedNames.size() > kShownRepeats)
            rows << QStringLiteral("……共%1行").arg(outcome.repeatedNames.size());
        const int answer = Msg::box(rows.join(QStringLiteral("\r\n"))
                + QStringLiteral("\r\n\r\n这些供应商名称已经存在，或在表中重复。\r\n"
                                 "是：跳过这些记录；否：仍然全部导入；取消：不导入。"),
            MsgIcon::Question, MsgButtons::YesNoCancel);
        // Cancel, or any answer other than yes or no, ends here without touching m_result.
        if (answer != mrYes && answer != mrNo)
            return false;
        // The second outcome replaces the first, so the report below speaks of this run alone.
        outcome = importRows(answer == mrYes ? ProviderImporter::Repeats::Skip : ProviderImporter::Repeats::Import);
    }
    if (!SheetPreview::reportImport(
            {outcome.ok, outcome.appended, outcome.emptyRows, outcome.errorLines, outcome.error}, lblCount))
        return false;
    if (outcome.skipped > 0)
        Msg::info(QStringLiteral("跳过名称已经存在的供应商%1条。").arg(outcome.skipped));
    // closeResult answers from m_result, so it is set along with the modal result.
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}

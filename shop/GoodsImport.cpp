/*
 * Imports goods from a workbook sheet in three steps. SheetPreview::SheetSource opens the workbook
 * and sheet and calls back sheetChanged, which refills the field drop-downs and preselects a title
 * for each. chooseType or setTypeId sets the goods type the rows go to. importClick checks the
 * sheet, the type and the required columns, asks for confirmation and calls GoodsImporter::run, a
 * second time if the user accepts repeated goods numbers. Success puts mrOk in m_result, which
 * closeResult returns.
 */
#include "shop/GoodsImport.h"

#include "core/MainUnit.h"
#include "platform/DbTreeView.h"
#include "platform/SheetPreview.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsImporter.h"
#include "shop/logic/GoodsTypes.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidgetAction>

QPointer<TFGoodsImport> FGoodsImport;

namespace {
using namespace ShopContext;

// The rows shown in the window: enough to see the sheet; the import reads it all again.
constexpr int kPreviewRows = 1000;
// A drop-down standing on this title counts as no column: mapping() turns it into -1.
const QString kEmptyTitle = QStringLiteral("空");
} // namespace

TFGoodsImport::TFGoodsImport(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFGoodsImport"));
    setWindowTitle(QStringLiteral("导入商品资料"));
    FGoodsImport = this;

    auto* choose = new QPushButton(QStringLiteral("请选择要导入的Excel文件"), this);
    choose->setObjectName(QStringLiteral("btnOpenFile"));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    cbbSheet = new QComboBox(this);
    cbbSheet->setObjectName(QStringLiteral("cbbSheet"));
    cbbSheet->setEnabled(false);
    auto* step1 = new QHBoxLayout;
    step1->addWidget(new QLabel(QStringLiteral("第一步："), this));
    step1->addWidget(choose);
    step1->addWidget(edtFile, 1);
    step1->addWidget(new QLabel(QStringLiteral("工作表名："), this));
    step1->addWidget(cbbSheet);

    m_preview = new QStandardItemModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_preview);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblCount = new QLabel(QStringLiteral("共0条记录"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    auto* fields = new QGroupBox(QStringLiteral("第二步：请调整系统字段与Excel文件标题对应关系："), this);
    auto* grid = new QGridLayout(fields);
    int i = 0;
    // Box i belongs to field i of GoodsImporter::fields(). sheetChanged, mapping, fieldBox and the
    // required columns in importClick rely on this order. Four fields share a grid row: i = 5
    // gives row 1, the label in column 2 and the box in column 3.
    for (const GoodsImporter::Field& f : GoodsImporter::fields()) {
        auto* box = new QComboBox(fields);
        box->setObjectName(QStringLiteral("cbb") + f.column);
        m_fieldBoxes << box;
        grid->addWidget(new QLabel(f.label, fields), i / 4, (i % 4) * 2);
        grid->addWidget(box, i / 4, (i % 4) * 2 + 1);
        ++i;
    }

    cbbType = new QPushButton(this);
    cbbType->setObjectName(QStringLiteral("cbbType"));
    cbbType->setMinimumWidth(160);
    auto* start = new QPushButton(QStringLiteral("开始导入"), this);
    start->setObjectName(QStringLiteral("btnImport"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    auto* step3 = new QHBoxLayout;
    step3->addWidget(new QLabel(QStringLiteral("第三步："), this));
    step3->addWidget(new QLabel(QStringLiteral("导入目录"), this));
    step3->addWidget(cbbType);
    step3->addStretch();
    step3->addWidget(start);
    step3->addWidget(close);
    // Enter presses an auto-default button in a dialog; with this off it neither opens the file
    // dialog nor starts the import.
    for (QPushButton* b : {choose, cbbType, start, close})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(step1);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(lblCount);
    layout->addWidget(fields);
    layout->addLayout(step3);
    resize(900, 640);

    SheetPreview::Options options;
    options.notWorkbook = QStringLiteral("该文件不是Excel文件格式，请打开后另存为2003格式。");
    options.irregular = QStringLiteral("该文件不规范，请打开后另存为2003格式。");
    options.unnamedSheet = QStringLiteral("该Excel文件太简化，请打开后另存为2003格式。\r\n或者在系统中重新导出。");
    options.previewRows = kPreviewRows;
    // The source is given these widgets, so it is built after them. Its callback is what brings
    // the titles of a newly read sheet into the field drop-downs.
    m_source = std::make_unique<SheetPreview::SheetSource>(this, edtFile, cbbSheet, m_preview, lblCount, options,
        [this] { sheetChanged(); });

    connect(choose, &QPushButton::clicked, this, &TFGoodsImport::chooseFileClick);
    // activated is sent when the user picks an entry and not when code sets the index, so filling
    // the box does not open a sheet from here.
    connect(cbbSheet, &QComboBox::activated, this, [this](int index) { openSheet(index); });
    connect(cbbType, &QPushButton::clicked, this, &TFGoodsImport::chooseType);
    connect(start, &QPushButton::clicked, this, &TFGoodsImport::importClick);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
}

TFGoodsImport::~TFGoodsImport()
{
    if (FGoodsImport == this)
        FGoodsImport = nullptr;
}

void TFGoodsImport::chooseFileClick()
{
    const QString file = SheetPreview::chooseWorkbook(this);
    // An empty path means that no file was chosen, and nothing is opened.
    if (!file.isEmpty())
        openWorkbook(file);
}

bool TFGoodsImport::openWorkbook(const QString& path)
{
    return m_source->openWorkbook(path);
}

bool TFGoodsImport::openSheet(int index)
{
    return m_source->openSheet(index);
}

// The fields' drop-downs list the titles of the sheet read, each field on its title.
void TFGoodsImport::sheetChanged()
{
    for (int c = 0; c < m_preview->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, 50);
    const QStringList& titles = m_source->titles();
    const QVector<int> chosen = GoodsImporter::autoMap(titles);
    // Refilling the boxes drops any choice the user made for the previous sheet. Without titles
    // the index is -1 and chosen is not read; otherwise autoMap must give one entry for each
    // field.
    for (int i = 0; i < m_fieldBoxes.size(); ++i) {
        QComboBox* box = m_fieldBoxes[i];
        box->clear();
        box->addItems(titles);
        box->setCurrentIndex(titles.isEmpty() ? -1 : chosen[i]);
    }
}

QVector<int> TFGoodsImport::mapping() const
{
    QVector<int> out;
    // One entry per field, in field order. With the titles 货号, 产品名称 and 空, a box on 产品名称 gives 1,
    // while a box on 空 gives -1 although its index is 2.
    for (QComboBox* box : m_fieldBoxes)
        out << (box->currentIndex() >= 0 && box->currentText() != kEmptyTitle ? box->currentIndex() : -1);
    return out;
}

// Finds the field's position by its label and takes the box at the same position. The result is
// null when no field has that label.
QComboBox* TFGoodsImport::fieldBox(const QString& label) const
{
    const QVector<GoodsImporter::Field>& list = GoodsImporter::fields();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].label == label)
            return m_fieldBoxes[i];
    }
    return nullptr;
}

void TFGoodsImport::setTypeId(int typeId)
{
    m_typeId = typeId;
    cbbType->setText(GoodsTypes::read(db(), typeId).name);
}

void TFGoodsImport::chooseType()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing and takes the action and the tree with it, so each click
    // builds a new tree from the database.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* tree = new DbTreeView(menu);
    tree->setObjectName(QStringLiteral("treeGoodsType"));
    tree->bind(db(), GoodsTypes::treeLayout());
    tree->reload(false);
    tree->expandAll();
    // One row more than there are ids, and at most 30 rows, at one and a half times the font
    // height. With 9 ids and a font height of 16 this gives 10 * 16 * 3 / 2 = 240 pixels.
    const int rows = int(tree->table().ids().size()) + 1;
    tree->setMinimumSize(qMax(cbbType->width(), 200), qMin(rows, 30) * tree->fontMetrics().height() * 3 / 2);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(tree);
    menu->addAction(action);
    // Closing only schedules the menu's deletion, so the tree still exists while its own signal is
    // being handled.
    connect(tree, &DbTreeView::nodeClicked, this, [this, menu](int id) {
        setTypeId(id);
        menu->close();
    });
    // popup returns at once, so the menu outlives this method and cannot be a local object.
    menu->popup(cbbType->mapToGlobal(QPoint(0, cbbType->height())));
}

bool TFGoodsImport::importClick()
{
    // The checks up to the confirmation write nothing. The book is tested first because the later
    // steps dereference it.
    if (!m_source->book() || m_source->sheet() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的Excel文件！"));
        return false;
    }
    if (m_source->rows() == 0 || m_source->titles().isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    if (m_typeId < 0) {
        Msg::warning(QStringLiteral("请选择要导入的目录！"));
        cbbType->setFocus();
        return false;
    }
    // Taken once, so that the checks, the questions and both runs work with the same columns.
    const QVector<int> map = mapping();
    // These messages belong to the first four entries of GoodsImporter::fields(), in the same
    // order. If the fields are reordered there, this list has to follow.
    const char* const required[] = {"Excel文件必须有产品名称列。", "Excel文件必须有货号列。", "Excel文件必须有单位列。",
        "Excel文件必须有零售单价列。"};
    for (int i = 0; i < 4; ++i) {
        if (map[i] < 0) {
            Msg::warning(QString::fromUtf8(required[i]));
            return false;
        }
    }
    // Counts the fields that have a column. A sheet with 10 titles and 8 mapped fields brings up
    // the extra question; equal numbers skip it.
    const int mapped = int(std::count_if(map.begin(), map.end(), [](int c) { return c >= 0; }));
    const int columns = int(m_source->titles().size());
    if (mapped != columns
        && !Msg::question(QStringLiteral("Excel文件共%1列，而您选择与系统对\r\n\r\n应的字段是%2个，继续吗？")
                              .arg(columns)
                              .arg(mapped)))
        return false;
    const QString typeName = GoodsTypes::read(db(), m_typeId).name;
    if (!Msg::question(QStringLiteral("确实要将Excel文件中的%1列导入到目录\"%2\"中去吗？").arg(mapped).arg(typeName)))
        return false;

    // Both runs share this code and differ only in how they treat repeated numbers.
    const auto importRows = [&](GoodsImporter::Repeats repeats) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto* progress = new TfrmShowProgress(this);
        progress->STtitle->setText(QStringLiteral("正在导入商品资料，请稍候..."));
        progress->PB_status->setRange(0, m_source->rows());
        progress->show();
        const GoodsImporter::Outcome outcome = GoodsImporter::run(
            db(), *m_source->book(), m_source->sheet(), map, m_typeId, Clock::today(),
            [progress, this](int done) {
                progress->PB_status->setValue(done);
                progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(m_source->rows()));
                // Lets the progress window repaint during the run. User input is held back until
                // later, so a click cannot change the choices or start another import meanwhile.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            repeats);
        progress->close();
        QApplication::restoreOverrideCursor();
        return outcome;
    };
    // The first run refuses repeated numbers and reports them. Errors go first: if there is a
    // general error or a faulty line, the question about repeats is skipped and the outcome goes
    // straight to the report.
    GoodsImporter::Outcome outcome = importRows(GoodsImporter::Repeats::Refuse);
    // Goods numbers the library or the sheet has already: the user decides, as in the goods editor; nothing was
    // written yet.
    if (outcome.error.isEmpty() && outcome.errorLines.isEmpty() && !outcome.repeatedNumbers.isEmpty()) {
        // With 35 repeats the question lists the first 20 and then a line giving the total of 35.
        constexpr int kShown = 20;
        QStringList rows = outcome.repeatedNumbers.mid(0, kShown);
        if (outcome.repeatedNumbers.size() > kShown)
            rows << QStringLiteral("……共%1行").arg(outcome.repeatedNumbers.size());
        if (!Msg::question(rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n该货号已存在，是否继续？")))
            return false;
        // Replaces the first outcome, so the report below covers the second run alone.
        outcome = importRows(GoodsImporter::Repeats::Allow);
    }

    if (!SheetPreview::reportImport({outcome.ok, outcome.appended, outcome.emptyRows, outcome.errorLines, outcome.error},
            lblCount))
        return false;
    // The main window may be absent.
    if (FMainFrm)
        FMainFrm->statCustom();
    // closeResult returns this value, so it must be mrOk by the time the form closes. A failed or
    // declined import leaves it unchanged.
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}

/*
 * Imports customers from a sheet of an Excel workbook into one directory. Choosing a file or sheet
 * goes through m_source, which calls sheetChanged; that takes over the sheet's titles and proposes
 * which title feeds which system field. The user corrects this in the map grid, may merge columns,
 * and picks the directory. importClick then checks the choices, packs them into the options and
 * has CustomerImport::run read the workbook itself, not the preview. m_titles, m_merges and the
 * map belong to the open sheet and have to change together.
 */
#include "customers/NewImport.h"

#include "core/logic/UnitDM.h"
#include "customers/ComCell.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"
#include "platform/FileDialogs.h"
#include "platform/SheetPreview.h"
#include "platform/ShowProgress.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFNewImport> FNewImport;

namespace {

// The rows shown in the sheet grid: enough to see the sheet; the import reads it all again.
constexpr int kPreviewRows = 1000;
// Marks a field without a column. The drop-down offers it first, and mapping() turns it into -1.
const QString kNone = QStringLiteral("空");

// The order must match both the header labels and the items of the rows built in the constructor.
enum MapColumn { ColIndex, ColLabel, ColKind, ColLength, ColTitle, ColSystem };

/** The title column of the map grid: a drop-down of "空" and the sheet's titles, opened at once. */
class TitleDelegate : public QStyledItemDelegate
{
public:
    TitleDelegate(const QStringList* titles, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_titles(titles)
    { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("cbbExcelTitle"));
        box->setMaxVisibleItems(16);
        box->addItem(kNone);
        box->addItems(*m_titles);
        return box;
    }
    // findText gives -1 for a title the sheet lacks, and max turns that into entry 0, "空". The
    // popup opens here because the entry has to be set before the list shows.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
        box->showPopup();
    }
    // Writing the title raises itemChanged on the map, through which markMapped restyles the row.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

private:
    // Points at the window's own list, so a drop-down opened after a sheet change offers the new
    // titles without a new delegate. The list has to exist whenever an editor is created.
    const QStringList* m_titles;
};

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TFNewImport::TFNewImport(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFNewImport"));
    setWindowTitle(QStringLiteral("导入客户资料"));
    FNewImport = this;

    SB_Excel = button(this, "SB_Excel", QStringLiteral("请选择要导入的Excel文件"));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    cbbSheetName = new QComboBox(this);
    cbbSheetName->setObjectName(QStringLiteral("cbbSheetName"));
    cbbSheetName->setEnabled(false);
    cbbSheetName->setMinimumWidth(140);
    auto* step1 = new QHBoxLayout;
    step1->addWidget(new QLabel(QStringLiteral("第一步："), this));
    step1->addWidget(SB_Excel);
    step1->addWidget(edtFile, 1);
    step1->addWidget(new QLabel(QStringLiteral("工作表名："), this));
    step1->addWidget(cbbSheetName);

    m_preview = new QStandardItemModel(this);
    DBGE_list = new QTableView(this);
    DBGE_list->setObjectName(QStringLiteral("DBGE_list"));
    DBGE_list->setModel(m_preview);
    DBGE_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblCount = new QLabel(QStringLiteral("共0条记录"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    SB_ComCell = button(this, "SB_ComCell", QStringLiteral("合并单元格"));
    auto* left = new QVBoxLayout;
    left->addWidget(DBGE_list, 1);
    auto* underSheet = new QHBoxLayout;
    underSheet->addWidget(lblCount);
    underSheet->addStretch();
    underSheet->addWidget(SB_ComCell);
    left->addLayout(underSheet);

    // Row r of the map is built from m_fields[r]. showMapping, mapping and the checks in
    // importClick rely on this equal numbering, so the map must not be sorted or filtered.
    m_fields = CustomerImport::fields(DM_ADOConn->ADOConn());
    m_map = new QStandardItemModel(this);
    m_map->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("系统中的字段"), QStringLiteral("字段类型"),
            QStringLiteral("字段最大长度"), QStringLiteral("Excel文件标题名称"), QStringLiteral("FSYSNAME")});
    for (const CustomerImport::Field& f : std::as_const(m_fields)) {
        QList<QStandardItem*> row {new QStandardItem(QString::number(f.index)), new QStandardItem(f.label),
            new QStandardItem(CustomerImport::kindText(f.kind)), new QStandardItem(QString::number(f.maxLength)),
            new QStandardItem(kNone), new QStandardItem(f.column)};
        for (int c = 0; c < row.size(); ++c) {
            if (c != ColTitle) {
                row[c]->setEditable(false);
                row[c]->setBackground(palette().toolTipBase());
            }
        }
        m_map->appendRow(row);
    }
    DBGridEh2 = new QTableView(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setModel(m_map);
    DBGridEh2->setColumnHidden(ColSystem, true);
    DBGridEh2->verticalHeader()->setVisible(false);
    DBGridEh2->setItemDelegateForColumn(ColTitle, new TitleDelegate(&m_titles, DBGridEh2));
    // All triggers include the change of the current cell, so merely moving onto a title cell
    // opens its drop-down. The currentChanged handler at the end of the constructor builds on
    // this.
    DBGridEh2->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Narrow fixed columns, so that the sheet's titles show beside them.
    DBGridEh2->setColumnWidth(ColIndex, 36);
    DBGridEh2->setColumnWidth(ColLabel, 96);
    DBGridEh2->setColumnWidth(ColKind, 60);
    DBGridEh2->setColumnWidth(ColLength, 84);
    DBGridEh2->horizontalHeader()->setStretchLastSection(true);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("第二步：请调整Excel文件标题与系统字段对应："), this));
    right->addWidget(DBGridEh2, 1);
    chkMobileNo = new QCheckBox(QStringLiteral("手机号码重复的记录不导入"), this);
    chkMobileNo->setObjectName(QStringLiteral("chkMobileNo"));
    chkMobileNo->setChecked(true);
    chkNameAndTel = new QCheckBox(QStringLiteral("姓名和联系电话同时重复的记录不导入"), this);
    chkNameAndTel->setObjectName(QStringLiteral("chkNameAndTel"));
    right->addWidget(chkMobileNo);
    right->addWidget(chkNameAndTel);

    DBLTV_cat = new DbTreeView(this);
    DBLTV_cat->setObjectName(QStringLiteral("DBLTV_cat"));
    DBLTV_cat->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    DBLTV_cat->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()));
    DBLTV_cat->expandAll();
    // Starts with no directory chosen, so targetDirectory() answers -1 and importClick asks for
    // one instead of importing into whichever the tree made current.
    DBLTV_cat->setCurrentItem(nullptr);
    DBLTV_cat->setMaximumHeight(180);
    right->addWidget(new QLabel(QStringLiteral("第三步：导入目录"), this));
    right->addWidget(DBLTV_cat);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    btnBeginImport = button(this, "btnBeginImport", QStringLiteral("开始导入"));
    btnHelp = button(this, "btnHelp", QStringLiteral("帮助"));
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnHelp);
    bottom->addStretch();
    bottom->addWidget(btnBeginImport);
    bottom->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(step1);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);
    resize(1100, 680);

    SheetPreview::Options options;
    options.notWorkbook = QStringLiteral("该文件不是Excel文件格式，请打开后另存为2003格式。");
    options.irregular = QStringLiteral("该文件不规范，请打开后另存为2003格式。");
    options.unnamedSheet = QStringLiteral("该Excel文件太简化，请打开后另存为2003格式。\r\n或者在系统中重新导出。");
    options.previewRows = kPreviewRows;
    options.spreadMerged = true;
    options.refuseBlankTitles = true;
    // Comes after the widgets because it is handed some of them, and because its callback runs
    // sheetChanged, which uses the sheet grid and the map.
    m_source = std::make_unique<SheetPreview::SheetSource>(this, edtFile, cbbSheetName, m_preview, lblCount, options,
        [this] { sheetChanged(); });

    connect(SB_Excel, &QPushButton::clicked, this, &TFNewImport::chooseFileClick);
    // activated is raised by the user's choice, not by a change made in code, so filling the box
    // does not open a sheet through this connection.
    connect(cbbSheetName, &QComboBox::activated, this, [this](int index) { openSheet(index); });
    connect(SB_ComCell, &QPushButton::clicked, this, &TFNewImport::comCellClick);
    connect(btnBeginImport, &QPushButton::clicked, this, &TFNewImport::importClick);
    connect(btnHelp, &QPushButton::clicked, this,
        [] { FileDialogs::instance()->openDocument(AppInfo::appFile(QStringLiteral("help/helpcustom.html"))); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    // Connected after the map is filled, so building the rows does not restyle them. markMapped
    // changes the title cell too and so raises this signal again; the repetition ends once the
    // font is as wanted and the brush set equals the one already there, which the item ignores.
    connect(m_map, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (item->column() == ColTitle)
            markMapped(item->row());
    });
    // Entering any other column of the map, by mouse or by key, edits the title.
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        // Clicking the label in row 4 moves the current cell to the title in row 4. The move is
        // queued so that the view first finishes handling the click or key that caused the change.
        if (index.isValid() && index.column() != ColTitle)
            QMetaObject::invokeMethod(
                DBGridEh2,
                [this, row = index.row()] {
                    // By the time the queued call runs the user may have gone on to another row or
                    // to the title itself; then there is nothing to move.
                    const QModelIndex current = DBGridEh2->currentIndex();
                    if (current.row() == row && current.column() != ColTitle)
                        DBGridEh2->setCurrentIndex(m_map->index(row, ColTitle));
                },
                Qt::QueuedConnection);
    });
}

TFNewImport::~TFNewImport()
{
    // A window created later may have taken over the pointer, and closing this one must not clear
    // that.
    if (FNewImport == this)
        FNewImport = nullptr;
}

// A directory the tree does not hold is ignored: the window opens with none chosen and the user
// picks one. The answer is the window's modal result.
int TFNewImport::importInto(QWidget* owner, int classId)
{
    auto* window = new TFNewImport(owner);
    if (classId >= 0)
        window->setTargetDirectory(classId);
    return window->ShowModal();
}

bool TFNewImport::setTargetDirectory(int classId)
{
    if (!DBLTV_cat->itemOf(classId))
        return false;
    DBLTV_cat->setCurrentId(classId);
    return true;
}

// Gives -1 when the tree has no current item, which importClick treats as not chosen.
int TFNewImport::targetDirectory() const
{
    return DBLTV_cat->currentItem() ? DBLTV_cat->currentId() : -1;
}

void TFNewImport::chooseFileClick()
{
    // An empty path leaves the workbook opened before as it is.
    const QString file = SheetPreview::chooseWorkbook(this);
    if (!file.isEmpty())
        openWorkbook(file);
}

bool TFNewImport::openWorkbook(const QString& path)
{
    return m_source->openWorkbook(path);
}

bool TFNewImport::openSheet(int index)
{
    return m_source->openSheet(index);
}

// Another sheet, or none: its titles matched to the fields afresh, no merge.
void TFNewImport::sheetChanged()
{
    // The titles must be taken over before showMapping, which turns column numbers into titles
    // through m_titles. Merges hold column numbers of the previous sheet and would hit the wrong
    // columns here, so they go.
    m_titles = m_source->titles();
    m_merges.clear();
    for (int c = 0; c < m_preview->columnCount(); ++c)
        DBGE_list->setColumnWidth(c, 50);
    // Without a sheet the mapping is empty, and showMapping reads the missing entries as -1, which
    // resets the fields to "空".
    showMapping(m_source->sheet() >= 0 ? CustomerImport::autoMap(m_fields, m_titles) : QVector<int>());
}

// With the titles A, B, C a mapping of {2, -1} writes "C" into row 0 and "空" into row 1. A mapping
// shorter than the map leaves the remaining fields unmapped.
void TFNewImport::showMapping(const QVector<int>& mapping)
{
    for (int r = 0; r < m_map->rowCount(); ++r) {
        const int column = mapping.value(r, -1);
        m_map->item(r, ColTitle)->setText(column >= 0 ? m_titles.value(column) : kNone);
    }
}

// The way back from titles to column numbers: entry r is the sheet column for m_fields[r], or -1.
// With the titles A, B, C the texts "C" and "空" give {2, -1}. Several fields may name the same
// column.
QVector<int> TFNewImport::mapping() const
{
    QVector<int> out;
    for (int r = 0; r < m_map->rowCount(); ++r) {
        const QString title = m_map->item(r, ColTitle)->text();
        out << (title.isEmpty() || title == kNone ? -1 : int(m_titles.indexOf(title)));
    }
    return out;
}

// Mapped fields stand out.
void TFNewImport::markMapped(int row)
{
    const QString title = m_map->item(row, ColTitle)->text();
    const bool mapped = !title.isEmpty() && title != kNone;
    for (int c = 0; c < m_map->columnCount(); ++c) {
        QStandardItem* item = m_map->item(row, c);
        QFont font = item->font();
        // The font is set just when it differs, which keeps the itemChanged raised from here from
        // going round without end.
        if (font.bold() != mapped) {
            font.setBold(mapped);
            item->setFont(font);
        }
        item->setForeground(mapped ? palette().link() : palette().text());
    }
}

// An unknown label gives an empty string, whereas a known but unmapped field gives "空".
QString TFNewImport::mappedTitle(const QString& label) const
{
    const auto found = m_map->findItems(label, Qt::MatchExactly, ColLabel);
    return found.isEmpty() ? QString() : m_map->item(found.first()->row(), ColTitle)->text();
}

// Refuses a label the map lacks and a title the sheet lacks, so the map does not get a title that
// mapping() could not find. "空" is accepted and unmaps the field.
bool TFNewImport::setMappedTitle(const QString& label, const QString& title)
{
    const auto found = m_map->findItems(label, Qt::MatchExactly, ColLabel);
    if (found.isEmpty() || (title != kNone && !m_titles.contains(title)))
        return false;
    m_map->item(found.first()->row(), ColTitle)->setText(title);
    return true;
}

void TFNewImport::comCellClick()
{
    if (!m_source->book() || m_source->sheet() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的Excel文件！"));
        return;
    }
    if (m_source->rows() == 0 || m_titles.isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return;
    }
    auto* dialog = new TFComCell(m_titles, this);
    if (dialog->ShowModal() != mrOk)
        return;
    const QStringList titles = dialog->checkedTitles();
    // Set before the merge, because mergeColumns takes its target from m_newCell and not from an
    // argument.
    setNewCell(dialog->target());
    mergeColumns(titles);
}

// Merges the titled columns into the one named by m_newCell, which must itself be among them.
// False means that nothing changed: the input did not fit or the user declined. The sheet is not
// altered; the merge is recorded for the import and copied into the preview.
bool TFNewImport::mergeColumns(const QStringList& titles)
{
    const int target = int(m_titles.indexOf(m_newCell));
    if (titles.isEmpty() || target < 0 || !titles.contains(m_newCell))
        return false;
    QString listed = SheetPreview::shortList(titles, QStringLiteral(","));
    if (listed.endsWith(QLatin1Char(',')))
        listed.chop(1);
    if (!Msg::question(QStringLiteral("确实要将单元格:") + listed + QStringLiteral("\r\n\r\n合并到：") + m_newCell
            + QStringLiteral(" 中去吗？")))
        return false;
    CustomerImport::Merge merge;
    // Walking the sheet's titles puts the columns in sheet order, however the caller ordered the
    // list.
    for (int c = 0; c < m_titles.size(); ++c) {
        if (titles.contains(m_titles[c]))
            merge.columns << c;
    }
    merge.target = target;
    // Merges add up until another sheet is opened, and importClick hands over the whole list.
    m_merges << merge;
    // The rows shown follow the merge as the import will.
    for (int r = 0; r < m_preview->rowCount(); ++r) {
        // Just the new merge is applied, since the preview already shows the earlier ones. A
        // missing item counts as empty text, which keeps cell numbers equal to column numbers.
        QVector<Workbook::Cell> cells;
        for (int c = 0; c < m_preview->columnCount(); ++c)
            cells << Workbook::Cell::fromText(m_preview->item(r, c) ? m_preview->item(r, c)->text() : QString());
        CustomerImport::applyMerges(&cells, {merge}, m_titles);
        if (m_preview->item(r, target))
            m_preview->item(r, target)->setText(cells[target].text);
    }
    // Replaces whatever title the "备注" field was mapped to before.
    setMappedTitle(QStringLiteral("备注"), m_newCell);
    Msg::info(
        QStringLiteral("合并完成。\r\n\r\n合并后的单元格") + m_newCell + QStringLiteral("默认导入到备注字段中。"));
    return true;
}

void TFNewImport::setCommandsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*> {SB_Excel, cbbSheetName, SB_ComCell, DBGridEh2, chkMobileNo,
             chkNameAndTel, DBLTV_cat, btnBeginImport, btnHelp, BitBtn1})
        w->setEnabled(enabled);
    // The loop has just enabled the sheet box along with the rest; without an open workbook that
    // has sheets it must go back to disabled.
    if (enabled)
        cbbSheetName->setEnabled(m_source->book() != nullptr && cbbSheetName->count() > 0);
}

// Runs the checks from missing input to questions, then the import. True is returned just for an
// import that went through; a refused check, a declined question, an error or a cancel gives false
// and leaves the window open for another try.
bool TFNewImport::importClick()
{
    // The progress callback processes events, so a second call could arrive while the first is
    // still running.
    if (m_importing)
        return false;
    if (!m_source->book() || m_source->sheet() < 0) {
        Msg::warning(QStringLiteral("请选择要导入的Excel文件！"));
        return false;
    }
    if (m_source->rows() == 0 || m_titles.isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    const int classId = targetDirectory();
    if (classId < 0) {
        Msg::plain(QStringLiteral("请选择要导入的目录！"));
        DBLTV_cat->setFocus();
        return false;
    }
    if (!chkMobileNo->isChecked()
        && !Msg::question(
            QStringLiteral("您没有选择手机号码重复的记录不导入，Excel文件中可能会存在重复记录。\r\n\r\n继续吗？")))
        return false;
    const QVector<int> map = mapping();
    // Counts the mapped fields, not the distinct sheet columns they use.
    const int mapped = int(std::count_if(map.begin(), map.end(), [](int c) { return c >= 0; }));
    if (mapped == 0) {
        Msg::warning(QStringLiteral("请选择Excel标题与系统字段的对应关系！"), Msg::alarm());
        return false;
    }
    // Looks the field up by its database column and uses its position as the index into the
    // mapping. A column that is not in m_fields counts as unmapped.
    const auto isMapped = [&](const char* column) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].column == QLatin1String(column))
                return map.value(i, -1) >= 0;
        }
        return false;
    };
    // Comparing mobile numbers needs a sheet column that supplies them. The pair of name and
    // telephone below needs both of its columns for the same reason.
    if (chkMobileNo->isChecked() && !isMapped("mobileNo")) {
        Msg::warning(QStringLiteral("您选择了手机号码重复的记录不导入，但\r\n您没有调整Excel文件相应的标题与系统中\r\n"
                                    "的手机号码字段对应。请检查！"));
        return false;
    }
    if (chkNameAndTel->isChecked()) {
        if (!isMapped("CustomName")) {
            Msg::warning(
                QStringLiteral("您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题"
                               "与系统中的\r\n姓名字段对应。请检查！"));
            return false;
        }
        if (!isMapped("ContactTel")) {
            Msg::warning(
                QStringLiteral("您选择了姓名和联系电话同时重复的记录不导入，\r\n但您没有调整Excel文件相应的标题"
                               "与系统中的\r\n联系电话字段对应。请检查！"));
            return false;
        }
    }
    // With 10 titles and 7 mapped fields the user is asked whether to go on; with 10 and 10 the
    // question is skipped.
    if (mapped != m_titles.size()
        && !Msg::question(QStringLiteral("Excel文件共%1列，而您选择与系统对\r\n\r\n应的字段是%2个，继续吗？")
                              .arg(m_titles.size())
                              .arg(mapped)))
        return false;
    if (!Msg::question(QStringLiteral("确实要将Excel文件中的%1列导入到目录\"%2\"中去吗？")
                           .arg(mapped)
                           .arg(DBLTV_cat->currentText())))
        return false;

    CustomerImport::Options options;
    options.classId = classId;
    options.mapping = map;
    options.merges = m_merges;
    options.expectedRows = m_source->rows();
    options.areas = PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
    // The two boxes combine into one of four values. With just the first ticked, as the window
    // opens, it is Mobile.
    options.repeats = chkMobileNo->isChecked()
        ? (chkNameAndTel->isChecked() ? CustomerImport::Repeats::Both : CustomerImport::Repeats::Mobile)
        : (chkNameAndTel->isChecked() ? CustomerImport::Repeats::NameAndTel : CustomerImport::Repeats::None);

    // Nothing else of the window answers while the rows are imported; the progress window can cancel.
    m_importing = true;
    setCommandsEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* progress = new TfrmShowProgress(this);
    progress->setObjectName(QStringLiteral("frmShowProgress"));
    progress->STtitle->setText(QStringLiteral("正在导入Excel文件，请稍候......."));
    progress->PB_status->setRange(0, m_source->rows());
    progress->Bcancel->setEnabled(true);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->show();
    QElapsedTimer clock;
    clock.start();
    // The run reports through the callback on this thread, and returning false from it cancels.
    // The lambda holds the raw progress pointer, so that window may be deleted only after run has
    // returned.
    m_outcome = CustomerImport::run(
        DM_ADOConn->ADOConn(), *m_source->book(), m_source->sheet(), options, [progress](int done, int total, bool last) {
            // Keeps the bar within its range should the count pass the number of rows it was set
            // up with.
            progress->PB_status->setValue(std::min(done, progress->PB_status->maximum()));
            progress->STprompt->setText(
                QStringLiteral("正在导入Excel文件，请稍候（%1/%2）.......").arg(done).arg(total));
            // Handles a waiting click on the cancel button and repaints, so the check that follows
            // sees a cancel made up to now, even in the last call.
            QCoreApplication::processEvents();
            if (progress->getIsCancel())
                return false;
            // The commit follows and cannot be taken back: the button says so before it starts.
            if (last) {
                progress->Bcancel->setEnabled(false);
                // Lets the disabled button be painted before run goes on and the thread is busy
                // again.
                QCoreApplication::processEvents();
            }
            return true;
        });
    // Whole seconds, cut off: 2900 ms count as 2 and 900 ms as 0. Taken before the progress window
    // closes, so time spent in the messages is not included.
    const qint64 seconds = clock.elapsed() / 1000;
    progress->close();
    delete progress;
    // Cursor, commands and flag are restored before the outcome is looked at, so the early returns
    // below leave a usable window.
    QApplication::restoreOverrideCursor();
    setCommandsEnabled(true);
    m_importing = false;

    const CustomerImport::Outcome& o = m_outcome;
    // Listed error lines are reported first, even if the run was also cancelled. A run that merely
    // was cancelled is not ok either, so it is excluded here and gets its own message next.
    if (!o.errorLines.isEmpty() || (!o.ok && !o.cancelled)) {
        SheetPreview::reportImport({false, 0, o.emptyRows, o.errorLines, o.error}, lblCount);
        return false;
    }
    if (o.cancelled) {
        Msg::info(QStringLiteral("导入已取消，没有导入任何记录。"));
        return false;
    }
    // Reached just after a successful run; the error and cancel paths have returned without it.
    DM_ADOConn->CustomersWritten();
    QStringList summary {
        QStringLiteral("Excel文件共有记录%1条。").arg(o.read), QStringLiteral("导入的有效记录%1条。").arg(o.imported)};
    if (o.repeated > 0)
        summary << QStringLiteral("未导入的重复记录%1条。").arg(o.repeated);
    if (o.repeatedInSheet > 0)
        summary << QStringLiteral("Excel文件中手机号码重复的记录%1条，未导入。").arg(o.repeatedInSheet);
    summary << QStringLiteral("用时%1秒。").arg(seconds);
    // With 120 rows read and 5 of them empty the label changes to 115.
    if (o.emptyRows > 0) {
        summary << QStringLiteral("删除的空记录%1条。").arg(o.emptyRows);
        lblCount->setText(QStringLiteral("共%1条记录").arg(o.read - o.emptyRows));
    }
    Msg::info(summary.join(QStringLiteral("\r\n\r\n")), QStringLiteral("保存完成"));
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}

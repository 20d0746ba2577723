/*
 * Shows the queue of envelopes kept in the database and prints it, one page a row. Each command
 * that changes the queue ends in reload(), so the grid follows the table. printCovers() checks the
 * queue, the layout file and the printer, then drawCovers() reads the layout and walks the rows.
 * Printing removes nothing, so a run can be repeated until canClose() empties the queue.
 */
#include "shop/PrintCover.h"

#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/FileDialogs.h"
#include "platform/ShowProgress.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/SaleBill.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

QPointer<TFPrintCover> FPrintCover;

using namespace ShopWidgets;

namespace {

// From this many envelopes on, drawCovers() shows a progress window. A run of 99 goes without one,
// and so without a way to cancel.
constexpr int kProgressFrom = 100;

} // namespace

TFPrintCover::TFPrintCover(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFPrintCover"));
    setWindowTitle(QStringLiteral("打印信封"));
    resize(900, 520);
    FPrintCover = this;

    m_model = new PagedQueryModel(this);
    DBGE_Wait = new DataGrid(this);
    DBGE_Wait->setObjectName(QStringLiteral("DBGE_Wait"));
    DBGE_Wait->setModel(m_model);
    // The column is ignored, so a missing address turns the whole row red. Selected rows keep
    // their normal colours.
    DBGE_Wait->setCellLook([this](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (!selected && Envelopes::addressMissing(m_model->value(row, QStringLiteral("CompanyAddress"))))
            look.foreground = Qt::red;
        return look;
    });
    DBGE_Wait->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("增加(&A)"))->setObjectName(QStringLiteral("N_Add"));
    menu->addAction(QStringLiteral("删除(&D)"), this, &TFPrintCover::deleteClick)
        ->setObjectName(QStringLiteral("N_Delete"));
    menu->addAction(QStringLiteral("清除无效地址"), this, &TFPrintCover::clearInvalidClick)
        ->setObjectName(QStringLiteral("N_ClearInvalid"));
    connect(DBGE_Wait->view(), &QWidget::customContextMenuRequested, this,
        [this, menu](const QPoint& at) { menu->popup(DBGE_Wait->view()->viewport()->mapToGlobal(at)); });

    cxCB_head = new QComboBox(this);
    cxCB_head->setObjectName(QStringLiteral("cxCB_head"));
    // Each item carries its enum value as data, and salutation() reads that instead of the index,
    // so the items can be reordered without changing their meaning.
    for (Envelopes::Salutation s :
        {Envelopes::Salutation::None, Envelopes::Salutation::Position, Envelopes::Salutation::MissOrMister})
        cxCB_head->addItem(Envelopes::styleName(s), int(s));
    // Index 1 is the second style added, Position; this line does depend on the order above.
    cxCB_head->setCurrentIndex(1);

    auto* add = button(this, "BB_Add", QStringLiteral("添加单位(&A)"));
    auto* test = button(this, "BB_Test", QStringLiteral("打印测试信封"));
    auto* print = button(this, "BB_Print", QStringLiteral("开始打印信封"));
    auto* modify = button(this, "BB_Modify", QStringLiteral("修改信封模板"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("称呼类型："), this));
    bar->addWidget(cxCB_head);
    bar->addStretch();
    for (QPushButton* b : {add, test, print, modify, closeButton})
        bar->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_Wait, 1);
    layout->addLayout(bar);

    connect(add, &QPushButton::clicked, this, &TFPrintCover::addClick);
    connect(test, &QPushButton::clicked, this, [this] { printCovers(true); });
    connect(print, &QPushButton::clicked, this, [this] { printCovers(false); });
    connect(modify, &QPushButton::clicked, this, &TFPrintCover::modifyClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Comes last because reload() needs both the grid and the model in place.
    reload();
}

TFPrintCover::~TFPrintCover()
{
    if (FPrintCover == this)
        FPrintCover = nullptr;
}

QString TFPrintCover::templateFile()
{
    return ShopContext::appPath() + QStringLiteral("信封/信封模板.ini");
}

// Runs the query again and puts the cursor back by row number, not by record. After row 2 of five
// is deleted, the cursor stands on the customer who moved up; after the last one, row 4, is
// deleted, the clamp gives row 3. A row of -1 becomes 0, and an empty queue sets no row.
void TFPrintCover::reload()
{
    const int row = DBGE_Wait->currentRow();
    m_model->setDefaultOrder(QStringLiteral("PrintCoverTempID"));
    if (!m_model->setQuery(ShopContext::db(), Envelopes::queueSelect(), {}, QStringLiteral("PrintCoverTempID"))) {
        Msg::warning(QStringLiteral("读取信封队列失败：%1").arg(m_model->lastError()));
        return;
    }
    const QList<QPair<const char*, const char*>> titles {{"nodeName", "类别"}, {"CustomName", "姓名"},
        {"CustomSex", "性别"}, {"CustomPosition", "职位"}, {"CustomCompany", "公司名称"},
        {"CompanyAddress", "公司地址"}, {"postCode", "邮政编码"}, {"CustomPart", "部门"}, {"customType", "客户类型"},
        {"mobileNo", "手机"}, {"ContactTel", "电话"}};
    for (const auto& [field, title] : titles)
        m_model->setTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    DBGE_Wait->setColumnHidden(QStringLiteral("customId"), true);
    // Hidden but still part of the query: deleteClick() reads this column from the model to know
    // which entry to remove.
    DBGE_Wait->setColumnHidden(QStringLiteral("PrintCoverTempID"), true);
    if (m_model->rowCount() > 0)
        DBGE_Wait->setCurrentRow(std::clamp(row, 0, m_model->rowCount() - 1));
}

Envelopes::Salutation TFPrintCover::salutation() const
{
    // Turns the item data stored by the constructor back into the enum.
    return Envelopes::Salutation(cxCB_head->currentData().toInt());
}

QString TFPrintCover::getPrefix(const QString& sCustomSex, const QString& sCustomPosition) const
{
    return Envelopes::prefix(salutation(), sCustomSex, sCustomPosition);
}

void TFPrintCover::deleteClick()
{
    const int row = DBGE_Wait->currentRow();
    if (row < 0)
        return;
    QString error;
    if (!Envelopes::remove(ShopContext::db(), m_model->value(row, QStringLiteral("PrintCoverTempID")).toInt(), &error))
        Msg::warning(error);
    // Runs after a failure as well, so the grid shows what the table really holds.
    reload();
}

void TFPrintCover::clearInvalidClick()
{
    if (m_model->rowCount() == 0)
        return;
    QString error;
    // A negative answer means failure. Zero, when every entry has an address, is not an error and
    // shows no message.
    if (Envelopes::removeWithoutAddress(ShopContext::db(), &error) < 0)
        Msg::warning(error);
    reload();
}

void TFPrintCover::addClick()
{
    auto* list = new TFSearchPerson(this);
    FSearchPerson = list;
    // This switch belongs to the class, not to the one window, so it is set just for the time of
    // ShowModal() and taken back after it; otherwise customer lists opened later would still be in
    // envelope mode. Taking it back does not use list, so nothing here relies on that window once
    // it has closed.
    TFSearchPerson::setPrintCover(true);
    list->ShowModal();
    TFSearchPerson::setPrintCover(false);
    reload();
}

bool TFPrintCover::modifyClick()
{
    const QString file = templateFile();
    // This layout is not created when missing, unlike that of the cheque; without the file the
    // command ends here.
    if (!QFileInfo::exists(file)) {
        Msg::error(QStringLiteral("不存在信封模板文件！\r\n%1").arg(file));
        return false;
    }
    Msg::info(QStringLiteral("如果您打印的信封各项内容的位置没有对齐，或者需要改变信封尺寸，\r\n"
                             "可以使用该功能。\r\n\r\n在打开的信封模板中，可设置信封尺寸（单位：毫米），修改需要调\r\n"
                             "整的项目的位置等。操作完成后保存退出即可生效。"));
    FileDialogs::instance()->openDocument(file);
    return true;
}

// Draws up to limit rows of the queue in one print job. The caller must pass a valid error
// pointer, since the reasons are written through it unchecked.
int TFPrintCover::drawCovers(QPrinter* printer, int limit, QString* error)
{
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(templateFile(), error);
    if (!layout)
        return -1;
    // One field with a known name is enough. Without this check, a layout that has none would feed
    // out a blank page for each customer.
    const bool anyField = std::any_of(layout->fields.cbegin(), layout->fields.cend(),
        [](const SaleBill::Field& f) { return Envelopes::fieldNames().contains(f.name); });
    if (!anyField) {
        *error = QStringLiteral("信封模板“%1”中没有可打印的项目。").arg(templateFile());
        return -1;
    }
    BillPrinter::applyPage(printer, *layout);
    // Makes positions count from the edge of the paper instead of the printable area, so
    // millimetres in the layout match the envelope itself.
    printer->setFullPage(true);
    // Used for the progress window only; forEachQueued() applies the limit itself. With 40 rows
    // queued, a limit of 1 gives 1 and -1 gives 40; with 3 queued, a limit of 5 gives 3.
    const int total = limit >= 0 ? std::min(limit, Envelopes::queuedCount(ShopContext::db()))
                                 : Envelopes::queuedCount(ShopContext::db());
    // Events are processed during the run, so the window could be destroyed meanwhile. The guarded
    // pointer then turns null, which both the check in the loop and the final delete accept.
    QPointer<TfrmShowProgress> progress;
    if (total >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        // Keeps the user from reaching this form or others, and so from changing the queue, while
        // processEvents() runs in the middle of the job.
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在打印信封，请稍候..."));
        progress->PB_status->setRange(0, total);
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    QPainter painter;
    int pages = 0;
    bool failed = false;
    // Read once before the loop, so all envelopes of a run share one style.
    const Envelopes::Salutation style = salutation();
    const bool read = Envelopes::forEachQueued(
        ShopContext::db(), limit,
        [&](const QSqlRecord& row) {
            // The job starts with the first row, so an empty queue sends nothing and answers 0. A
            // new page is asked for before each later row only: three rows mean two calls of
            // newPage() and no blank page at the end.
            if (pages == 0 && !painter.begin(printer)) {
                *error = QStringLiteral("无法开始打印。");
                failed = true;
                return false;
            }
            if (pages > 0 && !printer->newPage()) {
                *error = QStringLiteral("无法开始新的一页。");
                failed = true;
                return false;
            }
            BillPrinter::paintFields(painter, printer, *layout, Envelopes::values(row, style), false);
            ++pages;
            // With 120 envelopes this happens at 50 and at 100, so a cancel takes effect at the
            // next multiple of 50.
            if (progress && pages % 50 == 0) {
                progress->PB_status->setValue(pages);
                progress->STprompt->setText(QStringLiteral("%1/%2").arg(pages).arg(total));
                // Has to come before getIsCancel(): the click on the cancel button is delivered
                // only here.
                QCoreApplication::processEvents();
                if (progress->getIsCancel()) {
                    // Nothing goes to the printer when the user stopped.
                    printer->abort();
                    *error = QStringLiteral("打印已取消。");
                    failed = true;
                    return false;
                }
            }
            return true;
        },
        error);
    // Painting ends before the caller's printer goes out of scope. The painter is inactive when
    // there was no row or begin() failed.
    if (painter.isActive())
        painter.end();
    delete progress;
    // read covers a failed query, failed covers a stop from inside the loop; either one makes the
    // whole run count as not printed.
    if (!read || failed)
        return -1;
    return pages;
}

// Turns the -1 of drawCovers() into a message and 0, so callers see just the number of pages.
int TFPrintCover::printCovers(bool isTest)
{
    if (Envelopes::queuedCount(ShopContext::db()) == 0) {
        Msg::warning(QStringLiteral("请添加客户！"));
        return 0;
    }
    if (!QFileInfo::exists(templateFile())) {
        Msg::error(QStringLiteral("不存在信封模板文件！\r\n%1").arg(templateFile()));
        return 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("信封"));
    BillPrinter::prepare(&printer);
    // When prepare() has already set an output file there is no printer to choose, and the dialog
    // is skipped.
    if (printer.outputFileName().isEmpty()) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int pages = drawCovers(&printer, isTest ? 1 : -1, &error);
    // Restored before the message below, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (pages < 0) {
        Msg::warning(QStringLiteral("信封未能打印：%1").arg(error));
        return 0;
    }
    return pages;
}

bool TFPrintCover::canClose()
{
    QString error;
    if (!Envelopes::clear(ShopContext::db(), &error))
        Msg::warning(QStringLiteral("清空信封队列失败：%1").arg(error));
    // A queue that could not be emptied is reported but does not keep the window open; its entries
    // show up again the next time the form loads.
    return true;
}

/*
 * Fills in an express waybill from two groups of text boxes and sends it to a preview or a PDF
 * file. The order of Waybill::fields() runs through everything: the sender comes first, the
 * recipient after it, and texts() passes the boxes on in that order. printClick() and pdfClick()
 * share the same path through readyToPrint(), printableLayout() and render(). Two things outlast
 * the window: the sender, saved from readyToPrint() after an edit, and the template the user last
 * picked.
 */
#include "shop/PrintExpress.h"

#include "customers/SearchPerson.h"
#include "platform/FileDialogs.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"
#include "shop/BillPrinter.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/SaleBill.h"
#include "shop/logic/Waybill.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>

QPointer<TFPrintExpress> FPrintExpress;

using namespace ShopWidgets;

namespace {

const QString kNoTemplate = QStringLiteral("请选择快递单模板！");
// Where Waybill::fields() is split: entries 0 to 7 are the sender, those from 8 on the recipient.
// setSjr() fills entries 8 to 15, so the list must have at least 16.
constexpr int kSenderFields = 8;
// Counted in characters: a telephone text of 30 passes, one of 31 is turned back by
// readyToPrint().
constexpr int kLongestTel = 30;

QString shipperFile()
{
    return ShopContext::appPath() + QStringLiteral("Shipper.xml");
}

// Each call gives a fresh object on the file that holds the last chosen template.
IniFile choiceFile()
{
    return IniFile(ShopContext::appPath() + QStringLiteral("ExpressD.ini"));
}

} // namespace

TFPrintExpress::TFPrintExpress(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFPrintExpress"));
    setWindowTitle(QStringLiteral("打印快递单"));
    FPrintExpress = this;

    auto* sender = new QGroupBox(QStringLiteral(" 发件人信息 "), this);
    auto* recipient = new QGroupBox(QStringLiteral(" 收件人资料 "), this);
    auto* senderForm = new QFormLayout(sender);
    auto* recipientForm = new QFormLayout(recipient);
    const QList<Waybill::Field>& fields = Waybill::fields();
    // Makes one box for each field and keeps it in m_boxes under its object name, the key all
    // later access uses. The index alone decides which group a box lands in.
    for (int i = 0; i < fields.size(); ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(fields[i].box);
        box->setMinimumWidth(220);
        m_boxes.insert(fields[i].box, box);
        (i < kSenderFields ? senderForm : recipientForm)->addRow(fields[i].label + QStringLiteral("："), box);
    }
    auto* note = new QLabel(QStringLiteral("注：如果修改了发件人信息，打印完快递单后系统将自动记忆"), this);
    note->setStyleSheet(QStringLiteral("color: maroon"));

    CB_BillList = new QComboBox(this);
    CB_BillList->setObjectName(QStringLiteral("CB_BillList"));
    CB_BillList->setMinimumWidth(220);
    CB_BillList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* listMenu = new QMenu(CB_BillList);
    QAction* remove = listMenu->addAction(QStringLiteral("删除(&D)"), this, &TFPrintExpress::deleteClick);
    remove->setObjectName(QStringLiteral("N_Delete"));
    QAction* refresh = listMenu->addAction(QStringLiteral("刷新(&R)"), this, &TFPrintExpress::refreshClick);
    refresh->setObjectName(QStringLiteral("N_Refresh"));
    connect(CB_BillList, &QWidget::customContextMenuRequested, this,
        [this, listMenu](const QPoint& at) { listMenu->popup(CB_BillList->mapToGlobal(at)); });
    // activated fires on a choice by the user only. Refilling the list or preselecting an entry in
    // code does not fire it, so neither can overwrite the remembered template.
    connect(CB_BillList, &QComboBox::activated, this, &TFPrintExpress::rememberTemplate);

    auto* printButton = button(this, "BB_Print", QStringLiteral("准备打印"));
    auto* pdfButton = button(this, "BB_Pdf", QStringLiteral("保存为PDF"));
    auto* modifyButton = button(this, "BB_Modify", QStringLiteral("修改模板"));
    SB_SelectCustom = button(this, "SB_SelectCustom", QStringLiteral("重新选择客户"));
    // Stays hidden until a caller asks for it through setSelectCustom().
    SB_SelectCustom->setVisible(false);
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭"));

    auto* blocks = new QHBoxLayout;
    blocks->addWidget(sender);
    blocks->addWidget(recipient);
    auto* templates = new QHBoxLayout;
    templates->addWidget(new QLabel(QStringLiteral("快递单模板"), this));
    templates->addWidget(CB_BillList, 1);
    templates->addWidget(SB_SelectCustom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {printButton, pdfButton, modifyButton, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(blocks);
    layout->addWidget(note);
    layout->addLayout(templates);
    layout->addLayout(buttons);

    connect(printButton, &QPushButton::clicked, this, &TFPrintExpress::printClick);
    connect(pdfButton, &QPushButton::clicked, this, &TFPrintExpress::pdfClick);
    connect(modifyButton, &QPushButton::clicked, this, &TFPrintExpress::modifyClick);
    connect(SB_SelectCustom, &QPushButton::clicked, this, &TFPrintExpress::selectCustomClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });

    QString unread;
    // Three outcomes: a stored sender fills the boxes, a failure with a reason gives a warning,
    // and no sender without a reason leaves the boxes empty in silence. A stored list shorter than
    // eight leaves the remaining boxes empty.
    if (const std::optional<QStringList> kept = Waybill::readShipper(shipperFile(), &unread)) {
        for (int i = 0; i < kSenderFields; ++i)
            m_boxes.value(fields[i].box)->setText(kept->value(i));
    } else if (!unread.isEmpty()) {
        Msg::warning(QStringLiteral("发件人信息无法读取，请重新填写。\r\n") + unread);
    }
    // Only what the user changes from here on is remembered.
    for (int i = 0; i < kSenderFields; ++i)
        connect(m_boxes.value(fields[i].box), &QLineEdit::textChanged, this, [this] { m_senderChanged = true; });
    // The list must be filled before the remembered name can be looked up in it. If that template
    // is gone, findText() gives -1 and nothing is selected, so printing asks for a choice.
    refreshClick();
    const QString chosen = choiceFile().readString(QStringLiteral("Section1"), QStringLiteral("Express"));
    CB_BillList->setCurrentIndex(chosen.isEmpty() ? -1 : CB_BillList->findText(chosen));
}

TFPrintExpress::~TFPrintExpress()
{
    if (FPrintExpress == this)
        FPrintExpress = nullptr;
}

QString TFPrintExpress::templateFolder()
{
    return ShopContext::appPath() + QStringLiteral("快递单/");
}

// Fills the recipient's boxes by position: aSjrxm goes to entry 8 of Waybill::fields(), aSjrsj to
// entry 15. All arguments are strings, so the compiler will not notice two that are swapped. The
// sender's boxes, and with them m_senderChanged, stay untouched.
void TFPrintExpress::setSjr(const QString& aSjrxm, const QString& aMdd, const QString& aSjsf, const QString& aSjcs,
    const QString& aSjdz, const QString& aSjdwmc, const QString& aSjrdh, const QString& aSjrsj)
{
    const QStringList values {aSjrxm, aMdd, aSjsf, aSjcs, aSjdz, aSjdwmc, aSjrdh, aSjrsj};
    for (int i = 0; i < values.size(); ++i)
        m_boxes.value(Waybill::fields()[kSenderFields + i].box)->setText(values[i]);
}

void TFPrintExpress::setSelectCustom(bool visible)
{
    SB_SelectCustom->setVisible(visible);
    SB_SelectCustom->setEnabled(visible);
}

// Collects the boxes in the order of Waybill::fields(). saveSender() relies on the first eight
// being the sender, and render() passes the whole list to Waybill::values().
QStringList TFPrintExpress::texts() const
{
    QStringList all;
    for (const Waybill::Field& f : Waybill::fields())
        all << m_boxes.value(f.box)->text();
    return all;
}

// Reads the folder again and keeps the choice by name, since the indexes may have shifted.
void TFPrintExpress::refreshClick()
{
    const QString chosen = CB_BillList->currentText();
    CB_BillList->clear();
    CB_BillList->addItems(Waybill::templates(templateFolder()));
    // Filling an empty list selects its first entry, so -1 must be set explicitly when nothing was
    // chosen before or the chosen template has disappeared.
    CB_BillList->setCurrentIndex(chosen.isEmpty() ? -1 : CB_BillList->findText(chosen));
}

void TFPrintExpress::rememberTemplate()
{
    // With nothing selected the stored name is kept, not replaced by an empty one.
    if (CB_BillList->currentIndex() >= 0)
        choiceFile().writeString(QStringLiteral("Section1"), QStringLiteral("Express"), CB_BillList->currentText());
}

void TFPrintExpress::saveSender()
{
    // The flag is set by edits made after the constructor loaded the sender, so an unchanged
    // sender is not written again.
    if (!m_senderChanged)
        return;
    QString error;
    if (!Waybill::writeShipper(shipperFile(), texts().mid(0, kSenderFields), &error)) {
        // The waybill still prints; the sender is kept on screen.
        Msg::warning(QStringLiteral("发件人信息未能保存到“%1”：%2").arg(shipperFile(), error));
        // m_senderChanged stays set, so the next print or PDF tries to save again.
        return;
    }
    m_senderChanged = false;
}

// Checks the input and answers the path of the chosen template. An empty answer means that the
// user has already seen a message, so callers just return false.
QString TFPrintExpress::readyToPrint()
{
    if (CB_BillList->currentIndex() < 0) {
        Msg::warning(kNoTemplate);
        CB_BillList->setFocus();
        return {};
    }
    // The name must match a box in Waybill::fields(); for an unknown one value() gives a null
    // pointer, which the next line would dereference.
    QLineEdit* tel = m_boxes.value(QStringLiteral("cxTE_sjrdh"));
    if (tel->text().size() > kLongestTel) {
        Msg::plain(QStringLiteral("收件人电话太长了，可能超出了打印长度，请检查。"));
        tel->setFocus();
        return {};
    }
    // Saved as soon as the input passes, whether or not the steps after it succeed.
    saveSender();
    const QString file = templateFolder() + CB_BillList->currentText();
    // The list shows the folder as it was at the last refresh, so the file may have gone since.
    if (!QFileInfo::exists(file)) {
        Msg::warning(QStringLiteral("快递单模板文件“%1”不存在，请刷新模板列表。").arg(file));
        return {};
    }
    return file;
}

// Reads the layout and accepts it if at least one of its fields has a name known to
// Waybill::fields(). Of five fields, one match is enough; unknown names alone give no layout and a
// reason in error, which must not be null.
std::optional<SaleBill::Layout> TFPrintExpress::printableLayout(const QString& file, QString* error)
{
    std::optional<SaleBill::Layout> layout = SaleBill::readLayout(file, error);
    if (!layout)
        return std::nullopt;
    const bool anyField = std::any_of(layout->fields.cbegin(), layout->fields.cend(), [](const SaleBill::Field& f) {
        return std::any_of(Waybill::fields().cbegin(), Waybill::fields().cend(),
            [&f](const Waybill::Field& known) { return known.name == f.name; });
    });
    if (!anyField) {
        *error = QStringLiteral("快递单模板“%1”中没有可打印的项目。").arg(file);
        return std::nullopt;
    }
    return layout;
}

// Draws one waybill on a printer set up by the caller. Asking for a preview is not enough to get
// the scanned form: the painter is asked as well, so with preview true on a device that
// isPreview() denies, only the texts appear.
bool TFPrintExpress::render(QPrinter* printer, const SaleBill::Layout& layout, bool preview, QString* error)
{
    BillPrinter::applyPage(printer, layout);
    // Positions count from the paper's edge, as the layout's millimetres are measured on the form
    // itself.
    printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(printer)) {
        *error = QStringLiteral("无法开始打印。");
        return false;
    }
    // The scanned form helps to check the positions on screen; paper and files carry only the texts.
    BillPrinter::paintFields(
        painter, printer, layout, Waybill::values(texts()), preview && BillPrinter::isPreview(painter));
    // Ending the painter completes the document, so pdfClick() reports the file only after this
    // point.
    painter.end();
    return true;
}

bool TFPrintExpress::printClick()
{
    const QString file = readyToPrint();
    if (file.isEmpty())
        return false;
    // A layout that cannot be printed is refused before the preview opens.
    QString error;
    const std::optional<SaleBill::Layout> layout = printableLayout(file, &error);
    if (!layout) {
        Msg::warning(QStringLiteral("快递单未能打印：%1").arg(error));
        return false;
    }
    // Starts false, so a preview that never calls the drawing function counts as not printed. If
    // it is called several times, the last result stands.
    bool drawn = false;
    // A page of 230 by 127 mm is landscape; equal sides count as portrait.
    const QPageLayout::Orientation orientation
        = layout->pageMm.width() > layout->pageMm.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The drawing function uses layout, error and drawn by reference, so it must not be kept
    // beyond this call.
    FileDialogs::instance()->printPreview(
        this, QFileInfo(file).completeBaseName(),
        [&](QPrinter* printer) { drawn = render(printer, *layout, true, &error); }, orientation);
    if (!drawn)
        Msg::warning(QStringLiteral("快递单未能打印：%1").arg(error));
    return drawn;
}

bool TFPrintExpress::pdfClick()
{
    const QString file = readyToPrint();
    if (file.isEmpty())
        return false;
    QString error;
    const std::optional<SaleBill::Layout> layout = printableLayout(file, &error);
    if (!layout) {
        Msg::warning(QStringLiteral("快递单未能打印：%1").arg(error));
        return false;
    }
    // Asked for only once the layout has proved printable. The suggested name drops just the last
    // suffix of the template, so "a.b.ini" becomes "a.b.pdf".
    const QString pdf = FileDialogs::chooseSaveFile(this, QStringLiteral("保存为PDF"),
        ShopContext::appPath() + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"),
        QStringLiteral("PDF文件(*.pdf)|*.pdf"));
    // Cancelling the dialog is no error, so it ends without a message.
    if (pdf.isEmpty())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setDocName(QFileInfo(file).completeBaseName());
    // Draws the texts without the scanned form, through the same function as the preview.
    if (!render(&printer, *layout, false, &error)) {
        Msg::warning(QStringLiteral("快递单未能保存到“%1”：%2").arg(pdf, error));
        return false;
    }
    Msg::info(QStringLiteral("快递单已保存到“%1”。").arg(pdf));
    return true;
}

bool TFPrintExpress::modifyClick()
{
    if (CB_BillList->currentIndex() < 0) {
        Msg::warning(kNoTemplate);
        CB_BillList->setFocus();
        return false;
    }
    const QString file = templateFolder() + CB_BillList->currentText();
    if (!QFileInfo::exists(file)) {
        Msg::warning(QStringLiteral("快递单模板文件“%1”不存在，请刷新模板列表。").arg(file));
        return false;
    }
    Msg::info(QStringLiteral("如果您打印的快递单各项内容的位置没有对齐，可以使用该功能。\r\n\r\n"
                             "在打开的该快递单模板中，修改需要调整的项目的位置（单位：毫米）至满意为\r\n"
                             "止，保存退出后即可生效。"));
    // The template is read again for each print or PDF, so saved changes apply without a refresh
    // of the list.
    FileDialogs::instance()->openDocument(file);
    return true;
}

// Deletes the chosen template after a confirmation. Every way out before the removal leaves both
// the file and the list as they were.
bool TFPrintExpress::deleteClick()
{
    if (CB_BillList->currentIndex() < 0) {
        Msg::warning(QStringLiteral("请选择要删除的快递单模板！"));
        CB_BillList->setFocus();
        return false;
    }
    const QString name = CB_BillList->currentText();
    // Only a file of the folder itself is ever deleted.
    if (!Waybill::isPlainName(name)) {
        Msg::warning(QStringLiteral("“%1”不是快递单模板文件的名称，不能删除。").arg(name));
        return false;
    }
    const QString file = templateFolder() + name;
    if (!Msg::question(QStringLiteral("确定要删除快递单模板：%1？").arg(file)))
        return false;
    // Checked after the question, because the file can disappear while the dialog is open.
    if (!QFileInfo::exists(file)) {
        Msg::plain(QStringLiteral("文件不存在！"));
        return false;
    }
    if (!QFile::remove(file)) {
        Msg::warning(QStringLiteral("删除失败！"));
        return false;
    }
    // The deleted name is no longer found, so the box is left without a selection. The remembered
    // choice stays in its file; at the next start it finds no match and selects nothing.
    refreshClick();
    Msg::info(QStringLiteral("删除完成。"));
    return true;
}

// Opens the customer list and takes no result from it: in this form setSjr() is the only code that
// fills the recipient's boxes.
void TFPrintExpress::selectCustomClick()
{
    auto* list = new TFSearchPerson(this);
    FSearchPerson = list;
    list->ShowModal();
}

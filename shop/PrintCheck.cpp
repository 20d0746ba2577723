/*
 * Turns a typed amount and a picked date into the capitals a cheque needs and prints them through
 * a layout file. amountChanged() and dateChanged() run on every edit and keep the derived boxes
 * current. amountChanged() also leaves two results behind: m_refusal, which printClick() checks
 * before anything else, and m_figures, which fieldValues() hands to the layout. Printing and
 * editing the layout both start with templateFile(), which creates the working layout on first
 * need.
 */
#include "shop/PrintCheck.h"

#include "core/logic/Money.h"
#include "platform/FileDialogs.h"
#include "platform/HowSendList.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PickList.h"
#include "shop/BillPrinter.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/SaleBill.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QVBoxLayout>

QPointer<TFPrintCheck> FPrintCheck;

using namespace ShopWidgets;

namespace {

// The working copy the user may edit. kShipped is only read, as the source of the first working
// copy.
const QString kTemplate = QStringLiteral("支票模板.rmf");
const QString kShipped = QStringLiteral("primarycheck.rmf");

// The "#" target leads nowhere; the anchor is there so that a click makes the label emit
// linkActivated, which the constructor connects to the list editor.
QLabel* listLink(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(QStringLiteral("<a href=\"#\" style=\"color: blue\">%1</a>").arg(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// Fills an editable box from a list file in the application folder, so a payee or purpose that is
// not in the list can still be typed.
QComboBox* pickBox(QWidget* parent, const char* name, const QString& file)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->addItems(PickList::read(ShopContext::appPath() + file));
    // Adding items to an empty box selects the first one; clearing the text keeps that entry from
    // being printed unasked.
    c->setCurrentText(QString());
    return c;
}

} // namespace

TFPrintCheck::TFPrintCheck(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFPrintCheck"));
    setWindowTitle(QStringLiteral("打印支票"));
    FPrintCheck = this;
    const auto box = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    // The capitals boxes are writable too. fieldValues() reads them as they stand, so a correction
    // by hand is printed until the handler of the amount or the date writes the box again.
    edtXX = box("edtXX");
    edtDX = box("edtDX");
    edtDXN = box("edtDXN");
    edtDXY = box("edtDXY");
    edtDXR = box("edtDXR");
    dtpDate = new QDateEdit(Clock::today(), this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cbbSkr = pickBox(this, "cbbSkr", QStringLiteral("Checkskr.ini"));
    cbbYt = pickBox(this, "cbbYt", QStringLiteral("Checkuse.ini"));
    QLabel* skr = listLink(this, "lblSkr", QStringLiteral("收款人"));
    QLabel* yt = listLink(this, "lblYt", QStringLiteral("用途"));
    connect(skr, &QLabel::linkActivated, this, [this] {
        TFHowSendList::editComboList(this, cbbSkr, QStringLiteral("Checkskr.ini"), QStringLiteral("收款人列表"));
    });
    connect(yt, &QLabel::linkActivated, this, [this] {
        TFHowSendList::editComboList(this, cbbYt, QStringLiteral("Checkuse.ini"), QStringLiteral("用途列表"));
    });

    auto* form = new QGridLayout;
    int row = 0;
    // Places one label and a field spanning the three remaining columns, then moves on. The shared
    // row counter lets the hand-placed rows of two pairs fit in between: amount, capitals and date
    // take rows 0 to 2, year and month share row 3, the day is row 4, payee and purpose are rows 5
    // and 6.
    const auto add = [this, form, &row](QWidget* label, QWidget* field) {
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1, 1, 3);
        ++row;
    };
    add(new QLabel(QStringLiteral("金额小写"), this), edtXX);
    add(new QLabel(QStringLiteral("金额大写"), this), edtDX);
    add(new QLabel(QStringLiteral("出票日期"), this), dtpDate);
    form->addWidget(new QLabel(QStringLiteral("大写年"), this), row, 0);
    form->addWidget(edtDXN, row, 1);
    form->addWidget(new QLabel(QStringLiteral("大写月"), this), row, 2);
    form->addWidget(edtDXY, row, 3);
    ++row;
    form->addWidget(new QLabel(QStringLiteral("大写日"), this), row, 0);
    form->addWidget(edtDXR, row, 1);
    ++row;
    add(skr, cbbSkr);
    add(yt, cbbYt);
    auto* hint = new QLabel(QStringLiteral("提示：支票上每位数字的小写金额格请手工填写。"), this);
    hint->setStyleSheet(QStringLiteral("color: maroon"));
    auto* printButton = button(this, "btnPrint", QStringLiteral("准备打印"));
    auto* modifyButton = button(this, "btnModify", QStringLiteral("修改模板"));
    auto* closeButton = button(this, "btnClose", QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {printButton, modifyButton, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    connect(edtXX, &QLineEdit::textChanged, this, &TFPrintCheck::amountChanged);
    connect(dtpDate, &QDateEdit::dateChanged, this, &TFPrintCheck::dateChanged);
    connect(printButton, &QPushButton::clicked, this, &TFPrintCheck::printClick);
    connect(modifyButton, &QPushButton::clicked, this, &TFPrintCheck::modifyClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // No signal has fired since the connections were made, so both handlers run once here: the
    // date boxes get today's capitals, and m_refusal gets the verdict on the still empty amount.
    amountChanged();
    dateChanged();
}

TFPrintCheck::~TFPrintCheck()
{
    // A newer window may have taken the pointer over, and destroying the older one must not clear
    // it.
    if (FPrintCheck == this)
        FPrintCheck = nullptr;
}

// Keeps the capitals, the printed figures and the reason for a refusal in step with the typed
// amount. Every status sets or clears m_refusal, so the reason of an earlier text cannot linger.
void TFPrintCheck::amountChanged()
{
    const CheckMoney capitals = GetCheckMoney(edtXX->text());
    switch (capitals.status) {
    case CheckMoney::Status::Ok:
        edtDX->setText(capitals.text);
        // Written in this branch only. After a refusal the last good figures stay here, but
        // printClick() stops on a non-empty m_refusal before it reads them.
        m_figures = capitals.figures;
        m_refusal.clear();
        break;
    case CheckMoney::Status::NotANumber:
        // Typing on: the capitals keep the last amount that read as one.
        m_refusal = QStringLiteral("金额“%1”不是数字，请检查。").arg(edtXX->text());
        break;
    case CheckMoney::Status::TooManyDecimals:
        edtDX->clear();
        m_refusal = QStringLiteral("支票金额最多两位小数（到分），请检查。");
        break;
    case CheckMoney::Status::Negative:
        edtDX->clear();
        m_refusal = QStringLiteral("支票金额不能为负数。");
        break;
    case CheckMoney::Status::TooLarge:
        edtDX->clear();
        m_refusal = QStringLiteral("支票金额最多13位整数，请检查。");
        break;
    }
}

void TFPrintCheck::dateChanged()
{
    const QDate d = dtpDate->date();
    edtDXN->setText(GetCheckYear(d.year()));
    edtDXY->setText(GetCheckMonthDay(d.month()));
    edtDXR->setText(GetCheckMonthDay(d.day()));
}

QVariantMap TFPrintCheck::fieldValues() const
{
    const QDate d = dtpDate->date();
    // Payee and purpose go out under two names each, so a layout can place them twice, as "skr"
    // and "skr1". The date goes out in capitals from the boxes and in digits from the picker,
    // without leading zeros: the fifth of March gives "3" and "5".
    return {{QStringLiteral("dxy"), edtDXY->text()}, {QStringLiteral("dxr"), edtDXR->text()},
        {QStringLiteral("skr"), cbbSkr->currentText()}, {QStringLiteral("dxn"), edtDXN->text()},
        {QStringLiteral("rmbdx"), edtDX->text()}, {QStringLiteral("rmbxx"), m_figures},
        {QStringLiteral("yt"), cbbYt->currentText()}, {QStringLiteral("yt1"), cbbYt->currentText()},
        {QStringLiteral("skr1"), cbbSkr->currentText()}, {QStringLiteral("year"), QString::number(d.year())},
        {QStringLiteral("month"), QString::number(d.month())}, {QStringLiteral("day"), QString::number(d.day())}};
}

QString TFPrintCheck::templateFile()
{
    const QString file = ShopContext::appPath() + kTemplate;
    if (QFileInfo::exists(file))
        return file;
    // Made once from the shipped copy; an existing layout is never overwritten.
    const QString shipped = ShopContext::appPath() + kShipped;
    if (!QFileInfo::exists(shipped)) {
        Msg::plain(QStringLiteral("不存在支票模板文件：%1").arg(shipped));
        return {};
    }
    if (!QFile::copy(shipped, file)) {
        Msg::warning(QStringLiteral("无法创建支票模板文件：%1").arg(file));
        return {};
    }
    // A copy takes over the permissions of its source, so a read-only shipped file would give a
    // layout the user could not save. The owner's write permission is added to those already set.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
    return file;
}

bool TFPrintCheck::printClick()
{
    if (!m_refusal.isEmpty()) {
        Msg::warning(m_refusal);
        edtXX->setFocus();
        return false;
    }
    const QString file = templateFile();
    if (file.isEmpty())
        return false;
    QString error;
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(file, &error);
    // Two failures meet here: a file that cannot be read, explained by error, and one that reads
    // well but lists no fields, which needs a message of its own.
    if (!layout || layout->fields.isEmpty()) {
        Msg::warning(layout ? QStringLiteral("支票模板“%1”没有可打印的内容。").arg(file) : error);
        return false;
    }
    const QVariantMap values = fieldValues();
    // Starts true, so a preview that never calls the drawing function raises no printer warning.
    // When it is called more than once, the last drawing decides.
    bool drawn = true;
    // The drawing function captures locals by reference, so it must not be called after
    // printPreview() has returned. The orientation follows the layout's page: 200 by 90 mm gives
    // landscape, while a square page counts as portrait.
    FileDialogs::instance()->printPreview(
        this, QStringLiteral("支票模板"),
        [&](QPrinter* printer) {
            BillPrinter::applyPage(printer, *layout);
            drawn = BillPrinter::drawFields(printer, *layout, values, &error);
        },
        layout->pageMm.width() > layout->pageMm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!drawn)
        Msg::warning(QStringLiteral("您可能没有正确安装打印机！\n") + error);
    return drawn;
}

bool TFPrintCheck::modifyClick()
{
    const QString file = templateFile();
    if (file.isEmpty())
        return false;
    Msg::info(QStringLiteral("如果支票模板各项内容的位置没有对齐，可以使用该功能。\r\n\r\n"
                             "在打开的支票模板中，修改需要调整的内容的位置（单位：毫米）至满意为\r\n"
                             "止，保存退出后即可生效。"));
    // printClick() reads the layout afresh each time, so saved changes take effect at the next
    // print with this window still open. The result says only that the file was handed over for
    // opening.
    FileDialogs::instance()->openDocument(file);
    return true;
}

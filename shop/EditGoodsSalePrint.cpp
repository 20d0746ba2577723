// The sale entry's bill: preview, printing, F9, the page set-up, the JSON copy and the change calculator.
#include "shop/EditGoodsSale.h"

#include "core/logic/Money.h"
#include "platform/FileDialogs.h"
#include "platform/ModalPlacement.h"
#include "platform/NumberEdit.h"
#include "shop/BillPrinter.h"
#include "shop/ShopContext.h"
#include "shop/logic/RetailConfig.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QString kQuickHelp = QStringLiteral("如何快速录入销售商品.html");

} // namespace

// Both bill buttons start disabled because their handlers do nothing until the sale is saved. F9
// and BB_SavePrint share savePrintClick, so the key and the button take the same save-then-print
// path.
void TFEditGoodsSale::connectPrinting()
{
    BB_Preview->setEnabled(false);
    BB_Print->setEnabled(false);
    connect(BB_Preview, &QPushButton::clicked, this, &TFEditGoodsSale::previewClick);
    connect(BB_Print, &QPushButton::clicked, this, &TFEditGoodsSale::printClick);
    connect(BB_SavePrint, &QPushButton::clicked, this, &TFEditGoodsSale::savePrintClick);
    connect(BB_PrintSetup, &QPushButton::clicked, this, &TFEditGoodsSale::printSetupClick);
    connect(BB_QuickHelp, &QPushButton::clicked, this, &TFEditGoodsSale::quickHelpClick);
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(f9, &QShortcut::activated, this, &TFEditGoodsSale::savePrintClick);
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(copy, &QShortcut::activated, this, &TFEditGoodsSale::copyLinesClick);
}

// Takes the file of the first style slot whose name equals the text of the style box. When no slot
// matches, or the matching slot has an empty file, the name falls back to SaleBill.rmf. The path
// is joined without a separator, so appPath() has to end with one.
QString TFEditGoodsSale::billFile() const
{
    const QString app = ShopContext::appPath();
    QString file;
    for (const BillStyles::Slot& slot : BillStyles::table(app)) {
        if (slot.name == cbbStyle->currentText()) {
            file = slot.file;
            break;
        }
    }
    return app + (file.isEmpty() ? QStringLiteral("SaleBill.rmf") : file);
}

void TFEditGoodsSale::previewClick()
{
    if (m_saved)
        BillPrinter::printSale(this, billFile(), m_saleNo, BillPrinter::Output::Preview);
}

void TFEditGoodsSale::printClick()
{
    if (m_saved)
        BillPrinter::printSale(this, billFile(), m_saleNo, BillPrinter::Output::PrinterDialog);
}

// A sale that is already saved skips the save and is printed again. A new one must get through
// SaveSale first; if that refuses, nothing is printed. The sale number is read after the save, so
// a new sale is printed under the number it has by then.
void TFEditGoodsSale::savePrintClick()
{
    // The F9 shortcut fires without moving the focus, so it is taken here to make a field still
    // being edited lose it before the save reads the sale.
    BB_SavePrint->setFocus();
    if (!m_saved && !SaveSale(true))
        return;
    BillPrinter::printSale(this, billFile(), m_saleNo, BillPrinter::Output::Direct);
}

void TFEditGoodsSale::printSetupClick()
{
    BillPrinter::pageSetup(this, billFile());
}

void TFEditGoodsSale::copyLinesClick()
{
    if (m_saved)
        BillPrinter::copyLines(m_saleNo);
}

void TFEditGoodsSale::quickHelpClick()
{
    const QString file = ShopContext::appPath() + kQuickHelp;
    if (QFileInfo::exists(file))
        FileDialogs::instance()->openDocument(file);
}

// Builds the panel on the first call and reuses it afterwards, so the signal connection is made
// once. Later calls only refill the three boxes.
void TFEditGoodsSale::showChangeCalculator(double total)
{
    if (!pnlCalc) {
        pnlCalc = new QWidget(this);
        pnlCalc->setObjectName(QStringLiteral("pnlCalc"));
        QFont big = font();
        big.setPointSize(16);
        big.setBold(true);
        const auto box = [this, &big](const char* name, bool readOnly) {
            auto* e = new NumberEdit(pnlCalc);
            e->setObjectName(QString::fromLatin1(name));
            e->setMoney();
            e->setReadOnly(readOnly);
            e->setFont(big);
            return e;
        };
        edtCalcDue = box("edtCalcDue", true);
        edtCalcPaid = box("edtCalcPaid", false);
        edtCalcChange = box("edtCalcChange", true);
        auto* row = new QHBoxLayout(pnlCalc);
        row->setContentsMargins(0, 0, 0, 0);
        // The boxes must exist before this list is built, since it copies their pointers. The
        // first entry has a null box and so adds only the caption.
        for (const auto& [label, edit] : {std::pair {QStringLiteral("计算器："), static_cast<NumberEdit*>(nullptr)},
                 {QStringLiteral("应收"), edtCalcDue}, {QStringLiteral("收款"), edtCalcPaid},
                 {QStringLiteral("找零"), edtCalcChange}}) {
            auto* l = new QLabel(label, pnlCalc);
            l->setFont(big);
            row->addWidget(l);
            if (edit)
                row->addWidget(edit);
        }
        row->addStretch();
        // Just above the buttons at the bottom.
        if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()))
            layout->insertWidget(layout->count() - 1, pnlCalc);
        // Change is paid minus due: 100 paid on 87.50 gives 12.50, and the result stays negative
        // while too little is entered.
        connect(edtCalcPaid, &QLineEdit::textChanged, this, [this] {
            edtCalcChange->setValue(SSWR(edtCalcPaid->number() - edtCalcDue->number()));
        });
    }
    // The window grows by the panel's height, as far as the screen has room; the lines give up the rest.
    if (!pnlCalc->isVisible()) {
        resize(width(), height() + 48);
        ModalPlacement::keepOnScreen(this);
    }
    // The due amount goes in first because clearing the paid box can trigger the handler that
    // reads it. The change is then set directly, as an already empty paid box emits no signal; a
    // total of 87.50 starts at -87.50.
    edtCalcDue->setValue(SSWR(total));
    edtCalcPaid->setValue(QVariant());
    edtCalcChange->setValue(SSWR(-total));
    pnlCalc->show();
}

/*
 * Lets the user name the bill styles and pick templates for those that aren't fixed. The
 * constructor fills the rows with the built-in styles and then lays the saved file over them.
 * saveClick checks all rows before it writes anything, and the form closes with OK only after a
 * successful write. Rows are addressed by the same index in the name boxes, the template boxes and
 * the lists of BillStyles.
 */
#include "shop/BillStyle.h"

#include "shop/ShopContext.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleBill.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the constructor to the newest form, and null again once that form is destroyed.
QPointer<TFBillStyle> FBillStyle;

TFBillStyle::TFBillStyle(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFBillStyle"));
    setWindowTitle(QStringLiteral("报表文件样式名称与文件"));
    FBillStyle = this;
    const QString app = ShopContext::appPath();
    const QList<BillStyles::Slot> builtIn = BillStyles::builtIn();
    // The templates the last two styles may use: the bill layouts of the folder but those of other windows (a
    // cheque's layout is none).
    QStringList templates;
    // Written in lower case because the file names are lowered before the comparison.
    const QStringList others = {QStringLiteral("buybill.rmf"), QStringLiteral("customsalesum.rmf"),
        QStringLiteral("goodssalesum.rmf")};
    for (const QString& file : QDir(app).entryList({QStringLiteral("*.rmf")}, QDir::Files)) {
        if (!others.contains(file.toLower()) && SaleBill::isBillLayout(app + file))
            templates << file;
    }
    // An ordinary entry that is sorted in among the files. Since its text isn't empty, saveClick
    // asks for a name in a row that has it selected.
    templates << QStringLiteral("无");
    templates.sort();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("样式名称"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("报表文件"), this), 0, 2);
    for (int i = 0; i < BillStyles::kSlots; ++i) {
        m_names[i] = new QLineEdit(this);
        m_names[i]->setObjectName(QStringLiteral("edt%1").arg(i + 1));
        m_files[i] = new QComboBox(this);
        m_files[i]->setObjectName(QStringLiteral("cbb%1").arg(i + 1));
        // Fixed rows show their built-in template in a disabled box; only their name can be
        // edited.
        if (i < BillStyles::kFixedSlots) {
            m_names[i]->setText(builtIn.at(i).name);
            m_files[i]->addItem(builtIn.at(i).file);
            m_files[i]->setEnabled(false);
        } else {
            m_files[i]->addItems(templates);
            // Nothing is selected at first. The empty text this gives marks the row as unused for
            // saveClick.
            m_files[i]->setCurrentIndex(-1);
        }
        grid->addWidget(new QLabel(QString::number(i + 1), this), i + 1, 0);
        grid->addWidget(m_names[i], i + 1, 1);
        grid->addWidget(m_files[i], i + 1, 2);
    }
    // The path and the name are simply joined, so appPath has to end with a separator.
    if (QFileInfo::exists(app + BillStyles::kFileName)) {
        const QList<BillStyles::Slot> file = BillStyles::fromFile(app);
        for (int i = 0; i < BillStyles::kSlots; ++i) {
            QString name = file.at(i).name;
            // The sixth row gets a default name when the file has none, and the next save writes
            // it.
            if (i == 5 && name.isEmpty())
                name = QStringLiteral("小票2");
            m_names[i]->setText(name);
            // A template that is no longer in the list is not found, and the resulting -1 leaves
            // the box empty.
            if (i >= BillStyles::kFixedSlots)
                m_files[i]->setCurrentIndex(m_files[i]->findText(file.at(i).file));
        }
    }

    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // A refused or failed save keeps the form open with everything the user typed.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (saveClick())
            setModalResult(mrOk);
    });
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

bool TFBillStyle::saveClick()
{
    // Answers false so that a check can warn, move the focus and leave in one statement.
    const auto refuse = [this](int row, const QString& message) {
        Msg::warning(message);
        m_names[row]->setFocus();
        return false;
    };
    for (int i = 0; i < BillStyles::kSlots; ++i) {
        // A row with a template needs a name, but a name without a template passes.
        const bool required = i < BillStyles::kFixedSlots || !m_files[i]->currentText().isEmpty();
        if (required && m_names[i]->text().isEmpty())
            return refuse(i, QStringLiteral("请填写样式名称！"));
    }
    // Compares each pair once and sends the focus to the later row: with the same name in rows 2
    // and 5 that is row 5. Empty names are left out, since several unused rows may have none.
    for (int i = 0; i < BillStyles::kSlots; ++i) {
        for (int j = i + 1; j < BillStyles::kSlots; ++j) {
            if (!m_names[i]->text().isEmpty() && m_names[i]->text() == m_names[j]->text())
                return refuse(j, QStringLiteral("样式名称重复！"));
        }
    }
    QList<BillStyles::Slot> styles;
    // Every row is added, used or not, so that the position in the list remains the slot number.
    for (int i = 0; i < BillStyles::kSlots; ++i)
        styles.append({m_names[i]->text(), m_files[i]->currentText()});
    QString error;
    if (!BillStyles::write(ShopContext::appPath(), styles, &error)) {
        Msg::error(error);
        return false;
    }
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

/*
 * Edits one expense item, either blank or loaded by id, and stores it through Expenses. An id of 0
 * marks an item not stored yet; loading or saving replaces it, and the add button sets it back to
 * 0. Construction finishes with the blank state, so EditState has to follow it to show an existing
 * item. Closing reports cancel unless a save has succeeded.
 */
#include "shop/EditPayoutName.h"

#include "platform/NumberEdit.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Expenses.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditPayoutName> FEditPayoutName;

using ShopWidgets::button;

TFEditPayoutName::TFEditPayoutName(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditPayoutName"));
    setWindowTitle(QStringLiteral("支出项目名称编辑"));
    FEditPayoutName = this;
    // Makes a text box with a length limit in which Enter moves to the next field.
    const auto line = [this](const char* name, int length) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(length);
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        return e;
    };
    edtPayoutNo = line("edtPayoutNo", 10);
    edtPayoutName = line("edtPayoutName", 100);
    // Created between the name and the remark because Qt's default tab order follows creation
    // order, and focusNextChild walks that order. As a NumberEdit it cannot come from the helper,
    // so its Enter key is connected separately.
    edtMoney = new NumberEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setMoney();
    connect(edtMoney, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    edtMemo = line("edtMemo", 255);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编号"), edtPayoutNo);
    form->addRow(QStringLiteral("项目名称"), edtPayoutName);
    form->addRow(QStringLiteral("默认金额"), edtMoney);
    form->addRow(QStringLiteral("备注"), edtMemo);
    BB_Append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    auto* save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BB_Append, save, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BB_Append, &QPushButton::clicked, this, &TFEditPayoutName::BB_appendClick);
    connect(save, &QPushButton::clicked, this, &TFEditPayoutName::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Clears the fields and puts the focus on the number box, so it has to come after they are all
    // created.
    BB_appendClick();
}

TFEditPayoutName::~TFEditPayoutName()
{
    // Leaves the global pointer alone when a later window has already replaced this one in it.
    if (FEditPayoutName == this)
        FEditPayoutName = nullptr;
}

void TFEditPayoutName::BB_appendClick()
{
    m_id = 0;
    for (QLineEdit* e : {edtPayoutNo, edtPayoutName, edtMemo})
        e->clear();
    edtMoney->setValue(QVariant());
    edtPayoutNo->setFocus();
}

// Returns before touching the fields when the item cannot be loaded. Otherwise the window holds
// the stored id, which makes the next save apply to this item.
bool TFEditPayoutName::EditState(int userTableId)
{
    const std::optional<Expenses::Item> item = Expenses::loadItem(ShopContext::db(), userTableId);
    if (!item)
        return false;
    m_id = item->id;
    edtPayoutNo->setText(item->no);
    edtPayoutName->setText(item->name);
    edtMoney->setValue(item->money);
    edtMemo->setText(item->memo);
    // With the button hidden, the id of the opened item cannot be reset to 0 by a click.
    BB_Append->setVisible(false);
    return true;
}

bool TFEditPayoutName::saveClick()
{
    // A name of only spaces counts as empty. The number has no such check and may be left blank.
    if (edtPayoutName->text().trimmed().isEmpty()) {
        Msg::warning(QStringLiteral("请填写项目名称。"));
        edtPayoutName->setFocus();
        return false;
    }
    // refuse() answers true when the amount is not accepted, and the save stops before anything is
    // written.
    if (LimitBoxes::refuse({{edtMoney, QStringLiteral("默认金额")}}))
        return false;
    Expenses::Item item;
    item.id = m_id;
    // Number and name are stored without surrounding spaces, so " 12 " becomes "12", while the
    // remark is stored as typed.
    item.no = edtPayoutNo->text().trimmed();
    item.name = edtPayoutName->text().trimmed();
    item.money = edtMoney->value();
    item.memo = edtMemo->text();
    QString error;
    const int id = Expenses::saveItem(ShopContext::db(), item, &error);
    // On failure the id and the close result stay unchanged, so the user can correct the input and
    // save again.
    if (id == 0) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。")
            + (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
        return false;
    }
    m_id = id;
    // Set before the modal result so that closeResult() already reports success when the window
    // closes.
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}

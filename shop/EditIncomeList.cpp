/*
 * Lets the user enter or change one record of other income and writes it through Expenses. The
 * record id ties the methods together: 0 stands for a new record, EditState replaces it with a
 * loaded one, and saveClick hands it to the save and keeps the id that comes back. The constructor
 * ends in the blank state, so a caller that wants an existing record calls EditState afterwards.
 * The close result stays at cancel until a save succeeds.
 */
#include "shop/EditIncomeList.h"

#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "shop/LimitBoxes.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Expenses.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditIncomeList> FEditIncomeList;

using ShopWidgets::button;

TFEditIncomeList::TFEditIncomeList(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditIncomeList"));
    setWindowTitle(QStringLiteral("其它收入登记"));
    // The global pointer follows the window constructed last.
    FEditIncomeList = this;
    dtpDate = new DateTimeBox(this, DateTimeBox::Mode::Date);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    edtIncomeName = new QLineEdit(this);
    edtIncomeName->setObjectName(QStringLiteral("edtIncomeName"));
    edtIncomeName->setMaxLength(100);
    edtMoney = new NumberEdit(this);
    edtMoney->setObjectName(QStringLiteral("edtMoney"));
    edtMoney->setMoney();
    edtMemo = new QPlainTextEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    edtMemo->setTabChangesFocus(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("收入日期"), dtpDate);
    form->addRow(QStringLiteral("收入项目"), edtIncomeName);
    form->addRow(QStringLiteral("收入金额"), edtMoney);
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
    connect(BB_Append, &QPushButton::clicked, this, &TFEditIncomeList::BB_appendClick);
    connect(save, &QPushButton::clicked, this, &TFEditIncomeList::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Enter moves on to the next field in these three boxes. The remark is left out because Enter
    // starts a new line there; Tab leaves it instead.
    for (QLineEdit* e : {dtpDate->lineEdit(), edtIncomeName, static_cast<QLineEdit*>(edtMoney)})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    // Runs last because it writes to the fields created above.
    BB_appendClick();
}

TFEditIncomeList::~TFEditIncomeList()
{
    // A newer window may have taken over the global pointer, so it is cleared only while it still
    // points here.
    if (FEditIncomeList == this)
        FEditIncomeList = nullptr;
}

void TFEditIncomeList::BB_appendClick()
{
    m_id = 0;
    dtpDate->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));
    edtIncomeName->clear();
    // An invalid variant empties the box, so a new record does not start with an amount already
    // filled in.
    edtMoney->setValue(QVariant());
    edtMemo->clear();
}

// The record is loaded before anything is changed, so when it is not found the fields and the id
// stay as they were.
bool TFEditIncomeList::EditState(int userTableId)
{
    const std::optional<Expenses::Income> income = Expenses::loadIncome(ShopContext::db(), userTableId);
    if (!income)
        return false;
    m_id = income->id;
    dtpDate->setDateTime(QDateTime(income->date, QTime(0, 0)));
    edtIncomeName->setText(income->name);
    edtMoney->setValue(income->money);
    edtMemo->setPlainText(income->memo);
    // Hidden so that an opened record cannot be turned into a blank new one in the same window.
    BB_Append->setVisible(false);
    return true;
}

// Checks the name first, then the amount, and writes only when both pass. Each false return leaves
// the window open with the input intact.
bool TFEditIncomeList::saveClick()
{
    const QString name = edtIncomeName->text().trimmed();
    if (name.isEmpty()) {
        Msg::warning(QStringLiteral("请填写收入项目。"));
        edtIncomeName->setFocus();
        return false;
    }
    if (LimitBoxes::refuse({{edtMoney, QStringLiteral("收入金额")}}))
        return false;
    Expenses::Income income;
    income.id = m_id;
    // An empty or unreadable date is replaced by today instead of being refused.
    income.date = dtpDate->dateTime().isValid() ? dtpDate->dateTime().date() : Clock::today();
    income.name = name;
    income.money = edtMoney->number();
    income.memo = edtMemo->toPlainText();
    QString error;
    const int id = Expenses::saveIncome(ShopContext::db(), income, &error);
    // An id of 0 signals failure; the error text is added on its own line only when there is one.
    if (id == 0) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。")
            + (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
        return false;
    }
    // Keeping the returned id means another save from this window names the stored record instead
    // of passing 0 again.
    m_id = id;
    m_result = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}

/*
 * Builds a tabbed form whose line edits are keyed by provider column name, and moves one
 * provider's values between those boxes and the database. The constructor looks up each name in
 * Providers::columns() for its label and length; EditState fills the boxes by the same keys, and
 * saveClick collects them again. The current id ties the steps together: zero means nothing is on
 * file yet, and loading or saving sets it, which also enables the purchases button.
 */
#include "shop/EditProvider.h"

#include "shop/ManGoodsBuy.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"
#include "shop/logic/Providers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

// Points at the window built last; a later window replaces the pointer while an earlier one may
// still be open.
QPointer<TFEditProvider> FEditProvider;

namespace {

// The editor's order of the columns, grouped as the form shows them.
const char* const kMain[] = {"GProviderNo", "GProviderName", "GProviderAdd", "GWhatSale", "GProviderLink", "GTel",
    "GMobileNo", "GFax", "GEmail", "GWeb"};
const char* const kCompany[] = {"StrDef2", "GOpenBank", "GBankID", "GRateID"};
// These names have to match the column table letter for letter, as the lookup is case-sensitive:
// GbankName has a small b, GBankID a capital one.
const char* const kPersonal[] = {"GbankName", "StrDef1", "GbankCard"};

// Linear search, null when no column has the name. addFields uses the result directly, so every
// name in the three lists above must exist in Providers::columns().
const Providers::Column* columnNamed(const QString& name)
{
    for (const Providers::Column& c : Providers::columns()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

} // namespace

TFEditProvider::TFEditProvider(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditProvider"));
    setWindowTitle(QStringLiteral("编辑供应商信息"));
    FEditProvider = this;
    // Creates one labelled box per name and files it in m_fields under the column name, which is
    // how loading and saving find it. GTel, for example, becomes a box with the object name
    // edtGTel.
    const auto addFields = [this](QFormLayout* form, QWidget* parent, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const Providers::Column* c = columnNamed(QString::fromLatin1(n));
            auto* e = new QLineEdit(parent);
            e->setObjectName(QStringLiteral("edt") + c->name);
            e->setMaxLength(c->maxLength);
            e->installEventFilter(this);
            m_fields.insert(c->name, e);
            form->addRow(c->label, e);
        }
    };
    auto* basic = new QWidget(this);
    auto* basicLayout = new QVBoxLayout(basic);
    auto* mainForm = new QFormLayout;
    // The elements are spelled out one by one, so a name added to an array appears in the form
    // only once its index is added here too.
    addFields(mainForm, basic,
        {kMain[0], kMain[1], kMain[2], kMain[3], kMain[4], kMain[5], kMain[6], kMain[7], kMain[8], kMain[9]});
    basicLayout->addLayout(mainForm);
    auto* company = new QGroupBox(QStringLiteral("公司账号"), basic);
    auto* companyForm = new QFormLayout(company);
    addFields(companyForm, company, {kCompany[0], kCompany[1], kCompany[2], kCompany[3]});
    auto* personal = new QGroupBox(QStringLiteral("个人账号"), basic);
    auto* personalForm = new QFormLayout(personal);
    addFields(personalForm, personal, {kPersonal[0], kPersonal[1], kPersonal[2]});
    auto* accounts = new QHBoxLayout;
    accounts->addWidget(company);
    accounts->addWidget(personal);
    basicLayout->addLayout(accounts);

    auto* remarkPage = new QWidget(this);
    auto* remarkLayout = new QVBoxLayout(remarkPage);
    remarkLayout->addWidget(
        new QLabel(QStringLiteral("备注记事（不超过%1字）").arg(Providers::kRemarkLength), remarkPage));
    memRemark = new QPlainTextEdit(remarkPage);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    remarkLayout->addWidget(memRemark);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pgcProvider"));
    tabs->addTab(basic, QStringLiteral("基本信息"));
    tabs->addTab(remarkPage, QStringLiteral("备注"));

    using ShopWidgets::button;
    BB_Append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    BB_Save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    BB_Purchases = button(this, "BB_Purchases", QStringLiteral("该供应商的供应记录"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BB_Purchases);
    buttons->addStretch();
    for (QPushButton* b : {BB_Append, BB_Save, closeButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // Purchases are looked up by id, and a fresh window has none.
    BB_Purchases->setEnabled(false);

    resize(760, 560);
    connect(BB_Append, &QPushButton::clicked, this, &TFEditProvider::appendClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditProvider::saveClick);
    connect(BB_Purchases, &QPushButton::clicked, this, &TFEditProvider::purchasesClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

TFEditProvider::~TFEditProvider()
{
    // A newer window may have taken over the pointer, and it must stay registered when this older
    // one goes.
    if (FEditProvider == this)
        FEditProvider = nullptr;
}

bool TFEditProvider::EditState(const QString& sKeyId)
{
    QString error;
    // Text that is no number turns into id 0 here.
    const std::optional<Providers::Provider> p = Providers::load(ShopContext::db(), sKeyId.toInt(), &error);
    if (!p) {
        // An empty error text means that the load itself did not fail, so the provider is reported
        // as gone.
        Msg::warning(error.isEmpty() ? QStringLiteral("该供应商已经不存在。") : error);
        return false;
    }
    // Set only after a successful load, so a failed call leaves the id and the boxes as they were.
    m_id = p->id;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        it.value()->setText(p->values.value(it.key()).toString());
    memRemark->setPlainText(p->values.value(QStringLiteral("GRemark")).toString());
    BB_Append->hide();
    BB_Purchases->setEnabled(true);
    return true;
}

void TFEditProvider::appendClick()
{
    // With the id back at zero, the next save no longer refers to the provider shown before.
    // m_result stays, so an earlier save still counts when the window closes.
    m_id = 0;
    for (QLineEdit* e : std::as_const(m_fields))
        e->clear();
    memRemark->clear();
    BB_Purchases->setEnabled(false);
    m_fields.value(QStringLiteral("GProviderNo"))->setFocus();
}

bool TFEditProvider::saveClick()
{
    Providers::Provider p;
    p.id = m_id;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        p.values.insert(it.key(), it.value()->text());
    p.values.insert(QStringLiteral("GRemark"), memRemark->toPlainText());
    QString error;
    if (!Providers::save(ShopContext::db(), p, &error)) {
        Msg::error(QStringLiteral("无法保存供应商信息。\n\r\n\r保存出错：") + error);
        return false;
    }
    // Keeps the id that the record has after the save, so that saving again addresses the same
    // provider.
    m_id = p.id;
    // Returned by closeResult from now on, even if a later save fails.
    m_result = mrOk;
    BB_Purchases->setEnabled(true);
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

void TFEditProvider::purchasesClick()
{
    // The button is disabled without an id, but this method is public and can be called directly.
    if (m_id <= 0)
        return;
    auto* list = new TFManGoodsBuy(this);
    list->setProviderID(QString::number(m_id));
    // The title takes the name from the box, which may hold edits that are not saved yet.
    list->setWindowTitle(QStringLiteral("供应商：") + m_fields.value(QStringLiteral("GProviderName"))->text()
        + QStringLiteral(" 的供应记录"));
    list->ShowModal();
}

bool TFEditProvider::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves on to the next box (the memo takes its Enter).
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Consumes the key, so the box itself never handles Enter.
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

/*
 * Lets the user enter a new customer in a small dialog and stores him through CustomerSave. The
 * constructor only builds the controls, so AppendUser has to be called before the dialog is used:
 * it binds and fills the directory tree and resets the id. The save button runs saveClick, and the
 * dialog ends with mrOk only if that succeeds; the caller then takes the new id from customid.
 */
#include "shop/AppendSimpleUser.h"

#include "core/MainUnit.h"
#include "core/logic/MainDefaults.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerRecord.h"
#include "customers/logic/CustomerSave.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "shop/ShopContext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFAppendSimpleUser::TFAppendSimpleUser(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFAppendSimpleUser"));
    setWindowTitle(QStringLiteral("录入新客户"));
    tvClass = new DbTreeView(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    const auto line = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtName = line("edtName");
    edtName->setMaxLength(80);
    cbbSex = new QComboBox(this);
    cbbSex->setObjectName(QStringLiteral("cbbSex"));
    cbbSex->addItems({QStringLiteral("女"), QStringLiteral("男"), QStringLiteral("未知")});
    // No entry is chosen at first, so currentText is empty. A user who skips the field stores an
    // empty text and not the first entry of the list.
    cbbSex->setCurrentIndex(-1);
    edtCompany = line("edtCompany");
    edtCompany->setMaxLength(250);
    edtAddress = line("edtAddress");
    edtAddress->setMaxLength(250);
    edtMobile = line("edtMobile");
    edtMobile->setMaxLength(30);
    edtTel = line("edtTel");
    edtTel->setMaxLength(250);
    edtTel->setToolTip(QStringLiteral("可以填写多个电话号码和手机号，中间空格或者分号或者逗号分割即可。"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), edtName);
    form->addRow(QStringLiteral("性别"), cbbSex);
    form->addRow(QStringLiteral("单位名称"), edtCompany);
    form->addRow(QStringLiteral("单位地址"), edtAddress);
    form->addRow(QStringLiteral("手机"), edtMobile);
    form->addRow(QStringLiteral("联系电话"), edtTel);
    auto* save = new QPushButton(QStringLiteral("确定(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* fields = new QVBoxLayout;
    fields->addLayout(form);
    fields->addStretch();
    fields->addLayout(buttons);
    auto* body = new QHBoxLayout(this);
    auto* tree = new QVBoxLayout;
    tree->addWidget(new QLabel(QStringLiteral("所属目录"), this));
    tree->addWidget(tvClass, 1);
    body->addLayout(tree, 1);
    body->addLayout(fields, 2);
    resize(620, 360);

    // A refused save leaves the dialog open with its entries, so the user can correct them and try
    // again.
    connect(save, &QPushButton::clicked, this, [this] {
        if (saveClick())
            setModalResult(mrOk);
    });
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFAppendSimpleUser::~TFAppendSimpleUser() = default;

void TFAppendSimpleUser::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next field, as in the other editors.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is used up here and does not reach FormBase, so Enter in a field has no further
        // effect.
        focusNextChild();
        return;
    }
    FormBase::keyPressEvent(event);
}

void TFAppendSimpleUser::AppendUser()
{
    // The tree needs its database and layout before it can load, and its items must exist before a
    // default directory can be selected.
    tvClass->bind(ShopContext::db(), Directories::treeLayout());
    tvClass->reload(Directories::sortByName(ShopContext::appPath()));
    tvClass->expandAll();
    // Clears the selection, so that without a default directory the user has to pick one himself.
    tvClass->setCurrentItem(nullptr);
    MainDefaults::Directory directory;
    switch (MainDefaults::readDefaultClass(
        ShopContext::appPath() + QStringLiteral("nodeid.ini"), ShopContext::db(), &directory)) {
    case MainDefaults::ClassResult::Found:
        tvClass->setCurrentId(directory.classId);
        break;
    case MainDefaults::ClassResult::Unreadable:
        // An unreadable default is reported, but the dialog stays usable with no directory
        // selected.
        Msg::plain(QStringLiteral("error code:006"));
        break;
    case MainDefaults::ClassResult::None:
        break;
    }
    // Forgets the id of an earlier save, so that a cancelled entry does not hand out the previous
    // customer.
    m_customId = -1;
}

bool TFAppendSimpleUser::saveClick()
{
    const int node = tvClass->currentId();
    // A negative id means that no directory is selected. The customer is stored under this id, so
    // the save stops before a record is built.
    if (node < 0) {
        Msg::warning(QStringLiteral("请选择所属目录。"));
        tvClass->setFocus();
        return false;
    }
    CustomerRecord record;
    record.setValue(QStringLiteral("nodeId"), node);
    record.setValue(QStringLiteral("CustomName"), edtName->text());
    record.setValue(QStringLiteral("CustomSex"), cbbSex->currentText());
    record.setValue(QStringLiteral("CustomCompany"), edtCompany->text());
    record.setValue(QStringLiteral("CompanyAddress"), edtAddress->text());
    record.setValue(QStringLiteral("mobileNo"), edtMobile->text().trimmed());
    record.setValue(QStringLiteral("ContactTel"), edtTel->text());
    // The carrier is looked up from the same trimmed number that is stored, so that spaces around
    // it cannot make the two disagree.
    record.setValue(QStringLiteral("MobileType"), GetMobileCarrier(edtMobile->text().trimmed()));
    // The date is stored with the time 00:00, so customers entered on the same day carry equal
    // values.
    record.setValue(QStringLiteral("curDate"), QDateTime(Clock::today(), QTime(0, 0)));
    // Texts that are too long are refused before the database is touched, and the user gets the
    // message of the first one.
    if (const LengthFault fault = CustomerSave::firstTooLong(record); !fault.isEmpty()) {
        Msg::warning(fault.message());
        return false;
    }
    CustomerSave::Request request;
    request.today = Clock::today();
    request.directoryName = tvClass->currentText();
    // A new customer has no earlier numbers to compare with, so any number that is not blank
    // counts as changed. A field holding only spaces does not.
    request.marks.mobileChanged = !edtMobile->text().trimmed().isEmpty();
    request.marks.telChanged = !edtTel->text().trimmed().isEmpty();
    const CustomerSave::Result result = CustomerSave::save(ShopContext::db(), record, request);
    if (!result.saved) {
        Msg::error(result.error);
        return false;
    }
    // No id was put into the record above, so it can be read only after the save has succeeded.
    m_customId = record.customId();
    // The data module may be absent. The notice is then skipped, and the customer still counts as
    // saved.
    if (DM_ADOConn)
        DM_ADOConn->CustomersWritten();
    return true;
}

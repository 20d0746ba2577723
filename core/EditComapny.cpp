#include "core/EditComapny.h"

#include "core/MainUnit.h"
#include "core/logic/CompanyData.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/MessageService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditComapny> FEditComapny;

TFEditComapny::TFEditComapny(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditComapny"));
    setWindowTitle(QStringLiteral("公司名称编辑"));
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(255);
        return e;
    };
    DBE_Name = edit("DBE_Name");
    DBE_Address = edit("DBE_Address");
    DBE_Tel = edit("DBE_Tel");
    DBE_Fax = edit("DBE_Fax");
    DBE_Email = edit("DBE_Email");
    DBM_Remark = new QPlainTextEdit(this);
    DBM_Remark->setObjectName(QStringLiteral("DBM_Remark"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("公司名称"), DBE_Name);
    form->addRow(QStringLiteral("公司地址"), DBE_Address);
    form->addRow(QStringLiteral("电话"), DBE_Tel);
    form->addRow(QStringLiteral("传真"), DBE_Fax);
    form->addRow(QStringLiteral("电子邮件"), DBE_Email);
    form->addRow(QStringLiteral("备注"), DBM_Remark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, 320);

    QString error;
    if (const auto company = CompanyData::read(DM_ADOConn->ADOConn(), &error)) {
        DBE_Name->setText(company->name);
        DBE_Address->setText(company->address);
        DBE_Tel->setText(company->tel);
        DBE_Fax->setText(company->fax);
        DBE_Email->setText(company->email);
        DBM_Remark->setPlainText(company->remark);
    } else {
        Msg::error(error);
    }

    connect(BB_Save, &QPushButton::clicked, this, &TFEditComapny::save);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFEditComapny::~TFEditComapny() = default;

bool TFEditComapny::save()
{
    const CompanyData::Company company {DBE_Name->text(), DBE_Address->text(), DBE_Tel->text(), DBE_Fax->text(),
        DBE_Email->text(), DBM_Remark->toPlainText()};
    QString error;
    if (!CompanyData::save(DM_ADOConn->ADOConn(), company, &error)) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。")
            + (error.isEmpty() ? QString() : QStringLiteral("\n\r") + error));
        return false;
    }
    Msg::info(QStringLiteral("保存完成！"));
    DM_ADOConn->setTitleName(company.name);
    if (FMainFrm)
        FMainFrm->setTitleText(company.name);
    setModalResult(mrOk);
    return true;
}

#include "customers/SearchField.h"

#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "customers/logic/FieldSearch.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

QPointer<TFSearchField> FSearchField;

namespace {

SqlCondition& incoming()
{
    static SqlCondition condition;
    return condition;
}

} // namespace

void TFSearchField::setGWhereOld(const QString& sqlwhere, const QVariantList& values)
{
    incoming() = {sqlwhere, values};
}

TFSearchField::TFSearchField(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSearchField"));
    setWindowTitle(QStringLiteral("自定义字段查询"));
    FSearchField = this;
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    QString error;
    const QStringList captions = DM_ADOConn ? FieldSearch::captions(DM_ADOConn->ADOConn(), &error) : QStringList(9);
    for (int i = 0; i < 9; ++i) {
        auto* label = new QLabel(captions.value(i), this);
        label->setObjectName(QStringLiteral("lblMyField%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("DB_MyField%1").arg(i + 1));
        edit->setMaxLength(255);
        label->setBuddy(edit);
        fields->addWidget(label, i % 5, (i / 5) * 2);
        fields->addWidget(edit, i % 5, (i / 5) * 2 + 1);
        lblMyField << label;
        DB_MyField << edit;
    }
    layout->addLayout(fields);

    // Both age bounds keep their own year: the labels say so.
    auto* ages = new QHBoxLayout;
    ages->addWidget(new QLabel(QStringLiteral("年龄大于等于"), this));
    edtBegin = new QLineEdit(this);
    edtBegin->setObjectName(QStringLiteral("edtBegin"));
    // Only digits go in (typed or pasted); the keys that move, delete and leave keep their work.
    edtBegin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtBegin));
    ages->addWidget(edtBegin);
    ages->addWidget(new QLabel(QStringLiteral("小于等于"), this));
    edtEnd = new QLineEdit(this);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    edtEnd->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtEnd));
    ages->addWidget(edtEnd);
    ages->addWidget(new QLabel(QStringLiteral("服务结束日期大于等于"), this));
    DE_End = new CheckedDateEdit(this);
    DE_End->setObjectName(QStringLiteral("DE_End"));
    DE_End->setDate(Clock::today());
    DE_End->setChecked(false);
    ages->addWidget(DE_End);
    layout->addLayout(ages);
    layout->addWidget(new QLabel(QStringLiteral("注：年龄查询以生日为准。"), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Query = new QPushButton(QStringLiteral("查询"), this);
    BB_Query->setObjectName(QStringLiteral("BB_Query"));
    BB_Query->setDefault(true);
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    BB_Close->setAutoDefault(false);
    buttons->addWidget(BB_Query);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);

    connect(BB_Query, &QPushButton::clicked, this, &TFSearchField::queryClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    if (!error.isEmpty())
        Msg::warning(error);
}

TFSearchField::~TFSearchField() = default;

void TFSearchField::queryClick()
{
    FieldSearchInputs in;
    for (QLineEdit* edit : std::as_const(DB_MyField))
        in.myFields << edit->text();
    in.ageFrom = edtBegin->text();
    in.ageTo = edtEnd->text();
    if (DE_End->isChecked())
        in.endFrom = DE_End->date();
    const FieldSearch::Result r = FieldSearch::build(incoming(), in, Clock::today());
    if (r.problem != FieldSearch::Problem::None) {
        Msg::warning(QStringLiteral("年龄不是数字，请检查！"));
        (r.problem == FieldSearch::Problem::AgeFrom ? edtBegin : edtEnd)->setFocus();
        return;
    }
    TFSearchPerson::setWhereField(r.condition.sql, r.condition.values);
    setModalResult(mrOk);
}

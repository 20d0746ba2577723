/*
 * Builds a small window that turns a typed number into a web search. The choice of engine is read
 * from the stored settings when the window opens and written back whenever the user switches. The
 * query button calls query(), which checks the input and opens the search address, and the window
 * closes only when that succeeds.
 */
#include "messaging/TELFrom.h"

#include "core/logic/UnitDM.h"
#include "messaging/logic/NumberLookup.h"
#include "platform/OpenAddress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QPointer<TFTELFrom> FTELFrom;

TFTELFrom::TFTELFrom(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFTELFrom"));
    setWindowTitle(QStringLiteral("电话手机来路查询"));
    edtTel = new QLineEdit(this);
    edtTel->setObjectName(QStringLiteral("edtTel"));
    edtTel->setMaxLength(100);
    rbFirst = new QRadioButton(QStringLiteral("百度"), this);
    rbFirst->setObjectName(QStringLiteral("rbFirst"));
    rbSecond = new QRadioButton(QStringLiteral("谷歌（目前不可用）"), this);
    rbSecond->setObjectName(QStringLiteral("rbSecond"));
    BB_Query = new QPushButton(QStringLiteral("查询"), this);
    BB_Query->setObjectName(QStringLiteral("BB_Query"));
    BB_Query->setDefault(true);
    auto* hint = new QLabel(QStringLiteral("说明：若查询长途电话，建议在长途区号和电话号码之间加空格或-线"), this);
    hint->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("电话或手机："), this));
    row->addWidget(edtTel, 1);
    row->addWidget(BB_Query);
    auto* engines = new QHBoxLayout;
    engines->addWidget(rbFirst);
    engines->addWidget(rbSecond);
    engines->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(engines);
    layout->addWidget(hint);

    const QString app = DM_ADOConn->getApplicationPath();
    (NumberLookup::secondEngineChosen(app) ? rbSecond : rbFirst)->setChecked(true);
    // Connected after the stored choice is set, so showing it does not write it back. The two
    // buttons exclude each other, so one connection sees both directions: choosing rbFirst reports
    // false here.
    connect(
        rbSecond, &QRadioButton::toggled, this, [app](bool second) { NumberLookup::chooseSecondEngine(app, second); });
    connect(BB_Query, &QPushButton::clicked, this, [this] {
        if (query())
            setModalResult(mrOk);
    });
    FTELFrom = this;
}

bool TFTELFrom::query()
{
    // Blanks around the number are cut first, so a field of spaces counts as empty.
    const QString number = edtTel->text().trimmed();
    if (number.isEmpty()) {
        Msg::warning(QStringLiteral("请填写电话或者手机号码！"));
        return false;
    }
    return OpenAddress::open(NumberLookup::searchUrl(number, rbSecond->isChecked()));
}

/*
 * Edits the warnings for the next-contact day: one count limit and two weekend switches. The
 * constructor reads the stored settings file into the three inputs, and saving builds a fresh
 * settings object from them and writes it to the same file. Nothing is written before the save
 * button is pressed, so closing drops the edits. The form's result stays at cancel until a write
 * has succeeded.
 */
#include "followup/SetupHis.h"

#include "followup/logic/NextContact.h"
#include "platform/logic/AppInfo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFSetupHis::TFSetupHis(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSetupHis"));
    setWindowTitle(QStringLiteral("跟踪提醒设置"));

    edtNum = new QSpinBox(this);
    edtNum->setObjectName(QStringLiteral("edtNum"));
    edtNum->setRange(0, 9999);
    chkSat = new QCheckBox(QStringLiteral("联系日期为星期六时弹出提示"), this);
    chkSat->setObjectName(QStringLiteral("chkSat"));
    chkSun = new QCheckBox(QStringLiteral("联系日期为星期天时弹出提示"), this);
    chkSun->setObjectName(QStringLiteral("chkSun"));
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    connect(save, &QPushButton::clicked, this, &TFSetupHis::BB_SaveClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    // Reading and BB_SaveClick() must name the same file through kSettingsFile, or saved values
    // would not come back the next time the form opens.
    const NextContact::Settings settings = NextContact::Settings::read(AppInfo::appFile(NextContact::kSettingsFile));
    edtNum->setValue(settings.num);
    chkSat->setChecked(settings.sat);
    chkSun->setChecked(settings.sun);

    auto* num = new QHBoxLayout;
    num->addWidget(new QLabel(QStringLiteral("联系日期当天提醒数超过"), this));
    num->addWidget(edtNum);
    num->addWidget(new QLabel(QStringLiteral("条时录入时弹出提示（0为不提示）"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(num);
    layout->addWidget(chkSat);
    layout->addWidget(chkSun);
    layout->addLayout(buttons);
}

TFSetupHis::~TFSetupHis() = default;

void TFSetupHis::BB_SaveClick()
{
    NextContact::Settings settings;
    settings.num = edtNum->value();
    settings.sat = chkSat->isChecked();
    settings.sun = chkSun->isChecked();
    // On a failed write the form stays open with the inputs untouched, so the user can try again.
    if (!settings.write(AppInfo::appFile(NextContact::kSettingsFile))) {
        Msg::error(QStringLiteral("无法保存设置。"));
        return;
    }
    Msg::info(QStringLiteral("设置完成！"));
    // closeResult() returns m_result, so it is set before the form is told to close.
    m_result = mrOk;
    setModalResult(mrOk);
}

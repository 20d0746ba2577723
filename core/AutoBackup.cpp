#include "core/AutoBackup.h"

#include "core/MainUnit.h"
#include "core/logic/BackupSchedule.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/MessageService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QPointer<TFAutoBackup> FAutoBackup;

const QString TFAutoBackup::kSettingsFile = QStringLiteral("Autoback.ini");

TFAutoBackup::TFAutoBackup(QWidget* owner)
    : FormBase(owner)
    , m_appPath(DM_ADOConn->getApplicationPath())
{
    setObjectName(QStringLiteral("TFAutoBackup"));
    setWindowTitle(QStringLiteral("定时备份设置"));

    RB_Auto = new QRadioButton(QStringLiteral("定时备份到硬盘(建议同步到云盘)"), this);
    RB_Auto->setObjectName(QStringLiteral("RB_Auto"));
    RB_Off = new QRadioButton(QStringLiteral("关闭定时备份"), this);
    RB_Off->setObjectName(QStringLiteral("RB_Off"));
    cbbDay = new QComboBox(this);
    cbbDay->setObjectName(QStringLiteral("cbbDay"));
    cbbDay->addItems({QStringLiteral("每天"), QStringLiteral("每星期一"), QStringLiteral("每星期二"),
        QStringLiteral("每星期三"), QStringLiteral("每星期四"), QStringLiteral("每星期五"), QStringLiteral("每星期六"),
        QStringLiteral("每星期日")});
    cbbHour = new QComboBox(this);
    cbbHour->setObjectName(QStringLiteral("cbbHour"));
    for (int h = 0; h < 24; ++h)
        cbbHour->addItem(QStringLiteral("%1:00").arg(h));
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));

    auto* when = new QHBoxLayout;
    when->addSpacing(20);
    when->addWidget(cbbDay);
    when->addWidget(new QLabel(QStringLiteral("在"), this));
    when->addWidget(cbbHour);
    when->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RB_Auto);
    layout->addLayout(when);
    layout->addWidget(RB_Off);
    layout->addLayout(buttons);

    const BackupSchedule::Settings s = BackupSchedule::read(m_appPath + kSettingsFile);
    (s.isAuto ? RB_Auto : RB_Off)->setChecked(true);
    cbbDay->setCurrentIndex(s.autoDay);
    cbbHour->setCurrentIndex(s.autoTime);
    applyEnabled();

    connect(RB_Auto, &QRadioButton::toggled, this, &TFAutoBackup::applyEnabled);
    connect(BB_OK, &QPushButton::clicked, this, &TFAutoBackup::confirm);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFAutoBackup::~TFAutoBackup() = default;

void TFAutoBackup::applyEnabled()
{
    // The lists take part only while the schedule is on; off, they show the button face.
    const bool on = RB_Auto->isChecked();
    for (QComboBox* list : {cbbDay, cbbHour}) {
        list->setEnabled(on);
        QPalette p = list->palette();
        p.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
        list->setPalette(p);
    }
}

void TFAutoBackup::confirm()
{
    if (!BackupSchedule::write(
            m_appPath + kSettingsFile, RB_Auto->isChecked(), cbbDay->currentIndex(), cbbHour->currentIndex())) {
        Msg::warning(QStringLiteral("无法保存设置：") + m_appPath + kSettingsFile);
        return;
    }
    if (FMainFrm)
        FMainFrm->readBackIni();
    Msg::info(QStringLiteral("设置完成！"));
    setModalResult(mrOk);
}

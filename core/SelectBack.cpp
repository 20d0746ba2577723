#include "core/SelectBack.h"

#include "core/AutoBackup.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "platform/FileDialogs.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

QPointer<TFSelectBack> FSelectBack;

const QString TFSelectBack::kBackDirFile = QStringLiteral("BackDir.ini");

TFSelectBack::TFSelectBack(QWidget* owner)
    : FormBase(owner)
    , m_appPath(DM_ADOConn->getApplicationPath())
{
    setObjectName(QStringLiteral("TFSelectBack"));
    setWindowTitle(QStringLiteral("请选择数据库备份方式"));

    auto* kind = new QGroupBox(QStringLiteral("备份方式"), this);
    RB_HardDisk = new QRadioButton(QStringLiteral("备份到硬盘"), kind);
    RB_HardDisk->setObjectName(QStringLiteral("RB_HardDisk"));
    RB_HardDisk->setChecked(true);
    E_BackPath = new QLineEdit(kind);
    E_BackPath->setObjectName(QStringLiteral("E_BackPath"));
    E_BackPath->setReadOnly(true);
    BB_SetPath = new QPushButton(QStringLiteral("设置"), kind);
    BB_SetPath->setObjectName(QStringLiteral("BB_SetPath"));
    auto* path = new QHBoxLayout;
    path->addWidget(new QLabel(QStringLiteral("默认备份路径"), kind));
    path->addWidget(E_BackPath, 1);
    path->addWidget(BB_SetPath);
    auto* kindLayout = new QVBoxLayout(kind);
    kindLayout->addWidget(RB_HardDisk);
    kindLayout->addLayout(path);

    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    BB_Advanced = new QPushButton(QStringLiteral("高级..."), this);
    BB_Advanced->setObjectName(QStringLiteral("BB_Advanced"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BB_Advanced);
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kind);
    layout->addLayout(buttons);
    resize(480, 160);

    E_BackPath->setText(QDir::toNativeSeparators(backupFolder(m_appPath)));

    connect(BB_SetPath, &QPushButton::clicked, this, &TFSelectBack::choosePath);
    connect(BB_OK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(BB_Advanced, &QPushButton::clicked, this, [this] {
        FAutoBackup = new TFAutoBackup(this);
        FAutoBackup->ShowModal();
    });
}

TFSelectBack::~TFSelectBack() = default;

QString TFSelectBack::backupFolder(const QString& applicationPath)
{
    QFile file(applicationPath + kBackDirFile);
    QString folder;
    if (file.open(QIODevice::ReadOnly))
        folder = QString::fromUtf8(file.readAll()).trimmed();
    return folder.isEmpty() ? DM_ADOConn->getBACKDIR() : folder;
}

QString TFSelectBack::chosenFolder() const
{
    return E_BackPath->text().trimmed();
}

void TFSelectBack::choosePath()
{
    const QString folder
        = FileDialogs::instance()->getExistingDirectory(this, QStringLiteral("选择路径："), chosenFolder());
    if (folder.isEmpty())
        return;
    E_BackPath->setText(QDir::toNativeSeparators(folder));
    QSaveFile out(m_appPath + kBackDirFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(folder.toUtf8()) < 0 || !out.commit())
        Msg::warning(
            QStringLiteral("无法保存备份路径：") + FileErrors::writeFailure(out.fileName(), 0, out.errorString()));
}

bool TFSelectBack::confirm()
{
    const QString folder = chosenFolder();
    // The program's own default folder is made when missing; a folder the user chose is not (it may be a
    // drive that is not plugged in).
    if (QDir::cleanPath(folder) == QDir::cleanPath(DM_ADOConn->getBACKDIR()) && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Msg::warning(QStringLiteral("默认的备份路径不存在：") + folder + QStringLiteral("\r\n")
            + QStringLiteral("请重新设置。"));
        return false;
    }
    if (FMainFrm)
        FMainFrm->setBackFlag(1, folder);
    setModalResult(mrOk);
    return true;
}

#include "core/CheckVer.h"

#include "core/DealingScope.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "core/logic/UpdateCheck.h"
#include "platform/OpenAddress.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInformation>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

QPointer<TFCheckVer> FCheckVer;

namespace {

const QString kUpdateFolder = QStringLiteral("update");
const QString kUpdater = QStringLiteral("newupdate");

QString updateFile(const QString& name)
{
    return AppInfo::applicationPath() + kUpdateFolder + QLatin1Char('/') + name;
}

/// False only when the system knows that it is offline; without a way to tell, it is taken as online.
bool isOnline()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

TFCheckVer::TFCheckVer(QWidget* owner)
    : FormBase(owner)
    , m_fetch(new UpdateFetch(this))
    , m_base(DM_ADOConn->getHttpPath())
{
    setObjectName(QStringLiteral("TFCheckVer"));
    setWindowTitle(QStringLiteral("下载升级包"));
    UpdtMessage = new QPlainTextEdit(this);
    UpdtMessage->setObjectName(QStringLiteral("UpdtMessage"));
    UpdtMessage->setReadOnly(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    BB_Check = new QPushButton(QStringLiteral("检测新版本"), this);
    BB_Check->setObjectName(QStringLiteral("BB_Check"));
    BB_Stop = new QPushButton(QStringLiteral("停止下载"), this);
    BB_Stop->setObjectName(QStringLiteral("BB_Stop"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Check);
    buttons->addWidget(BB_Stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("提示信息："), this));
    layout->addWidget(UpdtMessage, 1);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);
    resize(520, 360);

    for (const QString& line : {QStringLiteral("您可以通过以下任意方式升级："), QString(),
             QStringLiteral("1、主界面菜单：帮助->检测新版本，进行自动下载升级"), QString(),
             QStringLiteral("2、到官网下载最新版完全安装，注：默认安装到原目录。"), QString(),
             QStringLiteral("所有方式的升级安装或者完全安装，原数据库的数据都不变。")})
        addLine(line);

    connect(BB_Check, &QPushButton::clicked, this, &TFCheckVer::checkClick);
    connect(BB_Stop, &QPushButton::clicked, this, &TFCheckVer::stopClick);
    connect(m_fetch, &UpdateFetch::progressed, this, [this](qint64 received, qint64 total) {
        ProgressBar1->setRange(0, total > 0 ? int(std::min<qint64>(total, INT_MAX)) : 0);
        ProgressBar1->setValue(int(std::min<qint64>(received, INT_MAX)));
    });
}

TFCheckVer::~TFCheckVer() = default;

void TFCheckVer::addLine(const QString& line)
{
    UpdtMessage->appendPlainText(line);
}

QStringList TFCheckVer::messages() const
{
    return UpdtMessage->toPlainText().split(QLatin1Char('\n'));
}

bool TFCheckVer::isChecking() const
{
    return !BB_Check->isEnabled();
}

void TFCheckVer::finish(bool updaterStarted)
{
    BB_Check->setEnabled(true);
    emit checkEnded(updaterStarted);
}

void TFCheckVer::checkClick()
{
    if (m_base.isEmpty()) {
        addLine(QString());
        addLine(QStringLiteral("没有设置升级服务器地址（update/updateconfig.ini 的 HttpPath），无法检测新版本。"));
        finish();
        return;
    }
    if (!isOnline()) {
        Msg::error(QStringLiteral("本机没有连接网络，请排除故障后重新启动！"));
        finish();
        return;
    }
    DoCancel = false;
    BB_Check->setEnabled(false);
    addLine(QString());
    addLine(QStringLiteral("已连接，正在检测程序版本......"));
    addLine(QStringLiteral("目前本机程序版本：") + DM_ADOConn->getVer());
    disconnect(m_fetch, &UpdateFetch::finished, this, nullptr);
    connect(m_fetch, &UpdateFetch::finished, this, &TFCheckVer::versionArrived);
    m_fetch->start(QUrl(m_base + QStringLiteral("ver.ini")));
}

void TFCheckVer::stopClick()
{
    addLine(QStringLiteral("下载中止"));
    DoCancel = true;
    m_fetch->stop();
}

void TFCheckVer::versionArrived(bool ok, const QByteArray& body, const QString& error, bool stopped)
{
    if (stopped || DoCancel)
        return finish();
    if (!ok) {
        Msg::error(QStringLiteral("请求出错：") + error);
        return finish();
    }
    // Read through the file the updater's own tools know; it never stays behind.
    const QString local = AppInfo::applicationPath() + QStringLiteral("localver.ini");
    QString version;
    {
        QSaveFile out(local);
        if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size() && out.commit())
            version = IniFile(local).readString(QStringLiteral("VersionInfo"), QStringLiteral("VersionNo")).trimmed();
        QFile::remove(local);
    }
    if (version.isEmpty()) {
        Msg::warning(QStringLiteral("升级文件不存在！"));
        return finish();
    }
    if (version == QLatin1String("0") || !UpdateCheck::isNewer(version, DM_ADOConn->getVer())) {
        addLine(QStringLiteral("服务器上的程序没有更新的版本"));
        if (version == QLatin1String("0"))
            addLine(QStringLiteral("服务器正在更新最新的版本，请稍候再升级"));
        return finish();
    }
    if (!QFileInfo(AppInfo::applicationPath() + kUpdateFolder).isDir()) {
        Msg::warning(QStringLiteral("不存在目录update"));
        return finish();
    }
    m_serverVersion = version;
    addLine(QStringLiteral("检测到了服务器上有更新的版本：") + version);
    ProgressBar1->reset();
    disconnect(m_fetch, &UpdateFetch::finished, this, nullptr);
    connect(m_fetch, &UpdateFetch::finished, this, &TFCheckVer::historyArrived);
    m_fetch->start(QUrl(m_base + QStringLiteral("history.txt")));
}

void TFCheckVer::historyArrived(bool ok, const QByteArray& body, const QString& error, bool stopped)
{
    if (stopped || DoCancel)
        return finish();
    if (!ok) {
        Msg::error(QStringLiteral("请求出错：") + error);
        return finish();
    }
    const QString history = UpdateCheck::historyExcerpt(TextCodec::decodeText(body));
    {
        DealingScope hold;
        if (!Msg::question(QStringLiteral("服务器有最新版本程序，下载并安装吗？\r\n\r\n") + history)) {
            addLine(QStringLiteral("您放弃了下载最新版本"));
            return finish();
        }
    }
    QFile::remove(updateFile(QStringLiteral("history.txt")));
    QFile::remove(updateFile(QStringLiteral("update.data")));
    addLine(QStringLiteral("开始下载升级包......"));
    IniFile config(updateFile(QStringLiteral("updateconfig.ini")));
    const QString section = QStringLiteral("UPDATE");
    if (config.readString(section, QStringLiteral("title")) != DM_ADOConn->getSOFTNAME())
        config.writeString(section, QStringLiteral("title"), DM_ADOConn->getSOFTNAME());
    if (config.readString(section, QStringLiteral("HttpPath")) != m_base)
        config.writeString(section, QStringLiteral("HttpPath"), m_base);
    if (!config.fileExists()) {
        Msg::warning(QStringLiteral("不存在配置文件！"));
        return finish();
    }
    startUpdater();
}

void TFCheckVer::startUpdater()
{
    const QString updater = updateFile(kUpdater);
    const QFileInfo info(updater);
    if (!info.isFile() || !info.isExecutable()) {
        // No updater here: the new version comes from the download page, said once the page has opened.
        if (OpenAddress::open(QUrl(m_base)))
            addLine(QStringLiteral("缺少升级组件，已打开下载页面，请下载完全版安装。"));
        else
            addLine(QStringLiteral("缺少升级组件，无法打开下载页面：") + m_base);
        return finish();
    }
    if (!QProcess::startDetached(updater, {}, info.absolutePath())) {
        Msg::warning(QStringLiteral("无法启动升级程序：") + QDir::toNativeSeparators(updater));
        return finish();
    }
    showMinimized();
    finish(true);
    // The updater replaces the program's files: the program ends now.
    if (FMainFrm)
        FMainFrm->endSession();
    else
        QCoreApplication::exit(0);
}

void TFCheckVer::checkUpdateReminder(QWidget* owner)
{
    if (!DM_ADOConn->getCANUPDATE())
        return;
    const UpdateCheck::ReminderResult r = UpdateCheck::remind(DM_ADOConn->ADOConn(), Clock::today());
    switch (r.reminder) {
    case UpdateCheck::Reminder::NoVersionRow:
        Msg::plain(QStringLiteral("版本信息错误"));
        return;
    case UpdateCheck::Reminder::DateRenewed:
    case UpdateCheck::Reminder::NotYet:
        return;
    case UpdateCheck::Reminder::Ask:
        break;
    }
    const QString question = QStringLiteral("您上次检查新版本的时间为：") + UpdateCheck::checkDateText(r.last)
        + QStringLiteral("\r\n") + QStringLiteral("距今天已有 ") + QString::number(r.days) + QStringLiteral(" 天")
        + QStringLiteral("\r\n") + QStringLiteral("现在检查新版本？");
    DealingScope hold;
    if (!Msg::question(question, QStringLiteral("检查新版本提示")))
        return;
    FCheckVer = new TFCheckVer(owner);
    FCheckVer->ShowModal();
}

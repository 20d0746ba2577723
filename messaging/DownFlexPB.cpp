#include "messaging/DownFlexPB.h"

#include "core/logic/UnitDM.h"
#include "messaging/ImportNokiaPB.h"
#include "messaging/PhoneTransferSteps.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/PhoneRecords.h"
#include "platform/logic/Clock.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFDownFlexPB> FDownFlexPB;

TFDownFlexPB::TFDownFlexPB(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFDownFlexPB"));
    setWindowTitle(QStringLiteral("下载手机通讯录"));
    FDownFlexPB = this;
    auto* group = new QGroupBox(QStringLiteral("手机类型"), this);
    rbAndroid = new QRadioButton(QStringLiteral("安卓(WIFI连接)"), group);
    rbAndroid->setObjectName(QStringLiteral("rbAndroid"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(rbAndroid);
    BB_Down = new QPushButton(QStringLiteral("开始下载"), this);
    BB_Down->setObjectName(QStringLiteral("BB_Down"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Down);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(BB_Down, &QPushButton::clicked, this, &TFDownFlexPB::downloadClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    rbAndroid->setChecked(DM_ADOConn && DM_ADOConn->getMobileType() == QStringLiteral("安卓(Wifi)") && FSmsState
        && FSmsState->GetMobileHandOk());
}

TFDownFlexPB::~TFDownFlexPB() = default;

void TFDownFlexPB::setSelectPointer(int* pSelectindex)
{
    m_select = pSelectindex;
    if (m_select)
        *m_select = -1;
}

void TFDownFlexPB::finishDownload()
{
    hide();
    if (m_select)
        *m_select = 0;
    setModalResult(mrOk);
}

void TFDownFlexPB::downloadClick()
{
    if (!rbAndroid->isChecked()) {
        Msg::warning(QStringLiteral("请选择手机类型。"));
        return;
    }
    PhoneTransferSteps::Request request;
    request.kind = PhoneLink::TransferKind::PhoneBook;
    request.command = PhoneProtocol::ServerCommand::PreparePhoneBook;
    request.foundTitle = QStringLiteral("查找到手机，正在请求下载联系人，请稍候......");
    request.refusedText = QStringLiteral("手机端拒绝了下载联系人。");
    const QString ip = PhoneTransferSteps::requestTransfer(this, request);
    if (ip.isEmpty()) {
        finishDownload();
        return;
    }
    const PhoneTransferSteps::Downloaded got = PhoneTransferSteps::download(
        this, ip, PhoneProtocol::Transfer::PhoneBookDownload, {}, QStringLiteral("正在检查手机通讯薄，请稍候......"));

    // Every record is read on its own: a bad one is counted, the others go on.
    QList<PhoneRecords::Contact> contacts;
    int bad = got.badLines;
    for (const QString& record : got.records) {
        if (const auto contact = PhoneRecords::parseContactLine(record))
            contacts << *contact;
        else
            ++bad;
    }
    const QString folder = DM_ADOConn->getApplicationPath();
    QString error;
    if (!PhoneRecords::writeContacts(folder + PhoneRecords::kPhoneBookFile, contacts, &error))
        Msg::error(error);
    if (got.result.failed()) {
        Msg::warning(got.result.failureText(QStringLiteral("下载失败：")));
        finishDownload();
        return;
    }
    if (contacts.isEmpty()) {
        Msg::info(bad > 0 ? QStringLiteral("数据格式有误！") : QStringLiteral("没有数据。"));
        finishDownload();
        return;
    }
    PhoneRecords::writePacket(folder + PhoneRecords::kPacketFile, contacts);
    // A moment for the windows before the import opens.
    QEventLoop pause;
    QTimer::singleShot(Clock::scaled(1000), &pause, &QEventLoop::quit);
    pause.exec();
    if (bad > 0)
        Msg::warning(QStringLiteral("有%1条联系人数据格式有误，没有下载。").arg(bad));

    auto* import = new TFImportNokiaPB(this);
    FImportNokiaPB = import;
    import->setContacts(contacts);
    import->SetAndroidPB();
    import->ShowModal();
    finishDownload();
}

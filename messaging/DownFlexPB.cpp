/*
 * Downloads a phone's contacts over the local network and passes them to the import window. One
 * click runs the whole sequence: request the transfer, receive the records, parse them, save them
 * to files and open the import modally. Once a phone kind is chosen, each way out of the sequence
 * calls finishDownload, and a new early return has to do so too.
 */
#include "messaging/DownFlexPB.h"

#include "core/logic/UnitDM.h"
#include "messaging/ImportNokiaPB.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/PhoneRecords.h"
#include "platform/logic/Clock.h"

#include <QEventLoop>
#include <QRadioButton>
#include <QTimer>

// A QPointer, so it turns null by itself when the window is destroyed.
QPointer<TFDownFlexPB> FDownFlexPB;

TFDownFlexPB::TFDownFlexPB(QWidget* owner)
    : DownloadWindow(owner, QStringLiteral("TFDownFlexPB"), QStringLiteral("下载手机通讯录"),
        QStringLiteral("安卓(WIFI连接)"))
{
    FDownFlexPB = this;
    rbAndroid->setChecked(DM_ADOConn && DM_ADOConn->getMobileType() == QStringLiteral("安卓(Wifi)") && FSmsState
        && FSmsState->GetMobileHandOk());
}

TFDownFlexPB::~TFDownFlexPB() = default;

void TFDownFlexPB::downloadClick()
{
    if (!kindChosen())
        return;
    const PhoneTransferSteps::Request request = PhoneTransferSteps::phoneBookRequest();
    const QString ip = PhoneTransferSteps::requestTransfer(this, request);
    // An empty address means that the request brought no phone to download from.
    if (ip.isEmpty()) {
        finishDownload();
        return;
    }
    const PhoneTransferSteps::Downloaded got = PhoneTransferSteps::download(
        this, ip, PhoneProtocol::Transfer::PhoneBookDownload, {}, QStringLiteral("正在检查手机通讯薄，请稍候......"));

    // Every record is read on its own: a bad one is counted, the others go on.
    int bad = got.badLines;
    const QList<PhoneRecords::Contact> contacts
        = PhoneTransferSteps::parseEach(got.records, &PhoneRecords::parseContactLine, bad);
    const QString folder = DM_ADOConn->getApplicationPath();
    QString error;
    // Saved before the result is checked, so whatever arrived before a broken transfer is still
    // kept.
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
    // A local event loop instead of a sleep, so that repainting and other events go on during the
    // pause.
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

/*
 * Downloads text messages from a phone over the local network and stores them in the database. An
 * optional date range is turned into a condition for the phone, the received lines are parsed and
 * saved to a file, and the parsed messages are then written with duplicates counted apart. Failed
 * transfers and empty results stop before the database is touched. After the phone kind is chosen,
 * each exit passes through finishDownload.
 */
#include "messaging/DownFlexSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/SelectDownDate.h"
#include "messaging/logic/PhoneImports.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/PhoneRecords.h"

#include <QApplication>
#include <QRadioButton>

QPointer<TFDownFlexSms> FDownFlexSms;

TFDownFlexSms::TFDownFlexSms(QWidget* owner)
    : DownloadWindow(
        owner, QStringLiteral("TFDownFlexSms"), QStringLiteral("下载短信息"), QStringLiteral("安卓(Wifi连接)"))
{
    FDownFlexSms = this;
    rbAndroid->setChecked(true);
}

TFDownFlexSms::~TFDownFlexSms() = default;

void TFDownFlexSms::downloadClick()
{
    if (!kindChosen())
        return;
    QString where;
    QPointer<TFSelectDownDate> picker = new TFSelectDownDate(this);
    // The picker is tested again after the modal loop, because it may have been destroyed while
    // that ran. If the dialog is not confirmed, where stays empty and the download goes on with no
    // condition.
    if (picker->ShowModal() == mrOk && picker)
        where = PhoneProtocol::smsDownloadWhere(picker->beginDate(), picker->endDate());

    PhoneTransferSteps::Request request;
    request.kind = PhoneLink::TransferKind::Sms;
    request.command = PhoneProtocol::ServerCommand::PrepareSms;
    request.foundTitle = QStringLiteral("查找到手机，正在请求下载短信息，请稍候......");
    request.refusedText = QStringLiteral("手机端拒绝了下载短信息。");
    const QString ip = PhoneTransferSteps::requestTransfer(this, request);
    if (ip.isEmpty()) {
        finishDownload();
        return;
    }
    const PhoneTransferSteps::Downloaded got = PhoneTransferSteps::download(
        this, ip, PhoneProtocol::Transfer::SmsDownload, where, QStringLiteral("正在检查手机短信息，请稍候......"));

    // Unreadable lines from the transfer and from parsing are added up here; they do not stop the
    // good ones.
    int bad = got.badLines;
    const QList<PhoneRecords::SmsRecord> records
        = PhoneTransferSteps::parseEach(got.records, &PhoneRecords::parseSmsLine, bad);
    const QString folder = DM_ADOConn->getApplicationPath();
    QString error;
    // The file is written even when the transfer failed, so it holds the records received up to
    // that point.
    if (!PhoneRecords::writeMessages(folder + PhoneRecords::kMessagesFile, records, &error))
        Msg::error(error);
    if (got.result.failed()) {
        Msg::warning(got.result.failureText(QStringLiteral("下载失败：")));
        finishDownload();
        return;
    }
    if (records.isEmpty()) {
        Msg::info(bad > 0 ? QStringLiteral("数据格式有误！") : QStringLiteral("没有数据！"));
        finishDownload();
        return;
    }

    QList<PhoneImports::Message> messages;
    // Only sender, time and text go on to the import, in the order of the fields of Message.
    for (const PhoneRecords::SmsRecord& r : std::as_const(records))
        messages.append({r.sender, r.time, r.text});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PhoneImports::MessagesWritten written = PhoneImports::writeMessages(
        DM_ADOConn->ADOConn(), messages, PhoneNumbers::AreaCodeSet::fromFile(folder + QStringLiteral("city.xml")));
    // Every override needs its own restore. It comes before the message boxes, so they do not
    // appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    // An import can be ok as a whole and still have failed messages; the user then sees this error
    // first and the counts after it.
    if (!written.ok || written.failed > 0)
        Msg::plain(QStringLiteral("insert error:\n\r") + written.error);
    if (written.ok) {
        // With 10 lines of which 1 is unreadable, 6 are new and 3 already stored, the report gives
        // 6 and 3 and adds a line about the 1.
        QString report
            = QStringLiteral("下载完成，新短信：%1，重复短信：%2").arg(written.added).arg(written.duplicates);
        if (bad > 0)
            report += QStringLiteral("\r\n\r\n有%1条短信数据格式有误，没有保存。").arg(bad);
        Msg::info(report);
    }
    finishDownload();
}

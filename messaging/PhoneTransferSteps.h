#pragma once

#include "messaging/logic/PhoneLink.h"
#include "messaging/logic/PhoneTransfers.h"
#include "platform/FormBase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPushButton;
class QRadioButton;
class QWidget;

/**
 * The steps every transfer window takes with a phone on the network, each under the progress window with its
 * cancel button: finding a phone (the hello), asking it to prepare a transfer, and running the download or the
 * upload. Refusals are shown here; a cancel ends silently.
 */
namespace PhoneTransferSteps {

/** What asking for a transfer needs. */
struct Request
{
    PhoneLink::TransferKind kind = PhoneLink::TransferKind::PhoneBook;
    int command = 6; // the UDP command that announces it
    QString foundTitle; // "查找到手机，正在请求下载联系人，请稍候......"
    QString refusedText; // "手机端拒绝了下载联系人。"
    int leastWaits = 10; // 100 ms steps waited before the hello's answer counts
    int mostPolls = 30; // 100 ms steps then waited for it
};

/// The request of the phone's contacts (UDP command 6).
Request phoneBookRequest();

/// The hello and the announcement; the address of the phone that is ready, or empty (the reason shown unless the
/// user cancelled).
QString requestTransfer(QWidget* owner, const Request& request);

/** A finished download. */
struct Downloaded
{
    TransferResult result;
    QStringList records;
    int badLines = 0; // lines that were no URL-encoded text
};
/// Runs a download (6, 1 or 9) with the progress window titled `title` (bar 0 to N, "i/N", cancel).
Downloaded download(QWidget* owner, const QString& ip, int transfer, const QString& where, const QString& title);

/// Runs the phone-book upload with the progress window titled `title`.
TransferResult upload(QWidget* owner, const QString& ip, const QStringList& lines, const QString& title);

/// The records that `parse` reads; each one it cannot read is counted in `bad`.
template<class Parse> auto parseEach(const QStringList& lines, Parse parse, int& bad)
{
    QList<typename decltype(parse(QString()))::value_type> records;
    for (const QString& line : lines) {
        if (auto record = parse(line))
            records << *record;
        else
            ++bad;
    }
    return records;
}

/** A download window: the phone kind (one choice), "开始下载" and "关闭(&C)"; it closes with OK once it ran. */
class DownloadWindow : public FormBase
{
    Q_OBJECT
public:
    DownloadWindow(QWidget* owner, const QString& name, const QString& title, const QString& kind);
    ~DownloadWindow() override;

    /// The opener's cell: -1 at once, the chosen phone kind (0) once a download was started.
    void setSelectPointer(int* pSelectindex);
    /// "开始下载".
    virtual void downloadClick() = 0;

    QRadioButton* rbAndroid = nullptr;
    QPushButton* BB_Down = nullptr;
    QPushButton* BB_Close = nullptr;

protected:
    /// False (with the warning) when no phone kind is chosen.
    bool kindChosen();
    void finishDownload();

private:
    int* m_select = nullptr;
};

} // namespace PhoneTransferSteps

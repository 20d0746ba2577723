/*
 * Runs the steps of a phone transfer as blocking calls that keep the windows alive through local
 * event loops. requestTransfer() shakes hands with the phone, asks for the data and returns the
 * phone's address; download() or upload() then moves the records with that address. A Progress
 * object shows each step and carries the user's cancel, and poll() does the timed waiting of the
 * request step. DownloadWindow is the dialog around it, reporting the choice through a pointer and
 * a modal result.
 */
#include "messaging/PhoneTransferSteps.h"

#include "messaging/SmsState.h"
#include "messaging/logic/PhoneProtocol.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace PhoneTransferSteps {

namespace {

// One poll lasts 100 ms before scaling, so the 200 polls for the answer to a request make 20
// seconds.
constexpr int kStepMs = 100;
constexpr int kRequestPolls = 200;
// There is no known end while waiting for the phone, so the bar just runs from 0 to 20 and starts
// over.
constexpr int kHandBar = 20;

/** The progress window of a step: shown over the owner, modal, cancel enabled. */
class Progress
{
public:
    Progress(QWidget* owner, const QString& title, int maximum)
        : m_window(new TfrmShowProgress(owner))
    {
        m_window->setWindowModality(Qt::ApplicationModal);
        m_window->STtitle->setText(title);
        m_window->PB_status->setRange(0, maximum);
        m_window->Bcancel->setEnabled(true);
        m_window->show();
    }
    ~Progress()
    {
        // Hidden now: its deletion waits for the loop it was made in, and the boxes and windows that follow run
        // loops of their own.
        if (m_window) {
            m_window->hide();
            m_window->deleteLater();
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    TfrmShowProgress* window() const { return m_window; }
    // A window that is gone counts as cancelled, so a wait cannot go on without a way to stop it.
    bool cancelled() const { return !m_window || m_window->getIsCancel(); }
    void setTitle(const QString& title)
    {
        if (m_window)
            m_window->STtitle->setText(title);
    }
    void step(int value, int maximum)
    {
        if (!m_window)
            return;
        // A maximum of 0 would turn the bar into Qt's busy indicator, so it is at least 1, and the
        // value is capped to it: step(5, 0) shows 1 of 1, step(3, 10) shows 3 of 10.
        m_window->PB_status->setMaximum(qMax(maximum, 1));
        m_window->PB_status->setValue(qMin(value, m_window->PB_status->maximum()));
    }

private:
    // The owner may delete the window while a local loop runs; the QPointer then turns null, which
    // the methods test for.
    QPointer<TfrmShowProgress> m_window;
};

enum class Wait { Done, Cancelled, TimedOut };

// Polls every 100 ms (scaled), keeping the windows alive, until `done` holds, the user cancels or `polls` ran out.
Wait poll(Progress& progress, int polls, const std::function<bool(int step)>& done)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(Clock::scaled(kStepMs));
    int steps = 0;
    // This stands unless a tick changes it, so running out of polls only has to leave the loop.
    Wait result = Wait::TimedOut;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        ++steps;
        // The order matters. A cancel wins over a result that arrives in the same tick, and `done`
        // is still asked in the last tick before the time is up: with 200 polls, success at step
        // 200 counts as Done.
        if (progress.cancelled()) {
            result = Wait::Cancelled;
            loop.quit();
        } else if (done(steps)) {
            result = Wait::Done;
            loop.quit();
        } else if (steps >= polls) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return result;
}

} // namespace

Request phoneBookRequest()
{
    // The fields not set here, among them leastWaits and mostPolls, keep the defaults of Request.
    Request request;
    request.kind = PhoneLink::TransferKind::PhoneBook;
    request.command = PhoneProtocol::ServerCommand::PreparePhoneBook;
    request.foundTitle = QStringLiteral("查找到手机，正在请求下载联系人，请稍候......");
    request.refusedText = QStringLiteral("手机端拒绝了下载联系人。");
    return request;
}

// Answers the phone's address, or an empty string on any failure. A failure has already been
// reported to the user by then and a cancel is silent, so the caller only needs to stop.
QString requestTransfer(QWidget* owner, const Request& request)
{
    PhoneLink* link = FSmsState ? FSmsState->phoneLink() : nullptr;
    if (!link) {
        Msg::warning(QStringLiteral("没有查找到手机。"));
        return {};
    }
    Progress progress(owner, QStringLiteral("正在与手机握手，请稍候......"), kHandBar);
    link->HandToMobile();
    // The handshake is not looked at before leastWaits polls have passed. With leastWaits 10 and
    // mostPolls 50, an answer at step 2 is taken at step 10, and the wait gives up at step 60.
    const Wait hand = poll(progress, request.leastWaits + request.mostPolls, [&](int step) {
        // The remainder by 21 gives 0 to 20: step 20 fills the bar and step 21 empties it.
        progress.step(step % (kHandBar + 1), kHandBar);
        return step >= request.leastWaits && link->GetMobileHandOk();
    });
    if (hand == Wait::Cancelled)
        return {};
    if (hand == Wait::TimedOut) {
        progress.window()->hide();
        Msg::warning(QStringLiteral("没有查找到手机。"));
        return {};
    }

    progress.setTitle(request.foundTitle);
    // Cleared before the request goes out. Otherwise the answer to an earlier transfer could be
    // taken for this one, and clearing after it could wipe the new answer.
    link->clearTransfer(request.kind);
    link->BroadToMobile(request.command);
    bool refused = false;
    const Wait ready = poll(progress, kRequestPolls, [&](int step) {
        progress.step(step % (kHandBar + 1), kHandBar);
        refused = link->transferRefused(request.kind);
        return refused || link->transferReady(request.kind);
    });
    // Hidden before the messages below, because the Progress object lives until the function
    // returns and its window is modal.
    progress.window()->hide();
    if (ready == Wait::Cancelled)
        return {};
    if (ready == Wait::TimedOut) {
        Msg::warning(QStringLiteral("手机端应答超时。"));
        return {};
    }
    // If the phone is both refused and ready by now, ready wins and the transfer goes on.
    if (refused && !link->transferReady(request.kind)) {
        Msg::warning(request.refusedText);
        return {};
    }
    return link->GetLastIp();
}

// Blocks until the job has finished. Records received before a failure or a cancel stay in the
// result, so the caller has to look at got.result before using them as complete.
Downloaded download(QWidget* owner, const QString& ip, int transfer, const QString& where, const QString& title)
{
    Downloaded got;
    Progress progress(owner, title, 1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PhoneDownload job;
    job.setTimeouts(TransferTimeouts::scaled());
    QEventLoop loop;
    int expected = 0;
    QObject::connect(&job, &PhoneDownload::countKnown, &loop, [&](int n) {
        expected = n;
        progress.step(0, n);
    });
    const auto advance = [&] {
        // Bad lines count as progress too, or the bar would never reach the end. Of 10 expected, 7
        // good and 1 bad show as 8/10.
        const int done = int(got.records.size()) + got.badLines;
        progress.step(done, expected);
        if (progress.window())
            progress.window()->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(expected));
        if (progress.cancelled())
            job.cancel();
    };
    QObject::connect(&job, &PhoneDownload::recordReceived, &loop, [&](const QString& record) {
        got.records << record;
        advance();
    });
    QObject::connect(&job, &PhoneDownload::badRecord, &loop, [&](const QString&) {
        ++got.badLines;
        advance();
    });
    // Only this signal ends the loop. A cancel asks the job to stop, and the wait goes on until
    // the job reports back.
    QObject::connect(&job, &PhoneDownload::finished, &loop, [&](const TransferResult& result) {
        got.result = result;
        loop.quit();
    });
    // A cancel while the phone is slow to answer is seen at once.
    if (progress.window())
        QObject::connect(progress.window()->Bcancel, &QPushButton::clicked, &job, [&job] { job.cancel(); });
    job.start(ip, transfer, where);
    // The job may already have finished inside start(). The quit() was then sent to a loop not yet
    // running and has no effect, so entering it now would wait forever.
    if (job.isRunning())
        loop.exec();
    QApplication::restoreOverrideCursor();
    return got;
}

// Works as download() does, but the total is known beforehand and only the result is returned.
TransferResult upload(QWidget* owner, const QString& ip, const QStringList& lines, const QString& title)
{
    TransferResult result;
    Progress progress(owner, title, int(lines.size()));
    PhoneBookSend job;
    job.setTimeouts(TransferTimeouts::scaled());
    QEventLoop loop;
    QObject::connect(&job, &PhoneBookSend::lineTaken, &loop, [&](int done, int total) {
        progress.step(done, total);
        if (progress.window())
            progress.window()->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        if (progress.cancelled())
            job.cancel();
    });
    QObject::connect(&job, &PhoneBookSend::finished, &loop, [&](const TransferResult& r) {
        result = r;
        loop.quit();
    });
    if (progress.window())
        QObject::connect(progress.window()->Bcancel, &QPushButton::clicked, &job, [&job] { job.cancel(); });
    job.start(ip, lines);
    // Guards against a job that ended within start(), as in download().
    if (job.isRunning())
        loop.exec();
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Download windows

DownloadWindow::DownloadWindow(QWidget* owner, const QString& name, const QString& title, const QString& kind)
    : FormBase(owner)
{
    setObjectName(name);
    setWindowTitle(title);
    auto* group = new QGroupBox(QStringLiteral("手机类型"), this);
    rbAndroid = new QRadioButton(kind, group);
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
    connect(BB_Down, &QPushButton::clicked, this, [this] { downloadClick(); });
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

DownloadWindow::~DownloadWindow() = default;

// The caller owns the number and must keep it alive while the window can write to it. It is -1
// until finishDownload() sets 0; null means that nobody wants the answer.
void DownloadWindow::setSelectPointer(int* pSelectindex)
{
    m_select = pSelectindex;
    if (m_select)
        *m_select = -1;
}

// The one radio button starts unchecked, so the user has to choose it before a download; otherwise
// a warning is shown and false returned.
bool DownloadWindow::kindChosen()
{
    if (rbAndroid->isChecked())
        return true;
    Msg::warning(QStringLiteral("请选择手机类型。"));
    return false;
}

void DownloadWindow::finishDownload()
{
    hide();
    // Written before the modal result is set, so the caller finds the choice in place when
    // ShowModal() returns.
    if (m_select)
        *m_select = 0;
    setModalResult(mrOk);
}

} // namespace PhoneTransferSteps

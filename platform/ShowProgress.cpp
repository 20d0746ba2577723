#include "platform/ShowProgress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TfrmShowProgress::TfrmShowProgress(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TfrmShowProgress"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setCursor(Qt::WaitCursor);
    resize(360, 130);

    STtitle = new QLabel(QStringLiteral("正在检查短消息，请稍候..."), this);
    STtitle->setObjectName(QStringLiteral("STtitle"));
    STprompt = new QLabel(this);
    STprompt->setObjectName(QStringLiteral("STprompt"));
    PB_status = new QProgressBar(this);
    PB_status->setObjectName(QStringLiteral("PB_status"));
    PB_status->setTextVisible(false);
    Bcancel = new QPushButton(QStringLiteral("取消"), this);
    Bcancel->setObjectName(QStringLiteral("Bcancel"));
    Bcancel->setEnabled(false);
    Bcancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(STtitle);
    layout->addWidget(STprompt);
    layout->addWidget(PB_status);
    layout->addWidget(Bcancel, 0, Qt::AlignHCenter);

    connect(Bcancel, &QPushButton::clicked, this, [this] { gisCancel = true; });
    // The caption follows the title line, which callers set (and change) as the work goes on.
    STtitle->installEventFilter(this);
}

TfrmShowProgress::~TfrmShowProgress() = default;

QString TfrmShowProgress::captionOf(const QString& title)
{
    // "正在导出Excel，请稍候......" is captioned "正在导出Excel".
    QString work = title.section(QChar(0xFF0C), 0, 0).section(QLatin1Char(','), 0, 0).trimmed();
    while (work.endsWith(QLatin1Char('.')) || work.endsWith(QChar(0x2026)))
        work.chop(1);
    return work;
}

void TfrmShowProgress::showEvent(QShowEvent* event)
{
    setWindowTitle(captionOf(STtitle->text()));
    FormBase::showEvent(event);
}

bool TfrmShowProgress::eventFilter(QObject* watched, QEvent* event)
{
    // A changed title line is repainted: the caption goes with it.
    if (watched == STtitle && event->type() == QEvent::Paint) {
        const QString caption = captionOf(STtitle->text());
        if (caption != windowTitle())
            setWindowTitle(caption);
    }
    return FormBase::eventFilter(watched, event);
}

void TfrmShowProgress::keyPressEvent(QKeyEvent* event)
{
    // Escape is the cancel button: it asks the caller's loop to stop, and only while cancelling is allowed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Bcancel->isEnabled())
            Bcancel->click();
        event->accept();
        return;
    }
    FormBase::keyPressEvent(event);
}

void TfrmShowProgress::closeEvent(QCloseEvent* event)
{
    // The caller's loop holds the window and ends it itself: a close from the window manager (close box,
    // Alt+F4) is the cancel button, and does nothing while cancelling is not allowed.
    if (event->spontaneous()) {
        if (Bcancel->isEnabled())
            Bcancel->click();
        event->ignore();
        return;
    }
    FormBase::closeEvent(event);
}

bool TfrmShowProgress::runWork(QWidget* owner, const QString& title, const WorkerJob::Work& work,
    const std::function<QString()>& prompt, bool* cancelled)
{
    // A window that would only flash is not shown; until it shows, clicks and keys wait for the work's end.
    constexpr int kShowAfterMs = 300;
    constexpr int kPollMs = 100;
    constexpr int kSteps = 1000;
    if (cancelled)
        *cancelled = false;
    WorkerJob job(work);
    QEventLoop loop;
    QObject::connect(&job, &WorkerJob::finished, &loop, &QEventLoop::quit);
    job.start();
    if (job.isRunning()) {
        QTimer::singleShot(kShowAfterMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!job.isRunning())
        return job.result();

    QPointer<TfrmShowProgress> progress = new TfrmShowProgress(owner);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->STtitle->setText(title);
    progress->PB_status->setRange(0, 0);
    progress->Bcancel->setEnabled(true);
    const auto update = [&] {
        if (!progress)
            return;
        const qint64 total = job.total();
        if (total > 0) {
            progress->PB_status->setRange(0, kSteps);
            progress->PB_status->setValue(int(std::min(job.done(), total) * kSteps / total));
        }
        if (prompt)
            progress->STprompt->setText(prompt());
        if (progress->getIsCancel())
            job.requestStop();
    };
    update();
    progress->show();
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    poll.start();
    if (job.isRunning())
        loop.exec();
    poll.stop();
    const bool stopped = progress && progress->getIsCancel();
    if (progress) {
        progress->close();
        delete progress.data();
    }
    if (cancelled)
        *cancelled = stopped && !job.result();
    return job.result();
}

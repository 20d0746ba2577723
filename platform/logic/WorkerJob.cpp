/*
 * Each start() runs the work on a new QThread; progress, the stop flag and the result cross
 * between threads as atomics. The end is queued to the job's own thread, which clears m_running
 * before it emits finished.
 */
#include "platform/logic/WorkerJob.h"

#include <QEventLoop>
#include <QThread>

WorkerJob::WorkerJob(Work work, QObject* parent)
    : QObject(parent)
    , m_work(std::move(work))
{ }

WorkerJob::~WorkerJob()
{
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
    }
}

void WorkerJob::start()
{
    if (m_running)
        return;
    // The queued end can clear m_running before the old thread has fully wound down, and
    // destroying a running QThread aborts the program.
    if (m_thread)
        m_thread->wait();
    m_stop = false;
    m_done = 0;
    m_total = 0;
    m_running = true;
    m_thread.reset(QThread::create([this] {
        m_result = m_work([this](qint64 done, qint64 total) {
            m_done = done;
            m_total = total;
            return !m_stop.load();
        });
    }));
    connect(
        m_thread.get(), &QThread::finished, this,
        [this] {
            m_running = false;
            emit finished(m_result);
        },
        Qt::QueuedConnection);
    m_thread->start();
}

bool WorkerJob::runAndWait()
{
    QEventLoop loop;
    connect(this, &WorkerJob::finished, &loop, &QEventLoop::quit);
    start();
    if (m_running)
        loop.exec();
    return m_result;
}

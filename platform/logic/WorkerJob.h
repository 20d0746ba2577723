#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

/**
 * One piece of long work on a thread of its own: the window thread reads its progress and may ask it to
 * stop; its end arrives on the window thread as a signal. Destroying the job asks it to stop and waits.
 */
class WorkerJob : public QObject
{
    Q_OBJECT
public:
    /// Reports the work done out of the whole and answers false once a stop was asked for.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    using Work = std::function<bool(const Progress& progress)>;

    explicit WorkerJob(Work work, QObject* parent = nullptr);
    ~WorkerJob() override;
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    void start();
    /// Starts the work and waits for its end in a local event loop (the windows stay painted).
    bool runAndWait();
    void requestStop() { m_stop = true; }
    bool isRunning() const { return m_running; }
    bool result() const { return m_result; }
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }

signals:
    void finished(bool ok);

private:
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_result {false};
    std::atomic<qint64> m_done {0};
    std::atomic<qint64> m_total {0};
    bool m_running = false;
};

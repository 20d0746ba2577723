#pragma once

#include <QObject>
#include <QThread>

#include <memory>

/** A thread that, when released, is told to quit and waited for. */
struct ThreadStopper
{
    void operator()(QThread* thread) const
    {
        thread->quit();
        thread->wait();
        delete thread;
    }
};
using ThreadPtr = std::unique_ptr<QThread, ThreadStopper>;

/**
 * Moves a worker without parent to a new thread that runs `run` once started; the worker is deleted when the
 * thread has finished. `finished` is the worker's last signal: it ends the thread.
 */
template<class Worker, class Finished> ThreadPtr startWorker(Worker* worker, Finished finished, const char* name)
{
    ThreadPtr thread(new QThread);
    thread->setObjectName(QString::fromLatin1(name));
    worker->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::started, worker, &Worker::run);
    QObject::connect(worker, finished, thread.get(), &QThread::quit, Qt::DirectConnection);
    QObject::connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    return thread;
}

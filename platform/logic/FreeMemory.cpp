#include "platform/logic/FreeMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <malloc.h>
#include <thread>

namespace FreeMemory {

namespace {

// Walking the allocator's free lists takes tens of milliseconds on a big heap: never on the window thread.
std::atomic_bool trimming {false};

void trimAside()
{
    if (trimming.exchange(true))
        return;
    std::thread([] {
        malloc_trim(0);
        trimming = false;
    }).detach();
}

} // namespace

void shareArenas()
{
    // Each thread would otherwise get an arena of its own (up to eight per core), whose free pages no other thread
    // takes: how much stayed held then depended on which workers happened to run at once, session to session.
    mallopt(M_ARENA_MAX, 2);
}

void giveBackSoon()
{
    static QTimer* pause = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (!pause) {
        pause = new QTimer(app);
        pause->setSingleShot(true);
        QObject::connect(pause, &QTimer::timeout, app, &trimAside);
    }
    // Once the user has paused: a window closed among others gives its pages back with them.
    pause->start(1000);
}

} // namespace FreeMemory

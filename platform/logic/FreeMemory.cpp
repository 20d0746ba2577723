#include "platform/logic/FreeMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

#include <malloc.h>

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

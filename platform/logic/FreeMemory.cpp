#include "platform/logic/FreeMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace FreeMemory {

void giveBackSoon()
{
    static bool queued = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (queued || !app)
        return;
    queued = true;
    QTimer::singleShot(0, app, [] {
        queued = false;
        malloc_trim(0);
    });
}

} // namespace FreeMemory

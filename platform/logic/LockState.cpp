#include "platform/logic/LockState.h"

#include <atomic>

namespace LockState {

namespace {
std::atomic<bool> g_locked {false};
}

bool isLocked()
{
    return g_locked.load();
}

void setLocked(bool locked)
{
    g_locked.store(locked);
}

} // namespace LockState

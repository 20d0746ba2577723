/*
 * Keeps one process-wide atomic flag, unlocked at start, usable from several threads.
 */
#include "platform/logic/LockState.h"

#include <atomic>

namespace LockState {

namespace {
std::atomic<bool> g_locked {false};
} // namespace

bool isLocked()
{
    return g_locked.load();
}

void setLocked(bool locked)
{
    g_locked = locked;
}

} // namespace LockState

#pragma once

/**
 * Whether the main window is locked (idle lock or "立即锁定界面"): the lock sets it, and what would show
 * customer data on its own (the incoming-call pop-up) asks it first. Not stored: a start is unlocked.
 */
namespace LockState {

bool isLocked();
void setLocked(bool locked);

} // namespace LockState

#pragma once

/**
 * Whether the program's windows are locked (the idle lock) or its unlock login is up: the incoming-call
 * pop-up and the calendar's alerts hold back meanwhile.
 */
namespace LockState {

bool isLocked();
void setLocked(bool locked);

} // namespace LockState

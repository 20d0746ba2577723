#pragma once

/**
 * Memory the program freed goes back to the system. The allocator keeps what a closed window or a finished worker let
 * go for later use, spread over the arenas of the threads that used it, so that the program grows with each window
 * opened; handing the free pages back once the work is done keeps it at the size of what it still holds.
 */
namespace FreeMemory {

/// Lets the threads share two allocator arenas instead of one each (once, at start, before any worker runs): what a
/// worker frees is then reused by the next, whichever thread it runs on.
void shareArenas();
/// Gives the free pages back a second after the last ask, on a thread of its own (several asks give them back once).
void giveBackSoon();

} // namespace FreeMemory

#pragma once

/**
 * The main window's commands on the data and the program itself: backup, restore, database switch, company
 * data, update check, about box and the idle lock.
 */
namespace CoreCommands {

void install();

} // namespace CoreCommands

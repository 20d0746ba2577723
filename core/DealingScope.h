#pragma once

#include "followup/MySch.h"

/** Holds the calendar's reminders while a question, a message or a modal window of the main window is open. */
using DealingScope = TFMySch::Dealing;
